// Showing a file in a display cell: file paths, fitting and zoom tables, pictures, icons, movies,
// sounds and documents in cells of a harness form, documents in their own programs (a fake
// desktop opener), and the notes box.
//
// The album folder holds copies of the shipped placeholder pictures, the sample movie and a
// music file; the other files are made here. Sound goes nowhere (no sound server): the player
// plays silently. The desktop is faked as in the outside-documents tests: a .desktop entry for a
// small script that logs its pid and document, then sleeps, opens every document type used.

#include "ViewLoads.h"
#include "AlbumFixture.h"
#include "CellHarness.h"
#include "FormTesting.h"
#include "GifWriter.h"
#include "HostileNames.h"
#include "MediaFixtures.h"
#include "SoundServer.h"
#include "TaggedJpeg.h"
#include "WindowStretch.h"
#include "ThreadClock.h"

#include "runtime/Global.h"
#include "platform/devices/ExternalDocs.h"
#include "platform/forms/CutLine.h"
#include "platform/forms/Forms.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellDisplay.h"
#include "viewer/CellFit.h"
#include "viewer/ExternalViewer.h"
#include "viewer/NotesBox.h"
#include "viewer/PhotoInfo.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QStyle>
#include <QToolButton>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QThread>
#include <QTextCursor>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <pthread.h>
#include <memory>
#include <sys/types.h>

namespace {

// The grid of 2 × 2 cells and this rim underlie the geometry expected below: a cell's item area is
// 4500 - 2 × 150 = 4200 twips, or 280 pixels, and cell 3 has its item area at 4650, 4650.
constexpr qint32 CellTwips = 4500; // 300 pixels
constexpr qint32 Rim = 150;        // 10 pixels

// Red rises from left to right, green from top to bottom and blue jumps by 97 a pixel, so the
// picture has many colours and is not grey. At 60 × 40 the pixel 50, 10 is red 212, green 63, blue
// 188, which colourAdjust() relies on.
QImage colourfulPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x + y) * 97) % 256));
    }
    return image;
}

// Every file below a folder with its size, to see that nothing was written or removed.
QStringList listing(const QString &folder)
{
    // Hidden files count too, so a stray copy under a dotted name would show. A file that changes
    // without changing its size does not.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.filePath() + QLatin1Char(' ') + QString::number(it.fileInfo().size()));
    }
    // The directory iterator promises no order; sorting lets two listings be compared as they are.
    files.sort();
    return files;
}

} // namespace

// One album folder, one faked desktop and one bystander process serve all the tests, while the
// form with its cells is made afresh for each. Qt Test runs the slots in the order declared here,
// and a slot ending in _data gives the rows for the test of the same name. Files that a test
// writes into the album stay there for the later tests, so a test that moves or removes a shared
// file has to put it back.
class TestCellDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void paths_data();
    void paths();
    void folderFilePath_data();
    void folderFilePath();

    void fitPicture_data();
    void fitPicture();
    void zoomedFitShowsThePartPressed();
    void fitPlayer_data();
    void fitPlayer();
    void zoomPicture_data();
    void zoomPicture();
    void movieZoomTicksRead();
    void fitAppliedToTheView();

    void emptyNameTouchesNothing();
    void pictures_data();
    void pictures();
    void longNameReadWhereItLies();
    void longNameCutOnTheInfoLine_data();
    void longNameCutOnTheInfoLine();
    void infoLineWithoutASize();
    void uprightByOrientation_data();
    void uprightByOrientation();
    void colourAdjust_data();
    void colourAdjust();
    void icon_data();
    void icon();
    void damagedIcon_data();
    void damagedIcon();
    void stretchWithoutFolder();
    void multiPagePictureTurnsOnATimer_data();
    void multiPagePictureTurnsOnATimer();
    void slowHeaderLeavesTheWindowFree_data();
    void slowHeaderLeavesTheWindowFree();
    void newFileStopsThePages();
    void slowPictureCannotBeShown_data();
    void slowPictureCannotBeShown();
    void timerDuringShowRunsAfterIt_data();
    void timerDuringShowRunsAfterIt();
    void movie_data();
    void movie();
    void hiddenPlayerTakesItsIconWhenShown();
    void brokenMovie_data();
    void brokenMovie();
    void largeMovieStartKeepsTheWindowAnswering();
    void filesInTurnPlay_data();
    void filesInTurnPlay();
    void fifoShowsTheErrorPictureAtOnce_data();
    void fifoShowsTheErrorPictureAtOnce();
    void pictureNameOnNoFileSaysSo_data();
    void pictureNameOnNoFileSaysSo();
    void sound_data();
    void sound();
    void playerResetFailure_data();
    void playerResetFailure();

    void sameDocumentOpensOnce();
    void secondDocumentEndsTheFirstOnly();
    void programEndingByItself();
    void documentWithoutPicture();
    void documentNotOpened_data();
    void documentNotOpened();
    void killProcessSparesOthers();

    void notesPlacement_data();
    void notesPlacement();
    void notesBoxForDocument();
    void notesHiddenKeepTag_data();
    void notesHiddenKeepTag();
    void notesRichText();
    void notesColour_data();
    void notesColour();

    void screenshot();

private:
    QString shipped(const QString &relative) const;
    PhotoSlot slotFor(int cell, const QString &folder, const QString &name) const;
    // AlbumDir is set in init(), so this holds only while a test runs.
    QString errorPicture() const { return AlbumDir + QStringLiteral("/error.jpg"); }
    QString writePicture(const QString &relative, const QImage &image, const char *format = nullptr);
    void setUpDesktop();
    QStringList launches() const; // "pid path" per start of the fake program
    qint64 launchedPid(const QString &path) const;
    bool alive(qint64 pid) const;

    // Lives from initTestCase() to cleanupTestCase(); the form below is replaced before each test.
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<CellHarness> m_harness;
    // Holds the fake program, its log, the desktop entry and the settings folders; the directory
    // is removed when the test object goes.
    QTemporaryDir m_desktop;
    QString m_launchLog;
    // A process that no document opened. Tests that close documents check that it still runs.
    QProcess m_bystander;
};

QString TestCellDisplay::shipped(const QString &relative) const
{
    // The environment can name the source tree, for a test run away from it; unset or empty, the
    // tree is looked for two folders above this source file.
    QString root = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    if (root.isEmpty())
        root = QFINDTESTDATA("../..");
    return root + QStringLiteral("/data/shipped/") + relative;
}

// Returns the full path, or an empty string when saving failed, so callers test for emptiness.
// Without a format Qt goes by the file's suffix, which must then be one it can write.
QString TestCellDisplay::writePicture(const QString &relative, const QImage &image, const char *format)
{
    const QString path = m_album->path(relative);
    // Saving does not create folders, so the missing ones are made first.
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path, format) ? path : QString();
}

