// The full-screen show: its screen grid, caption, notes share and pace as tables; its start
// (section, album mode, saved start points, no item at all), its tick over a small album with
// real tiny media (a WAV voice note and a short AVI made here), its end, and screenshots.
//
// Sound goes to a null output of a sound server started here. The show's timer
// is fired directly; while a test waits for a movie or a voice note to end, the timer's own
// ticks are held back, so only the test steps the show.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "MediaFixtures.h"
#include "SettingsWrites.h"
#include "ShowHookDoubles.h"
#include "StandInMainWindow.h"

#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaView.h"
#include "platform/media/ProgressWatch.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowForms.h"
#include "show/ShowHooks.h"
#include "show/ShowKeys.h"
#include "show/ShowLayout.h"
#include "show/frmSSPhoto.h"
#include "platform/picture/DecodedCache.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellDisplay.h"
#include "viewer/ExternalViewer.h"

#include <QAction>
#include <QFileInfo>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTextEdit>
#include <QScopeGuard>
#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace {

// The data folder is looked up in MNEMORA_SOURCE_DIR first; without that variable Qt Test searches
// for "../.." from the usual test data places. Nothing here checks that the file exists: callers
// wrap their copy in QVERIFY, so a wrong root fails there, at the first file of init().
QString shipped(const QString &relative)
{
    QString root = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    if (root.isEmpty())
        root = QFINDTESTDATA("../..");
    return root + QStringLiteral("/data/shipped/") + relative;
}

// A small picture of its own colour, so that screenshots show which item lies where.
bool writeColourPicture(const QString &path, int hue)
{
    // The size matters beyond the look: every generated picture is 160 x 120, so the layouts and
    // the screenshots do not depend on differing proportions.
    QImage image(160, 120, QImage::Format_RGB32);
    // QColor::fromHsv takes a hue from 0 to 359, hence the remainder. The rows of init() pass
    // their number times 29, so the twelfth gets 348 and no two of the twelve share a colour.
    image.fill(QColor::fromHsv(hue % 360, 160, 220));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // A rectangle drawn with a one-pixel pen covers one pixel more than its width and height, so
    // 159 x 119 puts the outline exactly on the border pixels of the 160 x 120 image.
    painter.drawRect(0, 0, 159, 119);
    painter.drawLine(0, 0, 159, 119);
    // The painter lets go of the image before it is saved, so that all drawing has reached it and
    // nothing still paints on it when the function returns.
    painter.end();
    // The folder is made when missing and left alone when it is there, so callers need no order
    // between making the folder and writing the first picture. The save's own result tells whether
    // the file was written.
    QDir().mkpath(QFileInfo(path).path());
    return image.save(path);
}

// Builds a mono 16-bit PCM WAV file in memory. The samples come first, in a buffer of their own,
// because two header fields need their length in bytes. One second gives 8000 samples, so 16000
// bytes of data behind a 44-byte header.
QByteArray wavBytes(double seconds)
{
    const int rate = 8000;
    // The cast drops a fraction of a sample, so the data stays a whole number of 16-bit samples
    // for any length asked.
    const int samples = static_cast<int>(rate * seconds);
    QByteArray data;
    QDataStream pcm(&data, QIODevice::WriteOnly);
    pcm.setByteOrder(QDataStream::LittleEndian);
    // A 440 Hz sine with a peak of 8000, well inside the 16-bit range of 32767, so the conversion
    // to qint16 cannot overflow.
    for (int i = 0; i < samples; ++i)
        pcm << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    QByteArray file;
    QDataStream out(&file, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData puts down the bytes as they are. Streaming a QByteArray with << would put its
    // length in front, and the file would no longer be a WAV.
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes "WAVE", 8 + 16 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples. For one second that is 16036.
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    // In order: a format chunk of 16 bytes, plain PCM, one channel, the sample rate, the bytes per
    // second (8000 x 2 = 16000), the bytes per sample frame and the bits per sample. The rate,
    // byte rate and frame size must agree with the samples written above.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    out.writeRawData(data.constData(), data.size());
    return file;
}

// A start point of the show's own settings.
struct StartPoint
{
    // The order of the fields is part of the contract: the tests fill this struct by position, as
    // album, subject, file and then the three ids. A field put in between would shift their
    // values.
    QString album;
    QString subject;
    QString file;
    qint32 albumID = 0;
    qint32 subjectID = 0;
    qint32 photoID = 0;
    // Most callers stop before the level and so save "S", which keeps the show within the start
    // point's subject.
    QString level = QStringLiteral("S");
};

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// "_data" added. init() and cleanup() run around every row, so each row gets a new album and new
// settings, while the sound server and the media files made in initTestCase() serve the whole run.
class TestSlideshow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void grid_data();
    void grid();
    void caption_data();
    void caption();
    void notesShare_data();
    void notesShare();
    void booleanKeys_data();
    void booleanKeys();

    void nextInterval_data();
    void nextInterval();
    void firstTick_data();
    void firstTick();
    void startsWhenShown_data();
    void startsWhenShown();
    void startPausedShowsOneItem();
    void section_data();
    void section();
    void albumModeStart_data();
    void albumModeStart();
    void albumModeReadsTicks_data();
    void albumModeReadsTicks();
    void savedStartPoint_data();
    void savedStartPoint();
    void noStartItem_data();
    void noStartItem();
    void unreadableAlbumIsSaid();
    void lastItemWrapsToFirst();
    void notesTakeTheirShare_data();
    void notesTakeTheirShare();

    void movieHoldsOneItemScreen();
    void mediaPlayInTheShow_data();
    void mediaPlayInTheShow();
    void movieHoldsOnlyTheNextScreen();
    void turnedMovieStandsUpright_data();
    void turnedMovieStandsUpright();
    void cacheKeepsWhatTheShowShowsAgain();
    void voiceNoteHoldsNextItem();
    void voiceNoteThatNeverEndsIsGivenUp();
    void standingMovieLetsTheShowGoOn_data();
    void standingMovieLetsTheShowGoOn();
    void phoneMoviesNeverHoldTheShow_data();
    void phoneMoviesNeverHoldTheShow();
    void documentInScreenSaverOpensNothing();

    void end_data();
    void end();
    void screenSaverEndClosesAndEnds();
    void endAskedDuringATickWaitsForIt();
    void keyEndsTheShow();
    void registersAsShowForm();

    void namesShowAsTheyStand_data();
    void namesShowAsTheyStand();
    void patternComesWhenItsHeaderIsLate();
    void screenshots();

private:
    frmSSPhoto *startShow();
    void tick();
    void settle();
    bool waitHeld(QSignalSpy &spy, int ms);
    void saveStartPoint(const QString &section, const StartPoint &start);
    void setPlayspeed(qint32 photoID, const QVariant &tenths);
    // The path ends in a slash, so a file name is simply appended to it.
    QString picFolder() const { return m_album->path(QStringLiteral("Pics/")); }

    // Declared before the server, and so destroyed after it: members go in reverse order, and the
    // server's socket and home lie in this folder.
    QTemporaryDir m_media;
    QProcess m_server;
    QString m_movie;
    QString m_mp4;
    QString m_tune;
    std::unique_ptr<AlbumFixture> m_album;
    // The show works on the album's database, so it must go before the album does. The order of
    // the members gives that too, and cleanup() does it explicitly.
    std::unique_ptr<frmSSPhoto> m_show;
    std::unique_ptr<StandInMainWindow> m_mainStandIn;
    std::unique_ptr<frmDropMenu> m_dropMenu;
    // The id of the album's "Pics/" path row, which every photo row added by the tests refers to.
    qint32 m_path = 0;
    // File names are unique among the rows, so the name is enough as a key. Looking up a name that
    // was not added gives 0 and adds it, as QMap's operator[] does.
    QMap<QString, qint32> m_ids; // photo id by file name
};

// Prepares what is too slow to make for each row. The order matters: the environment for the sound
// clients is set before any player exists, and the server answers before the first sound is
// opened. A failed check here makes Qt Test leave out the test functions.
void TestSlideshow::initTestCase()
{
    QVERIFY(m_media.isValid());
    QFile clientConf(m_media.filePath(QStringLiteral("client.conf")));
    QVERIFY(clientConf.open(QIODevice::WriteOnly));
    // Without this a client that finds no server would start one for the user, and the sound would
    // go to the real output instead of the null sink.
    clientConf.write("autospawn = no\n");
    clientConf.close();
    qputenv("PULSE_CLIENTCONFIG", clientConf.fileName().toUtf8());
    // A sound server of the test's own with a null output, ended with the test.
    const QString run = m_media.filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(run));
    // A runtime directory in the XDG sense is to be open to its owner alone, so the mode is set to
    // 0700 whatever the umask left.
    QVERIFY(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString socket = run + QStringLiteral("/native");
    // These variables go to the server process only. With its home, runtime and configuration
    // folders in the temporary directory it neither reads nor changes the user's own sound setup.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_media.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_media.filePath(QStringLiteral("config")));
    m_server.setProcessEnvironment(env);
    // What the server writes to standard error appears in the test's output, which is where to
    // look when it starts and then ends early.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This runs in the child between fork and exec. The kernel then sends the server SIGTERM when
    // its parent dies, so a crashed or killed test run leaves no server behind, even though
    // cleanupTestCase() is not reached.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // "-n" skips the default start script, so just the two modules named here are loaded. Without
    // daemonizing the server stays the direct child whose process id cleanupTestCase() signals,
    // and an idle time of -1 keeps it running while no client is connected, as between two tests.
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--log-level=error"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    QVERIFY2(m_server.waitForStarted(), "pulseaudio is needed");
    // A started process is not yet a listening one: the socket appears when the protocol module
    // has loaded. Setting PULSE_SERVER and playing before that would make the first sound fail on
    // a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 15000);
    // This is set in the test's own process, so every sound client created in it from now on
    // connects to this socket.
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());

    // A two-second movie: long enough to still play while a few tiny pictures are shown.
    m_movie = m_media.filePath(QStringLiteral("clip.avi"));
    QProcess gst;
    // Both tracks last about two seconds: 50 frames at 25 a second are 2.0 s, and 88 buffers of
    // 1000 samples at 44100 Hz are 1.995 s. The arguments go to the program without a shell, so
    // each "!" is a plain argument and needs no quoting.
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=50"),
               QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
               QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"), QStringLiteral("mux."),
               QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=88"), QStringLiteral("samplesperbuffer=1000"),
               QStringLiteral("!"), QStringLiteral("audio/x-raw,rate=44100,channels=1,format=S16LE"),
               QStringLiteral("!"), QStringLiteral("mux."), QStringLiteral("avimux"), QStringLiteral("name=mux"),
               QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + m_movie});
    // This also comes back false when the program could not be started, so a missing tool and a
    // hanging pipeline end in the same message.
    QVERIFY2(gst.waitForFinished(30000), "gst-launch-1.0 is needed");
    QCOMPARE(gst.exitCode(), 0);
    // A muxer can finish with headers and no pictures; the size check catches such a file before a
    // test waits for it to play.
    QVERIFY(QFileInfo(m_movie).size() > 1000);
    m_mp4 = m_media.filePath(QStringLiteral("today.mp4"));
    QString mp4Error;
    QVERIFY2(MakeTestMp4(m_mp4, mp4Error), qPrintable(mp4Error));
    m_tune = WriteToneWav(m_media.filePath(QStringLiteral("tune.wav")), 4.0);
    QVERIFY(!m_tune.isEmpty());
}

void TestSlideshow::cleanupTestCase()
{
    // processId() is 0 for a process that is not running, and kill() with 0 signals the whole
    // process group, this test included. The state check therefore has to come first.
    if (m_server.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_server.processId()), SIGTERM);
        // The server gets five seconds to end by itself after SIGTERM. Then it is killed, and the
        // last wait collects the process, so that QProcess is not destroyed while it still runs.
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }
}

