/*
 * Works out from numbers and tags how help topics appear and where the controls go, keeping
 * nothing between calls. HelpNodeKindOf decides the lead character that HelpNodeTag writes, and
 * the tag functions take that form as input.
 */
#include "print_help/HelpRules.h"

#include <algorithm>

bool HelpTopicHasTree(qint16 topic)
{
    if (topic > 1500)
        return false;
    // Both ends count: 300 and 500 still show the tree.
    if (topic >= 301 && topic <= 499)
        return false;
    switch (topic) {
    case 90:
    case 91:
    case 92:
    case 501:
    case 505:
    case 506:
    case 508:
    case 704:
    case 902:
    case 903:
        return false;
    default:
        return true;
    }
}

HelpNodeKind HelpNodeKindOf(qint16 helpNo)
{
    if (helpNo == 190)
        return HelpNodeKind::Root;
    if (helpNo % 100 == 0 || (helpNo > 300 && helpNo < 400))
        return HelpNodeKind::Chapter;
    return HelpNodeKind::Page;
}

QString HelpNodeTag(qint16 helpNo)
{
    const QChar lead = HelpNodeKindOf(helpNo) == HelpNodeKind::Page ? QLatin1Char(' ') : QLatin1Char('B');
    return lead + QString::number(helpNo);
}

bool HelpTagFollowsPage(const QString &tag)
{
    // Compared as text, which agrees with number order for three-digit tags only: "B35" would pass
    // too.
    return tag == QLatin1String("B200") || (tag >= QLatin1String("B300") && tag <= QLatin1String("B399"));
}

qint16 HelpTopicOfTag(const QString &tag)
{
    // Text that is no number gives topic 0.
    const qint16 topic = qint16(tag.mid(1).trimmed().toInt());
    return topic == 310 ? qint16(411) : topic;
}

HelpLayout ComputeHelpLayout(const HelpLayoutInput &in)
{
    HelpLayout out;
    out.Tree = TwipRect{60, 60, in.TreeWidth, std::max(0, in.Height - in.ExitHeight - 700)};
    if (in.TreeVisible && in.Topic >= 190) {
        if (in.Width > 11970)
            out.Tree.Width = roundHalfEven(in.Width / 4.0);
        out.Text.Width = in.Width - out.Tree.Width - 300;
        // Either branch ends the text 180 twips from the right edge: at Width 12000 the tree takes
        // 3000, the text 8700 from 3120, up to 11820.
        out.Text.Left = out.Tree.Width + 120;
    } else {
        out.Text.Width = in.Width - 240;
        out.Text.Left = 60;
    }
    // A Width of 200 without the tree would give -40.
    out.Text.Width = std::max(0, out.Text.Width);
    out.Text.Top = 60;
    out.Text.Height = out.Tree.Height;
    out.ButtonTop = out.Text.Height + 120;
    out.ExitLeft = in.Width - in.ExitWidth - 180;
    out.PrintLeft = out.ExitLeft - in.PrintWidth - 180;
    return out;
}
