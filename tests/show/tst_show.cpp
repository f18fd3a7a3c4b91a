// The background-music window in its two uses, beside a stand-in main window that holds the
// Opt_Music and Win_WAV items, and the voice-note recorder. Sounds are tiny files written
// here, played and recorded through a private sound server (see SoundServer.h); the run
// without a sound server checks that music plays silently and the recorder refuses to record.

#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "SoundServer.h"
#include "StandInMainWindow.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "platform/media/WaveFile.h"
#include "platform/forms/WindowManager.h"
#include "show/FileListBox.h"
#include "show/FileOpenDialog.h"
#include "show/FrmRecord.h"
#include "show/frmWave.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMediaDevices>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <memory>

class TestShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Music use
    void musicLoadPlacesAndStarts();
    void musicOneFileRepeats();
    void musicNextTuneStartsAtTheEnd();
    void musicListsEverySoundPlayed();
    void musicOutOfSightWithoutWindowManager();
    void photoMusicFileAtNextTick();
    void musicEndsWithoutFiles_data();
    void musicEndsWithoutFiles();
    void musicPassesOverWhatCannotPlay_data();
    void musicPassesOverWhatCannotPlay();
    void unloadEndsMusic_data();
    void unloadEndsMusic();
    void pickMusicFile_data();
    void pickMusicFile();
    void fileListBox();

    // Player use
    void fileOpenPlaysChosenFile_data();
    void fileOpenPlaysChosenFile();
    void fileOpenCancelled();
    void activateLabelsTheBox_data();
    void activateLabelsTheBox();
    void formatsPlay_data();
    void formatsPlay();
    void openDialogFilters_data();
    void openDialogFilters();
    void musicWindowScreenshot();

    // Recorder
    void recorderButtonStates_data();
    void recorderButtonStates();
    void endOfPlaybackPressesStop();
    void playWithNoNoteComesBack_data();
    void playWithNoNoteComesBack();
    void keyVOnSave_data();
    void keyVOnSave();
    void openAndCloseLeavesNote();
    void closeWhileSaving_data();
    void closeWhileSaving();
    void voiceNoteNames_data();
    void voiceNoteNames();
    void recordRefused_data();
    void recordRefused();
    void saveIntoProtectedFolder();
    void emptyTakeIsNotSaved_data();
    void emptyTakeIsNotSaved();
    void closingAsksToSave_data();
    void closingAsksToSave();
    void modalRecorder();
    void recorderScreenshot();
    // Last: the sound server it stops and starts again may be found again only later.
    void inputGoneStopsTheRecording();

private:
    QString caseDir(const QString &relative) const { return m_case->filePath(relative); }
    QString makeFolder(const QString &relative);
    QByteArray readAll(const QString &path) const;
    bool canRecord() const { return !QMediaDevices::audioInputs().isEmpty(); }

    frmWave *startMusic(const QString &folder);
    static MediaView *player(QWidget *wave) { return Control<MediaView>(wave, QStringLiteral("MP1")); }
    static FormTimer *timer1(QWidget *wave) { return Control<FormTimer>(wave, QStringLiteral("Timer1")); }
    static void answerOpenWith(const QString &path);

    FrmRecord *openRecorder();
    static QPushButton *button(QWidget *form, const char *name)
    {
        return Control<QPushButton>(form, QString::fromLatin1(name));
    }
    static VoicePlayer *voice(QWidget *form) { return Control<VoicePlayer>(form, QStringLiteral("MMControl1")); }
    // Records until the take holds some sound.
    static bool recordSome(QWidget *form, qint64 ms = 200);
    QStringList scratchFiles() const;
    static void flushDeletes();

    SoundServer m_sound;
    QTemporaryDir m_tmp;
    std::unique_ptr<QTemporaryDir> m_case;
    StandInMainWindow *m_main = nullptr;
    QAction *m_optMusic = nullptr;
    QAction *m_winWav = nullptr;
    QString m_short;    // 0.3 s
    QString m_long;     // 6 s
    QString m_template; // the shipped recording template
    std::function<double(int)> m_draw = frmWave::RandomDraw; // the program's own draw
    static inline QString s_dialogFolder;      // what the open dialog showed last
    static inline QStringList s_dialogFilters;
};

QString TestShow::makeFolder(const QString &relative)
{
    const QString folder = caseDir(relative);
    QDir().mkpath(folder);
    return folder;
}

QByteArray TestShow::readAll(const QString &path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestShow::flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestShow::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QString error;
    QVERIFY2(m_sound.start(m_tmp.path(), error), qPrintable(error));
    m_short = WriteToneWav(m_tmp.filePath(QStringLiteral("sounds/short.wav")), 0.3);
    m_long = WriteToneWav(m_tmp.filePath(QStringLiteral("sounds/long.wav")), 6.0);
    QVERIFY(!m_short.isEmpty() && !m_long.isEmpty());
    m_template = qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/shipped/TEMPLATE.WAV");
    QVERIFY2(ReadWaveInfo(m_template).valid, qPrintable(m_template));
}

void TestShow::init()
{
    ResetForTest();
    // A box nobody answers would wait for a person: every box gets OK/Yes unless a test says.
    ModalSeam::setAutoAnswer(true, 1);
    m_case = std::make_unique<QTemporaryDir>();
    QVERIFY(m_case->isValid());
    AlbumDir = makeFolder(QStringLiteral("album"));
    TempDir = makeFolder(QStringLiteral("temp")) + QLatin1Char('/');
    QVERIFY(QFile::copy(m_template, AlbumDir + QStringLiteral("/TEMPLATE.WAV")));

    // The stand-in main window: the two items the music window keeps in step.
    m_main = new StandInMainWindow;
    m_optMusic = m_main->menuItem(MainWindow::Item::BackgroundMusic);
    m_winWav = m_main->menuItem(MainWindow::Item::MusicPlayer);
    m_winWav->setEnabled(false);
    m_winWav->setVisible(false); // as the main window starts: hidden, disabled
    m_main->setGeometry(150, 40, 800, 600);
    m_main->show();
    MainForm = m_main;
}

void TestShow::cleanup()
{
    frmWave::RandomDraw = m_draw;
    UnloadWaveForm();
    if (QWidget *recorder = FindForm(QStringLiteral("FrmRecord"))) {
        ModalSeam::setAutoAnswer(true, 2);
        recorder->close();
    }
    flushDeletes();
    delete m_main;
    m_main = nullptr;
    WindowHooks::closeVoicePlayer = [] {};
    m_case.reset();
}

// ---- music use -------------------------------------------------------------------------

frmWave *TestShow::startMusic(const QString &folder)
{
    AlbumView.MusicOn = true;
    AlbumView.BgMusicDir = folder;
    m_optMusic->setChecked(true);
    ShowWaveForm();
    return LoadedWaveForm();
}

void TestShow::musicLoadPlacesAndStarts()
{
    const QString folder = makeFolder(QStringLiteral("music"));
    QVERIFY(!WriteToneWav(folder + QStringLiteral("/one.wav"), 0.3).isEmpty());
    frmWave *wave = startMusic(folder);
    QVERIFY(wave);
    QCOMPARE(wave->objectName(), QStringLiteral("frmWave"));
    QCOMPARE(wave->windowTitle(), QStringLiteral("Background Music Player"));
    QCOMPARE(wave->size(), twipsToPixels(QSize(6315, 1515)));
    // Left of the main window; its Height less this window's less 650 twips.
    QCOMPARE(wave->frameGeometry().x(), m_main->frameGeometry().x());
    const qint32 topTwips = pixelsToTwips(m_main->frameGeometry().height()) - 1515 - 650;
    QCOMPARE(wave->frameGeometry().y(), twipsToPixels(topTwips));
    QVERIFY(m_winWav->isEnabled());
    QVERIFY(wave->isMinimized());
    auto *playAll = Control<QCheckBox>(wave, QStringLiteral("Check_PlayAll"));
    QVERIFY(playAll->isHidden());
    QVERIFY(playAll->isChecked());
    QVERIFY(Control<QLabel>(wave, QStringLiteral("lblFiles"))->isHidden());
    QVERIFY(timer1(wave)->isEnabled());
    QCOMPARE(timer1(wave)->interval(), 500);
    QCOMPARE(player(wave)->PlayState(), 0); // nothing before the first tick

    // The main window's Win_WAV brings it back from minimised.
    RestoreWaveForm();
    QVERIFY(!wave->isMinimized());
    QVERIFY(wave->isVisible());

    // A second show keeps the one instance.
    ShowWaveForm();
    QCOMPARE(LoadedWaveForm(), wave);
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += widget->objectName() == QLatin1String("frmWave") ? 1 : 0;
    QCOMPARE(windows, 1);
}

