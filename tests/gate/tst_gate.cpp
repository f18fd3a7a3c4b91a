// Every way into a protected album, over one album folder: the explorer by the mouse, by the
// keys and its Enlarge, the outline, Find by name and by date, the page and the thumbnail page,
// print, mail, copy to a folder, the CD export, a copy into another album, the show, the screen
// saver, the diary's days and a contact's picture. Album Secret (subject Private, three
// pictures) has an album password; album Beach has none. The password dialog is the real one,
// answered as the user answers it: with the password, or Cancel. Without its password nothing
// of Secret is shown, printed, written or sent; with it, each way works.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "PdfTools.h"
#include "TestPrinter.h"
#include "WindowHookDoubles.h"

#include "contacts/DiaryCalendar.h"
#include "contacts/frmAddress.h"
#include "contacts/frmDiary.h"
#include "contacts/frmSendMail.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "organise/FolderExport.h"
#include "organise/OrganiseForms.h"
#include "organise/frmPassword.h"
#include "platform/base/PasswordHash.h"
#include "platform/base/Settings.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/ImageView.h"
#include "print_help/frmPrint.h"
#include "runtime/AlbumTreeState.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"
#include "show/frmSSPhoto.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmSelect.h"
#include "viewer/CellDisplay.h"
#include "viewer/frmEnlarge.h"
#include "viewer/frmPhoto.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Secret's files are HiddenPic1.jpg to HiddenPic3.jpg; Beach's sea1.jpg and sea2.jpg.
const QString Hidden = QStringLiteral("HiddenPic");
const QString Password = QStringLiteral("sesame");

QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

QString treeText(const QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItem *node : TreeNodes(tree))
        out << node->text(0);
    return out.join(QLatin1Char(','));
}

// A press and release of the left button on the node, as the user clicks it.
void clickNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!node || node->isHidden())
        return;
    const QRect at = tree->visualItemRect(node);
    if (!at.isValid())
        return; // inside a closed node: nothing to click
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
}

// Every file under folder, by its path inside it.
QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestGate : public QObject, public PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void waysIn_data();
    void waysIn();
    void protectedPictureForgottenOnLeaving_data();
    void protectedPictureForgottenOnLeaving();

private:
    // The album folder, the page window on Beach's first file, one cell a page or the thumbnail
    // grid; the password on album Secret, or on its subject Private alone.
    void openAlbum(bool thumbnails, bool subjectOnly = false);
    // The password dialog, answered with the password or by Cancel.
    void answerPasswords(bool give);
    // The password given as the user gives it before: Secret's subject clicked in the outline.
    void giveThroughOutline();
    // What the page shows: title, file line, its cells' files and the outline's file list.
    QString pageShows();
    void settlePage();

    QString throughExplorer(const QString &how);
    QString throughOutline();
    QString throughFind(bool byDate);
    QString throughPage();
    QString throughPrint();
    QString throughMail();
    QString throughCopy(bool withViewer);
    QString throughCopyIntoAlbum();
    QString throughShow(bool saver);
    QString throughDiary();
    QString throughContact();

    qint32 m_beach = 0, m_sand = 0, m_secret = 0, m_private = 0;
    // How the explorer left the protected node: its tag, whether it stands expanded, its picture.
    QString m_explorerLeft;
    QList<qint32> m_hidden; // PhotoIDs of HiddenPic1 to HiddenPic3
    int m_asked = 0;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestGate::init()
{
    startPageTest();
    setCellDefaults();
    m_out = std::make_unique<QTemporaryDir>();
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
}

void TestGate::cleanup()
{
    WindowHooks::showPasswordDialog = [] { return 1; };
    PickerMode = false;
    ExplorerMode = false;
    SlideFromAlbum = false;
    ScreenSaverRun = false;
    endPageTest();
    m_hidden.clear();
    m_out.reset();
}

