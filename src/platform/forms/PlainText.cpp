#include "platform/forms/PlainText.h"

#include <QAbstractItemView>
#include <QInputDialog>
#include <QProgressDialog>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr QChar Ellipsis{0x2026};

// part with only keep of its characters (kept as evenly as whole characters allow at its start
// and its end) and an ellipsis between; marks that set a name apart stay at its ends.
QString keptOf(const QString &part, qsizetype keep)
{
    qsizetype first = 0;
    qsizetype last = part.size();
    if (last >= 2 && part.front() == FirstStrongIsolate && part.back() == PopDirectionalIsolate) {
        first = 1;
        --last;
    }
    const QStringView inner = QStringView(part).mid(first, last - first);
    keep = std::clamp<qsizetype>(keep, 0, std::max<qsizetype>(inner.size() - 1, 0));
    qsizetype head = (keep + 1) / 2;
    qsizetype tail = keep / 2;
    // Never half of a surrogate pair.
    if (head > 0 && head <= inner.size() && inner.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && tail <= inner.size() && inner.at(inner.size() - tail).isLowSurrogate())
        --tail;
    return part.left(first) + inner.left(head).toString() + Ellipsis + inner.right(tail).toString() + part.mid(last);
}

} // namespace

QString CutInMiddle(const QString &text, double room, const std::function<double(const QString &)> &width,
                    qsizetype from, qsizetype length)
{
    if (text.isEmpty() || width(text) <= room)
        return text;
    from = std::clamp<qsizetype>(from, 0, text.size());
    if (length < 0 || from + length > text.size())
        length = text.size() - from;
    const QString before = text.left(from);
    const QString part = text.mid(from, length);
    const QString after = text.mid(from + length);
    // The most characters of the part kept that fit, found by halving.
    qsizetype low = 0;
    qsizetype high = part.size() - 1;
    if (width(before + keptOf(part, 0) + after) > room) {
        if (from == 0 && length == text.size())
            return QString(Ellipsis);
        // The part alone cannot make room: the line as a whole is cut.
        return CutInMiddle(before + keptOf(part, 0) + after, room, width);
    }
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (width(before + keptOf(part, mid) + after) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    return before + keptOf(part, low) + after;
}

QString CutNamePair(const QString &first, const QString &between, const QString &second, double room,
                    const std::function<double(const QString &)> &width)
{
    const QString whole = first + between + second;
    if (width(whole) <= room)
        return whole;
    const double half = (room - width(between)) / 2;
    const double secondWidth = width(second);
    const double firstRoom = secondWidth < half ? room - width(between) - secondWidth : std::max(half, 0.0);
    const QString cutFirst = CutInMiddle(first, firstRoom, width);
    return CutInMiddle(cutFirst + between + second, room, width, cutFirst.size() + between.size(), second.size());
}

QString PlainNameDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    // A name as stored (the base class would turn its line breaks into line separators).
    if (value.typeId() == QMetaType::QString)
        return ShownName(value.toString());
    return ShownName(QStyledItemDelegate::displayText(value, locale));
}

void ShowNamesAsTheyAre(QAbstractItemView *view)
{
    if (view && !qobject_cast<PlainNameDelegate *>(view->itemDelegate()))
        view->setItemDelegate(new PlainNameDelegate(view));
}

PlainLabel::PlainLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    // The format first: a text given to a label in Qt's automatic mode is read as markup.
    setTextFormat(Qt::PlainText);
    setText(ShownText(text));
}

QString PlainToolTip(const QString &text)
{
    // A tool tip is read as rich text exactly when it looks like markup; such a text is escaped,
    // so the tip's rich text holds nothing but the text itself.
    const QString shown = ShownText(text);
    if (!Qt::mightBeRichText(shown))
        return shown;
    return Qt::convertFromPlainText(shown, Qt::WhiteSpacePre);
}

QString PlainTitle(const QString &text)
{
    QString title = ShownText(text);
    return title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

QString PlainCaption(const QString &text)
{
    QString caption = ShownText(text);
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void SetPlainLabelText(QInputDialog &box, const QString &text)
{
    // The box makes its label with the first text given: an empty one, made plain, then the text.
    if (!box.findChild<QLabel *>())
        box.setLabelText(QString());
    for (QLabel *label : box.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label->setTextFormat(Qt::PlainText);
    box.setLabelText(ShownText(text));
}

void SetPlainLabelText(QProgressDialog &box, const QString &text)
{
    if (!qobject_cast<PlainLabel *>(box.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)))
        box.setLabel(new PlainLabel(&box));
    box.setLabelText(ShownText(text));
}

QString PlainInputText(QWidget *owner, const QString &title, const QString &prompt, QLineEdit::EchoMode echo,
                       const QString &text, bool *ok)
{
    QInputDialog box(owner);
    box.setWindowTitle(PlainTitle(title));
    SetPlainLabelText(box, prompt);
    box.setTextEchoMode(echo);
    box.setTextValue(text);
    const bool accepted = box.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? box.textValue() : QString();
}

QMessageBox::StandardButton PlainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, PlainTitle(caption), QString(), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(ShownText(text));
    return QMessageBox::StandardButton(box.exec());
}
