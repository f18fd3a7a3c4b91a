// The StartUp section's keys: conversions of stored text, defaults, indexes the menus lack, and
// what the writers store.

#include "FormTesting.h"

#include "runtime/Global.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "shell/StartUpSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks how start-up settings turn stored text into typed values and back. Most tests put raw
// text into a fresh, temporary settings folder, read it through the StartUp key objects and
// compare the result with the expected value or the key's default. Others read every key from an
// untouched store, or write through the keys and inspect both the stored text and the value read
// back. QtTest runs init and cleanup around each data row, so nothing stored by one row reaches
// the next.
class TestStartUpKeys : public QObject
{
    Q_OBJECT

private slots:
    // QtTest recognises the names init and cleanup and calls them itself. If a check in init
    // fails, the test that follows is not run.
    void init();
    void cleanup();

    // QtTest pairs a slot with the one of the same name plus _data and runs it once per row, so
    // both must be renamed together.
    void booleans_data();
    void booleans();
    void wholeNumbers_data();
    void wholeNumbers();
    void singles_data();
    void singles();
    void frameColor_data();
    void frameColor();
    void indexesTheMenusLack_data();
    void indexesTheMenusLack();
    void freshStoreGivesEveryDefault();
    void writtenValuesReadBack();
    void displayStyleOverTwoKeys_data();
    void displayStyleOverTwoKeys();
    void keysIgnoreLetterCase();

private:
    // Saves the text as given, without going through a key's write(). That lets the tests store
    // forms write() is not seen to produce, such as "tRUE" or "7,5".
    void store(const QString &key, const QString &text) { SaveSetting(StartUpSection, key, text); }
    // Owns the folder that holds the settings. Destroying the object also deletes the folder from
    // disk.
    std::unique_ptr<QTemporaryDir> m_settings;
};

void TestStartUpKeys::init()
{
    ResetForTest();
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    // Must come before any store() or read(), so that the tests work on the temporary folder.
    SetSettingsFolder(m_settings->path());
    // The default of BgMusicDir is built from this global: freshStoreGivesEveryDefault expects
    // "/albums/mine/MUSIC/".
    AlbumDir = QStringLiteral("/albums/mine");
    TwipsPerPixel = 15;
}

void TestStartUpKeys::cleanup()
{
    m_settings.reset();
}

void TestStartUpKeys::booleans_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("value");
    // Read into a key whose default is the opposite, so a fallback shows.
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("true, any case") << "tRUE" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0.5 is not zero") << "0.5" << true;
}

void TestStartUpKeys::booleans()
{
    QFETCH(QString, stored);
    QFETCH(bool, value);
    // Comparing with a filled optional separates a real False from text that could not be
    // converted, which plain false would blur.
    QCOMPARE(StartUpConvert::toBoolean(stored), std::optional<bool>(value));
    store(QStringLiteral("DateDMY"), stored); // default False
    store(QStringLiteral("NotesOn"), stored); // default True
    // The two defaults are opposite, so one of these two checks fails if the text is ignored. With
    // "0.5", DateDMY must turn true against its default; with "0", NotesOn must turn false.
    QCOMPARE(StartUp::DateDMY.read(), value);
    QCOMPARE(StartUp::NotesOn.read(), value);
}

void TestStartUpKeys::wholeNumbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("int16");     // -99999: the default (10) is read
    QTest::addColumn<qint64>("int32");  // -99999: the default (16744448) is read
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, where ordinary rounding up
    // would give 3 and 4.
    QTest::newRow("2.5 to even") << "2.5" << 2 << qint64(2);
    QTest::newRow("3.5 to even") << "3.5" << 4 << qint64(4);
    QTest::newRow("-2.5") << "-2.5" << -2 << qint64(-2);
    QTest::newRow("comma point") << "7,5" << 8 << qint64(8);
    QTest::newRow("blanks") << " 12 " << 12 << qint64(12);
    // 40000 is above the 16-bit limit of 32767 but fits 32 bits, so the same text makes NotesFSize
    // fall back to 10 while BColor reads 40000.
    QTest::newRow("beyond 16 bits") << "40000" << -99999 << qint64(40000);
    QTest::newRow("beyond 32 bits") << "3000000000" << -99999 << qint64(-99999);
    QTest::newRow("a word") << "twelve" << -99999 << qint64(-99999);
    QTest::newRow("empty") << "" << -99999 << qint64(-99999);
    // A comma counts as a decimal point, not as a thousands separator, so this text has two points
    // and is no number.
    QTest::newRow("both points") << "1,234.5" << -99999 << qint64(-99999);
}