void TestCellDisplay::initTestCase()
{
    // Sound goes nowhere, and no sound server of the user's is started.
    QVERIFY(m_desktop.isValid());
    QString error;
    // Comes before anything that could open a sound output, as a player made earlier might already
    // have reached the user's sound server.
    QVERIFY2(SoundServer::pointNowhere(m_desktop.path(), error), qPrintable(error));

    ResetForTest();
    m_album = std::make_unique<AlbumFixture>(false);
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    // The pictures that stand in for a file in a cell: one for each kind of document, one for
    // sounds and one for files that cannot be shown. Several tests know them by their size of 160
    // × 120.
    for (const char *name : {"Word.jpg", "Excel.jpg", "Real.jpg", "PowerP.jpg", "error.jpg", "Audio.png"})
        QVERIFY(QFile::copy(shipped(QLatin1String(name)), m_album->path(QLatin1String(name))));
    QDir().mkpath(m_album->path(QStringLiteral("Sample1")));
    QDir().mkpath(m_album->path(QStringLiteral("Sample2")));
    QDir().mkpath(m_album->path(QStringLiteral("Music")));
    QVERIFY(QFile::copy(shipped(QStringLiteral("Sample1/Winter2.jpg")), m_album->path(QStringLiteral("Sample1/Winter2.jpg"))));
    QVERIFY(QFile::copy(shipped(QStringLiteral("Sample2/WINDSURF.AVI")), m_album->path(QStringLiteral("Sample2/WINDSURF.AVI"))));
    QVERIFY(QFile::copy(shipped(QStringLiteral("MUSIC/Morning.mp3")), m_album->path(QStringLiteral("Music/song.mp3"))));
    // The same tune again under a name that has no cover beside it, so that sound() gets to the
    // general sound picture.
    QVERIFY(QFile::copy(shipped(QStringLiteral("MUSIC/Morning.mp3")), m_album->path(QStringLiteral("Music/bare.mp3"))));
    QImage cover(48, 36, QImage::Format_RGB32);
    cover.fill(QColor(200, 120, 40));
    // The format must be given, since the suffix "@@JPG" names none that Qt knows. The size of 48
    // × 36 tells this cover from the sound picture of 160 × 120.
    QVERIFY(!writePicture(QStringLiteral("Music/song.@@JPG"), cover, "JPG").isEmpty());
    m_album->writeFile(QStringLiteral("Docs/letter.doc"), "not really a document");
    m_album->writeFile(QStringLiteral("Docs/plan.doc"), "not really a document either");
    m_album->writeFile(QStringLiteral("Docs/talk.ppt"), "not really a presentation");
    m_album->writeFile(QStringLiteral("Docs/sums.xls"), "not really a spreadsheet");
    // A movie's name on bytes that are no movie, for brokenMovie().
    m_album->writeFile(QStringLiteral("Docs/broken.avi"), QByteArray(4096, 'x'));
    QVERIFY2(MakeTestMp4(m_album->path(QStringLiteral("Sample2/today.mp4")), error), qPrintable(error));
    // As a telephone makes them: larger, and long enough to be watched a while.
    QVERIFY2(MakeTestMp4(m_album->path(QStringLiteral("Sample2/phone.mp4")), error, 6, QSize(640, 360)), qPrintable(error));
    // Half of a phone movie, as a copy broken off: its index, written last, is missing.
    {
        QFile whole(m_album->path(QStringLiteral("Sample2/phone.mp4")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // Makes sure that the index lies in the second half. If it came first, half of the file
        // would still hold it and the cut copy would not be the case wanted.
        QVERIFY(bytes.lastIndexOf("moov") > bytes.size() / 2);
        m_album->writeFile(QStringLiteral("Docs/cut.mp4"), bytes.left(bytes.size() / 2));
    }
    // A MIDI tune of one piano note held for four seconds: header, then a track with note on,
    // note off 3840 ticks (eight beats) later, end.
    const QByteArray track("\x00\x90\x3c\x64\x9e\x00\x80\x3c\x00\x00\xff\x2f\x00", 13);
    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    QByteArray midi("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0", 14);
    // Three zero bytes and one byte of length make up the chunk's length field of four bytes,
    // which is enough for a track below 256 bytes.
    midi += QByteArray("MTrk\x00\x00\x00", 7) + char(track.size()) + track;
    m_album->writeFile(QStringLiteral("Music/note.mid"), midi);
    // Comes after the documents are written, because the type of each is asked for by its file.
    setUpDesktop();
    // Runs for 300 seconds unless cleanupTestCase() ends it, so the whole run of tests has to fit
    // within that time for the bystander to be alive in the checks.
    m_bystander.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    QVERIFY(m_bystander.waitForStarted());
}

void TestCellDisplay::setUpDesktop()
{
    // The documents are opened through xdg-open and their types found through xdg-mime; without
    // the package the tests of documents would mean nothing, so the run stops here.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty(), "xdg-utils is needed");
    // The path reaches the fake program through an environment variable set below. The file itself
    // appears with the first start.
    m_launchLog = m_desktop.filePath(QStringLiteral("launches.txt"));
    const QString program = m_desktop.filePath(QStringLiteral("bin/fake-office"));
    QDir().mkpath(QFileInfo(program).path());
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // One line per start, then it sleeps as the same process until it is ended.
    script.write("#!/bin/sh\n"
                 "printf '%s %s\\n' \"$$\" \"$1\" >> \"$MNEMORA_FAKE_OFFICE_LOG\"\n"
                 "exec sleep 300\n");
    script.close();
    // The opener can start the script only with the right to execute it.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString apps = m_desktop.filePath(QStringLiteral("data/applications"));
    QDir().mkpath(apps);
    QFile entry(apps + QStringLiteral("/mnemora-fake-office.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // The %f is replaced by the path of the document, which the script sees as its first argument
    // and writes to the log.
    entry.write("[Desktop Entry]\nType=Application\nName=Fake office\nExec=" + program.toUtf8() + " %f\n");
    entry.close();

    // Set in this process, so that the programs it starts inherit them. From here on the lookup of
    // types and programs reads the folders made here and not the user's own settings.
    qputenv("XDG_DATA_HOME", m_desktop.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_desktop.filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", m_desktop.path().toUtf8());
    qputenv("DISPLAY", ":99");
    qputenv("MNEMORA_FAKE_OFFICE_LOG", m_launchLog.toUtf8());
    // The xdg tools pick a desktop's own opener by variables like these. With them gone they take
    // their general way, which reads the .desktop entry and the list of defaults written here.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "WAYLAND_DISPLAY", "BROWSER"})
        qunsetenv(name);

    QByteArray defaults = "[Default Applications]\n";
    // One document for each type in use. The file "Docs/plan.doc" is not asked about, as it shares
    // its suffix with the letter and opens by the same entry.
    for (const char *doc : {"Docs/letter.doc", "Docs/talk.ppt", "Docs/sums.xls"}) {
        QProcess mime;
        mime.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"),
                                                m_album->path(QLatin1String(doc))});
        QVERIFY(mime.waitForFinished(20000));
        // The answer ends in a line break and may carry parameters after a semicolon; only the
        // bare type can be a key in the list of defaults.
        const QString type = QString::fromUtf8(mime.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
        QVERIFY2(!type.isEmpty(), "xdg-mime gave no type");
        defaults += type.toUtf8() + "=mnemora-fake-office.desktop\n";
    }
    QDir().mkpath(m_desktop.filePath(QStringLiteral("config")));
    // The place where the desktop tools look up the program for a type, below the XDG_CONFIG_HOME
    // set above.
    QFile list(m_desktop.filePath(QStringLiteral("config/mimeapps.list")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(defaults);
}

void TestCellDisplay::init()
{
    // The globals are shared by the whole program, so settings left by the test before, such as
    // ScreenSaverRun or AlbumView.PageLoading, must not reach the next one.
    ResetForTest();
    AlbumDir = m_album->dir();
    // A folder beside the album and not inside it, so that listing the album does not take in
    // temporary files.
    TempDir = QFileInfo(m_album->dir()).path() + QStringLiteral("/temp/");
    // The pixel sizes expected below are worked out at this scale, so that 4500 twips are 300
    // pixels.
    TwipsPerPixel = 15;
    // Mode 2 leaves the colours as they are, as the rows of colourAdjust() show; only that test
    // changes it.
    AlbumView.ImgColorMode = 2;
    m_harness = std::make_unique<CellHarness>(2, 2, CellTwips, Rim);
    // The form is shown because the tests ask whether its controls are hidden and grab what they
    // draw.
    m_harness->show();
}

void TestCellDisplay::cleanup()
{
    // The form goes while the globals and the album are still in place, as its controls may hold
    // files of the album open.
    m_harness.reset();
    // Qt Test calls cleanup() after a failed test as well, so a program started by a test that
    // stopped halfway is ended here too.
    CloseExternalFile(OpenDocPath);
    ExternalDocs::closeAll();
    // Test movieZoomTicksRead() creates this form without an owner and leaves it loaded. With no
    // such form there is nothing to delete, and deleting a null pointer does nothing.
    delete FindForm(QStringLiteral("frmDropMenu"));
}

void TestCellDisplay::cleanupTestCase()
{
    ExternalDocs::closeAll();
    m_album.reset();
    // The bystander would sleep on for up to 300 seconds, so it is killed, and waited for so that
    // it does not stay behind as a zombie.
    if (m_bystander.state() != QProcess::NotRunning) {
        m_bystander.kill();
        m_bystander.waitForFinished();
    }
}

// Takes the cell's controls and rectangle from the form and adds the file. The fields set by
// neither keep the defaults of PhotoSlot, and the record has FitMode 1 until a test changes it.
PhotoSlot TestCellDisplay::slotFor(int cell, const QString &folder, const QString &name) const
{
    PhotoSlot slot = m_harness->slot(cell);
    slot.Folder = folder;
    slot.PicName = name;
    return slot;
}

QStringList TestCellDisplay::launches() const
{
    QFile file(m_launchLog);
    // There is no log until a program has started, and tests remove it first; both count as no
    // launches.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Gives the process of the first start logged for a path, or 0 while there is none, so callers can
// wait until it is above 0. Since the first line wins, a test removes the log before it opens a
// document that an earlier test had open.
qint64 TestCellDisplay::launchedPid(const QString &path) const
{
    for (const QString &line : launches()) {
        // Everything after the first space is the path, so a path with spaces in it still matches
        // whole.
        if (line.section(QLatin1Char(' '), 1) == path)
            return line.section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    return 0;
}

// A process that is only a zombie has ended.
bool TestCellDisplay::alive(qint64 pid) const
{
    // Signal 0 is not delivered; the call only tells whether the process is there. Values of 0 and
    // below are refused first because kill() takes them for groups of processes, and launchedPid()
    // gives 0 when nothing was logged.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like "812 (sleep) S 1", and the name in brackets may itself hold brackets or
    // spaces, so the last closing bracket is sought. The state letter stands two places after it.
    const int close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

// ---- paths ---------------------------------------------------------------------------------

void TestCellDisplay::paths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The folder is known only at run time, so the rows hold a mark that the test replaces.
    QTest::addColumn<QString>("expected"); // "<album>" stands for AlbumDir

    QTest::newRow("below the album") << "Music/" << "x.mp3" << "<album>/Music/x.mp3";
    QTest::newRow("absolute folder") << "/media/cd/Trips/" << "a.jpg" << "/media/cd/Trips/a.jpg";
    // Without a folder the name is taken as the whole path and nothing of the album is put before
    // it, even when the name is a bare one as in the next row.
    QTest::newRow("no folder") << "" << "/srv/pics/b.jpg" << "/srv/pics/b.jpg";
    QTest::newRow("no folder, bare name") << "" << "b.jpg" << "b.jpg";
}

void TestCellDisplay::paths()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    PhotoSlot slot;
    slot.Folder = folder;
    slot.PicName = name;
    // A relative folder is put below AlbumDir, while a folder that starts at the root stands as it
    // is.
    QCOMPARE(CellFilePath(slot), expected.replace(QStringLiteral("<album>"), AlbumDir));
}

void TestCellDisplay::folderFilePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    QTest::newRow("folder and file") << "Trips/2004/@@@@beach.jpg" << "Trips/2004/" << "beach.jpg";
    // Only the first mark separates; a further one belongs to the file's name.
    QTest::newRow("first separator") << "a/@@@@b@@@@c.jpg" << "a/" << "b@@@@c.jpg";
    // Text without a mark is all name, and the folder comes out empty.
    QTest::newRow("whole path") << "/srv/x.jpg" << "" << "/srv/x.jpg";
    QTest::newRow("no folder") << "@@@@x.jpg" << "" << "x.jpg";
}

void TestCellDisplay::folderFilePath()
{
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    // Both results start with text that must go, which shows that an empty part is really written
    // and not just left alone.
    QString gotFolder = QStringLiteral("stale");
    QString gotName = QStringLiteral("stale");
    SplitFolderFilePath(text, gotFolder, gotName);
    QCOMPARE(gotFolder, folder);
    QCOMPARE(gotName, name);
    // Joining puts the mark back, so only text that had one comes out the same. The whole path
    // without a folder would return with a mark in front.
    if (text.contains(QStringLiteral("@@@@")))
        QCOMPARE(FolderFilePath(folder, name), text);
}

// ---- fitting tables ------------------------------------------------------------------------

void TestCellDisplay::fitPicture_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("cell"); // width × height, twips
    QTest::addColumn<int>("rim");
    QTest::addColumn<int>("fitMode");
    // In these rows 0 shows the picture at its own size, 1 scales it down into the box and 2
    // stretches it to the box in its ratio.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("size");  // width × height, twips
    QTest::addColumn<QPoint>("offset"); // from CellLeft, CellTop

    // At 15 twips a pixel the picture is 12000 × 9000 and too large for the box of 9000 - 2 × 100
    // = 8800. The width rules, the height becomes 6600, and centring leaves (9000 - 6600) / 2 =
    // 1200 above it.
    QTest::newRow("800x600 scaled into the box") << QSize(800, 600) << QSize(9000, 9000) << 100 << 1 << 1
                                                 << QSize(8800, 6600) << QPoint(100, 1200);
    // The picture takes 1500 × 750 twips and fits, so it is not enlarged; the space left is
    // halved, (6000 - 1500) / 2 = 2250 and (4000 - 750) / 2 = 1625.
    QTest::newRow("100x50 fits at its size") << QSize(100, 50) << QSize(6000, 4000) << 0 << 1 << 0
                                             << QSize(1500, 750) << QPoint(2250, 1625);
    QTest::newRow("100x50 stretched keeping the ratio") << QSize(100, 50) << QSize(6000, 4000) << 0 << 3 << 2
                                                        << QSize(6000, 3000) << QPoint(0, 500);
    // Half a twip goes to the even neighbour (1333.5 -> 1334 from a CellLeft of 1000).
    QTest::newRow("640x480 wide cell") << QSize(640, 480) << QSize(6000, 4000) << 0 << 1 << 1 << QSize(5333, 4000)
                                       << QPoint(334, 0);
    // The expected width is 11999 and not 12000. The half twip left over gives 1000.5 from a
    // CellLeft of 1000, which goes to the even 1000, so the offset is 0.
    QTest::newRow("640x480 stretched one twip short") << QSize(640, 480) << QSize(12000, 9000) << 0 << 3 << 2
                                                      << QSize(11999, 9000) << QPoint(0, 0);
    QTest::newRow("640x480 at its size in a big cell") << QSize(640, 480) << QSize(12000, 9000) << 0 << 1 << 0
                                                       << QSize(9600, 7200) << QPoint(1200, 900);
    // Here too the width is one twip short, 1999 for 2000. Half of the remaining 1001 is 500.5,
    // and from 1000 on that makes 1500.5, rounded to the even 1500.
    QTest::newRow("tall picture in a tall cell") << QSize(300, 900) << QSize(3000, 6000) << 0 << 3 << 2
                                                 << QSize(1999, 6000) << QPoint(500, 0);
    // A width of 0 gives no ratio to work with. The box is then a square on the shorter side of
    // the cell, 4000, centred with (6000 - 4000) / 2 = 1000 on the left.
    QTest::newRow("no pixel width: a square box") << QSize(0, 50) << QSize(6000, 4000) << 0 << 3 << 2
                                                  << QSize(4000, 4000) << QPoint(1000, 0);
}

void TestCellDisplay::fitPicture()
{
    QFETCH(QSize, pixels);
    QFETCH(QSize, cell);
    QFETCH(int, rim);
    QFETCH(int, fitMode);
    QFETCH(int, mode);
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);

    PhotoSlot slot;
    // The corner is not at 0, so a result that forgot to add it would show. It also decides the
    // rounding of halves, as the half is judged after the corner has been added.
    slot.CellLeft = 1000;
    slot.CellTop = 500;
    slot.CellWidth = cell.width();
    slot.CellHeight = cell.height();
    slot.CellRim = rim;
    slot.FitMode = qint16(fitMode);
    PictureState picture;
    picture.pixelSize = pixels;
    picture.PicWidth = 1; // replaced at 100 %
    picture.PicHeight = 1;
    const PictureFit fit = FitPicture(slot, picture, 15);
    QCOMPARE(fit.displayMode, mode);
    QCOMPARE(QSize(fit.geometry.Width, fit.geometry.Height), size);
    QCOMPARE(QPoint(fit.geometry.Left - 1000, fit.geometry.Top - 500), offset);
    QVERIFY(!fit.scrollBars);
    QVERIFY(!fit.pixelSize);
    // At 100 % the picture's own size is recorded anew, in place of the 1 × 1 set above.
    QCOMPARE(fit.PicWidth, float(pixels.width()));
    QCOMPARE(fit.PicHeight, float(pixels.height()));
}

// Covers a picture enlarged to 200 % by a press on it: the view takes the whole cell and shows a
// part of the picture, chosen by the place pressed.
void TestCellDisplay::zoomedFitShowsThePartPressed()
{
    PhotoSlot slot;
    slot.CellWidth = 9000;
    slot.CellHeight = 9000;
    slot.CellRim = 100;
    slot.FitMode = 1;
    PictureState picture;
    picture.pixelSize = QSize(800, 600);
    picture.zoom = 200;
    picture.PicWidth = 800; // recorded at 100 %
    picture.PicHeight = 600;
    picture.ZoomX = 200;
    picture.ZoomY = 100;
    PictureFit fit = FitPicture(slot, picture, 15);
    QCOMPARE(fit.displayMode, 0);
    // The enlarged size is 800 × 2 by 600 × 2 pixels, that is 24000 × 18000 twips, larger than the
    // cell both ways. The rim of 100 is not taken off in this case.
    QCOMPARE(fit.pixelSize, std::optional<QSize>(QSize(1600, 1200)));
    QCOMPARE(QSize(fit.geometry.Width, fit.geometry.Height), QSize(9000, 9000)); // cut to the whole cell
    QCOMPARE(fit.viewStart, std::optional<QPoint>(QPoint(150, 75)));
    QCOMPARE(fit.PicWidth, 800.0f); // kept while zoomed

    // Pressed near the right edge: the view ends at the picture's edge.
    picture.ZoomX = 1500;
    fit = FitPicture(slot, picture, 15);
    // The cell is 600 pixels wide and shows 300 of the picture's own at 200 %, so the part shown
    // can start no further right than 800 - 300 = 500.
    QCOMPARE(fit.viewStart->x(), 500);
}

void TestCellDisplay::fitPlayer_data()
{
    QTest::addColumn<QSize>("source");
    // A factor for the movie's own size, except that 99 means filling the cell when the album and
    // not the show lays out the player.
    QTest::addColumn<int>("videoZoom");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<int>("rim");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("offset");

    // The size is 160 × 2 × 15 = 4800 by 120 × 2 × 15 = 3600 twips, and half of what is left of
    // 9000 lies at the left and at the top: 2100 and 2700.
    QTest::newRow("200% ticked in the album") << QSize(160, 120) << 2 << true << false << 1 << QSize(9000, 9000) << 0
                                              << true << QSize(4800, 3600) << QPoint(2100, 2700);
    QTest::newRow("fit to the window ticked") << QSize(160, 120) << 99 << false << false << 1 << QSize(9000, 9000)
                                              << 100 << false << QSize(8800, 8800) << QPoint(100, 100);
    QTest::newRow("99 fills even with a zoom tick") << QSize(160, 120) << 99 << true << false << 1
                                                    << QSize(9000, 9000) << 100 << false << QSize(8800, 8800)
                                                    << QPoint(100, 100);
    QTest::newRow("0 is factor 1") << QSize(160, 120) << 0 << true << false << 1 << QSize(9000, 9000) << 0 << true
                                   << QSize(2400, 1800) << QPoint(3300, 3600);
    // At factor 2 the movie would take 9600 × 7200 twips. Width and height are each cut to the
    // cell, so the box no longer has the movie's ratio.
    QTest::newRow("each side cut separately") << QSize(320, 240) << 2 << true << false << 1 << QSize(6000, 4000)
                                              << 0 << true << QSize(6000, 4000) << QPoint(0, 0);
    // In the show it is the record's FitMode that decides: 2 fills the cell less the rim on both
    // sides, 9000 - 2 × 250 = 8500.
    QTest::newRow("show, stretch fills") << QSize(160, 120) << 2 << false << true << 2 << QSize(9000, 9000) << 250
                                         << false << QSize(8500, 8500) << QPoint(250, 250);
    // In the show 99 has no special meaning; the movie becomes far larger than the cell and is cut
    // to it.
    QTest::newRow("show, 99 is a factor") << QSize(160, 120) << 99 << false << true << 1 << QSize(9000, 6000) << 0
                                          << true << QSize(9000, 6000) << QPoint(0, 0);
    // Factor 3 gives 7200 × 5400 twips, centred with 900 and 1800 around it. The row before
    // reaches a zoomed size without a tick, so the tick here makes no difference.
    QTest::newRow("show ignores the ticks") << QSize(160, 120) << 3 << true << true << 0 << QSize(9000, 9000) << 0
                                            << true << QSize(7200, 5400) << QPoint(900, 1800);
}

void TestCellDisplay::fitPlayer()
{
    QFETCH(QSize, source);
    QFETCH(int, videoZoom);
    QFETCH(bool, ticked);
    QFETCH(bool, show);
    QFETCH(int, fitMode);
    QFETCH(QSize, cell);
    QFETCH(int, rim);
    QFETCH(bool, zoomed);
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);

    PhotoSlot slot;
    slot.MediaShown = true;
    slot.CellLeft = 300;
    slot.CellTop = 600;
    slot.CellWidth = cell.width();
    slot.CellHeight = cell.height();
    slot.CellRim = rim;
    slot.FitMode = qint16(fitMode);
    slot.VideoZoom = qint16(videoZoom);
    const PlayerFit fit = FitPlayer(slot, source, ticked, show, 15);
    // A zoomed player must keep the size given to it, so its own sizing is turned off exactly in
    // the zoomed cases.
    QCOMPARE(fit.autoSizeOff, zoomed);
    QCOMPARE(QSize(fit.geometry.Width, fit.geometry.Height), size);
    QCOMPARE(QPoint(fit.geometry.Left - 300, fit.geometry.Top - 600), offset);
}

void TestCellDisplay::zoomPicture_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("scrollBars");
    QTest::addColumn<QSize>("size");

    // The picture is 6000 × 10500 twips, too tall for 9000. The album shows scroll bars, and the
    // side that still has room grows by 300 twips, 20 pixels, to 6300.
    QTest::newRow("tall, album") << QSize(400, 700) << 100 << QSize(9000, 9000) << false << true << QSize(6300, 9000);
    // The same picture in the show gets no scroll bars and so no extra width.
    QTest::newRow("tall, show") << QSize(400, 700) << 100 << QSize(9000, 9000) << true << false << QSize(6000, 9000);
    // The picture is 9000 twips wide and the cell 8800. The width is cut, and the height of 4500
    // grows by the same 300 to 4800.
    QTest::newRow("wider by 200, album") << QSize(600, 300) << 100 << QSize(8800, 9000) << false << true
                                         << QSize(8800, 4800);
    QTest::newRow("wider by 200, show") << QSize(600, 300) << 100 << QSize(8800, 9000) << true << false
                                        << QSize(8800, 4500);
    // Half of 400 × 700 pixels is 3000 × 5250 twips, which fits, so even the album needs no scroll
    // bars.
    QTest::newRow("half size fits") << QSize(400, 700) << 50 << QSize(9000, 9000) << false << false
                                    << QSize(3000, 5250);
    // Both sides are cut to the cell at 10500 twips, so there is nothing left to grow into.
    QTest::newRow("no room to grow") << QSize(700, 700) << 100 << QSize(9000, 9000) << false << true
                                     << QSize(9000, 9000);
}

void TestCellDisplay::zoomPicture()
{
    QFETCH(QSize, pixels);
    QFETCH(int, zoom);
    QFETCH(QSize, cell);
    QFETCH(bool, show);
    QFETCH(bool, scrollBars);
    QFETCH(QSize, size);

    PhotoSlot slot;
    slot.CellLeft = 100;
    slot.CellTop = 200;
    slot.CellWidth = cell.width();
    slot.CellHeight = cell.height();
    const PictureFit fit = ZoomPicture(slot, pixels, zoom, show, 15);
    QCOMPARE(fit.displayMode, 0);
    QCOMPARE(fit.scrollBars, scrollBars);
    QCOMPARE(QSize(fit.geometry.Width, fit.geometry.Height), size);
    // The view is centred by the size it got, extra width included: for the first row (9000 -
    // 6300) / 2 + 100 = 1450.
    QCOMPARE(fit.geometry.Left, (cell.width() - size.width()) / 2 + 100);
    QCOMPARE(fit.geometry.Top, (cell.height() - size.height()) / 2 + 200);
}

void TestCellDisplay::movieZoomTicksRead()
{
    QVERIFY(!MovieZoomItemTicked()); // no popup form loaded: nothing ticked
    // Created without an owner, because the code under test finds the form by name; cleanup()
    // finds it the same way and deletes it.
    auto *dropMenu = new frmDropMenu;
    QList<QAction *> items;
    for (int i = 0; i < 5; ++i) {
        QAction *item = dropMenu->movieZoomItem(i);
        // Only a checkable action can be ticked in Qt, and the checks here should not depend on
        // how the form sets up its items.
        item->setCheckable(true);
        item->setChecked(false);
        items.append(item);
    }
    QVERIFY(!MovieZoomItemTicked());
    items[1]->setChecked(true); // "&Fit to the Window"
    QVERIFY(!MovieZoomItemTicked());
    items[3]->setChecked(true); // "&200%"
    QVERIFY(MovieZoomItemTicked());
    items[3]->setChecked(false);
    items[4]->setChecked(true);
    QVERIFY(MovieZoomItemTicked());
    items[4]->setChecked(false);
    items[0]->setChecked(true);
    QVERIFY(MovieZoomItemTicked());

    // The movie of a cell follows the ticks: "&100%" shows the sample movie at its size
    // (240 × 180), "&Fit to the Window" fills the cell.
    PhotoSlot slot = slotFor(0, QStringLiteral("Sample2/"), QStringLiteral("WINDSURF.AVI"));
    // Item 0 is still ticked at this point, so the factor of 1 takes effect and the movie is not
    // made to fill the cell.
    slot.VideoZoom = 1;
    slot.NoPlay = true;
    ShowCellFile(slot);
    MediaView *player = m_harness->player(0);
    // Laid out again once the player knows the movie's size.
    QTRY_COMPARE_WITH_TIMEOUT(player->size(), QSize(240, 180), 20000);
    // The movie takes 3600 × 2700 twips of the cell's 4200 × 4200. From the corner at 150, 150 it
    // starts at 450, 900, which are 30 and 60 pixels.
    QCOMPARE(player->pos(), QPoint(30, 60));
    QVERIFY(!player->autoSize());
    items[0]->setChecked(false);
    items[1]->setChecked(true);
    // With only the fit item ticked no zoom is asked for, so the same record now fills the item
    // area of 4200 twips, 280 pixels, from 10, 10.
    QCOMPARE(FitCellMedia(slot), 0);
    QCOMPARE(player->geometry(), QRect(10, 10, 280, 280));
}

void TestCellDisplay::fitAppliedToTheView()
{
    ImageView *view = m_harness->view(1);
    const QString path = writePicture(QStringLiteral("fit/wide.png"), colourfulPicture(800, 600));
    // The view has to know the picture's size before it can be fitted, and that comes with the
    // header, so the load is waited for.
    QCOMPARE(loadSettled(*view, path), 0);
    PhotoSlot slot = m_harness->slot(1);
    slot.FitMode = 1;
    QCOMPARE(FitCellMedia(slot), 0);
    QCOMPARE(view->displayMode(), 1);
    // 4200 × 3150 twips centred in the cell from 4650, 150.
    QCOMPARE(view->geometry(), QRect(310, 45, 280, 210));
    // The size found by the fit is kept in the shared AlbumView, where the zoom later reads it.
    QCOMPARE(AlbumView.PicWidth, 800.0f);
    QCOMPARE(AlbumView.PicHeight, 600.0f);

    // A record without its picture view is reported by an error number from both calls instead of
    // a crash.
    slot.ImageView = nullptr;
    QCOMPARE(FitCellMedia(slot), ErrNoControl);
    QCOMPARE(ZoomCellImage(slot), ErrNoControl);
}

// ---- showing files -------------------------------------------------------------------------

void TestCellDisplay::emptyNameTouchesNothing()
{
    ImageView *view = m_harness->view(0);
    const QString path = writePicture(QStringLiteral("plain.png"), colourfulPicture(40, 30));
    QCOMPARE(loadSettled(*view, path), 0);
    // A place and size no fit would give, so that any new layout of the view would be noticed.
    view->setGeometry(5, 6, 70, 80);
    view->show();
    PhotoSlot slot = slotFor(0, QString(), QString());
    // Showing a picture would clear this flag. It staying set proves that an empty name ends the
    // call before anything in the record or the cell changes.
    slot.MediaShown = true;
    QCOMPARE(ShowCellFile(slot), 0);
    QVERIFY(slot.MediaShown);
    QCOMPARE(view->fileName(), path);
    QCOMPARE(view->geometry(), QRect(5, 6, 70, 80));
    QVERIFY(!view->isHidden());
    QVERIFY(m_harness->player(0)->isHidden());
    QVERIFY(m_harness->plain(0)->isHidden());
}

void TestCellDisplay::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format"); // empty: garbage bytes
    QTest::addColumn<bool>("plainTried");   // the plain loader ran (its old picture went)
    QTest::addColumn<bool>("error");
    // False where the view gets the decoded picture handed over, or shows the error picture; in
    // both cases it has not read the file itself.
    QTest::addColumn<bool>("viewReadsFile");

    QTest::newRow("jpg") << "good.jpg" << QByteArray("JPG") << false << false << true;
    QTest::newRow("png") << "good.png" << QByteArray("PNG") << false << false << true;
    QTest::newRow("unreadable jpg: retried, then the error picture") << "bad.jpg" << QByteArray() << true << true
                                                                      << false;
    QTest::newRow("unreadable tif: the error picture at once") << "bad.tif" << QByteArray() << false << true << false;
    QTest::newRow("gif: the plain loader, then the view") << "still.gif" << QByteArray("GIF") << true << false
                                                          << false;
    QTest::newRow("bmp: the plain loader, then the view") << "still.bmp" << QByteArray("BMP") << true << false
                                                          << false;
    QTest::newRow("unreadable bmp") << "bad.bmp" << QByteArray() << true << true << false;
}

void TestCellDisplay::pictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, plainTried);
    QFETCH(bool, error);
    QFETCH(bool, viewReadsFile);

    const QString relative = QStringLiteral("Pictures/") + name;
    QImage picture = colourfulPicture(90, 60);
    if (format.isEmpty())
        m_album->writeFile(relative, QByteArray(3000, '\x5a'));
    else if (format == "GIF")
        QVERIFY(writeTwoColourGif(m_album->path(relative), {picture}));
    else
        QVERIFY(!writePicture(relative, picture, format.constData()).isEmpty());

    PlainImage *plain = m_harness->plain(2);
    // Leaves a picture of 160 × 120 in the plain loader. If that is gone or has another size
    // afterwards, the loader was tried on the way.
    QCOMPARE(plain->loadPicture(m_album->path(QStringLiteral("Word.jpg"))), 0); // an earlier picture
    PhotoSlot slot = slotFor(2, QStringLiteral("Pictures/"), name);
    // Set beforehand to show that a picture clears it, also when it ends in the error picture.
    slot.MediaShown = true;
    QCOMPARE(ShowCellFile(slot), 0);
    QVERIFY(!slot.MediaShown);
    ImageView *view = m_harness->view(2);
    QVERIFY(!view->isHidden());
    QVERIFY(plain->isHidden());
    QVERIFY(m_harness->player(2)->isHidden());
    QCOMPARE(plain->picture().isNull() || plain->naturalSize() != QSize(160, 120), plainTried);
    if (error) {
        QCOMPARE(view->fileName(), errorPicture());
        QCOMPARE(view->pixelSize(), QSize(160, 120));
    } else {
        // A picture handed over by the plain loader comes without a file, so the view's name is
        // empty for the GIF and the BMP.
        QCOMPARE(view->fileName(), viewReadsFile ? m_album->path(relative) : QString());
        QCOMPARE(view->pixelSize(), QSize(90, 60));
        // Fitted at its size, centred.
        QCOMPARE(view->displayMode(), 0);
        // The 90 × 60 pixels are well within the item area of 280 × 280, so FitMode 1 leaves them
        // at their size.
        QCOMPARE(view->size(), QSize(90, 60));
    }
}