// The music list holds every sound the program plays, today's kinds among them, and nothing else.
void TestShow::musicListsEverySoundPlayed()
{
    const QString folder = makeFolder(QStringLiteral("kinds"));
    const QStringList sounds{"a.mp3", "b.wav", "c.mid", "d.midi", "e.wma", "f.ogg", "g.m4a", "h.opus", "i.FLAC"};
    for (const QString &name : sounds + QStringList{"notes.txt", "clip.mp4", "cover.jpg"})
        QFile(folder + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
    frmWave *wave = startMusic(folder);
    QVERIFY(wave);
    auto *list = Control<FileListBox>(wave, QStringLiteral("flstMusic"));
    QStringList entries;
    for (int i = 0; i < list->listCount(); ++i)
        entries << list->entry(i);
    QCOMPARE(entries, sounds);
}

// Without a window manager the music use cannot minimise its window: it plays out of sight
// instead of lying over the album page, and Win_WAV brings it up. On a real X server (the
// virtual-server run) the server itself is asked what it shows.
void TestShow::musicOutOfSightWithoutWindowManager()
{
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (x11)
        QVERIFY(!WindowManagerPresent());
    else
        SetWindowManagerPresentForTest(false);
    const auto forgetManager = qScopeGuard([] { SetWindowManagerPresentForTest(std::nullopt); });
    const QString folder = makeFolder(QStringLiteral("music"));
    QVERIFY(!WriteToneWav(folder + QStringLiteral("/one.wav"), 0.3).isEmpty());
    frmWave *wave = startMusic(folder);
    QVERIFY(wave);
    QCoreApplication::processEvents();
    QVERIFY(!wave->isVisible());
    QVERIFY(timer1(wave)->isEnabled()); // the music starts all the same
    // The main window's item is the way back: offered in its menu while the window is loaded.
    QVERIFY(m_winWav->isVisible());
    QVERIFY(m_winWav->isEnabled());
    if (x11) {
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (!xdotool.isEmpty()) {
            QProcess search;
            search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("Background Music Player")});
            QVERIFY(search.waitForFinished(5000));
            QCOMPARE(QString::fromLatin1(search.readAllStandardOutput()).trimmed(), QString());
        }
    }
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QTRY_COMPARE(player(wave)->PlayState(), 2);
    RestoreWaveForm();
    QVERIFY(wave->isVisible());
    QVERIFY(!wave->isMinimized());
}

void TestShow::musicOneFileRepeats()
{
    const QString folder = makeFolder(QStringLiteral("music"));
    const QString one = WriteToneWav(folder + QStringLiteral("/one.wav"), 0.3);
    frmWave *wave = startMusic(folder);
    MediaView *mp1 = player(wave);
    QSignalSpy ends(mp1, &MediaView::EndOfStream);
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QVERIFY(!timer1(wave)->isEnabled());
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(mp1->fileName(), one);
        QCOMPARE(mp1->PlayState(), 2);
        QCOMPARE(wave->windowTitle(), QStringLiteral("Playing ") + one);
        // Its end starts the next file at once: the same one again.
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() > round, 10000);
        QVERIFY(!timer1(wave)->isEnabled());
    }
}

// A folder of many short tunes plays through, each tune started the moment the last one ends:
// no tick of the window's timer comes between an end and the next start, however busy the
// machine. The list wraps to its first tune after the last.
void TestShow::musicNextTuneStartsAtTheEnd()
{
    const QString folder = makeFolder(QStringLiteral("tunes"));
    const int count = 12;
    for (int i = 0; i < count; ++i)
        QVERIFY(!WriteToneWav(folder + QStringLiteral("/tune%1.wav").arg(i, 2, 10, QLatin1Char('0')), 0.1).isEmpty());
    frmWave::RandomDraw = [](int) { return 0.0; }; // the first tune is the list's first
    frmWave *wave = startMusic(folder);
    MediaView *mp1 = player(wave);
    FormTimer *timer = timer1(wave);
    auto *list = Control<FileListBox>(wave, QStringLiteral("flstMusic"));
    QCOMPARE(list->listCount(), count);
    const auto tune = [&](int i) { return folder + QLatin1Char('/') + list->entry(i % count); };

    // What the window holds once each end has been told (its own handler runs first), and the
    // ticks of its timer meanwhile.
    struct Turn
    {
        QString file;
        int state;
        bool timerEnabled;
        int ticks;
    };
    QList<Turn> turns;
    int ticks = 0;
    connect(timer, &FormTimer::timeout, this, [&] { ++ticks; });
    connect(mp1, &MediaView::EndOfStream, this, [&] {
        turns.append({mp1->fileName(), mp1->PlayState(), timer->isEnabled(), ticks});
        ticks = 0;
    });

    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), tune(0));
    ticks = 0;
    const int ends = count + 3;
    QTRY_VERIFY_WITH_TIMEOUT(turns.size() >= ends || (!turns.isEmpty() && turns.last().file != tune(turns.size())),
                             60000);
    for (int i = 0; i < turns.size(); ++i) {
        const Turn &turn = turns.at(i);
        const QString at = QStringLiteral("end %1").arg(i + 1);
        QVERIFY2(turn.file == tune(i + 1), qPrintable(at + QStringLiteral(": ") + turn.file));
        QVERIFY2(turn.state == 2, qPrintable(at + QStringLiteral(": state %1").arg(turn.state)));
        QVERIFY2(turn.ticks == 0, qPrintable(at + QStringLiteral(": %1 ticks").arg(turn.ticks)));
        QVERIFY2(!turn.timerEnabled, qPrintable(at));
    }
    QVERIFY(turns.size() >= ends);
}

void TestShow::photoMusicFileAtNextTick()
{
    const QString folder = makeFolder(QStringLiteral("music"));
    const QString track = WriteToneWav(folder + QStringLiteral("/track.wav"), 6.0);
    const QString photoMusic = WriteToneWav(caseDir(QStringLiteral("album/Holiday/song.wav")), 6.0);
    frmWave *wave = startMusic(folder);
    MediaView *mp1 = player(wave);
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), track);

    // The cell loader sets the photo's music and enables the timer.
    PhotoMusicFile = photoMusic;
    StartPhotoMusic();
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), photoMusic);
    QCOMPARE(mp1->PlayState(), 2);
    QCOMPARE(wave->windowTitle(), QStringLiteral("Playing ") + photoMusic);
    QCOMPARE(PhotoMusicFile, QString());

    // The same file while it plays is left alone, and stays asked for.
    const double position = mp1->currentPosition();
    PhotoMusicFile = photoMusic;
    StartPhotoMusic();
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(PhotoMusicFile, photoMusic);
    QCOMPARE(mp1->fileName(), photoMusic);
    QVERIFY(mp1->currentPosition() >= position);
    QVERIFY(!timer1(wave)->isEnabled());
}