void TestStartUpKeys::wholeNumbers()
{
    QFETCH(QString, stored);
    QFETCH(int, int16);
    QFETCH(qint64, int32);
    store(QStringLiteral("NotesFSize"), stored);
    store(QStringLiteral("BColor"), stored);
    // -99999 lies outside the 16-bit range, so it cannot be mistaken for a value NotesFSize could
    // return. For BColor it works as a marker only as long as no row stores that number.
    QCOMPARE(int(StartUp::NotesFSize.read()), int16 == -99999 ? 10 : int16);
    QCOMPARE(qint64(StartUp::BColor.read()), int32 == -99999 ? qint64(16744448) : int32);
}

void TestStartUpKeys::singles_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<float>("value");
    QTest::newRow("point") << "12.5" << 12.5f;
    QTest::newRow("comma") << "12,5" << 12.5f;
    QTest::newRow("whole") << "7000" << 7000.0f;
    QTest::newRow("exponent") << "1.5E3" << 1500.0f;
    QTest::newRow("not a number: default") << "fast" << 1000.0f;
}

void TestStartUpKeys::singles()
{
    QFETCH(QString, stored);
    QFETCH(float, value);
    store(QStringLiteral("DslySpeed"), stored);
    QCOMPARE(StartUp::DslySpeed.read(), value);
}

void TestStartUpKeys::frameColor_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("value");
    QTest::newRow("number then letters") << "33023abc" << 33023;
    QTest::newRow("half to even, then letters") << "12.5xyz" << 12;
    // Unlike the keys in wholeNumbers, where a word gives the default, FrameColor takes the
    // leading number and reads 0 when there is none. Only a number too large for it brings back
    // the default, 33023.
    QTest::newRow("no leading number") << "abc" << 0;
    QTest::newRow("leading blanks and sign") << "  -7 red" << -7;
    QTest::newRow("plain") << "255" << 255;
    QTest::newRow("too large: default") << "99999999999" << 33023;
}

void TestStartUpKeys::frameColor()
{
    QFETCH(QString, stored);
    QFETCH(int, value);
    store(QStringLiteral("FrameColor"), stored);
    QCOMPARE(StartUp::FrameColor.read(), qint32(value));
}

void TestStartUpKeys::indexesTheMenusLack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("value");
    // Each rejected index reads as that key's default, the same values freshStoreGivesEveryDefault
    // lists.
    QTest::newRow("NotesPos word") << "NotesPos" << "left" << 2;
    QTest::newRow("NotesPos 5") << "NotesPos" << "5" << 2;
    QTest::newRow("NotesPos 0 kept for the start") << "NotesPos" << "0" << 0;
    QTest::newRow("NotesPos 4") << "NotesPos" << "4" << 4;
    // The accepted indexes are not one unbroken range: 6 falls back to 4 although the higher 8 is
    // kept.
    QTest::newRow("NotesArea 6") << "NotesArea" << "6" << 4;
    QTest::newRow("NotesArea 8") << "NotesArea" << "8" << 8;
    QTest::newRow("NotesArea 0 kept for the start") << "NotesArea" << "0" << 0;
    QTest::newRow("DslySpeedIdx 6") << "DslySpeedIdx" << "6" << 2;
    QTest::newRow("DslySpeedIdx 5") << "DslySpeedIdx" << "5" << 5;
    QTest::newRow("DslySpeedIdx -1") << "DslySpeedIdx" << "-1" << 2;
    QTest::newRow("RimSizeIdx 6") << "RimSizeIdx" << "6" << 1;
    QTest::newRow("VwSequence 3") << "VwSequence" << "3" << 0;
    QTest::newRow("VwSequence 2") << "VwSequence" << "2" << 2;
    QTest::newRow("VwFitting 4") << "VwFitting" << "4" << 1;
    QTest::newRow("VideoZoomIdx 5") << "VideoZoomIdx" << "5" << 3;
    QTest::newRow("VideoZoomIdx 2") << "VideoZoomIdx" << "2" << 2;
}