void TestCellDisplay::uprightByOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("1 (stored upright)") << 1;
    QTest::newRow("3 (stored upside down)") << 3;
    QTest::newRow("6 (stored turned left)") << 6;
    QTest::newRow("8 (stored turned right)") << 8;
}

// A camera's portrait photo is stored turned, with a tag saying how to turn it back: the cell
// shows it upright, at its upright size, its red top marker on top.
void TestCellDisplay::uprightByOrientation()
{
    QFETCH(int, orientation);
    const QString name = QStringLiteral("portrait%1.jpg").arg(orientation);
    // The stored pixels are turned according to the tag, while the upright picture stays the same
    // for each row: 80 × 120 with red at the top and blue elsewhere.
    const QByteArray jpeg = TaggedJpeg(TopMarkedPicture(80, 120), orientation);
    QVERIFY(!jpeg.isEmpty());
    m_album->writeFile(QStringLiteral("Pictures/") + name, jpeg);

    PhotoSlot slot = slotFor(1, QStringLiteral("Pictures/"), name);
    slot.FitMode = 1;
    QCOMPARE(ShowCellFile(slot), 0);
    QCOMPARE(FitCellMedia(slot), 0);
    ImageView *view = m_harness->view(1);
    QCOMPARE(view->pixelSize(), QSize(80, 120));
    QCOMPARE(view->width() < view->height(), true);
    view->window()->show();
    // The picture may have been shown already, and then its signal would not come again; the wait
    // is only for one still being decoded.
    if (view->decodePending() || view->shownImageSize().isEmpty()) {
        QSignalSpy shown(view, &ImageView::pictureShown);
        QVERIFY(shown.wait(10000));
    }
    const QImage seen = view->grab().toImage();
    // The limits are wide because JPEG does not keep colours exactly.
    const auto red = [](QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; };
    const auto blue = [](QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; };
    const int x = seen.width() / 2;
    // Red in the middle of the top edge and blue at the bottom and both sides can be true for only
    // one of the turns. The points lie three pixels inside the edge, clear of the border where
    // colours blend.
    QVERIFY2(red(seen.pixel(x, 3)), qPrintable(QString::number(seen.pixel(x, 3), 16)));
    QVERIFY2(blue(seen.pixel(x, seen.height() - 4)), qPrintable(QString::number(seen.pixel(x, seen.height() - 4), 16)));
    QVERIFY(blue(seen.pixel(3, seen.height() / 2)));
    QVERIFY(blue(seen.pixel(seen.width() - 4, seen.height() / 2)));
}

