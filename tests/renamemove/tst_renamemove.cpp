// Renaming albums, subjects and files (with their files on disk) and moving files and subjects.

#include "AlbumFixture.h"
#include "DbDump.h"
#include "RowFileCheck.h"

#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/RenameFileCalls.h"
#include "runtime/WindowHooks.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// moveRefusedOrIgnored compares these texts character by character, so a change of wording in the
// program has to be made here as well.
const QString PictureExistsText =
    QStringLiteral("The Picture name already existed in this Subject. Please rename it before moving.");
const QString PictureGoneText = QStringLiteral(
    "The source Picture name is not found in the Subject. Please exit this screen and re-enter again.");
const QString SubjectExistsText =
    QStringLiteral("The Subject name already existed in this Album. Please rename it before moving.");

// Ids that a level has no use for may be left out and are then 0: an album key needs one number, a
// file key all four.
NodeKey makeKey(const QString &level, qint32 albumID, qint32 subjectID = 0, qint32 photoID = 0, qint32 pathID = 0)
{
    NodeKey key;
    key.Level = level;
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    key.PhotoID = photoID;
    key.PathID = pathID;
    return key;
}

// Hidden files are listed too, so a temporary file left behind under a dot name would upset a
// comparison. Sorting by name puts capitals first, which is why "sea.WAV" stands before "sea.mpg"
// in the expected lists.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The name as the row has it, to be held against the names in the folder: a rename has to change
// both or neither.
QString picName(Database &db, qint32 photoID)
{
    return db.scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photoID}).toString();
}

// Records the voice-player releases asked for, and puts the stand-in back afterwards.
class VoicePlayerSpy
{
public:
    // The old hook is saved in the initialiser, before the body replaces it. The new hook keeps a
    // pointer to this object, so the spy must stay where it was made for as long as the hook is
    // set.
    VoicePlayerSpy() : m_saved(WindowHooks::releaseVoicePlayer)
    {
        WindowHooks::releaseVoicePlayer = [this](const QString &path) { released << path; };
    }
    // Left in place, the hook would write into a spy that no longer exists as soon as a later test
    // renamed a file.
    ~VoicePlayerSpy() { WindowHooks::releaseVoicePlayer = m_saved; }
    QStringList released;

private:
    std::function<void(const QString &)> m_saved;
};

// An album "Trip" whose subject "Beach" keeps its files in the folder "Trip/".
struct TripAlbum
{
    // The path row is made first because the subject refers to it. The folder is then made on
    // disk, as the database rows alone would not create it. The numbers stay in the members for
    // building keys.
    explicit TripAlbum(AlbumFixture &fx)
    {
        path = fx.addPath(QStringLiteral("Trip/"));
        album = fx.addAlbum(QStringLiteral("Trip"));
        subject = fx.addSubject(album, QStringLiteral("Beach"), path);
        QDir().mkpath(fx.path(QStringLiteral("Trip")));
    }
    qint32 path = 0;
    qint32 album = 0;
    qint32 subject = 0;
};

// A file system that folds letter case, as a network share or a casefold folder does: every
// name reaches the entry of its lower-case spelling in the test's real folder, so two spellings
// of one name are one file. As a FAT camera card mounted through FUSE (fatCard), it also keeps
// no links, has no no-replace rename, and gives each spelling an inode number of its own.
// Puts the system's calls back when it ends.
class FoldingFileSystem
{
public:
    explicit FoldingFileSystem(bool fatCard = false)
    {
        RenameFileCalls &calls = FileCallsForRenames();
        calls.link = [fatCard](const char *from, const char *to) {
            if (fatCard) {
                // EPERM is what link() reports on a file system without hard links. A rename that
                // works by linking the new name and then removing the old one has to find another
                // way.
                errno = EPERM;
                return -1;
            }
            return ::link(fold(from), fold(to));
        };
        calls.renameNoReplace = [fatCard](const char *from, const char *to, unsigned flags) {
            if (fatCard) {
                // EINVAL is what renameat2() gives where the file system does not know the flag,
                // so the caller can't rely on the kernel to keep an existing file from being
                // replaced.
                errno = EINVAL;
                return -1;
            }
            return ::renameat2(AT_FDCWD, fold(from), AT_FDCWD, fold(to), flags);
        };
        // A file made through this call gets a lower-case name in the real folder, whatever
        // spelling was asked for. The test looks for "beach.jpg" even after a rename to
        // "BEACH.JPG".
        calls.open = [](const char *path, int flags, mode_t mode) { return ::open(fold(path), flags, mode); };
        calls.lstat = [fatCard](const char *path, struct stat *st) {
            const int rc = ::lstat(fold(path), st);
            // Just the spelling that differs from the stored one gets the shifted number. For one
            // file, "beach.jpg" shows its real inode and "BEACH.JPG" another, so comparing inode
            // numbers makes them look like two files.
            if (rc == 0 && fatCard && QByteArray(fold(path)) != QByteArray(path))
                st->st_ino += 1000003; // another spelling, another number
            return rc;
        };
        // Removing any spelling removes the one real file. After a rename by letter case alone,
        // deleting "the old name" would thus delete the photo itself.
        calls.unlink = [](const char *path) { return ::unlink(fold(path)); };
        calls.rename = [](const char *from, const char *to) {
            // Copied at once, so the source no longer depends on the buffers of fold() when the
            // target is worked out.
            const QByteArray source = fold(from);
            return ::rename(source.constData(), fold(to));
        };
    }
    // Must run before another test, or a check that needs the real calls, goes through the table.
    ~FoldingFileSystem() { ResetFileCallsForRenames(); }
    // A copy would put the system's calls back when it ended, while the first object was still
    // meant to be in force.
    FoldingFileSystem(const FoldingFileSystem &) = delete;
    FoldingFileSystem &operator=(const FoldingFileSystem &) = delete;

private:
    // The path with its last part in lower case; kept until the next call.
    static const char *fold(const char *path)
    {
        // Two buffers taken in turn let one call use fold(from) and fold(to) together. A third
        // call overwrites the first result, so don't hold on to a pointer for longer.
        static QByteArray kept[2];
        static int next = 0;
        const QString p = QFile::decodeName(path);
        // Just the part after the last slash is folded: "/tmp/Trip/BEACH.JPG" becomes
        // "/tmp/Trip/beach.jpg". The folder keeps its case because the disk beneath does tell
        // "Trip" from "trip". Without a slash the index is -1 and the whole name is folded.
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        QByteArray &out = kept[next++ % 2];
        out = QFile::encodeName(p.left(slash + 1) + p.mid(slash + 1).toLower());
        return out.constData();
    }
};

