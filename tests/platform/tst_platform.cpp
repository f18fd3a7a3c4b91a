// Settings store, form timer, path rules with the companion-file lookup, user name and
// temporary folder.

#include "platform/forms/FormTimer.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/PathRules.h"
#include "platform/base/Settings.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/TrimBlanks.h"

#include <cstdio>
#include <QFileInfo>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <cstdlib>

// Checks the platform layer from outside, through Qt Test: settings store, form timer, path rules,
// blank trimming, user name, temporary folder and allocator policy. Qt Test runs the private slots
// in the order declared here, and a slot ending in _data supplies the rows for the test of the
// same name. initTestCase comes first and points the store into m_tmp. That folder and the store
// in it are shared by the tests, so what one test saves is still there for the next, and a test
// that moves the store must move it back.
class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void settingsReadBack_data();
    void settingsReadBack();
    void settingsDefaultsAndDelete();
    void settingsLiveInTheGivenFolder();
    void settingsChangedByAnotherProgramAreRead_data();
    void settingsChangedByAnotherProgramAreRead();

    void timerZeroIntervalNeverFires();
    void timerFiresWhenEnabledWithInterval();
    void timerIntervalCarriesAState();
    void timerTicksSoon();
    void timerReachedByName();

    void pathRules_data();
    void pathRules();
    void safeNames_data();
    void safeNames();
    void companionNames_data();
    void companionNames();
    void companionLookupIgnoresCase();
    void trimBlanks_data();
    void trimBlanks();

    void userName();
    void privateTempDir();

    void memoryPolicyMapsLargeBlocksApart();

private:
    // Qt deletes this folder with its contents when the test object goes, so files made below it
    // need no cleanup of their own.
    QTemporaryDir m_tmp;
};

void TestPlatform::initTestCase()
{
    // A failed check returns from the slot at once, and Qt Test runs no test function after a
    // failed initTestCase. So no setting is saved unless there is a temporary folder to hold it.
    QVERIFY(m_tmp.isValid());
    // Has to come before the first SaveSetting, or the tests would work on whatever store was in
    // force until then.
    SetSettingsFolder(m_tmp.filePath(QStringLiteral("settings")));
    // Values are text written with the C locale, whatever the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestPlatform::settingsReadBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("readSection");
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QString>("value");

    QTest::newRow("key case") << "StartUp" << "NotesFStype" << "StartUp" << "NotesFSType" << "10";
    QTest::newRow("section case") << "SlideShow" << "SSDelay" << "Slideshow" << "ssdelay" << "5";
    // QString::number ignores the default locale and gives 2500.5. Text made with the German
    // locale set in initTestCase would read 2.500,5 instead.
    QTest::newRow("C-locale number") << "StartUp" << "DslySpeed" << "STARTUP" << "DSLYSPEED"
                                     << QString::number(2500.5);
    // In the INI format of QSettings an unquoted comma separates list items; the address list has
    // to come back as one text.
    QTest::newRow("comma") << "Email" << "Recipients" << "email" << "recipients" << "a@b.c, d@e.f";
    // Blanks at the ends of an unquoted INI value are lost on reading, so this value survives only
    // if it is quoted in the file.
    QTest::newRow("blank padded") << "Print" << "Header" << "print" << "header" << "  Holiday  ";
    QTest::newRow("folder") << "ScreenSaver" << "SSAppPath" << "screensaver" << "ssapppath"
                            << "/home/u/Album Ä";
    // QSettings marks its typed values with a leading @, so a text that starts with one has to be
    // escaped when written and restored when read.
    QTest::newRow("at sign") << "StartUp" << "WebAlbum" << "StartUp" << "webalbum" << "@home";
    // An empty text that was saved differs from a missing key: the read must give the empty text,
    // not the caller's default.
    QTest::newRow("empty text") << "StartUp" << "AdrFolder" << "StartUp" << "ADRFOLDER" << "";
}

void TestPlatform::settingsReadBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, readSection);
    QFETCH(QString, readKey);
    QFETCH(QString, value);

    SaveSetting(section, key, value);
    // No row has the value "default", so a lookup that misses the saved entry cannot pass by
    // returning the fallback.
    QCOMPARE(GetSetting(readSection, readKey, QStringLiteral("default")), value);
}

