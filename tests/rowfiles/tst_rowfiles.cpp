// Rows with their files: every step that touches both a file row and a file (a camera card
// copied by the camera watch or by the add dialog's camera source, an add from a folder, a
// replace by a pasted picture or by a listed file, a delete of the file, a move, a paste, a CD
// export, an export to a folder), driven as the user drives it, on its good path and with a card
// pulled or a disk filling half way. After each the album keeps its promise (RowFileCheck: every
// row names a file that is there, a file left only to the trash and only once no row named it)
// and the end message names what was left out.

#include "FolderSnapshot.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "RowFileCheck.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/RowsWithFiles.h"
#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "runtime/WindowHooks.h"
#include "organise/AddPhotoSources.h"
#include "organise/FolderExport.h"
#include "organise/OrganiseForms.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmAlbum.h"
#include "organise/frmCopyImages.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/base/PathRules.h"
#include "platform/base/Trash.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureSource.h"
#include "shell/FormMakers.h"
#include "tree/SubTreeView.h"
#include "runtime/AlbumTreeState.h"
#include "viewer/frmPhoto.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

constexpr int CardFiles = 6;

QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 200));
    return image;
}

// The file list once the listing of its folder has come from the worker that reads it.
FileList *listed(FileList *files)
{
    if (files->listPending()) {
        QSignalSpy spy(files, &FileList::Listed);
        if (!spy.wait(10000))
            qWarning("the file list was never filled");
    }
    return files;
}

// Every text the program's boxes showed, one string.
QString said()
{
    QStringList texts;
    for (const ModalRequest &request : ModalSeam::history()) {
        if (request.kind == QLatin1String("msg") || request.kind == QLatin1String("system"))
            texts << request.text;
    }
    return texts.join(QStringLiteral("\n--\n"));
}

} // namespace

class TestRowFiles : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepsKeepRowsWithFiles_data();
    void stepsKeepRowsWithFiles();
    void replaceKeepsAFileAnotherAlbumNames();
    void sharedFileStaysForItsOtherNames_data();
    void sharedFileStaysForItsOtherNames();
    void receivedAlbumNamesFilesOutside_data();
    void receivedAlbumNamesFilesOutside();
    void cardCopiedTwice_data();
    void cardCopiedTwice();
    void voiceNoteGoesWithItsFile_data();
    void voiceNoteGoesWithItsFile();

private:
    // The card under a media folder: DCIM/100CAM/IMG_0001.JPG ... each a picture of its own.
    void makeCard();
    // The card is pulled: its folder goes (as a lazy unmount leaves an empty mount point).
    void pullCard();
    QString cardFolder() const { return m_cardRoot + QStringLiteral("/DCIM/100CAM"); }
    // The forms of the program, shown through the modal seam as the program shows them; the
    // add, album and copy dialogs do what their first activation does.
    void useRealForms();
    // Copy writes: the card pulled or the disk full after `fine` writes (fault "pulled",
    // "full"), each write otherwise the file's own.
    void faultCopies(const QString &fault, int fine, const QString &pulledFolder);
    // The album database holds no more pages than it has: the next that needs one fails as on
    // a full disk.
    void fillAlbumDatabase();

    void cameraByWatch();
    void cameraByAddDialog();
    void addFromFolder(const QString &fault);
    void replaceByClipboard(const QString &fault, const QString &name = QStringLiteral("new.png"), int cell = 0);
    void replaceByList(const QString &fault);
    void deleteFile();
    void move();
    void paste(const QString &fault, RowFileCheck::Named &before);
    QString exportTo(const QString &form, const QString &fault);
    // A received album's rows in S1 that name files outside the album folder (m_outside): by a
    // full path, by "../", through a subject folder that is a link; files that are no picture.
    void addReceivedRows();
    QString m_outside;

    std::unique_ptr<QTemporaryDir> m_xdg;
    std::unique_ptr<QTemporaryDir> m_out;
    QString m_cardRoot;
};

void TestRowFiles::init()
{
    m_xdg = std::make_unique<QTemporaryDir>();
    QVERIFY(m_xdg->isValid());
    qputenv("XDG_DATA_HOME", m_xdg->path().toLocal8Bit());
    m_out = std::make_unique<QTemporaryDir>();
    startPageTest();
    setCellDefaults();
    addBeach({.subjects = 2, .rows = 3});
    if (QByteArray(QTest::currentTestFunction()) == "receivedAlbumNamesFilesOutside")
        addReceivedRows();
    openNavigator();
    if (QTest::currentTestFailed())
        return;
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    openPageWindow(4);
    runPage(PageFirst, LoaderStart::Unchecked, 20);
    timer(QStringLiteral("Timer1"))->setEnabled(false);
    AlbumView.UserName = QStringLiteral("tester");
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
}

void TestRowFiles::cleanup()
{
    CopyWrite = nullptr;
    RowsWithFiles::restoreDefaults();
    PictureSource::setWriteCall({});
    AddPhotoSources::restoreDefaults();
    ViewerPackage::restoreDefault();
    frmPhoto::cameraVolumes = [] { return QStringList(); };
    endPageTest();
    qunsetenv("XDG_DATA_HOME");
    m_out.reset();
    m_xdg.reset();
}