// A dozen rows over two albums and three subjects, with dates, numbers, delays and notes.
void TestSlideshow::init()
{
    // The globals, the settings and the hooks are shared by the whole process, so they are brought
    // back to their start before the album is built and before any show reads them.
    ResetForTest();
    RecordShowHooks();
    m_album = std::make_unique<AlbumFixture>();
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    // The placeholder pictures lie in the album's root, where the show picks them up: error.jpg
    // for an item that cannot be shown and Word.jpg for a document. Without them those tests would
    // find no picture in the cell.
    for (const char *name : {"error.jpg", "Word.jpg", "Audio.png"})
        QVERIFY(QFile::copy(shipped(QLatin1String(name)), m_album->path(QLatin1String(name))));
    m_path = m_album->addPath(QStringLiteral("Pics/"));
    // Many tests write the ids as plain numbers: Alpha is 1 and Beta 2, and the subjects One, Two
    // and Zed are 1, 2 and 3. That holds because the rows are added to an empty album in just this
    // order; a new album or subject belongs after them.
    const qint32 alpha = m_album->addAlbum(QStringLiteral("Alpha"));
    const qint32 beta = m_album->addAlbum(QStringLiteral("Beta"));
    const qint32 one = m_album->addSubject(alpha, QStringLiteral("One"), m_path);
    const qint32 two = m_album->addSubject(beta, QStringLiteral("Two"), m_path);
    const qint32 zed = m_album->addSubject(beta, QStringLiteral("Zed"), m_path);
    struct Row
    {
        qint32 album, subject;
        const char *name;
        // nullptr stands for a row without notes. It is told apart from the three blanks of
        // a03.jpg, which are stored as they are and must be treated by the show as no notes.
        const char *notes;
    };
    const Row rows[] = {{alpha, one, "a01.jpg", nullptr},
                        {alpha, one, "a02.jpg", "Harbour at dawn"},
                        {alpha, one, "a03.jpg", "   "},
                        {alpha, one, "a04.jpg", nullptr},
                        {alpha, one, "a05.jpg", nullptr},
                        {alpha, one, "a06.jpg", "Last of the first"},
                        {beta, two, "b01.jpg", nullptr},
                        {beta, two, "b02.jpg", nullptr},
                        {beta, two, "b03.jpg", "Bridge"},
                        {beta, two, "b04.jpg", nullptr},
                        {beta, zed, "z01.jpg", nullptr},
                        {beta, zed, "z02.jpg", nullptr}};
    // The counter gives each row its date, time, number and colour: the first is 1 March 2004 at
    // 10:05:09 with number 1, the twelfth 12 March at 21:05:09. The hour is 9 + n, so beyond
    // fourteen rows the time would be invalid.
    int n = 0;
    for (const Row &row : rows) {
        ++n;
        const QString name = QLatin1String(row.name);
        m_ids[name] = m_album->addPhoto(row.album, row.subject, name, QDate(2004, 3, n), QTime(9 + n, 5, 9), m_path, n,
                                        row.notes ? QString::fromLatin1(row.notes) : QString());
        QVERIFY(writeColourPicture(picFolder() + name, n * 29));
    }
    // Playspeed counts tenths of a second: 25 makes 2500 ms and 700 makes 70000 ms, the delays
    // nextInterval() expects for these two pictures. The other ten keep the pace of the settings.
    setPlayspeed(m_ids[QStringLiteral("a04.jpg")], 25);
    setPlayspeed(m_ids[QStringLiteral("a05.jpg")], 700);
    // The fixture collects its errors, so this second check covers all the rows added since the
    // first one.
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
}

// Runs after every row, also after a failed one. The show goes first, while its album, hooks and
// main window still exist; each thing it uses is taken down after it.
void TestSlideshow::cleanup()
{
    m_show.reset();
    // The global pointer is cleared before the window it points to is destroyed, so no code run in
    // between can follow it to a dead object.
    MainForm = nullptr;
    m_mainStandIn.reset();
    m_dropMenu.reset();
    RestoreShowHooks();
    m_album.reset();
    // The next row's album hands out its ids anew, so none of the old ones may be found under a
    // file name.
    m_ids.clear();
}

// Creates, shows and activates the show, and keeps it in m_show, which owns it: the pointer
// returned is good until cleanup() or the next m_show.reset(). The flags and settings that a test
// wants the show to start with must be set before this call.
frmSSPhoto *TestSlideshow::startShow()
{
    // The new show is constructed before the assignment destroys an old one. A test that starts a
    // second show therefore resets m_show first, so that two shows do not overlap and the old
    // one's ending does not undo what the new one set up.
    m_show = std::make_unique<frmSSPhoto>();
    m_show->show();
    // Activation is called by hand because the window system may not send it, for example without
    // a window manager. Should it come as well, it changes nothing, as firstTick() shows.
    m_show->Form_Activate();
    return m_show.get();
}

// Runs one step of the show at once, without waiting for the interval. Firing fails when the timer
// is disabled. The check then leaves this helper only: the failure is recorded, but the calling
// test goes on with its next line.
void TestSlideshow::tick()
{
    QVERIFY2(FireTimer(m_show.get(), QStringLiteral("Timer1")), "the show's timer is off");
}

// Waits for the pictures on show to be read (their headers come on a worker) and decoded, the
// show's own ticks held back.
void TestSlideshow::settle()
{
    // The timer keeps running but its signals reach nobody, so the waiting below, which runs the
    // event loop, cannot move the show to another item. Ticks that fall in this time are dropped,
    // not queued; the blocker lifts itself when the function returns.
    const QSignalBlocker hold(m_show->Timer1);
    // The search takes in the pattern views behind the cells as well as the item views, so a test
    // that grabs the window afterwards sees both finished.
    const QList<ImageView *> views = m_show->findChildren<ImageView *>();
    for (ImageView *view : views)
        QTRY_VERIFY(!view->loading() && !view->decodePending());
    // What the finished reads and decodes posted to the window (their showing) is handled.
    QCoreApplication::processEvents();
}

// Waits for a signal from a player without letting the show step by itself. The count is looked at
// first, because QSignalSpy::wait() waits for a new signal and would run into its time limit when
// the one wanted has already come.
bool TestSlideshow::waitHeld(QSignalSpy &spy, int ms)
{
    const QSignalBlocker hold(m_show->Timer1);
    return spy.count() > 0 || spy.wait(ms);
}

// Writes the seven keys that name the item a show begins with. Names and ids are saved together,
// since the show can look for the item by either when one of them no longer fits;
// savedStartPoint() runs through those cases.
void TestSlideshow::saveStartPoint(const QString &section, const StartPoint &start)
{
    SaveSetting(section, QStringLiteral("SSAlbum"), start.album);
    SaveSetting(section, QStringLiteral("SSSubject"), start.subject);
    SaveSetting(section, QStringLiteral("SSFileName"), start.file);
    SaveSetting(section, QStringLiteral("SSAlbumID"), QString::number(start.albumID));
    SaveSetting(section, QStringLiteral("SSSubjectID"), QString::number(start.subjectID));
    SaveSetting(section, QStringLiteral("SSPhotoID"), QString::number(start.photoID));
    SaveSetting(section, QStringLiteral("SSAlbumLvl"), start.level);
}

void TestSlideshow::setPlayspeed(qint32 photoID, const QVariant &tenths)
{
    // An id that is not in the table updates no row and reports nothing, so callers take the id
    // from m_ids.
    FixtureExecute(m_album->db(), QStringLiteral("UPDATE Photo SET Playspeed = ? WHERE PhotoID = ?"), {tenths, photoID});
}

// ---- tables -------------------------------------------------------------------------------

void TestSlideshow::grid_data()
{
    // Sizes are in twips, 15 to a pixel: the last row's 38400 x 21600 is a screen of 2560 x 1440.
    // The style picks the number of cells, and lastFrame is the lower right cell, whose place also
    // tells that the steps between the cells add up.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<bool>("captionLine");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cellWidth");
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<TwipRect>("lastFrame");

    // A margin of 60 lies on each side, so the width is 12000 - 120 = 11880. The caption line
    // takes 240 from the height: 9000 - 240 - 120 = 8640.
    QTest::newRow("one item, caption") << 12000 << 9000 << 0 << false << true << 1 << 1 << 1 << 11880 << 8640
                                       << TwipRect{60, 60, 11880, 8640};
    // Two columns have three margins: (12000 - 3 x 60) / 2 = 5910. The second cell starts at 60 +
    // 5910 + 60 = 6030, and without a caption the height is 9000 - 120 = 8880.
    QTest::newRow("two items, no caption") << 12000 << 9000 << 1 << false << false << 2 << 2 << 1 << 5910 << 8880
                                           << TwipRect{6030, 60, 5910, 8880};
    // The caption is taken off before the rows are shared out: (9000 - 240 - 3 x 60) / 2 = 4290,
    // so the lower row starts at 60 + 4290 + 60 = 4410.
    QTest::newRow("2 x 2, caption") << 12000 << 9000 << 2 << false << true << 4 << 2 << 2 << 5910 << 4290
                                    << TwipRect{6030, 4410, 5910, 4290};
    QTest::newRow("3 x 2") << 12000 << 9000 << 3 << false << false << 6 << 3 << 2 << 3920 << 4410
                           << TwipRect{8020, 4530, 3920, 4410};
    // The width of 12010 is chosen to leave a half: (12010 - 5 x 60) / 4 = 2927.5, which goes to
    // the even 2928. The last cell's left edge is reckoned from the rounded width: 60 + 3 x 2988 =
    // 9024.
    QTest::newRow("4 x 2, halves to even") << 12010 << 9000 << 4 << false << false << 8 << 4 << 2 << 2928 << 4410
                                           << TwipRect{9024, 4530, 2928, 4410};
    // Stretching drops the margins, so the cells are plain halves of 12000 and 9000 and the last
    // one starts exactly where the first one ends, at 6000, 4500.
    QTest::newRow("stretched cells touch") << 12000 << 9000 << 2 << true << false << 4 << 2 << 2 << 6000 << 4500
                                           << TwipRect{6000, 4500, 6000, 4500};
    // Seven columns leave (12000 - 8 x 60) / 7 = 1645.7, rounded to 1646, and five rows under the
    // caption leave (9000 - 240 - 6 x 60) / 5 = 1680. The cells grow beyond the nominal 1440 so
    // that they fill the screen.
    QTest::newRow("thumbnails 1440") << 12000 << 9000 << 5 << false << true << 35 << 7 << 5 << 1646 << 1680
                                     << TwipRect{10296, 7020, 1646, 1680};
    QTest::newRow("thumbnails 4320") << 12000 << 9000 << 9 << false << false << 4 << 2 << 2 << 5910 << 4410
                                     << TwipRect{6030, 4530, 5910, 4410};
    // A full-screen cell of a 2560 x 1440 screen is wider than 16-bit twips go.
    QTest::newRow("2560 pixels wide") << 38400 << 21600 << 0 << false << true << 1 << 1 << 1 << 38280 << 21240
                                      << TwipRect{60, 60, 38280, 21240};
}

void TestSlideshow::grid()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, style);
    QFETCH(bool, stretch);
    QFETCH(bool, captionLine);
    ShowScreenChoices choices;
    choices.ShowStyleIdx = qint16(style);
    choices.ShowStretch = stretch;
    choices.CaptionLine = captionLine;
    const ShowGrid grid = ComputeShowGrid(width, height, choices);
    QTEST(int(grid.ItemsPerScreen), "items");
    QTEST(int(grid.GridColumns), "columns");
    QTEST(int(grid.GridRows), "rows");
    QTEST(int(grid.GridCellWidth), "cellWidth");
    QTEST(int(grid.GridCellHeight), "cellHeight");
    // There must be a frame for each item, since the show indexes the frames by cell number; the
    // next line's last() also needs the list not to be empty.
    QCOMPARE(grid.Frames.size(), grid.ItemsPerScreen);
    QTEST(grid.Frames.last(), "lastFrame");
    // The slot is the part of the cell left to the picture, inside a second margin: 60 on each
    // side, or nothing when stretched. The first row's slot is thus 11880 - 120 = 11760 wide.
    const int m = stretch ? 0 : 60;
    QCOMPARE(grid.SlotWidth, grid.GridCellWidth - 2 * m);
    QCOMPARE(grid.SlotHeight, grid.GridCellHeight - 2 * m);
    if (captionLine) {
        QCOMPARE(grid.CaptionHeight, 240);
        // The caption starts 120 from the left and keeps the full window width, so its right end
        // runs 120 past the window.
        QCOMPARE(grid.Caption, (TwipRect{120, height - 240, width, 240}));
        // This narrow field starts 240 left of the window and is 360 wide, so it ends at 120, just
        // where the caption begins.
        QCOMPARE(grid.CursorSink, (TwipRect{-240, height - 240, 360, 240}));
        // The parking place of the pointer is left of the window and 260 below its bottom edge, so
        // it lies outside the show's picture.
        QCOMPARE(grid.PointerPark, QPoint(-240, height + 260));
    } else {
        QCOMPARE(grid.CaptionHeight, 0);
    }
}