void TestCellDisplay::longNameReadWhereItLies()
{
    const QString name = QStringLiteral("camera-import-") + QString(42, QLatin1Char('x')) + QStringLiteral(".jpg");
    // Guards the test itself: the prefix of 14, 42 letters and the suffix of 4 must give a really
    // long name.
    QCOMPARE(name.size(), 60);
    QVERIFY(!writePicture(QStringLiteral("Pictures/") + name, colourfulPicture(64, 48), "JPG").isEmpty());
    const QString bmpName = QStringLiteral("another-rather-long-picture-name-from-a-scanner-000012.bmp");
    QVERIFY(!writePicture(QStringLiteral("Pictures/") + bmpName, colourfulPicture(32, 24), "BMP").isEmpty());
    // Both folders are listed before and after, so a shorter-named copy made for reading, in the
    // album or in the temporary folder, would be found.
    const QStringList albumBefore = listing(AlbumDir);
    const QStringList tempBefore = listing(TempDir);

    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), name);
    ShowCellFile(slot);
    QCOMPARE(m_harness->view(0)->fileName(), m_album->path(QStringLiteral("Pictures/") + name));
    QCOMPARE(m_harness->view(0)->pixelSize(), QSize(64, 48));
    slot = slotFor(1, QStringLiteral("Pictures/"), bmpName);
    ShowCellFile(slot);
    QCOMPARE(m_harness->view(1)->pixelSize(), QSize(32, 24));

    // The BMP goes through the plain loader and the JPEG straight to the view, so the listing
    // covers both ways of reading.
    QCOMPARE(listing(AlbumDir), albumBefore);
    QCOMPARE(listing(TempDir), tempBefore);
}

void TestCellDisplay::longNameCutOnTheInfoLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("long name") << QStringLiteral("holiday-") + QString(200, QLatin1Char('x')) + QStringLiteral("-end.jpg");
    QTest::newRow("long name that turns text round")
        << QStringLiteral("K\u00f6ln\u202E") + QString(100, QChar(0x0634)) + QStringLiteral("-end.jpg");
}

// The info line of a file whose name is longer than the line: the path is cut in its middle, its
// start and end and the picture's figures stay in sight, and the whole line is its tool tip.
void TestCellDisplay::longNameCutOnTheInfoLine()
{
    QFETCH(QString, name);
    QVERIFY(!writePicture(QStringLiteral("Pictures/") + name, colourfulPicture(64, 48), "JPG").isEmpty());
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), name);
    ShowCellFile(slot);
    QCOMPARE(m_harness->view(0)->pixelSize(), QSize(64, 48));
    QWidget window;
    // The window owns the line and deletes it at the end of the test.
    auto *line = new CutLine(&window);
    line->setReadOnly(true);
    line->setGeometry(0, 0, 400, 24);
    window.resize(400, 24);
    window.show();
    // The line has its real width and font only once the window is on the screen, and the cut
    // depends on both.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ShowPhotoInfo(slot, AlbumView, CellRow{}, nullptr, line);

    // The path in the form the line writes it, which for a name that turns text round includes
    // marks that keep it apart from the rest.
    const QString path = ShownName(m_album->path(QStringLiteral("Pictures/") + name));
    QVERIFY2(line->text().startsWith(path), qPrintable(line->text()));
    const QString figures = line->text().mid(path.size());
    QVERIFY2(figures.contains(QStringLiteral("64 x 48")), qPrintable(figures));
    const QString shown = line->shownText();
    // U+2026 is the ellipsis that takes the place of the part cut out.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(line->fontMetrics().horizontalAdvance(shown) <= 400, qPrintable(shown));
    // Cut within the path: its start, its end (the name's end) and all the figures stay.
    QVERIFY2(shown.startsWith(path.left(8)), qPrintable(shown));
    // The end of the path must stand directly before the figures. For a name that is set apart,
    // the closing mark U+2069 comes between the two.
    QVERIFY2(shown.endsWith(QStringLiteral("-end.jpg") + (path.endsWith(QChar(0x2069)) ? QStringLiteral("\u2069") : QString())
                            + figures),
             qPrintable(shown));
    // A name set apart from the line keeps its ends' marks.
    QCOMPARE(shown.count(QChar(0x2068)), path.count(QChar(0x2068)));
    QCOMPARE(shown.count(QChar(0x2069)), path.count(QChar(0x2069)));
    // The pointer resting on it shows the whole line.
    QHelpEvent rest(QEvent::ToolTip, QPoint(10, 10), line->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(line, &rest);
    QCOMPARE(QToolTip::text(), PlainToolTip(line->text()));
    // A short line is shown whole.
    line->setText(QStringLiteral("a.jpg (64 x 48)"));
    // Text that fits is passed through unchanged, without an ellipsis.
    QCOMPARE(line->shownText(), line->text());
}

// A file whose picture view holds no picture of it (the view gone, or not yet given the file,
// as after a rename in the explorer) has no size to give: the line names the file and gives no
// figures, never "(-1 x-1 x)".
void TestCellDisplay::infoLineWithoutASize()
{
    QVERIFY(!writePicture(QStringLiteral("Pictures/renamed.jpg"), colourfulPicture(64, 48), "JPG").isEmpty());
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("renamed.jpg"));
    QWidget window;
    auto *line = new CutLine(&window);
    line->setReadOnly(true);
    line->setGeometry(0, 0, 400, 24);
    // The first round has a view that was given no file, the second has no view at all. The file
    // itself exists in both, so the missing figures come from the view alone.
    for (const bool viewGone : {false, true}) {
        if (viewGone)
            slot.ImageView = nullptr;
        ShowPhotoInfo(slot, AlbumView, CellRow{}, nullptr, line);
        const QString path = ShownName(m_album->path(QStringLiteral("Pictures/renamed.jpg")));
        QVERIFY2(line->text().startsWith(path), qPrintable(line->text()));
        QVERIFY2(!line->text().contains(QStringLiteral("-1")), qPrintable(line->text()));
        // Stands for any size written as "w x h", whatever the numbers are.
        QVERIFY2(!line->text().contains(QStringLiteral(" x")), qPrintable(line->text()));
    }
}

void TestCellDisplay::colourAdjust_data()
{
    QTest::addColumn<int>("colorMode");
    QTest::addColumn<bool>("adjust");
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("grey");

    QTest::newRow("up to 256 colours") << 0 << true << 256 << false;
    QTest::newRow("256 greys") << 1 << true << 256 << true;
    // 16777216 is 2 to the power of 24, the count for a picture with 8 bits for each of red, green
    // and blue.
    QTest::newRow("actual colours") << 2 << true << 16777216 << false;
    // The mode alone does nothing: without the record's ColourAdjust the picture keeps its colours
    // even though mode 1 is set.
    QTest::newRow("no adjustment asked") << 1 << false << 16777216 << false;
}

void TestCellDisplay::colourAdjust()
{
    QFETCH(int, colorMode);
    QFETCH(bool, adjust);
    QFETCH(int, colours);
    QFETCH(bool, grey);

    QVERIFY(!writePicture(QStringLiteral("Pictures/colours.png"), colourfulPicture(60, 40)).isEmpty());
    AlbumView.ImgColorMode = qint16(colorMode);
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("colours.png"));
    slot.ColourAdjust = adjust;
    ShowCellFile(slot);
    ImageView *view = m_harness->view(0);
    QCOMPARE(view->ImageColors(), colours);
    // In the picture as made, this pixel is 212, 63, 188, so equal parts can only come from the
    // change to grey.
    const QRgb pixel = view->picture().pixel(50, 10);
    QCOMPARE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel), grey);
}

void TestCellDisplay::icon_data()
{
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("stretch");

    // Cell 3: from 4650, 4650, 4200 × 4200; the icon is 32 × 32 pixels (480 twips).
    QTest::newRow("fit: own size, centred") << 1 << QRect(6510, 6510, 480, 480) << false;
    // The record's own rim of 150 comes off in addition to the form's: from 4650 + 150 = 4800,
    // with 4200 - 2 × 150 = 3900 on each side.
    QTest::newRow("stretch keeping the ratio: the cell less the rim") << 3 << QRect(4800, 4800, 3900, 3900) << true;
}

void TestCellDisplay::icon()
{
    QFETCH(int, fitMode);
    QFETCH(QRect, twips);
    QFETCH(bool, stretch);

    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(30, 90, 200));
    QVERIFY(!writePicture(QStringLiteral("Icons/star.ico"), icon, "ICO").isEmpty());
    PhotoSlot slot = slotFor(3, QStringLiteral("Icons/"), QStringLiteral("star.ico"));
    slot.FitMode = qint16(fitMode);
    slot.CellRim = 150;
    // The view is shown first, so that finding it hidden afterwards proves that the icon took its
    // place.
    m_harness->view(3)->show();
    ShowCellFile(slot);
    // An icon stays in the plain control, unlike a GIF or BMP, which moves on to the view.
    PlainImage *plain = m_harness->plain(3);
    QVERIFY(!plain->isHidden());
    QVERIFY(m_harness->view(3)->isHidden());
    QCOMPARE(plain->stretch(), stretch);
    QCOMPARE(plain->geometry(), twipsToPixels(TwipRect{twips.x(), twips.y(), twips.width(), twips.height()}));
    QCOMPARE(plain->naturalSize(), QSize(32, 32));
}

void TestCellDisplay::damagedIcon_data()
{
    QTest::addColumn<bool>("viewShownBefore");

    QTest::newRow("the cell was empty") << false;
    QTest::newRow("the cell held a picture") << true;
}

// An icon cut short (its directory says more than the file holds): the cell shows the "Cannot be
// shown" picture as for any other damaged picture, with the reason for the info line.
void TestCellDisplay::damagedIcon()
{
    QFETCH(bool, viewShownBefore);
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(200, 90, 30));
    const QString path = writePicture(QStringLiteral("Icons/cut.ico"), icon, "ICO");
    QVERIFY(!path.isEmpty());
    // The 6 bytes of header and the 16 of the one directory entry remain whole; the picture's data
    // breaks off after 18 bytes.
    QVERIFY(QFile::resize(path, 40));
    PhotoSlot slot = slotFor(3, QStringLiteral("Icons/"), QStringLiteral("cut.ico"));
    slot.FitMode = 1;
    // The error picture must come out placed and visible whether the view was hidden or in use
    // before.
    m_harness->view(3)->setVisible(viewShownBefore);
    m_harness->plain(3)->hide();
    // The return value is 0 although the file is damaged: the error picture in the cell is the
    // answer, not an error for the caller.
    QCOMPARE(ShowCellFile(slot), 0);
    ImageView *view = m_harness->view(3);
    // Its header may read well: then its decode fails, and the error picture follows.
    QTRY_COMPARE_WITH_TIMEOUT(view->fileName(), errorPicture(), 10000);
    QVERIFY(!view->isHidden());
    QVERIFY(m_harness->plain(3)->isHidden());
    QVERIFY(!view->property(CannotShowReason).toString().isEmpty());
    const QRect cell = twipsToPixels(TwipRect{slot.CellLeft, slot.CellTop, slot.CellWidth, slot.CellHeight});
    // The error picture needs a fit of its own and must lie within the cell, not keep a place left
    // over from the icon.
    QVERIFY2(cell.contains(view->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(view->x()).arg(view->y())
                                                          .arg(view->width()).arg(view->height())));
    // The name of the error picture is set before its pixels are there, so the pixels are waited
    // for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!view->shownImage().isNull(), 10000);
}