void TestRowFiles::addReceivedRows()
{
    m_outside = m_out->filePath(QStringLiteral("Outside"));
    QVERIFY(QDir().mkpath(m_outside));
    QVERIFY(testPicture(12, 9).save(m_outside + QStringLiteral("/outside.jpg")));
    QVERIFY(testPicture(13, 9).save(m_outside + QStringLiteral("/secret.jpg")));
    QVERIFY(testPicture(14, 9).save(m_outside + QStringLiteral("/up.jpg")));
    for (const auto &[name, text] : {std::pair{"id_rsa.jpg", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"},
                                     std::pair{"passwd", "root:x:0:0:root:/root:/bin/bash\n"}}) {
        QFile file(m_outside + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
    }
    m_fx->writeFile(QStringLiteral("Pics/fake.jpg"), "no picture at all");
    QVERIFY(QFile::link(m_outside, m_fx->path(QStringLiteral("Linked"))));
    const QString upText = QDir(m_fx->dir()).relativeFilePath(m_outside) + QLatin1Char('/');
    QVERIFY2(upText.startsWith(QLatin1String("../")), qPrintable(upText));
    const qint32 absolute = m_fx->addPath(m_outside + QLatin1Char('/'));
    const qint32 up = m_fx->addPath(upText);
    const qint32 linked = m_fx->addPath(QStringLiteral("Linked/"));
    const QString reach = QString::fromLatin1(QTest::currentDataTag());
    const qint32 path = reach.contains(QLatin1String("../")) ? up : reach.contains(QLatin1String("linked")) ? linked : absolute;
    const qint32 subject = m_subjects.at(0);
    // The photo the page shows first (its name sorts before p01.jpg).
    m_fx->addPhoto(m_album, subject, QStringLiteral("outside.jpg"), QDate(2004, 3, 5), QTime(12, 0), path, 10);
    if (reach.contains(QLatin1String("shared")))
        m_fx->addPhoto(m_album, m_subjects.at(1), QStringLiteral("outside.jpg"), QDate(2004, 3, 5), QTime(12, 0), path, 10);
    if (reach.contains(QLatin1String("export"))) {
        m_fx->addPhoto(m_album, subject, QStringLiteral("secret.jpg"), QDate(2004, 3, 5), QTime(12, 0), absolute, 11);
        m_fx->addPhoto(m_album, subject, QStringLiteral("up.jpg"), QDate(2004, 3, 5), QTime(12, 0), up, 12);
        m_fx->addPhoto(m_album, subject, QStringLiteral("id_rsa.jpg"), QDate(2004, 3, 5), QTime(12, 0), absolute, 13);
        m_fx->addPhoto(m_album, subject, QStringLiteral("passwd"), QDate(2004, 3, 5), QTime(12, 0), absolute, 14);
        m_fx->addPhoto(m_album, subject, QStringLiteral("fake.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 15);
    }
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
}

void TestRowFiles::makeCard()
{
    m_cardRoot = m_out->filePath(QStringLiteral("media/tester/CARD"));
    QVERIFY(QDir().mkpath(cardFolder()));
    for (int i = 1; i <= CardFiles; ++i) {
        QImage picture = testPicture(8 + i, 6);
        QVERIFY(picture.save(cardFolder() + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
    }
}

void TestRowFiles::pullCard()
{
    QVERIFY(QDir().rename(m_cardRoot, m_cardRoot + QStringLiteral(".pulled")));
    QVERIFY(QDir().mkpath(m_cardRoot)); // the empty mount point
}

void TestRowFiles::useRealForms()
{
    RegisterOrganiseForms(&RegisterFormMaker);
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    const QString card = cardFolder();
    AddPhotoSources::cameraSearch = [card](QWidget *form) {
        return form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(card);
    };
    ModalSeam::setHandler(QStringLiteral("frmAlbum"), [](const ModalRequest &request, const std::function<int()> &) {
        qobject_cast<frmAlbum *>(request.form.data())->Form_Activate(); // the camera's OK comes by itself
        return 1;
    });
    ModalSeam::setHandler(QStringLiteral("frmAddPhoto"), [](const ModalRequest &request, const std::function<int()> &) {
        auto *form = qobject_cast<frmAddPhoto *>(request.form.data());
        form->Form_Activate();
        // The card's folder is listed by a worker; its Choose goes on once it is.
        listed(form->findChild<FileList *>(QStringLiteral("filList")));
        if (form->isVisible() || !form->isHidden())
            form->close();
        return 1;
    });
    ModalSeam::setHandler(QStringLiteral("frmCopyImages"), [](const ModalRequest &request, const std::function<int()> &) {
        auto *form = qobject_cast<frmCopyImages *>(request.form.data());
        form->Form_Activate();
        FireTimer(form, QStringLiteral("Timer1"));
        return 1;
    });
}

void TestRowFiles::faultCopies(const QString &fault, int fine, const QString &pulledFolder)
{
    if (fault == QLatin1String("none"))
        return;
    auto writes = std::make_shared<int>(0);
    CopyWrite = [=](QFileDevice &file, const char *data, qint64 size, int &error) {
        if (++*writes > fine) {
            if (fault == QLatin1String("full")) {
                error = ENOSPC;
                return false;
            }
            if (*writes == fine + 1 && QFileInfo(pulledFolder).isDir()) {
                // The card goes while this file is copied: an open file reads to its end.
                QDir().rename(pulledFolder, pulledFolder + QStringLiteral(".pulled"));
                QDir().mkpath(pulledFolder);
            }
        }
        return file.write(data, size) == size;
    };
}

void TestRowFiles::fillAlbumDatabase()
{
    const int pages = m_fx->db().scalar(QStringLiteral("PRAGMA page_count")).toInt();
    m_fx->db().scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
}

// ---- the steps -----------------------------------------------------------------------------

void TestRowFiles::cameraByWatch()
{
    const QString root = m_cardRoot;
    frmPhoto::cameraVolumes = [root] { return QStringList{root}; };
    useRealForms();
    m_page->CheckCamera();
}

void TestRowFiles::cameraByAddDialog()
{
    useRealForms();
    TargetAlbum = QStringLiteral("Camera");
    TargetSubject = QStringLiteral("Card");
    TargetAlbumID = 0;
    FormMode = DmNormal;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    form->findChild<QRadioButton *>(QStringLiteral("Opt_camera"))->setChecked(true);
    listed(form->findChild<FileList *>(QStringLiteral("filList")));
    form->btnOpen_Click();
}

void TestRowFiles::addFromFolder(const QString &fault)
{
    // A full album disk is met by many rows: a few fit the database's pages as they are.
    QString folder = cardFolder();
    if (fault == QLatin1String("full")) {
        folder = m_out->filePath(QStringLiteral("Many"));
        QDir().mkpath(folder);
        for (int i = 0; i < 150; ++i) {
            QFile file(folder + QStringLiteral("/A long name for a picture of the holiday %1.JPG").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        }
    }
    TargetAlbum = QStringLiteral("Adds");
    TargetSubject = QStringLiteral("Card");
    TargetAlbumID = 0;
    FormMode = DmNormal;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    QVERIFY(form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(folder));
    listed(form->findChild<FileList *>(QStringLiteral("filList")));
    if (fault == QLatin1String("pulled")) {
        // The card goes after three of its files were looked at.
        auto looks = std::make_shared<int>(0);
        const QString root = m_cardRoot;
        RowsWithFiles::fileThere = [looks, root](const QString &path) {
            if (++*looks == 4) {
                QDir().rename(root, root + QStringLiteral(".pulled"));
                QDir().mkpath(root);
            }
            return QFileInfo(path).isFile();
        };
    } else if (fault == QLatin1String("full")) {
        fillAlbumDatabase();
    }
    form->findChild<QRadioButton *>(QStringLiteral("Opt_filebox1"))->setChecked(true);
    form->btnOpen_Click(); // Yes, link them all
}

void TestRowFiles::replaceByClipboard(const QString &fault, const QString &name, int cell)
{
    if (fault == QLatin1String("full")) {
        PictureSource::setWriteCall([](int, const void *, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        });
    }
    QVERIFY(m_page->SelectCell(cell)); // the photo p01.jpg is replaced
    QCOMPARE(PageModel().current().PhotoID, m_page->cellItem(cell).PhotoID);
    FormMode = DmReplaceFile;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    form->findChild<QRadioButton *>(QStringLiteral("Opt_clipboard"))->setChecked(true);
    QGuiApplication::clipboard()->setImage(testPicture(30, 20));
    form->btnOpen_Click(); // Copy
    form->findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(name);
    form->btnOpen_Click(); // Save
}

void TestRowFiles::replaceByList(const QString &fault)
{
    QVERIFY(m_page->SelectCell(0)); // the photo p01.jpg takes the listed file
    QCOMPARE(PageModel().current().PhotoID, m_page->cellItem(0).PhotoID);
    FormMode = DmReplaceFile;
    auto form = std::make_unique<frmAddPhoto>();
    form->Form_Activate();
    QVERIFY(form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(cardFolder()));
    auto *files = listed(form->findChild<FileList *>(QStringLiteral("filList")));
    files->setCurrentRow(1);
    if (fault == QLatin1String("pulled"))
        pullCard(); // between the choice and Choose
    else if (fault == QLatin1String("full"))
        fillAlbumDatabase();
    form->btnOpen_Click();
}

void TestRowFiles::deleteFile()
{
    m_page->SelectCell(1);
    PageModel().post(PostedCommand{VcDeleteFile, m_page->cellItem(1), 1, QString()});
    timer(QStringLiteral("Timer4"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
}

void TestRowFiles::move()
{
    NodeKey source;
    source.Level = QStringLiteral("P");
    source.AlbumID = m_album;
    source.SubjectID = m_subjects.at(0);
    source.PhotoID = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'p01.jpg'")).toInt();
    NodeKey target;
    target.Level = QStringLiteral("S");
    target.AlbumID = m_album;
    target.SubjectID = m_subjects.at(1);
    const StepResult moved = MoveNode(source, QStringLiteral("p01.jpg"), target, QStringLiteral("Beach"));
    if (moved.failed())
        ShowMsg(moved.text(), MsgOkOnly, m_page);
}

void TestRowFiles::paste(const QString &fault, RowFileCheck::Named &before)
{
    // The outline as the album stands: album Beach with its subjects; the user copies S1 and
    // pastes it onto the album.
    QTreeWidget left;
    QTreeWidget right;
    AlbumTreeState trees;
    trees.Tree[0] = &left;
    trees.Tree[1] = &right;
    trees.MenuTree = 0;
    auto *album = new QTreeWidgetItem(&left, QStringList{QStringLiteral("Beach")});
    SetNodeTag(album, QStringLiteral("A%1").arg(m_album));
    auto *subject = new QTreeWidgetItem(album, QStringList{QStringLiteral("S1")});
    SetNodeTag(subject, QStringLiteral("S%1/%2").arg(m_album).arg(m_subjects.at(0)));
    if (fault == QLatin1String("full")) {
        // A full album disk is met by many rows: a few fit the database's pages as they are.
        for (int i = 0; i < 150; ++i) {
            const QString name = QStringLiteral("A long name for a picture of the holiday %1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            m_fx->writeFile(QStringLiteral("Pics/") + name);
            m_fx->addPhoto(m_album, m_subjects.at(0), name, QDate(2004, 3, 5), QTime(12, 0), m_path);
        }
    }
    trees.SelNode[0] = subject;
    CutCopyNode(2, trees, AlbumView.UserName);
    if (fault == QLatin1String("pulled")) {
        QVERIFY(QFile::remove(m_fx->path(QStringLiteral("Pics/p02.jpg")))); // its disk went away since
        before = RowFileCheck::named(m_fx->dir()); // the source's own row is not the paste's doing
    } else if (fault == QLatin1String("full")) {
        fillAlbumDatabase();
    }
    trees.SelNode[0] = album;
    PasteNode(trees, AlbumView.UserName);
}

QString TestRowFiles::exportTo(const QString &form, const QString &fault)
{
    ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
    const QString target = m_out->filePath(form == QLatin1String("frmCreateCD") ? QStringLiteral("CD01")
                                                                                  : QStringLiteral("Backup"));
    QDir().mkpath(target);
    faultCopies(fault, 2, target);
    if (form == QLatin1String("frmCopyImages")) {
        FormMode = DmNormal;
        frmCopyImages dialog;
        dialog.Form_Activate();
        dialog.findChild<FolderList *>(QStringLiteral("dirList"))->setPath(target);
        dialog.StartCopyImages();
    } else {
        FormMode = DmNormal;
        frmCreateCD dialog;
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPath"))->setText(target);
        dialog.CreateDistributionCD();
    }
    return target;
}

// ---- the table ------------------------------------------------------------------------------

void TestRowFiles::stepsKeepRowsWithFiles_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("fault"); // "none", "pulled" (a card or a stick), "full" (a disk)
    QTest::addColumn<QStringList>("told"); // what the messages must hold, each of these

    for (const char *step : {"camera by the watch", "camera by the add dialog"}) {
        QTest::addRow("%s", step) << step << "none"
                                  << QStringList{QStringLiteral("6 file(s) copied."), QStringLiteral("successfully")};
        // Pulled while the fourth file is copied: that file, open already, reads to its end.
        QTest::addRow("%s, card pulled", step)
            << step << "pulled"
            << QStringList{QStringLiteral("4 file(s) copied."), QStringLiteral("went away"),
                           QStringLiteral("2 file(s) could not be copied: IMG_0005.JPG, IMG_0006.JPG")};
        QTest::addRow("%s, disk full", step)
            << step << "full"
            << QStringList{QStringLiteral("3 file(s) copied."), QStringLiteral("is full"),
                           QStringLiteral("3 file(s) could not be copied: IMG_0004.JPG")};
    }
    QTest::newRow("add from a folder") << "add from a folder" << "none" << QStringList();
    QTest::newRow("add from a folder, card pulled")
        << "add from a folder" << "pulled"
        << QStringList{QStringLiteral("3 file(s) could not be added: IMG_0004.JPG"), QStringLiteral("removed")};
    QTest::newRow("add from a folder, album disk full")
        << "add from a folder" << "full" << QStringList{QStringLiteral("could not be added"), QStringLiteral("is full")};
    QTest::newRow("replace by a pasted picture") << "replace by clipboard" << "none" << QStringList();
    QTest::newRow("replace by a pasted picture, disk full")
        << "replace by clipboard" << "full" << QStringList{QStringLiteral("is full"), QStringLiteral("new.png")};
    QTest::newRow("replace by a listed file") << "replace by list" << "none" << QStringList();
    QTest::newRow("replace by a listed file, card pulled")
        << "replace by list" << "pulled" << QStringList{QStringLiteral("IMG_0002.JPG"), QStringLiteral("removed")};
    QTest::newRow("replace by a listed file, album disk full") << "replace by list" << "full" << QStringList();
    QTest::newRow("delete the file") << "delete file" << "none" << QStringList();
    QTest::newRow("move") << "move" << "none" << QStringList();
    QTest::newRow("move, album disk full") << "move" << "full" << QStringList();
    QTest::newRow("paste") << "paste" << "none" << QStringList();
    QTest::newRow("paste, a file's disk gone")
        << "paste" << "pulled" << QStringList{QStringLiteral("p02.jpg"), QStringLiteral("not pasted")};
    QTest::newRow("paste, album disk full") << "paste" << "full" << QStringList{QStringLiteral("is full")};
    for (const char *form : {"frmCreateCD", "frmCopyImages"}) {
        const QString step = QLatin1String(form) == QLatin1String("frmCreateCD") ? QStringLiteral("CD export")
                                                                                  : QStringLiteral("export to a folder");
        QTest::addRow("%s", qPrintable(step)) << step << "none" << QStringList();
        QTest::addRow("%s, stick pulled", qPrintable(step))
            << step << "pulled" << QStringList{QStringLiteral("could not be copied"), QStringLiteral("p03.jpg")};
        // The end message counts the files copied before the disk filled.
        QTest::addRow("%s, disk full", qPrintable(step))
            << step << "full" << QStringList{QStringLiteral("is full"), QStringLiteral("p03.jpg"), QStringLiteral("2 file(s) copied.")};
    }
}

void TestRowFiles::stepsKeepRowsWithFiles()
{
    QFETCH(QString, step);
    QFETCH(QString, fault);
    QFETCH(QStringList, told);
    makeCard();
    if (QTest::currentTestFailed())
        return;
    RowFileCheck::Named before = RowFileCheck::named(m_fx->dir());
    int rowsBefore = m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    QString distribution;
    if (step.startsWith(QLatin1String("camera"))) {
        faultCopies(fault, 3, m_cardRoot);
        if (step == QLatin1String("camera by the watch"))
            cameraByWatch();
        else
            cameraByAddDialog();
        // The card's files that came in have rows in the album's folder; no other row was added.
        const int expected = fault == QLatin1String("none") ? CardFiles : fault == QLatin1String("pulled") ? 4 : 3;
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() - rowsBefore, expected);
    } else if (step == QLatin1String("add from a folder")) {
        addFromFolder(fault);
        if (fault == QLatin1String("pulled")) {
            // Rows only for the files that were there when looked at, and named from the card.
            QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() - rowsBefore, 3);
            QDir(m_cardRoot).removeRecursively();
            QVERIFY(QDir().rename(m_cardRoot + QStringLiteral(".pulled"), m_cardRoot)); // the card back in
        }
    } else if (step == QLatin1String("replace by clipboard")) {
        replaceByClipboard(fault);
    } else if (step == QLatin1String("replace by list")) {
        replaceByList(fault);
    } else if (step == QLatin1String("delete file")) {
        deleteFile();
    } else if (step == QLatin1String("move")) {
        if (fault == QLatin1String("full"))
            fillAlbumDatabase();
        move();
    } else if (step == QLatin1String("paste")) {
        paste(fault, before);
        if (fault == QLatin1String("full"))
            rowsBefore += 150;
        // The copy's rows: one for each file that is there; none for the file that is gone.
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() - rowsBefore,
                 fault == QLatin1String("none") ? 3 : fault == QLatin1String("pulled") ? 2 : 0);
    } else {
        distribution = exportTo(step == QLatin1String("CD export") ? QStringLiteral("frmCreateCD")
                                                                  : QStringLiteral("frmCopyImages"),
                                fault);
    }

    m_fx->db().scalar(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    const QString problems = RowFileCheck::problems(m_fx->dir(), before);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nThe messages:\n") + said()));
    if (step == QLatin1String("CD export")) {
        // The distribution's album names only the files it holds, wherever its folder went.
        QString folder = distribution;
        if (!QFileInfo::exists(folder + QStringLiteral("/PhotoDB.mdb")))
            folder += QStringLiteral(".pulled");
        if (QFileInfo::exists(folder + QStringLiteral("/PhotoDB.mdb"))) {
            const QString there = RowFileCheck::problems(folder);
            QVERIFY2(there.isEmpty(), qPrintable(there));
        }
    }
    const QString text = said();
    for (const QString &words : told)
        QVERIFY2(text.contains(words, Qt::CaseInsensitive), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(words, text)));
    if (fault != QLatin1String("none"))
        QVERIFY2(!text.contains(QLatin1String("uccessfully")) || step.startsWith(QLatin1String("paste")),
                 qPrintable(text));
}

// A photo replaced by a pasted picture under a new name while a pasted copy in another album
// names the same file: the file stays for that copy, and the user is told why.
void TestRowFiles::replaceKeepsAFileAnotherAlbumNames()
{
    const qint32 copies = m_fx->addAlbum(QStringLiteral("Copies"));
    const qint32 subject = m_fx->addSubject(copies, QStringLiteral("C1"), m_path);
    m_fx->addPhoto(copies, subject, QStringLiteral("p01.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
    const RowFileCheck::Named before = RowFileCheck::named(m_fx->dir());
    const QString old = m_fx->path(QStringLiteral("Pics/p01.jpg"));
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    replaceByClipboard(QStringLiteral("none"));
    QVERIFY(QFileInfo(old).isFile());
    QVERIFY(QFileInfo(m_fx->path(QStringLiteral("Pics/new.png"))).isFile());
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'new.png'")).toInt(), 1);
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'p01.jpg'")).toInt(), 1);
    QVERIFY2(said().contains(QStringLiteral("other photos in the albums still use it")), qPrintable(said()));
    const QString problems = RowFileCheck::problems(m_fx->dir(), before);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The file of Beach's p01.jpg is also named elsewhere: by another album's row (through the same
// folder text, a folder that is a link to it, or "./" before it) or by a cut not yet pasted. A
// rename, a replace under the same name, a delete of the file, a rename or move of its subject
// or album: the other name still reaches the file, with its bytes, and every row (and the cut)
// names a file that is there.
void TestRowFiles::sharedFileStaysForItsOtherNames_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("sharer");
    for (const char *step : {"rename the file", "replace under the same name", "delete the file",
                             "rename the subject", "rename the album", "move the file", "move the subject"}) {
        for (const char *sharer : {"another album's row", "a linked folder's row", "a ./ folder's row", "a pending cut"})
            QTest::addRow("%s, %s", step, sharer) << step << sharer;
    }
}

void TestRowFiles::sharedFileStaysForItsOtherNames()
{
    QFETCH(QString, step);
    QFETCH(QString, sharer);
    const QString file = m_fx->path(QStringLiteral("Pics/p01.jpg"));
    QString folderText = QStringLiteral("Pics/");
    if (sharer == QLatin1String("a linked folder's row")) {
        QVERIFY(QFile::link(m_fx->path(QStringLiteral("Pics")), m_fx->path(QStringLiteral("Linked"))));
        folderText = QStringLiteral("Linked/");
    } else if (sharer == QLatin1String("a ./ folder's row")) {
        folderText = QStringLiteral("./Pics/");
    }
    const qint32 copies = m_fx->addAlbum(QStringLiteral("Copies"));
    const qint32 copiesPath = m_fx->addPath(folderText);
    const qint32 subject = m_fx->addSubject(copies, QStringLiteral("C1"), copiesPath);
    const qint32 other = m_fx->addPhoto(copies, subject, QStringLiteral("p01.jpg"), QDate(2004, 3, 5), QTime(12, 0),
                                        copiesPath, 1);
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    if (sharer == QLatin1String("a pending cut")) {
        // The user cuts the other album's photo in the outline and has not pasted it yet.
        QTreeWidget left;
        QTreeWidget right;
        AlbumTreeState trees;
        trees.Tree[0] = &left;
        trees.Tree[1] = &right;
        trees.MenuTree = 0;
        auto *album = new QTreeWidgetItem(&left, QStringList{QStringLiteral("Copies")});
        SetNodeTag(album, QStringLiteral("A%1").arg(copies));
        auto *node = new QTreeWidgetItem(album, QStringList{QStringLiteral("C1")});
        SetNodeTag(node, QStringLiteral("S%1/%2").arg(copies).arg(subject));
        auto *photo = new QTreeWidgetItem(node, QStringList{QStringLiteral(" p01.jpg ")});
        SetNodeTag(photo, QStringLiteral("P%1/%2/%3/%4").arg(copies).arg(subject).arg(other).arg(copiesPath));
        trees.SelNode[0] = photo;
        CutCopyNode(1, trees, AlbumView.UserName);
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PhotoID = ?"), {other}).toInt(), 0);
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt(), 1);
        MarkCutPending(AlbumView.UserName, false);
    }
    const RowFileCheck::Named before = RowFileCheck::named(m_fx->dir());
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    const qint32 p01 = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'p01.jpg' AND AlbumID = ?"),
                                         {m_album}).toInt();
    NodeKey key;
    key.Level = QStringLiteral("P");
    key.AlbumID = m_album;
    key.SubjectID = m_subjects.at(0);
    key.PhotoID = p01;
    key.PathID = m_path;
    if (step == QLatin1String("rename the file")) {
        const StepResult renamed = RenameNode(key, QStringLiteral("renamed.jpg"));
        QVERIFY2(renamed.ok(), qPrintable(renamed.text()));
        QVERIFY(QFileInfo(m_fx->path(QStringLiteral("Pics/renamed.jpg"))).isFile());
    } else if (step == QLatin1String("replace under the same name")) {
        replaceByClipboard(QStringLiteral("none"), QStringLiteral("p01.jpg"));
        // This photo shows the new picture, under a name of its own; the user is told why.
        const QString now = m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {p01}).toString();
        QVERIFY2(now != QLatin1String("p01.jpg"), qPrintable(now));
        QCOMPARE(QImage(m_fx->path(QStringLiteral("Pics/") + now)).size(), QSize(30, 20));
        QVERIFY2(said().contains(QStringLiteral("is kept")) && said().contains(now), qPrintable(said()));
    } else if (step == QLatin1String("delete the file")) {
        m_page->SelectCell(0);
        PageModel().post(PostedCommand{VcDeleteFile, m_page->cellItem(0), 0, QString()});
        timer(QStringLiteral("Timer4"))->setEnabled(true);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PhotoID = ?"), {p01}).toInt(), 0);
        QVERIFY2(said().contains(QStringLiteral("is kept")), qPrintable(said()));
    } else if (step == QLatin1String("rename the subject")) {
        key.Level = QStringLiteral("S");
        const StepResult renamed = RenameNode(key, QStringLiteral("S1 renamed"));
        QVERIFY2(renamed.ok(), qPrintable(renamed.text()));
    } else if (step == QLatin1String("rename the album")) {
        key.Level = QStringLiteral("A");
        const StepResult renamed = RenameNode(key, QStringLiteral("Beach renamed"));
        QVERIFY2(renamed.ok(), qPrintable(renamed.text()));
    } else if (step == QLatin1String("move the file")) {
        move();
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {p01}).toInt(),
                 m_subjects.at(1));
    } else {
        const qint32 elsewhere = m_fx->addAlbum(QStringLiteral("Elsewhere"));
        key.Level = QStringLiteral("S");
        NodeKey target;
        target.Level = QStringLiteral("A");
        target.AlbumID = elsewhere;
        const StepResult moved = MoveNode(key, QString(), target, QStringLiteral("Elsewhere"));
        QVERIFY2(moved.ok(), qPrintable(moved.text()));
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT AlbumID FROM Photo WHERE PhotoID = ?"), {p01}).toInt(), elsewhere);
    }

    // The other name reaches the file as it was.
    QFile kept(file);
    QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(said()));
    QVERIFY2(kept.readAll() == bytes, "the file another row names was written over");
    const QString problems = RowFileCheck::problems(m_fx->dir(), before);
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nThe messages:\n") + said()));
}

// A received album whose rows name files outside the album folder (by a full path, by "../",
// through a subject folder that is a link): Replace, delete the file, rename, an export to a
// folder and a CD distribution change, trash or copy such a file only after a question naming
// its full place; No leaves everything outside as it was. A ".jpg" that is no picture, or a file
// that is no picture, movie or sound at all, is never exported.
void TestRowFiles::receivedAlbumNamesFilesOutside_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("answer"); // to the question naming the place: 1 Yes, 2 No
    for (const char *reach : {"absolute folder", "../ folder", "linked subject folder"}) {
        for (const char *step : {"replace", "delete the file", "rename"}) {
            QTest::addRow("%s, %s, yes", step, reach) << step << 1;
            QTest::addRow("%s, %s, no", step, reach) << step << 2;
        }
    }
    // Another row names the file too: it stays for that row, and this row's new file would be
    // written beside it, outside the album folder.
    for (const char *step : {"replace", "rename"}) {
        QTest::addRow("%s, absolute folder shared by two rows, yes", step) << step << 1;
        QTest::addRow("%s, absolute folder shared by two rows, no", step) << step << 2;
    }
    for (const char *step : {"export to a folder", "CD export"}) {
        QTest::addRow("%s, linked subject folder, yes", step) << step << 1;
        QTest::addRow("%s, linked subject folder, no", step) << step << 2;
    }
}

void TestRowFiles::receivedAlbumNamesFilesOutside()
{
    QFETCH(QString, step);
    QFETCH(int, answer);
    const QString place = QFileInfo(m_outside).canonicalFilePath() + QStringLiteral("/outside.jpg");
    const QStringList before = FolderSnapshot(m_outside);
    QFile original(m_outside + QStringLiteral("/outside.jpg"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    const qint32 photo = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'outside.jpg'")).toInt();
    if (!step.contains(QLatin1String("export")))
        QCOMPARE(m_page->cellItem(0).PhotoID, photo);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    ModalSeam::setHandler(QStringLiteral("msg"), [answer](const ModalRequest &request, const std::function<int()> &) {
        return request.text.contains(QLatin1String("outside the album folder")) && request.buttons != MsgOkOnly ? answer : 1;
    });

    QString target;
    if (step == QLatin1String("replace")) {
        replaceByClipboard(QStringLiteral("none"), QStringLiteral("outside.jpg"), 0);
    } else if (step == QLatin1String("delete the file")) {
        m_page->SelectCell(0);
        PageModel().post(PostedCommand{VcDeleteFile, m_page->cellItem(0), 0, QString()});
        timer(QStringLiteral("Timer4"))->setEnabled(true);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    } else if (step == QLatin1String("rename")) {
        NodeKey key;
        key.Level = QStringLiteral("P");
        key.AlbumID = m_album;
        key.SubjectID = m_subjects.at(0);
        key.PhotoID = photo;
        const StepResult renamed = RenameNode(
            key, QStringLiteral("renamed.jpg"),
            [this](const QString &question) { return ShowMsg(question, MsgYesNo, m_page) == 1; });
        QCOMPARE(renamed.ok(), answer == 1);
    } else {
        target = exportTo(step == QLatin1String("CD export") ? QStringLiteral("frmCreateCD")
                                                             : QStringLiteral("frmCopyImages"),
                          QStringLiteral("none"));
    }

    // Every question about a file outside named its full place; one was asked.
    const bool shared = QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("shared"));
    const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("msg"));
    int questions = 0;
    for (const ModalRequest &request : asked) {
        if (request.text.contains(QLatin1String("outside the album folder")) && request.buttons != MsgOkOnly) {
            ++questions;
            // An export asks once for all of them, naming how many and the first places.
            QVERIFY2(request.text.contains(target.isEmpty() ? place : QFileInfo(m_outside).canonicalFilePath()),
                     qPrintable(request.text));
            // A file another row names is not what a yes changes: the question says that it stays,
            // and that a new file would be written there beside it.
            if (shared) {
                QVERIFY2(request.text.contains(QLatin1String("Another row names it too, so it stays as it is"))
                             && request.text.contains(QLatin1String("there"))
                             && !request.text.contains(QLatin1String("Replace it?")),
                         qPrintable(request.text));
            }
        }
    }
    QVERIFY2(questions == 1, qPrintable(said()));

    if (!target.isEmpty()) {
        QStringList copied;
        QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            copied << it.next().mid(target.size() + 1);
        // Never a file that is no picture of its kind.
        for (const QString &never : {QStringLiteral("id_rsa.jpg"), QStringLiteral("passwd"), QStringLiteral("fake.jpg")}) {
            for (const QString &file : copied)
                QVERIFY2(!file.endsWith(QLatin1Char('/') + never), qPrintable(file));
        }
        QCOMPARE(copied.contains(QStringLiteral("Beach/S1/outside.jpg")), answer == 1);
        QCOMPARE(copied.contains(QStringLiteral("Beach/S1/secret.jpg")), answer == 1);
        QCOMPARE(copied.contains(QStringLiteral("Beach/S1/up.jpg")), answer == 1);
        QVERIFY(copied.contains(QStringLiteral("Beach/S1/p01.jpg")));
        const QString end = asked.last().text;
        QVERIFY2(end.contains(QLatin1String("their contents are not the picture, movie or sound their names say")), qPrintable(end));
        QVERIFY2(end.contains(answer == 1 ? QLatin1String("were copied from outside the album folder")
                                          : QLatin1String("outside the album folder were left out")),
                 qPrintable(end));
        QVERIFY2(!end.contains(QLatin1String("uccessfully")), qPrintable(end));
        QCOMPARE(FolderSnapshot(m_outside), before);
        return;
    }

    QFile after(m_outside + QStringLiteral("/outside.jpg"));
    if (answer == 2) {
        // Nothing outside was changed, went or came: the file is there with its bytes, alone.
        QVERIFY2(after.open(QIODevice::ReadOnly), qPrintable(said()));
        QVERIFY(after.readAll() == bytes);
        QVERIFY2(FolderSnapshot(m_outside) == before,
                 qPrintable(FolderSnapshot(m_outside).join(QLatin1Char('\n')) + QStringLiteral("\n") + said()));
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString(),
                 QStringLiteral("outside.jpg"));
    } else if (shared) {
        // The other row's file stays as it was; this row's new file is beside it.
        QVERIFY2(after.open(QIODevice::ReadOnly), qPrintable(said()));
        QVERIFY(after.readAll() == bytes);
        const QString now =
            m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString();
        QVERIFY2(now != QLatin1String("outside.jpg"), qPrintable(said()));
        QVERIFY2(QFileInfo(m_outside + QLatin1Char('/') + now).isFile(), qPrintable(now));
    } else if (step == QLatin1String("replace")) {
        QCOMPARE(QImage(m_outside + QStringLiteral("/outside.jpg")).size(), QSize(30, 20));
    } else if (step == QLatin1String("delete the file")) {
        QVERIFY(!after.exists());
    } else {
        QVERIFY(!after.exists());
        QVERIFY(QFileInfo(m_outside + QStringLiteral("/renamed.jpg")).isFile());
    }
    const QString problems = RowFileCheck::problems(m_fx->dir());
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nThe messages:\n") + said()));
}

// A picture's file deleted (or let go by a replace) takes its voice note and cover picture to
// the trash with it: the next picture of that name (cameras repeat names) never takes them
// over. A note that is a photo's own file stays for that photo.
void TestRowFiles::voiceNoteGoesWithItsFile_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("noteIsAPhoto"); // another row names the note as its own file
    QTest::newRow("delete the file") << "delete the file" << false;
    QTest::newRow("replace under another name") << "replace" << false;
    QTest::newRow("delete the file, the note a photo of its own") << "delete the file" << true;
}