void TestSlideshow::caption_data()
{
    // The first four columns switch the parts of the caption on; the rest is the input. The
    // expected texts keep their blanks, also the one at the end, because the parts bring their own
    // separators.
    QTest::addColumn<bool>("album");
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("seq");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("picName");
    QTest::addColumn<QVariant>("seqNo");
    QTest::addColumn<QString>("expected");

    const QString dmy = QStringLiteral("dd.mm.yyyy");
    // Every part on: the album and the subject joined by a dash, a bar, the name without its
    // ending, the number and the date. The time is set to 14:05:09 in caption(), which is written
    // on the twelve-hour clock as 02:05:09pm.
    QTest::newRow("all four") << true << true << true << true << dmy << "Beach.jpg" << QVariant(12)
                              << "Trips - Spain | Beach SeqNo=12 (03.03.2004 02:05:09pm) ";
    QTest::newRow("album alone") << true << false << false << false << dmy << "Beach.jpg" << QVariant(12)
                                 << "Trips - Spain";
    // The name is what stands before the first dot. Without a dot it adds nothing, and the bar in
    // front of it is left out too.
    QTest::newRow("name without a dot") << true << true << false << false << dmy << "Beach" << QVariant(12)
                                        << "Trips - Spain";
    QTest::newRow("first dot ends the name") << false << true << false << false << dmy << "a.b.jpg" << QVariant()
                                             << "a";
    QTest::newRow("month spelt out") << false << false << true << false << "mmmm dd, yyyy" << "Beach.jpg"
                                     << QVariant() << "(March 03, 2004 02:05:09pm) ";
    // A missing number leaves the label with nothing after the equals sign. The blanks around it
    // stay, since they belong to the label and not to the number.
    QTest::newRow("no number") << false << false << false << true << dmy << "Beach.jpg" << QVariant()
                               << " SeqNo= ";
}

void TestSlideshow::caption()
{
    QFETCH(bool, album);
    QFETCH(bool, file);
    QFETCH(bool, date);
    QFETCH(bool, seq);
    QFETCH(QString, format);
    QFETCH(QString, picName);
    QFETCH(QVariant, seqNo);
    // The values are filled in by position, so this line depends on the order of the fields in
    // CaptionParts: four switches, then the date format.
    const CaptionParts parts{album, file, date, seq, format};
    CaptionRow row;
    row.AlbumName = StoredName(QStringLiteral("Trips"));
    row.SubjectName = StoredName(QStringLiteral("Spain"));
    row.PicName = StoredName(picName);
    row.SeqNo = seqNo;
    row.PicDate = QDate(2004, 3, 3);
    row.PicTime = QTime(14, 5, 9);
    QTEST(ShowCaption(parts, row), "expected");
}

void TestSlideshow::notesShare_data()
{
    // The position says on which side of the picture the notes stand: 1 left, 2 right, 3 top, 4
    // bottom. The notes take one n-th of the cell, and the expected rectangle is what remains for
    // the picture.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("n");
    QTest::addColumn<TwipRect>("expected");
    // One rectangle: Left 60, Top 60, Width 4000, Height 3001; m = 60.
    QTest::newRow("left") << 1 << 4 << TwipRect{1120, 60, 2880, 3001};
    // With n = 4 the notes take 1000 of 4000, and two margins of 60 go between them: 4000 - 1000 -
    // 120 = 2880. Notes on the right leave the left edge at 60; on the left they push it to 60 +
    // 1000 + 60 = 1120.
    QTest::newRow("right") << 2 << 4 << TwipRect{60, 60, 2880, 3001};
    // A quarter of 3001 is 750.25, so the picture starts at 60 + 750.25 + 60, rounded to 870. Its
    // height is 2250.75 - 60 = 2190.75, rounded to 2191.
    QTest::newRow("top, halves to even") << 3 << 4 << TwipRect{60, 870, 4000, 2191};
    // With the notes below, the top stays where it is and the height is three quarters of 3001,
    // 2250.75, rounded to 2251.
    QTest::newRow("bottom, halves to even") << 4 << 4 << TwipRect{60, 60, 4000, 2251};
    // Without a position, and in the row below with a share of 0, the rectangle comes back
    // unchanged. The picture then has the cell to itself.
    QTest::newRow("no position") << 0 << 4 << TwipRect{60, 60, 4000, 3001};
    QTest::newRow("no share") << 1 << 0 << TwipRect{60, 60, 4000, 3001};
}

void TestSlideshow::notesShare()
{
    QFETCH(int, position);
    QFETCH(int, n);
    QTEST(NotesShare(TwipRect{60, 60, 4000, 3001}, qint16(position), qint16(n), 60), "expected");
}

void TestSlideshow::booleanKeys_data()
{
    // Each row pairs the stored text with a default that differs from the expected value wherever
    // the text decides, so that a reader which merely returned its default would fail.
    QTest::addColumn<QString>("value"); // "<missing>" for none
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("-1") << "-1" << false << true;
    QTest::newRow("True") << "True" << false << true;
    QTest::newRow("false, any case") << "false" << true << false;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("missing") << "<missing>" << true << true;
    // A text that is neither a number nor true or false counts like a missing key, and the default
    // stands.
    QTest::newRow("no Boolean") << "yes" << true << true;
    QTest::newRow("empty") << "" << false << false;
}

void TestSlideshow::booleanKeys()
{
    QFETCH(QString, value);
    QFETCH(bool, defaultValue);
    // The marker means that the key is left unsaved. The value is written as "ScreenSaver" and
    // "SSVoice" and read back in lower case, so the names of sections and keys have to match in
    // any case.
    if (value != QLatin1String("<missing>"))
        SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSVoice"), value);
    QTEST(ShowKeys::readBool(QStringLiteral("screensaver"), QStringLiteral("ssvoice"), defaultValue), "expected");
}

// ---- the start and the pace -------------------------------------------------------------

void TestSlideshow::nextInterval_data()
{
    // Three rules meet here. Within a screen the next cell follows after 50 ms; after its last
    // cell a picture's own Playspeed counts, times 100 ms; otherwise it is the seconds per screen
    // times 1000, plus 20.
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("secondsPerScreen");
    QTest::addColumn<int>("interval");
    QTest::newRow("within a screen") << 2 << "a01.jpg" << "2" << 50;
    QTest::newRow("after the last cell, Playspeed 25") << 0 << "a04.jpg" << "2" << 2500;
    // A fraction of a second counts: 0.5 x 1000 + 20 = 520.
    QTest::newRow("SecondsPerScreen 0.5") << 0 << "a01.jpg" << "0.5" << 520;
    // The extra 20 ms keep the timer from getting an interval of 0, with which it would fire
    // whenever the event loop is idle.
    QTest::newRow("SecondsPerScreen 0") << 0 << "a01.jpg" << "0" << 20;
    QTest::newRow("Playspeed 700, no ceiling") << 0 << "a05.jpg" << "2" << 70000;
    // Nothing is stored, and the show takes 2 seconds: 2 x 1000 + 20 = 2020. Other tests that save
    // no pace count on this interval too.
    QTest::newRow("default seconds per screen") << 0 << "a01.jpg" << "<missing>" << 2020;
}

void TestSlideshow::nextInterval()
{
    QFETCH(int, style);
    QFETCH(QString, first);
    QFETCH(QString, secondsPerScreen);
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), first, 1, 1, m_ids[first]});
    // Styles 0 to 4 are stored in this key alone: 0 is one item a screen, so one tick completes
    // it, and 2 is four items, so one tick leaves it unfinished.
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QString::number(style));
    if (secondsPerScreen != QLatin1String("<missing>"))
        SaveSetting(section, QStringLiteral("SSDsplySpeed"), secondsPerScreen);
    frmSSPhoto *show = startShow();
    // One tick shows the first item and then sets the interval for the next, so what is read below
    // is the pace after that item.
    tick();
    QCOMPARE(show->ShowFileName, first);
    QTEST(show->Timer1->interval(), "interval");
    QVERIFY(show->Timer1->isEnabled());
    QVERIFY(show->ShowRunning);
}

void TestSlideshow::firstTick_data()
{
    QTest::addColumn<bool>("fromAlbum");
    QTest::addColumn<int>("interval");
    QTest::newRow("album") << true << 400;
    QTest::newRow("screen saver") << false << 100;
}

void TestSlideshow::firstTick()
{
    QFETCH(bool, fromAlbum);
    // The two flags say who started the show, and they exclude each other: the album's slide show
    // or the screen saver. Both are set, so that neither keeps a value from elsewhere.
    SlideFromAlbum = fromAlbum;
    ScreenSaverRun = !fromAlbum;
    frmSSPhoto *show = startShow();
    QVERIFY(ShowTimerStarted);
    QVERIFY(show->Timer1->isEnabled());
    QTEST(show->Timer1->interval(), "interval");
    QVERIFY(!show->FirstActivation);
    // A later activation (the hot-key menu has closed) leaves the timer alone.
    show->Timer1->setEnabled(false);
    // 1234 is an interval the show does not use by itself. Finding it unchanged after the second
    // activation shows that the activation did not touch the timer.
    show->Timer1->setInterval(1234);
    show->Form_Activate();
    QVERIFY(!show->Timer1->isEnabled());
    QCOMPARE(show->Timer1->interval(), 1234);
}

void TestSlideshow::startsWhenShown_data()
{
    QTest::addColumn<bool>("fromAlbum");
    QTest::addColumn<int>("interval");
    QTest::newRow("album") << true << 400;
    QTest::newRow("screen saver") << false << 100;
}

// Shown and never activated (no window manager, a saver started in the background): the show
// covers its screen and its tick is started; an activation that comes later starts no
// second one.
void TestSlideshow::startsWhenShown()
{
    QFETCH(bool, fromAlbum);
    QFETCH(int, interval);
    SlideFromAlbum = fromAlbum;
    ScreenSaverRun = !fromAlbum;
    m_show = std::make_unique<frmSSPhoto>();
    frmSSPhoto *show = m_show.get();
    // The constructor must not start the timer: a tick before the window is shown would work with
    // cells that are not laid out yet.
    QVERIFY(!show->Timer1->isEnabled());
    show->show();
    QVERIFY(show->FirstActivation); // no activation has run
    QVERIFY(ShowTimerStarted);
    QVERIFY(show->Timer1->isEnabled());
    QCOMPARE(show->Timer1->interval(), interval);
    // The geometry is compared with the whole screen, not with the part free of panels, since the
    // show covers those as well.
    QCOMPARE(show->geometry(), show->screen()->geometry());
    QVERIFY(show->windowState() & Qt::WindowFullScreen);

    // The tick has run and re-armed the timer its own way; then the window is activated.
    show->Timer1->setEnabled(false);
    show->Timer1->setInterval(1234);
    // The first activation comes late here. It still clears FirstActivation, but finds the show
    // started and leaves the timer as the tick set it.
    show->Form_Activate();
    QVERIFY(!show->FirstActivation);
    QVERIFY(!show->Timer1->isEnabled());
    QCOMPARE(show->Timer1->interval(), 1234);
}

void TestSlideshow::startPausedShowsOneItem()
{
    SlideFromAlbum = true;
    ContinueInWindow = true; // the album's key F with its own advance off
    AutoPlayWasOn = false;
    AlbumView.Pos.SelLevel = QStringLiteral("S");
    // The album's place is given without any saved start point. The names and the ids below must
    // tell of the same photo, and SelLevel "S" limits the show to its subject.
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Alpha"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("One"));
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("a02.jpg"));
    AlbumView.Pos.SelAlbumID = 1;
    AlbumView.Pos.SelSubjectID = 1;
    AlbumView.Pos.SelPhotoID = m_ids[QStringLiteral("a02.jpg")];
    frmSSPhoto *show = startShow();
    // A show handed over with the album's advance off is to stand on one picture. The start notes
    // this; the timer is still on for a single tick, which shows the picture and then stays off.
    QVERIFY(show->StartPaused);
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a02.jpg"));
    QVERIFY(!show->Timer1->isEnabled());
    QVERIFY(!show->ShowRunning);
}

void TestSlideshow::section_data()
{
    QTest::addColumn<bool>("fromAlbum");
    QTest::addColumn<QString>("sameSS"); // "<missing>" for none
    QTest::addColumn<QString>("section");
    // The album's show leaves the screen saver's section only for a stored 0. A missing key and a
    // text that is no number both count as "the same settings", and for the screen saver itself
    // the key has no effect.
    QTest::newRow("album, SSSameSS missing") << true << "<missing>" << "ScreenSaver";
    QTest::newRow("album, SSSameSS 1") << true << "1" << "ScreenSaver";
    QTest::newRow("album, SSSameSS 0") << true << "0" << "SlideShow";
    QTest::newRow("album, SSSameSS not a number") << true << "x" << "ScreenSaver";
    QTest::newRow("screen saver, SSSameSS 0") << false << "0" << "ScreenSaver";
}