void TestPlatform::settingsDefaultsAndDelete()
{
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("NeverWritten"), QStringLiteral("3500")),
             QStringLiteral("3500"));
    // With the third argument left out, a missing key reads as empty text.
    QVERIFY(GetSetting(QStringLiteral("StartUp"), QStringLiteral("NeverWritten")).isEmpty());

    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("xMargin"), QStringLiteral("2000"));
    // The other letter case must hit the same entry: 2100 replaces 2000 and no second entry
    // appears beside it.
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("XMARGIN"), QStringLiteral("2100"));
    QCOMPARE(GetSetting(QStringLiteral("startup"), QStringLiteral("xmargin")), QStringLiteral("2100"));
    DeleteSetting(QStringLiteral("STARTUP"), QStringLiteral("xMargin"));
    // Getting 3500 here shows that neither 2100 nor the earlier 2000 is left under another
    // spelling of the key.
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("xMargin"), QStringLiteral("3500")),
             QStringLiteral("3500"));
}

void TestPlatform::settingsLiveInTheGivenFolder()
{
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath"), QStringLiteral("/srv/Album"));
    QDir folder(m_tmp.filePath(QStringLiteral("settings")));
    // Looks exactly one level down, at the files inside the subfolders of the settings folder,
    // since QSettings puts an organisation's files in a folder of their own. A file lying directly
    // in the settings folder would not be listed.
    const QStringList all = [&] {
        QStringList found;
        for (const QFileInfo &fi : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QFileInfo &f : QDir(fi.filePath()).entryInfoList(QDir::Files))
                found << f.fileName();
        }
        return found;
    }();
    // Comparing the whole list also fails on a second file, for instance if one section were
    // stored apart from the others.
    QCOMPARE(all, QStringList{QStringLiteral("Vantrel Mnemora V7.0.ini")});

    // Another program (the screen saver) reading the same store sees the value.
    SetSettingsFolder(m_tmp.filePath(QStringLiteral("elsewhere")));
    // The new folder has no such value, so an empty result shows that a read follows the change of
    // folder at once and returns nothing remembered from the old one.
    QVERIFY(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath")).isEmpty());
    // Besides preparing the next check, this puts the shared store back for the tests that follow.
    SetSettingsFolder(m_tmp.filePath(QStringLiteral("settings")));
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath")), QStringLiteral("/srv/Album"));
}

void TestPlatform::settingsChangedByAnotherProgramAreRead_data()
{
    QTest::addColumn<QString>("change");

    // The text in the row picks the branch in the test: "replace" swaps in a rewritten file,
    // anything else removes the file.
    QTest::newRow("a new file put in its place") << "replace";
    QTest::newRow("removed") << "remove";
}

// The store's file is shared with the screen saver, which may rewrite it at any time: a read
// after such a change gives the file's value, never one kept from before.
void TestPlatform::settingsChangedByAnotherProgramAreRead()
{
    QFETCH(QString, change);

    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSDelay"), QStringLiteral("11"));
    // This read comes before the file changes, so that a value kept in memory would have the
    // chance to show up as stale later.
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSDelay")), QStringLiteral("11"));
    // The temporary QSettings serves only to work out the path. Its format, scope and two names
    // must match those of the store, or the test would change a different file.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                                   QStringLiteral("Vantrel Mnemora V7.0"))
                             .fileName();
    QFile old(file);
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    // Holds only if SaveSetting has already reached the disk and the key is written in lower case.
    // It also guards the replacement below, which would silently change nothing if the text were
    // absent.
    QVERIFY(before.contains("ssdelay=11"));
    QByteArray after = before;
    after.replace("ssdelay=11", "ssdelay=222");

    if (change == QLatin1String("replace")) {
        // The new file is written beside the old one, hence on the same file system, where a
        // rename can put it in place in one step.
        const QString written = file + QStringLiteral(".new");
        QFile next(written);
        QVERIFY(next.open(QIODevice::WriteOnly));
        QCOMPARE(next.write(after), after.size());
        // Closing flushes the buffered bytes; a rename before that could put an incomplete file in
        // place.
        next.close();
        // std::rename replaces an existing target on POSIX systems, while QFile::rename refuses to
        // overwrite one.
        QVERIFY(std::rename(QFile::encodeName(written).constData(), QFile::encodeName(file).constData()) == 0);
    } else {
        QVERIFY(QFile::remove(file));
    }
    QCOMPARE(GetSetting(QStringLiteral("screensaver"), QStringLiteral("ssdelay"), QStringLiteral("none")),
             change == QLatin1String("remove") ? QStringLiteral("none") : QStringLiteral("222"));
    // SettingExists must agree with the read: true with the replaced file, false once the file is
    // gone.
    QCOMPARE(SettingExists(QStringLiteral("ScreenSaver"), QStringLiteral("SSDelay")), change != QLatin1String("remove"));
}