// A FAT camera card through a FUSE driver that folds letter case, keeps no links, and whose
// rename drops the entry and still fails for a name it does not like (accented, or long);
// making a file of an accented name may be refused as well (refusesAccents).
class DroppingFatCard
{
public:
    // The harsher card: here a failed call may already have removed the file. The tested code
    // can't try a rename and look at the error afterwards; it needs a second whole copy before it
    // gives up the first name.
    explicit DroppingFatCard(bool refusesAccents)
    {
        RenameFileCalls &calls = FileCallsForRenames();
        calls.link = [](const char *, const char *) {
            errno = EPERM;
            return -1;
        };
        // The source is removed and the call fails whatever the new name is, plain ones too. A
        // caller that tries it on the only copy has lost the photo.
        calls.renameNoReplace = [](const char *from, const char *, unsigned) {
            (void)::unlink(fold(from));
            errno = EPERM;
            return -1;
        };
        // Unlike FoldingFileSystem in its card form, this one gives two spellings of a name the
        // same inode number.
        calls.lstat = [](const char *path, struct stat *st) { return ::lstat(fold(path), st); };
        calls.unlink = [](const char *path) { return ::unlink(fold(path)); };
        calls.open = [refusesAccents](const char *path, int flags, mode_t mode) {
            // Decoding as UTF-8 and as Latin-1 gives the same text only for plain ASCII: "é" is
            // two bytes in UTF-8 and turns into two characters in Latin-1. The whole path is
            // compared, so the test's folder must have an ASCII name as well. Opening an existing
            // file without O_CREAT is still allowed.
            if (refusesAccents && (flags & O_CREAT) && QFile::decodeName(path) != QString::fromLatin1(path)) {
                errno = EPERM;
                return -1;
            }
            return ::open(fold(path), flags, mode);
        };
        // A plain rename into a name it will not make drops the entry and fails as well.
        calls.rename = [refusesAccents](const char *from, const char *to) {
            // Taken before the check, since both branches need it: one removes the source, the
            // other renames it.
            const QByteArray source = fold(from);
            if (refusesAccents && QFile::decodeName(to) != QString::fromLatin1(to)) {
                (void)::unlink(source.constData());
                errno = EPERM;
                return -1;
            }
            // A plain rename replaces a file already there under the new name without saying so,
            // so the caller has to look first.
            return ::rename(source.constData(), fold(to));
        };
    }
    // Puts the system's calls back, also when a failed check leaves the test early.
    ~DroppingFatCard() { ResetFileCallsForRenames(); }
    DroppingFatCard(const DroppingFatCard &) = delete;
    DroppingFatCard &operator=(const DroppingFatCard &) = delete;

private:
    static const char *fold(const char *path)
    {
        static QByteArray kept[2];
        static int next = 0;
        const QString p = QFile::decodeName(path);
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        QByteArray &out = kept[next++ % 2];
        out = QFile::encodeName(p.left(slash + 1) + p.mid(slash + 1).toLower());
        return out.constData();
    }
};

} // namespace

// The tests build an album in a fixture, call RenameNode or MoveNode and look at the rows and,
// where files take part, at the folder. Where a change must be refused, several of them compare a
// dump of the database from before the call with one from after it, which also catches changes in
// tables nobody thought of.
class TestRenameMove : public QObject
{
    Q_OBJECT

private slots:
    void renameFile_data();
    void renameFile();
    void refusedFileName_data();
    void refusedFileName();
    void rowWriteFailsKeepsDiskNames_data();
    void rowWriteFailsKeepsDiskNames();
    void diskRenameFailsKeepsRow_data();
    void diskRenameFailsKeepsRow();
    void renameAfterInterruptedRename();
    void caseOnlyRenameOnFoldingFileSystem_data();
    void caseOnlyRenameOnFoldingFileSystem();
    void fatCardRenameLosesNothing_data();
    void fatCardRenameLosesNothing();
    void refusedRenameLeavesLaterRenamesWorking_data();
    void refusedRenameLeavesLaterRenamesWorking();
    void renameAlbumAndSubject();
    void takenOrRefusedNameSaidPlainly_data();
    void takenOrRefusedNameSaidPlainly();
    void renameAlbumFailsWhole_data();
    void renameAlbumFailsWhole();
    void renameSharedFileKeepsTheOthersFile();
    void moveRefusedOrIgnored_data();
    void moveRefusedOrIgnored();
    void moveFile();
    void moveSubjectCarriesItsFiles();
};