void TestSlideshow::section()
{
    QFETCH(bool, fromAlbum);
    QFETCH(QString, sameSS);
    QFETCH(QString, section);
    SlideFromAlbum = fromAlbum;
    ScreenSaverRun = !fromAlbum;
    // With this key at 0 the album's show takes its look from a settings section rather than from
    // the album window, so that the choice between the two sections becomes visible.
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    if (sameSS != QLatin1String("<missing>"))
        SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameSS"), sameSS);
    // Each section asks for its own screen; the section's name is read in any case.
    SaveSetting(QStringLiteral("SCREENSAVER"), QStringLiteral("VwSizeIdx2"), QStringLiteral("1"));
    SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("VwSizeIdx2"), QStringLiteral("2"));
    // The style is the sum of the two keys: 2 + 1 = 3, which makes six items a screen. The other
    // section's single 1 gives two items, so the number of cells tells which section was read.
    SaveSetting(QStringLiteral("Slideshow"), QStringLiteral("VwSizeIdx3"), QStringLiteral("1"));
    frmSSPhoto *show = startShow();
    QCOMPARE(show->ShowSection, section);
    QCOMPARE(int(show->ShowStyleIdx), section == QLatin1String("SlideShow") ? 3 : 1);
    QCOMPARE(int(show->ItemsPerScreen), section == QLatin1String("SlideShow") ? 6 : 2);
}

void TestSlideshow::albumModeStart_data()
{
    QTest::addColumn<bool>("lastCellSelected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last cell selected: the page's first item") << true << "b01.jpg";
    QTest::newRow("another cell: the album's current item") << false << "b03.jpg";
}

void TestSlideshow::albumModeStart()
{
    QFETCH(bool, lastCellSelected);
    SlideFromAlbum = true;
    // Both places are set up below, the current item b03.jpg and the page's first item b01.jpg.
    // This flag alone decides which of them the show begins with.
    LastCellSelected = lastCellSelected;
    AlbumView.Pos.SelLevel = QStringLiteral("A");
    AlbumView.Pos.VwSequence = OrderByPicName;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beta"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Two"));
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("b03.jpg"));
    AlbumView.Pos.SelAlbumID = 2;
    AlbumView.Pos.SelSubjectID = 2;
    AlbumView.Pos.SelPhotoID = m_ids[QStringLiteral("b03.jpg")];
    SetViewCurrent(AlbumView.PageAlbumName, QStringLiteral("Beta"));
    SetViewCurrent(AlbumView.PageSubjectName, QStringLiteral("Two"));
    SetViewCurrent(AlbumView.PagePicName, QStringLiteral("b01.jpg"));
    SetViewCurrent(AlbumView.PageAlbumID, 2);
    SetViewCurrent(AlbumView.PageSubjectID, 2);
    SetViewCurrent(AlbumView.PagePhotoID, m_ids[QStringLiteral("b01.jpg")]);
    AlbumView.FrameColor = 0x00FF00;
    AlbumView.BColor = 0x0000FF;
    // The album's pace is in milliseconds, the show's in seconds: 3000 becomes 3.0, and the
    // interval after the picture is 3000 + 20 = 3020.
    DslySpeed = 3000;
    frmSSPhoto *show = startShow();
    QCOMPARE(show->ShowSection, QStringLiteral("ScreenSaver"));
    QCOMPARE(show->ShowLevel, QStringLiteral("A"));
    QCOMPARE(show->ShowFrameColor, 0x00FF00);
    QCOMPARE(show->ShowBackColor(), 0x0000FF);
    QCOMPARE(show->SecondsPerScreen, 3.0f);
    // The start has only chosen the item. Its name and its picture are set by the first tick, so
    // they are checked after it.
    tick();
    QTEST(show->ShowFileName, "expected");
    QCOMPARE(show->Timer1->interval(), 3020);
    QVERIFY(show->SImage.at(0)->fileName().endsWith(show->ShowFileName));
}

void TestSlideshow::albumModeReadsTicks_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<bool>("captionAlbum");
    QTest::addColumn<bool>("fileDetails");
    QTest::addColumn<bool>("dmy");
    QTest::addColumn<int>("videoZoom");
    // Without a main window there are no menu items to read: the caption parts are all off and the
    // zoom stays at 1. The show must start all the same.
    QTest::newRow("no main window") << QStringList() << false << false << false << 1;
    // The zoom items do not map to their own numbers: item 1 means fit and gives 99, item 3 gives
    // 2 and item 4 gives 3.
    QTest::newRow("album name, fit") << QStringList{"Opt_Alb_Fle_Tbr_Frame_0", "Video_ZoomX_1"} << true << false
                                     << false << 99;
    QTest::newRow("file details, day first, 200 %")
        << QStringList{"Opt_Alb_Fle_Tbr_Frame_1", "Opt_Date_DMY", "Video_ZoomX_3"} << false << true << true << 2;
    // Items 1 and 4 are ticked together, which the menu would normally not allow. The show goes
    // through them in order, so the later one decides and the zoom is 3.
    QTest::newRow("the last zoom ticked wins") << QStringList{"Video_ZoomX_1", "Video_ZoomX_4"} << false << false
                                               << false << 3;
}

void TestSlideshow::albumModeReadsTicks()
{
    QFETCH(QStringList, ticked);
    // An empty list leaves MainForm null. That is a case of its own: a main window with nothing
    // ticked would not cover it.
    if (!ticked.isEmpty()) {
        // The main window's and the popup window's items, by the names the program gives them.
        m_mainStandIn = std::make_unique<StandInMainWindow>();
        MainForm = m_mainStandIn.get();
        m_dropMenu = std::make_unique<frmDropMenu>();
        const QMap<QString, QAction *> all{
            {QStringLiteral("Opt_Alb_Fle_Tbr_Frame_0"), m_mainStandIn->menuItem(MainWindow::ItemArray::ShowOptions, 0)},
            {QStringLiteral("Opt_Alb_Fle_Tbr_Frame_1"), m_mainStandIn->menuItem(MainWindow::ItemArray::ShowOptions, 1)},
            {QStringLiteral("Opt_Date_DMY"), m_mainStandIn->menuItem(MainWindow::Item::DateDMY)},
            {QStringLiteral("Video_ZoomX_1"), m_dropMenu->movieZoomItem(1)},
            {QStringLiteral("Video_ZoomX_3"), m_dropMenu->movieZoomItem(3)},
            {QStringLiteral("Video_ZoomX_4"), m_dropMenu->movieZoomItem(4)},
        };
        // Every item is set, also the ones not wanted, so the outcome does not depend on which of
        // them the windows tick when they are created.
        for (auto it = all.begin(); it != all.end(); ++it)
            SetTicked(it.value(), ticked.contains(it.key()));
    }
    SlideFromAlbum = true;
    frmSSPhoto *show = startShow();
    QTEST(show->CaptionAlbum, "captionAlbum");
    QTEST(show->CaptionFileName, "fileDetails");
    QTEST(show->CaptionDate, "fileDetails");
    QTEST(show->CaptionSeqNo, "fileDetails");
    QTEST(show->ShowDateDMY, "dmy");
    QTEST(int(show->ShowSlot.VideoZoom), "videoZoom");
}

void TestSlideshow::savedStartPoint_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("photoID"); // -1: the file's own
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("expected");
    QTest::newRow("found") << "Beta" << "Two" << "b03.jpg" << -1 << "S" << "b03.jpg";
    // The subject saved is Zed, but the level is "A", so the search falls back on the whole album
    // Beta. Its first item is b01.jpg, which belongs to the subject Two.
    QTest::newRow("file gone: the album's first item") << "Beta" << "Zed" << "gone.jpg" << 999 << "A" << "b01.jpg";
    // No album called Gamma exists and id 999 is no photo, so neither names nor ids lead anywhere.
    // The show reopens its scope and begins with a01.jpg.
    QTest::newRow("album gone too: the reopened scope's item") << "Gamma" << "Old" << "gone.jpg" << 999 << "S"
                                                               << "a01.jpg";
    QTest::newRow("no album name: all albums from the first") << "" << "" << "" << 0 << "S" << "a01.jpg";
}

void TestSlideshow::savedStartPoint()
{
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(QString, file);
    QFETCH(int, photoID);
    QFETCH(QString, level);
    ScreenSaverRun = true;
    // The ids match the names where the names exist: Beta is 2 and Two is 2. Any other album gets
    // 7, an id no album has, and any other subject gets 3, which is Zed's.
    saveStartPoint(QStringLiteral("ScreenSaver"),
                   {album, subject, file, album == QLatin1String("Beta") ? 2 : 7, subject == QLatin1String("Two") ? 2 : 3,
                    photoID < 0 ? m_ids[file] : photoID, level});
    frmSSPhoto *show = startShow();
    QVERIFY(!show->NoStartItem());
    tick();
    QTEST(show->ShowFileName, "expected");
    // A lost start point is an ordinary case. The show has to find another item without a message
    // box, which would stand unanswered on an unattended screen.
    for (const ModalRequest &request : ModalSeam::history())
        QVERIFY2(request.kind != QLatin1String("msg"), qPrintable(request.text));
}

void TestSlideshow::noStartItem_data()
{
    QTest::addColumn<QString>("emptied"); // the tables emptied first
    QTest::addColumn<bool>("savedPoint");
    QTest::addColumn<bool>("fromAlbum");
    QTest::newRow("no photos") << "Photo" << false << false;
    QTest::newRow("no photos, no albums") << "Photo AlbumSubjectID" << false << false;
    QTest::newRow("no photos, saved start point") << "Photo" << true << false;
    QTest::newRow("everything filtered out") << "" << false << false;
    QTest::newRow("everything filtered out, saved start point") << "" << true << false;
    QTest::newRow("album's show, no photos, no albums") << "Photo AlbumSubjectID" << false << true;
}

// Nothing to show: the show's own screen with one plain line, and no engine message.
void TestSlideshow::noStartItem()
{
    QFETCH(QString, emptied);
    QFETCH(bool, savedPoint);
    QFETCH(bool, fromAlbum);
    // The column holds table names separated by blanks. Skipping empty parts makes an empty column
    // mean that no table is touched, and the filter below then empties the show instead.
    for (const QString &table : emptied.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM ") + table);
    if (emptied.isEmpty()) {
        AlbumView.Filter.F_PicNameOn = true;
        AlbumView.Filter.F_PicNameStr = QStringLiteral("nothing like it");
    }
    if (savedPoint)
        saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Beta"), QStringLiteral("Two"),
                                                       QStringLiteral("b02.jpg"), 2, 2, m_ids[QStringLiteral("b02.jpg")]});
    // A message box would otherwise stop the test in its own event loop. Answered automatically it
    // still enters the history, where the loop below looks for it.
    ModalSeam::setAutoAnswer(true, 1);
    ScreenSaverRun = !fromAlbum;
    SlideFromAlbum = fromAlbum;
    frmSSPhoto *show = startShow();
    QVERIFY(show->NoStartItem());
    // The start leaves the timer on even with nothing to show, so one tick runs. It must leave the
    // cell empty and not arm the timer again.
    tick();
    QVERIFY(!show->Timer1->isEnabled());
    QVERIFY(show->SImage.at(0)->fileName().isEmpty());
    QVERIFY(show->SImage.at(0)->isHidden());
    for (const ModalRequest &request : ModalSeam::history())
        QVERIFY2(request.kind != QLatin1String("msg"), qPrintable(request.text));
    auto *line = show->findChild<QLabel *>(QStringLiteral("lblNoPictures"));
    QVERIFY(line);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), QStringLiteral("No pictures to show"));
    QVERIFY(show->rect().contains(line->geometry()));
    // One row is enough for the picture, since the screen looks the same for the others.
    if (QTest::currentDataTag() == QLatin1String("no photos, no albums"))
        SaveScreenshot(show, QStringLiteral("show-no-pictures"));
    if (fromAlbum) {
        // From the album Esc leaves the window; the album goes on.
        QTest::keyClick(show, Qt::Key_Escape);
        QVERIFY(EndProgramCalls().isEmpty());
        return;
    }
    QVERIFY(EndProgramCalls().isEmpty());
    // A key ends the show, and with it the screen saver.
    QTest::keyClick(show, Qt::Key_Space);
    // The list holds each call with its exit code, so this checks both that the program's end was
    // asked once and that it was asked with code 0.
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    QVERIFY(!show->isVisible());
}

// The album's photo table cannot be read: the show has nothing to start on, and the user is
// told why in one box that names what could not be read.
void TestSlideshow::unreadableAlbumIsSaid()
{
    // A dropped table differs from an emptied one: the query itself fails. noStartItem() covers
    // the empty table, where no message may appear.
    FixtureExecute(m_album->db(), QStringLiteral("DROP TABLE Photo"));
    ModalSeam::setAutoAnswer(true, 1);
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    frmSSPhoto *show = startShow();
    QVERIFY(show->NoStartItem());
    const QStringList said = ModalTextsOf(QStringLiteral("msg"));
    // Exactly one box: the failure may be met at several steps of the start, but the user is to be
    // told once.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().contains(QLatin1String("'Photo'")), qPrintable(said.first()));
}