void TestStartUpKeys::indexesTheMenusLack()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(int, value);
    store(key, stored);
    // A data row can only carry the key's name, so this table leads from the name to the key
    // object. value() returns a null pointer for a name not listed, so a row for another key needs
    // an entry here too.
    const QHash<QString, const StartUpKey<qint16> *> keys = {
        {QStringLiteral("NotesPos"), &StartUp::NotesPos},         {QStringLiteral("NotesArea"), &StartUp::NotesArea},
        {QStringLiteral("DslySpeedIdx"), &StartUp::DslySpeedIdx}, {QStringLiteral("RimSizeIdx"), &StartUp::RimSizeIdx},
        {QStringLiteral("VwSequence"), &StartUp::VwSequence},     {QStringLiteral("VwFitting"), &StartUp::VwFitting},
        {QStringLiteral("VideoZoomIdx"), &StartUp::VideoZoomIdx},
    };
    QCOMPARE(int(keys.value(key)->read()), value);
}

void TestStartUpKeys::freshStoreGivesEveryDefault()
{
    using namespace StartUp;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // primaryScreen() returns null when there is no screen, and the width and height defaults
    // below are taken from it.
    QVERIFY(screen);
    QCOMPARE(BgMusicDir.read(), QStringLiteral("/albums/mine/MUSIC/"));
    QCOMPARE(DTop.read(), -1.0f);
    QCOMPARE(DTop.read(480.0f), 480.0f); // the first read takes the window's Top
    QCOMPARE(DLeft.read(), 0.0f);
    // The expected size is computed from the actual screen, so the check does not depend on one
    // resolution.
    QCOMPARE(DWidth.read(), float(pixelsToTwips(screen->geometry().width())));
    QCOMPARE(DHeight.read(), float(pixelsToTwips(screen->geometry().height())));
    QCOMPARE(DateDMY.read(), false);
    QCOMPARE(BMusic.read(), false);
    QCOMPARE(PVoice.read(), false);
    // The same number as 16744448 in wholeNumbers; likewise 0x80FF below is the 33023 of
    // frameColor.
    QCOMPARE(BColor.read(), qint32(0xFF8000));
    QCOMPARE(NotesOn.read(), true);
    QCOMPARE(NotesPos.read(), qint16(2));
    QCOMPARE(NotesArea.read(), qint16(4));
    QCOMPARE(NotesFName.read(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(NotesFSize.read(), qint16(10));
    QCOMPARE(NotesFSType.read(), qint16(1));
    QCOMPARE(StartUp::DslySpeedIdx.read(), qint16(2));
    QCOMPARE(xMargin.read(), qint32(3500));
    QCOMPARE(BShowAlbumName.read(), true);
    QCOMPARE(BShowSubjectName.read(), true);
    QCOMPARE(BShowToolbar.read(), true);
    QCOMPARE(BFrame.read(), true);
    QCOMPARE(FrameColor.read(), qint32(0x80FF));
    QCOMPARE(RimSizeIdx.read(), qint16(1));
    QCOMPARE(ReadVwStyleIdx(), qint16(0));
    QCOMPARE(VwSequence.read(), qint16(0));
    QCOMPARE(SelAlbumID.read(), qint32(1));
    QCOMPARE(SelSubjectID.read(), qint32(-1));
    QCOMPARE(SelPhotoID.read(), qint32(-1));
    QCOMPARE(SelLevel.read(), QStringLiteral("C"));
    QCOMPARE(VwFitting.read(), qint16(1));
    QCOMPARE(VideoStartPos.read(), 0.0);
    QCOMPARE(VideoStartVol.read(), qint32(0));
    QCOMPARE(VideoStartIdx.read(), qint16(0));
    QCOMPARE(VideoZoomIdx.read(), qint16(3));
    QCOMPARE(StartUp::DslySpeed.read(), 1000.0f);
    QCOMPARE(LFont.read(), false);
}

// The stored text is what the next start reads back; Booleans as words, numbers with ".".
void TestStartUpKeys::writtenValuesReadBack()
{
    using namespace StartUp;
    DateDMY.write(true);
    NotesOn.write(false);
    VideoStartPos.write(12.5);
    StartUp::DslySpeed.write(7000.0f);
    DTop.write(-1.0f);
    DLeft.write(0.1f);
    FrameColor.write(255);
    NotesFSType.write(3);
    SelLevel.write(QStringLiteral("S"));
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("DateDMY")), QStringLiteral("True"));
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("NotesOn")), QStringLiteral("False"));
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("VideoStartPos")), QStringLiteral("12.5"));
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("DslySpeed")), QStringLiteral("7000"));
    // The text must be the short form of the float. Widened to double first, 0.1f would come out
    // as 0.10000000149011612.
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("DLeft")), QStringLiteral("0.1"));
    QCOMPARE(DateDMY.read(), true);
    QCOMPARE(NotesOn.read(), false);
    QCOMPARE(VideoStartPos.read(), 12.5);
    QCOMPARE(StartUp::DslySpeed.read(), 7000.0f);
    // A stored -1 wins over the 480 passed in, although -1 is also the key's plain default. The
    // passed value counts only when nothing is stored.
    QCOMPARE(DTop.read(480.0f), -1.0f);
    QCOMPARE(DLeft.read(), 0.1f);
    QCOMPARE(FrameColor.read(), qint32(255));
    QCOMPARE(NotesFSType.read(), qint16(3));
    QCOMPARE(SelLevel.read(), QStringLiteral("S"));
}

