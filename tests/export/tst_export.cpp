// The export of clipboard rows into the album database of another folder.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "ThreadClock.h"

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "platform/base/FileLock.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

const QString ExportUser = QStringLiteral("tester_CD");
const QString BackFillText = QStringLiteral(
    "The Sequence Number will be assigned to each photo. Please press OK and wait until it finished ...");

NodeKey subjectKey(qint32 albumID, qint32 subjectID)
{
    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    return key;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

int count(Database &db, const QString &sql, const QVariantList &params = {})
{
    return db.scalar(sql, params).toInt();
}

// The program's own connections and folder, to compare after an export.
struct OwnState
{
    OwnState()
        : ws(AlbumView.WsPhoto.get()),
          photo(AlbumView.DbPhoto.get()),
          help(AlbumView.DbHelp.get()),
          readOnly(AlbumView.ReadOnlyDB),
          albumDir(AlbumDir)
    {
    }
    bool operator==(const OwnState &o) const
    {
        return ws == o.ws && photo == o.photo && help == o.help && readOnly == o.readOnly && albumDir == o.albumDir;
    }
    Workspace *ws;
    Database *photo;
    Database *help;
    bool readOnly;
    QString albumDir;
};

// A program album "Trip" with subjects "Beach" (two files) and "Hills" (one file), and an
// empty target folder laid down as a new album folder.
class ExportFixture
{
public:
    ExportFixture()
    {
        if (!fx.ok() || !target.isValid())
            return;
        const qint32 path = fx.addPath(QStringLiteral("/media/camera/"));
        trip = fx.addAlbum(QStringLiteral("Trip"));
        beach = fx.addSubject(trip, QStringLiteral("Beach"), path);
        hills = fx.addSubject(trip, QStringLiteral("Hills"), path);
        const qint32 a = fx.addPhoto(trip, beach, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(9, 0), path, 11,
                                     QStringLiteral("<p>first</p>"));
        fx.addPhoto(trip, beach, QStringLiteral("b.jpg"), QDate(2004, 3, 6), QTime(10, 0), path, 12);
        fx.addPhoto(trip, hills, QStringLiteral("h.jpg"), QDate(2004, 3, 7), QTime(11, 0), path, 13);
        FixtureExecute(fx.db(), QStringLiteral("UPDATE Photo SET UnitPrice = 2.5, SalesPrice = 4, Playspeed = 30 "
                                       "WHERE PhotoID = ?"),
                        {a});
        QString reason;
        if (!LayDownDatabases(target.path(), reason))
            error = reason;
    }
    bool ok() const { return fx.ok() && target.isValid() && error.isEmpty(); }
    QString folder() const { return target.path() + QLatin1Char('/'); }
    QString targetDb() const { return folder() + QStringLiteral("PhotoDB.mdb"); }

    qint16 exportSubject(qint32 subjectID, QString &msg)
    {
        qint16 err = -1;
        CopyToClipboard(err, 2, ExportUser, subjectKey(trip, subjectID), msg);
        if (err != 0)
            return err;
        ExportClipboard(err, ExportUser, folder(), msg);
        return err;
    }

    AlbumFixture fx;
    QTemporaryDir target;
    QString error;
    qint32 trip = 0;
    qint32 beach = 0;
    qint32 hills = 0;
};

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void exportTwiceAddsNothingTwice();
    void lockFileLeftOnlyWhereItWas_data();
    void lockFileLeftOnlyWhereItWas();
    void exportAgainAddsNewFiles();
    void targetWithoutIdsShowsBackFillOnce();
    void refusedTargetsStayUntouched_data();
    void refusedTargetsStayUntouched();
    void failureOnTargetRestoresProgramState();
    void blockedRewriteKeepsTargetDatabase();
    void subjectOfCaseVariantAlbumIsRefused();
    void unsafeNamesAreRefused_data();
    void unsafeNamesAreRefused();
};