// A file brings its companions along: the voice note, which has the same base name and the ending
// WAV, and the cover with the ending @@jpg. The released column lists the notes the voice player
// had to let go of, under their old names.
void TestRenameMove::renameFile_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("released");

    QTest::newRow("voice note follows the movie")
        << QStringList{"beach.avi", "beach.WAV", "other.jpg"} << "beach.avi" << "sea.mpg"
        << QStringList{"other.jpg", "sea.WAV", "sea.mpg"} << QStringList{"beach.WAV"};
    // Companions are found without regard to letter case, but their new names have a fixed form:
    // the note becomes "sea.WAV" and the cover "SEA.@@jpg", whatever case they had before.
    QTest::newRow("companions in other letter case follow")
        << QStringList{"beach.avi", "BEACH.wav", "BEACH.@@jpg"} << "beach.avi" << "sea.mpg"
        << QStringList{"SEA.@@jpg", "sea.WAV", "sea.mpg"} << QStringList{"BEACH.wav"};
    // Blanks around the new name are cut off. The note "b.WAV" belongs to another base name, so it
    // stays and the player is not disturbed.
    QTest::newRow("no voice note") << QStringList{"a.jpg", "b.WAV"} << "a.jpg" << "  c.jpg  "
                                   << QStringList{"b.WAV", "c.jpg"} << QStringList{};
    // The note's name does not change from "beach.avi" to "beach.mpg", but the player is asked to
    // release it all the same.
    QTest::newRow("same base keeps the note") << QStringList{"beach.avi", "beach.WAV"} << "beach.avi"
                                              << "beach.mpg" << QStringList{"beach.WAV", "beach.mpg"}
                                              << QStringList{"beach.WAV"};
    // "song.wav" also fits the pattern of its own voice note. It must be renamed once, as the
    // file, and not be handled a second time as a companion.
    QTest::newRow("a sound file is not its own note") << QStringList{"song.wav"} << "song.wav" << "tune.wav"
                                                      << QStringList{"tune.wav"} << QStringList{};
    // With no dot the whole name is the base, so "README" has the note "README.WAV", and "notes"
    // gets "notes.WAV".
    QTest::newRow("name without a dot") << QStringList{"README", "README.WAV"} << "README" << "notes"
                                        << QStringList{"notes", "notes.WAV"} << QStringList{"README.WAV"};
}

void TestRenameMove::renameFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, released);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    // Each file holds its own old name as content, so the last check can tell which file ended up
    // under the new name.
    for (const QString &f : files)
        fx.writeFile(QStringLiteral("Trip/") + f, f.toUtf8());
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, oldName, QDate(2004, 3, 5), QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // Set up before the rename, since the release is asked for while RenameNode runs.
    VoicePlayerSpy spy;
    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), newName);
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), expected);
    QCOMPARE(picName(fx.db(), photo), newName.trimmed());
    QStringList releasedNames;
    // The hook is given paths into the fixture's folder; the file name alone can be compared with
    // the table.
    for (const QString &p : spy.released)
        releasedNames << QFileInfo(p).fileName();
    QCOMPARE(releasedNames, released);
    // The file keeps its content under the new name.
    QFile moved(fx.path(QStringLiteral("Trip/") + newName.trimmed()));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), oldName.toUtf8());
}

// Names that would leave the folder or are no usable file name. Two dots are refused even inside a
// name, as in "x..jpg", and a backslash is refused although Linux itself allows it in file names.
void TestRenameMove::refusedFileName_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("parent folder") << "../x.jpg";
    QTest::newRow("separator") << "sub/x.jpg";
    QTest::newRow("backslash") << "sub\\x.jpg";
    QTest::newRow("dot dot") << "..";
    QTest::newRow("dot dot inside") << "x..jpg";
    QTest::newRow("control character") << "x\ty.jpg";
    QTest::newRow("blank") << "   ";
}

void TestRenameMove::refusedFileName()
{
    QFETCH(QString, newName);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/beach.avi"));
    fx.writeFile(QStringLiteral("Trip/beach.WAV"));
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const QStringList rows = dumpAll(fx.db());
    // The folder above "Trip" is noted as well, because "../x.jpg" would put the file there.
    const QStringList albumFiles = filesIn(fx.dir());

    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), newName);
    // Refused by the name rule and not by a failed file call, so neither rows nor files have been
    // touched by then.
    QCOMPARE(step.number(), int(DbRefused));
    QVERIFY(!step.text().isEmpty());
    QCOMPARE(dumpAll(fx.db()), rows);
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), (QStringList{"beach.WAV", "beach.avi"}));
    QCOMPARE(filesIn(fx.dir()), albumFiles);
}

// In both cases the names on disk are free and the database is what says no, once for a name taken
// in the subject and once for a write that fails.
void TestRenameMove::rowWriteFailsKeepsDiskNames_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("name already in the subject") << "duplicate";
    QTest::newRow("row write refused") << "trigger";
}

void TestRenameMove::rowWriteFailsKeepsDiskNames()
{
    QFETCH(QString, how);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/beach.avi"));
    fx.writeFile(QStringLiteral("Trip/beach.WAV"));
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    // "SEA.MPG" gets a row but no file. The folder has nothing against the new name, so the
    // refusal has to come from the row.
    if (how == QLatin1String("duplicate")) {
        // Names compare without case: "SEA.MPG" holds the name already.
        fx.addPhoto(trip.album, trip.subject, QStringLiteral("SEA.MPG"), QDate(2004, 3, 5), QTime(12, 0), trip.path);
    } else {
        // Fires for updates of PicName alone, so the set-up and other columns are not affected.
        fx.db().execute(QStringLiteral("CREATE TRIGGER NoRename BEFORE UPDATE OF PicName ON Photo "
                                       "BEGIN SELECT RAISE(ABORT, 'renaming is off'); END"));
    }
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // Dumped after the extra row or the trigger is in place, so that just the effects of the
    // rename could make a difference.
    const QStringList rows = dumpAll(fx.db());

    VoicePlayerSpy spy;
    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path),
               QStringLiteral("sea.mpg"));
    QVERIFY(step.failed());
    if (how == QLatin1String("duplicate"))
        QCOMPARE(step.number(), int(DbErr::DuplicateKey));
    QVERIFY(!step.text().isEmpty());
    // The movie and its note must both have their old names: a new name on disk beside the old one
    // in the row would make the photo unfindable.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), (QStringList{"beach.WAV", "beach.avi"}));
    QCOMPARE(dumpAll(fx.db()), rows);
}