void TestGate::openAlbum(bool thumbnails, bool subjectOnly)
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    const qint32 path = m_fx->addPath(QStringLiteral("Pics/"));
    m_beach = m_fx->addAlbum(QStringLiteral("Beach"));
    m_sand = m_fx->addSubject(m_beach, QStringLiteral("Sand"), path);
    m_secret = m_fx->addAlbum(QStringLiteral("Secret"));
    m_private = m_fx->addSubject(m_secret, QStringLiteral("Private"), path);
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("sea%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_fx->addPhoto(m_beach, m_sand, name, QDate(2010, 7, 7), QTime(9, i), path, i, QStringLiteral("sea note"));
    }
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("HiddenPic%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_hidden << m_fx->addPhoto(m_secret, m_private, name, QDate(2010, 7, 9), QTime(9, i), path, 10 + i,
                                   QStringLiteral("HiddenPic note"));
    }
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {m_secret, subjectOnly ? m_private : 0, PasswordHash::hash(Password, 1000)});

    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("C");
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("Sand"));
    pos.SelAlbumID = m_beach;
    pos.SelSubjectID = m_sand;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Sand"));
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    if (thumbnails) {
        pos.VwStyleIdx = 5;
        pos.ThumbStepX = 1;
        pos.ThumbStepY = 1;
    }
    openPageWindow(thumbnails ? qint16(-1) : qint16(1));
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    // The outline opened as far as the user opens it without a password: an album protected as
    // a whole asks before it shows its subjects.
    for (QTreeWidgetItem *node : TreeNodes(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0")))) {
        NodeKey key;
        ParseNodeKey(NodeTag(node), key);
        if (key.Level != QLatin1String("A") || IsOpenInRun(key.AlbumID, 0))
            node->setExpanded(true);
    }
    // The page shows Beach: a cell was loaded, the way back from a cancelled password.
    SelNodeKey = QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);
}

void TestGate::answerPasswords(bool give)
{
    AnswerPasswordDialogs(Password, give, m_asked);
}

void TestGate::giveThroughOutline()
{
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    m_page->tvPhoto_NodeClick(0, nodeTagged(outline, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private)));
    settlePage();
    QVERIFY(IsOpenInRun(m_secret, m_private));
}

void TestGate::settlePage()
{
    for (int i = 0; i < 10; ++i) {
        bool fired = false;
        for (const char *name : {"Timer4", "Timer1"})
            fired = FireTimer(m_page, QLatin1String(name)) || fired;
        fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
        if (!fired)
            break;
    }
    loadToEnd();
}