void TestShow::musicEndsWithoutFiles_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("albumMusic"); // the album folder's MUSIC has a file

    QTest::newRow("empty music folder") << true << true;
    QTest::newRow("no music folder, empty MUSIC") << false << false;
    QTest::newRow("no music folder, MUSIC plays") << false << true;
}

void TestShow::musicEndsWithoutFiles()
{
    QFETCH(bool, folderExists);
    QFETCH(bool, albumMusic);
    const QString folder = folderExists ? makeFolder(QStringLiteral("empty")) : caseDir(QStringLiteral("none"));
    QString albumTrack;
    makeFolder(QStringLiteral("album/MUSIC"));
    if (albumMusic)
        albumTrack = WriteToneWav(caseDir(QStringLiteral("album/MUSIC/Morning.wav")), 0.3);
    // A file that is no sound never counts.
    QFile(caseDir(QStringLiteral("empty/readme.txt"))).open(QIODevice::WriteOnly);
    m_optMusic->setEnabled(false);
    frmWave *wave = startMusic(folder);
    QPointer<frmWave> alive(wave);
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    if (!folderExists && albumMusic) {
        QCOMPARE(player(wave)->fileName(), albumTrack);
        QVERIFY(AlbumView.MusicOn);
        QCOMPARE(AlbumView.BgMusicDir, folder); // the setting itself is kept
        return;
    }
    // Nothing to play: the window unloads itself and the music is off.
    QCOMPARE(LoadedWaveForm(), nullptr);
    QVERIFY(!AlbumView.MusicOn);
    QVERIFY(!m_optMusic->isChecked());
    QVERIFY(m_optMusic->isEnabled());
    QVERIFY(!m_winWav->isEnabled());
    flushDeletes();
    QVERIFY(!alive);
}

void TestShow::musicPassesOverWhatCannotPlay_data()
{
    QTest::addColumn<bool>("onePlays"); // a tune that plays follows the broken ones
    QTest::newRow("a broken file, then a tune") << true;
    QTest::newRow("nothing plays") << false;
}

// A file the player cannot play (a 0-byte .mp3 in the music folder) gives way to the next tune,
// and the title names what plays; a folder where nothing plays leaves the music at rest after
// one round, the title saying so. Before, the music stopped for good at the broken file and the
// title still said it played.
void TestShow::musicPassesOverWhatCannotPlay()
{
    QFETCH(bool, onePlays);
    const QString folder = makeFolder(onePlays ? QStringLiteral("broken1") : QStringLiteral("broken2"));
    QFile(folder + QStringLiteral("/a_broken.mp3")).open(QIODevice::WriteOnly);
    QString tune;
    if (onePlays)
        tune = WriteToneWav(folder + QStringLiteral("/b.wav"), 6.0);
    else
        QFile(folder + QStringLiteral("/b_broken.mp3")).open(QIODevice::WriteOnly);
    frmWave::RandomDraw = [](int) { return 0.0; }; // the list's first: the broken file
    frmWave *wave = startMusic(folder);
    MediaView *mp1 = player(wave);
    FormTimer *timer = timer1(wave);

    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), folder + QStringLiteral("/a_broken.mp3"));
    // The player says it cannot play: the next tune is asked for at the timer's next count.
    QTRY_VERIFY(timer->isEnabled());
    QVERIFY2(wave->windowTitle().startsWith(QStringLiteral("Cannot play a_broken.mp3")), qPrintable(wave->windowTitle()));
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    if (onePlays) {
        QCOMPARE(mp1->fileName(), tune);
        QCOMPARE(wave->windowTitle(), QStringLiteral("Playing ") + tune);
        QTRY_COMPARE(mp1->PlayState(), 2);
        QVERIFY(!timer->isEnabled());
        return;
    }
    QCOMPARE(mp1->fileName(), folder + QStringLiteral("/b_broken.mp3"));
    // A whole round failed: the music rests, and the title says why.
    QTRY_VERIFY(wave->windowTitle().startsWith(QStringLiteral("No music plays")));
    QVERIFY(!timer->isEnabled());
}

void TestShow::unloadEndsMusic_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Opt_Music untick (unload)") << "unload";
    QTest::newRow("File > Exit") << "exit";
    QTest::newRow("window closed") << "close";
}

void TestShow::unloadEndsMusic()
{
    QFETCH(QString, how);
    const QString folder = makeFolder(QStringLiteral("music"));
    WriteToneWav(folder + QStringLiteral("/a.wav"), 6.0);
    frmWave *wave = startMusic(folder);
    QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QPointer<MediaView> mp1 = player(wave);
    QCOMPARE(mp1->PlayState(), 2);
    if (how == QLatin1String("unload"))
        UnloadWaveForm();
    else if (how == QLatin1String("exit"))
        Control<QAction>(wave, QStringLiteral("AI_EXIT"))->trigger();
    else
        wave->close();
    QCOMPARE(LoadedWaveForm(), nullptr);
    QVERIFY(!m_optMusic->isChecked());
    QVERIFY(!AlbumView.MusicOn);
    QVERIFY(!m_winWav->isEnabled());
    QVERIFY(!m_winWav->isVisible());
    QVERIFY(mp1); // gone only once the event loop runs
    QCOMPARE(mp1->PlayState(), 0);
    QCOMPARE(mp1->fileName(), QString());
    flushDeletes();
    QVERIFY(!mp1);
    // The next show makes a new window.
    AlbumView.MusicOn = true;
    ShowWaveForm();
    QVERIFY(LoadedWaveForm() && LoadedWaveForm() != wave);
}

void TestShow::pickMusicFile_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("random");
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("expected");

    QTest::newRow("random 0.25 of 3") << 3 << 1 << true << 0.25 << 0; // 0.5 halves to 0
    QTest::newRow("random 0.75 of 3") << 3 << 0 << true << 0.75 << 2; // 1.5 halves to 2
    QTest::newRow("random 0.3 of 3") << 3 << 0 << true << 0.3 << 1;
    QTest::newRow("random 0 of 3") << 3 << 2 << true << 0.0 << 0;
    QTest::newRow("random 0.999 of 3") << 3 << 0 << true << 0.999 << 2;
    QTest::newRow("random of 1") << 1 << 0 << true << 0.9 << 0;
    QTest::newRow("random of none") << 0 << -1 << true << 0.5 << -1;
    QTest::newRow("next") << 3 << 0 << false << 0.0 << 1;
    QTest::newRow("next after the last") << 3 << 2 << false << 0.0 << 0;
    QTest::newRow("next of none") << 0 << -1 << false << 0.0 << -1;
}

void TestShow::pickMusicFile()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(bool, random);
    QFETCH(double, r);
    QFETCH(int, expected);
    const QString folder = makeFolder(QStringLiteral("list"));
    const QStringList names = {QStringLiteral("a.mp3"), QStringLiteral("b.wav"), QStringLiteral("c.mid")};
    for (int i = 0; i < count; ++i)
        QFile(folder + QLatin1Char('/') + names.at(i)).open(QIODevice::WriteOnly);
    frmWave *wave = LoadWaveForm();
    auto *list = Control<FileListBox>(wave, QStringLiteral("flstMusic"));
    QVERIFY(list->setPath(folder));
    QCOMPARE(list->listCount(), count);
    if (index >= 0)
        QVERIFY(list->setListIndex(index));
    int seed = -1;
    frmWave::RandomDraw = [&](int second) {
        seed = second;
        return r;
    };
    const int before = QTime::currentTime().second();
    const QString picked = wave->PickMusicFile(random);
    const int after = QTime::currentTime().second();
    QCOMPARE(list->listIndex(), expected);
    QCOMPARE(picked, expected < 0 ? QString() : names.at(expected));
    if (random && count > 0)
        QVERIFY2(seed == before || seed == after, qPrintable(QString::number(seed))); // seeded by the second
    else
        QCOMPARE(seed, -1); // no draw
}