void TestPlatform::timerZeroIntervalNeverFires()
{
    // A plain QTimer with interval 0 fires at every turn of the event loop; here 0 has to mean no
    // tick at all, even when enabled from the start.
    FormTimer timer(nullptr, QStringLiteral("Timer1"), 0, true);
    QSignalSpy spy(&timer, &FormTimer::timeout);
    // isEnabled tells what was asked for, isCounting whether a tick is on its way. With an
    // Interval of 0 the two differ.
    QVERIFY(timer.isEnabled());
    // Nothing counts towards a tick: none can come.
    QVERIFY(!timer.isCounting());
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);

    // Enabled and running, then an Interval of 0 stops it while Enabled reads True.
    timer.setInterval(10);
    // Returns with the first tick; the ten seconds are only an upper limit.
    QVERIFY(spy.wait(10000));
    timer.setInterval(0);
    // Drops the ticks recorded while the Interval was 10, so the count below covers only the time
    // after it became 0.
    spy.clear();
    QVERIFY(!timer.isCounting());
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QVERIFY(timer.isEnabled());
}

void TestPlatform::timerFiresWhenEnabledWithInterval()
{
    // Without the fourth argument the timer starts disabled, although its Interval would let it
    // tick.
    FormTimer timer(nullptr, QStringLiteral("Timer4"), 20);
    QSignalSpy spy(&timer, &FormTimer::timeout);
    QVERIFY(!timer.isCounting()); // disabled
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);

    // The usual handler: disable first; one run per posting.
    connect(&timer, &FormTimer::timeout, &timer, [&timer] { timer.setEnabled(false); });
    timer.setEnabled(true);
    QVERIFY(spy.wait(10000));
    QVERIFY(!timer.isEnabled());
    QVERIFY(!timer.isCounting());
    QCoreApplication::processEvents();
    // Exactly one: the handler disabled the timer during the first tick, and the extra turn of the
    // event loop brought no second.
    QCOMPARE(spy.count(), 1);

    // Left enabled, it keeps firing.
    FormTimer repeating(nullptr, QStringLiteral("Timer10"), 10, true);
    QSignalSpy repeats(&repeating, &FormTimer::timeout);
    // Runs the event loop until three ticks have come. The test is for at least three because more
    // may arrive between two looks at the count.
    QTRY_VERIFY_WITH_TIMEOUT(repeats.count() >= 3, 20000);
}

// A tick asked for soon comes at the next turn of the event loop and the ones after it every
// Interval, which keeps its value (a state); an Interval set before that tick counts anew.
void TestPlatform::timerTicksSoon()
{
    // With an Interval of a minute, a tick seen in the first turn of the event loop can come only
    // from tickSoon.
    FormTimer timer(nullptr, QStringLiteral("Timer2"), 60000);
    QSignalSpy spy(&timer, &FormTimer::timeout);
    timer.tickSoon();
    // tickSoon also enables the timer, which was created disabled.
    QVERIFY(timer.isEnabled());
    QCOMPARE(timer.interval(), 60000);
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QVERIFY(timer.isCounting());
    QCoreApplication::processEvents();
    // The early tick comes once; the next one is due a full Interval later, so a second turn of
    // the event loop adds nothing.
    QCOMPARE(spy.count(), 1);

    FormTimer later(nullptr, QStringLiteral("Timer1"), 60000);
    QSignalSpy laterSpy(&later, &FormTimer::timeout);
    later.tickSoon();
    // Takes the place of the tick asked for just before: the next one is due 60 ms from here, not
    // at the coming turn of the event loop.
    later.setInterval(60);
    QCoreApplication::processEvents();
    QCOMPARE(laterSpy.count(), 0);
    QVERIFY(later.isCounting());
}