QString TestGate::pageShows()
{
    QStringList out{Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), fileLine()->text(),
                    treeText(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_1")))};
    for (int cell = 0; cell < AlbumView.PicsPerPage; ++cell) {
        if (m_page->Image1().isLoaded(cell))
            out << m_page->Image1().at(cell)->property("Tag").toString() + QLatin1Char('=')
                       + m_page->Image1().at(cell)->fileName();
    }
    out << PageModel().current().PicName.raw();
    return out.join(QLatin1Char('|'));
}

// ---- the ways in ---------------------------------------------------------------------------

QString TestGate::throughExplorer(const QString &how)
{
    // Album > Open: the explorer over the page.
    PickerMode = false;
    ExplorerMode = false;
    auto form = std::make_unique<frmSelect>(m_main.get());
    form->show();
    form->Form_Activate();
    QTreeWidget *left = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_0"));
    QTreeWidget *right = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_1"));
    QTreeWidgetItem *album = nodeTagged(left, QStringLiteral("A%1").arg(m_secret));
    const QString subjectTag = QStringLiteral("S%1/%2").arg(m_secret).arg(m_private);
    ClearWindowHookCalls();
    if (how == QLatin1String("keys")) {
        // Down the albums to Secret, Right to open it, Down to its subject.
        left->setFocus();
        for (int i = 0; i < 8 && left->currentItem() != album; ++i)
            QTest::keyClick(left, Qt::Key_Down);
        QTest::keyClick(left, Qt::Key_Right);
        QTest::keyClick(left, Qt::Key_Down);
    } else {
        // The album clicked, opened by its button, its subject clicked.
        clickNode(left, album);
        album->setExpanded(true);
        clickNode(left, nodeTagged(left, subjectTag));
    }
    QStringList out{treeText(right), CurPicPath, WindowHookCalls().join(QLatin1Char(';'))};
    // The node the password guards, as the user sees it in the left tree.
    QTreeWidgetItem *guarded = IsProtected(m_secret, 0) ? album : nodeTagged(left, subjectTag);
    m_explorerLeft = guarded ? QStringLiteral("%1 %2 %3")
                                   .arg(NodeTag(guarded), guarded->isExpanded() ? QStringLiteral("expanded")
                                                                                : QStringLiteral("collapsed"),
                                        NodeImage(guarded))
                             : QStringLiteral("no node");
    if (how == QLatin1String("enlarge")) {
        Control<QPushButton>(form.get(), QStringLiteral("cmdEnlarge"))->click();
        if (!ModalRequestsOf(QStringLiteral("frmEnlarge")).isEmpty())
            out << QStringLiteral("enlarged ") + CurPicPath;
    }
    Control<QPushButton>(form.get(), QStringLiteral("cmdCancel"))->click();
    return out.join(QLatin1Char('|'));
}

QString TestGate::throughOutline()
{
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    m_page->tvPhoto_NodeClick(0, nodeTagged(outline, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private)));
    settlePage();
    return pageShows();
}

QString TestGate::throughFind(bool byDate)
{
    // Edit > Find with what only Secret's files hold; the page and the outline take it up.
    const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    DialogDriver driver(QStringLiteral("frmSearch"), {[byDate](QWidget *dialog) {
                            if (byDate) {
                                Control<QCheckBox>(dialog, QStringLiteral("chkDate"))->setChecked(true);
                                for (int row = 0; row < 2; ++row) {
                                    Control<QLineEdit>(dialog, QStringLiteral("txtY_%1").arg(row))->setText(QStringLiteral("2010"));
                                    Control<QLineEdit>(dialog, QStringLiteral("txtM_%1").arg(row))->setText(QStringLiteral("7"));
                                    Control<QLineEdit>(dialog, QStringLiteral("txtD_%1").arg(row))->setText(QStringLiteral("9"));
                                }
                            } else {
                                Control<QCheckBox>(dialog, QStringLiteral("chkPicName"))->setChecked(true);
                                Control<QLineEdit>(dialog, QStringLiteral("txtPicNameStr"))->setText(QStringLiteral("hidden"));
                            }
                            Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
                        }});
    PostViewerCommand(VcSearch);
    FireTimer(m_page, QStringLiteral("Timer4"));
    settlePage();
    return pageShows();
}

QString TestGate::throughPage()
{
    // Page Down from Beach's first file: its last, and the step on into Secret.
    runPage(PageNext, LoaderStart::Unchecked);
    settlePage();
    return pageShows();
}

QString TestGate::throughPrint()
{
    // File > Print, four to a sheet, every page: the page's cell, then the files after it, on
    // into Secret.
    TestPrinter printer(m_out->path());
    AlbumView.Pos.VwStyleIdx = 2;
    AlbumView.Pos.GridPerPage = 4;
    AlbumView.SelCell = 0;
    auto *dlg = new frmPrint();
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto *size = Control<QComboBox>(dlg, QStringLiteral("cobSize"));
    size->setCurrentIndex(size->findText(QStringLiteral("4 Photos")));
    Control<QComboBox>(dlg, QStringLiteral("cobPage"))->setEditText(QStringLiteral("All"));
    Control<QRadioButton>(dlg, QStringLiteral("optNote_1"))->setChecked(true);
    dlg->show();
    QSignalSpy closed(dlg, &frmPrint::unloaded);
    Control<QPushButton>(dlg, QStringLiteral("bOK"))->click();
    if (closed.count() == 0 && !closed.wait(60000))
        return QStringLiteral("print did not end");
    QStringList out;
    for (const QString &job : printer.jobs())
        out << PdfText(job);
    return out.join(QLatin1Char('|'));
}