void TestShow::fileListBox()
{
    const QString folder = makeFolder(QStringLiteral("mixed"));
    for (const char *name : {"b.MP3", "A.wav", "c.Mid", "d.midi", "e.WMA", "f.txt", "g.ogg", "H.wav"})
        QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    QDir().mkpath(folder + QStringLiteral("/folder.mp3"));
    FileListBox list;
    list.setPattern(QStringLiteral("*.mp3;*.wav;*.mid;*.midi;*.wma"));
    QVERIFY(list.setPath(folder + QLatin1Char('/')));
    QCOMPARE(list.path(), folder);
    QStringList entries;
    for (int i = 0; i < list.listCount(); ++i)
        entries << list.entry(i);
    // Any letter case, in name order ignoring case; no folders.
    QCOMPARE(entries, (QStringList{"A.wav", "b.MP3", "c.Mid", "d.midi", "e.WMA", "H.wav"}));
    QVERIFY(list.setListIndex(5));
    QVERIFY(!list.setListIndex(6));
    QCOMPARE(list.listIndex(), 5);
    // A folder that does not exist keeps the list.
    QVERIFY(!list.setPath(folder + QStringLiteral("/none")));
    QCOMPARE(list.listCount(), 6);
    QCOMPARE(list.path(), folder);
}

// ---- player use ------------------------------------------------------------------------

void TestShow::answerOpenWith(const QString &path)
{
    ModalSeam::setHandler(QStringLiteral("QFileDialog"), [path](const ModalRequest &request, const std::function<int()> &) {
        auto *dialog = qobject_cast<QFileDialog *>(request.form.data());
        if (dialog) {
            s_dialogFolder = dialog->directory().absolutePath();
            s_dialogFilters = dialog->nameFilters();
        }
        if (!dialog || path.isEmpty())
            return int(QDialog::Rejected);
        dialog->selectFile(path);
        return int(QDialog::Accepted);
    });
}

void TestShow::fileOpenPlaysChosenFile_data()
{
    QTest::addColumn<double>("r");

    // A draw landing on x itself moves on to y; every draw gives y next.
    QTest::newRow("r 0") << 0.0;
    QTest::newRow("r 0.4") << 0.4;
    QTest::newRow("r 0.6") << 0.6;
    QTest::newRow("r 0.99") << 0.99;
}

void TestShow::fileOpenPlaysChosenFile()
{
    QFETCH(double, r);
    frmWave::RandomDraw = [r](int) { return r; };
    const QString folder = makeFolder(QStringLiteral("player"));
    const QString x = WriteToneWav(folder + QStringLiteral("/x.wav"), 0.3);
    const QString y = WriteToneWav(folder + QStringLiteral("/y.wav"), 0.3);
    // As the main window opens the player.
    frmWave *wave = LoadWaveForm();
    wave->setWindowTitle(QStringLiteral("Other Audio Player"));
    auto *dialog = Control<FileOpenDialog>(wave, QStringLiteral("CMDialog1"));
    dialog->setInitDir(folder);
    dialog->setFilter(QStringLiteral("Other File (*.*)|*.*"));
    ShowWaveForm();
    QVERIFY(!wave->isMinimized());
    QVERIFY(!timer1(wave)->isEnabled()); // nothing plays before File > Open
    QCOMPARE(timer1(wave)->interval(), 50);

    answerOpenWith(x);
    Control<QAction>(wave, QStringLiteral("AI_OPEN"))->trigger();
    MediaView *mp1 = player(wave);
    QCOMPARE(mp1->fileName(), x);
    QCOMPARE(mp1->PlayState(), 2);
    QCOMPARE(wave->windowTitle(), QStringLiteral("Playing ") + x);
    const ModalRequest asked = ModalSeam::history().constLast();
    QCOMPARE(asked.kind, QStringLiteral("QFileDialog"));
    QCOMPARE(dialog->flags(), 4097);
    QCOMPARE(dialog->filterIndex(), 1);
    // The folder and filter the main window gave.
    QCOMPARE(s_dialogFolder, folder);
    QCOMPARE(s_dialogFilters, QStringList{QStringLiteral("Other File (*.*)")});

    // At its end the next file is never x at once.
    // The form's 50 ms timer may tick by itself while the test waits for the end: fire it
    // only when it has not.
    QTRY_VERIFY_WITH_TIMEOUT(timer1(wave)->isEnabled() || mp1->fileName() != x, 10000);
    if (timer1(wave)->isEnabled())
        QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), y);
    // Then the list goes on: after y, wrapping, x.
    QTRY_VERIFY_WITH_TIMEOUT(timer1(wave)->isEnabled() || mp1->fileName() != y, 10000);
    if (timer1(wave)->isEnabled())
        QVERIFY(FireTimer(wave, QStringLiteral("Timer1")));
    QCOMPARE(mp1->fileName(), x);

    // Without "play all", an end starts nothing.
    Control<QCheckBox>(wave, QStringLiteral("Check_PlayAll"))->setChecked(false);
    QSignalSpy ends(mp1, &MediaView::EndOfStream);
    QVERIFY(ends.wait(10000));
    QVERIFY(!timer1(wave)->isEnabled());
}

void TestShow::fileOpenCancelled()
{
    frmWave *wave = LoadWaveForm();
    wave->setWindowTitle(QStringLiteral("MP3 Player"));
    ShowWaveForm();
    answerOpenWith(QString());
    Control<QAction>(wave, QStringLiteral("AI_OPEN"))->trigger();
    QCOMPARE(wave->windowTitle(), QStringLiteral("MP3 Player"));
    QCOMPARE(player(wave)->fileName(), QString());
    QVERIFY(!timer1(wave)->isEnabled());
    // A name that does not exist is no choice either.
    answerOpenWith(caseDir(QStringLiteral("missing.mp3")));
    Control<QAction>(wave, QStringLiteral("AI_OPEN"))->trigger();
    QCOMPARE(player(wave)->fileName(), QString());
}

void TestShow::activateLabelsTheBox_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");

    QTest::newRow("MP3") << "MP3 Player" << "Play All MP3 Files";
    QTest::newRow("MIDI") << "Music (MIDI) Player" << "Play All MIDI Files";
    QTest::newRow("other") << "Other Audio Player" << "Play all the Audio Files";
    QTest::newRow("letter case counts") << "mp3 player" << "Play all the Audio Files";
}

void TestShow::activateLabelsTheBox()
{
    QFETCH(QString, caption);
    QFETCH(QString, label);
    frmWave *wave = LoadWaveForm();
    wave->setWindowTitle(caption);
    ShowWaveForm();
    wave->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wave));
    auto *lblFiles = Control<QLabel>(wave, QStringLiteral("lblFiles"));
    QTRY_COMPARE(lblFiles->text(), label);
    QVERIFY(lblFiles->isVisible());
    QVERIFY(Control<QCheckBox>(wave, QStringLiteral("Check_PlayAll"))->isChecked());
}

void TestShow::formatsPlay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("plays");

    QTest::newRow("WAV") << "wav" << true;
    QTest::newRow("MP3") << "mp3" << true;
    QTest::newRow("MIDI") << "mid" << true;
    QTest::newRow("WMA") << "wma" << true;
    QTest::newRow("not a sound") << "bad" << false;
}