// The mirror image of the test before: the row could be changed, but the disk says no. The table
// expects 53 for a missing file and 58 for a new name that is taken.
void TestRenameMove::diskRenameFailsKeepsRow_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("expectedErr");
    QTest::addColumn<QStringList>("filesAfter");

    // The movie is gone but its note is there. The note must not be renamed on its own.
    QTest::newRow("file missing on disk") << QStringList{"beach.WAV"} << 53 << QStringList{"beach.WAV"};
    QTest::newRow("new name taken on disk") << QStringList{"beach.avi", "sea.mpg"} << 58
                                            << QStringList{"beach.avi", "sea.mpg"};
    // The movie's new name is free and only the note's is taken, so a movie that already has its
    // new name must get the old one back.
    QTest::newRow("voice note's new name taken") << QStringList{"beach.avi", "beach.WAV", "sea.WAV"} << 58
                                                 << QStringList{"beach.WAV", "beach.avi", "sea.WAV"};
    // Three files take part here. The clash is at the cover, and neither the movie nor the note
    // may keep a new name.
    QTest::newRow("cover's new name taken")
        << QStringList{"beach.avi", "beach.WAV", "BEACH.@@jpg", "SEA.@@jpg"} << 58
        << QStringList{"BEACH.@@jpg", "SEA.@@jpg", "beach.WAV", "beach.avi"};
}

// A file rename that fails takes back the row and every file already renamed; a file that
// was there under the new name keeps its content.
void TestRenameMove::diskRenameFailsKeepsRow()
{
    QFETCH(QStringList, files);
    QFETCH(int, expectedErr);
    QFETCH(QStringList, filesAfter);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    for (const QString &f : files)
        fx.writeFile(QStringLiteral("Trip/") + f, f.toUtf8());
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const QStringList rows = dumpAll(fx.db());

    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path),
               QStringLiteral("sea.mpg"));
    QCOMPARE(step.number(), expectedErr);
    QVERIFY(!step.text().isEmpty());
    QCOMPARE(dumpAll(fx.db()), rows);
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), filesAfter);
    // The content is compared with the file's own name. That catches what a list of names can't:
    // "sea.mpg" overwritten by the movie, or files changed over on the way back.
    for (const QString &f : filesAfter) {
        QFile file(fx.path(QStringLiteral("Trip/") + f));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), f.toUtf8());
    }
}

// A rename killed after it gave the file its new name but before the row changed leaves the
// file under both names; the same rename tried again takes that name as it is, and the old name
// goes.
void TestRenameMove::renameAfterInterruptedRename()
{
    // Two links to one file have the same inode, and by that the tested code can tell its own
    // unfinished work from another file that happens to have the name.
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/beach.avi"), "movie");
    fx.writeFile(QStringLiteral("Trip/beach.WAV"), "voice");
    // The new name the killed rename gave: a second link to the same file.
    QCOMPARE(::link(QFile::encodeName(fx.path(QStringLiteral("Trip/beach.avi"))).constData(),
                    QFile::encodeName(fx.path(QStringLiteral("Trip/sea.avi"))).constData()),
             0);
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), QStringLiteral("sea.avi"));
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(picName(fx.db(), photo), QStringLiteral("sea.avi"));
    // The note had no second link, so it goes the usual way from "beach.WAV" to "sea.WAV". The old
    // name of the movie, still there after the killed rename, is gone.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), (QStringList{QStringLiteral("sea.WAV"), QStringLiteral("sea.avi")}));

    // Another file under the new name is never taken.
    fx.writeFile(QStringLiteral("Trip/lake.avi"), "another");
    // The same key serves again, as the photo's number has not changed. This time the file under
    // the new name is a different one, and the rename must fail.
    step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), QStringLiteral("lake.avi"));
    QVERIFY(step.failed());
    QCOMPARE(picName(fx.db(), photo), QStringLiteral("sea.avi"));
    QFile lake(fx.path(QStringLiteral("Trip/lake.avi")));
    QVERIFY(lake.open(QIODevice::ReadOnly));
    QCOMPARE(lake.readAll(), QByteArray("another"));
    // The movie and the note are still under "sea", so the failed attempt left no half-made
    // change.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))),
             (QStringList{QStringLiteral("lake.avi"), QStringLiteral("sea.WAV"), QStringLiteral("sea.avi")}));
}

// To a folding file system "beach.jpg" and "BEACH.JPG" are one file. A rename that sees the new
// name as taken would fail, and one that links the new name and removes the old would lose the
// photo.
void TestRenameMove::caseOnlyRenameOnFoldingFileSystem_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("otherLink"); // the file has a second link elsewhere
    QTest::addColumn<bool>("fatCard");   // FAT through FUSE: no links, a number for each spelling
    QTest::newRow("upper case") << "BEACH.JPG" << false << false;
    QTest::newRow("first letter") << "Beach.jpg" << false << false;
    // With a link elsewhere the file's link count is 2 though this folder has a single entry for
    // it. A count above 1 is therefore no proof that both spellings exist side by side.
    QTest::newRow("file linked elsewhere too") << "Beach.JPG" << true << false;
    // On this card neither the links nor the inode numbers help: the two spellings seem to be two
    // files, and still they are one.
    QTest::newRow("FAT card, upper case") << "BEACH.JPG" << false << true;
    QTest::newRow("FAT card, first letter") << "Beach.jpg" << false << true;
}

void TestRenameMove::caseOnlyRenameOnFoldingFileSystem()
{
    QFETCH(QString, newName);
    QFETCH(bool, otherLink);
    QFETCH(bool, fatCard);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/beach.jpg"), "the only copy");
    if (otherLink) {
        QDir().mkpath(fx.path(QStringLiteral("Kept")));
        QCOMPARE(::link(QFile::encodeName(fx.path(QStringLiteral("Trip/beach.jpg"))).constData(),
                        QFile::encodeName(fx.path(QStringLiteral("Kept/beach.jpg"))).constData()),
                 0);
    }
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.jpg"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    StepResult step;
    {
        FoldingFileSystem folding(fatCard);
        step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), newName);
    }
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(picName(fx.db(), photo), newName);
    // The photo is still there, once, with its content; nothing was left beside it.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), QStringList{QStringLiteral("beach.jpg")});
    QFile file(fx.path(QStringLiteral("Trip/beach.jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the only copy"));
}