QString TestGate::throughMail()
{
    // Page Down towards Secret, then the picture popup's mail of the file the page shows, sent
    // through the desktop's mail program (a stand-in that notes what it was given).
    runPage(PageNext, LoaderStart::Unchecked);
    settlePage();
    const QString log = m_out->filePath(QStringLiteral("mailto.txt"));
    const QString mailer = m_out->filePath(QStringLiteral("mailer"));
    QFile script(mailer);
    if (!script.open(QIODevice::WriteOnly))
        return QStringLiteral("no mailer");
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("MAILER", mailer.toUtf8());
    const auto mailerBack = qScopeGuard([] { qunsetenv("MAILER"); });
    InstallMailDialog([](const QString &, std::function<QWidget *(QWidget *)>) {});
    SaveSetting(QStringLiteral("Email"), QStringLiteral("To"), QStringLiteral("ann@lee.test"));
    DialogDriver driver(QStringLiteral("frmSendMail"),
                        {[](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdSend"))->click(); }});
    PostViewerCommand(VcEmailSelected, m_page);
    FireTimer(m_page, QStringLiteral("Timer4"));
    QFile sent(log);
    return sent.open(QIODevice::ReadOnly) ? QString::fromUtf8(sent.readAll()) : QString();
}

QString TestGate::throughCopy(bool withViewer)
{
    // The copy dialog's (or the CD export's) work on album Secret, the node the popup named.
    NodeKey key;
    key.Level = QStringLiteral("A");
    key.AlbumID = m_secret;
    key.SubjectID = -1;
    key.PhotoID = -1;
    const auto unpackBack = qScopeGuard([was = ViewerPackage::unpack] { ViewerPackage::unpack = was; });
    ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
    const QString target = m_out->filePath(QStringLiteral("Copy"));
    qint16 err = 0;
    QString msg;
    CopyPhotosToFolder(err, key, target, nullptr, withViewer, nullptr, msg);
    QStringList out = filesUnder(target);
    if (withViewer && QFile::exists(target + QStringLiteral("/PhotoDB.mdb"))) {
        DatabasePtr cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
        RecordsetPtr rows = cd->openQuery(QStringLiteral("SELECT PicName FROM Photo"));
        for (; !rows->eof(); rows->moveNext())
            out << QStringLiteral("row ") + rows->field(0).toString();
        rows->close();
        cd->close();
    }
    return out.join(QLatin1Char(','));
}

QString TestGate::throughCopyIntoAlbum()
{
    // In the explorer: Copy on Private, Paste on album Beach.
    PickerMode = false;
    ExplorerMode = true;
    auto form = std::make_unique<frmSelect>(m_main.get());
    form->show();
    form->Form_Activate();
    QTreeWidget *left = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_0"));
    ExplorerTrees.MenuTree = 0;
    ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private));
    form->postCommand(ExCopy);
    FireTimer(form.get(), QStringLiteral("Timer1"));
    ExplorerTrees.MenuTree = 0;
    ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("A%1").arg(m_beach));
    form->postCommand(ExPaste);
    FireTimer(form.get(), QStringLiteral("Timer1"));
    Control<QPushButton>(form.get(), QStringLiteral("cmdCancel"))->click();
    QStringList out;
    RecordsetPtr rows = m_fx->db().openQuery(QStringLiteral("SELECT PicName FROM Photo WHERE AlbumID = ?"), {m_beach});
    for (; !rows->eof(); rows->moveNext())
        out << rows->field(0).toString();
    return out.join(QLatin1Char(','));
}

