// Text, path and file routines, and the file-kind rules.

#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "data/FileKinds.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks the text, path, date and file-kind routines by calling them directly, most of them from
// tables of inputs and expected results. Qt Test pairs each slot with the slot of the same name
// ending in _data, builds that table first, then runs the test once per row. The state shared with
// the routines is the global AlbumDir, set before each run and emptied after it, so a test may
// change it without touching the next. The tests of existence and file times work on real files in
// temporary folders that are removed when the test ends.
class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void val_data();
    void val();
    void init() { AlbumDir = QStringLiteral("/srv/Album"); }
    void cleanup() { AlbumDir.clear(); }

    void fileNameParts_data();
    void fileNameParts();
    void leftRightText_data();
    void leftRightText();
    void sqlQuote_data();
    void sqlQuote();
    void replaceChar_data();
    void replaceChar();
    void makeRelative_data();
    void makeRelative();
    void absFromAlbumDir_data();
    void absFromAlbumDir();
    void stripAlbumDir_data();
    void stripAlbumDir();
    void storedFormRoundTrip();
    void existence();
    void fileDateTime();
    void fileDateTimeOfMissingFile();
    void fileKinds_data();
    void fileKinds();
};

// The rows pin down how far a number is read: blanks are skipped even between digits, reading
// stops at the first character that cannot continue the number, and text without digits gives 0
// instead of an error.
void TestCommon::val_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("leading blanks") << "  \t7" << 7.0;
    QTest::newRow("blanks inside") << " 1 2 3" << 123.0;
    QTest::newRow("stops at a letter") << "12ab" << 12.0;
    QTest::newRow("fraction") << "3.75 kg" << 3.75;
    QTest::newRow("decimal comma is not a point") << "3,75" << 3.0;
    // A number has room for one point, so reading ends at the second and 1.2 remains.
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("negative") << "-8" << -8.0;
    QTest::newRow("plus") << "+8" << 8.0;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    // D marks an exponent just as E does, in either letter case: 25 times ten to the power of -1
    // is 2.5.
    QTest::newRow("exponent D and sign") << "25d-1" << 2.5;
    // An exponent letter counts only when digits follow it, after an optional sign; otherwise it
    // ends the number and the 12 before it stands.
    QTest::newRow("letter without exponent digits") << "12E" << 12.0;
    QTest::newRow("sign without exponent digits") << "12e-x" << 12.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("second sign ends it") << "-+3" << 0.0;
}

void TestCommon::val()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, so 2.5 need not match to the last bit.
    // Against an expected 0.0 that margin shrinks to nothing, and only zero passes.
    QCOMPARE(Val(text), expected);
}

void TestCommon::fileNameParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("base");

    // The last dot divides the name. The extension and the name part of the base come back in
    // capitals, while the file name keeps its letters.
    QTest::newRow("two dots") << "a.b.jpg" << "a.b.jpg" << "JPG" << "A.B";
    // Without a dot the base is empty too, not the whole name; callers cannot use it as a plain
    // name without extension.
    QTest::newRow("no dot") << "noext" << "noext" << "" << "";
    QTest::newRow("dot only in folder") << "/home/u/my.folder/noext" << "noext" << "" << "";
    // Only the part after the last separator is capitalised. The folder must keep its case, or the
    // path would miss its folder on a file system that tells cases apart.
    QTest::newRow("dot in folder and name")
        << "/home/u/my.folder/Beach.Jpeg" << "Beach.Jpeg" << "JPEG" << "/home/u/my.folder/BEACH";
    QTest::newRow("relative folder") << "Trips/2004/song.mp3" << "song.mp3" << "MP3" << "Trips/2004/SONG";
    QTest::newRow("folder text") << "Trips/2004/" << "" << "" << "";
    // The extension is empty as it is for a name without a dot, but here the base is filled, which
    // tells the two cases apart.
    QTest::newRow("trailing dot") << "odd." << "odd." << "" << "ODD";
}

void TestCommon::fileNameParts()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(QString, base);
    QCOMPARE(FileNameOf(path), name);
    QCOMPARE(FileExtOf(path), ext);
    QCOMPARE(FileBaseOf(path), base);
}

void TestCommon::leftRightText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    QTest::newRow("empty") << "" << 3 << "" << "";
    QTest::newRow("extension") << "beach.jpg" << 3 << "bea" << "jpg";
    // A count beyond the length gives the whole text, from either side, with no padding.
    QTest::newRow("past the end") << "ab" << 5 << "ab" << "ab";
    QTest::newRow("zero") << "abc" << 0 << "" << "";
    QTest::newRow("trailing separator") << "Trips/" << 1 << "T" << "/";
}

void TestCommon::leftRightText()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QCOMPARE(LeftText(text, n), left);
    QCOMPARE(RightText(text, n), right);
}