void TestShow::formatsPlay()
{
    QFETCH(QString, kind);
    QFETCH(bool, plays);
    QString file;
    if (kind == QLatin1String("wav")) {
        file = m_short;
    } else if (kind == QLatin1String("mp3")) {
        file = qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/shipped/MUSIC/Morning.mp3");
    } else if (kind == QLatin1String("mid")) {
        // One short note on a piano: header, then a track with note on, note off, end.
        const QByteArray track("\x00\x90\x3c\x64\x83\x60\x80\x3c\x00\x00\xff\x2f\x00", 13);
        QByteArray midi("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0", 14);
        midi += QByteArray("MTrk\x00\x00\x00", 7) + char(track.size()) + track;
        file = caseDir(QStringLiteral("note.mid"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(midi);
    } else if (kind == QLatin1String("wma")) {
        file = caseDir(QStringLiteral("tone.wma"));
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=10"),
                   QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!"),
                   QStringLiteral("avenc_wmav2"), QStringLiteral("!"), QStringLiteral("asfmux"), QStringLiteral("!"),
                   QStringLiteral("filesink"), QStringLiteral("location=") + file});
        QVERIFY2(gst.waitForFinished(30000) && gst.exitCode() == 0, "gst-launch-1.0 with the libav plugins is needed");
    } else {
        file = caseDir(QStringLiteral("bad.mp3"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    frmWave *wave = LoadWaveForm();
    ShowWaveForm();
    MediaView *mp1 = player(wave);
    QSignalSpy ends(mp1, &MediaView::EndOfStream);
    wave->PlayMusicFile(file);
    QCOMPARE(wave->windowTitle(), QStringLiteral("Playing ") + file);
    if (!plays) {
        // Silent: no end of stream follows, so nothing else starts.
        QTRY_VERIFY_WITH_TIMEOUT(mp1->failed(), 10000);
        QCOMPARE(mp1->PlayState(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(ends.count(), 0);
        QVERIFY(!timer1(wave)->isEnabled());
        return;
    }
    QVERIFY2(!mp1->failed(), qPrintable(mp1->errorText()));
    QCOMPARE(mp1->PlayState(), 2);
    // The shipped tune is long; the short ones reach their end (a MIDI file's sound font is read
    // first, which a busy machine makes slow).
    if (kind != QLatin1String("mp3")) {
        QVERIFY2(ends.wait(60000), qPrintable(mp1->errorText()));
        QVERIFY2(!mp1->failed(), qPrintable(mp1->errorText()));
    }
}

void TestShow::openDialogFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("MIDI") << "MIDI File (*.mid)|*.mid" << QStringList{"MIDI File (*.mid)"};
    QTest::newRow("MP3") << "MP3 File (*.mp3)|*.mp3" << QStringList{"MP3 File (*.mp3)"};
    QTest::newRow("other") << "Other File (*.*)|*.*" << QStringList{"Other File (*.*)"};
    QTest::newRow("two, plain texts") << "Music|*.mid;*.midi|All|*.*"
                                      << QStringList{"Music (*.mid *.midi)", "All (*.*)"};
    QTest::newRow("none") << "" << QStringList{};
}

void TestShow::openDialogFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(FileOpenDialog::qtNameFilters(filter), expected);
}

void TestShow::musicWindowScreenshot()
{
    frmWave *wave = LoadWaveForm();
    wave->setWindowTitle(QStringLiteral("Other Audio Player"));
    ShowWaveForm();
    QVERIFY(QTest::qWaitForWindowExposed(wave));
    QVERIFY(Control<QCheckBox>(wave, QStringLiteral("Check_PlayAll"))->isChecked());
    const QImage window = wave->grab().toImage();
    QVERIFY(window.save(ScreenshotFolder() + QStringLiteral("/music-player.png")));
    // The File menu, open below its title.
    auto *menu = Control<QMenu>(wave, QStringLiteral("AL_FILE"));
    QCOMPARE(menu->title(), QStringLiteral("&File"));
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(captions, (QStringList{"&Open...", "-", "&Exit"}));
    menu->popup(wave->mapToGlobal(QPoint(0, wave->menuBar()->height())));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    const QImage opened = menu->grab().toImage();
    menu->hide();
    QImage shot = window.copy();
    QPainter painter(&shot);
    painter.drawImage(0, wave->menuBar()->height(), opened);
    painter.end();
    QVERIFY(shot.save(ScreenshotFolder() + QStringLiteral("/music-player-file-menu.png")));
    // The window's back colour is the light pink.
    QCOMPARE(window.pixelColor(window.width() - 3, window.height() - 3), bgrToColor(frmWave::BackColor));
}

// ---- recorder ---------------------------------------------------------------------------

FrmRecord *TestShow::openRecorder()
{
    OpenRecorder(false);
    return qobject_cast<FrmRecord *>(FindForm(QStringLiteral("FrmRecord")));
}

bool TestShow::recordSome(QWidget *form, qint64 ms)
{
    VoicePlayer *v = voice(form);
    return QTest::qWaitFor([&] { return v->position() >= ms; }, 10000);
}

QStringList TestShow::scratchFiles() const
{
    return QDir(TempDir).entryList({QStringLiteral("TMP*")}, QDir::Files);
}

void TestShow::recorderButtonStates_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("note");      // a voice note lies beside the photo
    QTest::addColumn<QString>("captions"); // Record|Play|Pause
    QTest::addColumn<QString>("enabled");  // Record, Stop, Play, Pause as 1/0
    QTest::addColumn<int>("mode");         // the control's mode after

    QTest::newRow("load") << QStringList{} << false << "Record|Play|Pause" << "1010" << int(VoicePlayer::NotOpen);
    QTest::newRow("load, note") << QStringList{} << true << "Record|Play|Pause" << "1010" << int(VoicePlayer::Stopped);
    QTest::newRow("record") << QStringList{"record"} << false << "Rec on|Play|Pause" << "1101"
                            << int(VoicePlayer::Recording);
    QTest::newRow("record twice") << QStringList{"record", "record"} << false << "Rec on|Play|Pause" << "1101"
                                  << int(VoicePlayer::Recording);
    QTest::newRow("record, pause") << QStringList{"record", "pause"} << false << "Rec on|Play|Resume" << "1101"
                                   << int(VoicePlayer::Paused);
    QTest::newRow("record, pause, pause") << QStringList{"record", "pause", "pause"} << false << "Rec on|Play|Pause"
                                          << "1101" << int(VoicePlayer::Recording);
    QTest::newRow("record, pause, record") << QStringList{"record", "pause", "record"} << false
                                           << "Rec on|Play|Pause" << "1101" << int(VoicePlayer::Recording);
    QTest::newRow("record, stop") << QStringList{"record", "stop"} << false << "Record|Play|Pause" << "1110"
                                  << int(VoicePlayer::Stopped);
    QTest::newRow("record, pause, stop") << QStringList{"record", "pause", "stop"} << true << "Record|Play|Pause"
                                         << "1110" << int(VoicePlayer::Stopped);
    QTest::newRow("record, stop, play") << QStringList{"record", "stop", "play"} << false << "Record|Play on|Pause"
                                        << "0111" << int(VoicePlayer::Playing);
    QTest::newRow("play note") << QStringList{"play"} << true << "Record|Play on|Pause" << "0111"
                               << int(VoicePlayer::Playing);
    QTest::newRow("play, pause") << QStringList{"play", "pause"} << true << "Record|Play on|Resume" << "0111"
                                 << int(VoicePlayer::Paused);
    QTest::newRow("play, pause, play") << QStringList{"play", "pause", "play"} << true << "Record|Play on|Pause"
                                       << "0111" << int(VoicePlayer::Playing);
    QTest::newRow("play, stop") << QStringList{"play", "stop"} << true << "Record|Play|Pause" << "1110"
                                << int(VoicePlayer::Stopped);
}

void TestShow::recorderButtonStates()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, note);
    QFETCH(QString, captions);
    QFETCH(QString, enabled);
    QFETCH(int, mode);
    if (steps.contains(QLatin1String("record")) && !canRecord())
        QSKIP("no sound input here; the recorder's refusal is tested instead");
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    if (note)
        QVERIFY(QFile::copy(m_long, caseDir(QStringLiteral("album/Holiday/photo.WAV"))));
    FrmRecord *form = openRecorder();
    QVERIFY(form);
    for (const QString &step : steps) {
        const char *name = step == QLatin1String("record") ? "CommandRecord"
                           : step == QLatin1String("play") ? "CommandPlay"
                           : step == QLatin1String("pause") ? "CommandPause"
                                                            : "CommandStop";
        QVERIFY2(button(form, name)->isEnabled(), name);
        button(form, name)->click();
        if (step == QLatin1String("record"))
            QVERIFY(recordSome(form, 100));
    }
    const QStringList texts = captions.split(QLatin1Char('|'));
    QCOMPARE(button(form, "CommandRecord")->text(), texts.at(0));
    QCOMPARE(button(form, "CommandPlay")->text(), texts.at(1));
    QCOMPARE(button(form, "CommandPause")->text(), texts.at(2));
    QCOMPARE(button(form, "CommandRecord")->isEnabled(), enabled.at(0) == QLatin1Char('1'));
    QCOMPARE(button(form, "CommandStop")->isEnabled(), enabled.at(1) == QLatin1Char('1'));
    QCOMPARE(button(form, "CommandPlay")->isEnabled(), enabled.at(2) == QLatin1Char('1'));
    QCOMPARE(button(form, "CommandPause")->isEnabled(), enabled.at(3) == QLatin1Char('1'));
    // A note that is not there closes the device once the player has said so.
    QTRY_COMPARE_WITH_TIMEOUT(voice(form)->mode(), mode, 10000);
    QVERIFY(ModalSeam::history().isEmpty()); // no message on the way
}