void TestSlideshow::lastItemWrapsToFirst()
{
    ScreenSaverRun = true;
    // z02.jpg is the last photo, and the start point's level is "S". The show therefore goes round
    // within the subject Zed and returns to z01.jpg, not to the album's or the database's first
    // item.
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Beta"), QStringLiteral("Zed"), QStringLiteral("z02.jpg"),
                                                   2, 3, m_ids[QStringLiteral("z02.jpg")]});
    frmSSPhoto *show = startShow();
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        tick();
        shown << show->ShowFileName;
    }
    QCOMPARE(shown, (QStringList{"z02.jpg", "z01.jpg", "z02.jpg"}));
}

void TestSlideshow::notesTakeTheirShare_data()
{
    // headerLate covers the two orders in which a picture and its notes can come: the header is
    // read on a worker, so it can arrive after the tick has laid out the cell.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("share");
    QTest::addColumn<bool>("headerLate"); // the picture's header comes after the tick has returned
    QTest::newRow("notes") << "a02.jpg" << true << false;
    QTest::newRow("notes, header late") << "a02.jpg" << true << true;
    QTest::newRow("blanks only") << "a03.jpg" << false << false;
    QTest::newRow("no notes") << "a01.jpg" << false << false;
    QTest::newRow("no notes, header late") << "a01.jpg" << false << true;
}

void TestSlideshow::notesTakeTheirShare()
{
    QFETCH(QString, file);
    QFETCH(bool, share);
    QFETCH(bool, headerLate);
    ScreenSaverRun = true;
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Alpha"), QStringLiteral("One"), file, 1, 1, m_ids[file]});
    // The picture's header is held on its worker until the tick has returned (a slow disk).
    const QString held = picFolder() + file;
    // The semaphore is shared by the watch, the guard and the test. The worker may still be inside
    // the watch when the test function has left, and the copy it holds keeps the semaphore alive.
    auto gate = std::make_shared<QSemaphore>();
    if (headerLate) {
        // The watch runs where headers are read and holds up just the one picture; comparing
        // QFileInfo objects matches the file even if the path is written differently. The wait
        // ends after 30 seconds, so a failed test does not leave the worker stuck.
        PictureDecoder::setHeaderWatch([held, gate](const QString &read, const QSize &) {
            if (QFileInfo(read) == QFileInfo(held))
                gate->tryAcquire(1, 30000);
        });
    }
    // A failed check returns from the middle of the test, so the clean-up sits in a guard. The
    // watch is removed first and the permits given after it, so that a reader still waiting goes
    // on and no new one waits.
    const auto unwatch = qScopeGuard([gate] {
        PictureDecoder::setHeaderWatch(nullptr);
        gate->release(10);
    });
    frmSSPhoto *show = startShow();
    QCOMPARE(show->NotesPosition, qint16(2)); // "SSDsplPos" 1: right
    tick();
    const ShowGrid &grid = show->Grid();
    QCOMPARE(show->ShowSlot.ResetEffect, share);
    const qint32 fullWidth = grid.GridCellWidth - 2 * grid.CellMargin;
    // The notes on the right take a quarter of the slot and two margins: three quarters of the
    // full width less 120. lrint rounds a half to the even number, as the layout does.
    QCOMPARE(show->ShowSlot.CellWidth, share ? qint32(std::lrint(0.75 * fullWidth - 120)) : fullWidth);
    QCOMPARE(show->ShowSlot.CellHeight, grid.GridCellHeight - 2 * grid.CellMargin);
    QTextEdit *notes = show->txtNotes.at(0);
    ImageView *picture = show->SImage.at(0);
    if (headerLate) {
        // The tick has returned while the header is still held back. Without this check the late
        // rows could pass without ever having been late.
        QVERIFY(picture->loading());
        // Nothing of the notes shows before the picture they go beside.
        QVERIFY(!notes->isVisible());
        gate->release();
        QTRY_VERIFY(!picture->loading() && !picture->isHidden());
    }
    QCOMPARE(notes->isVisible(), share);
    if (!share)
        return;
    QCOMPARE(notes->toPlainText(), QStringLiteral("Harbour at dawn"));
    // Beside the picture, on its right, within the cell's frame.
    const QRect frame = show->frame.at(0)->geometry();
    // The notes must stay inside the frame, or they would cover the neighbouring cell or the
    // caption.
    QVERIFY2(frame.contains(notes->geometry()), qPrintable(QStringLiteral("notes at %1,%2 %3x%4")
                                                                .arg(notes->x()).arg(notes->y())
                                                                .arg(notes->width()).arg(notes->height())));
    QVERIFY(notes->geometry().left() >= picture->geometry().right());
}

// ---- media hold the screen ----------------------------------------------------------------

void TestSlideshow::movieHoldsOneItemScreen()
{

    // a00.avi sorts before a01.jpg within the subject, so a01.jpg is what has to follow it.
    QVERIFY(QFile::copy(m_movie, picFolder() + QStringLiteral("a00.avi")));
    m_ids[QStringLiteral("a00.avi")] = m_album->addPhoto(1, 1, QStringLiteral("a00.avi"), QDate(2004, 1, 1), QTime(8, 0), m_path);
    ScreenSaverRun = true;
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a00.avi"),
                                                   1, 1, m_ids[QStringLiteral("a00.avi")]});
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a00.avi"));
    MediaView *player = show->MP1.at(0);
    // State 2 goes with a playing item: ItemPlaying holds the next item back, and MediaOnScreen
    // says that the present screen has a player on it.
    QCOMPARE(player->PlayState(), 2);
    QVERIFY(show->ItemPlaying);
    QVERIFY(show->MediaOnScreen);
    // The spy is set up before the waiting begins, while the two-second movie still plays, so its
    // end cannot be missed.
    QSignalSpy ended(player, &MediaView::EndOfStream);

    // While it plays, the tick waits in steps of 500 ms and shows nothing new.
    tick();
    QCOMPARE(show->Timer1->interval(), 500);
    QVERIFY(show->Timer1->isEnabled());
    QCOMPARE(show->ShowFileName, QStringLiteral("a00.avi"));
    // A second waiting tick shows that waiting repeats itself: each one arms the timer for another
    // 500 ms.
    tick();
    QCOMPARE(show->Timer1->interval(), 500);

    QVERIFY(waitHeld(ended, 60000));
    QVERIFY(!show->ItemPlaying);
    // The end of the movie only clears ItemPlaying. Moving on is the work of the next tick, which
    // then also sets the normal pace of 2020 ms.
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a01.jpg"));
    QCOMPARE(show->Timer1->interval(), 2020);
    QVERIFY(!show->MediaOnScreen);
}

void TestSlideshow::mediaPlayInTheShow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("movie");
    QTest::addColumn<bool>("stretch");

    QTest::newRow("today's movie") << "a00.mp4" << true << false;
    QTest::newRow("sound") << "a00.wav" << false << false;
    QTest::newRow("sound, stretched: the player fills the cell") << "a00.wav" << false << true;
}

// A movie plays in its cell; a sound plays with the sound picture on show, not a black box.
void TestSlideshow::mediaPlayInTheShow()
{
    QFETCH(QString, name);
    QFETCH(bool, movie);
    QFETCH(bool, stretch);
    if (stretch) {
        // Both keys are needed for a stretched screen. A stretched player fills the cell, which
        // makes it the case where a player could lie over the sound picture.
        SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSStretch"), QStringLiteral("True"));
        SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSFitting"), QStringLiteral("Stretch"));
    }
    QVERIFY(QFile::copy(movie ? m_mp4 : m_tune, picFolder() + name));
    m_ids[name] = m_album->addPhoto(1, 1, name, QDate(2004, 1, 1), QTime(8, 0), m_path);
    ScreenSaverRun = true;
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Alpha"), QStringLiteral("One"), name, 1, 1, m_ids[name]});
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, name);
    MediaView *player = show->MP1.at(0);
    // Checked before the state, so that a codec or sound problem reports the player's own text and
    // not just a wrong number.
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    QCOMPARE(player->PlayState(), 2);
    QVERIFY(show->ItemPlaying);
    if (movie) {
        QVERIFY(player->isVisible());
        // The size is known once the first picture has been decoded, some time after the tick, so
        // it is waited for. 160 is the width expected of the made movie.
        QTRY_COMPARE_WITH_TIMEOUT(player->imageSourceWidth(), 160, 20000);
        return;
    }
    ImageView *picture = show->SImage.at(0);
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->pixelSize(), QSize(160, 120)); // the sound picture's size
    settle();
    // What the picture view shows is what the screen shows there: nothing lies above it.
    const QImage shot = show->grab().toImage();
    const QImage own = picture->grab().toImage();
    const QRect area = picture->geometry();
    QVERIFY(area.width() > 20 && area.height() > 20);
    QCOMPARE(own.size(), area.size());
    int differing = 0;
    // Every fourth pixel in both directions is enough to find something lying above. Two pixels at
    // the border are left out, where a neighbouring edge might touch.
    for (int y = 2; y < area.height() - 2; y += 4) {
        for (int x = 2; x < area.width() - 2; x += 4) {
            if (shot.pixel(area.topLeft() + QPoint(x, y)) != own.pixel(x, y))
                ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

void TestSlideshow::turnedMovieStandsUpright_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<bool>("hevc");   // HEVC in QuickTime (.mov), else H.264 in MP4
    QTest::addColumn<bool>("fitted"); // "Fit" (the player takes the movie's own size) or stretched

    // Every turn a phone writes, in both of its containers.
    for (int degrees : {0, 90, 180, 270}) {
        // Four turns in two containers make eight rows. The two unturned ones show that a movie
        // without a turn is left as it is.
        QTest::addRow("H.264 mp4, turned %d", degrees) << degrees << false << true;
        QTest::addRow("HEVC mov, turned %d", degrees) << degrees << true << true;
    }
    QTest::newRow("H.264 mp4, turned 270, stretched") << 270 << false << false;
}

// A phone's portrait movie (its display matrix turns it) stands upright in the show: its
// frames are portrait and, where the player takes the movie's size, the player is portrait too.
void TestSlideshow::turnedMovieStandsUpright()
{
    QFETCH(int, degrees);
    QFETCH(bool, hevc);
    QFETCH(bool, fitted);
    QString error;
    const QString name = hevc ? QStringLiteral("a00.mov") : QStringLiteral("a00.mp4");
    // Making the movie needs encoders that a machine may not have. The row is then skipped with
    // the reason instead of failing.
    if (!MakeTurnedMovie(picFolder() + name, degrees, hevc, error))
        QSKIP(qPrintable(error));
    if (!fitted) {
        SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSStretch"), QStringLiteral("True"));
        SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSFitting"), QStringLiteral("Stretch"));
    }
    m_ids[name] = m_album->addPhoto(1, 1, name, QDate(2004, 1, 1), QTime(8, 0), m_path);
    ScreenSaverRun = true;
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Alpha"), QStringLiteral("One"), name, 1, 1, m_ids[name]});
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, name);
    MediaView *player = show->MP1.at(0);
    QVERIFY(show->ItemPlaying);
    // A failed player ends the wait too, so that an error is reported at once and not after twenty
    // seconds without a frame.
    QTRY_VERIFY_WITH_TIMEOUT(!player->lastFrame().isNull() || player->failed(), 20000);
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    // A quarter turn either way leaves a remainder of 90 and swaps width and height; 0 and 180
    // keep the frame landscape.
    const bool portrait = degrees % 180 != 0;
    const QImage frame = player->lastFrame();
    QVERIFY2(portrait == (frame.height() > frame.width()), qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QString seen;
    // The shape alone cannot tell 90 from 270 or 0 from 180. The bars in the picture show which
    // way the frame was really turned.
    QVERIFY2(BarsStandTurned(frame, degrees, &seen), qPrintable(seen));
    // The player takes the movie's size after the first frame, so its shape is waited for. A
    // stretched player keeps the shape of its cell, which says nothing about the movie, and is not
    // checked.
    if (fitted)
        QTRY_VERIFY2_WITH_TIMEOUT(portrait == (player->height() > player->width()),
                                  qPrintable(QStringLiteral("player %1x%2").arg(player->width()).arg(player->height())), 5000);
}

// The show keeps in memory only the decoded pictures it may show again (about two screens),
// not the album page's cache; the page's own limit comes back when the show ends.
void TestSlideshow::cacheKeepsWhatTheShowShowsAgain()
{
    // Read before the show exists, since the show lowers the limit when it starts.
    const qint64 before = DecodedCache::limit();
    ScreenSaverRun = true;
    frmSSPhoto *show = startShow();
    const qint64 during = DecodedCache::limit();
    QVERIFY2(during <= ShowCacheBytes(show->screen()) && during < before,
             qPrintable(QStringLiteral("%1 bytes while the show runs, %2 before").arg(during).arg(before)));
    // With one item a screen, six ticks are six screens, three times the two the cache is meant
    // for. Without the limit all six decoded pictures could be kept.
    for (int i = 0; i < 6; ++i)
        tick();
    QVERIFY(DecodedCache::heldBytes() <= during);
    // Destroying the show is what gives the old limit back, so the check after it needs the show
    // gone and not merely hidden.
    m_show.reset();
    QCOMPARE(DecodedCache::limit(), before);
}

void TestSlideshow::movieHoldsOnlyTheNextScreen()
{
    QVERIFY(QFile::copy(m_movie, picFolder() + QStringLiteral("a00.avi")));
    m_ids[QStringLiteral("a00.avi")] = m_album->addPhoto(1, 1, QStringLiteral("a00.avi"), QDate(2004, 1, 1), QTime(8, 0), m_path);
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a00.avi"), 1, 1,
                             m_ids[QStringLiteral("a00.avi")]});
    // Style 2 puts four items on the screen: the movie in the first cell and three pictures beside
    // it.
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QStringLiteral("2"));
    frmSSPhoto *show = startShow();
    QCOMPARE(show->ItemsPerScreen, qint16(4));
    MediaView *player = show->MP1.at(0);
    QSignalSpy ended(player, &MediaView::EndOfStream);

    QStringList shown;
    QList<int> intervals;
    // The ticks are fired one after another without waiting, so the screen is full long before the
    // two seconds of the movie are over. Within the screen the interval is 50 ms, and after the
    // fourth cell it is 2020.
    for (int i = 0; i < 4; ++i) {
        tick();
        shown << show->ShowFileName;
        intervals << show->Timer1->interval();
    }
    QCOMPARE(shown, (QStringList{"a00.avi", "a01.jpg", "a02.jpg", "a03.jpg"}));
    QCOMPARE(intervals, (QList<int>{50, 50, 50, 2020}));
    // This guards the condition of the test: had the movie already ended, the waiting checked
    // below would not take place.
    QVERIFY2(ended.isEmpty(), "the movie ended before the screen was full");

    // The next screen's first cell waits for the movie.
    tick();
    QCOMPARE(show->Timer1->interval(), 500);
    QCOMPARE(show->ShowFileName, QStringLiteral("a03.jpg"));
    QVERIFY(waitHeld(ended, 60000));
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a04.jpg"));
    // Cells are counted from 1, so the new screen has begun with its first cell.
    QCOMPARE(show->CurrentCell, qint16(1));
}

