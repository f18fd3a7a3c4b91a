// The add and replace dialog over a small album: date-coded names, save names, the browse
// lists, linking all or one listed file, pasting and saving a clipboard picture, replacing a
// photo's file, the dialog's placement and its first activation by mode.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "HostileNames.h"
#include "StandInPhotoForm.h"
#include "TaggedJpeg.h"
#include "WindowStretch.h"

#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "organise/AddPhotoSources.h"
#include "organise/OrganiseForms.h"
#include "organise/DateCodedNames.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmCopyImages.h"
#include "organise/frmPassword.h"
#include "organise/OrganiseForms.h"
#include "shell/FormMakers.h"
#include "platform/devices/BrowseLists.h"
#include "platform/base/DateSerial.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PcxFormat.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PictureSource.h"
#include "platform/picture/PlainImage.h"
#include "platform/devices/Volumes.h"
#include "viewer/CellDisplay.h"
#include "viewer/frmPhoto.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

template <typename T>
T *child(QWidget *form, const char *name)
{
    T *control = form->findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}

QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 4 % 256, y * 5 % 256, 128));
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

void setStamp(const QString &path, const QDateTime &stamp)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
}

} // namespace

class TestOrganise : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<QWidget> m_pageWindow;

    std::unique_ptr<frmAddPhoto> openDialog(qint16 mode)
    {
        FormMode = mode;
        auto form = std::make_unique<frmAddPhoto>();
        form->Form_Activate();
        return form;
    }

    // A stand-in album page window: its command timer and outline tree.
    void makePageWindow(bool outlineShown)
    {
        auto *page = new StandInPhotoForm;
        m_pageWindow.reset(page);
        page->outlineTree(0)->setVisible(outlineShown);
        m_pageWindow->show();
        PhotoForm = m_pageWindow.get();
    }

    int count(const QString &sql) { return m_album->db().scalar(sql).toInt(); }