// Album and subject names become the target's folder texts: a name that would leave its folder
// (or the target), or that does not fit its column, is refused before anything is written.
void TestExport::unsafeNamesAreRefused_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::newRow("album climbing out") << "../../escape" << "Beach";
    QTest::newRow("subject climbing out") << "Trip" << "../..";
    QTest::newRow("subject is the parent") << "Trip" << "..";
    QTest::newRow("subject is the folder itself") << "Trip" << ".";
    QTest::newRow("absolute album") << "/etc" << "Beach";
    QTest::newRow("backslash") << "Trip" << "a\\..\\b";
    QTest::newRow("control character") << "Trip" << QStringLiteral("Be\nach");
    QTest::newRow("longer than the column") << QString(65, QLatin1Char('a')) << "Beach";
}

void TestExport::unsafeNamesAreRefused()
{
    QFETCH(QString, album);
    QFETCH(QString, subject);
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    // Names as another program (or an older one) may have stored them.
    FixtureExecute(ex.fx.db(), QStringLiteral("UPDATE AlbumID SET AlbumName = ? WHERE AlbumID = ?"), {album, ex.trip});
    FixtureExecute(ex.fx.db(), QStringLiteral("UPDATE AlbumSubjectID SET AlbumName = ?, SubjectName = ? WHERE SubjectID = ?"),
                       {album, subject, ex.beach});
    const QStringList before = entries(ex.target.path());
    const QByteArray targetBytes = readAll(ex.targetDb());
    const OwnState own;

    QString msg;
    const qint16 err = ex.exportSubject(ex.beach, msg);
    QCOMPARE(err, qint16(DbRefused));
    QVERIFY2(msg.contains(QLatin1String("nothing was exported")), qPrintable(msg));
    QCOMPARE(entries(ex.target.path()), before);
    QCOMPARE(readAll(ex.targetDb()), targetBytes);
    QVERIFY(own == OwnState());
    // Nothing appeared beside the target either.
    QVERIFY(!QFileInfo::exists(QFileInfo(ex.target.path()).dir().filePath(QStringLiteral("escape"))));
}