void TestSlideshow::standingMovieLetsTheShowGoOn_data()
{
    QTest::addColumn<int>("style");     // 0: one item a screen, 3: six
    QTest::addColumn<bool>("onItsWay"); // its pictures held after a few, else before the first
    QTest::addColumn<QString>("reason");

    for (const int style : {0, 3}) {
        const int items = style == 0 ? 1 : 6;
        // The row's name gives items a screen, the column the style: style 3 makes six. The stop's
        // time is compared up to "0:0", because the second at which the movie stands can vary.
        QTest::addRow("%d a screen, never starts", items) << style << false << "the player did not start";
        QTest::addRow("%d a screen, stops on its way", items) << style << true << "the player stopped at 0:0";
    }
}

// A movie whose player says it plays while it never starts, or stops on its way, holds the
// show no longer than the player's watch allows: its cell then shows the "Cannot be shown"
// picture with why, and the next item follows.
void TestSlideshow::standingMovieLetsTheShowGoOn()
{
    QFETCH(int, style);
    QFETCH(bool, onItsWay);
    QFETCH(QString, reason);
    const QString name = QStringLiteral("a00.avi");
    QString error;
    // Without a sound track: a movie whose pictures are held stands where it is.
    QVERIFY2(MakeTestMovie(picFolder() + name, false, error, 3), qPrintable(error));
    m_ids[name] = m_album->addPhoto(1, 1, name, QDate(2004, 1, 1), QTime(8, 0), m_path);
    // The media worker may still be busy with a player of an earlier test. It is let finish first,
    // so that the hooks set below meet this movie only.
    QVERIFY(MediaPlayer::drainWorker(20000));
    // The hooks run on a media thread while the test changes these values on its own, hence
    // atomics and a semaphore rather than plain variables.
    std::atomic_bool hold{true};
    std::atomic<qint64> firstMs{-1};
    QSemaphore held;
    // On its way: held at its first picture 400 ms or more after the first one played (however
    // many a busy machine drops).
    const auto holdAt = [&](const QString &path, qint64 ms) {
        // The hooks are global and see every file that is played, so other names pass straight
        // through.
        if (QFileInfo(path).fileName() != name)
            return;
        if (onItsWay) {
            qint64 none = -1;
            // The time is stored only while firstMs is still -1, so the first picture sets it and
            // later ones leave it alone. With a first picture at 40 ms, the hold starts at the
            // first one of 440 ms or later.
            firstMs.compare_exchange_strong(none, ms);
            if (ms < firstMs + 400)
                return;
        }
        // The permit tells the test that the movie really stands. The media thread then stays here
        // until the guard clears the flag.
        held.release();
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (onItsWay)
        MediaPlayer::frameHold = holdAt;
    else
        MediaPlayer::prerollHold = [&](const QString &path) { holdAt(path, -1); };
    // The order matters: the held thread is let go, its work is waited for, and then the hooks are
    // removed. They refer to local variables of this function, and the guard, declared after
    // those, runs before they disappear.
    auto release = qScopeGuard([&] {
        hold = false;
        MediaPlayer::drainWorker(20000);
        MediaPlayer::frameHold = nullptr;
        MediaPlayer::prerollHold = nullptr;
    });
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), name, 1, 1, m_ids[name]});
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QString::number(style));
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, name);
    MediaView *player = show->MP1.at(0);
    // From here on the movie is known to stand. The player still reports that it plays, which is
    // just the state the watch has to see through.
    QVERIFY(held.tryAcquire(1, 30000));
    QCOMPARE(player->PlayState(), 2);
    QVERIFY(show->ItemPlaying);
    // The rest of the screen fills; the next screen's first item waits for the movie.
    for (int i = 1; i < show->ItemsPerScreen; ++i)
        tick();
    const QString lastShown = show->ShowFileName;
    tick();
    QCOMPARE(show->Timer1->interval(), 500);
    QCOMPARE(show->ShowFileName, lastShown);

    // The player's watch looks at it (the show's own ticks held meanwhile) and gives it up.
    QSignalSpy gaveUp(player, &MediaView::cannotPlay);
    {
        const QSignalBlocker holdShow(show->Timer1);
        // The comma expression fires the player's watch and then looks for its signal, on every
        // round of the wait. The watch needs several looks without progress before it gives up,
        // and they need not be waited for in real time.
        QTRY_VERIFY_WITH_TIMEOUT((FireTimer(player, QStringLiteral("ProgressWatch")), !gaveUp.isEmpty()), 30000);
    }
    const QString why = gaveUp.at(0).at(0).toString();
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    ImageView *picture = show->SImage.at(0);
    // The placeholder is set after the signal and read like any other picture, so it is polled for
    // rather than checked at once.
    QTRY_COMPARE(QFileInfo(picture->fileName()).fileName(), QStringLiteral("error.jpg"));
    QVERIFY(picture->isVisible());
    QCOMPARE(picture->property(CannotShowReason).toString(), why);
    QVERIFY(!show->ItemPlaying);

    // The show goes on with the next item.
    tick();
    QVERIFY(show->ShowFileName != lastShown);
    // The new item has ended the waiting: with the failed movie no longer counted as playing, the
    // interval is back to the pace of the screen.
    QVERIFY(show->Timer1->interval() != 500);
}

void TestSlideshow::phoneMoviesNeverHoldTheShow_data()
{
    QTest::addColumn<int>("style");

    QTest::newRow("6 a screen") << 3;
    QTest::newRow("8 a screen") << 4;
}

// Today's phone movies (H.264 and HEVC, MP4 and QuickTime, three turned by their display
// matrix, each with its sound) fill screen after screen of the show, which runs on its own
// timer: every movie starts and plays, and the screen never stands still for longer than a
// player's watch allows.
void TestSlideshow::phoneMoviesNeverHoldTheShow()
{
    QFETCH(int, style);
    struct Clip
    {
        const char *name;
        bool hevc;
        bool quickTime;
        int degrees;
    };
    // The clips differ in codec, container and turn, two of each turned 90 degrees. There are five
    // for six or eight cells, so some movie plays in two cells of a screen at the same time.
    const Clip clips[] = {{"c1.mp4", false, false, 0},
                          {"c2.mp4", false, false, 90},
                          {"c3.mp4", true, false, 0},
                          {"c4.mov", true, true, 270},
                          {"c5.mov", true, true, 90}};
    // The clips get a subject of their own, and the start point's level "S" keeps the show in it.
    // It goes round among these movies and never meets a still picture.
    const qint32 subject = m_album->addSubject(1, QStringLiteral("Phone"), m_path);
    int n = 0;
    for (const Clip &clip : clips) {
        const QString name = QLatin1String(clip.name);
        QString error;
        if (!MakePhoneMovie(picFolder() + name, clip.hevc, clip.quickTime, clip.degrees, error))
            QSKIP(qPrintable(error));
        ++n;
        m_ids[name] = m_album->addPhoto(1, subject, name, QDate(2026, 5, n), QTime(12, n), m_path);
    }
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("Phone"), QStringLiteral("c1.mp4"), 1, subject,
                             m_ids[QStringLiteral("c1.mp4")]});
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QString::number(style));
    frmSSPhoto *show = startShow();
    QStringList gaveUp;
    int framesShown = 0;
    for (int i = 0; i < show->ItemsPerScreen; ++i) {
        MediaView *player = show->MP1.at(i);
        // A failure is only collected here and checked at the end, so that one run tells of every
        // movie that gave up and not just of the first.
        connect(player, &MediaView::cannotPlay, this, [&gaveUp, player](const QString &why) {
            gaveUp << QFileInfo(player->fileName()).fileName() + QStringLiteral(": ") + why;
        });
        connect(player, &MediaView::frameShown, this, [&framesShown] { ++framesShown; });
    }
    // What moves on the screen: the item shown last, the movies' pictures and the players' places.
    const auto now = [show, &framesShown] {
        QString moving = show->ShowFileName + QLatin1Char('/') + QString::number(show->CurrentCell) + QLatin1Char('/')
                         + QString::number(framesShown);
        for (int i = 0; i < show->ItemsPerScreen; ++i)
            moving += QLatin1Char('/') + QString::number(qRound(show->MP1.at(i)->currentPosition() * 10));
        return moving;
    };
    // The watch's bound and a margin for a busy machine.
    const qint64 limitMs = qint64(ProgressWatch::CheckMs) * ProgressWatch::StillChecks + 5000;
    QString seen = now();
    QString lastItem = show->ShowFileName;
    int itemsShown = 0;
    QElapsedTimer still;
    still.start();
    qint64 longest = 0;
    QTimer look;
    // Every 50 ms the string is compared with the last one. On a change the still time ends:
    // restart() returns its length and begins the next. Items are counted by a change of name,
    // which works because neighbouring clips have different names.
    connect(&look, &QTimer::timeout, this, [&] {
        const QString moving = now();
        if (moving != seen) {
            seen = moving;
            longest = std::max(longest, still.restart());
        }
        if (show->ShowFileName != lastItem) {
            lastItem = show->ShowFileName;
            ++itemsShown;
        }
    });
    look.start(50);
    // Three screens.
    const int items = 3 * show->ItemsPerScreen;
    // The wait ends on success or as soon as the screen has stood still for too long, so a hanging
    // show is reported after its limit and not after five minutes.
    QTRY_VERIFY_WITH_TIMEOUT(itemsShown >= items || still.elapsed() > limitMs, 300000);
    look.stop();
    // The stretch still running when the wait ended has not been counted by the timer, so it is
    // added before the longest one is judged.
    longest = std::max(longest, still.elapsed());
    QVERIFY2(itemsShown >= items, qPrintable(QStringLiteral("%1 of %2 items shown, then the screen stood still for %3 ms")
                                                 .arg(itemsShown)
                                                 .arg(items)
                                                 .arg(still.elapsed())));
    QVERIFY2(longest <= limitMs, qPrintable(QStringLiteral("the screen stood still for %1 ms").arg(longest)));
    QVERIFY2(gaveUp.isEmpty(), qPrintable(gaveUp.join(QLatin1Char('\n'))));
}