private slots:
    void initTestCase() { InstallPcxFormat(); }

    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        const QString root = m_album->dir();
        DriveList::setSource([root] { return QStringList{QStringLiteral("/"), root}; });
        QGuiApplication::clipboard()->clear();
        m_album->writePicture(QStringLiteral("error.jpg"));
    }

    void cleanup()
    {
        AddPhotoSources::restoreDefaults();
        DriveList::setSource({});
        PhotoForm = nullptr;
        m_pageWindow.reset();
        m_album.reset();
        ModalSeam::reset();
    }

    // ---- names ----

    void dateCodedNames_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("decoded"); // what the name reads back as
        auto at = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
        QTest::newRow("2004") << at(2004, 3, 5, 14, 7, 9) << "E305O0429" << at(2004, 3, 5, 14, 7, 9);
        QTest::newRow("end of 2025") << at(2025, 12, 31, 23, 59, 59) << "ZC31X3599" << at(2025, 12, 31, 23, 59, 59);
        QTest::newRow("before 2000") << at(1999, 1, 1, 0, 0, 0) << "A101A0000" << at(2000, 1, 1, 0, 0, 0);
        QTest::newRow("2026") << at(2026, 1, 1, 0, 0, 0) << "a101A0000" << at(2026, 1, 1, 0, 0, 0);
        QTest::newRow("2051") << at(2051, 12, 31, 23, 59, 59) << "zC31X3599" << at(2051, 12, 31, 23, 59, 59);
        QTest::newRow("after 2051") << at(2070, 6, 9, 8, 0, 1) << "z609I0001" << at(2051, 6, 9, 8, 0, 1);
    }

    void dateCodedNames()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, name);
        QFETCH(QDateTime, decoded);
        QCOMPARE(DateCodedName(moment), name);
        QDate date(1990, 1, 1);
        QTime time(1, 1, 1);
        QVERIFY(DecodeDateCodedName(name + QStringLiteral(".jpg"), date, time));
        QCOMPARE(QDateTime(date, time), decoded);
    }

    void decodeOnlyValidNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDateTime>("expected"); // invalid: the values stay as they were
        const QDateTime before(QDate(1990, 1, 1), QTime(1, 1, 1));
        QTest::newRow("2026 jpg") << "a101A0000.jpg" << QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        QTest::newRow("letter month, any case") << "Ec31x3599.png" << QDateTime(QDate(2004, 12, 31), QTime(23, 59, 59));
        QTest::newRow("31 February carries") << "A231A0000.jpg" << QDateTime(QDate(2000, 3, 2), QTime(0, 0));
        QTest::newRow("bracket year") << "[101A0000.jpg" << before;
        QTest::newRow("backslash year") << "\\101A0000.jpg" << before;
        QTest::newRow("month 0") << "A001A0000.jpg" << before;
        QTest::newRow("day 00") << "A100A0000.jpg" << before;
        QTest::newRow("day 32") << "A132A0000.jpg" << before;
        QTest::newRow("hour Y") << "A101Y0000.jpg" << before;
        QTest::newRow("second 3600") << "A101A3600.jpg" << before;
        QTest::newRow("camera 12 characters") << "DSC01234.JPG" << before;
        QTest::newRow("camera digits, 4-letter ext") << "12345678.jpeg" << before;
        QTest::newRow("digit year") << "1101A0000.jpg" << before;
    }

    void decodeOnlyValidNames()
    {
        QFETCH(QString, name);
        QFETCH(QDateTime, expected);
        QDate date(1990, 1, 1);
        QTime time(1, 1, 1);
        DecodeDateCodedName(name, date, time);
        QCOMPARE(QDateTime(date, time), expected);
    }

    void dateSerialCarries_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("plain") << 2004 << 3 << 5 << QDate(2004, 3, 5);
        QTest::newRow("month 13") << 2004 << 13 << 1 << QDate(2005, 1, 1);
        QTest::newRow("month 0") << 2004 << 0 << 1 << QDate(2003, 12, 1);
        QTest::newRow("day 0") << 2004 << 3 << 0 << QDate(2004, 2, 29);
        QTest::newRow("day 31 of April") << 2004 << 4 << 31 << QDate(2004, 5, 1);
    }

    void dateSerialCarries()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(QDate, expected);
        QCOMPARE(DateSerial(y, m, d), expected);
    }

    void checkSaveName_data()
    {
        QTest::addColumn<int>("saveType"); // index of the save types
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("png, gif typed") << 5 << "" << false << "holiday.gif" << "holiday.png" << true << "";
        QTest::newRow("png, jpg kept") << 5 << "" << false << "holiday.jpg" << "holiday.jpg" << true << "";
        QTest::newRow("png, no dot") << 5 << "" << false << "holiday" << "holiday.png" << true << "";
        QTest::newRow("pcx, two dots") << 3 << "" << false << "a.b.c" << "a.pcx" << true << "";
        QTest::newRow("taken in other case") << 5 << "HOLIDAY.PNG" << false << "holiday.png" << "holiday.png" << false
                                             << "File Name already existed, File Name=%1/Pics/HOLIDAY.PNG";
        QTest::newRow("replacing under its own name") << 5 << "old.png" << true << "old.png" << "old.png" << true << "";
        QTest::newRow("replacing, another taken name") << 5 << "other.png" << true << "other.png" << "other.png"
                                                       << false << "File Name already existed, File Name=%1/Pics/other.png";
        QTest::newRow("separator typed") << 0 << "" << false << "a/b" << "a/b.jpg" << false
                                         << "The File Name is not valid, File Name=a/b.jpg";
        // Names that would make a hidden file, or reach out of the folder, are refused too.
        QTest::newRow("empty") << 0 << "" << false << "" << ".jpg" << false
                               << "The File Name is not valid, File Name=.jpg";
        QTest::newRow("blanks") << 3 << "" << false << "   " << ".pcx" << false
                                << "The File Name is not valid, File Name=.pcx";
        QTest::newRow("leading dot") << 0 << "" << false << ".hidden.jpg" << ".hidden.jpg" << false
                                     << "The File Name is not valid, File Name=.hidden.jpg";
        QTest::newRow("parent folder") << 3 << "" << false << "../escape" << ".pcx" << false
                                       << "The File Name is not valid, File Name=.pcx";
        QTest::newRow("two dots") << 0 << "" << false << ".." << ".jpg" << false
                                  << "The File Name is not valid, File Name=.jpg";
        QTest::newRow("backslash typed") << 0 << "" << false << "a\\b" << "a\\b.jpg" << false
                                         << "The File Name is not valid, File Name=a\\b.jpg";
    }

    void checkSaveName()
    {
        QFETCH(int, saveType);
        QFETCH(QString, onDisk);
        QFETCH(bool, replacing);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QDir(m_album->dir()).mkpath(QStringLiteral("Pics"));
        if (!onDisk.isEmpty())
            m_album->writeFile(QStringLiteral("Pics/") + onDisk);
        TargetPath = QStringLiteral("Pics/");
        showOnPage(QStringLiteral("Pics/"), QStringLiteral("old.png"));
        auto form = openDialog(DmQuickAdd);
        QGuiApplication::clipboard()->setImage(testPicture(8, 6));
        form->btnOpen_Click(); // Copy: into the Save state
        child<QComboBox>(form.get(), "cboFileType")->setCurrentIndex(saveType);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        if (replacing)
            FormMode = DmReplaceFile;
        QString text = typed;
        QCOMPARE(form->CheckSaveName(text), ok);
        QCOMPARE(text, name);
        QCOMPARE(ModalTextsOf(QStringLiteral("system")),
                 message.isEmpty() ? QStringList() : QStringList{message.contains(QLatin1String("%1")) ? message.arg(m_album->dir()) : message});
    }

    // ---- browse lists ----

    void browseLists()
    {
        QDir root(m_album->dir());
        root.mkpath(QStringLiteral("Pics/beta"));
        root.mkpath(QStringLiteral("Pics/Alpha"));
        root.mkpath(QStringLiteral("Pics/.cache"));
        m_album->writeFile(QStringLiteral("Pics/x.au"));
        m_album->writeFile(QStringLiteral("Pics/PHOTO.JPG"));
        m_album->writeFile(QStringLiteral("Pics/.hidden.jpg"));
        m_album->writeFile(QStringLiteral("Pics/notes.txt"));

        FolderList folders;
        QSignalSpy changed(&folders, &FolderList::Change);
        QVERIFY(folders.setPath(m_album->path(QStringLiteral("Pics"))));
        QCOMPARE(changed.count(), 1);
        const int last = folders.count() - 1;
        QCOMPARE(folders.entryPath(last - 1), m_album->path(QStringLiteral("Pics/Alpha")));
        QCOMPARE(folders.entryPath(last), m_album->path(QStringLiteral("Pics/beta")));
        QCOMPARE(folders.entryPath(0), QStringLiteral("/"));
        QVERIFY(!folders.setPath(m_album->path(QStringLiteral("missing"))));
        QCOMPARE(folders.path(), m_album->path(QStringLiteral("Pics")));
        // A click highlights; activation (double click, Enter) opens and fires Change.
        emit folders.itemClicked(folders.item(last));
        QCOMPARE(changed.count(), 1);
        folders.show();
        QVERIFY(QTest::qWaitForWindowExposed(&folders));
        QTest::mouseDClick(folders.viewport(), Qt::LeftButton, Qt::NoModifier,
                           folders.visualItemRect(folders.item(last)).center());
        QCOMPARE(folders.path(), m_album->path(QStringLiteral("Pics/beta")));
        QCOMPARE(changed.count(), 2);

        FileList files;
        files.setPath(m_album->path(QStringLiteral("Pics")));
        files.setPattern(QStringLiteral("*.JPG;*.au"));
        QCOMPARE(listed(&files)->fileCount(), 2);
        QCOMPARE(files.fileName(0), QStringLiteral("PHOTO.JPG"));
        QCOMPARE(files.fileName(1), QStringLiteral("x.au"));
        files.setPattern(QStringLiteral("*.txt"));
        QCOMPARE(listed(&files)->fileCount(), 1);

        DriveList drives;
        QCOMPARE(drives.volumeOf(m_album->path(QStringLiteral("Pics/beta"))), m_album->dir());
        QCOMPARE(drives.volumeOf(QStringLiteral("/usr")), QStringLiteral("/"));
    }

    // A folder of thousands of files is read off the window's thread: the list is empty and
    // waiting when the folder is chosen, then filled in one step, sorted ignoring case, with a
    // listing overtaken by a newer choice dropped.
    void fileListReadOffTheWindowThread()
    {
        QDir(m_album->dir()).mkpath(QStringLiteral("Many"));
        constexpr int kFiles = 3000;
        for (int i = 0; i < kFiles; ++i)
            m_album->writeFile(QStringLiteral("Many/%1%2.jpg").arg(i % 2 ? "img" : "IMG").arg(kFiles - i, 4, 10, QLatin1Char('0')), "x");
        m_album->writeFile(QStringLiteral("Many/notes.txt"));
        m_album->writeFile(QStringLiteral("Pics/one.jpg"));
        FileList files;
        files.setPattern(QStringLiteral("*.jpg"));
        QSignalSpy filled(files.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy listedSpy(&files, &FileList::Listed);
        files.setPath(m_album->path(QStringLiteral("Pics")));
        files.setPath(m_album->path(QStringLiteral("Many")));
        QVERIFY(files.listPending());
        QCOMPARE(files.fileCount(), 0);
        listed(&files);
        QCOMPARE(listedSpy.count(), 1); // the Pics listing, overtaken, never shown
        QCOMPARE(filled.count(), 1);
        QCOMPARE(files.fileCount(), kFiles);
        QCOMPARE(files.fileName(0).toLower(), QStringLiteral("img0001.jpg"));
        for (int row = 1; row < kFiles; ++row)
            QVERIFY(files.fileName(row - 1).toLower() < files.fileName(row).toLower());
    }

    // The folder lists of the add dialog and of the copy dialog: a click only highlights a
    // folder; a double click opens the folder clicked (its files are listed at once), and so
    // does Enter on the highlighted one. The path label above shows a long path cut in the
    // middle with an ellipsis, never cut off at its end.
    void folderListClicks_data()
    {
        QTest::addColumn<QString>("dialog"); // "add", "copy"
        QTest::addColumn<QString>("action"); // "click", "double click", "Enter"
        QTest::addColumn<bool>("opens");
        for (const char *dialog : {"add", "copy"}) {
            QTest::addRow("%s dialog, click", dialog) << dialog << "click" << false;
            QTest::addRow("%s dialog, double click", dialog) << dialog << "double click" << true;
            QTest::addRow("%s dialog, Enter", dialog) << dialog << "Enter" << true;
        }
    }

    void folderListClicks()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, action);
        QFETCH(bool, opens);
        // A folder deep enough that its path does not fit the label, with a sub-folder of its own
        // (where the second click of a double click would land once the list has changed).
        const QString deep = QStringLiteral("Pics/a rather long folder name of holidays/another long folder of the summer");
        QDir(m_album->dir()).mkpath(deep + QStringLiteral("/Beach"));
        m_album->writePicture(deep + QStringLiteral("/a.jpg"));
        const QString parent = m_album->path(QStringLiteral("Pics/a rather long folder name of holidays"));
        const QString target = m_album->path(deep);

        std::unique_ptr<QDialog> form;
        QLabel *label = nullptr;
        if (dialog == QLatin1String("add")) {
            form = openDialog(DmNormal);
            label = child<QLabel>(form.get(), "lblDirName");
        } else {
            FormMode = DmPickFolder;
            auto copy = std::make_unique<frmCopyImages>();
            copy->Form_Activate();
            form = std::move(copy);
            label = child<QLabel>(form.get(), "lblPath");
        }
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *folders = child<FolderList>(form.get(), "dirList");
        QVERIFY(folders->setPath(parent));
        int row = -1;
        for (int i = 0; i < folders->count(); ++i) {
            if (folders->entryPath(i) == target)
                row = i;
        }
        QVERIFY(row >= 0);
        QListWidgetItem *entry = folders->item(row);
        folders->scrollToItem(entry);
        const QPoint at = folders->visualItemRect(entry).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(folders->currentRow(), row);
        if (action == QLatin1String("double click")) {
            // As a person double-clicks: press, release, then the second press and release.
            QTest::mouseDClick(folders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else if (action == QLatin1String("Enter")) {
            folders->setFocus();
            QTest::keyClick(folders, Qt::Key_Return);
        }
        QCOMPARE(folders->path(), opens ? target : parent);
        if (dialog == QLatin1String("add")) {
            auto *files = child<FileList>(form.get(), "filList");
            QCOMPARE(files->path(), opens ? target : parent);
            QCOMPARE(listed(files)->fileCount(), opens ? 1 : 0);
            QCOMPARE(label->text(), opens ? target : parent);
        } else {
            // The copy dialog's label follows the highlight.
            QCOMPARE(label->text(), target);
        }

        // The label keeps the whole path as its text and draws it cut in the middle.
        auto *path = qobject_cast<PathLabel *>(label);
        QVERIFY(path);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width());
        const QString shown = path->shownText();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(label->text().left(2)), qPrintable(shown));
        QVERIFY2(shown.endsWith(label->text().right(4)), qPrintable(shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
        if (dialog == QLatin1String("add") && action == QLatin1String("double click"))
            QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("add_dialog_long_folder")).isEmpty());
    }

    // A folder named like markup in the add dialog: the folder line and its tool tip show the
    // path as it stands, the file list lists the folder's file, and the dialog answers at once.
    void namesShowAsTheyStand_data() { AddHostileNameRows({QStringLiteral("add")}); }
    void namesShowAsTheyStand()
    {
        QFETCH(QString, name);
        HostileName hostile(name);
        const QString shown = hostile.text();
        const QString relative = QStringLiteral("Pics/") + shown;
        QVERIFY(!m_album->writePicture(relative + QStringLiteral("/a.jpg")).isEmpty());
        const QString target = QDir::cleanPath(m_album->path(relative));

        hostile.begin();
        auto form = openDialog(DmNormal);
        form->show();
        auto *folders = child<FolderList>(form.get(), "dirList");
        QVERIFY(folders->setPath(target));
        auto *files = listed(child<FileList>(form.get(), "filList"));
        const QStringList tips = PaintAsShown(form.get());
        const QString time = hostile.end();
        QStringList wrong{NotLiteral(child<QLabel>(form.get(), "lblDirName"), target),
                          NotLiteral(files, QStringLiteral("a.jpg"))};
        if (!ShowsAsStored(tips, target))
            wrong << QStringLiteral("no tool tip shows the folder; they show: ") + tips.join(QLatin1String(" | "));
        wrong.removeAll(QString());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The bound on the window thread's own time, where the kernel counts it.
        REQUIRE_OWN_TIME();
        QVERIFY2(time.isEmpty(), qPrintable(time));
    }

    void driveNotReady()
    {
        const QString gone = m_album->path(QStringLiteral("gone"));
        const QString root = m_album->dir();
        DriveList::setSource([root, gone] { return QStringList{QStringLiteral("/"), root, gone}; });
        auto form = openDialog(DmNormal);
        auto *folders = child<FolderList>(form.get(), "dirList");
        const QString before = folders->path();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        auto *drives = child<DriveList>(form.get(), "drvList");
        drives->setCurrentIndex(drives->findText(gone));
        QCOMPARE(ModalTextsOf(QStringLiteral("system")), QStringList{QStringLiteral("Drive is Not Ready")});
        QCOMPARE(folders->path(), before);
        drives->setCurrentIndex(drives->findText(QStringLiteral("/")));
        QCOMPARE(folders->path(), QStringLiteral("/"));
    }

    // The add dialog offers the removable volumes the camera watch looks at, whatever file
    // system a card was mounted as; kernel interfaces mounted among them are never offered.
    void driveListOffersWhatTheCameraWatchSees()
    {
        if (QStorageInfo(QStringLiteral("/dev/shm")).fileSystemType() != "tmpfs"
            || QStorageInfo(QStringLiteral("/proc")).fileSystemType() != "proc")
            QSKIP("No memory file system at /dev/shm or no /proc here");
        // The removable roots: a card mounted as a memory file system, kernel interfaces, and
        // an empty mount folder.
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString card = media.filePath(QStringLiteral("CARD"));
        QVERIFY(QFile::link(QStringLiteral("/dev/shm"), card));
        QVERIFY(QFile::link(QStringLiteral("/proc"), media.filePath(QStringLiteral("proc"))));
        QVERIFY(QFile::link(QStringLiteral("/sys"), media.filePath(QStringLiteral("sys"))));
        QVERIFY(QDir().mkpath(media.filePath(QStringLiteral("EMPTY"))));
        Volumes::setRoots({media.path()});
        DriveList::setSource({});
        const auto restore = qScopeGuard([] { Volumes::setRoots({}); });

        QCOMPARE(frmPhoto::cameraVolumes(), QStringList{card});
        auto form = openDialog(DmNormal);
        auto *drives = child<DriveList>(form.get(), "drvList");
        QStringList listed;
        for (int i = 0; i < drives->count(); ++i)
            listed << drives->itemText(i);
        QVERIFY2(listed.contains(card), qPrintable(listed.join(QLatin1Char(' '))));
        for (const QString &name : {QStringLiteral("proc"), QStringLiteral("sys"), QStringLiteral("EMPTY")})
            QVERIFY2(!listed.contains(media.filePath(name)), qPrintable(listed.join(QLatin1Char(' '))));
    }

    // ---- first activation ----

    void quickAddOpensOnClipboard()
    {
        m_album->writeFile(QStringLiteral("Pics/x.aif"));
        m_album->writeFile(QStringLiteral("Pics/y.au"));
        m_album->writePicture(QStringLiteral("Pics/PHOTO.JPG"));
        m_album->writeFile(QStringLiteral("Pics/.hidden.jpg"));
        m_album->writeFile(QStringLiteral("Pics/notes.txt"));
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(DmQuickAdd);
        QCOMPARE(form->windowTitle(), QStringLiteral("Adding Photos or Movies"));
        QCOMPARE(HelpTopicNo, qint16(501));
        QCOMPARE(RetCode, qint16(1));
        QVERIFY(!form->firstActivation());
        QVERIFY(child<QRadioButton>(form.get(), "Opt_clipboard")->isChecked());
        auto *files = child<FileList>(form.get(), "filList");
        QVERIFY(files->isEnabled());
        QCOMPARE(child<QComboBox>(form.get(), "cboFileType")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(form.get(), "cboFileType")->count(), BrowseFileTypes().size());
        QCOMPARE(files->path(), m_album->path(QStringLiteral("Pics")));
        QCOMPARE(listed(files)->fileCount(), 3);
        QCOMPARE(files->fileName(0), QStringLiteral("PHOTO.JPG"));
        QCOMPARE(files->fileName(1), QStringLiteral("x.aif"));
        QCOMPARE(files->fileName(2), QStringLiteral("y.au"));
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Copy"));

        emit files->itemClicked(files->item(0));
        QVERIFY(child<QRadioButton>(form.get(), "Opt_filebox2")->isChecked());
        QCOMPARE(child<QLineEdit>(form.get(), "txtFileName")->text(), QStringLiteral("PHOTO.JPG"));
        QCOMPARE(form->previewSlot().PicName, QStringLiteral("PHOTO.JPG"));
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Choose"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Cancel"));
    }

    // The first type lists every mask of the others once.
    void typeZeroListsEveryMaskOnce()
    {
        const QList<AddFileType> types = BrowseFileTypes();
        // The types the list always had keep their places.
        QCOMPARE(types[9].Text, QStringLiteral("Tiff"));
        QCOMPARE(types[18].Text, QStringLiteral("MS Word/Excel/PowerPoint"));
        const QStringList all = FileList::masks(types[0].Pattern);
        QCOMPARE(all.size(), QSet<QString>(all.begin(), all.end()).size());
        QSet<QString> expected;
        for (int i = 1; i < types.size(); ++i) {
            for (const QString &mask : FileList::masks(types[i].Pattern))
                expected << mask;
        }
        QCOMPARE(QSet<QString>(all.begin(), all.end()), expected);
    }

    void everyKindUnderAllAndItsOwnType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typeText"); // the type that lists it
        QTest::newRow("dib") << "scan.dib" << "Windows Bitmaps";
        QTest::newRow("rle") << "logo.rle" << "Windows Bitmaps";
        QTest::newRow("bmp") << "logo.bmp" << "Windows Bitmaps";
        QTest::newRow("midi") << "tune.midi" << "MP3, Midi and Real Audio";
        QTest::newRow("mid") << "tune.mid" << "MP3, Midi and Real Audio";
        QTest::newRow("au") << "bell.au" << "Aiff and AU Sound files";
        QTest::newRow("snd") << "bell.snd" << "Aiff and AU Sound files";
        QTest::newRow("aif") << "bell.aif" << "Aiff and AU Sound files";
        QTest::newRow("aiff") << "bell.aiff" << "Aiff and AU Sound files";
        QTest::newRow("tif") << "scan.tif" << "Tiff";
        QTest::newRow("tiff") << "scan.TIFF" << "Tiff";
        QTest::newRow("webp") << "phone.webp" << "WebP Images";
        QTest::newRow("wav") << "voice.wav" << "Wave Sound files";
        QTest::newRow("ogg") << "song.ogg" << "MP3, Midi and Real Audio";
        QTest::newRow("ppm") << "plain.ppm" << "Other Pictures";
    }

    // As the user browses a folder: the file shows under the first type and under its own.
    void everyKindUnderAllAndItsOwnType()
    {
        QFETCH(QString, name);
        QFETCH(QString, typeText);
        m_album->writeFile(QStringLiteral("Pics/") + name);
        m_album->writeFile(QStringLiteral("Pics/notes.txt"));
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(DmQuickAdd);
        auto *files = child<FileList>(form.get(), "filList");
        auto *types = child<QComboBox>(form.get(), "cboFileType");
        QCOMPARE(files->path(), m_album->path(QStringLiteral("Pics")));
        types->setCurrentIndex(0);
        QCOMPARE(listed(files)->fileCount(), 1);
        QCOMPARE(files->fileName(0), name);
        const int own = types->findText(typeText);
        QVERIFY2(own > 0, qPrintable(typeText));
        types->setCurrentIndex(own);
        QCOMPARE(listed(files)->fileCount(), 1);
        QCOMPARE(files->fileName(0), name);
    }

    void everyShownOrPlayedKindIsOffered_data()
    {
        QTest::addColumn<QString>("mask");
        QStringList masks;
        // What the picture readers take, and what the player plays as a movie or a sound.
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            masks << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        for (const QString &ext : MovieExtensions() + SoundExtensions())
            masks << QStringLiteral("*.") + ext.toLower();
        masks.removeDuplicates();
        for (const QString &mask : masks)
            QTest::newRow(qPrintable(mask)) << mask;
    }

    // Every file the program can show or play can be added: under the first type and under a
    // type of its own.
    void everyShownOrPlayedKindIsOffered()
    {
        QFETCH(QString, mask);
        const QList<AddFileType> types = BrowseFileTypes();
        QVERIFY(FileList::masks(types[0].Pattern).contains(mask));
        int own = 0;
        for (int i = 1; i < types.size(); ++i)
            own += FileList::masks(types[i].Pattern).contains(mask) ? 1 : 0;
        QCOMPARE(own, 1);
    }

    void replaceModeOffersOneFileOnly()
    {
        m_album->writePicture(QStringLiteral("Pics/a.jpg"));
        showOnPage(QStringLiteral("Pics/"), QStringLiteral("a.jpg"));
        auto form = openDialog(DmReplaceFile);
        // The caption names the photo whose file is replaced.
        QCOMPARE(form->windowTitle(), QStringLiteral("Replacing Photos or Movies: 'a.jpg'"));
        QCOMPARE(HelpTopicNo, qint16(506));
        QVERIFY(!child<QRadioButton>(form.get(), "Opt_filebox1")->isEnabled());
        QVERIFY(!child<QRadioButton>(form.get(), "Opt_camera")->isEnabled());
        QVERIFY(child<QRadioButton>(form.get(), "Opt_filebox2")->isChecked());
        QCOMPARE(child<FolderList>(form.get(), "dirList")->path(), m_album->path(QStringLiteral("Pics")));
    }

    void removableDiskWithoutCameraPastes()
    {
        TargetAlbum = QStringLiteral("My digital camera");
        TargetSubject = QStringLiteral("2026 12 14");
        ModalSeam::setAutoAnswer(true, 1);
        auto form = openDialog(DmCameraDownload);
        QCOMPARE(form->windowTitle(), QStringLiteral("Locate the directory for the Removeable Disk"));
        for (const char *name : {"Opt_filebox1", "Opt_filebox2", "Opt_camera", "Opt_clipboard", "Opt_scanner"})
            QVERIFY(!child<QRadioButton>(form.get(), name)->isEnabled());
        QVERIFY(child<QRadioButton>(form.get(), "Opt_clipboard")->isChecked());
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("There is nothing in the clipboard")});
        form->done(QDialog::Rejected);
        QCOMPARE(FormMode, qint16(DmRemovableDisk));
    }

    // Two camera cards numbering their files alike, copied one after the other into one subject:
    // every file of both lands, a taken name gets a new one, and each end message counts the
    // files copied. Driven as the user drives it: the dialog opened on the card copies it.
    void secondCardOfTheSameNames()
    {
        m_album->writeFile(QStringLiteral("Card1/DCIM/100CAM/IMG_0001.JPG"), "first card 1");
        m_album->writeFile(QStringLiteral("Card1/DCIM/100CAM/IMG_0002.JPG"), "first card 2");
        m_album->writeFile(QStringLiteral("Card2/DCIM/100CAM/IMG_0001.JPG"), "second card 1");
        m_album->writeFile(QStringLiteral("Card2/DCIM/100CAM/IMG_0002.JPG"), "second card 2");
        m_album->writeFile(QStringLiteral("Card2/DCIM/100CAM/IMG_0003.JPG"), "second card 3");
        makePageWindow(false);
        QString card;
        AddPhotoSources::cameraSearch = [&card](QWidget *form) {
            return form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(card);
        };
        QStringList said;
        WindowHooks::showForm = [&said](const QString &name, QWidget *owner) {
            if (name != QLatin1String("frmCopyImages"))
                return 0;
            frmCopyImages copy(owner);
            copy.Form_Activate();
            FireTimer(&copy, QStringLiteral("Timer1"));
            said << ModalTextsOf(QStringLiteral("msg")).value(0);
            return 1;
        };
        // The subject's folder and its row, as the album dialog before the add makes them.
        const QString subjectFolder = m_album->path(QStringLiteral("My camera/Holiday"));
        QDir().mkpath(subjectFolder);
        m_album->addPath(QStringLiteral("My camera/Holiday/"));
        for (const char *cardName : {"Card1", "Card2"}) {
            card = m_album->path(QStringLiteral("%1/DCIM/100CAM").arg(QLatin1String(cardName)));
            TargetAlbum = QStringLiteral("My camera");
            TargetSubject = QStringLiteral("Holiday");
            TargetAlbumID = m_album->db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'My camera'")).toInt();
            CameraImport = true;
            ModalSeam::reset();
            ModalSeam::setAutoAnswer(true, 1);
            // The dialog opened on the card starts the copy at once, as Choose would.
            auto form = openDialog(DmCameraDownload);
            QVERIFY(child<QRadioButton>(form.get(), "Opt_camera")->isChecked());
            QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), cardName == QLatin1String("Card1") ? 2 : 3);
            CameraImport = false;
        }
        QVERIFY2(said.size() == 2, qPrintable(said.join(QStringLiteral(" | "))));
        const QString success = QStringLiteral("Copying photos and movies to your PC successfully. They are under "
                                               "'Holiday' in album 'My camera'.");
        QCOMPARE(said, (QStringList{success + QStringLiteral("\r\n2 file(s) copied."),
                                    success + QStringLiteral("\r\n3 file(s) copied.")}));
        // Every file of both cards is in the subject's folder with its own content, and a row
        // names each.
        const QStringList expected{"IMG_0001.JPG", "IMG_0001_1.JPG", "IMG_0002.JPG", "IMG_0002_1.JPG", "IMG_0003.JPG"};
        QCOMPARE(QDir(subjectFolder).entryList(QDir::Files, QDir::Name), expected);
        const auto content = [&](const QString &name) {
            QFile file(subjectFolder + QLatin1Char('/') + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(content(QStringLiteral("IMG_0001.JPG")), QByteArray("first card 1"));
        QCOMPARE(content(QStringLiteral("IMG_0001_1.JPG")), QByteArray("second card 1"));
        QCOMPARE(content(QStringLiteral("IMG_0002_1.JPG")), QByteArray("second card 2"));
        QCOMPARE(content(QStringLiteral("IMG_0003.JPG")), QByteArray("second card 3"));
        const RecordsetPtr rows = m_album->db().openQuery(QStringLiteral(
            "SELECT p.PicName, f.AlbumPath FROM Photo p JOIN AlbumSubjectID s ON s.SubjectID = p.SubjectID "
            "JOIN PathID f ON f.PathID = p.PathID WHERE s.SubjectName = 'Holiday' ORDER BY p.PicName"));
        QStringList names;
        for (; !rows->eof(); rows->moveNext()) {
            names << rows->field(0).toString();
            QCOMPARE(rows->field(1).toString(), QStringLiteral("My camera/Holiday/"));
        }
        QCOMPARE(names, expected);
    }

    // The add dialog shown and closed as the user closes it: the "a dialog is open" flag, which
    // keeps the camera watch quiet, is down again afterwards, so the next card is offered.
    void dialogOpenFlagDownAfterTheAddDialog_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("from the page") << false;
        QTest::newRow("over another dialog") << true;
    }

    void dialogOpenFlagDownAfterTheAddDialog()
    {
        QFETCH(bool, openBefore);
        FormMode = DmNormal;
        DialogOpen = openBefore;
        bool openWhileShown = false;
        ModalSeam::setHandler(QStringLiteral("frmAddPhoto"), [&](const ModalRequest &request, const std::function<int()> &) {
            openWhileShown = DialogOpen;
            request.form->close();
            return 0;
        });
        ShowAddPhoto(nullptr);
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmAddPhoto")).size(), 1);
        QVERIFY(openWhileShown);
        QCOMPARE(DialogOpen, openBefore);
        DialogOpen = false;
    }

    // The same for the dialogs the program makes by name and the password prompt: each raises
    // the flag as it is made, and it is down again once the user has closed it.
    void dialogOpenFlagDownAfterOtherDialogs_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("openBefore");
        for (const char *name : {"frmSearch", "frmPassword", "frmCopyImages"}) {
            QTest::addRow("%s from the page", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s over another dialog", name) << QString::fromLatin1(name) << true;
        }
    }

    void dialogOpenFlagDownAfterOtherDialogs()
    {
        QFETCH(QString, form);
        QFETCH(bool, openBefore);
        FormMode = DmNormal;
        DialogOpen = openBefore;
        bool openWhileShown = false;
        ModalSeam::setHandler(form, [&](const ModalRequest &request, const std::function<int()> &) {
            openWhileShown = DialogOpen;
            request.form->close();
            return 0;
        });
        if (form == QLatin1String("frmPassword"))
            ShowPasswordDialog(true);
        else if (form == QLatin1String("frmCopyImages"))
            ShowCopyImages(nullptr);
        else {
            RegisterOrganiseForms(&RegisterFormMaker); // the program's own forms, by name
            ShowFormModal(form, MainForm);
        }
        QCOMPARE(ModalRequestsOf(form).size(), 1);
        QVERIFY(openWhileShown);
        QCOMPARE(DialogOpen, openBefore);
        DialogOpen = false;
    }

    void scannerQuestionFailingStopsActivation()
    {
        AddPhotoSources::scannerSourceCount = [] { return -1; };
        auto form = openDialog(DmQuickAdd);
        QVERIFY(form->firstActivation());
        AddPhotoSources::scannerSourceCount = [] { return 2; };
        form->Form_Activate();
        QVERIFY(!form->firstActivation());
        QVERIFY(child<QRadioButton>(form.get(), "Opt_scanner")->isEnabled());
    }

    void placement_data()
    {
        QTest::addColumn<bool>("explorer");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QPoint>("expected");
        const QSize screen(19200, 14400);
        QTest::newRow("explorer centres") << true << 9000 << int(DmNormal)
                                          << QPoint((19200 - 9705) / 2, (14400 - 5820) / 2);
        QTest::newRow("normal") << false << 9000 << int(DmNormal) << QPoint(1080, 650);
        QTest::newRow("new subject") << false << 9000 << int(DmNewSubject) << QPoint(1080, 1100);
        QTest::newRow("tree subject") << false << 9000 << int(DmAddToNode) << QPoint(1080, 1100);
        QTest::newRow("page too low") << false << 5820 + 550 << int(DmNormal) << QPoint(1080, 0);
        QTest::newRow("just tall enough") << false << 5820 + 551 << int(DmQuickAdd) << QPoint(1080, 650);
    }

    void placement()
    {
        QFETCH(bool, explorer);
        QFETCH(int, pageHeight);
        QFETCH(int, mode);
        QFETCH(QPoint, expected);
        QCOMPARE(AddPhotoPlacement(explorer, 1000, pageHeight, qint16(mode), QSize(19200, 14400)), expected);
    }

    // ---- linking files ----

    // Files whose names are not valid text are left out of the list: the dialog says how
    // many, once for the folder, instead of passing over them without a word.
    // A file name holding control characters (a line break, a tab) takes one line of the file
    // list, each control shown as a mark; the list still gives the name as it is.
    void controlCharactersInANameShowAsMarks()
    {
        const QString name = QStringLiteral("two\nlines\tand\u0007bell.jpg");
        m_album->writePicture(QStringLiteral("Odd/") + name);
        makePageWindow(false);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Odd"))));
        FileList *files = listed(child<FileList>(form.get(), "filList"));
        QCOMPARE(files->fileCount(), 1);
        QCOMPARE(files->fileName(0), name);
        const auto *delegate = qobject_cast<const QStyledItemDelegate *>(files->itemDelegate());
        QVERIFY(delegate);
        const QString shown = delegate->displayText(files->item(0)->data(Qt::DisplayRole), QLocale());
        QCOMPARE(shown, QStringLiteral("two\u240Alines\u2409and\u2407bell.jpg"));
    }

    void unlistedNamesAreTold_data()
    {
        QTest::addColumn<int>("oddNames");
        QTest::newRow("two odd names") << 2;
        QTest::newRow("none") << 0;
    }

    void unlistedNamesAreTold()
    {
        QFETCH(int, oddNames);
        m_album->writePicture(QStringLiteral("Odd/good.jpg"));
        const QByteArray folder = QFile::encodeName(m_album->path(QStringLiteral("Odd")));
        for (int i = 0; i < oddNames; ++i) {
            const QByteArray raw = folder + "/caf\xe9" + QByteArray::number(i) + ".jpg";
            FILE *f = std::fopen(raw.constData(), "wb");
            QVERIFY(f);
            std::fputs("x", f);
            std::fclose(f);
        }
        makePageWindow(false);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        auto form = openDialog(DmNormal);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Odd"))));
        QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), 1);
        const QStringList told = ModalTextsOf(QStringLiteral("msg"));
        if (oddNames == 0) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(u'|')));
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.constFirst().startsWith(QStringLiteral("%1 file(s) in the folder").arg(oddNames)),
                 qPrintable(told.constFirst()));
        // Listed again (another file type, the same folder): not told twice.
        child<FileList>(form.get(), "filList")->refresh();
        listed(child<FileList>(form.get(), "filList"));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).size(), 1);
    }

    void linkAllFiles_data()
    {
        QTest::addColumn<bool>("fromExplorer");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("openWhileRead"); // Open pressed before the folder's files are listed
        QTest::newRow("album page") << false << int(VcReselect) << false;
        QTest::newRow("explorer, outline shown") << true << int(VcRebuildOutline) << false;
        QTest::newRow("album page, Open while the folder is read") << false << int(VcReselect) << true;
    }

    void linkAllFiles()
    {
        QFETCH(bool, fromExplorer);
        QFETCH(int, command);
        QFETCH(bool, openWhileRead);
        const QDateTime stamps[] = {QDateTime(QDate(2003, 7, 1), QTime(10, 0, 1)),
                                    QDateTime(QDate(2003, 7, 2), QTime(11, 30, 0)),
                                    QDateTime(QDate(2003, 7, 3), QTime(12, 45, 59))};
        for (int i = 0; i < 3; ++i) {
            const QString path = m_album->writePicture(QStringLiteral("Pics/IMG%1.JPG").arg(i + 1));
            setStamp(path, stamps[i]);
        }
        makePageWindow(fromExplorer);
        ExplorerOpen = fromExplorer;
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        if (!openWhileRead)
            QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), 3);
        QVERIFY(child<QRadioButton>(form.get(), "Opt_filebox1")->isChecked());
        QSignalSpy closed(form.get(), &QDialog::finished);
        ModalSeam::reset();
        ModalSeam::queueAnswer(1); // Yes
        form->btnOpen_Click();
        if (openWhileRead) {
            // Nothing asked or linked on a list not read yet: Open goes on once it is filled.
            QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
            QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), 3);
        }

        QCOMPARE(ModalTextsOf(QStringLiteral("msg")),
                 QStringList{QStringLiteral("Are you sure to link all the image files in this directory?")});
        QCOMPARE(closed.count(), 1);
        QCOMPARE(PostedPageCodes(), QList<int>{command});
        QCOMPARE(FormMode, qint16(DmQuickAdd));
        QVERIFY(!DlgCancelled);
        const RecordsetPtr found = m_album->db().openQuery(QStringLiteral(
            "SELECT p.PicName, p.PicDate, p.PicTime, p.SeqNo, f.AlbumPath FROM Photo p "
            "JOIN AlbumSubjectID s ON s.SubjectID = p.SubjectID LEFT JOIN PathID f ON f.PathID = p.PathID "
            "WHERE s.AlbumName = 'Trips' AND s.SubjectName = 'Spain' ORDER BY p.PicName"));
        Recordset &rows = *found;
        int n = 0;
        int firstSeq = 0;
        for (; !rows.eof(); rows.moveNext(), ++n) {
            QCOMPARE(rows.field(QStringLiteral("PicName")).toString(), QStringLiteral("IMG%1.JPG").arg(n + 1));
            QCOMPARE(rows.field(QStringLiteral("PicDate")).toDate(), stamps[n].date());
            QCOMPARE(rows.field(QStringLiteral("PicTime")).toTime(), stamps[n].time());
            QCOMPARE(rows.field(QStringLiteral("AlbumPath")).toString(), QStringLiteral("Pics/"));
            if (n == 0)
                firstSeq = rows.field(QStringLiteral("SeqNo")).toInt();
            QCOMPARE(rows.field(QStringLiteral("SeqNo")).toInt(), firstSeq + n);
        }
        QCOMPARE(n, 3);
        QCOMPARE(AlbumView.Pos.PicName.raw(), QStringLiteral("IMG1.JPG"));
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("S"));
    }

    void linkDatesWhenTaken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taken"); // the picture's EXIF DateTimeOriginal; "" none
        QTest::addColumn<QDateTime>("expected");
        const QDateTime copied(QDate(2026, 12, 15), QTime(8, 1, 2));
        QTest::newRow("copied from a backup") << "IMG_4711.JPG" << "2024:07:01 09:15:30"
                                              << QDateTime(QDate(2024, 7, 1), QTime(9, 15, 30));
        QTest::newRow("no metadata") << "IMG_4712.JPG" << "" << copied;
        QTest::newRow("camera clock unset") << "IMG_4713.JPG" << "0000:00:00 00:00:00" << copied;
        QTest::newRow("no valid moment") << "IMG_4714.JPG" << "2024:13:45 25:00:00" << copied;
        // A name of a date-coded name's length: the camera's moment wins over what it might hold.
        QTest::newRow("taken, twelve-character name") << "P1010001.JPG" << "2019:03:02 07:08:09"
                                                      << QDateTime(QDate(2019, 3, 2), QTime(7, 8, 9));
        // A movie is no picture: its file's time.
        QTest::newRow("movie") << "clip.mp4" << "" << copied;
    }

    // The date of a new row is when the picture was taken, as its metadata records it; else
    // the file's time stamp (here the moment it was copied from a backup).
    void linkDatesWhenTaken()
    {
        QFETCH(QString, name);
        QFETCH(QString, taken);
        QFETCH(QDateTime, expected);
        const QString path = name.endsWith(QLatin1String(".mp4"))
                                 ? m_album->writeFile(QStringLiteral("Pics/") + name)
                                 : m_album->writePicture(QStringLiteral("Pics/") + name);
        if (!taken.isEmpty())
            QVERIFY(SetExifValue(path, "Exif.Photo.DateTimeOriginal", taken));
        setStamp(path, QDateTime(QDate(2026, 12, 15), QTime(8, 1, 2)));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Backup");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        auto *files = child<FileList>(form.get(), "filList");
        QCOMPARE(listed(files)->fileCount(), 1);
        // One file, as the user picks it: a click on it in the list, then Choose.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::NoModifier, files->visualItemRect(files->item(0)).center());
        QVERIFY(child<QRadioButton>(form.get(), "Opt_filebox2")->isChecked()
                || child<QRadioButton>(form.get(), "Opt_filebox1")->isChecked());
        child<QRadioButton>(form.get(), "Opt_filebox2")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(form.get(), "btnOpen"), Qt::LeftButton);
        const RecordsetPtr row = m_album->db().openQuery(
            QStringLiteral("SELECT PicDate, PicTime FROM Photo WHERE PicName = ?"), {name});
        QVERIFY(!row->eof());
        QCOMPARE(row->field(QStringLiteral("PicDate")).toDate(), expected.date());
        QCOMPARE(row->field(QStringLiteral("PicTime")).toTime(), expected.time());
    }

    void slowMetadataKeepsTheWindowTurning_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("readInTime");
        QTest::newRow("read within the time limit: the file's time") << 20000 << true;
        QTest::newRow("past the time limit: dated now") << 100 << false;
    }

    // A picture from someone else whose metadata takes long to read (millions of empty segments
    // before its picture) among the files of a folder: the window goes on turning while they are
    // linked, and every file gets its row, in the list's order, dated as before.
    void slowMetadataKeepsTheWindowTurning()
    {
        REQUIRE_OWN_TIME();
        QFETCH(int, limitMs);
        QFETCH(bool, readInTime);
        const QDateTime stamp(QDate(2021, 4, 5), QTime(6, 7, 8));
        const QString first = m_album->writePicture(QStringLiteral("Pics/IMG1.JPG"));
        QVERIFY(SetExifValue(first, "Exif.Photo.DateTimeOriginal", QStringLiteral("2019:03:02 07:08:09")));
        QByteArray slow("\xff\xd8", 2);
        slow += QByteArray("\xff\xe5\x00\x02", 4).repeated(12'000'000);
        slow += QByteArray("\xff\xd9", 2);
        const QString hostile = m_album->writeFile(QStringLiteral("Pics/IMG2.JPG"), slow);
        slow.clear();
        setStamp(hostile, stamp);
        setStamp(m_album->writePicture(QStringLiteral("Pics/IMG3.JPG")), stamp);
        PictureDecoder::setTimeLimitMs(limitMs);
        const auto restore = qScopeGuard([] { PictureDecoder::setTimeLimitMs(10000); });

        makePageWindow(false);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Received");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), 3);
        ModalSeam::reset();
        ModalSeam::queueAnswer(1); // Yes, link them all
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        WindowStretch stretch;
        stretch.begin();
        form->btnOpen_Click();
        const qint64 longest = stretch.end();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY2(longest < 300, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));

        const RecordsetPtr found = m_album->db().openQuery(
            QStringLiteral("SELECT PicName, PicDate, PicTime FROM Photo ORDER BY SeqNo"));
        Recordset &rows = *found;
        QStringList names;
        QList<QDateTime> dates;
        for (; !rows.eof(); rows.moveNext()) {
            names << rows.field(QStringLiteral("PicName")).toString();
            dates << QDateTime(rows.field(QStringLiteral("PicDate")).toDate(), rows.field(QStringLiteral("PicTime")).toTime());
        }
        QCOMPARE(names, (QStringList{"IMG1.JPG", "IMG2.JPG", "IMG3.JPG"}));
        QCOMPARE(dates.at(0), QDateTime(QDate(2019, 3, 2), QTime(7, 8, 9)));
        if (readInTime)
            QCOMPARE(dates.at(1), stamp);
        else
            QVERIFY2(dates.at(1) >= before && dates.at(1) <= after, qPrintable(dates.at(1).toString()));
        QCOMPARE(dates.at(2), stamp);
    }

    void allFilesNotConfirmedLinksNothing()
    {
        m_album->writePicture(QStringLiteral("Pics/IMG1.JPG"));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        ModalSeam::reset();
        ModalSeam::queueAnswer(2); // No
        form->btnOpen_Click();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 0);
    }

    void noEmptyNamedAlbumOrSubject_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("subject");
        QTest::newRow("empty collection: both names empty") << QString() << QString();
        QTest::newRow("blank album") << QStringLiteral("  ") << QStringLiteral("Spain");
        QTest::newRow("blank subject") << QStringLiteral("Trips") << QStringLiteral(" ");
    }

    // Add on an empty collection has no album or subject to add to: nothing is made with an
    // empty name, the rule's message says why, and the dialog stays open.
    void noEmptyNamedAlbumOrSubject()
    {
        QFETCH(QString, album);
        QFETCH(QString, subject);
        m_album->writePicture(QStringLiteral("Pics/IMG1.JPG"));
        TargetAlbum = album;
        TargetSubject = subject;
        TargetAlbumID = 0;
        TargetSubjectID = 0;
        auto form = openDialog(DmQuickAdd);
        child<QRadioButton>(form.get(), "Opt_filebox1")->setChecked(true); // the files of a folder
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        listed(child<FileList>(form.get(), "filList"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->btnOpen_Click();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
        const QStringList said = ModalTextsOf(QStringLiteral("msg"));
        QVERIFY2(said.contains(QStringLiteral("The new name cannot be empty.")), qPrintable(said.join(QLatin1Char('|'))));
        QCOMPARE(closed.count(), 0);
    }

    void manyFilesShowProgressAndStopOnCancel_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("held"); // of them in the subject already
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("counted"); // the progress window's words after the first batch
        QTest::newRow("all added, progress counted") << 260 << 0 << false << 260 << "100 of 260 files looked at: 100 added";
        QTest::newRow("Cancel keeps the batch added before it") << 260 << 0 << true << 100 << "100 of 260 files looked at: 100 added";
        QTest::newRow("a few files: no progress window") << 12 << 0 << false << 12 << "";
        // Files the subject holds already are counted apart, never as added.
        QTest::newRow("some in the album already") << 260 << 30 << true << 70
                                                   << "100 of 260 files looked at: 70 added, 30 in the album already";
    }

    // Linking a large folder: a progress window counts the files and offers Cancel, rows go
    // in by batches, and what was added before Cancel stays.
    void manyFilesShowProgressAndStopOnCancel()
    {
        QFETCH(int, files);
        QFETCH(int, held);
        QFETCH(bool, cancel);
        QFETCH(int, added);
        QFETCH(QString, counted);
        for (int i = 0; i < files; ++i)
            m_album->writeFile(QStringLiteral("Many/IMG%1.JPG").arg(i, 4, 10, QLatin1Char('0')), "x");
        if (held > 0) {
            const qint32 path = m_album->addPath(m_album->path(QStringLiteral("Many")) + QLatin1Char('/'));
            const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
            const qint32 subject = m_album->addSubject(album, QStringLiteral("Many"), path);
            for (int i = 0; i < held; ++i)
                m_album->addPhoto(album, subject, QStringLiteral("IMG%1.JPG").arg(i * 3 + 1, 4, 10, QLatin1Char('0')),
                                  QDate(2004, 3, 5), QTime(12, 0), path);
        }
        makePageWindow(false);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Many");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Many"))));
        QCOMPARE(listed(child<FileList>(form.get(), "filList"))->fileCount(), files);
        ModalSeam::reset();
        ModalSeam::queueAnswer(1); // Yes, link them all
        int maximum = 0;
        bool progressSeen = false;
        QString label;
        // Runs each time the adding lets the window answer: it notes the progress window, and at
        // the first count after a batch it reads the line and cancels, as a user's Cancel would
        // (whatever turns of the loop the window's opening took).
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, form.get(), [&] {
            auto *progress = form->findChild<QProgressDialog *>(QStringLiteral("AddProgress"));
            if (!progress || !label.isEmpty())
                return;
            progressSeen = true;
            maximum = progress->maximum();
            if (progress->labelText() == QStringLiteral("Adding %1 files ...").arg(files))
                return;
            label = progress->labelText();
            if (cancel)
                progress->cancel();
        });
        watch.start();
        form->btnOpen_Click();
        QCoreApplication::processEvents();

        QCOMPARE(progressSeen, files >= 50);
        if (progressSeen) {
            QCOMPARE(maximum, files);
            QCOMPARE(label, counted);
        }
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")) - held, added);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Trips'")), 1);
        QVERIFY(!form->findChild<QProgressDialog *>(QStringLiteral("AddProgress")));
    }

    // The album cannot be made (the database is read-only): its message, nothing linked.
    void targetCannotBeMade()
    {
        m_album->writePicture(QStringLiteral("Pics/IMG1.JPG"));
        AlbumView.DbPhoto = Database::open(m_album->path(QStringLiteral("PhotoDB.mdb")), false, true);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        auto form = openDialog(DmNormal);
        QVERIFY(child<FolderList>(form.get(), "dirList")->setPath(m_album->path(QStringLiteral("Pics"))));
        listed(child<FileList>(form.get(), "filList"));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->btnOpen_Click();
        const QStringList texts = ModalTextsOf(QStringLiteral("msg"));
        QCOMPARE(texts.size(), 2); // the question, then the routine's message
        QVERIFY(!texts[1].isEmpty());
        QCOMPARE(closed.count(), 0);
        QVERIFY(child<QPushButton>(form.get(), "btnOpen")->isEnabled());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 0);
    }

    void oneFileAlreadyStored()
    {
        m_album->writePicture(QStringLiteral("Pics/IMG1.JPG"));
        m_album->writePicture(QStringLiteral("Pics/IMG2.JPG"));
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        TargetAlbumID = m_album->addAlbum(QStringLiteral("Trips"));
        TargetSubjectID = m_album->addSubject(TargetAlbumID, QStringLiteral("Spain"), path);
        m_album->addPhoto(TargetAlbumID, TargetSubjectID, QStringLiteral("IMG1.JPG"), QDate(2004, 3, 5), QTime(12, 0), path);
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        ModalSeam::setAutoAnswer(true, 1);
        auto form = openDialog(DmAddToNode);
        auto *files = listed(child<FileList>(form.get(), "filList"));
        files->setCurrentRow(0);
        emit files->itemClicked(files->item(0));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("Picture already stored in the album")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 1);

        // The other file is linked, and the dialog stays for the next one.
        files->setCurrentRow(1);
        form->btnOpen_Click();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'IMG2.JPG'")), 1);
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Choose"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Exit"));
    }

    // ---- clipboard ----

    void pasteAndSave()
    {
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        TargetDir = QStringLiteral("Trips/Spain/");
        makePageWindow(false);
        auto form = openDialog(DmNormal);
        QVERIFY(child<QRadioButton>(form.get(), "Opt_clipboard")->isChecked());
        QCOMPARE(child<FileList>(form.get(), "filList")->path(), m_album->path(QStringLiteral("Trips/Spain")));
        auto *open = child<QPushButton>(form.get(), "btnOpen");
        auto *cancel = child<QPushButton>(form.get(), "btnCancel");
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);

        form->btnOpen_Click();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("There is nothing in the clipboard")});
        QCOMPARE(open->text(), QStringLiteral("Copy"));

        QGuiApplication::clipboard()->setImage(testPicture(64, 48));
        form->btnOpen_Click();
        QCOMPARE(open->text(), QStringLiteral("Save"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(child<QLabel>(form.get(), "Label3")->text(), QStringLiteral("Save file Types"));
        const QString name = child<QLineEdit>(form.get(), "txtFileName")->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z][1-9A-C][0-3][0-9][A-X][0-9]{4}$")).match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(child<ImageView>(form.get(), "ImgPhoto2")->pixelSize(), QSize(64, 48));

        form->btnOpen_Click();
        const QString saved = m_album->path(QStringLiteral("Trips/Spain/") + name + QStringLiteral(".jpg"));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(QImage(saved).size(), QSize(64, 48));
        QCOMPARE(open->text(), QStringLiteral("Copy"));
        QCOMPARE(cancel->text(), QStringLiteral("Exit"));
        QVERIFY(!child<QPushButton>(form.get(), "cmdDetails")->isHidden());
        QVERIFY(!DlgCancelled);
        QDate date;
        QTime time;
        QVERIFY(DecodeDateCodedName(name + QStringLiteral(".jpg"), date, time));
        const RecordsetPtr found = m_album->db().openQuery(
            QStringLiteral("SELECT PicDate, PicTime FROM Photo WHERE PicName = ?"), {name + QStringLiteral(".jpg")});
        Recordset &row = *found;
        QVERIFY(!row.eof());
        QCOMPARE(row.field(QStringLiteral("PicDate")).toDate(), date);
        QCOMPARE(row.field(QStringLiteral("PicTime")).toTime(), time);
        QCOMPARE(FormMode, qint16(DmQuickAdd));
    }

    // Save pressed with a name that is no file name: refused with its message, nothing written,
    // nothing linked, and the picture still waits to be saved.
    void badSaveNameIsRefusedAtSave_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said");
        const QString invalid = QStringLiteral("The File Name is not valid, File Name=");
        QTest::newRow("empty") << "" << invalid;
        QTest::newRow("dot name") << ".jpg" << invalid;
        QTest::newRow("parent folder") << "../escape" << invalid;
        // Refused as typed, once, in a sentence of its own (no path repeated).
        QTest::newRow("longer than a disk takes") << QString(260, QLatin1Char('a'))
                                                  << "The name \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\" is too long";
    }

    void badSaveNameIsRefusedAtSave()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips/Spain"));
        TargetAlbum = QStringLiteral("Trips");
        TargetSubject = QStringLiteral("Spain");
        TargetDir = QStringLiteral("Trips/Spain/");
        makePageWindow(false);
        auto form = openDialog(DmNormal);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QGuiApplication::clipboard()->setImage(testPicture(16, 12));
        form->btnOpen_Click(); // Copy
        QTest::keyClick(child<QLineEdit>(form.get(), "txtFileName"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(child<QLineEdit>(form.get(), "txtFileName"), Qt::Key_Delete);
        QTest::keyClicks(child<QLineEdit>(form.get(), "txtFileName"), typed);
        child<QPushButton>(form.get(), "btnOpen")->click(); // Save
        const QStringList texts = ModalTextsOf(QStringLiteral("system"));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(said), qPrintable(texts.first()));
        QCOMPARE(QDir(m_album->path(QStringLiteral("Trips/Spain"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(m_album->path(QStringLiteral("Trips"))).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Save"));
        QVERIFY(child<QPushButton>(form.get(), "btnOpen")->isEnabled());
    }

    void pastedPcxShowsInCell()
    {
        QDir(m_album->dir()).mkpath(QStringLiteral("Scans"));
        TargetAlbum = QStringLiteral("Scans");
        TargetSubject = QStringLiteral("Old");
        TargetDir = QStringLiteral("Scans/");
        auto form = openDialog(DmNormal);
        ModalSeam::setAutoAnswer(true, 1);
        QGuiApplication::clipboard()->setImage(testPicture(20, 10));
        form->btnOpen_Click();
        auto *types = child<QComboBox>(form.get(), "cboFileType");
        types->setCurrentIndex(types->findText(QStringLiteral("Windows PCX")));
        auto *name = child<QLineEdit>(form.get(), "txtFileName");
        QVERIFY(name->text().endsWith(QLatin1String(".pcx")));
        const QString saved = name->text();
        form->btnOpen_Click();
        const QString path = m_album->path(QStringLiteral("Scans/") + saved);
        QVERIFY(QFile::exists(path));

        PhotoSlot slot;
        QWidget window;
        slot.ImageView = new ImageView(&window);
        slot.PlainImage = new PlainImage(&window);
        slot.MediaView = new MediaView(&window);
        slot.Folder = QStringLiteral("Scans/");
        slot.PicName = saved;
        slot.FitMode = 1;
        slot.CellWidth = 1500;
        slot.CellHeight = 1500;
        ShowCellFile(slot);
        QCOMPARE(slot.ImageView->fileName(), path);
        QCOMPARE(slot.ImageView->pixelSize(), QSize(20, 10));
        // The next paste starts on the type saved last.
        QGuiApplication::clipboard()->setImage(testPicture(4, 4));
        form->btnOpen_Click();
        QCOMPARE(types->currentText(), QStringLiteral("Windows PCX"));
    }

    // Every save type writes a picture that reads back at its size.
    void everySaveTypeWrites_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("extension");
        const QList<AddFileType> types = SaveFileTypes();
        for (int i = 0; i < types.size(); ++i)
            QTest::newRow(qPrintable(types[i].Text)) << i << types[i].Pattern.mid(1);
    }

    void everySaveTypeWrites()
    {
        QFETCH(int, type);
        QFETCH(QString, extension);
        QDir(m_album->dir()).mkpath(QStringLiteral("Scans"));
        TargetAlbum = QStringLiteral("Scans");
        TargetSubject = QStringLiteral("All");
        TargetDir = QStringLiteral("Scans/");
        auto form = openDialog(DmNormal);
        ModalSeam::setAutoAnswer(true, 1);
        QGuiApplication::clipboard()->setImage(testPicture(12, 9));
        form->btnOpen_Click();
        child<QComboBox>(form.get(), "cboFileType")->setCurrentIndex(type);
        child<QLineEdit>(form.get(), "txtFileName")->setText(QStringLiteral("saved"));
        form->btnOpen_Click();
        QCOMPARE(ModalTextsOf(QStringLiteral("system")), QStringList());
        const QString path = m_album->path(QStringLiteral("Scans/saved") + extension);
        QCOMPARE(QImage(path).size(), QSize(12, 9));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'saved%1'").arg(extension)), 1);
    }

    void cancelLeavesSaveState()
    {
        TargetDir = QStringLiteral("Trips/");
        QDir(m_album->dir()).mkpath(QStringLiteral("Trips"));
        auto form = openDialog(DmNormal);
        QGuiApplication::clipboard()->setImage(testPicture(8, 8));
        form->btnOpen_Click();
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->btnCancel_Click();
        QCOMPARE(closed.count(), 0);
        QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Copy"));
        QCOMPARE(child<QPushButton>(form.get(), "btnCancel")->text(), QStringLiteral("Exit"));
        QVERIFY(DlgCancelled);
        form->btnCancel_Click();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
    }

    // ---- replacing ----

    // Places the album view on the photo, as the album page leaves it for the dialog.
    void positionOn(qint32 albumID, qint32 subjectID, qint32 photoID, const QString &picName)
    {
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = albumID;
        AlbumView.Pos.SelSubjectID = subjectID;
        AlbumView.Pos.SelPhotoID = photoID;
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Trips"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Spain"));
        AlbumView.Pos.PicName = StoredName(picName);
        AlbumView.Pos.PosValid = true;
        const qint16 status = qint16(GotoPhotoRec(AlbumView, true).number());
        QCOMPARE(status, qint16(0));
        // The page shows it: its current item.
        PageModel().setCurrent(PageItem::fromRow(photoID), 0);
        QCOMPARE(AlbumView.CurFile, picName);
    }

    // The album page shows a file of that folder and name (no row behind it) as its current
    // item.
    void showOnPage(const QString &folder, const QString &picName)
    {
        PageItem item;
        item.PhotoID = 1;
        item.Folder = StoredName(folder);
        item.PicName = StoredName(picName);
        PageModel().setCurrent(item, 0);
    }

    void replaceWithPastedPicture_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message"); // the box of a save that failed; %1 the folder
        QTest::newRow("saved") << QString() << QString();
        QTest::newRow("write-protected folder")
            << QStringLiteral("protected")
            << QStringLiteral("The maximium DPI used is 400 with the magnification 100%. OR the Image format is not recognized");
        QTest::newRow("disk full part way") << QStringLiteral("full")
                                            << QStringLiteral("The disk holding %1 is full: new.jpg could not be saved.");
    }

    void replaceWithPastedPicture()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        const bool failed = !failure.isEmpty();
        const QString oldPath = m_album->writePicture(QStringLiteral("Pics/old.jpg"), 10, 10);
        QFile oldFile(oldPath);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = oldFile.readAll();
        oldFile.close();
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Spain"), path);
        const qint32 photo = m_album->addPhoto(album, subject, QStringLiteral("old.jpg"), QDate(2001, 2, 3),
                                               QTime(4, 5, 6), path, 9, QStringLiteral("notes"));
        positionOn(album, subject, photo, QStringLiteral("old.jpg"));
        std::unique_ptr<WriteProtected> guard;
        if (failure == QLatin1String("protected")) {
            guard = std::make_unique<WriteProtected>(m_album->path(QStringLiteral("Pics")));
            if (!guard->active())
                QSKIP("the folder cannot be write-protected here");
        }
        if (failure == QLatin1String("full")) {
            // As the kernel does on a disk filling up: the first write takes part, the next fails.
            auto first = std::make_shared<bool>(true);
            PictureSource::setWriteCall([first](int fd, const void *data, size_t size) -> ssize_t {
                if (!*first) {
                    errno = ENOSPC;
                    return -1;
                }
                *first = false;
                return ::write(fd, data, std::min<size_t>(size, 50));
            });
        }
        const auto restore = qScopeGuard([] { PictureSource::setWriteCall({}); });
        auto form = openDialog(DmReplaceFile);
        child<QRadioButton>(form.get(), "Opt_clipboard")->setChecked(true);
        QGuiApplication::clipboard()->setImage(testPicture(30, 20));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click();
        QCOMPARE(child<QLineEdit>(form.get(), "txtFileName")->text(), QStringLiteral("old.jpg"));
        child<QLineEdit>(form.get(), "txtFileName")->setText(QStringLiteral("new"));
        QSignalSpy closed(form.get(), &QDialog::finished);
        form->btnOpen_Click(); // Save as new.jpg

        const RecordsetPtr found = m_album->db().openQuery(
            QStringLiteral("SELECT PicName, PicDate, PicTime, SeqNo, PicDesc FROM Photo WHERE PhotoID = ?"), {photo});
        Recordset &row = *found;
        QCOMPARE(row.field(QStringLiteral("PicDate")).toDate(), QDate(2001, 2, 3));
        QCOMPARE(row.field(QStringLiteral("SeqNo")).toInt(), 9);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 1);
        if (failed) {
            const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].caption, QStringLiteral("ERROR"));
            QCOMPARE(boxes[0].text, message.contains(QLatin1String("%1")) ? message.arg(m_album->path(QStringLiteral("Pics")))
                                                                        : message);
            QCOMPARE(QDir(m_album->path(QStringLiteral("Pics"))).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("old.jpg")});
            QFile again(oldPath);
            QVERIFY(again.open(QIODevice::ReadOnly));
            QCOMPARE(again.readAll(), oldBytes);
            QCOMPARE(row.field(QStringLiteral("PicName")).toString(), QStringLiteral("old.jpg"));
            QVERIFY(!QFile::exists(m_album->path(QStringLiteral("Pics/new.jpg"))));
            QCOMPARE(closed.count(), 0);
            QCOMPARE(child<QPushButton>(form.get(), "btnOpen")->text(), QStringLiteral("Copy"));
        } else {
            QCOMPARE(row.field(QStringLiteral("PicName")).toString(), QStringLiteral("new.jpg"));
            QCOMPARE(row.field(QStringLiteral("PicDesc")).toString(), QStringLiteral("notes"));
            QVERIFY(!QFile::exists(oldPath));
            QCOMPARE(QImage(m_album->path(QStringLiteral("Pics/new.jpg"))).size(), QSize(30, 20));
            QCOMPARE(closed.count(), 1);
        }
    }

    // A pasted picture replacing a file that lies outside the album folder: the user's own file
    // is overwritten only after Yes to a question naming its place; No keeps it, and nothing is
    // written into that folder (the row keeps its file) and the message says so.
    void replaceOutsideTheAlbumAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << 1;
        QTest::newRow("no") << 2;
    }

    void replaceOutsideTheAlbumAsksFirst()
    {
        QFETCH(int, answer);
        QTemporaryDir own;
        QVERIFY(own.isValid());
        const QString oldPath = own.filePath(QStringLiteral("beach.jpg"));
        QVERIFY(testPicture(10, 10).save(oldPath, "JPG"));
        QFile oldFile(oldPath);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = oldFile.readAll();
        oldFile.close();
        const QString folder = own.path() + QLatin1Char('/');
        const qint32 path = m_album->addPath(folder);
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Spain"), path);
        const qint32 photo = m_album->addPhoto(album, subject, QStringLiteral("beach.jpg"), QDate(2001, 2, 3),
                                               QTime(4, 5, 6), path, 9, QStringLiteral("notes"));
        positionOn(album, subject, photo, QStringLiteral("beach.jpg"));
        QCOMPARE(AlbumView.CurFolder, folder);
        auto form = openDialog(DmReplaceFile);
        child<QRadioButton>(form.get(), "Opt_clipboard")->setChecked(true);
        QGuiApplication::clipboard()->setImage(testPicture(30, 20));
        ModalSeam::reset();
        form->btnOpen_Click(); // Copy: the name proposed is the file's own
        QCOMPARE(child<QLineEdit>(form.get(), "txtFileName")->text(), QStringLiteral("beach.jpg"));
        ModalSeam::queueAnswer(answer);
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click(); // Save

        // The question names the file and its full place.
        const QStringList said = ModalTextsOf(QStringLiteral("msg"));
        QVERIFY(!said.isEmpty());
        QCOMPARE(said.first(), QStringLiteral("The file '%1' lies outside the album folder: %2.\n\nReplace it?")
                                   .arg(oldPath, QFileInfo(oldPath).canonicalFilePath()));
        const QString linked = m_album->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString();
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Photo")), 1);
        if (answer == 1) {
            QCOMPARE(linked, QStringLiteral("beach.jpg"));
            QCOMPARE(QImage(oldPath).size(), QSize(30, 20));
            QCOMPARE(QDir(own.path()).entryList(QDir::Files), QStringList{QStringLiteral("beach.jpg")});
        } else {
            QFile again(oldPath);
            QVERIFY(again.open(QIODevice::ReadOnly));
            QCOMPARE(again.readAll(), oldBytes);
            QCOMPARE(linked, QStringLiteral("beach.jpg"));
            QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("beach.jpg")});
            QCOMPARE(said.size(), 2);
            QVERIFY2(said.last().contains(QStringLiteral("outside the album folder"))
                         && said.last().contains(QStringLiteral("nothing was changed")),
                     qPrintable(said.last()));
        }
    }

    void replaceFromListCollides()
    {
        m_album->writePicture(QStringLiteral("Pics/a.jpg"));
        m_album->writePicture(QStringLiteral("Pics/b.jpg"));
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Spain"), path);
        const qint32 photo = m_album->addPhoto(album, subject, QStringLiteral("a.jpg"), QDate(2001, 2, 3),
                                               QTime(4, 5, 6), path, 1);
        m_album->addPhoto(album, subject, QStringLiteral("b.jpg"), QDate(2001, 2, 3), QTime(4, 5, 6), path, 2);
        positionOn(album, subject, photo, QStringLiteral("a.jpg"));
        auto form = openDialog(DmReplaceFile);
        auto *files = listed(child<FileList>(form.get(), "filList"));
        QCOMPARE(files->fileName(1), QStringLiteral("b.jpg"));
        files->setCurrentRow(1);
        QSignalSpy closed(form.get(), &QDialog::finished);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->btnOpen_Click();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{QStringLiteral("Picture already stored in the album")});
        QCOMPARE(closed.count(), 0);
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = %1").arg(photo)).toString(),
                 QStringLiteral("a.jpg"));
    }

    // ShowAddPhoto shows the dialog by its name through the modal seam; Help shows the help
    // viewer on the dialog's topic; in picker mode the unload posts nothing.
    void openersAndHelp()
    {
        InstallOrganiseHooks();
        ModalSeam::setAutoAnswer(true, 1);
        FormMode = DmQuickAdd;
        WindowHooks::showAddPhoto(nullptr);
        WindowHooks::restoreDefaults();
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmAddPhoto")).size(), 1);

        auto form = openDialog(DmNormal);
        form->cmdHelp_Click();
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
        QCOMPARE(HelpTopicNo, qint16(501));
        // An album page to post to.
        makePageWindow(false);
        PickerMode = true;
        form->btnCancel_Click();
        QCOMPARE(PostedPageCodes(), QList<int>());
        QVERIFY(!DialogOpen);
    }

    // ---- looks ----

    void screenshots()
    {
        m_album->writePicture(QStringLiteral("Pics/beach.jpg"), 160, 120);
        m_album->writeFile(QStringLiteral("Pics/song.mp3"));
        SetViewCurrent(AlbumView.CurFolder, TargetPath = QStringLiteral("Pics/"));
        auto form = openDialog(DmQuickAdd);
        form->show();
        auto *files = listed(child<FileList>(form.get(), "filList"));
        auto *view = child<ImageView>(form.get(), "ImgPhoto2");
        QSignalSpy shown(view, &ImageView::pictureShown);
        emit files->itemClicked(files->item(0));
        if (shown.isEmpty())
            QVERIFY(shown.wait(20000));
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("adding-jpeg-previewed")).isEmpty());

        QDir(m_album->dir()).mkpath(QStringLiteral("Trips"));
        TargetDir = QStringLiteral("Trips/");
        auto paste = openDialog(DmNormal);
        paste->show();
        QGuiApplication::clipboard()->setImage(testPicture(64, 48));
        QSignalSpy pasted(child<ImageView>(paste.get(), "ImgPhoto2"), &ImageView::pictureShown);
        paste->btnOpen_Click();
        if (pasted.isEmpty())
            pasted.wait(20000);
        QVERIFY(!SaveScreenshot(paste.get(), QStringLiteral("save-state")).isEmpty());
    }
};

QTEST_MAIN(TestOrganise)
#include "tst_organise.moc"