QString TestGate::throughShow(bool saver)
{
    // The full-screen show of the whole collection, from the album or as the screen saver.
    SlideFromAlbum = !saver;
    ScreenSaverRun = saver;
    const QString section = QStringLiteral("ScreenSaver");
    SaveSetting(section, QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    SaveSetting(section, QStringLiteral("SSSameSS"), QStringLiteral("1"));
    SaveSetting(section, QStringLiteral("SSAlbumLvl"), QStringLiteral("C"));
    if (saver)
        PageModel().passwords().clear(); // the screen-saver program reads the album's passwords itself
    auto show = std::make_unique<frmSSPhoto>();
    show->show();
    show->Form_Activate();
    QStringList seen;
    for (int i = 0; i < 8; ++i) {
        FireTimer(show.get(), QStringLiteral("Timer1"));
        seen << show->ShowFileName;
    }
    ShowStopping = true;
    show.reset();
    return seen.join(QLatin1Char(','));
}

QString TestGate::throughDiary()
{
    // Tools > Calendar and diary, July 2010; the day of Secret's files, and Beach's.
    frmDiary::Clock = [] { return QDateTime(QDate(2010, 7, 20), QTime(12, 0)); };
    const auto clockBack = qScopeGuard([] { frmDiary::Clock = [] { return QDateTime::currentDateTime(); }; });
    ClearWindowHookCalls();
    auto form = std::make_unique<frmDiary>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    QStringList out;
    const int first = FirstDayCell(form->shownDate());
    for (const int day : {9, 7}) {
        const int cell = first + day - 1;
        QWidget *dayCell = Control<QWidget>(form.get(), QStringLiteral("Cday_%1").arg(cell));
        if (dayCell->font().bold())
            out << QStringLiteral("day %1 has pictures").arg(day);
        form->Cday_Click(cell);
        form->Cday_DblClick(cell);
        out << treeText(Control<QTreeWidget>(form.get(), QStringLiteral("tvTree")));
    }
    out << CurPicPath << WindowHookCalls().join(QLatin1Char(';'));
    form->close();
    return out.join(QLatin1Char('|'));
}

QString TestGate::throughContact()
{
    // The address book on a contact whose picture is Secret's HiddenPic1.jpg.
    m_fx->db().execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES ('Friends')"));
    m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, CreateDate, LinkPhotoFlag, "
                                      "Link_PhotoID) VALUES ('Friends', 'Ann', 'Lee', ?, ?, ?)"),
                       {toStoredValue(QDate(2004, 1, 2)), true, m_hidden.at(0)});
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), QStringLiteral("Friends"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QStringLiteral("0"));
    ClearWindowHookCalls();
    QPointer<frmAddress> form = new frmAddress(m_main.get());
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    const QString out = QStringList{Control<QLabel>(form.data(), QStringLiteral("lnkFileName"))->text(), CurPicPath,
                                    WindowHookCalls().join(QLatin1Char(';'))}
                            .join(QLatin1Char('|'));
    delete form.data();
    return out;
}

// ---- the table -----------------------------------------------------------------------------

void TestGate::waysIn_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("given");
    QTest::addColumn<bool>("subjectOnly"); // the password on subject Private, not on album Secret
    for (const char *way : {"explorer by mouse", "explorer by keys"}) {
        QTest::addRow("%s, subject's password not given", way) << QString::fromLatin1(way) << false << true;
        QTest::addRow("%s, subject's password given", way) << QString::fromLatin1(way) << true << true;
    }
    for (const char *way : {"explorer by mouse", "explorer by keys", "explorer's Enlarge", "outline", "find by name",
                            "find by date", "page", "thumbnail page", "print", "mail", "copy to a folder",
                            "CD export", "copy into another album", "show", "screen saver", "diary",
                            "contact's picture"}) {
        QTest::addRow("%s, password not given", way) << QString::fromLatin1(way) << false << false;
        QTest::addRow("%s, password given", way) << QString::fromLatin1(way) << true << false;
    }
}