void TestPlatform::timerIntervalCarriesAState()
{
    FormTimer timer(nullptr, QStringLiteral("Timer1"), 100);
    QSignalSpy spy(&timer, &FormTimer::timeout);
    timer.setInterval(450); // a command parked in the Interval while disabled
    QCOMPARE(timer.interval(), 450);
    // The same value is reachable through Qt's property system under the name "Interval", for code
    // that knows the timer only as a QObject.
    QCOMPARE(timer.property("Interval").toInt(), 450);
    timer.setInterval(-1);
    // A negative value is kept as given, not raised to 0, so a state stored as -1 can be read
    // back.
    QCOMPARE(timer.interval(), -1);
    timer.setEnabled(true);
    QVERIFY(!timer.isCounting()); // a negative Interval never fires either
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(timer.interval(), -1);
}

void TestPlatform::timerReachedByName()
{
    QObject form;
    // The form owns the timer and deletes it when it goes out of scope, so there is no delete
    // here.
    auto *timer = new FormTimer(&form, QStringLiteral("Timer4"), 50);
    QSignalSpy spy(timer, &FormTimer::timeout);
    // findChild compares object names, so this works only because the constructor gives the timer
    // its name as object name.
    QObject *found = form.findChild<QObject *>(QStringLiteral("Timer4"));
    QCOMPARE(found, timer);
    // setProperty returns true only for a property the class declares. For an unknown name it
    // would add a dynamic property and return false, so the check also proves the name.
    QVERIFY(found->setProperty("Interval", 5));
    QVERIFY(found->setProperty("Enabled", true));
    QVERIFY(spy.wait(10000));
    QCOMPARE(found->property("Enabled").toBool(), true);
}

void TestPlatform::pathRules_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("withSep");
    QTest::addColumn<QString>("withoutSep");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<bool>("absolute");

    QTest::newRow("absolute folder") << "/srv/Album" << "a.jpg" << "/srv/Album/" << "/srv/Album"
                                     << "/srv/Album/a.jpg" << true;
    QTest::newRow("ends with separator") << "/srv/Album/" << "/a.jpg" << "/srv/Album/" << "/srv/Album"
                                         << "/srv/Album/a.jpg" << true;
    // A run of separators at the end counts as one, while the separator that ends the name is
    // kept: "Holiday//" and "Beach/" give "Holiday/Beach/".
    QTest::newRow("doubled separators") << "Holiday//" << "Beach/" << "Holiday/" << "Holiday"
                                        << "Holiday/Beach/" << false;
    // The root keeps its separator even in the form without one, since taking it away would leave
    // an empty, relative path.
    QTest::newRow("root") << "/" << "a.jpg" << "/" << "/" << "/a.jpg" << true;
    // No separator is added to an empty folder: "/" would turn a relative name into one below the
    // root.
    QTest::newRow("empty folder") << "" << "a.jpg" << "" << "" << "a.jpg" << false;
}

void TestPlatform::pathRules()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, withSep);
    QFETCH(QString, withoutSep);
    QFETCH(QString, joined);
    QFETCH(bool, absolute);
    QCOMPARE(PathRules::withTrailingSep(folder), withSep);
    QCOMPARE(PathRules::withoutTrailingSep(folder), withoutSep);
    QCOMPARE(PathRules::join(folder, name), joined);
    QCOMPARE(PathRules::isAbsolute(folder), absolute);
    // The two parts must add up to the whole path with nothing lost or doubled, also when it ends
    // in a separator or has no folder.
    QCOMPARE(PathRules::folderPart(joined) + PathRules::fileNamePart(joined), joined);
}

void TestPlatform::trimBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("both ends") << QStringLiteral("  Holiday  ") << QStringLiteral("Holiday");
    QTest::newRow("inner blanks stay") << QStringLiteral(" New  York ") << QStringLiteral("New  York");
    // QString::trimmed would also take the tab and the line end. Here just the last blank goes,
    // and the "\r\n" before it stays.
    QTest::newRow("tabs and line ends stay") << QStringLiteral("\tName\r\n ") << QStringLiteral("\tName\r\n");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("nothing to take") << QStringLiteral("x") << QStringLiteral("x");
}

// Only blanks go: a name typed with a tab keeps it, as the program has always compared names.
void TestPlatform::trimBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimBlanks(text), trimmed);
}