void TestCellDisplay::stretchWithoutFolder()
{
    const QString path = m_album->path(QStringLiteral("Pictures/turning.gif"));
    QList<QImage> frames;
    for (int i = 0; i < 5; ++i) {
        QImage frame(20, 10, QImage::Format_RGB32);
        frame.fill(i % 2 ? Qt::white : Qt::black);
        frames.append(frame);
    }
    QVERIFY(writeTwoColourGif(path, frames));
    // The whole path goes in the name and the folder stays empty. Together with FitMode 2 this
    // leads to a plain stretched view, in which the five pages do not turn.
    PhotoSlot slot = slotFor(1, QString(), path);
    slot.FitMode = 2;
    slot.CellRim = 300;
    ShowCellFile(slot);
    ImageView *view = m_harness->view(1);
    QCOMPARE(view->displayMode(), 2);
    QVERIFY(!view->isHidden());
    // The cell less the rim once, from the cell's corner.
    QCOMPARE(view->geometry(), twipsToPixels(TwipRect{4650, 150, 3900, 3900}));
    // The object of this name is what turns the pages. Without it the view rests on page 0.
    QVERIFY(!view->findChild<QObject *>(QStringLiteral("pageTurner")));
    QCOMPARE(view->page(), 0);
}

void TestCellDisplay::multiPagePictureTurnsOnATimer_data()
{
    // The delay is applied by the watch below, which runs for each header read.
    QTest::addColumn<int>("headerMs"); // how long each page's header read takes

    QTest::addRow("header read at once") << 0;
    // A busy machine or a slow disk: the window's events run while a page's header is read, and
    // the turning timer comes again meanwhile.
    QTest::addRow("header read slower than a turn") << 3 * PageTurnMs;
}

// Every page shows, in order, and the last stays; the window runs between the pages.
void TestCellDisplay::multiPagePictureTurnsOnATimer()
{
    REQUIRE_OWN_TIME();
    QFETCH(int, headerMs);
    const QString relative = QStringLiteral("Pictures/five.gif");
    QList<QImage> frames;
    for (int i = 0; i < 5; ++i) {
        QImage frame(40, 20, QImage::Format_RGB32);
        frame.fill(Qt::white);
        // A black bar moves 8 pixels to the right from page to page and reaches the edge on the
        // fifth, so no two pages are alike.
        QPainter(&frame).fillRect(i * 8, 0, 8, 20, Qt::black);
        frames.append(frame);
    }
    QVERIFY(QDir().mkpath(QFileInfo(m_album->path(relative)).path()));
    QVERIFY(writeTwoColourGif(m_album->path(relative), frames));
    PictureDecoder::setHeaderWatch([headerMs](const QString &, const QSize &) {
        if (headerMs > 0)
            QThread::msleep(headerMs);
    });
    // A failing check returns from the test at once; the guard takes the delay away in that case
    // too, so that it does not slow the later tests.
    const auto unwatch = qScopeGuard([] { PictureDecoder::setHeaderWatch(nullptr); });

    ImageView *view = m_harness->view(0);
    QList<int> pagesSeen;
    // Notes the page only when it differs from the last one noted. A page left out, shown twice or
    // gone back to would all change the list.
    const auto look = [&] {
        if (pagesSeen.isEmpty() || pagesSeen.last() != view->page())
            pagesSeen.append(view->page());
    };
    QTimer busy;
    // An interval of 0 makes the timer fire in each pass of the event loop, often enough to see a
    // page that stands only for a moment.
    busy.setInterval(0);
    connect(&busy, &QTimer::timeout, this, look);
    WindowStretch stretch;
    // The watch starts before the file is shown, so that page 0 is seen too.
    busy.start();
    stretch.begin();
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("five.gif"));
    ShowCellFile(slot);
    QTRY_COMPARE(view->pageCount(), 5); // counted on a worker
    QVERIFY(!view->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(view->page(), 4, 10000);
    // After the last page the turner removes itself; a picture does not start over.
    QTRY_VERIFY(!view->findChild<QObject *>(QStringLiteral("pageTurner")));
    QCOMPARE(view->page(), 4); // the last page stays
    const qint64 longest = stretch.end();
    busy.stop();
    // The last page can turn in the wait's final pass of events, after the watch's last look
    // (a busy machine shortens those passes): the watch looks once more.
    look();
    QCOMPARE(pagesSeen, QList<int>({0, 1, 2, 3, 4}));
    // The window ran between the pages: the pages turn on a timer, not in a loop of their own.
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
}

void TestCellDisplay::slowHeaderLeavesTheWindowFree_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("the header comes: the picture is placed") << "nothing";
    QTest::newRow("a newer file takes the cell") << "newer";
    QTest::newRow("the window goes") << "gone";
}

// A picture whose header is slow to read (a slow disk, a busy machine): the cell's show returns
// at once and the window goes on; the rest comes with the header, unless a newer file took the
// cell meanwhile or the cell's window has gone. Before, the call waited in a loop of events of
// its own and used the view after it, which could have been destroyed meanwhile.
void TestCellDisplay::slowHeaderLeavesTheWindowFree()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, meanwhile);
    const QString slowName = QStringLiteral("slow-%1.png").arg(meanwhile);
    QVERIFY(!writePicture(QStringLiteral("Pictures/") + slowName, colourfulPicture(80, 40)).isEmpty());
    QVERIFY(!writePicture(QStringLiteral("Pictures/newer.png"), colourfulPicture(30, 60)).isEmpty());
    const QString slowPath = m_album->path(QStringLiteral("Pictures/") + slowName);
    // Shared between the test and the watch, which runs on a worker and may still hold the gate
    // after the test has ended.
    auto gate = std::make_shared<QSemaphore>();
    PictureDecoder::setHeaderWatch([slowPath, gate](const QString &read, const QSize &) {
        // Only the slow file is held up; the newer file and any other picture pass at once.
        if (read == slowPath)
            gate->tryAcquire(1, 30000);
    });
    // Takes the watch off first and then opens the gate for whatever reads still wait, so no
    // worker is left blocked when a check fails.
    const auto unwatch = qScopeGuard([gate] {
        PictureDecoder::setHeaderWatch(nullptr);
        gate->release(10);
    });

    // Becomes null when the view is destroyed, which is how the test sees that the window took it
    // along.
    QPointer<ImageView> view = m_harness->view(0);
    WindowStretch stretch;
    stretch.begin();
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), slowName);
    QCOMPARE(ShowCellFile(slot), 0);
    QVERIFY(view->loading()); // the call has returned; the header is still being read
    if (meanwhile == QLatin1String("newer")) {
        PhotoSlot newer = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("newer.png"));
        QCOMPARE(ShowCellFile(newer), 0);
    } else if (meanwhile == QLatin1String("gone")) {
        m_harness.reset(); // the window and its cells
        // The view is gone at once, while the worker still waits at the gate with its read
        // unfinished.
        QVERIFY(!view);
    }
    gate->release();
    if (meanwhile == QLatin1String("gone")) {
        // Another view reads the same file after the first read: once it has its header, the
        // first read has ended too, and its end has reached nothing.
        ImageView after;
        // Set up before the file is given, so that a quick end of the load cannot slip past.
        QSignalSpy settled(&after, &ImageView::loadSettled);
        // A second permit for the second read of the same path; the first release is used up by
        // the read of the view that went.
        gate->release();
        if (after.setFileName(slowPath) == ImageView::Loading)
            QVERIFY(settled.wait(30000));
        QCOMPARE(after.errorNumber(), 0);
        return;
    }
    const QString expected = meanwhile == QLatin1String("newer") ? m_album->path(QStringLiteral("Pictures/newer.png"))
                                                                 : slowPath;
    // Both are needed: a load that has ended while the view is still hidden means that the picture
    // has not been placed yet.
    QTRY_VERIFY(!view->loading() && !view->isHidden());
    QCOMPARE(view->fileName(), expected);
    QCOMPARE(view->pixelSize(), meanwhile == QLatin1String("newer") ? QSize(30, 60) : QSize(80, 40));
    // Placed in the cell by the picture's own size: the fit's ratio is the picture's.
    const QSize placed = view->size();
    // The newer picture is 30 × 60 and the slow one 80 × 40. The margin of 0.05 allows for sides
    // rounded to whole pixels.
    const double ratio = meanwhile == QLatin1String("newer") ? 0.5 : 2.0;
    QVERIFY2(std::abs(double(placed.width()) / placed.height() - ratio) < 0.05,
             qPrintable(QStringLiteral("%1 x %2").arg(placed.width()).arg(placed.height())));
    const qint64 longest = stretch.end();
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
}

void TestCellDisplay::newFileStopsThePages()
{
    const QString relative = QStringLiteral("Pictures/five-again.gif");
    QList<QImage> frames;
    for (int i = 0; i < 5; ++i) {
        QImage frame(40, 20, QImage::Format_RGB32);
        frame.fill(i % 2 ? Qt::white : Qt::black);
        frames.append(frame);
    }
    QVERIFY(writeTwoColourGif(m_album->path(relative), frames));
    QVERIFY(!writePicture(QStringLiteral("Pictures/after.png"), colourfulPicture(30, 20)).isEmpty());
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("five-again.gif"));
    ShowCellFile(slot);
    ImageView *view = m_harness->view(0);
    // The second file must come while the pages are turning, otherwise the test would show
    // nothing.
    QTRY_VERIFY(view->findChild<QObject *>(QStringLiteral("pageTurner"))); // once the pages are counted
    slot = slotFor(0, QStringLiteral("Pictures/"), QStringLiteral("after.png"));
    ShowCellFile(slot);
    // Checked right after the call with no events in between: the old turner has to be gone by
    // then, or it would turn the new picture's pages.
    QVERIFY(!view->findChild<QObject *>(QStringLiteral("pageTurner")));
    QCOMPARE(view->pixelSize(), QSize(30, 20));
    QCOMPARE(view->page(), 0);
}

// A picture whose decoder runs past the time limit: the cell shows the "Cannot be shown"
// picture, and the window's thread is back at once.
void TestCellDisplay::slowPictureCannotBeShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("slowHeader"); // the header read blocks, not the decode
    QTest::newRow("decoded by the view") << "slow.jpg" << false;
    QTest::newRow("loaded by the plain loader") << "slow.gif" << false;
    // (a JPEG whose view load failed goes on to the plain loader: a PNG does not)
    QTest::newRow("header read by the view") << "slowheader.png" << true;
}

// A decoder that blocks: the window's event loop keeps turning while the cell waits for it, and
// past the time limit the cell shows the "Cannot be shown" picture.
void TestCellDisplay::slowPictureCannotBeShown()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, name);
    QFETCH(bool, slowHeader);
    // Qt reads GIF but does not write it, so for that row only the path is built here and the file
    // is written by the helper below.
    const QString file = name.endsWith(QLatin1String(".gif")) ? m_album->path(QStringLiteral("Pictures/") + name)
                                                              : writePicture(QStringLiteral("Pictures/") + name, colourfulPicture(60, 40),
                                                                             name.endsWith(QLatin1String(".png")) ? "PNG" : "JPG");
    if (name.endsWith(QLatin1String(".gif")))
        QVERIFY(writeTwoColourGif(file, {colourfulPicture(60, 40)}));
    PictureDecoder::setTimeLimitMs(1000); // the error picture itself decodes within it, even on a busy machine
    // Blocks for 6 seconds on this one file, six times the limit, and lets the error picture
    // through.
    const auto block = [file](const QString &decoded, const QSize &) {
        if (decoded == file)
            QThread::msleep(6000);
    };
    // The block is placed either in the reading of the header or in the decoding, two steps that
    // run into the time limit separately.
    if (slowHeader)
        PictureDecoder::setHeaderWatch(block);
    else
        PictureDecoder::setDecodeWatch(block);
    // The watches and the limit apply to the whole program, so they are put back even when a check
    // fails.
    const auto restore = qScopeGuard([] {
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    PhotoSlot slot = slotFor(0, QStringLiteral("Pictures/"), name);
    WindowStretch stretch;
    OwnTimer clock;
    stretch.begin();
    QCOMPARE(ShowCellFile(slot), 0);
    const qint64 longest = stretch.end();
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    // Less than the 6 seconds of the block, so the call cannot have waited for the decoder to
    // finish.
    QVERIFY2(clock.elapsed() < 4500, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    ImageView *view = m_harness->view(0);
    QTRY_COMPARE_WITH_TIMEOUT(view->fileName(), errorPicture(), 20000);
    // Also below 6 seconds: the error picture appears because the limit ran out, not because the
    // slow decoder ended at last.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    QVERIFY(!view->property(CannotShowReason).toString().isEmpty());
    // The error picture shows once its own header, read on a worker, has come.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isHidden(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!view->shownImage().isNull(), 10000); // the error picture itself
}

void TestCellDisplay::timerDuringShowRunsAfterIt_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("controlsGo"); // the timer unloads the cell's controls, as a closing page does

    QTest::newRow("picture, then a newer file") << QStringLiteral("Pictures/") << QStringLiteral("first.png") << false;
    QTest::newRow("movie, then a newer file") << QStringLiteral("Sample2/") << QStringLiteral("WINDSURF.AVI") << false;
    QTest::newRow("picture, then the controls go") << QStringLiteral("Pictures/") << QStringLiteral("first.png") << true;
    QTest::newRow("movie, then the controls go") << QStringLiteral("Sample2/") << QStringLiteral("WINDSURF.AVI") << true;
}

// No events run inside a cell's show: a timer due while it runs (a cell loader's tick that shows
// the next file in the same cell, or a page that closes and takes the cell's controls with it)
// runs after the call has returned, so the caller and its form are still there when it does.
// A newer file then takes the cell from the first one's late rest; controls that went are not
// touched again.
void TestCellDisplay::timerDuringShowRunsAfterIt()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, controlsGo);
    QVERIFY(!writePicture(QStringLiteral("Pictures/first.png"), colourfulPicture(50, 40)).isEmpty());
    QVERIFY(!writePicture(QStringLiteral("Pictures/second.png"), colourfulPicture(70, 30)).isEmpty());
    // Captured by reference in the timer below and filled anew there, as a cell loader reuses its
    // record for the next file.
    PhotoSlot cellSlot = slotFor(1, folder, name);
    QPointer<ImageView> view = m_harness->view(1);
    QPointer<MediaView> player = m_harness->player(1);
    QPointer<PlainImage> plain = m_harness->plain(1);
    bool ran = false;
    // Due at once, but it can fire only when events are processed. If the show ran a loop of
    // events, it would fire inside the call.
    QTimer::singleShot(0, this, [&] {
        ran = true;
        if (controlsGo) {
            // The controls are destroyed as a closing page would do it, and the guarded pointers
            // turn null with them.
            delete view.data();
            delete player.data();
            delete plain.data();
            return;
        }
        cellSlot = slotFor(1, QStringLiteral("Pictures/"), QStringLiteral("second.png"));
        // Set so that the second show must clear it, since a picture is not a medium.
        cellSlot.MediaShown = true;
        ShowCellFile(cellSlot);
    });
    QCOMPARE(ShowCellFile(cellSlot), 0);
    // The proof that the call handled no events; the next line then lets them run.
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
    if (controlsGo) {
        QVERIFY(!view && !player && !plain);
        // The first call's late rest (a header still coming, the movie's first frame) finds
        // nothing to touch.
        QCoreApplication::processEvents();
        return;
    }
    // What the first file still had to do may come in during this wait and must not take the cell
    // back.
    QVERIFY(waitLoadSettled(*view));
    QCOMPARE(view->fileName(), m_album->path(QStringLiteral("Pictures/second.png")));
    QTRY_COMPARE(view->size(), QSize(70, 30));
    QVERIFY(!view->isHidden());
    // Matters most for the movie rows, where the first show had brought the player up.
    QVERIFY(player->isHidden());
    QCOMPARE(cellSlot.PicName, QStringLiteral("second.png"));
    QVERIFY(!cellSlot.MediaShown);
}

