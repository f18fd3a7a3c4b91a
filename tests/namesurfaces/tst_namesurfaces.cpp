// A stored name reaches many surfaces: the page's title and info line, the outline, the
// explorer's tree, the show's caption line, the printed header, the mail's body and title,
// window titles and message boxes. Each shows it through the display rule: no character of the
// name turns the text round (an override, an embedding, an invisible direction mark), breaks the
// line (a line break, a tab, a control) or is read as markup, and the name can still be
// recognised. One table of hostile names, every surface checked for each.

#include "AlbumFixture.h"
#include "CurrentItemWrites.h"
#include "FormTesting.h"
#include "PageFixture.h"

#include "contacts/frmSendMail.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "organise/frmPhotoDetails.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"
#include "print_help/PrintLayout.h"
#include "runtime/Global.h"
#include "show/ShowLayout.h"
#include "tree/frmSelect.h"
#include "viewer/frmPhoto.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

namespace {

constexpr QChar Ellipsis{0x2026};

// A character that turns text round where it is left as it is: embeddings, overrides, the
// isolates that open without the display rule's first-strong one, and the invisible marks.
bool turning(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || u == 0x2066 || u == 0x2067 || u == 0x200E || u == 0x200F || u == 0x061C;
}

bool breaking(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c.unicode() == 0x2028
        || c.unicode() == 0x2029 || c.category() == QChar::Other_Control;
}

// Empty when shown holds stored through the display rule (whole, or cut in its middle with an
// ellipsis where one line has no room for it) with nothing that turns the text round, nor, on a
// surface of one line, anything that breaks it; otherwise what is wrong.
QString notByTheRule(const QString &surface, const QString &shown, const QString &stored, bool oneLine = true)
{
    const auto wrong = [&](const QString &why) { return QStringLiteral("%1: %2: \"%3\"").arg(surface, why, shown); };
    if (std::any_of(shown.cbegin(), shown.cend(), turning))
        return wrong(QStringLiteral("a character turns the text round"));
    if (oneLine && std::any_of(shown.cbegin(), shown.cend(), breaking))
        return wrong(QStringLiteral("a character breaks the line"));
    const QString expected = ShownName(stored);
    if (expected != stored && shown.contains(stored))
        return wrong(QStringLiteral("the name is there as stored"));
    if (shown.contains(expected))
        return QString();
    // Cut in the middle: its end stays, and a part of its first half (a path may lose its
    // folder's start).
    const qsizetype ends = std::min<qsizetype>(8, expected.size() / 3);
    if (shown.contains(Ellipsis) && shown.contains(expected.right(ends))) {
        for (qsizetype i = 0; i + ends <= expected.size() / 2; ++i)
            if (shown.contains(expected.mid(i, ends)))
                return QString();
    }
    return wrong(QStringLiteral("the name cannot be recognised"));
}

// The texts a tree's items show, as its view draws them.
QStringList drawnTexts(const QTreeWidget *tree)
{
    QStringList texts;
    std::function<void(const QTreeWidgetItem *)> walk = [&](const QTreeWidgetItem *item) {
        const QModelIndex index = tree->indexFromItem(item, 0);
        const auto *delegate = qobject_cast<const QStyledItemDelegate *>(tree->itemDelegateForIndex(index));
        const QVariant value = index.data(Qt::DisplayRole);
        texts << (delegate ? delegate->displayText(value, tree->locale()) : value.toString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return texts;
}

// Empty when one of the tree's items shows stored by the rule.
QString treeShows(const QString &surface, const QTreeWidget *tree, const QString &stored)
{
    if (!tree)
        return surface + QStringLiteral(": no tree");
    const QStringList texts = drawnTexts(tree);
    QString first;
    for (const QString &text : texts) {
        const QString wrong = notByTheRule(surface, text.trimmed(), stored);
        if (wrong.isEmpty())
            return QString();
        if (first.isEmpty() || text.contains(stored.left(4)))
            first = wrong;
    }
    return first.isEmpty() ? surface + QStringLiteral(": the tree is empty") : first;
}

} // namespace

class TestNameSurfaces : public QObject, public PageFixture
{
    Q_OBJECT

private slots:
    void init()
    {
        startPageTest();
        setCellDefaults();
    }
    void cleanup() { endPageTest(); }

    void everySurfaceShowsTheName_data();
    void everySurfaceShowsTheName();
};

void TestNameSurfaces::everySurfaceShowsTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("right-to-left override") << QStringLiteral("photo\u202Egpj.exe");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u200F(1) beach");
    QTest::newRow("line break") << QStringLiteral("first\nsecond");
    QTest::newRow("tab") << QStringLiteral("left\tright");
    QTest::newRow("controls") << QStringLiteral("bell\x07" "esc\x1b" "del\x7f" "end");
    QTest::newRow("300 characters") << QStringLiteral("long-") + QString(290, QLatin1Char('x')) + QStringLiteral("-tail");
    QTest::newRow("markup") << QStringLiteral("<b>bold</b>");
    QTest::newRow("decomposed") << QStringLiteral("Cafe\u0301 Mu\u0308nchen");
}

// The album, its subject and its file named by the hostile name, opened on the page; each
// surface driven as the user reaches it.
void TestNameSurfaces::everySurfaceShowsTheName()
{
    QFETCH(QString, name);
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    // A file's name on disk holds at most 255 bytes.
    const QString file = QString(name).remove(QLatin1Char('/')).left(200) + QStringLiteral(".jpg");
    m_path = m_fx->addPath(QStringLiteral("Pics/"));
    m_album = m_fx->addAlbum(name);
    const qint32 subject = m_fx->addSubject(m_album, name, m_path);
    m_subjects = {subject};
    QVERIFY(!m_fx->writePicture(QStringLiteral("Pics/") + file, 64, 48).isEmpty());
    const qint32 photo = m_fx->addPhoto(m_album, subject, file, QDate(2004, 3, 5), QTime(12, 0), m_path, 1,
                                        QStringLiteral("At the beach"));
    viewSubject(name, name, m_album, subject);
    // A left margin: the page shows its outline there.
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    if (QTest::currentTestFailed())
        return;

    QStringList wrong;
    // The page: its title line, its info line and its outline.
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    wrong << notByTheRule(QStringLiteral("page title"), title->text(), name);
    if (title->textFormat() != Qt::PlainText)
        wrong << QStringLiteral("page title: read as markup");
    wrong << notByTheRule(QStringLiteral("info line"), fileLine()->text(), m_fx->path(QStringLiteral("Pics/") + file));
    auto *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    outline->expandAll();
    wrong << treeShows(QStringLiteral("outline"), outline, name);

    // A message box: the question before a photo's file goes to the trash, answered No.
    ModalSeam::reset();
    ModalSeam::queueAnswer(2);
    PageModel().post(PostedCommand{VcDeleteFile, m_page->cellItem(0), 0, QString()});
    Control<FormTimer>(m_page, QStringLiteral("Timer4"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    if (boxes.isEmpty())
        wrong << QStringLiteral("message box: no question asked");
    else // the box shows its text through ShownText, as a plain text
        wrong << notByTheRule(QStringLiteral("message box"), ShownText(boxes.first().text), file, false);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    // Window titles: the photo's details and the mail.
    {
        auto details = std::make_unique<frmPhotoDetails>();
        details->LoadPhotoDetails();
        wrong << notByTheRule(QStringLiteral("details title"), details->windowTitle(), file);
    }
    // The mail: the file in its title, the album and subject in its body (the photo has notes).
    {
        MailPhotoID = photo;
        SetViewCurrent(CurPicPath, QStringLiteral("Pics/") + file);
        auto mail = std::make_unique<frmSendMail>();
        mail->Form_Activate();
        wrong << notByTheRule(QStringLiteral("mail title"), mail->windowTitle(), QStringLiteral("Pics/") + file);
        const QString body = Control<QTextEdit>(mail.get(), QStringLiteral("TxtMessage"))->toPlainText();
        wrong << notByTheRule(QStringLiteral("mail body"), body, name, false);
        const QString line = body.section(QStringLiteral("(ALBUM): "), 1).section(QLatin1Char('\n'), 0, 0);
        wrong << notByTheRule(QStringLiteral("mail body's album line"), line, name);
    }

    // The explorer's tree, every album opened.
    {
        auto explorer = std::make_unique<frmSelect>();
        explorer->Form_Activate();
        auto *tree = explorer->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        if (tree) {
            const QSignalBlocker quiet(tree);
            tree->expandAll();
        }
        wrong << treeShows(QStringLiteral("explorer tree"), tree, name);
        ExplorerOpen = false;
    }

    // The show's caption line, every part on.
    CaptionRow row;
    row.AlbumName = StoredName(name);
    row.SubjectName = StoredName(name);
    row.PicName = StoredName(file);
    row.PicDate = QDate(2004, 3, 5);
    const QString caption = ShowCaption(CaptionParts{true, true, true, false, QStringLiteral("dd.mm.yyyy")}, row);
    wrong << notByTheRule(QStringLiteral("show caption"), caption, name);

    // The printed header as the print layout makes it, in room for all of it and in a narrow one.
    const auto width = [](const QString &text) { return double(text.size()); };
    wrong << notByTheRule(QStringLiteral("print header"),
                          PrintLayout::HeaderText(StoredName(name), StoredName(name), 1e6, width), name);
    wrong << notByTheRule(QStringLiteral("narrow print header"),
                          PrintLayout::HeaderText(StoredName(name), StoredName(name), 60, width), name);

    wrong.removeAll(QString());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestNameSurfaces)
#include "tst_namesurfaces.moc"