void TestGate::waysIn()
{
    QFETCH(QString, way);
    QFETCH(bool, given);
    QFETCH(bool, subjectOnly);
    const bool thumbnails = way == QLatin1String("thumbnail page");
    // The diary and Find never ask: they show what was opened before, the password given in the
    // outline (Find finds nothing that only closed rows hold). Nor does the screen saver's show,
    // with nobody there to answer: it passes Secret by, its password given or not (the
    // screen-saver program reads the passwords for its own run).
    const bool saver = way == QLatin1String("screen saver");
    const bool asks = way != QLatin1String("diary") && !way.startsWith(QLatin1String("find")) && !saver;
    answerPasswords(given);
    openAlbum(thumbnails, subjectOnly);
    if (QTest::currentTestFailed())
        return;
    if (!thumbnails) {
        QVERIFY2(!pageShows().contains(Hidden), qPrintable(pageShows()));
        QCOMPARE(m_asked, 0);
    }
    if (given && !asks && !saver)
        giveThroughOutline();
    if (QTest::currentTestFailed())
        return;

    QString produced;
    if (way.startsWith(QLatin1String("explorer")))
        produced = throughExplorer(way.endsWith(QLatin1String("keys")) ? QStringLiteral("keys")
                                   : way.endsWith(QLatin1String("Enlarge")) ? QStringLiteral("enlarge")
                                                                             : QStringLiteral("mouse"));
    else if (way == QLatin1String("outline"))
        produced = throughOutline();
    else if (way.startsWith(QLatin1String("find")))
        produced = throughFind(way.endsWith(QLatin1String("date")));
    else if (way == QLatin1String("page"))
        produced = throughPage();
    else if (thumbnails)
        produced = pageShows(); // the grid walked on from Beach as it filled
    else if (way == QLatin1String("print"))
        produced = throughPrint();
    else if (way == QLatin1String("mail"))
        produced = throughMail();
    else if (way == QLatin1String("copy to a folder") || way == QLatin1String("CD export"))
        produced = throughCopy(way == QLatin1String("CD export"));
    else if (way == QLatin1String("copy into another album"))
        produced = throughCopyIntoAlbum();
    else if (way == QLatin1String("show") || way == QLatin1String("screen saver"))
        produced = throughShow(way == QLatin1String("screen saver"));
    else if (way == QLatin1String("diary"))
        produced = throughDiary();
    else
        produced = throughContact();
    if (QTest::currentTestFailed())
        return;

    if (given && !saver)
        QVERIFY2(produced.contains(Hidden), qPrintable(produced));
    else
        QVERIFY2(!produced.contains(Hidden), qPrintable(produced));
    // Asked where the way asks; cancelled, the question stays unanswered for the run.
    if (asks)
        QVERIFY2(m_asked >= 1, qPrintable(QString::number(m_asked)));
    else if (saver)
        QCOMPARE(m_asked, 0);
    QCOMPARE(IsOpenInRun(m_secret, m_private), given && !saver);
    // The explorer shows the guarded album or subject closed when its question was cancelled.
    if (way == QLatin1String("explorer by mouse") || way == QLatin1String("explorer by keys")) {
        const QString tag = subjectOnly ? QStringLiteral("S%1/%2").arg(m_secret).arg(m_private)
                                        : QStringLiteral("A%1").arg(m_secret);
        if (given)
            QVERIFY2(!m_explorerLeft.contains(QLatin1String("closed")), qPrintable(m_explorerLeft));
        else
            QCOMPARE(m_explorerLeft, tag + (subjectOnly ? QStringLiteral(" collapsed Sclosed")
                                                        : QStringLiteral(" collapsed closed")));
    }
}