void TestCellDisplay::movie_data()
{
    QTest::addColumn<bool>("noPlay");
    // The rows here and in sound() use 2 for playing, 1 for paused and 0 for stopped.
    QTest::addColumn<int>("playState");

    QTest::newRow("plays") << false << 2;
    QTest::newRow("no play: paused") << true << 1;
}

void TestCellDisplay::movie()
{
    QFETCH(bool, noPlay);
    QFETCH(int, playState);

    AlbumView.VideoStartVol = -600;
    PhotoSlot slot = slotFor(1, QStringLiteral("Sample2/"), QStringLiteral("WINDSURF.AVI"));
    slot.NoPlay = noPlay;
    // Both rows start one second in, so the position tells whether the start was obeyed.
    slot.StartPos = 1.0f;
    QCOMPARE(ShowCellFile(slot), 0);
    MediaView *player = m_harness->player(1);
    // Set for a movie, in contrast to pictures, which clear it.
    QVERIFY(slot.MediaShown);
    QVERIFY(!player->isHidden());
    QVERIFY(m_harness->view(1)->isHidden());
    QVERIFY(m_harness->plain(1)->isHidden());
    QCOMPARE(player->fileName(), m_album->path(QStringLiteral("Sample2/WINDSURF.AVI")));
    QCOMPARE(player->PlayState(), playState);
    // Its button offers what a press does: a pause while it plays, a play while it stands.
    const auto *button = player->findChild<QToolButton *>(QStringLiteral("playButton"));
    QVERIFY(button);
    const QStyle::StandardPixmap offered = playState == 2 ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay;
    // Icons have no comparison of their own, so both are drawn at 16 pixels and compared as
    // images.
    QCOMPARE(button->icon().pixmap(16).toImage(), player->style()->standardIcon(offered).pixmap(16).toImage());
    QCOMPARE(player->volume(), -600);
    // A paused movie must settle near 1.0, while a playing one runs on, so for that only the lower
    // limit can be checked.
    if (noPlay)
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->currentPosition() - 1.0) < 0.15, 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() >= 0.95, 20000);
    // Filling the cell (no zoom item ticked): the cell less its record's rim of 0.
    QCOMPARE(player->geometry(), twipsToPixels(TwipRect{slot.CellLeft, slot.CellTop, slot.CellWidth, slot.CellHeight}));
}

// A player hidden behind a picture looks no icon up (the theme's lookup costs milliseconds for
// each page made); once shown, its button offers what a press does in the state it came to
// while hidden.
void TestCellDisplay::hiddenPlayerTakesItsIconWhenShown()
{
    QWidget page;
    auto *player = new MediaView(&page);
    // Hidden before its page is shown, because showing a parent shows its children unless they
    // were hidden explicitly.
    player->hide();
    page.show();
    const auto *button = player->findChild<QToolButton *>(QStringLiteral("playButton"));
    QVERIFY(button);
    player->setFileName(m_album->path(QStringLiteral("Sample2/WINDSURF.AVI")));
    player->Play();
    QTRY_COMPARE_WITH_TIMEOUT(player->PlayState(), 2, 20000);
    // Playing already, yet without an icon, since nobody can see the button.
    QVERIFY(button->icon().isNull());
    player->show();
    // The state was reached while hidden, so showing the player has to fetch the icon for it: a
    // pause, as it plays.
    QCOMPARE(button->icon().pixmap(16).toImage(),
             player->style()->standardIcon(QStyle::SP_MediaPause).pixmap(16).toImage());
    player->Pause();
    QTRY_COMPARE_WITH_TIMEOUT(player->PlayState(), 1, 20000);
    // Once visible, the button follows each change of state by itself.
    QCOMPARE(button->icon().pixmap(16).toImage(),
             player->style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16).toImage());
}

void TestCellDisplay::brokenMovie_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: any

    QTest::newRow("not a movie") << "broken.avi" << QString();
    QTest::newRow("a phone movie cut short, its index missing") << "cut.mp4" << "the file is damaged or incomplete";
}

// A movie the player cannot play gives way to the error picture when the player says so, and
// the info line says why.
void TestCellDisplay::brokenMovie()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), name);
    // The call succeeds, as the player finds out only later that it cannot play the file; the
    // error picture is therefore waited for.
    QCOMPARE(ShowCellFile(slot), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_harness->view(0)->fileName(), errorPicture(), 30000);
    QVERIFY(!m_harness->view(0)->isHidden());
    QVERIFY(m_harness->player(0)->isHidden());
    // The player lets go of the file, so that it does not keep a damaged movie open behind the
    // picture.
    QVERIFY(m_harness->player(0)->fileName().isEmpty());
    // The info line says why: the player's own words.
    const QString said = m_harness->view(0)->property(CannotShowReason).toString();
    QVERIFY(!said.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(said, reason);
    QLabel title;
    QLineEdit line;
    ShowPhotoInfo(slot, AlbumView, CellRow{}, &title, &line);
    // The reason passes from the player to a property of the view and from there into the line, in
    // the same words throughout.
    QVERIFY2(line.text().contains(QStringLiteral("(Cannot be shown: ") + said + QLatin1Char(')')), qPrintable(line.text()));
}

// A 4K movie starting in a cell: the window's thread goes on answering (in its own time, waits
// for a processor left out) while the media framework starts, the player builds its pipeline,
// the first frame comes at the cell's size and the movie plays on. Every large picture of it is
// scaled by the player's own threads, none on the window's.
void TestCellDisplay::largeMovieStartKeepsTheWindowAnswering()
{
    REQUIRE_OWN_TIME();
    const QString relative = QStringLiteral("Sample2/uhd.mp4");
    // Encoding a movie of this size takes a while, so it is made only if the album does not hold
    // it yet.
    if (!QFileInfo::exists(m_album->path(relative))) {
        QString error;
        // 60 pictures at 30 a second and 94 blocks of 1024 samples at 48000 a second both last
        // about 2 seconds, so the position of 1.0 awaited below is halfway through.
        QVERIFY2(MakeMediaFile(m_album->path(relative),
                               QStringLiteral("videotestsrc num-buffers=60 pattern=smpte horizontal-speed=8 "
                                              "! video/x-raw,format=I420,width=3840,height=2160,framerate=30/1 "
                                              "! x264enc speed-preset=ultrafast key-int-max=30 bitrate=20000 ! h264parse ! queue ! mux. "
                                              "audiotestsrc num-buffers=94 samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 "
                                              "! audioconvert ! voaacenc ! aacparse ! queue ! mux. mp4mux name=mux ! filesink location=%1"),
                               error),
                 qPrintable(error));
    }
    MediaView *player = m_harness->player(0);
    bool shown = false;
    connect(player, &MediaView::frameShown, this, [&] { shown = true; });
    WindowStretch stretch;
    stretch.begin();
    PhotoSlot slot = slotFor(0, QStringLiteral("Sample2/"), QStringLiteral("uhd.mp4"));
    QCOMPARE(ShowCellFile(slot), 0);
    // A failure ends the wait too, so the next line can report the player's own message instead of
    // a mere timeout.
    QTRY_VERIFY_WITH_TIMEOUT(shown || player->failed(), 60000);
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    // The window's thread is handed pictures at the cell's size, never the movie's own.
    const QSize frame = player->lastFrame().size();
    // The sizes are limits and need not be met exactly, as the movie keeps its ratio inside the
    // cell.
    QVERIFY2(frame.width() <= player->width() && frame.height() <= player->height(),
             qPrintable(QStringLiteral("a frame of %1 x %2 for a player of %3 x %4")
                            .arg(frame.width()).arg(frame.height()).arg(player->width()).arg(player->height())));
    // Goes on past the first frame, so the measurement also covers steady playing and not just the
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(player->currentPosition() > 1.0 || player->failed(), 60000);
    const qint64 longest = stretch.end();
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
}

void TestCellDisplay::filesInTurnPlay_data()
{
    QTest::addColumn<QStringList>("files");

    QTest::newRow("today's movie") << QStringList{"Sample2/today.mp4"};
    QTest::newRow("a telephone's movie") << QStringList{"Sample2/phone.mp4"};
    // The same player has to change from one kind of medium to another, in both directions over
    // these rows.
    QTest::newRow("MIDI, then a movie") << QStringList{"Music/note.mid", "Sample2/WINDSURF.AVI"};
    QTest::newRow("movie, MIDI, today's movie") << QStringList{"Sample2/WINDSURF.AVI", "Music/note.mid", "Sample2/today.mp4"};
}

// One cell shows movies and sounds one after another, as paging does: each reaches playing.
void TestCellDisplay::filesInTurnPlay()
{
    QFETCH(QStringList, files);
    MediaView *player = m_harness->player(1);
    for (const QString &file : files) {
        // Splits "Sample2/today.mp4" into the folder "Sample2/", with its slash, and the name
        // "today.mp4".
        const QString folder = file.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
        const QString name = file.section(QLatin1Char('/'), 1);
        PhotoSlot slot = slotFor(1, folder, name);
        QCOMPARE(ShowCellFile(slot), 0);
        // If the cell fell back to the error picture the flag would be clear, so the message tells
        // which file the view shows and what the player said.
        QVERIFY2(slot.MediaShown, qPrintable(file + QStringLiteral(": ") + m_harness->view(1)->fileName() + QStringLiteral(" / ")
                                             + player->errorText() + QStringLiteral(" state %1").arg(player->PlayState())));
        QVERIFY2(!player->failed(), qPrintable(file + QStringLiteral(": ") + player->errorText()));
        QCOMPARE(player->fileName(), m_album->path(file));
        QCOMPARE(player->PlayState(), 2);
        // The state alone could say playing while nothing moves; a position past 0.2 shows that
        // the medium really runs.
        QTRY_VERIFY2_WITH_TIMEOUT(player->currentPosition() > 0.2 || player->failed(), qPrintable(file), 30000);
        QVERIFY2(!player->failed(), qPrintable(file + QStringLiteral(": ") + player->errorText()));
        // A longer movie plays on past its first moments.
        if (player->duration() > 3.0) {
            QTRY_VERIFY2_WITH_TIMEOUT(player->currentPosition() > 2.0 || player->failed(), qPrintable(file), 30000);
            QVERIFY2(!player->failed(), qPrintable(file + QStringLiteral(": ") + player->errorText()));
        }
    }
}

void TestCellDisplay::fifoShowsTheErrorPictureAtOnce_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("movie") << "pipe.avi";
    QTest::newRow("sound") << "pipe.mp3";
}

// A FIFO in place of a movie or sound (a row pointing at one): the error picture, at once, and
// the reason kept for the info line.
void TestCellDisplay::fifoShowsTheErrorPictureAtOnce()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, name);
    // Opening a pipe for reading normally blocks until someone writes to it, and nobody does here,
    // so the file's kind has to be checked before it is opened.
    FifoFixture pipe(m_album->path(QStringLiteral("Docs/") + name));
    QVERIFY(pipe.ok());
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), name);
    OwnTimer clock;
    QCOMPARE(ShowCellFile(slot), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_harness->view(0)->fileName(), errorPicture(), 20000);
    // The 20 seconds above are only the limit of the wait; the real demand is 2 seconds in the
    // test's own time.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    QVERIFY(!m_harness->view(0)->isHidden());
    // The player was not left holding the pipe.
    QVERIFY(m_harness->player(0)->fileName().isEmpty());
    const QString reason = m_harness->view(0)->property(CannotShowReason).toString();
    QVERIFY2(reason.startsWith(QStringLiteral("Not a regular file: ")) && reason.endsWith(name), qPrintable(reason));
}