void TestRowFiles::voiceNoteGoesWithItsFile()
{
    QFETCH(QString, step);
    QFETCH(bool, noteIsAPhoto);
    m_fx->writeFile(QStringLiteral("Pics/p01.WAV"), "the note of p01");
    m_fx->writeFile(QStringLiteral("Pics/P01.@@jpg"), "the cover of p01");
    if (noteIsAPhoto) {
        const qint32 sounds = m_fx->addAlbum(QStringLiteral("Sounds"));
        const qint32 subject = m_fx->addSubject(sounds, QStringLiteral("All"), m_path);
        m_fx->addPhoto(sounds, subject, QStringLiteral("p01.WAV"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    }
    const qint32 p01 = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'p01.jpg'")).toInt();
    QCOMPARE(m_page->cellItem(0).PhotoID, p01);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    if (step == QLatin1String("delete the file")) {
        m_page->SelectCell(0);
        PageModel().post(PostedCommand{VcDeleteFile, m_page->cellItem(0), 0, QString()});
        timer(QStringLiteral("Timer4"))->setEnabled(true);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PhotoID = ?"), {p01}).toInt(), 0);
    } else {
        replaceByClipboard(QStringLiteral("none"), QStringLiteral("new.png"), 0);
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {p01}).toString(),
                 QStringLiteral("new.png"));
    }
    QVERIFY2(!QFileInfo::exists(m_fx->path(QStringLiteral("Pics/p01.jpg"))), qPrintable(said()));
    const QString trash = Trash::homeTrash() + QStringLiteral("/files/");
    QCOMPARE(QFileInfo::exists(m_fx->path(QStringLiteral("Pics/p01.WAV"))), noteIsAPhoto);
    QCOMPARE(QFileInfo::exists(trash + QStringLiteral("p01.WAV")), !noteIsAPhoto);
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("Pics/P01.@@jpg"))));
    QVERIFY(QFileInfo::exists(trash + QStringLiteral("P01.@@jpg")));

    // A new picture of the old name finds no note or cover of the one before.
    QVERIFY(testPicture(16, 9).save(m_fx->path(QStringLiteral("Pics/p01.jpg"))));
    if (!noteIsAPhoto)
        QCOMPARE(PathRules::findVoiceNote(m_fx->path(QStringLiteral("Pics/p01.jpg"))), QString());
    QCOMPARE(PathRules::findCoverPicture(m_fx->path(QStringLiteral("Pics/p01.jpg"))), QString());
    const QString problems = RowFileCheck::problems(m_fx->dir());
    QVERIFY2(problems.isEmpty(), qPrintable(problems + QStringLiteral("\nThe messages:\n") + said()));
}