void TestPlatform::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");

    QTest::newRow("plain") << "Holiday 2004" << true;
    // Two dots are refused only as the whole name, not as part of a longer one.
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("separator") << "a/b" << false;
    // Refused although Linux allows a backslash in a file name.
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("self") << "." << false;
    QTest::newRow("control") << QStringLiteral("a\tb") << false;
    QTest::newRow("empty") << "" << false;
}

void TestPlatform::safeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(PathRules::isSafeName(name), safe);
    // Ties the two rules together: a name accepted as safe must also count as lying inside the
    // folder it is used in. Refused names are not put to isInside here.
    if (safe)
        QVERIFY(PathRules::isInside(QStringLiteral("/srv/Album"), name));
}

void TestPlatform::companionNames_data()
{
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("cover");
    QTest::addColumn<QString>("companion");

    // The three rules differ in letter case: the voice note and the video companion keep the base
    // name as it is, the cover picture has it in capitals but keeps its ending in small letters.
    QTest::newRow("movie") << "/t/Trip/beach.avi" << "/t/Trip/beach.WAV" << "/t/Trip/BEACH.@@jpg"
                           << "/t/Trip/beach.@@wmv";
    // The rules cut at different dots. Voice note and cover drop what follows the last dot,
    // leaving "a.b"; the video companion cuts at the first and leaves "a".
    QTest::newRow("two dots") << "/t/a.b.mp3" << "/t/a.b.WAV" << "/t/A.B.@@jpg" << "/t/a.@@wmv";
    // A dot in the folder must not be taken for the start of an ending. The name "clip" has none,
    // so the new ending is simply added, and only the name is put in capitals, not the folder.
    QTest::newRow("dot in folder only") << "/t/my.dir/clip" << "/t/my.dir/clip.WAV"
                                        << "/t/my.dir/CLIP.@@jpg" << "/t/my.dir/clip.@@wmv";
}

void TestPlatform::companionNames()
{
    QFETCH(QString, media);
    QFETCH(QString, voice);
    QFETCH(QString, cover);
    QFETCH(QString, companion);
    QCOMPARE(PathRules::voiceNotePath(media), voice);
    QCOMPARE(PathRules::coverPicturePath(media), cover);
    QCOMPARE(PathRules::videoCompanionPath(media), companion);
}