void TestShow::endOfPlaybackPressesStop()
{
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    QVERIFY(QFile::copy(m_short, caseDir(QStringLiteral("album/Holiday/photo.wav"))));
    FrmRecord *form = openRecorder();
    button(form, "CommandPlay")->click();
    QCOMPARE(button(form, "CommandPlay")->text(), QStringLiteral("Play on"));
    QVERIFY(!button(form, "CommandRecord")->isEnabled());
    // The control's Done at the end presses Stop.
    QTRY_COMPARE_WITH_TIMEOUT(button(form, "CommandPlay")->text(), QStringLiteral("Play"), 30000);
    QVERIFY(button(form, "CommandRecord")->isEnabled());
    QVERIFY(!button(form, "CommandPause")->isEnabled());
    QCOMPARE(voice(form)->mode(), int(VoicePlayer::Stopped));
    // Played again, it ends again.
    button(form, "CommandPlay")->click();
    QCOMPARE(button(form, "CommandPlay")->text(), QStringLiteral("Play on"));
    QTRY_COMPARE_WITH_TIMEOUT(button(form, "CommandPlay")->text(), QStringLiteral("Play"), 30000);
}

void TestShow::playWithNoNoteComesBack_data()
{
    QTest::addColumn<bool>("afterTheLook"); // Play pressed once the missing note was looked for

    QTest::newRow("pressed once the note was found missing") << true;
    QTest::newRow("pressed while the note is looked for") << false;
}

// With no voice note beside the file, Play plays nothing and the window comes back to rest:
// Play and Record pressable again. Before, it stood at "Play on" with Record off until Stop.
void TestShow::playWithNoNoteComesBack()
{
    QFETCH(bool, afterTheLook);
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    FrmRecord *form = openRecorder();
    QVERIFY(form);
    if (afterTheLook)
        QTRY_COMPARE_WITH_TIMEOUT(voice(form)->mode(), int(VoicePlayer::NotOpen), 10000);
    button(form, "CommandPlay")->click();
    QTRY_COMPARE_WITH_TIMEOUT(button(form, "CommandPlay")->text(), QStringLiteral("Play"), 10000);
    QVERIFY(button(form, "CommandRecord")->isEnabled());
    QVERIFY(button(form, "CommandPlay")->isEnabled());
    QVERIFY(!button(form, "CommandPause")->isEnabled());
    QCOMPARE(button(form, "CommandPause")->text(), QStringLiteral("Pause"));
    QVERIFY(ModalSeam::history().isEmpty()); // nothing to say: there was nothing to play
}

void TestShow::keyVOnSave_data()
{
    QTest::addColumn<bool>("hotkey");

    QTest::newRow("hot-key mode") << true;
    QTest::newRow("opened otherwise") << false;
}

void TestShow::keyVOnSave()
{
    QFETCH(bool, hotkey);
    // Without a sound input the hot-key opening says so and records nothing; V still saves
    // (nothing) and closes.
    const bool records = canRecord();
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    const QString note = caseDir(QStringLiteral("album/Holiday/photo.WAV"));
    VoiceHotkeyMode = hotkey;
    QPointer<FrmRecord> form = openRecorder();
    QVERIFY(QTest::qWaitForWindowActive(form));
    const int messages = records || !hotkey ? 0 : 1;
    if (records) {
        if (!hotkey)
            button(form, "CommandRecord")->click();
        // Recording from the start in hot-key mode.
        QCOMPARE(button(form, "CommandRecord")->text(), QStringLiteral("Rec on"));
        QCOMPARE(voice(form)->mode(), int(VoicePlayer::Recording));
        QVERIFY(recordSome(form));
    } else {
        QCOMPARE(button(form, "CommandRecord")->text(), QStringLiteral("Record"));
    }
    QCOMPARE(ModalSeam::history().size(), messages);
    QPushButton *save = button(form, "CommandExit");
    QVERIFY(save->hasFocus());
    QTest::keyClick(save, Qt::Key_V);
    if (!hotkey) {
        QVERIFY(form->isVisible());
        QVERIFY(!QFile::exists(note));
        if (records)
            QCOMPARE(voice(form)->mode(), int(VoicePlayer::Recording));
        return;
    }
    // The take is written off the window's thread; the window closes once it is.
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
    if (records) {
        const WaveInfo info = ReadWaveInfo(note);
        QVERIFY(info.valid);
        QVERIFY(info.dataSize > 0);
        QCOMPARE(qint64(info.dataSize), QFileInfo(note).size() - info.dataOffset);
        QCOMPARE(info.sampleRate, ReadWaveInfo(m_template).sampleRate); // the template's format
    } else {
        QVERIFY(!QFile::exists(note));
    }
    QVERIFY(!VoiceHotkeyMode);
    QVERIFY(!DialogOpen);
    QCOMPARE(ModalSeam::history().size(), messages); // closing asked nothing
    QVERIFY(scratchFiles().isEmpty());
}

void TestShow::openAndCloseLeavesNote()
{
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    const QString note = caseDir(QStringLiteral("album/Holiday/photo.wav"));
    QVERIFY(QFile::copy(m_short, note));
    const QByteArray before = readAll(note);
    int closes = 0;
    WindowHooks::closeVoicePlayer = [&closes] { ++closes; };
    QPointer<FrmRecord> form = openRecorder();
    QCOMPARE(closes, 1); // the album page's voice player was closed
    QVERIFY(DialogOpen);
    QCOMPARE(form->voiceNotePath(), note); // the note there, in its own letter case
    QCOMPARE(form->pos(), twipsToPixels(QPoint(0, 300)));
    QCOMPARE(form->size(), twipsToPixels(QSize(4485, 780)));
    QVERIFY(form->windowFlags().testFlag(Qt::Tool));
    QCOMPARE(form->windowTitle(), QStringLiteral("Recording"));
    // Cancel (Escape) closes; nothing is asked, the note stays byte for byte.
    QTest::keyClick(form, Qt::Key_Escape);
    flushDeletes();
    QVERIFY(!form);
    QVERIFY(ModalSeam::history().isEmpty());
    QCOMPARE(readAll(note), before);
    QCOMPARE(QDir(caseDir(QStringLiteral("album/Holiday"))).entryList(QDir::Files).size(), 2);
    QVERIFY(!DialogOpen);
}