void TestCommon::sqlQuote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("none") << "Holiday/Beach/" << "Holiday/Beach/";
    QTest::newRow("one") << "Tom's/" << "Tom''s/";
    // Each quote is doubled on its own, so two become four; a pair already in the text is not
    // taken as escaped. No enclosing quotes are added, as the empty row shows.
    QTest::newRow("two in a row") << "a''b" << "a''''b";
    QTest::newRow("only quotes") << "'" << "''";
    QTest::newRow("empty") << "" << "";
}

void TestCommon::sqlQuote()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(SqlQuote(text), quoted);
}

void TestCommon::replaceChar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    QTest::newRow("each one") << "a/b/c" << "/" << "--" << "a--b--c";
    QTest::newRow("removed") << "a.b.c" << "." << "" << "abc";
    // Only a single character can match. An ordinary substring replacement would give "axax" here.
    QTest::newRow("longer never matches") << "abcabc" << "bc" << "x" << "abcabc";
    QTest::newRow("empty never matches") << "abc" << "" << "x" << "abc";
}

void TestCommon::replaceChar()
{
    QFETCH(QString, text);
    QFETCH(QString, character);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceChar(text, character, replacement), result);
}

// The stored form of a folder ends in a separator, except for the album folder itself, which is
// stored as empty text.
void TestCommon::makeRelative_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("stored");

    QTest::newRow("album folder itself") << "/srv/Album" << "";
    QTest::newRow("album folder with separator") << "/srv/Album/" << "";
    QTest::newRow("folder inside") << "/srv/Album/Holiday" << "Holiday/";
    QTest::newRow("blanks trimmed") << "  /srv/Album/Holiday/Beach/  " << "Holiday/Beach/";
    // "/srv/AlbumX" begins with the same characters as "/srv/Album", so the comparison has to
    // include the separator; a bare prefix test would cut this path in the middle of a name.
    QTest::newRow("sibling sharing the name") << "/srv/AlbumX/Holiday" << "/srv/AlbumX/Holiday/";
    QTest::newRow("sibling exactly longer") << "/srv/Album2" << "/srv/Album2/";
    QTest::newRow("other letter case") << "/srv/album/Holiday" << "/srv/album/Holiday/";
    QTest::newRow("elsewhere") << "/mnt/photos" << "/mnt/photos/";
    QTest::newRow("already stored") << "Holiday/" << "Holiday/";
    // Empty input gains the closing separator like other folders, so it does not turn into the
    // empty text that stands for the album folder.
    QTest::newRow("empty") << "" << "/";
}

void TestCommon::makeRelative()
{
    QFETCH(QString, folder);
    QFETCH(QString, stored);
    QCOMPARE(MakeRelativeToAlbumDir(folder), stored);
}

void TestCommon::absFromAlbumDir_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("absolute");

    QTest::newRow("empty is the album folder") << "" << "/srv/Album/";
    QTest::newRow("relative folder") << "Holiday/Beach/" << "/srv/Album/Holiday/Beach/";
    QTest::newRow("relative file") << "Holiday/a.jpg" << "/srv/Album/Holiday/a.jpg";
    QTest::newRow("absolute unchanged") << "/mnt/photos/" << "/mnt/photos/";
}

void TestCommon::absFromAlbumDir()
{
    QFETCH(QString, stored);
    QFETCH(QString, absolute);
    QCOMPARE(AbsFromAlbumDir(stored), absolute);
}

// Unlike the stored form of a folder, the result gets no separator added and may name a file.
void TestCommon::stripAlbumDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("album folder") << "/srv/Album" << "";
    QTest::newRow("album folder with separator") << "/srv/Album/" << "";
    QTest::newRow("file inside") << "/srv/Album/Holiday/a.jpg" << "Holiday/a.jpg";
    QTest::newRow("sibling") << "/srv/AlbumX/a.jpg" << "/srv/AlbumX/a.jpg";
    QTest::newRow("other letter case") << "/srv/album/a.jpg" << "/srv/album/a.jpg";
    QTest::newRow("relative") << "Holiday/a.jpg" << "Holiday/a.jpg";
}

void TestCommon::stripAlbumDir()
{
    QFETCH(QString, path);
    QFETCH(QString, stripped);
    QCOMPARE(StripAlbumDir(path), stripped);
}

// The folders here all end in a separator because the stored form adds one; "/srv/Album/Holiday"
// would come back as "/srv/Album/Holiday/" and fail the comparison.
void TestCommon::storedFormRoundTrip()
{
    for (const QString &folder : {QStringLiteral("/srv/Album/Holiday/"), QStringLiteral("/srv/Album/"),
                                  QStringLiteral("/mnt/photos/"), QStringLiteral("/srv/AlbumX/")}) {
        QCOMPARE(AbsFromAlbumDir(MakeRelativeToAlbumDir(folder)), folder);
    }
    // Without a known album folder, no absolute text is taken for one inside it.
    AlbumDir.clear();
    // With AlbumDir empty, the album folder plus separator would be just "/", which begins every
    // absolute path here. A plain prefix test would then shorten this one to "mnt/photos/".
    QCOMPARE(MakeRelativeToAlbumDir(QStringLiteral("/mnt/photos")), QStringLiteral("/mnt/photos/"));
    QCOMPARE(StripAlbumDir(QStringLiteral("/mnt/a.jpg")), QStringLiteral("/mnt/a.jpg"));
}