void TestSlideshow::voiceNoteHoldsNextItem()
{
    // A voice note belongs to a picture by its name: a01.WAV goes with a01.jpg. The ending is in
    // capitals, so it must be found on a file system that tells the cases apart.
    QFile note(picFolder() + QStringLiteral("a01.WAV"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write(wavBytes(1.0));
    note.close();
    ScreenSaverRun = true;
    // Voice notes are played only when the machine is said to have a sound output, so the flag is
    // set together with the key SSVoice below.
    WaveOutPresent = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a01.jpg"), 1, 1,
                             m_ids[QStringLiteral("a01.jpg")]});
    SaveSetting(section, QStringLiteral("SSVoice"), QStringLiteral("1"));
    frmSSPhoto *show = startShow();
    QVERIFY(show->ShowVoice);
    // Connected before the tick that starts the note, so that an early end is caught as well.
    QSignalSpy done(show->MMControl1, &VoicePlayer::Done);
    tick();
    // The hook is recorded and the player runs as well: the double notes the call and the note
    // really plays.
    QCOMPARE(ShowHookCalls(), QStringList{"playVoiceNote(a01.jpg)"});
    QCOMPARE(show->MMControl1->mode(), int(VoicePlayer::Playing));

    tick();
    QCOMPARE(show->Timer1->interval(), 500);
    QCOMPARE(show->ShowFileName, QStringLiteral("a01.jpg"));

    QVERIFY(waitHeld(done, 60000));
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Successful));
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a02.jpg"));
    // a02.jpg has no note beside it, yet the hook is called for it: whether there is a file to
    // play is decided behind the hook.
    QCOMPARE(ShowHookCalls().last(), QStringLiteral("playVoiceNote(a02.jpg)"));
}

// The sound output stops answering while a voice note plays (a stopped sound server): the note
// stands at Playing and never ends. The show gives it up once its length and a margin have passed
// (the page's bound), and moves on.
void TestSlideshow::voiceNoteThatNeverEndsIsGivenUp()
{
    QFile note(picFolder() + QStringLiteral("a01.WAV"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    // Three seconds leave room for the tick that must find the note still playing, and they make
    // the bound below easy to tell from a fixed one.
    note.write(wavBytes(3.0));
    note.close();
    ScreenSaverRun = true;
    WaveOutPresent = true;
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a01.jpg"), 1, 1,
                             m_ids[QStringLiteral("a01.jpg")]});
    SaveSetting(section, QStringLiteral("SSVoice"), QStringLiteral("1"));
    frmSSPhoto *show = startShow();
    QSignalSpy opened(show->MMControl1, &VoicePlayer::Opened);
    QSignalSpy done(show->MMControl1, &VoicePlayer::Done);
    tick();
    QCOMPARE(show->MMControl1->mode(), int(VoicePlayer::Playing));
    // Bound by the note's length and the margin once the note has opened.
    auto *watch = Control<FormTimer>(show->MMControl1, QStringLiteral("PlayWatch"));
    QVERIFY(watch && watch->isEnabled());
    QVERIFY(waitHeld(opened, 10000));
    QCOMPARE(opened.first().first().toInt(), int(VoicePlayer::NoError));
    // The bound counts from the note's real length, so it lies above 2000 ms and at most at 3000
    // plus the margin. A fixed bound for every note could cut a long one short.
    QVERIFY2(watch->interval() > 2000 && watch->interval() <= 3000 + VoicePlayer::PlayMarginMs,
             qPrintable(QString::number(watch->interval())));
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a01.jpg")); // held while the note plays

    // The bound passes with the note still at Playing (its output stopped answering).
    QVERIFY(FireTimer(show->MMControl1, QStringLiteral("PlayWatch")));
    QVERIFY(show->MMControl1->mode() != VoicePlayer::Playing);
    QVERIFY(waitHeld(done, 10000));
    QCOMPARE(done.first().first().toInt(), int(VoicePlayer::Failure));
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a02.jpg"));
}

// An unattended screen saver opens no program chosen by an album row: the document shows its
// placeholder picture only.
void TestSlideshow::documentInScreenSaverOpensNothing()
{
    m_album->writeFile(QStringLiteral("Pics/a00.doc"), "not really a document");
    m_ids[QStringLiteral("a00.doc")] = m_album->addPhoto(1, 1, QStringLiteral("a00.doc"), QDate(2004, 1, 1), QTime(8, 0), m_path);
    ScreenSaverRun = true;
    saveStartPoint(QStringLiteral("ScreenSaver"), {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a00.doc"),
                                                   1, 1, m_ids[QStringLiteral("a00.doc")]});
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a00.doc"));
    // Neither a document path nor a viewer may be left from the tick, and the item does not count
    // as playing, so nothing holds the show.
    QVERIFY(OpenDocPath.isEmpty());
    QVERIFY(!IsExternalViewerOpen(QStringLiteral("DOC")));
    QVERIFY(!show->ItemPlaying);
    ImageView *picture = show->SImage.at(0);
    QVERIFY(picture->isVisible());
    QVERIFY(picture->hasPicture());
    // The size is taken from the shipped Word.jpg itself, which tells that the placeholder for
    // documents is shown and not the error picture.
    QCOMPARE(picture->pixelSize(), QImage(shipped(QStringLiteral("Word.jpg"))).size());
    QCOMPARE(show->Timer1->interval(), 2020);
}

// ---- the end ------------------------------------------------------------------------------

void TestSlideshow::end_data()
{
    QTest::addColumn<bool>("errorPicture");
    QTest::addColumn<QString>("stopPointKey");
    QTest::addColumn<bool>("idsWritten");
    QTest::addColumn<bool>("stopPointWritten");
    QTest::addColumn<bool>("protectedAlbum"); // its password given in the run
    // The last cell held the placeholder for a file that cannot be shown. Such an item is no place
    // to come back to, so neither ids nor stop point nor wallpaper are written, although the stop
    // point is asked for.
    QTest::newRow("error picture in the cell") << true << "1" << false << false << false;
    QTest::newRow("picture, stop point kept") << false << "1" << true << true << false;
    // The ids handed to the album do not depend on the stop point key: they are written here while
    // the start point stays at a01.jpg.
    QTest::newRow("picture, no stop point") << false << "0" << true << false << false;
    // Never copied to the wallpaper, where everyone at the desk sees it; no name of it stays in
    // the settings: the stop point is not kept, and the start point stored in it goes.
    QTest::newRow("picture of a protected album") << false << "1" << true << false << true;
}

void TestSlideshow::end()
{
    QFETCH(bool, errorPicture);
    QFETCH(QString, stopPointKey);
    QFETCH(bool, protectedAlbum);
    if (protectedAlbum) {
        const QString hash = PasswordHash::hash(QStringLiteral("secret"), 1000);
        // The row covers album 1 with a subject of 0, and the picture shown at the end belongs to
        // subject 1. The protection of the album has to reach its subjects.
        FixtureExecute(m_album->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (1, 0, ?)"),
                              {hash});
        AlbumPassword given{1, 0, hash};
        // The password counts as given in this run, so the show may show the album. What is left
        // behind at the end must still not name it.
        given.RunState = AlbumPassword::Given;
        PageModel().passwords().append(given);
        PageModel().passwords().setLoaded(true);
    }
    // a01x.jpg lies between a01 and a02 and has no file.
    m_ids[QStringLiteral("a01x.jpg")] = m_album->addPhoto(1, 1, QStringLiteral("a01x.jpg"), QDate(2004, 1, 1), QTime(8, 0), m_path);
    // Without the file the tick falls back on error.jpg, which makes the first row of the table.
    if (!errorPicture)
        QVERIFY(writeColourPicture(picFolder() + QStringLiteral("a01x.jpg"), 200));
    SlideFromAlbum = true;
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    const QString section = QStringLiteral("ScreenSaver");
    saveStartPoint(section, {QStringLiteral("Alpha"), QStringLiteral("One"), QStringLiteral("a01.jpg"), 1, 1,
                             m_ids[QStringLiteral("a01.jpg")]});
    SaveSetting(section, QStringLiteral("SSDsplyLastPic"), stopPointKey);
    SaveSetting(section, QStringLiteral("SSSynWpaper"), QStringLiteral("1"));
    frmSSPhoto *show = startShow();
    // The first tick shows a01.jpg, the start point, and the second a01x.jpg. The item at the end
    // thus differs from the saved one, so a rewritten stop point can be told from one left alone.
    tick();
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a01x.jpg"));
    const QString shown = show->SImage.at(0)->fileName();
    QCOMPARE(shown.endsWith(QLatin1String("error.jpg")), errorPicture);
    // The ticks may have called hooks of their own; clearing them leaves only the calls made by
    // the end.
    ClearShowHookCalls();

    QFETCH(bool, idsWritten);
    QFETCH(bool, stopPointWritten);
    // Counting starts here, after the start point and the keys have been saved, so that only the
    // writes of the end are counted.
    SettingsWrites writes;
    show->Unload();
    QVERIFY(!show->isVisible());
    QVERIFY(ShowStopping);
    // The show came from the album, so its end closes the window and leaves the program and the
    // database running for the album.
    QVERIFY(EndProgramCalls().isEmpty());
    QVERIFY(AlbumView.DbPhoto->isOpen());
    // The hand-over and the stop point: one rewrite of the settings, on a worker.
    FlushSettings();
    // Ids and stop point go out together, so two changes still make one write; with nothing to say
    // the settings are not touched.
    QCOMPARE(writes.count(), idsWritten || stopPointWritten ? 1 : 0);
    QVERIFY(!writes.onWindowThread());

    const QString photoID = QString::number(m_ids[QStringLiteral("a01x.jpg")]);
    QCOMPARE(SettingExists(QStringLiteral("Slideshow"), QStringLiteral("SSPhotoID")), idsWritten);
    if (idsWritten) {
        QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("SSAlbumID")), QStringLiteral("1"));
        QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("SSSubjectID")), QStringLiteral("1"));
        QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("SSPhotoID")), photoID);
    }
    // Three outcomes: the new item when the stop point is kept, nothing for a protected album, and
    // otherwise the old start point a01.jpg.
    QCOMPARE(GetSetting(section, QStringLiteral("SSFileName")),
             stopPointWritten ? QStringLiteral("a01x.jpg") : protectedAlbum ? QString() : QStringLiteral("a01.jpg"));
    QCOMPARE(GetSetting(section, QStringLiteral("SSAlbum")), stopPointWritten || !protectedAlbum ? QStringLiteral("Alpha") : QString());
    // For a protected album the id becomes -1, which fits no photo. An id left standing would lead
    // back to the picture even with the names gone.
    QCOMPARE(GetSetting(section, QStringLiteral("SSPhotoID")),
             stopPointWritten ? photoID
             : protectedAlbum ? QStringLiteral("-1")
                              : QString::number(m_ids[QStringLiteral("a01.jpg")]));
    QCOMPARE(ShowHookCalls(), errorPicture || protectedAlbum ? QStringList()
                                                             : QStringList{QStringLiteral("saveWallpaper(1,%1)").arg(shown)});
}

void TestSlideshow::screenSaverEndClosesAndEnds()
{
    ScreenSaverRun = true;
    // The show runs with the pointer hidden; its end has to bring it back, which is checked below.
    SetPointerShown(false);
    frmSSPhoto *show = startShow();
    tick();
    QCOMPARE(show->ShowFileName, QStringLiteral("a01.jpg"));
    QVERIFY(AlbumView.DbPhoto->isOpen());
    show->Unload();
    show->Unload(); // a second close runs no second end
    // Here the show is the whole program, so its end closes the databases before it asks for the
    // exit. The album's show in end() leaves them open.
    QVERIFY(!AlbumView.DbPhoto->isOpen());
    QVERIFY(!AlbumView.DbHelp || !AlbumView.DbHelp->isOpen());
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    QVERIFY(PointerShown());
    QVERIFY(!show->ShowRsPhoto && !show->ShowRsAlbum);
    // The screen saver writes no hand-over for an album.
    QVERIFY(!SettingExists(QStringLiteral("Slideshow"), QStringLiteral("SSPhotoID")));
    // No start point was saved in this test and no key asks for a stop point, so the name can only
    // come from the end itself: keeping the stop point is the default.
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSFileName")), QStringLiteral("a01.jpg"));
}