// The window manager's close (or Escape, Return, a second Save) comes while Save is writing the
// take on a slow disk: Save returns at once with every button off, the close waits for the
// outcome (it asks nothing and keeps the take meanwhile); a written note closes the window, a
// full disk keeps it open with its take and says so.
void TestShow::closeWhileSaving_data()
{
    QTest::addColumn<bool>("diskFull");

    QTest::newRow("written") << false;
    QTest::newRow("disk full") << true;
}

void TestShow::closeWhileSaving()
{
    QFETCH(bool, diskFull);
    if (!canRecord())
        QSKIP("no sound input here");
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    const QString note = caseDir(QStringLiteral("album/Holiday/photo.WAV"));
    QSemaphore gate;
    VoicePlayer::saveWrite = [&gate, diskFull](QFileDevice &file, const char *data, qint64 size, int &error) {
        gate.tryAcquire(1, 10000); // bounded: a save that never sees the close fails, not hangs
        if (diskFull) {
            error = ENOSPC;
            return false;
        }
        return file.write(data, size) == size;
    };
    const auto restore = qScopeGuard([] { VoicePlayer::saveWrite = nullptr; });
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QVERIFY(recordSome(form));
    button(form, "CommandExit")->click();
    // Back at once, the save still under way: nothing can start in the middle of it.
    for (const char *name : {"CommandRecord", "CommandStop", "CommandPlay", "CommandPause", "CommandExit",
                             "CommandCancel"})
        QVERIFY2(!button(form, name)->isEnabled(), name);
    QTest::keyClick(form, Qt::Key_Escape);
    QTest::keyClick(form, Qt::Key_Return);
    QVERIFY(!form->close());
    flushDeletes();
    QVERIFY(form);
    QVERIFY(ModalSeam::history().isEmpty());
    QCOMPARE(scratchFiles().size(), 1);
    gate.release(1000);
    if (!diskFull) {
        QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
        const WaveInfo info = ReadWaveInfo(note);
        QVERIFY(info.valid);
        QVERIFY(info.dataSize > 0);
        QVERIFY(ModalSeam::history().isEmpty());
        QVERIFY(scratchFiles().isEmpty());
        QVERIFY(!DialogOpen);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(ModalSeam::history().size(), 1, 10000);
    QVERIFY2(ModalSeam::history().constFirst().text.startsWith(
                 QStringLiteral("The voice note could not be saved to \"%1\": ").arg(note)),
             qPrintable(ModalSeam::history().constFirst().text));
    // The window and its take stay, the buttons as Stop left them; the disk once freed, Save
    // writes the same take and closes.
    flushDeletes();
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QCOMPARE(scratchFiles().size(), 1);
    QVERIFY(!QFile::exists(note));
    QVERIFY(button(form, "CommandExit")->isEnabled());
    QVERIFY(button(form, "CommandRecord")->isEnabled());
    QVERIFY(button(form, "CommandPlay")->isEnabled());
    QVERIFY(!button(form, "CommandPause")->isEnabled());
    VoicePlayer::saveWrite = nullptr;
    button(form, "CommandExit")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
    QVERIFY(ReadWaveInfo(note).dataSize > 0);
    QVERIFY(scratchFiles().isEmpty());
    QVERIFY(!DialogOpen);
}

void TestShow::voiceNoteNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("existing"); // a note already there
    QTest::addColumn<QString>("written");

    QTest::newRow("jpeg") << "photo.jpeg" << "" << "photo.WAV";
    QTest::newRow("three letters") << "photo.jpg" << "" << "photo.WAV";
    QTest::newRow("existing lower case") << "photo.jpg" << "photo.wav" << "photo.wav";
    QTest::newRow("existing mixed case") << "clip.mpeg" << "Clip.Wav" << "Clip.Wav";
    QTest::newRow("two dots") << "my.trip.tif" << "" << "my.trip.WAV";
}

void TestShow::voiceNoteNames()
{
    QFETCH(QString, file);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    const QString folder = makeFolder(QStringLiteral("album/Holiday"));
    SetViewCurrent(AlbumView.SelFilePath, folder + QLatin1Char('/') + file);
    QFile(AlbumView.SelFilePath).open(QIODevice::WriteOnly);
    if (!existing.isEmpty())
        QVERIFY(QFile::copy(m_short, folder + QLatin1Char('/') + existing));
    FrmRecord *form = openRecorder();
    QCOMPARE(form->voiceNotePath(), folder + QLatin1Char('/') + written);
    if (!canRecord())
        return;
    button(form, "CommandRecord")->click();
    QVERIFY(recordSome(form));
    button(form, "CommandExit")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!FindForm(QStringLiteral("FrmRecord")), 10000);
    const QString note = folder + QLatin1Char('/') + written;
    QVERIFY(ReadWaveInfo(note).valid);
    QVERIFY(readAll(note) != readAll(m_short));
    // One note only: the file and its note.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestShow::recordRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("message"); // a part of the message

    QTest::newRow("the file is a wave sound") << "self" << "wave sound itself";
    QTest::newRow("no template") << "template" << "\"TEMPLATE.WAV\" is missing";
    QTest::newRow("no input device") << "device" << "No sound input device";
}