// A photo on a FAT card renamed to a name the driver's rename would drop it for: the file is
// written whole under the new name and only then loses the old one, or the name is refused
// before the disk is touched (longer than a name may be), or the disk refuses to make it (said
// plainly, the file keeping its name). Afterwards the row names a file that is there, whole.
void TestRenameMove::fatCardRenameLosesNothing_data()
{
    // The column told holds a part of the message and is empty where the rename succeeds, since
    // there is nothing to tell then.
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("refusesAccents");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QString>("told");
    QTest::newRow("accented name") << QStringLiteral("plage \u00e9t\u00e9.jpg") << false << true << QString();
    // Here the card refuses even to make a file of that name, so a copy can't be written and the
    // photo must stay as it is.
    QTest::newRow("accented name the disk will not make")
        << QStringLiteral("plage \u00e9t\u00e9.jpg") << true << false << QStringLiteral("keeps its old name");
    // The limit counts bytes, not characters: 130 letters of two bytes each are 260, and ".jpg"
    // makes 264, though the name has just 134 characters.
    QTest::newRow("name over 255 bytes") << QString(130, QChar(0x00e9)) + QStringLiteral(".jpg") << false << false
                                         << QStringLiteral("too long");
    // Both spellings reach the same entry, so "write the new one, then remove the old" would
    // remove what was just written.
    QTest::newRow("letter case only") << QStringLiteral("BEACH.JPG") << false << true << QString();
    QTest::newRow("plain name") << QStringLiteral("sea.jpg") << false << true << QString();
}

void TestRenameMove::fatCardRenameLosesNothing()
{
    QFETCH(QString, newName);
    QFETCH(bool, refusesAccents);
    QFETCH(bool, renamed);
    QFETCH(QString, told);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    // The card's entries, as the driver folds them.
    fx.writeFile(QStringLiteral("Trip/beach.jpg"), "the only copy");
    // The note is written in lower case because the card's calls look for folded names in the real
    // folder.
    fx.writeFile(QStringLiteral("Trip/beach.wav"), "its voice");
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.jpg"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    StepResult step;
    {
        DroppingFatCard card(refusesAccents);
        step = RenameNode(makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path), newName);
    }
    // Compares the outcome with the one expected, so a rename that succeeds where it should be
    // refused fails the test as well.
    QVERIFY2(step.ok() == renamed, qPrintable(step.text()));
    if (!told.isEmpty())
        QVERIFY2(step.text().contains(told), qPrintable(step.text()));
    // The row names the file it had or its new name, and that file is there, whole; its voice
    // note went with it.
    const QString now = picName(fx.db(), photo);
    QCOMPARE(now, renamed ? newName : QStringLiteral("beach.jpg"));
    // The file is looked up in lower case, as the card has stored it: the row may say "BEACH.JPG"
    // while the folder has "beach.jpg".
    QFile file(fx.path(QStringLiteral("Trip/") + now.toLower()));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(step.text()));
    QCOMPARE(file.readAll(), QByteArray("the only copy"));
    // The photo and its note, two files in each case. A third would be a leftover copy, and one
    // would mean that something was lost.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))).size(), 2);
    // (The card folds letter case; the disk under the test does not.)
    if (now == now.toLower()) {
        const QString problems = RowFileCheck::problems(fx.dir());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
}

// The same refusal under both ways of keeping the journal, since undoing a transaction works
// differently in each.
void TestRenameMove::refusedRenameLeavesLaterRenamesWorking_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("rollbackJournal"); // the album kept as on a disk that is not local
    QTest::newRow("a name the card will not make") << QStringLiteral("plage \u00e9t\u00e9.jpg") << true;
    QTest::newRow("the same, write-ahead log") << QStringLiteral("plage \u00e9t\u00e9.jpg") << false;
}

// A FAT card refuses the new name. The disk's part of a rename comes before the row's
// transaction, so a refusal leaves the database untouched, with nothing to roll back (on a card,
// a rollback read back through the card's driver left the connection's pages half changed, and
// every later change of the photo said the album was damaged); the photo's next rename is done.
void TestRenameMove::refusedRenameLeavesLaterRenamesWorking()
{
    QFETCH(QString, refused);
    QFETCH(bool, rollbackJournal);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // Switched before the album gets its rows, so all that the test writes is kept in that way.
    if (rollbackJournal)
        QVERIFY(fx.db().useRollbackJournal());
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/beach.jpg"), "the beach");
    const qint32 beach = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.jpg"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // Used for both renames. The refused one must leave the photo's number, subject and path as
    // they are, or the second would not find it.
    const NodeKey key = makeKey(QStringLiteral("P"), trip.album, trip.subject, beach, trip.path);

    StepResult step;
    // Gathers the disk calls made while a transaction was open. It is not cleared between the two
    // renames, so the last check covers both.
    QStringList inTransaction;
    {
        DroppingFatCard card(true);
        // Every call on the disk, noted when the album's connection had a transaction open.
        RenameFileCalls &calls = FileCallsForRenames();
        // A copy of the card's functions. The wrappers below have to call the copy: going through
        // calls would lead each of them back to itself without end.
        const RenameFileCalls card_ = calls;
        Database &db = fx.db();
        // Notes a line only if a transaction is open at that moment; an empty list is the result
        // wanted. The four calls wrapped are open, link, rename and unlink, which are the ones
        // that make, move or remove a name or read a file.
        const auto note = [&db, &inTransaction](const char *what, const char *path) {
            if (db.inTransaction())
                inTransaction << QStringLiteral("%1 %2").arg(QLatin1String(what), QFile::decodeName(path));
        };
        calls.open = [card_, note](const char *path, int flags, mode_t mode) {
            note("open", path);
            return card_.open(path, flags, mode);
        };
        calls.link = [card_, note](const char *from, const char *to) {
            note("link", to);
            return card_.link(from, to);
        };
        calls.rename = [card_, note](const char *from, const char *to) {
            note("rename", to);
            return card_.rename(from, to);
        };
        calls.unlink = [card_, note](const char *path) {
            note("unlink", path);
            return card_.unlink(path);
        };
        step = RenameNode(key, refused);
        QVERIFY(!step.ok());
        // The message must speak of the file keeping its name. The word "damaged" would mean that
        // a database error had taken the place of the plain refusal.
        QVERIFY2(step.text().contains(QLatin1String("keeps its old name")) && !step.text().contains(QLatin1String("damaged")),
                 qPrintable(step.text()));
        // The noted calls are joined for the output, so a failure shows at once which call came at
        // the wrong time and for which path.
        QVERIFY2(inTransaction.isEmpty(), qPrintable(inTransaction.join(QLatin1Char('\n'))));
        QCOMPARE(picName(fx.db(), beach), QStringLiteral("beach.jpg"));
        // The photo's next rename, on the same card.
        step = RenameNode(key, QStringLiteral("sea.jpg"));
    }
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QVERIFY2(inTransaction.isEmpty(), qPrintable(inTransaction.join(QLatin1Char('\n'))));
    QCOMPARE(picName(fx.db(), beach), QStringLiteral("sea.jpg"));
    // One file under the new name: neither the old one nor a partly written copy from the refused
    // attempt is left.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), QStringList{QStringLiteral("sea.jpg")});
}