// A tick that brings its picture in with a transition waits for the picture's header, read on
// a worker, and lets events in meanwhile (within the readers' time limit): an end asked by one of
// them (a key, a stop signal) must not pull the window away from under the tick still running.
void TestSlideshow::endAskedDuringATickWaitsForIt()
{
    ScreenSaverRun = true;
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSEffect"), QStringLiteral("True"));
    RestoreShowHooks(); // the show's own transition
    SetPointerShown(false);
    frmSSPhoto *show = startShow();
    // A guarded pointer becomes null when the show is deleted, so the test can tell that the
    // window outlived the tick without touching it.
    const QPointer<frmSSPhoto> alive(show);
    // Every header read waits until the end has been asked.
    auto gate = std::make_shared<QSemaphore>();
    // A reader that gets the permit gives it back at once, so a single release opens the gate for
    // every read, the later ones included.
    PictureDecoder::setHeaderWatch([gate](const QString &, const QSize &) {
        if (gate->tryAcquire(1, 30000))
            gate->release();
    });
    const auto unwatch = qScopeGuard([gate] {
        PictureDecoder::setHeaderWatch(nullptr);
        gate->release();
    });
    bool inTick = false;
    bool askedInTick = false;
    // It starts with a value no end produces, so the empty list expected below also shows that the
    // callback ran.
    QList<int> endsWhenAsked{-1};
    // A zero timer runs the next time events are handled. Nothing handles them between here and
    // the tick, so the call falls inside the tick if that lets events in, and askedInTick records
    // whether it did. Opening the gate last lets the tick finish.
    QTimer::singleShot(0, show, [&] {
        askedInTick = inTick;
        show->Unload();
        endsWhenAsked = EndProgramCalls();
        gate->release();
    });
    inTick = true;
    tick();
    inTick = false;
    QVERIFY2(askedInTick, "the transition's header read let no event in during the tick");
    // At the moment of the request the program's end had not been called: the close was only
    // noted, and ShowStopping keeps the show from going on.
    QCOMPARE(endsWhenAsked, QList<int>{}); // not ended inside the tick
    QVERIFY(alive);
    QVERIFY(ShowStopping);
    // Once the tick has returned, the end follows on its own.
    QTRY_COMPARE(EndProgramCalls(), QList<int>{0});
    QVERIFY(!AlbumView.DbPhoto->isOpen());
    QVERIFY(!show->ShowRsPhoto && !show->ShowRsAlbum);
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSFileName")), QStringLiteral("a01.jpg"));
}

// Until the show's hot keys come, every key or click ends the album's show as well; Esc stops
// the album's own advance, W hands the show's place to the album window.
void TestSlideshow::keyEndsTheShow()
{
    SlideFromAlbum = true;
    AlbumView.AutoPlayOn = true;
    frmSSPhoto *show = startShow();
    tick();
    QVERIFY(show->ShowRunning);
    // The key goes to the small field at the caption's left end rather than to the window, so keys
    // must be handled there too. The Escape below goes to the window itself.
    QTest::keyClick(show->txtCursor, Qt::Key_W);
    QVERIFY(!show->isVisible());
    QVERIFY(ContinueInWindow);
    QVERIFY(AlbumView.AutoPlayOn);
    // 87 is the code of the letter W.
    QCOMPARE(show->ShowKey, qint16(87));
    // The item at the end is a picture, so the position handed over for a movie is 0.
    QCOMPARE(GetSetting(QStringLiteral("Slideshow"), QStringLiteral("VideoPos")), QStringLiteral("0"));
    QVERIFY(EndProgramCalls().isEmpty());

    // The old show is destroyed before the flags are cleared and the next one is built, so that
    // its ending cannot set them again.
    m_show.reset();
    ContinueInWindow = false;
    ShowStopping = false; // as the album clears it before every show
    show = startShow();
    tick();
    QTest::keyClick(show, Qt::Key_Escape);
    QVERIFY(!show->isVisible());
    // Escape ends more than W does: the album's own advance goes off, and the album is not told to
    // carry on in its window.
    QVERIFY(!AlbumView.AutoPlayOn);
    QVERIFY(!ContinueInWindow);
}

void TestSlideshow::registersAsShowForm()
{
    std::function<QWidget *(QWidget *)> maker;
    // Registration hands over a maker for each form; the one wanted is picked out by its name and
    // the others are passed by. If the name were missing, the check below would stop the test
    // before an empty function is called.
    RegisterShowForms([&](const QString &formName, std::function<QWidget *(QWidget *)> made) {
        if (formName == QLatin1String("frmSSPhoto"))
            maker = std::move(made);
    });
    QVERIFY(maker);
    SlideFromAlbum = true;
    // The form is made without a parent, so the test owns it. SlideFromAlbum is set before,
    // because the constructor may depend on who starts the show.
    std::unique_ptr<QWidget> form(maker(nullptr));
    QCOMPARE(form->objectName(), QStringLiteral("frmSSPhoto"));
    QVERIFY(form->isWindow());
    QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(qobject_cast<frmSSPhoto *>(form.get())->FirstActivation);
}

// ---- names of a received album ---------------------------------------------------------

void TestSlideshow::namesShowAsTheyStand_data()
{
    AddHostileNameRows({QStringLiteral("show")});
}

// An album and a subject named like markup: the show's caption line shows them as they stand,
// and the show starts at once.
void TestSlideshow::namesShowAsTheyStand()
{
    QFETCH(QString, name);
    HostileName hostile(name);
    const QString shown = hostile.text();
    const qint32 photo = m_ids[QStringLiteral("a01.jpg")];
    // The ids are read from the photo's own row, so the renaming reaches exactly the album and the
    // subject that the show will open.
    const QVariant album = m_album->db().scalar(QStringLiteral("SELECT AlbumID FROM Photo WHERE PhotoID = ?"), {photo});
    const QVariant subject = m_album->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {photo});
    FixtureExecute(m_album->db(), QStringLiteral("UPDATE AlbumID SET AlbumName = ? WHERE AlbumID = ?"), {shown, album});
    // The album's name is stored with each subject as well, so both tables are changed; otherwise
    // the old name could still be found in one of them.
    FixtureExecute(m_album->db(), QStringLiteral("UPDATE AlbumSubjectID SET AlbumName = ?, SubjectName = ? WHERE SubjectID = ?"),
                          {shown, shown, subject});
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    // The start point carries the same names, so they also pass through the settings and through
    // the search for the start item, not only through the caption.
    saveStartPoint(section, {shown, shown, QStringLiteral("a01.jpg"), album.toInt(), subject.toInt(), photo});
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QStringLiteral("1"));
    SaveSetting(section, QStringLiteral("SSDsplAlbum"), QStringLiteral("1"));
    SaveSetting(section, QStringLiteral("SSDsplFname"), QStringLiteral("1"));

    // The measurement spans the start, a tick and the painting, which are the steps where a name
    // taken for markup could cost time or fetch something.
    hostile.begin();
    frmSSPhoto *show = startShow();
    tick();
    PaintAsShown(show);
    const QString time = hostile.end();
    QCOMPARE(show->ShowFileName, QStringLiteral("a01.jpg"));
    const QString wrong = NotLiteral(show->lblNotes, shown + QStringLiteral(" - ") + shown);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // The bound on the window thread's own time, where the kernel counts it.
    REQUIRE_OWN_TIME();
    // The wording of the caption is checked before this, so it is judged even on a machine where
    // the time cannot be measured.
    QVERIFY2(time.isEmpty(), qPrintable(time));
}

// ---- the pattern --------------------------------------------------------------------------

// The pattern behind the cells shows also when its header comes after the show has put its
// first items in the same cells (a slow disk): the items' pictures do not take the cells from it.
void TestSlideshow::patternComesWhenItsHeaderIsLate()
{
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    QVERIFY(QDir().mkpath(m_album->path(QStringLiteral("pattern"))));
    const QString pattern = m_album->path(QStringLiteral("pattern/Marble.jpg"));
    QVERIFY(QFile::copy(shipped(QStringLiteral("pattern/Marble.jpg")), pattern));
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QStringLiteral("2"));
    SaveSetting(section, QStringLiteral("VwSizeIdx3"), QStringLiteral("0"));
    SaveSetting(section, QStringLiteral("SSOptPattern"), QStringLiteral("1"));
    SaveSetting(section, QStringLiteral("SSPatternFile"), QStringLiteral("pattern/Marble.jpg"));
    auto gate = std::make_shared<QSemaphore>();
    // Only the pattern's header is held, so the items' own pictures load normally and get ahead of
    // it.
    PictureDecoder::setHeaderWatch([pattern, gate](const QString &read, const QSize &) {
        if (QFileInfo(read) == QFileInfo(pattern))
            gate->tryAcquire(1, 30000);
    });
    const auto unwatch = qScopeGuard([gate] {
        PictureDecoder::setHeaderWatch(nullptr);
        gate->release(100);
    });
    frmSSPhoto *show = startShow();
    QVERIFY(!show->PatternFile.isEmpty());
    QVERIFY(show->ItemsPerScreen > 1);
    // The pattern is still on its way while the items are put in their cells. This is the order
    // the test is about, so it is made certain here.
    QVERIFY(show->BgImage.at(0)->loading());
    for (int i = 0; i < show->ItemsPerScreen; ++i)
        tick();
    gate->release(100);
    // After the gate opens, the pattern still has to be read and decoded; the grab below would
    // otherwise show cells without it.
    settle();
    const QImage grabbed = show->grab().toImage();
    for (int i = 0; i < show->ItemsPerScreen; ++i) {
        ImageView *back = show->BgImage.at(i);
        QVERIFY2(!back->isHidden(), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(QFileInfo(back->fileName()), QFileInfo(pattern));
        const QRect frame = twipsToPixels(show->Grid().Frames.at(i));
        // A point two pixels inside the frame lies outside the item, so it shows what is behind:
        // the pattern or, if that is missing, the window's colour.
        QVERIFY2(grabbed.pixelColor(frame.left() + 2, frame.top() + 2) != bgrToColor(16744448),
                 qPrintable(QStringLiteral("cell %1 shows the window's colour, not the pattern").arg(i)));
    }
}

// ---- screenshots --------------------------------------------------------------------------

void TestSlideshow::screenshots()
{
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    QVERIFY(QDir().mkpath(m_album->path(QStringLiteral("pattern"))));
    QVERIFY(QFile::copy(shipped(QStringLiteral("pattern/Marble.jpg")), m_album->path(QStringLiteral("pattern/Marble.jpg"))));

    struct Shot
    {
        const char *name;
        int style;
        bool pattern;
    };
    for (const Shot &shot : {Shot{"show-2x2-defaults", 2, false}, Shot{"show-thumbnails", 6, false},
                             Shot{"show-pattern", 2, true}}) {
        // The last show is closed before the settings change, so that its end cannot write over
        // the ones meant for the next.
        m_show.reset();
        ShowTimerStarted = false; // each screen saver is a program run of its own
        // The style is split over two keys: up to 4 in the first, the rest in the second. Style 6,
        // the thumbnails, becomes 4 and 2; style 2 becomes 2 and 0.
        SaveSetting(section, QStringLiteral("VwSizeIdx2"), QString::number(std::min(shot.style, 4)));
        SaveSetting(section, QStringLiteral("VwSizeIdx3"), QString::number(std::max(shot.style - 4, 0)));
        SaveSetting(section, QStringLiteral("SSDsplAlbum"), QStringLiteral("1"));
        SaveSetting(section, QStringLiteral("SSDsplFname"), QStringLiteral("1"));
        SaveSetting(section, QStringLiteral("SSDsplDate"), QStringLiteral("1"));
        SaveSetting(section, QStringLiteral("SSDsplSeqNo"), QStringLiteral("1"));
        SaveSetting(section, QStringLiteral("SSOptPattern"), shot.pattern ? QStringLiteral("1") : QStringLiteral("0"));
        // The file is named in every round, while SSOptPattern switches it on or off. PatternFile
        // must therefore stay empty in the first two rounds in spite of the stored name.
        SaveSetting(section, QStringLiteral("SSPatternFile"), QStringLiteral("pattern/Marble.jpg"));
        frmSSPhoto *show = startShow();
        // Colours are stored with blue in the highest byte. 33023 is 0x0080FF, so red 255, green
        // 128 and blue 0, an orange; 16744448 is 0xFF8000, the same the other way round, an azure.
        // Neither is set here, so both are the defaults.
        QCOMPARE(show->ShowFrameColor, 33023);
        QCOMPARE(show->ShowBackColor(), 16744448);
        QCOMPARE(show->PatternFile.isEmpty(), !shot.pattern);
        // One tick for each cell fills the screen once; one more would begin to replace the first
        // item.
        for (int i = 0; i < show->ItemsPerScreen; ++i)
            tick();
        settle();
        const QLineEdit *caption = show->lblNotes;
        QVERIFY(caption->isVisible());
        QVERIFY(caption->font().bold());
        QCOMPARE(caption->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(caption->palette().color(QPalette::Text), QColor(Qt::white));
        QVERIFY(!SaveScreenshot(show, QLatin1String(shot.name)).isEmpty());

        const QImage grabbed = show->grab().toImage();
        const QRect frame0 = twipsToPixels(show->Grid().Frames.at(0));
        // Around the cells the window's azure; inside a frame (outside its item) its colour or
        // the pattern.
        QCOMPARE(grabbed.pixelColor(1, 1), bgrToColor(16744448));
        if (!shot.pattern)
            QCOMPARE(grabbed.pixelColor(frame0.left() + 2, frame0.top() + 2), bgrToColor(33023));
        else
            QVERIFY(grabbed.pixelColor(frame0.left() + 2, frame0.top() + 2) != bgrToColor(16744448));
    }
}

// The macro writes a main() with a QApplication, which the widgets need. The class is declared in
// a .cpp file, so the code moc generates for it has to be included below, after the class.
QTEST_MAIN(TestSlideshow)
#include "tst_slideshow.moc"