void TestStartUpKeys::displayStyleOverTwoKeys_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("idx2");
    QTest::addColumn<QString>("idx3");
    QTest::newRow("0") << 0 << "0" << "0";
    QTest::newRow("6") << 6 << "6" << "0";
    QTest::newRow("7") << 7 << "7" << "0";
    // The first key stops at 7 and the second holds the rest, so style 8 is stored as 7 and 1, and
    // style 9 as 7 and 2. Reading adds them up.
    QTest::newRow("8 (2.5 x thumbnail)") << 8 << "7" << "1";
    QTest::newRow("9") << 9 << "7" << "2";
}

void TestStartUpKeys::displayStyleOverTwoKeys()
{
    QFETCH(int, style);
    QFETCH(QString, idx2);
    QFETCH(QString, idx3);
    StartUp::WriteVwStyleIdx(qint16(style));
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("VwSizeIdx2")), idx2);
    // For styles up to 7 the second key must be set to 0. A 2 left over from style 9 would turn a
    // later style 6 into 8.
    QCOMPARE(GetSetting(StartUpSection, QStringLiteral("VwSizeIdx3")), idx3);
    QCOMPARE(StartUp::ReadVwStyleIdx(), qint16(style));
}

void TestStartUpKeys::keysIgnoreLetterCase()
{
    // The start reads "NotesFStype", the exit writes "NotesFSType": one key.
    store(QStringLiteral("NotesFStype"), QStringLiteral("2"));
    // The default is 1, so reading 2 proves that the differently spelled key was found.
    QCOMPARE(StartUp::NotesFSType.read(), qint16(2));
    // A sum of the two style keys beyond the styles reads as style 0.
    store(QStringLiteral("VwSizeIdx2"), QStringLiteral("7"));
    store(QStringLiteral("VwSizeIdx3"), QStringLiteral("5"));
    // Here 7 + 5 gives 12, past the highest style, 9.
    QCOMPARE(StartUp::ReadVwStyleIdx(), qint16(0));
}

// Supplies main() and creates the application object, which must exist before primaryScreen() is
// asked for. The .moc include below is needed because the Q_OBJECT class is declared in a source
// file, not in a header.
QTEST_MAIN(TestStartUpKeys)
#include "tst_startupkeys.moc"