// The album's name is kept twice, in its own row and again in the row of each of its subjects. A
// rename has to change both places and leave other albums alone.
void TestRenameMove::renameAlbumAndSubject()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addSubject(trip, QStringLiteral("Hills"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    const qint32 garden = fx.addSubject(home, QStringLiteral("Garden"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // The blanks around the name are part of the test: "Holiday" without them is what must be
    // stored.
    StepResult step = RenameNode(makeKey(QStringLiteral("A"), trip), QStringLiteral(" Holiday "));
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {trip}).toString(),
             QStringLiteral("Holiday"));
    // Trip has the two subjects Beach and Hills, so two rows must carry the new album name. A
    // result of 1 or 0 would leave subjects under the old name.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE AlbumID = ? AND AlbumName = "
                                      "'Holiday'"),
                       {trip})
                 .toInt(),
             2);
    QCOMPARE(db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumSubjectID WHERE SubjectID = ?"), {garden})
                 .toString(),
             QStringLiteral("Home"));

    // A subject's name stands in AlbumSubjectID, and its number stays the same, so files that
    // refer to it need no change.
    step = RenameNode(makeKey(QStringLiteral("S"), trip, beach), QStringLiteral("Sea"));
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {beach})
                 .toString(),
             QStringLiteral("Sea"));

    // A subject name the album holds already.
    const QStringList rows = dumpAll(db);
    // "hills" clashes with "Hills", as names compare without regard to case. The dump was taken
    // after the renames that worked, so they count as the state to be kept.
    step = RenameNode(makeKey(QStringLiteral("S"), trip, beach), QStringLiteral("hills"));
    QCOMPARE(step.number(), int(DbErr::DuplicateKey));
    QCOMPARE(dumpAll(db), rows);
}

// 3022 comes back for a name that is taken and 2 for one the rules refuse; other tests here expect
// DbErr::DuplicateKey and DbRefused in the same cases. The message repeats the name as the user
// typed it, "B.JPG" and not "b.jpg".
void TestRenameMove::takenOrRefusedNameSaidPlainly_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("expectedErr");
    QTest::addColumn<QString>("message");
    QTest::newRow("file onto a taken name") << "P" << "b.jpg" << 3022
                                            << "The file name \"b.jpg\" is already used in this Subject. Please choose another name.";
    QTest::newRow("file onto a taken name, other letter case")
        << "P" << "B.JPG" << 3022 << "The file name \"B.JPG\" is already used in this Subject. Please choose another name.";
    QTest::newRow("subject onto a taken name")
        << "S" << "hills" << 3022 << "The Subject name \"hills\" already exists in this Album. Please choose another name.";
    QTest::newRow("subject with a separator")
        << "S" << "Sea/Sand" << 2 << "The Subject name \"Sea/Sand\" cannot be used: a name must not hold \"/\" or \"\\\".";
    QTest::newRow("album with a backslash")
        << "A" << "Trip\\2020" << 2 << "The Album name \"Trip\\2020\" cannot be used: a name must not hold \"/\" or \"\\\".";
    // Nine rows, three levels with three kinds of nothing. The tab and the line break count as
    // blanks and give the same message, not one about control characters.
    for (const char *level : {"A", "S", "P"}) {
        QTest::addRow("%s, empty", level) << level << "" << 2 << "The new name cannot be empty.";
        QTest::addRow("%s, blanks", level) << level << "   " << 2 << "The new name cannot be empty.";
        QTest::addRow("%s, tab and line break", level) << level << " \t\n" << 2 << "The new name cannot be empty.";
    }
}

// A name taken by a neighbour or refused by the name rule is said in plain words, never in the
// engine's, and nothing changes.
void TestRenameMove::takenOrRefusedNameSaidPlainly()
{
    QFETCH(QString, level);
    QFETCH(QString, newName);
    QFETCH(int, expectedErr);
    QFETCH(QString, message);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    fx.writeFile(QStringLiteral("Trip/a.jpg"));
    fx.writeFile(QStringLiteral("Trip/b.jpg"));
    const qint32 photo = fx.addPhoto(trip.album, trip.subject, QStringLiteral("a.jpg"), QDate(2004, 3, 5),
                                     QTime(12, 0), trip.path);
    fx.addPhoto(trip.album, trip.subject, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(12, 0), trip.path);
    fx.addSubject(trip.album, QStringLiteral("Hills"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const QStringList rows = dumpAll(fx.db());

    StepResult step;
    // The level picks the key: a file key carries the path as well, the others just the numbers
    // down to their own level.
    NodeKey key = level == QLatin1String("P") ? makeKey(QStringLiteral("P"), trip.album, trip.subject, photo, trip.path)
                  : level == QLatin1String("S") ? makeKey(QStringLiteral("S"), trip.album, trip.subject)
                                                : makeKey(QStringLiteral("A"), trip.album);
    step = RenameNode(key, newName);
    QCOMPARE(step.number(), expectedErr);
    QCOMPARE(step.text(), message);
    // "UNIQUE" is a word of the engine's own message about a clash and must not reach the user.
    QVERIFY(!step.text().contains(QLatin1String("UNIQUE")));
    QCOMPARE(dumpAll(fx.db()), rows);
    // Files are checked for albums and subjects too: their renames are about rows and must not
    // touch the folder.
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))), (QStringList{"a.jpg", "b.jpg"}));
}