void TestShow::recordRefused()
{
    QFETCH(QString, why);
    QFETCH(QString, message);
    if (why == QLatin1String("device") && canRecord())
        QSKIP("there is a sound input here; the run without a sound server covers this");
    const QString folder = makeFolder(QStringLiteral("album/Holiday"));
    SetViewCurrent(AlbumView.SelFilePath, folder + (why == QLatin1String("self") ? QStringLiteral("/song.Wav")
                                                                    : QStringLiteral("/photo.jpg")));
    QVERIFY(QFile::copy(m_short, AlbumView.SelFilePath));
    const QByteArray before = readAll(AlbumView.SelFilePath);
    if (why == QLatin1String("template"))
        QVERIFY(QFile::remove(AlbumDir + QStringLiteral("/TEMPLATE.WAV")));
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QCOMPARE(ModalSeam::history().size(), 1);
    const ModalRequest said = ModalSeam::history().constFirst();
    QCOMPARE(said.kind, QStringLiteral("msg"));
    QVERIFY2(said.text.contains(message), qPrintable(said.text));
    QCOMPARE(button(form, "CommandRecord")->text(), QStringLiteral("Record"));
    QVERIFY(button(form, "CommandPlay")->isEnabled());
    QVERIFY(!button(form, "CommandPause")->isEnabled());
    QVERIFY(voice(form)->mode() != VoicePlayer::Recording);
    // Nothing was recorded: closing asks nothing and the files stay.
    form->close();
    flushDeletes();
    QVERIFY(!form);
    QCOMPARE(ModalSeam::history().size(), 1);
    QCOMPARE(readAll(AlbumView.SelFilePath), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    QVERIFY(scratchFiles().isEmpty());
}

void TestShow::emptyTakeIsNotSaved_data()
{
    QTest::addColumn<bool>("former"); // a voice note lies beside the photo already

    QTest::newRow("no note before") << false;
    QTest::newRow("a note before") << true;
}

// Save pressed before any sound came from the input (at once after Record, or once the input
// went away): the take holds no sound, so no voice note is written (a former note stays byte for
// byte), and the window says so and stays with its take. Before, an empty 44-byte note was
// written without a word.
void TestShow::emptyTakeIsNotSaved()
{
    QFETCH(bool, former);
    if (!canRecord())
        QSKIP("no sound input here");
    const QString folder = makeFolder(QStringLiteral("album/Holiday"));
    SetViewCurrent(AlbumView.SelFilePath, folder + QStringLiteral("/photo.jpg"));
    QFile(AlbumView.SelFilePath).open(QIODevice::WriteOnly);
    const QString note = folder + QStringLiteral("/photo.WAV");
    if (former)
        QVERIFY(QFile::copy(m_short, note));
    const QByteArray before = former ? readAll(note) : QByteArray();
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QCOMPARE(button(form, "CommandRecord")->text(), QStringLiteral("Rec on"));
    QCOMPARE(voice(form)->position(), 0); // no sound has come in yet
    button(form, "CommandExit")->click();
    QTRY_COMPARE_WITH_TIMEOUT(ModalSeam::history().size(), 1, 10000);
    const QString said = ModalSeam::history().constFirst().text;
    QVERIFY2(said.contains(QLatin1String("Nothing was recorded")), qPrintable(said));
    QVERIFY(form && form->isVisible());
    QVERIFY(button(form, "CommandExit")->isEnabled());
    if (former)
        QCOMPARE(readAll(note), before);
    else
        QVERIFY(!QFile::exists(note));
}

// The sound server goes away under a recording: the recorder stops, says so and comes back to
// rest (Record, not "Rec on"), keeping what came until then. Before, it stood at "Rec on".
void TestShow::inputGoneStopsTheRecording()
{
    if (!canRecord() || SoundServer::none())
        QSKIP("no sound input here");
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QVERIFY(recordSome(form));
    // The server comes back for what follows.
    const auto restart = qScopeGuard([this] {
        QString error;
        if (!m_sound.processId())
            QVERIFY2(m_sound.start(m_tmp.path(), error), qPrintable(error));
    });
    m_sound.stop();
    QTRY_COMPARE_WITH_TIMEOUT(button(form, "CommandRecord")->text(), QStringLiteral("Record"), 20000);
    QCOMPARE(ModalSeam::history().size(), 1);
    const QString said = ModalSeam::history().constFirst().text;
    QVERIFY2(said.contains(QLatin1String("sound input went away")), qPrintable(said));
    QVERIFY(voice(form)->mode() != VoicePlayer::Recording);
    QVERIFY(button(form, "CommandPlay")->isEnabled());
    QVERIFY(!button(form, "CommandPause")->isEnabled());
    // What came until then is the take.
    const QStringList scratch = scratchFiles();
    QCOMPARE(scratch.size(), 1);
    QVERIFY(ReadWaveInfo(TempDir + scratch.constFirst()).dataSize > 0);
}

void TestShow::saveIntoProtectedFolder()
{
    if (!canRecord())
        QSKIP("no sound input here");
    const QString folder = makeFolder(QStringLiteral("album/Holiday"));
    SetViewCurrent(AlbumView.SelFilePath, folder + QStringLiteral("/photo.jpg"));
    QFile(AlbumView.SelFilePath).open(QIODevice::WriteOnly);
    const QString note = folder + QStringLiteral("/photo.WAV");
    QVERIFY(QFile::copy(m_short, note));
    const QByteArray former = readAll(note);
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QVERIFY(recordSome(form));
    {
        WriteProtected guard(folder);
        if (!guard.active())
            QSKIP("the folder cannot be write-protected here");
        button(form, "CommandExit")->click();
        QTRY_COMPARE_WITH_TIMEOUT(ModalSeam::history().size(), 1, 10000);
        QVERIFY2(ModalSeam::history().constFirst().text.contains(QLatin1String("could not be saved")),
                 qPrintable(ModalSeam::history().constFirst().text));
        // The window and the take stay; recording has stopped.
        flushDeletes();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QCOMPARE(button(form, "CommandRecord")->text(), QStringLiteral("Record"));
        QCOMPARE(readAll(note), former);
        QCOMPARE(scratchFiles().size(), 1);
    }
    // Once writable, Save writes the same take.
    button(form, "CommandExit")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form, 10000);
    QVERIFY(readAll(note) != former);
    QVERIFY(ReadWaveInfo(note).valid);
    QVERIFY(scratchFiles().isEmpty());
}

void TestShow::closingAsksToSave_data()
{
    QTest::addColumn<int>("answer"); // 1 Yes, 2 No

    QTest::newRow("Yes") << 1;
    QTest::newRow("No") << 2;
}

void TestShow::closingAsksToSave()
{
    QFETCH(int, answer);
    if (!canRecord())
        QSKIP("no sound input here");
    const QString folder = makeFolder(QStringLiteral("album/Holiday"));
    SetViewCurrent(AlbumView.SelFilePath, folder + QStringLiteral("/photo.jpg"));
    QFile(AlbumView.SelFilePath).open(QIODevice::WriteOnly);
    const QString note = folder + QStringLiteral("/photo.WAV");
    QVERIFY(QFile::copy(m_short, note));
    const QByteArray former = readAll(note);
    QPointer<FrmRecord> form = openRecorder();
    button(form, "CommandRecord")->click();
    QVERIFY(recordSome(form));
    button(form, "CommandStop")->click();
    ModalSeam::queueAnswer(answer);
    form->close();
    QCOMPARE(ModalSeam::history().size(), 1);
    const ModalRequest asked = ModalSeam::history().constFirst();
    QCOMPARE(asked.text, QStringLiteral("Do you want to save the recording before exiting?"));
    QCOMPARE(asked.buttons, 4);
    // Closed from here, outside any event loop: it goes once one runs.
    QTRY_VERIFY_WITH_TIMEOUT(!form, 20000);
    if (answer == 1) {
        QVERIFY(readAll(note) != former);
        QVERIFY(ReadWaveInfo(note).valid);
    } else {
        QCOMPARE(readAll(note), former);
    }
    QVERIFY(scratchFiles().isEmpty());
    QVERIFY(!DialogOpen);
}

void TestShow::modalRecorder()
{
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    bool openWhileShown = false;
    QPoint shownAt;
    DialogDriver driver(QStringLiteral("FrmRecord"),
                        {[&](QWidget *form) {
                             openWhileShown = DialogOpen && form->isModal();
                             shownAt = form->pos();
                         },
                         [](QWidget *form) { QTest::keyClick(form, Qt::Key_Escape); }});
    OpenRecorder(true);
    QVERIFY(driver.done());
    QCOMPARE(driver.shown(), 1);
    QVERIFY(openWhileShown);
    QCOMPARE(shownAt, twipsToPixels(QPoint(0, 300))); // not centred on anything
    QVERIFY(!DialogOpen);
    flushDeletes();
    QVERIFY(!FindForm(QStringLiteral("FrmRecord")));
}

void TestShow::recorderScreenshot()
{
    SetViewCurrent(AlbumView.SelFilePath, WriteToneWav(caseDir(QStringLiteral("album/Holiday/photo.jpg")), 0.1));
    FrmRecord *form = openRecorder();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(!SaveScreenshot(form, QStringLiteral("recorder")).isEmpty());
    QCOMPARE(button(form, "CommandRecord")->palette().color(QPalette::Button), bgrToColor(FrmRecord::ButtonColor));
    QCOMPARE(button(form, "CommandExit")->text(), QStringLiteral("Save"));
    QVERIFY(button(form, "CommandStop")->text().isEmpty());
    QVERIFY(!button(form, "CommandStop")->icon().isNull());
    // Cancel lies below the visible area.
    QVERIFY(button(form, "CommandCancel")->geometry().top() >= form->height());
    QCOMPARE(button(form, "CommandCancel")->text(), QStringLiteral("Cancel"));
    // Every button the user sees is whole, and Tab round the window stops only on those.
    for (QPushButton *each : form->findChildren<QPushButton *>()) {
        if (each->isVisible())
            QVERIFY2(form->rect().contains(each->geometry()), qPrintable(each->objectName()));
    }
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    for (int i = 0; i < 8; ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY2(focus->isVisible() && form->rect().contains(QRect(focus->mapTo(form, QPoint(0, 0)), focus->size())),
                 qPrintable(focus->objectName()));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

QTEST_MAIN(TestShow)
#include "tst_show.moc"