void TestExport::exportTwiceAddsNothingTwice()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    const OwnState before;
    // The laid-down file stays open, so its inode cannot be handed to the file that replaces it.
    QFile laidDownFile(ex.targetDb());
    QVERIFY(laidDownFile.open(QIODevice::ReadOnly));
    struct stat laidDown;
    QCOMPARE(::fstat(laidDownFile.handle(), &laidDown), 0);

    QString msg;
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));
        QCOMPARE(OwnState(), before);
    }
    // The second subject of the same album joins the album already there.
    QCOMPARE(ex.exportSubject(ex.hills, msg), qint16(0));
    QCOMPARE(OwnState(), before);

    // The target's database was replaced by its compacted copy, whose working name is gone;
    // it holds each row once. The lock file the export made beside it is not left there (a
    // distribution's folder would carry an empty file); one that was there before stays.
    QCOMPARE(entries(ex.folder()), (QStringList{"PhoHlpDB.MDB", "PhotoDB.mdb"}));
    struct stat rewritten;
    QCOMPARE(::stat(QFile::encodeName(ex.targetDb()).constData(), &rewritten), 0);
    QVERIFY(rewritten.st_ino != laidDown.st_ino);
    laidDownFile.close();
    {
        const DatabasePtr t = Database::open(ex.targetDb(), false, true);
        QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 1);
        QCOMPARE(t->scalar(QStringLiteral("SELECT AlbumName FROM AlbumID")).toString(), QStringLiteral("Trip"));
        QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 2);
        QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM Photo")), 3);
        QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 0);
        QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
        // Each subject's files lie in its own folder, relative to the target folder.
        const RecordsetPtr rows = t->openQuery(QStringLiteral(
            "SELECT S.SubjectName, S.AlbumName, P.PicName, P.PicDate, P.SeqNo, P.PicDesc, P.UnitPrice, "
            "P.SalesPrice, P.Playspeed, F.AlbumPath, S.DefaultPathID = P.PathID AS SameFolder "
            "FROM Photo P, AlbumSubjectID S, PathID F WHERE S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID "
            "AND F.PathID = P.PathID ORDER BY P.PicName"));
        QStringList seen;
        for (; !rows->eof(); rows->moveNext()) {
            seen << QStringLiteral("%1/%2/%3 %4 %5 %6 %7 %8")
                        .arg(rows->field(QStringLiteral("AlbumName")).toString(),
                             rows->field(QStringLiteral("SubjectName")).toString(),
                             rows->field(QStringLiteral("PicName")).toString(),
                             rows->field(QStringLiteral("AlbumPath")).toString(),
                             rows->field(QStringLiteral("PicDate")).toString(),
                             rows->field(QStringLiteral("SeqNo")).toString(),
                             rows->field(QStringLiteral("UnitPrice")).toString(),
                             rows->field(QStringLiteral("SameFolder")).toString());
        }
        QCOMPARE(seen, (QStringList{"Trip/Beach/a.jpg Trip/Beach/ 2004-03-05 11 2.5 1",
                                    "Trip/Beach/b.jpg Trip/Beach/ 2004-03-06 12  1",
                                    "Trip/Hills/h.jpg Trip/Hills/ 2004-03-07 13  1"}));
        t->close();
    }

    // The program's own databases serve every routine again.
    Database &own = ex.fx.db();
    QCOMPARE(count(own, QStringLiteral("SELECT COUNT(*) FROM Photo")), 3);
    QCOMPARE(count(own, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto WHERE UserName = ?"), {ExportUser}), 1);
    qint16 err = -1;
    qint32 albumID = 0;
    AddAlbum(err, QStringLiteral("After"), albumID, msg, FixturePermit());
    QCOMPARE(err, qint16(0));
    QCOMPARE(own.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {albumID}).toString(),
             QStringLiteral("After"));
    {
        const ChangePermit permit = FixturePermit();
        ExecuteSQL(err, QStringLiteral("UPDATE Photo SET SeqNo = SeqNo WHERE AlbumID = ?"), msg, {ex.trip});
    }
    QCOMPARE(err, qint16(0));
    QCOMPARE(count(*AlbumView.DbHelp, QStringLiteral("SELECT COUNT(*) FROM Help")), 0);
    ClearClipboard(err, ExportUser, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(count(own, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 0);
}

void TestExport::exportAgainAddsNewFiles()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    QString msg;
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));
    // A file added to the subject after its first export goes along the second time, and the
    // files exported before are neither doubled nor changed.
    ex.fx.addPhoto(ex.trip, ex.beach, QStringLiteral("c.jpg"), QDate(2004, 3, 8));
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));

    const DatabasePtr t = Database::open(ex.targetDb(), false, true);
    const RecordsetPtr rows = t->openQuery(QStringLiteral("SELECT PicName FROM Photo ORDER BY PicName"));
    QStringList names;
    for (; !rows->eof(); rows->moveNext())
        names << rows->field(0).toString();
    QCOMPARE(names, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    t->close();
}

void TestExport::targetWithoutIdsShowsBackFillOnce()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    {
        const DatabasePtr t = Database::open(ex.targetDb(), false, false);
        t->execute(QStringLiteral("DROP TABLE IDs"));
        t->close();
    }
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    QString msg;
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));
    int shown = 0;
    for (const ModalRequest &r : ModalSeam::history()) {
        if (r.text == BackFillText)
            ++shown;
    }
    QCOMPARE(shown, 1);

    const DatabasePtr t = Database::open(ex.targetDb(), false, true);
    QVERIFY(t->tableExists(QStringLiteral("IDs")));
    QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
    t->close();
    // The program's own database was not upgraded again.
    QVERIFY(ex.fx.db().tableExists(QStringLiteral("IDs")));
}

void TestExport::refusedTargetsStayUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expectedErr");

    QTest::newRow("no album database file") << "missing" << int(DbErr::FileNotFound);
    QTest::newRow("no help database file") << "noHelp" << int(DbErr::FileNotFound);
    QTest::newRow("a file that is no database") << "garbage" << int(DbErr::NotADatabase);
    QTest::newRow("a database of something else") << "foreign" << int(DbErr::NotADatabase);
    QTest::newRow("a database of something else, a transaction of its program cut short")
        << "foreignCut" << int(DbErr::NotADatabase);
    QTest::newRow("an album database without clipboard tables") << "noClipboard" << int(DbErr::NotADatabase);
    QTest::newRow("the program's own album folder") << "own" << int(DbRefused);
}