void TestPlatform::companionLookupIgnoresCase()
{
    const QString folder = m_tmp.filePath(QStringLiteral("Trip.2004")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(folder));
    // The names differ in letter case from those the path rules build: for Beach.avi the rule
    // gives Beach.WAV, while the disk has beach.wav. talk.WAV and talk.wav are two files only on a
    // file system that tells case apart, which this test needs.
    for (const char *name : {"Beach.avi", "beach.wav", "beach.@@JPG", "BEACH.@@WMV", "song.mp3",
                             "talk.doc", "talk.WAV", "talk.wav"}) {
        QFile f(folder + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    const QString movie = folder + QStringLiteral("Beach.avi");
    // The result is the name as it stands on the disk, not the one built by the rule, so it can be
    // opened as it is.
    QCOMPARE(PathRules::findVoiceNote(movie), folder + QStringLiteral("beach.wav"));
    QCOMPARE(PathRules::findCoverPicture(movie), folder + QStringLiteral("beach.@@JPG"));
    QCOMPARE(PathRules::findVideoCompanion(movie), folder + QStringLiteral("BEACH.@@WMV"));

    // Nothing beside it: empty text.
    const QString song = folder + QStringLiteral("song.mp3");
    QVERIFY(PathRules::findVoiceNote(song).isEmpty());
    QVERIFY(PathRules::findCoverPicture(song).isEmpty());

    // The exact name wins over one in other letter case.
    QCOMPARE(PathRules::findVoiceNote(folder + QStringLiteral("talk.doc")), folder + QStringLiteral("talk.WAV"));
    // A folder is no companion file.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("SONG.@@jpg")));
    // The folder just made bears exactly the name the cover rule builds for song.mp3, so only its
    // being a folder can rule it out.
    QVERIFY(PathRules::findCoverPicture(song).isEmpty());
}

void TestPlatform::userName()
{
    const QString name = SystemUserName();
    // The account running the test is not known beforehand, so only what holds for any name is
    // checked: it is not blank and has at most 30 characters.
    QVERIFY(!name.trimmed().isEmpty());
    QVERIFY(name.size() <= 30);

    const QString longName(45, QLatin1Char('u'));
    // 45 characters are cut to the first 30, and the user number plays no part when there is a
    // name.
    QCOMPARE(UserNameFrom(longName, 1000), longName.left(30));

    // Blank, or no entry in the user list (a container's user): the same name at every start,
    // so the user's clipboard rows stay the user's.
    QCOMPARE(UserNameFrom(QStringLiteral("   "), 1234), QStringLiteral("uid1234"));
    QCOMPARE(UserNameFrom(QString(), 1234), QStringLiteral("uid1234"));
    unsigned unnamed = 987654321;
    // Moves on from a high number until the system has no account for it, so the test does not
    // depend on which accounts exist.
    while (getpwuid(uid_t(unnamed)))
        ++unnamed;
    const QString first = UserNameForUid(unnamed);
    QCOMPARE(first, QStringLiteral("uid%1").arg(unnamed));
    QCOMPARE(UserNameForUid(unnamed), first);
    // The entry for user 0 may be missing, for example in a small container; the comparison is
    // then left out.
    if (const passwd *root = getpwuid(0))
        QCOMPARE(UserNameForUid(0), QString::fromLocal8Bit(root->pw_name).left(30));
}

void TestPlatform::privateTempDir()
{
    // Set before PrivateTempDir is called, so that its folder lands below m_tmp and is deleted
    // with it. The variable stays set for the rest of the run.
    qputenv("XDG_CACHE_HOME", m_tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
    const QString dir = PrivateTempDir();
    QVERIFY(dir.endsWith(QLatin1Char('/')));
    QVERIFY(dir.startsWith(m_tmp.path()));
    QVERIFY(QFileInfo(dir).isDir());
    // Masks out the owner's rights and requires that nothing is left: group and others may not
    // read, write or enter the folder.
    QCOMPARE(QFile::permissions(dir) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(PrivateTempDir(), dir); // one folder per user, the same at every call
}

// Supplies a main without a graphical application object, so the tests run without a display;
// QCoreApplication still gives the timers their event loop.
QTEST_GUILESS_MAIN(TestPlatform)
// The program's memory policy takes effect: a large block is mapped apart (and so given back to
// the system when freed) even after a larger one was freed, which in the C library's own way
// would raise the size from which blocks are mapped apart past it for good.
// Whether the program runs under AddressSanitizer, whose allocator stands in for the C
// library's and so takes none of its settings.
#if defined(__SANITIZE_ADDRESS__)
#define MNEMORA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MNEMORA_OWN_ALLOCATOR 1
#endif
#endif

void TestPlatform::memoryPolicyMapsLargeBlocksApart()
{
#if defined(MNEMORA_OWN_ALLOCATOR)
    QSKIP("AddressSanitizer's allocator replaces the C library's: the policy set on the C library's cannot be seen");
#elif defined(__GLIBC__)
    // Must come before the large blocks below, since it is their handling that the policy is to
    // change.
    ApplyMemoryPolicy();
    void *big = std::malloc(8 * 1024 * 1024);
    QVERIFY(big);
    static_cast<char *>(big)[0] = 1;
    std::free(big);
    // hblkhd is the number of bytes in blocks mapped apart. It is read after the 8 MB block was
    // freed, so that block does not count in the starting value.
    const size_t mappedBefore = mallinfo2().hblkhd;
    // Smaller than the block just freed on purpose: had that one raised the limit to about 8 MB,
    // these 2 MB would come from the ordinary heap and hblkhd would not move.
    void *block = std::malloc(2 * 1024 * 1024);
    QVERIFY(block);
    // Kept in a variable so that the block can be freed before the checks, which leave the
    // function when they fail.
    const size_t mappedWith = mallinfo2().hblkhd;
    std::free(block);
    // At least 2097152 bytes more, not exactly, because a mapping also holds the allocator's
    // header and is rounded up to whole pages.
    QVERIFY2(mappedWith >= mappedBefore + 2 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes mapped apart before, %2 with the block").arg(mappedBefore).arg(mappedWith)));
    // Back at the starting value: the freed block went straight back to the system instead of
    // staying with the allocator.
    QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#else
    QSKIP("not the GNU C library");
#endif
}

#include "tst_platform.moc"