void TestCellDisplay::pictureNameOnNoFileSaysSo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");

    QTest::newRow("link to a device, TIFF") << "zero.tif" << "device";
    QTest::newRow("link to a device, GIF") << "zero.gif" << "device";
    QTest::newRow("link to a device, JPEG") << "zero.jpg" << "device";
    QTest::newRow("pipe, TIFF") << "pipe.tif" << "pipe";
    QTest::newRow("folder, JPEG") << "folder.jpg" << "folder";
    // A name that turns text round: the reason names it again, and still reads as stored.
    QTest::newRow("link to a device, a right-to-left override in its name")
        << QStringLiteral("photo\u202Egpj.exe.jpg") << "device";
}

// A picture's name on something that is there but is no file (a link to /dev/zero in a received
// album, a pipe, a folder): the error picture at once, and the info line says that it is not a
// regular file, not that it is missing.
void TestCellDisplay::pictureNameOnNoFileSaysSo()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString path = m_album->path(QStringLiteral("Docs/") + name);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Declared outside the branches, so that the pipe exists until the test ends.
    std::unique_ptr<FifoFixture> pipe;
    if (kind == QLatin1String("device")) {
        // On Unix this makes a symbolic link. Reading from /dev/zero has no end, so a reader that
        // trusted the suffix would not come back.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("pipe")) {
        pipe = std::make_unique<FifoFixture>(path);
        QVERIFY(pipe->ok());
    } else {
        // A folder with the name of a picture.
        QVERIFY(QDir().mkpath(path));
    }
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), name);
    OwnTimer clock;
    QCOMPARE(ShowCellFile(slot), 0);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("took %1 ms").arg(clock.elapsed())));
    // Compared without waiting: for these names the error picture is in place when the call
    // returns.
    QCOMPARE(m_harness->view(0)->fileName(), errorPicture());
    QCOMPARE(m_harness->view(0)->property(CannotShowReason).toString(), QStringLiteral("Not a regular file: ") + path);
    QLineEdit info;
    // No label is passed, only the line; the title is optional.
    ShowPhotoInfo(slot, AlbumView, CellRow(), nullptr, &info);
    // The check is on how the text reads on the screen, so that the override in the last row's
    // name cannot turn the rest of the line round.
    QVERIFY2(ShowsAsStored(info.text(), QStringLiteral("(Cannot be shown: Not a regular file: ") + path + QLatin1Char(')')),
             qPrintable(info.text()));
}

void TestCellDisplay::sound_data()
{
    QTest::addColumn<QString>("name");
    // The size tells which picture was found: 48 × 36 is the cover beside the tune, 160 × 120 the
    // general sound picture.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("noPlay");

    QTest::newRow("with its cover") << "song.mp3" << QSize(48, 36) << false;
    QTest::newRow("without a cover: the sound picture") << "bare.mp3" << QSize(160, 120) << false;
    QTest::newRow("no play: stopped") << "song.mp3" << QSize(48, 36) << true;
}

void TestCellDisplay::sound()
{
    QFETCH(QString, name);
    QFETCH(QSize, picture);
    QFETCH(bool, noPlay);

    PhotoSlot slot = slotFor(2, QStringLiteral("Music/"), name);
    slot.NoPlay = noPlay;
    QCOMPARE(ShowCellFile(slot), 0);
    QVERIFY(slot.MediaShown);
    MediaView *player = m_harness->player(2);
    ImageView *view = m_harness->view(2);
    // Unlike a movie, a sound shows both controls: the picture and the player with its buttons.
    QVERIFY(!player->isHidden());
    QVERIFY(!view->isHidden());
    QCOMPARE(view->pixelSize(), picture);
    QCOMPARE(view->toolTip(), name);
    // A sound that is not to play stays stopped at 0, where a movie is paused at 1 to show a
    // frame.
    QCOMPARE(player->PlayState(), noPlay ? 0 : 2);
    QVERIFY(player->showControls());
}

void TestCellDisplay::playerResetFailure_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("result");

    QTest::newRow("album: the error picture") << false << 0;
    QTest::newRow("show: the failure goes to the caller") << true << int(ErrCellControl);
}

void TestCellDisplay::playerResetFailure()
{
    QFETCH(bool, show);
    QFETCH(int, result);

    // This flag separates the two rows: the same failure is handled in the cell for the album and
    // passed to the caller in a running show.
    ScreenSaverRun = show;
    ImageView *view = m_harness->view(0);
    const QString earlier = m_album->path(QStringLiteral("Word.jpg"));
    // An earlier picture, so that one can see whether the failure replaced it.
    QCOMPARE(loadSettled(*view, earlier), 0);
    PhotoSlot slot = slotFor(0, QStringLiteral("Sample2/"), QStringLiteral("WINDSURF.AVI"));
    // A record without a player makes the first step of showing a movie fail.
    slot.MediaView = nullptr;
    QCOMPARE(ShowCellFile(slot), result);
    // The flag is already set when the failure comes and is not taken back, in both rows.
    QVERIFY(slot.MediaShown);
    QCOMPARE(view->fileName(), show ? earlier : errorPicture());
}

// ---- documents -----------------------------------------------------------------------------

void TestCellDisplay::sameDocumentOpensOnce()
{
    // Starts the count from nothing, as earlier tests wrote to the same log.
    QFile::remove(m_launchLog);
    const QString letter = m_album->path(QStringLiteral("Docs/letter.doc"));
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("letter.doc"));
    ShowCellFile(slot);
    QVERIFY(slot.MediaShown);
    // This global remembers the one document that is open and decides whether a file is opened
    // anew or closed.
    QCOMPARE(OpenDocPath, letter);
    QCOMPARE(m_harness->view(0)->pixelSize(), QSize(160, 120)); // "Word.jpg"
    QCOMPARE(m_harness->view(0)->toolTip(), QStringLiteral("letter.doc"));
    QVERIFY(m_harness->player(0)->isHidden());
    // Its info line names it and gives no movie's minutes: a document has no length.
    QLineEdit info;
    ShowPhotoInfo(slot, AlbumView, CellRow{}, nullptr, &info);
    // The path and one blank, nothing after it: no size, no minutes.
    QCOMPARE(info.text(), letter + QLatin1Char(' '));
    // The program is started through the desktop's opener and logs itself some time after the call
    // has returned.
    QTRY_COMPARE_WITH_TIMEOUT(launches().size(), 1, 20000);
    const qint64 first = launchedPid(letter);

    // The same document in another cell: it is recognised by its path and not by the cell.
    slot = slotFor(1, QStringLiteral("Docs/"), QStringLiteral("letter.doc"));
    ShowCellFile(slot);
    QCOMPARE(OpenDocPath, letter);
    QVERIFY(alive(first));
    QVERIFY(IsExternalViewerOpen(QStringLiteral("DOC")));
    // Another document after it: by the time it has started, a second start of the first would
    // have been logged.
    slot = slotFor(2, QStringLiteral("Docs/"), QStringLiteral("sums.xls"));
    ShowCellFile(slot);
    QTRY_VERIFY_WITH_TIMEOUT(launchedPid(m_album->path(QStringLiteral("Docs/sums.xls"))) > 0, 20000);
    // Counts the log lines that contain the letter's path; with the third document logged, a
    // second line would have had time to appear.
    QCOMPARE(launches().filter(letter).size(), 1);
    QCOMPARE(m_harness->view(2)->pixelSize(), QSize(160, 120)); // "Excel.jpg"
}

void TestCellDisplay::secondDocumentEndsTheFirstOnly()
{
    QFile::remove(m_launchLog);
    const QString letter = m_album->path(QStringLiteral("Docs/letter.doc"));
    const QString talk = m_album->path(QStringLiteral("Docs/talk.ppt"));
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("letter.doc"));
    ShowCellFile(slot);
    QTRY_VERIFY_WITH_TIMEOUT(launchedPid(letter) > 0, 20000);
    // Kept now, because the next document ends this process and its number is needed to see that.
    const qint64 first = launchedPid(letter);

    slot = slotFor(1, QStringLiteral("Docs/"), QStringLiteral("talk.ppt"));
    ShowCellFile(slot);
    QCOMPARE(OpenDocPath, talk);
    QTRY_VERIFY(!alive(first));
    QTRY_VERIFY_WITH_TIMEOUT(launchedPid(talk) > 0, 20000);
    QVERIFY(alive(launchedPid(talk)));
    // The question is about the kind of program behind a suffix, so "PPS" is answered by the open
    // "ppt" file, and "DOC" is not.
    QVERIFY(IsExternalViewerOpen(QStringLiteral("PPS"))); // the same kind of program
    QVERIFY(!IsExternalViewerOpen(QStringLiteral("DOC")));
    QVERIFY(IsExternalViewerOpen(QStringLiteral("AVI")));  // no kind: any
    QCOMPARE(m_bystander.state(), QProcess::Running);

    // A picture shown anywhere closes the document.
    QVERIFY(!writePicture(QStringLiteral("Pictures/plain.png"), colourfulPicture(20, 20)).isEmpty());
    slot = slotFor(2, QStringLiteral("Pictures/"), QStringLiteral("plain.png"));
    // The close is part of showing the picture, although it goes into a cell that had nothing to
    // do with the document.
    ShowCellFile(slot);
    QVERIFY(OpenDocPath.isEmpty());
    QTRY_VERIFY(!alive(launchedPid(talk)));
    // Only the process started for the document was ended.
    QVERIFY(alive(m_bystander.processId()));
}

void TestCellDisplay::programEndingByItself()
{
    QFile::remove(m_launchLog);
    // A document of its own, so its process cannot be confused with one that was started for the
    // letter.
    const QString letter = m_album->path(QStringLiteral("Docs/plan.doc"));
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("plan.doc"));
    ShowCellFile(slot);
    QTRY_VERIFY_WITH_TIMEOUT(launchedPid(letter) > 0, 20000);
    QVERIFY(IsExternalViewerOpen(QStringLiteral("DOC")));
    QCOMPARE(::kill(static_cast<pid_t>(launchedPid(letter)), SIGTERM), 0); // the user closes it
    // The end of the program is noticed without a call to close it.
    QTRY_VERIFY_WITH_TIMEOUT(!IsExternalViewerOpen(QStringLiteral("DOC")), 10000);
    QCOMPARE(OpenDocPath, letter); // forgotten only at the next close
    CloseExternalFile(OpenDocPath);
    QVERIFY(OpenDocPath.isEmpty());
}

void TestCellDisplay::documentWithoutPicture()
{
    QFile::remove(m_launchLog);
    const QString word = m_album->path(QStringLiteral("Word.jpg"));
    // With "Word.jpg" out of the way the document has no picture to show in the cell, and the show
    // has to undo the opening.
    QVERIFY(QFile::rename(word, word + QStringLiteral(".away")));
    // Later tests need the picture, so it is put back however this test ends.
    const auto restore = qScopeGuard([&] { QFile::rename(word + QStringLiteral(".away"), word); });
    const QString letter = m_album->path(QStringLiteral("Docs/letter.doc"));
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("letter.doc"));
    // The program is ended within the same call that started it; with SIGTERM held back in
    // the programs started meanwhile (they inherit the mask), it lives long enough to log its
    // start, and is ended all the same. The desktop's opener is a long script that can outlast
    // the grace time before the hard kill on a busy machine, so here a direct one stands in.
    const QString direct = m_desktop.filePath(QStringLiteral("direct-opener"));
    QDir().mkpath(direct);
    // Has the opener's own name in a folder of its own, so that the search path finds it first.
    QFile opener(direct + QStringLiteral("/xdg-open"));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexec \"" + m_desktop.filePath(QStringLiteral("bin/fake-office")).toUtf8() + "\" \"$1\"\n");
    // Closed before it is used, so that the whole script is on the disk and no longer open for
    // writing when it is started.
    opener.close();
    QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so this opener hides the system's while the rest of the path stays
    // usable.
    qputenv("PATH", direct.toUtf8() + ':' + path);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    sigset_t term;
    sigset_t old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // A blocked signal stays blocked in programs started by this thread. SIGTERM then waits, and
    // the hard kill, which cannot be blocked, ends them.
    pthread_sigmask(SIG_BLOCK, &term, &old);
    ShowCellFile(slot);
    // Put back right after the call, so the test's own thread reacts to SIGTERM as before.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    QVERIFY(!slot.MediaShown);
    // Not only is the document closed again, the cell also tells the user with the error picture.
    QCOMPARE(m_harness->view(0)->fileName(), errorPicture());
    QVERIFY(OpenDocPath.isEmpty());
    QVERIFY(!IsExternalViewerOpen(QStringLiteral("DOC")));
    QCOMPARE(launches().filter(letter).size(), 1); // it was opened
    QTRY_VERIFY(!alive(launchedPid(letter)));       // and ended again
}

void TestCellDisplay::documentNotOpened_data()
{
    QTest::addColumn<bool>("screenSaver");
    // While a page is being laid out its documents get their pictures only; otherwise each one on
    // the page would start a program.
    QTest::addColumn<bool>("pageLoading");

    QTest::newRow("screen saver") << true << false;
    QTest::newRow("page loading") << false << true;
}