void TestExport::refusedTargetsStayUntouched()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, kind);
    QFETCH(int, expectedErr);

    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    if (kind == QLatin1String("missing")) {
        QVERIFY(QFile::remove(ex.targetDb()));
    } else if (kind == QLatin1String("noHelp")) {
        QVERIFY(QFile::remove(ex.folder() + QStringLiteral("PhoHlpDB.MDB")));
    } else if (kind == QLatin1String("garbage")) {
        QFile f(ex.targetDb());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("This is a letter to the family, not an album.\n").repeated(100));
    } else if (kind.startsWith(QLatin1String("foreign"))) {
        QVERIFY(QFile::remove(ex.targetDb()));
        const DatabasePtr t = Database::create(ex.targetDb());
        t->execute(QStringLiteral("CREATE TABLE Recipes (Name TEXT)"));
        t->execute(QStringLiteral("INSERT INTO Recipes VALUES ('soup')"));
        t->close();
        if (kind == QLatin1String("foreignCut")) {
            // Its program was cut off in a transaction: changed pages in the file, their old
            // contents in the journal beside it, which an opening for writing would put back.
            sqlite3 *other = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(ex.targetDb()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "PRAGMA cache_size=2; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                                  "i + 1 FROM n WHERE i < 2000) INSERT INTO Recipes SELECT printf('%.500c', 'x') FROM n",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            const QByteArray cutFile = readAll(ex.targetDb());
            const QByteArray cutJournal = readAll(ex.targetDb() + QStringLiteral("-journal"));
            sqlite3_close(other);
            for (const auto &[path, bytes] : {std::pair{ex.targetDb(), cutFile},
                                              std::pair{ex.targetDb() + QStringLiteral("-journal"), cutJournal}}) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(f.write(bytes), bytes.size());
            }
        }
    } else if (kind == QLatin1String("noClipboard")) {
        const DatabasePtr t = Database::open(ex.targetDb(), false, false);
        t->execute(QStringLiteral("DROP TABLE CutCopySubjectID"));
        t->close();
    }
    // The program's own folder as the target: its database is open, and busy with its rows.
    const QString folder = kind == QLatin1String("own") ? ex.fx.dir() + QLatin1Char('/') : ex.folder();
    const QString targetDb = folder + QStringLiteral("PhotoDB.mdb");

    qint16 err = 0;
    QString msg;
    CopyToClipboard(err, 2, ExportUser, subjectKey(ex.trip, ex.beach), msg);
    QCOMPARE(err, qint16(0));
    const QStringList filesBefore = entries(folder);
    const QByteArray bytesBefore = readAll(targetDb);
    const QByteArray journalBefore = readAll(targetDb + QStringLiteral("-journal"));
    const OwnState before;

    OwnTimer clock;
    ExportClipboard(err, ExportUser, folder, msg);
    QCOMPARE(int(err), expectedErr);
    QVERIFY(!msg.isEmpty());
    QVERIFY2(msg.contains(folder), qPrintable(msg));
    QVERIFY(clock.elapsed() < 2000); // refused at once, not after a lock wait

    QCOMPARE(entries(folder), filesBefore);
    QCOMPARE(readAll(targetDb), bytesBefore);
    QCOMPARE(readAll(targetDb + QStringLiteral("-journal")), journalBefore);
    QCOMPARE(OwnState(), before);
    QCOMPARE(count(ex.fx.db(), QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 2);
}