// A window that showed a protected picture with its password given keeps nothing of it in
// memory once the user leaves it: the explorer's preview, the enlarge window, the diary's
// picture and a contact's picture.
void TestGate::protectedPictureForgottenOnLeaving_data()
{
    QTest::addColumn<QString>("way");
    for (const char *way : {"explorer's preview", "enlarge", "diary", "contact's picture"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

void TestGate::protectedPictureForgottenOnLeaving()
{
    QFETCH(QString, way);
    answerPasswords(true);
    openAlbum(false);
    if (QTest::currentTestFailed())
        return;
    DecodedCache::clear();
    const QString hidden1 = m_fx->path(QStringLiteral("Pics/HiddenPic1.jpg"));
    // The windows show their pictures through the real cell display.
    const auto displayBack = qScopeGuard([was = WindowHooks::showCellFile] { WindowHooks::showCellFile = was; });
    WindowHooks::showCellFile = [](PhotoSlot &slot) { return ShowCellFile(slot); };

    // The window shows HiddenPic1.jpg, its password given (asked by the window, or before it).
    QPointer<QWidget> window;
    QString viewName = QStringLiteral("Image1");
    if (way == QLatin1String("explorer's preview")) {
        PickerMode = false;
        ExplorerMode = false;
        auto *form = new frmSelect(m_main.get());
        window = form;
        form->show();
        form->Form_Activate();
        clickNode(Control<QTreeWidget>(form, QStringLiteral("tvPhoto_0")),
                  nodeTagged(Control<QTreeWidget>(form, QStringLiteral("tvPhoto_0")), QStringLiteral("A%1").arg(m_secret)));
    } else if (way == QLatin1String("enlarge")) {
        QVERIFY(OpenOrAsk(m_secret, 0));
        FormMode = 0;
        SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@HiddenPic1.jpg"));
        window = new frmEnlarge(m_main.get());
        window->show();
        viewName = QStringLiteral("ImageMan1");
    } else if (way == QLatin1String("diary")) {
        QVERIFY(OpenOrAsk(m_secret, 0));
        frmDiary::Clock = [] { return QDateTime(QDate(2010, 7, 20), QTime(12, 0)); };
        auto *form = new frmDiary();
        window = form;
        form->show();
        const int cell = FirstDayCell(form->shownDate()) + 9 - 1;
        form->Cday_Click(cell);
        form->Cday_DblClick(cell);
        QTreeWidget *files = Control<QTreeWidget>(form, QStringLiteral("tvTree"));
        QTreeWidgetItem *first = nullptr;
        for (QTreeWidgetItem *node : TreeNodes(files)) {
            if (node->text(0).contains(QLatin1String("HiddenPic1")))
                first = node;
        }
        QVERIFY2(first, qPrintable(treeText(files)));
        form->tvTree_NodeClick(first);
    } else {
        m_fx->db().execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES ('Friends')"));
        m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, CreateDate, "
                                          "LinkPhotoFlag, Link_PhotoID) VALUES ('Friends', 'Ann', 'Lee', ?, ?, ?)"),
                           {toStoredValue(QDate(2004, 1, 2)), true, m_hidden.at(0)});
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), QStringLiteral("Friends"));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QStringLiteral("0"));
        window = new frmAddress(m_main.get());
        window->show();
    }
    const auto clockBack = qScopeGuard([] { frmDiary::Clock = [] { return QDateTime::currentDateTime(); }; });
    QVERIFY(window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *view = Control<ImageView>(window.data(), viewName);
    QCOMPARE(view->fileName(), hidden1);
    QTRY_VERIFY(!view->decodePending());
    QVERIFY(!view->shownImage().isNull());
    QVERIFY(DecodedCache::holds(hidden1));

    // The user leaves the window; its caller lets it go, as after every modal window.
    if (auto *explorer = qobject_cast<frmSelect *>(window.data()))
        Control<QPushButton>(explorer, QStringLiteral("cmdCancel"))->click();
    else
        window->close();
    delete window.data();
    DecodedCache::waitForAhead();
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("Pics/HiddenPic%1.jpg").arg(i);
        QVERIFY2(!DecodedCache::holds(m_fx->path(name)), qPrintable(name));
    }
}

QTEST_MAIN(TestGate)
#include "tst_gate.moc"