void TestCommon::existence()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.filePath(QStringLiteral("a.jpg"));
    // The dot in the folder's name makes it look like a file with an extension, so the checks
    // below cannot pass on the name alone.
    const QString folder = tmp.filePath(QStringLiteral("sub.dir"));
    const QString hidden = tmp.filePath(QStringLiteral(".hidden.jpg"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &path : {file, hidden}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    QVERIFY(FileExists(file));
    QVERIFY(!FileExists(folder));
    QVERIFY(!FileExists(folder + QLatin1Char('/')));
    // A name starting with a dot counts as missing although the loop above has written the file.
    QVERIFY(!FileExists(hidden));
    QVERIFY(!FileExists(tmp.filePath(QStringLiteral("missing.jpg"))));
    QVERIFY(!FileExists(QString()));

    QVERIFY(FolderExists(folder));
    QVERIFY(FolderExists(folder + QLatin1Char('/')));
    // The root is nothing but its separator; code that cuts a trailing separator before looking
    // must not end up with empty text, which is expected to be no folder.
    QVERIFY(FolderExists(QStringLiteral("/")));
    QVERIFY(!FolderExists(file));
    QVERIFY(!FolderExists(tmp.filePath(QStringLiteral("missing"))));
    QVERIFY(!FolderExists(QString()));
}

void TestCommon::fileDateTime()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("old.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write("x");
    f.flush(); // a later flush would stamp the file anew
    // The 700 milliseconds are there to show that the fraction is dropped, not rounded: rounding
    // would give 14:25:37.
    const QDateTime stamp(QDate(2004, 3, 5), QTime(14, 25, 36, 700));
    // The time can be set only while the file is open, so this has to come before close().
    QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();

    QDate date;
    QTime time;
    GetFileDateTime(path, date, time);
    QCOMPARE(date, QDate(2004, 3, 5));
    QCOMPARE(time, QTime(14, 25, 36)); // the time of day to the second
}

void TestCommon::fileDateTimeOfMissingFile()
{
    // Old values are put in first, so the test fails if the call leaves its output arguments
    // untouched when the file is missing.
    QDate date(1999, 1, 1);
    QTime time(1, 2, 3);
    // The current time is expected for a missing file. A result cut to whole seconds can lie up to
    // a second before the real moment: 12:00:05.700 becomes 12:00:05, which is still later than
    // the bound 12:00:04.700.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    GetFileDateTime(QStringLiteral("/no/such/folder/x.jpg"), date, time);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QDateTime got(date, time);
    QVERIFY2(got >= before && got <= after, qPrintable(got.toString(Qt::ISODate)));
}

// Sound has a column of its own because it is not settled by the kind: "DOC" and "rm" are of the
// document kind and still count as sounds.
void TestCommon::fileKinds_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("sound");

    QTest::newRow("mixed-case movie") << "MpEg" << int(KindMovie) << false;
    QTest::newRow("WMV") << "WMV" << int(KindMovie) << false;
    QTest::newRow("WM whole") << "WM" << int(KindMovie) << false;
    QTest::newRow("sound") << "wav" << int(KindSound) << true;
    QTest::newRow("AU whole") << "AU" << int(KindSound) << true;
    // Extensions are compared whole, so "AU" does not match the start of "AUX". What no list knows
    // falls back to the picture kind, as does an empty extension.
    QTest::newRow("AUX is no sound") << "AUX" << int(KindPicture) << false;
    QTest::newRow("document is also a sound") << "DOC" << int(KindDocument) << true;
    QTest::newRow("real media") << "rm" << int(KindDocument) << true;
    QTest::newRow("no extension") << "" << int(KindPicture) << false;
    QTest::newRow("jpeg") << "JPEG" << int(KindPicture) << false;
    // The extension is not trimmed; one leading blank is enough to lose the match.
    QTest::newRow("blank spoils") << " AVI" << int(KindPicture) << false;
    for (const char *ext : {"mp4", "M4V", "mov", "MKV", "webm", "3gp", "MTS"})
        QTest::newRow(ext) << ext << int(KindMovie) << false;
    for (const char *ext : {"m4a", "OGG", "opus", "FLAC"})
        QTest::newRow(ext) << ext << int(KindSound) << true;
    QTest::newRow("MP4X is no movie") << "MP4X" << int(KindPicture) << false;
}

void TestCommon::fileKinds()
{
    QFETCH(QString, ext);
    QFETCH(int, kind);
    QFETCH(bool, sound);
    QCOMPARE(int(FileKindOf(ext)), kind);
    // The movie and document tests must agree with the kind in both directions, so each row also
    // checks that they say no for the other kinds.
    QCOMPARE(IsMovieFile(ext), kind == KindMovie);
    QCOMPARE(IsDocFile(ext), kind == KindDocument);
    QCOMPARE(IsSoundFile(ext), sound);
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