// A failure while the target is open still closes it, keeps its database in place and puts
// the program's own connections back.
void TestExport::failureOnTargetRestoresProgramState()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    {
        const DatabasePtr t = Database::open(ex.targetDb(), false, false);
        t->execute(QStringLiteral("CREATE TRIGGER NoSubjects BEFORE INSERT ON AlbumSubjectID "
                                  "BEGIN SELECT RAISE(ABORT, 'no new subjects here'); END"));
        t->close();
    }
    const OwnState before;
    QString msg;
    const qint16 err = ex.exportSubject(ex.beach, msg);
    QVERIFY(err != 0);
    QVERIFY2(msg.contains(QStringLiteral("no new subjects here")), qPrintable(msg));
    QCOMPARE(OwnState(), before);
    // Nor does a failed export leave its lock file there.
    QCOMPARE(entries(ex.folder()), (QStringList{"PhoHlpDB.MDB", "PhotoDB.mdb"}));

    const DatabasePtr t = Database::open(ex.targetDb(), false, true);
    QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
    t->close();
    // The program's connection still works.
    qint16 status = -1;
    qint32 albumID = 0;
    AddAlbum(status, QStringLiteral("Still here"), albumID, msg, FixturePermit());
    QCOMPARE(status, qint16(0));
    QCOMPARE(count(ex.fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumID = ?"), {albumID}), 1);
}

// When the compacted copy cannot be written, the target keeps the database it has.
void TestExport::blockedRewriteKeepsTargetDatabase()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    const QString copyPath = ex.folder() + QStringLiteral("2PhotoDB.mdb");
    QVERIFY(QDir().mkpath(copyPath + QStringLiteral("/blocker")));

    QString msg;
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));
    QVERIFY(QFileInfo(copyPath).isDir());
    const DatabasePtr t = Database::open(ex.targetDb(), false, true);
    QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
    t->close();
}

// The target's subject pair "trip"/"Beach" matches "Trip"/"Beach" without letter case, but the
// album "Trip" is made anew: no file row may be put under a subject of another album.
void TestExport::subjectOfCaseVariantAlbumIsRefused()
{
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    {
        const DatabasePtr t = Database::open(ex.targetDb(), false, false);
        FixtureExecute(*t, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES ('trip')"));
        FixtureExecute(*t, QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                  "SELECT AlbumID, AlbumName, 'Beach', 0 FROM AlbumID"));
        t->close();
    }
    const OwnState before;
    QString msg;
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(DbErr::DuplicateKey));
    QVERIFY2(msg.contains(QLatin1String("Beach")), qPrintable(msg));
    QCOMPARE(OwnState(), before);

    const DatabasePtr t = Database::open(ex.targetDb(), false, true);
    QCOMPARE(count(*t, QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
    t->close();
}

// The lock file beside the target's database: the one the export made goes with it (a CD
// distribution's folder carried an empty lock file); one that was there before stays, and so
// does one another program holds.
void TestExport::lockFileLeftOnlyWhereItWas_data()
{
    QTest::addColumn<QString>("before"); // "none", "file" (there, nobody holds it), "held"
    QTest::addColumn<bool>("stays");
    QTest::newRow("made by the export") << "none" << false;
    QTest::newRow("there before") << "file" << true;
    QTest::newRow("held by another") << "held" << true;
}

void TestExport::lockFileLeftOnlyWhereItWas()
{
    QFETCH(QString, before);
    QFETCH(bool, stays);
    ExportFixture ex;
    QVERIFY2(ex.ok(), qPrintable(ex.fx.error() + ex.error));
    const QString lock = DatabaseLockPath(ex.targetDb());
    QFile::remove(lock);
    std::unique_ptr<FileLock> held;
    if (before == QLatin1String("file")) {
        QFile made(lock);
        QVERIFY(made.open(QIODevice::WriteOnly));
    } else if (before == QLatin1String("held")) {
        FileLock::Outcome outcome = FileLock::Outcome::Busy;
        QString error;
        held = FileLock::take(lock, FileLock::Mode::Shared, 0, true, outcome, error);
        QVERIFY2(held, qPrintable(error));
    }
    QString msg;
    QCOMPARE(ex.exportSubject(ex.beach, msg), qint16(0));
    QCOMPARE(QFileInfo::exists(lock), stays);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