// A card copied a second time (the same names, the same bytes): the copy says so and copies
// nothing twice unless the user asks; a card that holds new files besides copies only those
// when the user says No.
void TestRowFiles::cardCopiedTwice_data()
{
    QTest::addColumn<int>("answer");     // to "Copy them again?"
    QTest::addColumn<bool>("newFiles");  // the card holds two files taken since
    QTest::addColumn<bool>("pulled");    // the card goes while the album is looked at for its files
    QTest::addColumn<int>("rowsAdded");  // by the second copy
    QTest::addColumn<QString>("told");
    QTest::newRow("No") << 2 << false << false << 0 << "Nothing was copied";
    QTest::newRow("Yes") << 1 << false << false << CardFiles << "6 file(s) copied.";
    QTest::newRow("No, new files besides") << 2 << true << false << 2 << "6 file(s) were in the album already";
    // Nothing is asked of a card that went away: the copy says so, and what the album held.
    QTest::newRow("card pulled while looked for") << 1 << true << true << 0 << "went away";
}

void TestRowFiles::cardCopiedTwice()
{
    QFETCH(int, answer);
    QFETCH(bool, newFiles);
    QFETCH(bool, pulled);
    QFETCH(int, rowsAdded);
    QFETCH(QString, told);
    makeCard();
    cameraByAddDialog();
    const int afterFirst = m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
    if (newFiles) {
        testPicture(40, 30).save(cardFolder() + QStringLiteral("/IMG_0007.JPG"));
        testPicture(41, 30).save(cardFolder() + QStringLiteral("/IMG_0008.JPG"));
    }
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // The copy's question first; every other box is answered OK.
    ModalSeam::setHandler(QStringLiteral("msg"), [answer](const ModalRequest &request, const std::function<int()> &) {
        return request.text.contains(QLatin1String("Copy them again?")) ? answer : 1;
    });
    useRealForms();
    if (pulled) {
        // The card goes once the album's copy of its first file has been looked at.
        auto looks = std::make_shared<int>(0);
        const QString root = m_cardRoot;
        RowsWithFiles::fileThere = [looks, root](const QString &path) {
            if (++*looks == 2) {
                QDir().rename(root, root + QStringLiteral(".pulled"));
                QDir().mkpath(root);
            }
            return QFileInfo(path).isFile();
        };
    }
    cameraByAddDialog();
    const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("msg"));
    int questions = 0;
    for (const ModalRequest &request : asked)
        questions += request.text.contains(QLatin1String("Copy them again?"));
    QCOMPARE(questions, pulled ? 0 : 1);
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() - afterFirst, rowsAdded);
    QVERIFY2(said().contains(told), qPrintable(said()));
    const QString problems = RowFileCheck::problems(m_fx->dir());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_MAIN(TestRowFiles)
#include "tst_rowfiles.moc"