// An album whose new name would make one of its subject pairs exist twice keeps every name.
void TestRenameMove::renameAlbumFailsWhole_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("expectedErr");
    // Another album's name, in any letter case: two albums of one name would share the name
    // pairs of their subjects.
    QTest::newRow("another album's name") << "Home" << 2;
    QTest::newRow("another album's name, other letter case") << "hOME" << 2;
    // The length is turned down with another number than a name that is taken.
    QTest::newRow("longer than the column") << QString(65, QLatin1Char('n')) << 3163;
}

void TestRenameMove::renameAlbumFailsWhole()
{
    QFETCH(QString, newName);
    QFETCH(int, expectedErr);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    // Beach and Hills could take the album name "Home" without a clash; Lake could not. A rename
    // done row by row could thus get partly through, and the dump shows whether that was undone.
    fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addSubject(trip, QStringLiteral("Hills"));
    fx.addSubject(trip, QStringLiteral("Lake"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    fx.addSubject(home, QStringLiteral("Lake"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const QStringList rows = dumpAll(db);

    StepResult step = RenameNode(makeKey(QStringLiteral("A"), trip), newName);
    QCOMPARE(step.number(), int(expectedErr));
    QVERIFY(!step.text().isEmpty());
    // A refusal has to quote the name as typed, "hOME" included. For the length no such text is
    // asked for.
    if (expectedErr == 2)
        QVERIFY2(step.text().contains(newName), qPrintable(step.text()));
    QCOMPARE(dumpAll(db), rows);

    // A subject name too long for its column is refused as well.
    step = RenameNode(makeKey(QStringLiteral("S"), trip, db.scalar(QStringLiteral("SELECT min(SubjectID) FROM AlbumSubjectID")).toInt()),
               QString(65, QLatin1Char('s')));
    QCOMPARE(step.number(), 3163);
    // The dump from the start still serves, because neither of the two refused renames may change
    // a thing.
    QCOMPARE(dumpAll(db), rows);
}

// A pasted copy shares its file on disk with the row it was copied from: renaming one of them
// gives it a copy under the new name (voice note too) and leaves the other its file.
void TestRenameMove::renameSharedFileKeepsTheOthersFile()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    TripAlbum trip(fx);
    // The second subject keeps its files in the same folder, so the two rows made below have the
    // same path and name and stand for one file on disk.
    const qint32 copies = fx.addSubject(trip.album, QStringLiteral("Copies"), trip.path);
    fx.writeFile(QStringLiteral("Trip/beach.avi"), "movie");
    fx.writeFile(QStringLiteral("Trip/beach.WAV"), "voice");
    const qint32 original = fx.addPhoto(trip.album, trip.subject, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                        QTime(12, 0), trip.path);
    const qint32 pasted = fx.addPhoto(trip.album, copies, QStringLiteral("beach.avi"), QDate(2004, 3, 5),
                                      QTime(12, 0), trip.path);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    VoicePlayerSpy spy;
    StepResult step = RenameNode(makeKey(QStringLiteral("P"), trip.album, copies, pasted, trip.path), QStringLiteral("sea.avi"));
    // Renaming the file itself would leave the original row without one. The result is four files,
    // a movie and a note under each base name.
    QVERIFY2(step.ok(), qPrintable(step.text()));
    QCOMPARE(picName(fx.db(), pasted), QStringLiteral("sea.avi"));
    QCOMPARE(picName(fx.db(), original), QStringLiteral("beach.avi"));
    QCOMPARE(filesIn(fx.path(QStringLiteral("Trip"))),
             (QStringList{"beach.WAV", "beach.avi", "sea.WAV", "sea.avi"}));
    // The other row's file still opens, with its content.
    QFile kept(fx.path(QStringLiteral("Trip/beach.avi")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("movie"));
    QFile copy(fx.path(QStringLiteral("Trip/sea.WAV")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The note is copied and not linked to some other file: its content must be that of
    // "beach.WAV".
    QCOMPARE(copy.readAll(), QByteArray("voice"));
    QVERIFY(spy.released.isEmpty()); // nothing was taken from under the player
}

// The first five rows are refusals, each with its exact text. An album key is no error: it gives 0
// and nothing is moved.
void TestRenameMove::moveRefusedOrIgnored_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("expectedErr");
    QTest::addColumn<QString>("expectedMsg");

    QTest::newRow("file into a subject holding its name") << "fileClash" << 2 << PictureExistsText;
    // The name is found in the target subject because the file itself is there, so the same
    // message serves for a move to where it already is.
    QTest::newRow("file into its own subject") << "fileOwn" << 2 << PictureExistsText;
    QTest::newRow("file no longer in its subject") << "fileGone" << 2 << PictureGoneText;
    QTest::newRow("subject into its own album") << "subjectOwn" << 2 << SubjectExistsText;
    QTest::newRow("subject into an album holding its name") << "subjectClash" << 2 << SubjectExistsText;
    QTest::newRow("album key") << "album" << 0 << QString();
}

void TestRenameMove::moveRefusedOrIgnored()
{
    QFETCH(QString, what);
    QFETCH(int, expectedErr);
    QFETCH(QString, expectedMsg);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    const qint32 hills = fx.addSubject(trip, QStringLiteral("Hills"));
    const qint32 a = fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    // "A.JPG" in Hills and "beach" in Home differ from the moved names by letter case alone. They
    // must still count as taken.
    fx.addPhoto(trip, hills, QStringLiteral("A.JPG"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    fx.addSubject(home, QStringLiteral("beach"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // The keys start empty and each case fills just what it needs. The album name stays empty for
    // file moves; the cases that move a subject or an album give the target's name.
    NodeKey source;
    NodeKey target;
    QString name;
    QString albumName;
    if (what == QLatin1String("fileClash")) {
        source = makeKey(QStringLiteral("P"), trip, beach, a);
        target = makeKey(QStringLiteral("S"), trip, hills);
        name = QStringLiteral("a.jpg");
    } else if (what == QLatin1String("fileOwn")) {
        source = makeKey(QStringLiteral("P"), trip, beach, a);
        target = makeKey(QStringLiteral("S"), trip, beach);
        name = QStringLiteral("a.jpg");
    } else if (what == QLatin1String("fileGone")) {
        // No photo has the number 9999 and the target names subject 0. The message expected is the
        // one about the source, so a missing source has to be noticed whatever the target is.
        source = makeKey(QStringLiteral("P"), trip, beach, 9999);
        target = makeKey(QStringLiteral("S"), home, 0);
        name = QStringLiteral("gone.jpg");
    } else if (what == QLatin1String("subjectOwn")) {
        source = makeKey(QStringLiteral("S"), trip, hills);
        target = makeKey(QStringLiteral("A"), trip);
        name = QStringLiteral("Hills");
        albumName = QStringLiteral("Trip");
    } else if (what == QLatin1String("subjectClash")) {
        source = makeKey(QStringLiteral("S"), trip, beach);
        target = makeKey(QStringLiteral("A"), home);
        name = QStringLiteral("Beach");
        albumName = QStringLiteral("Home");
    } else {
        source = makeKey(QStringLiteral("A"), trip);
        target = makeKey(QStringLiteral("A"), home);
        name = QStringLiteral("Trip");
        albumName = QStringLiteral("Home");
    }
    const QStringList rows = dumpAll(db);
    StepResult step = MoveNode(source, name, target, albumName);
    QCOMPARE(step.number(), expectedErr);
    // The album key gives 0, and no text is checked for it; the rows are compared in every case.
    if (expectedErr != 0)
        QCOMPARE(step.text(), expectedMsg);
    QCOMPARE(dumpAll(db), rows);
}

void TestRenameMove::moveFile()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    // The last two arguments are path 0 and place 7 in the sequence. The place is an odd number on
    // purpose, so that a default given on the move would show.
    const qint32 a = fx.addPhoto(trip, beach, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(12, 0), 0, 7);
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    const qint32 garden = fx.addSubject(home, QStringLiteral("Garden"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    StepResult step;
    // By name alone, as the album page passes it (a cell key carries no PhotoID).
    step = MoveNode(makeKey(QStringLiteral("P"), trip, beach, -1), QStringLiteral("a.jpg"),
             makeKey(QStringLiteral("S"), home, garden), QString());
    // With PhotoID -1 in the key, the photo can be found just by its name within the subject, so
    // the name passed along has to be right.
    QVERIFY2(step.ok(), qPrintable(step.text()));
    // Looked up by the number the photo had before. The row is found, so the move changed it in
    // place and did not replace it by a new one.
    const RecordsetPtr row = db.openQuery(QStringLiteral("SELECT * FROM Photo WHERE PhotoID = ?"), {a});
    QCOMPARE(row->field(QStringLiteral("AlbumID")).toInt(), home);
    QCOMPARE(row->field(QStringLiteral("SubjectID")).toInt(), garden);
    // The place in the sequence goes along unchanged; the move doesn't put the photo at the end of
    // its new subject.
    QCOMPARE(row->field(QStringLiteral("SeqNo")).toInt(), 7);
}

void TestRenameMove::moveSubjectCarriesItsFiles()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 path = fx.addPath(QStringLiteral("Trip/"));
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"), path);
    const qint32 hills = fx.addSubject(trip, QStringLiteral("Hills"));
    // The dates run from 1999 to 2030, and one time is midnight and another 23:59. Every photo of
    // the subject has to move, whatever its date.
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"), QDate(1999, 1, 1), QTime(0, 0), path);
    fx.addPhoto(trip, beach, QStringLiteral("b.jpg"), QDate(2030, 12, 31), QTime(23, 59), path);
    fx.addPhoto(trip, beach, QStringLiteral("c.jpg"), QDate(2004, 3, 5), QTime(12, 0), path);
    fx.addPhoto(trip, hills, QStringLiteral("h.jpg"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // Home has no subject called Beach, so nothing stands in the way. The album's name is passed
    // because the subject's row stores it beside the number.
    StepResult step = MoveNode(makeKey(QStringLiteral("S"), trip, beach), QStringLiteral("Beach"),
             makeKey(QStringLiteral("A"), home), QStringLiteral("Home"));
    QVERIFY2(step.ok(), qPrintable(step.text()));
    const RecordsetPtr subject =
        db.openQuery(QStringLiteral("SELECT * FROM AlbumSubjectID WHERE SubjectID = ?"), {beach});
    QCOMPARE(subject->field(QStringLiteral("AlbumID")).toInt(), home);
    QCOMPARE(subject->field(QStringLiteral("AlbumName")).toString(), QStringLiteral("Home"));
    // The folder does not change: subject and photos still point to "Trip/" after the move to
    // Home. Just rows are moved, and the test therefore needs no files on disk.
    QCOMPARE(subject->field(QStringLiteral("DefaultPathID")).toInt(), path);
    // Album, subject and path are asked for together, so a photo that lost its path or stayed
    // behind would lower the count from 3.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ? AND SubjectID = ? "
                                      "AND PathID = ?"),
                       {home, beach, path})
                 .toInt(),
             3);
    // One photo remains, "h.jpg" of Hills. The moved subject must not take its neighbours in the
    // album with it.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ?"), {trip}).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {hills}).toInt(),
             trip);
}

QTEST_MAIN(TestRenameMove)
#include "tst_renamemove.moc"