void TestCellDisplay::documentNotOpened()
{
    QFETCH(bool, screenSaver);
    QFETCH(bool, pageLoading);

    ScreenSaverRun = screenSaver;
    AlbumView.PageLoading = pageLoading;
    QFile::remove(m_launchLog);
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("talk.ppt"));
    ShowCellFile(slot);
    // The cell counts as showing its medium even though no program was started.
    QVERIFY(slot.MediaShown);
    QVERIFY(OpenDocPath.isEmpty());
    QCOMPARE(m_harness->view(0)->pixelSize(), QSize(160, 120)); // "PowerP.jpg"
    QVERIFY(!m_harness->view(0)->isHidden());
    QVERIFY(!IsExternalViewerOpen(QStringLiteral("PPT")));
    // Opened in its program neither now nor when asked directly in the screen saver.
    OpenExternalFile(m_album->path(QStringLiteral("Docs/talk.ppt")));
    // Asked for directly, the document does open while a page loads; only the screen saver refuses
    // it. The one opened here is closed in cleanup().
    QCOMPARE(OpenDocPath.isEmpty(), screenSaver);
    if (screenSaver)
        QVERIFY(!QFile::exists(m_launchLog));
}

void TestCellDisplay::killProcessSparesOthers()
{
    const qint64 bystander = m_bystander.processId();
    // The number of a running process that no document started, passed as a double as the function
    // takes it; it has to be left alone.
    KillProcess(double(bystander));
    // Process 1 is the system's first, and must not be ended whatever number is passed in.
    KillProcess(1.0);
    QVERIFY(alive(bystander));
    QFile::remove(m_launchLog);
    const QString letter = m_album->path(QStringLiteral("Docs/letter.doc"));
    OpenExternalFile(letter);
    QTRY_VERIFY_WITH_TIMEOUT(launchedPid(letter) > 0, 20000);
    // The counterpart: a process that was started for a document is ended by closing it.
    CloseExternalFile(OpenDocPath);
    QTRY_VERIFY(!alive(launchedPid(letter)));
    QVERIFY(alive(bystander));
    CloseExternalFile(letter); // nothing remembered: nothing happens
    QVERIFY(alive(bystander));
}

// ---- notes box -----------------------------------------------------------------------------

void TestCellDisplay::notesPlacement_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("item");
    // In these rows 1 is left of the item, 2 right and 3 above. A document's box goes below,
    // whichever is asked for.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QList<int>>("expected"); // left, top, width, height; -1 not set

    const QRect frame(0, 0, 4500, 4500);
    // The box starts 100 after the item and the gap, 600 + 3000 + 150 + 100 = 3850, and ends 100
    // before the frame's edge: 4500 - 3850 - 100 = 550. Top and height are the item's.
    QTest::newRow("right") << frame << QRect(600, 900, 3000, 2250) << 2 << 150 << false
                           << QList<int>{3850, 900, 550, 2250};
    // It starts 100 below the frame's top and ends a gap above the item: 900 - 150 - 100 = 650
    // high. Left and width are the item's.
    QTest::newRow("above") << frame << QRect(600, 900, 3000, 2250) << 3 << 150 << false
                           << QList<int>{600, 100, 3000, 650};
    // The frame's corner must be counted in: the box starts at 5400 + 2000 + 100 + 100 = 7600 and
    // the right edge is at 9000, which leaves 1300.
    QTest::newRow("right, in a frame further on") << QRect(4500, 4500, 4500, 4500) << QRect(5400, 5000, 2000, 3000)
                                                  << 2 << 100 << false << QList<int>{7600, 5000, 1300, 3000};
    QTest::newRow("above, in a frame further on") << QRect(4500, 4500, 4500, 4500) << QRect(5400, 5000, 2000, 3000)
                                                  << 3 << 100 << false << QList<int>{5400, 4600, 2000, 300};
    // Only 50 twips are left beside the item after the gap, too little once the margins go off.
    // The width would be negative and is not set, so the box keeps the one it has.
    QTest::newRow("left, negative width skipped") << frame << QRect(300, 900, 3000, 2250) << 1 << 250 << false
                                                  << QList<int>{200, 900, -1, 2250};
    // Below the item from 900 + 2250 + 150 = 3300, with 200 kept free at the bottom: 4500 - 3300 -
    // 200 = 1000.
    QTest::newRow("document, left: below after all") << frame << QRect(600, 900, 3000, 2250) << 1 << 150 << true
                                                     << QList<int>{600, 3300, 3000, 1000};
    // Below there would be 4500 - 4350 - 200 = -50, which is skipped. The height worked out first
    // for the place above, 900 - 150 - 100 = 650, therefore remains.
    QTest::newRow("document below, no room: the height from above") << frame << QRect(600, 900, 3000, 3300) << 3
                                                                     << 150 << true
                                                                     << QList<int>{600, 4350, 3000, 650};
}

void TestCellDisplay::notesPlacement()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, item);
    QFETCH(int, position);
    QFETCH(int, gap);
    QFETCH(bool, document);
    QFETCH(QList<int>, expected);

    const auto twips = [](const QRect &r) { return TwipRect{r.x(), r.y(), r.width(), r.height()}; };
    const NotesPlacement box = PlaceNotes(twips(frame), twips(item), qint16(position), gap, document);
    // No placement in these rows gives a real -1, so it can stand for a value left unset.
    const auto value = [](std::optional<qint32> v) { return v ? int(*v) : -1; };
    QCOMPARE((QList<int>{value(box.Left), value(box.Top), value(box.Width), value(box.Height)}), expected);
}

void TestCellDisplay::notesBoxForDocument()
{
    // Keeps the document's program from starting; only its picture and notes box matter here.
    AlbumView.PageLoading = true;
    PhotoSlot slot = slotFor(0, QStringLiteral("Docs/"), QStringLiteral("letter.doc"));
    ShowCellFile(slot);
    QTextEdit *notes = m_harness->notes(0);
    // Notes are switched off and the text is empty, yet a document's box appears, as it has to
    // name the file.
    PlaceNotesBox(slot, notes, m_harness->frame(0), QString(), NotesRight, false, 150);
    QVERIFY(!notes->isHidden());
    QVERIFY(notes->isReadOnly());
    QCOMPARE(notes->toPlainText(), QStringLiteral("letter.doc"));
    // The tag keeps the stored note and not what the box displays, so the file's name does not end
    // up in it.
    QCOMPARE(notes->property("Tag").toString(), QString());
    // "Word.jpg" at its size (2400 × 1800 twips) centred from 1050, 1350; the box below it.
    QCOMPARE(m_harness->view(0)->geometry(), QRect(70, 90, 160, 120));
    // In twips the box starts at 1350 + 1800 + 150 = 3300, pixel 220, and is 4500 - 3300 - 200 =
    // 1000 high, which rounds to 67 pixels.
    QCOMPARE(notes->geometry(), QRect(70, 220, 160, 67));
}

void TestCellDisplay::notesHiddenKeepTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notesOn");

    QTest::newRow("notes off") << "<b>Beach</b> at dawn" << false;
    QTest::newRow("blanks only") << "   " << true;
    // Not empty as text, but nothing would be seen of it, so the markup has to be looked through.
    QTest::newRow("empty rich text") << "<html><body><p> </p></body></html>" << true;
}

void TestCellDisplay::notesHiddenKeepTag()
{
    QFETCH(QString, text);
    QFETCH(bool, notesOn);

    QVERIFY(!writePicture(QStringLiteral("Pictures/plain.png"), colourfulPicture(20, 20)).isEmpty());
    PhotoSlot slot = slotFor(1, QStringLiteral("Pictures/"), QStringLiteral("plain.png"));
    ShowCellFile(slot);
    QTextEdit *notes = m_harness->notes(1);
    // Shown first, so that hiding it is the work of the call.
    notes->show();
    PlaceNotesBox(slot, notes, m_harness->frame(1), text, NotesBelow, notesOn, 150);
    QVERIFY(notes->isHidden());
    // The text is kept whole even when it is not displayed; otherwise switching the notes off
    // would lose it.
    QCOMPARE(notes->property("Tag").toString(), text);
}

void TestCellDisplay::notesRichText()
{
    QVERIFY(!writePicture(QStringLiteral("Pictures/plain.png"), colourfulPicture(20, 20)).isEmpty());
    PhotoSlot slot = slotFor(1, QStringLiteral("Pictures/"), QStringLiteral("plain.png"));
    ShowCellFile(slot);
    QTextEdit *notes = m_harness->notes(1);
    const QString text = QStringLiteral("<p><b>Beach</b> at dawn</p>");
    PlaceNotesBox(slot, notes, m_harness->frame(1), text, NotesBelow, true, 150);
    QVERIFY(!notes->isHidden());
    QCOMPARE(notes->toPlainText(), QStringLiteral("Beach at dawn"));
    QTextCursor cursor(notes->document());
    // A cursor reports the format of the character before it, so position 2 reads the second
    // letter of "Beach".
    cursor.setPosition(2);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(notes->property("Tag").toString(), text);

    // Has a "<" and an "&" but no tags. It must be taken as plain text, in which neither character
    // is lost, and the bold from before must not matter.
    const QString plain = QStringLiteral("5 < 6 & plain");
    PlaceNotesBox(slot, notes, m_harness->frame(1), plain, NotesBelow, true, 150);
    QCOMPARE(notes->toPlainText(), plain);
}

void TestCellDisplay::notesColour_data()
{
    // A colour number with red in the lowest byte: 200 is a dark red and 65535 red plus green,
    // which is yellow.
    QTest::addColumn<qint32>("frameColour");
    QTest::addColumn<bool>("asProperty");
    QTest::addColumn<QColor>("text");

    QTest::newRow("dark red 200") << qint32(200) << false << QColor(Qt::white);
    QTest::newRow("15000000") << qint32(15000000) << false << QColor(Qt::black);
    QTest::newRow("light grey") << qint32(12632256) << false << QColor(Qt::black);
    // Yellow is brighter to the eye than the light grey above and still gets white text, so the
    // choice does not go by perceived brightness.
    QTest::newRow("yellow") << qint32(65535) << false << QColor(Qt::white);
    QTest::newRow("stored BackColor") << qint32(15000000) << true << QColor(Qt::black);
}

void TestCellDisplay::notesColour()
{
    QFETCH(qint32, frameColour);
    QFETCH(bool, asProperty);
    QFETCH(QColor, text);

    // The colour can come from the property "BackColor" or from the palette. In that row the
    // palette still has the grey set when the form was made, so the property must be the one read.
    if (asProperty)
        m_harness->frame(3)->setProperty("BackColor", frameColour);
    else
        m_harness->setFrameColour(3, frameColour);
    QTextEdit *notes = m_harness->notes(3);
    notes->setPlainText(QStringLiteral("Sunset over the bay"));
    ColorNotesText(notes, m_harness->frame(3));
    // The text has 19 characters, so these positions read the first, one in the middle and the
    // last: the colour has to cover it all.
    for (int at : {1, 10, 19}) {
        QTextCursor cursor(notes->document());
        cursor.setPosition(at);
        QCOMPARE(cursor.charFormat().foreground().color(), text);
    }
    // Colouring the whole text selects it on the way; no selection may remain to be seen, and the
    // cursor is back at the start.
    QVERIFY(!notes->textCursor().hasSelection());
    QCOMPARE(notes->textCursor().position(), 0);
}

// ---- a look at it --------------------------------------------------------------------------

void TestCellDisplay::screenshot()
{
    AlbumView.PageLoading = true; // the document is not opened
    // Dark, middle and light greys, so that the picture shows the notes in both text colours.
    m_harness->setFrameColour(0, 4210752);
    m_harness->setFrameColour(1, 8421504);
    m_harness->setFrameColour(2, 12632256);
    m_harness->setFrameColour(3, 4210752);
    m_album->writeFile(QStringLiteral("Pictures/broken.jpg"), QByteArray(2000, '\x11'));

    PhotoSlot cells[4] = {
        slotFor(0, QStringLiteral("Sample1/"), QStringLiteral("Winter2.jpg")),
        slotFor(1, QStringLiteral("Music/"), QStringLiteral("song.mp3")),
        slotFor(2, QStringLiteral("Docs/"), QStringLiteral("letter.doc")),
        slotFor(3, QStringLiteral("Pictures/"), QStringLiteral("broken.jpg")),
    };
    const QString texts[4] = {QStringLiteral("<b>Winter</b> by the lake"), QString(), QString(), QString()};
    for (int i = 0; i < 4; ++i) {
        // Keeps the sound in cell 1 stopped, so the picture does not depend on the moment it is
        // taken.
        cells[i].NoPlay = true;
        ShowCellFile(cells[i]);
        PlaceNotesBox(cells[i], m_harness->notes(i), m_harness->frame(i), texts[i],
                      i == 0 ? NotesBelow : NotesRight, true, 150);
    }
    for (int i = 0; i < 4; ++i)
        QTRY_VERIFY(!m_harness->view(i)->decodePending());
    QCOMPARE(m_harness->view(3)->fileName(), errorPicture());
    QCOMPARE(m_harness->notes(2)->toPlainText(), QStringLiteral("letter.doc"));
    QVERIFY(!m_harness->notes(0)->isHidden());
    // Cell 1 has no note and is not a document, so its box stays hidden although notes are on,
    // unlike that of cell 2.
    QVERIFY(m_harness->notes(1)->isHidden());
    const QString shot = SaveScreenshot(m_harness.get(), QStringLiteral("cells-2x2"));
    QVERIFY(!shot.isEmpty());
    // The path is printed only on request, for someone who wants to look at the picture.
    if (qEnvironmentVariableIsSet("MNEMORA_KEEP_SCREENSHOTS"))
        qInfo("%s", qUtf8Printable(shot));
}

// Makes the program's main() with a QApplication, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestCellDisplay)
#include "tst_celldisplay.moc"
