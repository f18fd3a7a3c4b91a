// Exporting albums and subjects into folders: the folder layout, companion files, replacing
// earlier copies and links, the flat camera copy, names that would leave the target, files that
// cannot be read, a target that cannot be made, and the distribution export's database rows.

#include "FixturePermit.h"
#include "data/AlbumPageModel.h"
#include "AlbumFixture.h"
#include "FormTesting.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "organise/FolderExport.h"
#include "runtime/WindowHooks.h"
#include "DbDump.h"
#include "FolderSnapshot.h"
#include "StandInPhotoForm.h"
#include "ThreadClock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Returns paths relative to root, sorted because the iterator promises no order. The sort is
// case-sensitive, so "A.B.@@jpg" comes before "a.b.WAV" and that before "a.b.mpg"; expected lists
// have to be written in that order. A missing root gives an empty list, and a folder holding no
// files does not show at all.
QStringList filesUnder(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The level picks how much is exported. The tests pass "A" with an album and subject -1 for a
// whole album, "A" with album 0 for all albums, and "S" with both numbers for one subject.
NodeKey keyOf(const QString &level, qint32 album, qint32 subject)
{
    NodeKey key;
    key.Level = level;
    key.AlbumID = album;
    key.SubjectID = subject;
    return key;
}

// A file that cannot be opened and a file of no bytes both give an empty array, so an empty result
// alone does not prove that the file exists.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so a test
// starts with a fresh album of two photos and a fresh output folder. Most tests call
// CopyPhotosToFolder and then look at the target, the message and the skips; the last one runs the
// unpacker directly. Program settings are globals, which is why they have to be put back.
class TestCopyFolder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;
    // Lies apart from the album's folder, so a file made here beside the target also counts as
    // outside the album.
    std::unique_ptr<QTemporaryDir> m_out;
    // Row numbers handed out by the fixture in init(); m_path stands for "Pics/", the others for
    // the album and its three subjects.
    qint32 m_path = 0, m_trips = 0, m_spain = 0, m_italy = 0, m_empty = 0;

private slots:
    // Seven files go to disk but only two photo rows into the database. The rest are companions,
    // which the export has to find by name, and a decoy.
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        m_out = std::make_unique<QTemporaryDir>();
        m_path = m_album->addPath(QStringLiteral("Pics/"));
        m_trips = m_album->addAlbum(QStringLiteral("Trips"));
        m_spain = m_album->addSubject(m_trips, QStringLiteral("Spain"), m_path);
        m_italy = m_album->addSubject(m_trips, QStringLiteral("Italy"), m_path);
        m_empty = m_album->addSubject(m_trips, QStringLiteral("Empty"), m_path);
        m_album->writeFile(QStringLiteral("Pics/IMG1.JPG"), JpegBytes("one"));
        m_album->writeFile(QStringLiteral("Pics/IMG1.WAV"), "voice");
        // The case differs from IMG1.JPG on purpose: on a case-sensitive file system the companion
        // is found only if names are compared without regard to case.
        m_album->writeFile(QStringLiteral("Pics/img1.@@jpg"), "cover");
        // Two dots in the name test where the base name ends. Cut at the last dot it is "a.b",
        // which matches a.b.WAV and A.B.@@jpg; cut at the first it would be "a" and wrongly bring
        // along a.WAV.
        m_album->writeFile(QStringLiteral("Pics/a.b.mpg"), MpegBytes("movie"));
        m_album->writeFile(QStringLiteral("Pics/a.b.WAV"), "its voice");
        m_album->writeFile(QStringLiteral("Pics/A.B.@@jpg"), "its cover");
        m_album->writeFile(QStringLiteral("Pics/a.WAV"), "another's voice");
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("IMG1.JPG"), QDate(2004, 3, 5), QTime(12, 0), m_path);
        m_album->addPhoto(m_trips, m_italy, QStringLiteral("a.b.mpg"), QDate(2004, 3, 6), QTime(12, 0), m_path);
    }

    // Runs after a failed test too, so a replaced unpacker, program path or time limit does not
    // reach the next test. The window hooks and PhotoForm are put back by the tests that set them.
    void cleanup()
    {
        ViewerPackage::restoreDefault();
        ViewerPackage::setProgram(QString());
        ViewerPackage::setTimeLimitMs(0);
        m_out.reset();
        m_album.reset();
    }

    void albumLayoutWithCompanions()
    {
        // None of A, A/B and A/B/C exists yet, so the export has to make every level itself.
        const QString target = m_out->filePath(QStringLiteral("A/B/C"));
        QProgressBar bar;
        QLabel label;
        qint16 err = 0;
        QString msg;
        ExportSkips skips;
        // After the target come the progress bar, the distribution flag, the label for the current
        // file, the message, the skips and, as the last argument, the function that answers a
        // question. Bar, label and skips may be null, as later calls show.
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, &bar, false, &label, msg, &skips);
        QCOMPARE(err, qint16(0));
        QCOMPARE(skips.Count, 0);
        QCOMPARE(skips.text(), QString());
        // Companions found by the program's own rules, whatever their case; the empty subject
        // gets no folder; a.WAV belongs to another file.
        QCOMPARE(filesUnder(target), (QStringList{QStringLiteral("Trips/Italy/A.B.@@jpg"), QStringLiteral("Trips/Italy/a.b.WAV"),
                                                  QStringLiteral("Trips/Italy/a.b.mpg"), QStringLiteral("Trips/Spain/IMG1.JPG"),
                                                  QStringLiteral("Trips/Spain/IMG1.WAV"), QStringLiteral("Trips/Spain/img1.@@jpg")}));
        // Checked on its own because filesUnder() lists files only and would not reveal an empty
        // folder.
        QVERIFY(!QDir(target + QStringLiteral("/Trips/Empty")).exists());
        // The bar counts photos, not files: six files were copied, but the four companions do not
        // add steps.
        QCOMPARE(bar.maximum(), 2);
        QCOMPARE(bar.value(), 2);
        // Either name will do, since the test does not fix which subject is copied last.
        QVERIFY(label.text().endsWith(QLatin1String("a.b.mpg")) || label.text().endsWith(QLatin1String("IMG1.JPG")));

        // Again, the user agreeing: the copies are replaced, a link in a copy's place is replaced,
        // not written through.
        const QString outside = m_out->filePath(QStringLiteral("outside.txt"));
        // Opening for writing creates the file, and the temporary object closes it at once,
        // leaving it with no bytes.
        QFile(outside).open(QIODevice::WriteOnly);
        // The earlier copy has to go first, because QFile::link does not replace an existing file.
        QFile::remove(target + QStringLiteral("/Trips/Spain/IMG1.JPG"));
        QVERIFY(QFile::link(outside, target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
        // The source gets new bytes so that a fresh copy can be told from the one made by the
        // first export.
        m_album->writeFile(QStringLiteral("Pics/IMG1.JPG"), JpegBytes("one, edited"));
        // The last argument answers yes to whatever the export asks, which lets it replace what is
        // already there. Only the Spain subject is exported this time.
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, false, nullptr, msg,
                           nullptr, [](const QString &) { return true; });
        QCOMPARE(err, qint16(0));
        QCOMPARE(bytesOf(target + QStringLiteral("/Trips/Spain/IMG1.JPG")), JpegBytes("one, edited"));
        QVERIFY(!QFileInfo(target + QStringLiteral("/Trips/Spain/IMG1.JPG")).isSymLink());
        // Had the export written through the link, the picture's bytes would have landed in this
        // file, which was created empty.
        QCOMPARE(bytesOf(outside), QByteArray());
    }

    void refusedAndUnreadableAreCounted()
    {
        // A name put into the database directly, and a "file" that cannot be read.
        const qint32 bad = m_album->addAlbum(QStringLiteral("../x"));
        // The row is written with SQL so that the bad album name is stored exactly as given.
        // Joined to the target T, "../x/y" would lead to a folder x beside T, which is the place
        // checked at the end.
        FixtureExecute(m_album->db(), QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                             "VALUES (?, '../x', 'y', ?)"),
                              {bad, m_path});
        // The row just inserted is taken to be the one with the highest number.
        const qint32 badSubject = m_album->db().scalar(QStringLiteral("SELECT MAX(SubjectID) FROM AlbumSubjectID")).toInt();
        m_album->addPhoto(bad, badSubject, QStringLiteral("IMG1.JPG"), QDate(2004, 3, 5), QTime(12, 0), m_path);
        // A folder bearing a picture's name exists but cannot be read as a file, and unlike a file
        // without read permission it stays unreadable even when the tests run as root.
        QDir(m_album->dir()).mkpath(QStringLiteral("Pics/folder.jpg"));
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("folder.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path);
        const QString target = m_out->filePath(QStringLiteral("T"));
        qint16 err = 0;
        QString msg;
        ExportSkips skips;
        // Album 0 makes the export go through all albums, so the good album and the badly named
        // one are met in the same run.
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), 0, -1), target, nullptr, false, nullptr, msg, &skips);
        QCOMPARE(err, qint16(0));
        // One skip is IMG1.JPG under "../x", the other is folder.jpg. Skipped files do not make
        // the export fail: err stays 0 and the good photos are still copied.
        QCOMPARE(skips.Count, 2);
        QVERIFY(skips.text().startsWith(QLatin1String("2 file(s) could not be copied: ")));
        QVERIFY(!QFileInfo::exists(m_out->filePath(QStringLiteral("x"))));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Italy/a.b.mpg")));
    }

    // A subject under a password not given in this run: the password dialog is asked;
    // cancelled, nothing of the subject is copied; given earlier, it is not asked again.
    void protectedSubject_data()
    {
        QTest::addColumn<bool>("openedEarlier");
        QTest::addColumn<int>("answer"); // 0 accepted, 1 cancelled
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("copied");
        QTest::newRow("cancelled") << false << 1 << 1 << false;
        QTest::newRow("accepted") << false << 0 << 1 << true;
        // The answer here would cancel if the dialog were shown, so a copied file together with no
        // calls proves that the earlier password was enough.
        QTest::newRow("opened earlier") << true << 1 << 0 << true;
    }

    void protectedSubject()
    {
        QFETCH(bool, openedEarlier);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(bool, copied);
        StandInPhotoForm page;
        // The entry protects Spain alone; Italy has none and serves as the control that is copied
        // in every row.
        PageModel().passwords().append({m_trips, m_spain, QStringLiteral("hash"),
                                        openedEarlier ? AlbumPassword::Given : AlbumPassword::NotGiven});
        PhotoForm = &page;
        int calls = 0;
        QString keyWhileAsked;
        // Takes the dialog's place: it counts the calls, notes which node was selected while it
        // was shown and, when accepting, marks the password entry as given, since the return value
        // alone does not change the entry.
        WindowHooks::showPasswordDialog = [&] {
            ++calls;
            keyWhileAsked = SelNodeKey;
            if (answer == 0)
                PageModel().passwords().entry(0).RunState = AlbumPassword::Given;
            return answer;
        };
        const QString target = m_out->filePath(QStringLiteral("P"));
        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, nullptr, false, nullptr, msg);
        // Hooks and PhotoForm are put back before the first check, because a failing check leaves
        // the function at once. The hook holds references to local variables and PhotoForm points
        // at the local page, so neither may outlive this test.
        WindowHooks::restoreDefaults();
        PhotoForm = nullptr;
        QCOMPARE(err, qint16(0));
        QCOMPARE(calls, asked);
        // The export has to select the protected subject before asking, so that the dialog knows
        // whose password is wanted. Album 1 and subject 2 would give "S1/2". In the row where
        // nothing is asked the noted key stays empty, hence the condition.
        if (asked)
            QCOMPARE(keyWhileAsked, QStringLiteral("S%1/%2").arg(m_trips).arg(m_spain));
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")), copied);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Italy/a.b.mpg")));
    }

    void protectedSubjectLeftOutOfDistribution()
    {
        StandInPhotoForm page;
        PageModel().passwords().append({m_trips, m_spain, QStringLiteral("hash")});
        PhotoForm = &page;
        // Returning 1 cancels the dialog, so Spain stays closed.
        WindowHooks::showPasswordDialog = [] { return 1; };
        // Lays down just the databases in place of running the unpacker program. The export then
        // has a PhotoDB.mdb in the target to write its rows into.
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString target = m_out->filePath(QStringLiteral("CDP"));
        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, nullptr, true, nullptr, msg);
        WindowHooks::restoreDefaults();
        PhotoForm = nullptr;
        QCOMPARE(err, qint16(0));
        auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
        // A subject that stays closed must leave no trace in the distribution: no photo row, no
        // subject row and no folder. The Italy photo's single row shows that the export did write
        // rows.
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'IMG1.JPG'")).toInt(), 0);
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'a.b.mpg'")).toInt(), 1);
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Spain'")).toInt(), 0);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Trips/Spain")));
    }

    // The password of a protected album goes with its rows into a distribution, so that the
    // copy asks for it as the original does.
    void protectionTravelsWithTheDistribution()
    {
        qint16 err = 0;
        QString msg;
        NodeKey album = keyOf(QStringLiteral("A"), m_trips, -1);
        // Protects the whole album through the program's own routine, so that the stored form of
        // the password is the real one.
        SetProtection(err, RowAdd, album, QStringLiteral("sesame"), msg);
        QCOMPARE(err, qint16(0));
        // Read back to be compared with the distribution's row later; it must differ from the
        // typed word, so plain text is not what gets stored.
        const QString stored = FixtureScalar(m_album->db(), QStringLiteral("SELECT Password FROM ProtectedAlbumSubject")).toString();
        QVERIFY(!stored.isEmpty() && stored != QLatin1String("sesame"));
        // The user gives the password when the export asks for it.
        StandInPhotoForm page;
        // Subject 0 means that the entry protects the album as a whole, matching the row looked
        // for in the distribution below.
        PageModel().passwords().append({m_trips, 0, stored});
        PhotoForm = &page;
        WindowHooks::showPasswordDialog = [] {
            PageModel().passwords().entry(0).RunState = AlbumPassword::Given; // as the dialog marks it
            return 0;
        };
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString target = m_out->filePath(QStringLiteral("CDK"));
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, nullptr, true, nullptr, msg);
        WindowHooks::restoreDefaults();
        PhotoForm = nullptr;
        QCOMPARE(err, qint16(0));
        auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
        // The album is looked up by name because the distribution's database gives out its own
        // numbers, which need not equal m_trips.
        const qint32 cdTrips = cd->scalar(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Trips'")).toInt();
        QVERIFY(cdTrips > 0);
        QCOMPARE(FixtureScalar(*cd, QStringLiteral("SELECT COUNT(*) FROM ProtectedAlbumSubject")).toInt(), 1);
        QCOMPARE(FixtureScalar(*cd, QStringLiteral("SELECT Password FROM ProtectedAlbumSubject WHERE AlbumID = ? AND SubjectID = 0"),
                            {cdTrips})
                     .toString(),
                 stored);
    }

    // Spain now holds one photo under Cam/DCIM/ and one under Pics/. In the removable disk mode
    // only the photo from TargetDir is copied, straight into the target without Trips/Spain, so
    // IMG1.JPG must not appear.
    void cameraCopyIsFlat()
    {
        m_album->writeFile(QStringLiteral("Cam/DCIM/P1.JPG"), "p1");
        const qint32 cam = m_album->addPath(QStringLiteral("Cam/DCIM/"));
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("P1.JPG"), QDate(2004, 3, 5), QTime(12, 0), cam);
        // The mode and the camera's folder reach the export through globals, not through its
        // arguments, so both have to be set before the call.
        FormMode = DmRemovableDisk;
        TargetDir = QStringLiteral("Cam/DCIM/");
        const QString target = m_out->filePath(QStringLiteral("Flat"));
        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, false, nullptr, msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(filesUnder(target), QStringList{QStringLiteral("P1.JPG")});
    }

    void targetInTheWay()
    {
        // A plain file stands where the target's parent folder should be. No folder can be made
        // below a file, whatever the user's rights, so the failure is certain.
        const QString file = m_out->filePath(QStringLiteral("plain"));
        QFile(file).open(QIODevice::WriteOnly);
        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), file + QStringLiteral("/sub"), nullptr, false,
                           nullptr, msg);
        QVERIFY(err != 0);
        QCOMPARE(msg, QStringLiteral("Directory name may be invalid, please re-enter"));
    }

    void distributionExportWritesRows()
    {
        QString laid;
        // Notes the folder handed to the unpacker; the check below expects the target with a slash
        // added at its end.
        ViewerPackage::unpack = [&laid](const QString &folder, QString &reason) {
            laid = folder;
            return LayDownDatabases(folder, reason);
        };
        const QString target = m_out->filePath(QStringLiteral("CD01"));
        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, true, nullptr, msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(laid, target + QStringLiteral("/"));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
        auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'IMG1.JPG'")).toInt(), 1);
        // The export must leave no rows behind in the album's own CutCopyPhoto table; the tests
        // for skipped files and for links in the target check the same.
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt(), 0);

        // Without the unpacker nothing is copied and the reason is said.
        ViewerPackage::restoreDefault();
        // With the default unpacker back in place and a program path that does not exist, the
        // export has to fail before it copies a photo.
        ViewerPackage::setProgram(m_out->filePath(QStringLiteral("nowhere/Quenby2")));
        const QString second = m_out->filePath(QStringLiteral("CD02"));
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), second, nullptr, true, nullptr, msg);
        QVERIFY(err != 0);
        QCOMPARE(msg, QStringLiteral("The viewer package program %1 is missing").arg(ViewerPackage::program()));
        QCOMPARE(filesUnder(second), QStringList());
    }

    // A file the distribution leaves out (a name with a line break, which is no file name on
    // every system; a file gone since it was added) is named among the skips, and its row is
    // not in the distribution's album either: the album there lists only files it holds.
    void distributionLeavesOutRowsOfSkippedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fileThere");
        // This file is really on disk, so only its name can be the cause of the skip; in the other
        // row the name is fine and the file is absent.
        QTest::newRow("line break in the name") << QStringLiteral("two\nlines.jpg") << true;
        QTest::newRow("file gone") << QStringLiteral("gone.jpg") << false;
    }

    void distributionLeavesOutRowsOfSkippedFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, fileThere);
        if (fileThere)
            m_album->writeFile(QStringLiteral("Pics/") + name, "odd");
        m_album->addPhoto(m_trips, m_spain, name, QDate(2004, 3, 7), QTime(12, 0), m_path);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
        const QString target = m_out->filePath(QStringLiteral("CD03"));
        qint16 err = 0;
        QString msg;
        ExportSkips skips;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, true, nullptr, msg, &skips);
        QCOMPARE(err, qint16(0));
        // Only the odd file is skipped, and the export still succeeds. The IMG1.JPG row below
        // shows that the good photo of the same subject keeps its row.
        QCOMPARE(skips.Count, 1);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Trips/Spain/IMG1.JPG")));
        auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'IMG1.JPG'")).toInt(), 1);
        QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = ?"), {name}).toInt(), 0);
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt(), 0);
    }

    // An unpacker that never lays its tunes is ended after the time limit; the export says so.
    void unpackerTimesOut()
    {
        REQUIRE_OWN_TIME();
        const QString fake = m_out->filePath(QStringLiteral("fake.sh"));
        const QString pidFile = m_out->filePath(QStringLiteral("fake.pid"));
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script notes its process number and then becomes the sleep through exec, which keeps
        // that number. Without exec the sleep would be a child with another number, and the check
        // at the end would look at the wrong process.
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 30\n").arg(pidFile).toUtf8());
        // Closing writes out the buffered text and is needed before the script runs: Linux refuses
        // to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ViewerPackage::setProgram(fake);
        ViewerPackage::setTimeLimitMs(400);
        const QString target = m_out->filePath(QStringLiteral("CD03"));
        qint16 err = 0;
        QString msg;
        OwnTimer clock;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, true, nullptr, msg);
        // The bound lies between the limit of 400 ms and the script's 30 seconds: generous for a
        // slow machine, yet broken if the export waited for the script to end by itself.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(err != 0);
        QVERIFY2(msg.endsWith(QLatin1String("the viewer package program did not finish in time")), qPrintable(msg));
        const QString pid = QString::fromUtf8(bytesOf(pidFile)).trimmed();
        // A noted number proves that the script did start; otherwise the next check would say
        // nothing about ending it.
        QVERIFY(!pid.isEmpty());
        // An ended process is either gone from /proc or, until its parent collects it, still
        // listed with an empty cmdline. Both count as ended.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"))
                || bytesOf(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline")).isEmpty());
        // The unpacker comes before the copying, so its failure must leave no album folder behind.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Trips")));
    }

    // A received album's links to files and folders outside it: the export asks once, naming
    // how many and where they lie; agreed, it copies what they lead to, never a link, and counts
    // them for the end message; refused, it leaves them out and says so. Outside nothing changes.
    void linkedSourcesAreCopiedAsTheirContents_data()
    {
        QTest::addColumn<bool>("distribution");
        QTest::addColumn<bool>("agreed");
        QTest::newRow("plain export") << false << true;
        QTest::newRow("distribution") << true << true;
        QTest::newRow("plain export, refused") << false << false;
        QTest::newRow("distribution, refused") << true << false;
    }

    void linkedSourcesAreCopiedAsTheirContents()
    {
        QFETCH(bool, distribution);
        QFETCH(bool, agreed);
        const QString outside = m_out->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/folder")));
        {
            // The braces around these files matter: leaving the block closes them and writes out
            // their buffers before the snapshot is taken and the export reads them.
            QFile real(outside + QStringLiteral("/real.jpg"));
            QVERIFY(real.open(QIODevice::WriteOnly));
            real.write(JpegBytes("the picture outside"));
            QFile in(outside + QStringLiteral("/folder/IN.JPG"));
            QVERIFY(in.open(QIODevice::WriteOnly));
            in.write(JpegBytes("in a linked folder"));
            QFile voice(outside + QStringLiteral("/folder/IN.WAV"));
            QVERIFY(voice.open(QIODevice::WriteOnly));
            voice.write("its voice");
        }
        const QStringList before = FolderSnapshot(outside);
        // Two ways of leading outside: a link that is itself the picture, and a linked folder
        // whose files are ordinary ones. The second is noticed only if the whole path is resolved,
        // not just its last part.
        QVERIFY(QFile::link(outside + QStringLiteral("/real.jpg"), m_album->path(QStringLiteral("Pics/LINK.JPG"))));
        QVERIFY(QFile::link(outside + QStringLiteral("/folder"), m_album->path(QStringLiteral("Linked"))));
        m_album->addPhoto(m_trips, m_spain, QStringLiteral("LINK.JPG"), QDate(2004, 3, 7), QTime(12, 0), m_path);
        const qint32 linkedPath = m_album->addPath(QStringLiteral("Linked/"));
        const qint32 linked = m_album->addSubject(m_trips, QStringLiteral("Linked"), linkedPath);
        m_album->addPhoto(m_trips, linked, QStringLiteral("IN.JPG"), QDate(2004, 3, 8), QTime(12, 0), linkedPath);
        ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };

        const QString target = m_out->filePath(QStringLiteral("Out"));
        qint16 err = 0;
        QString msg;
        ExportSkips skips;
        QStringList asked;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, nullptr, distribution, nullptr, msg,
                           &skips, [&asked, agreed](const QString &question) {
                               asked << question;
                               return agreed;
                           });
        QCOMPARE(err, qint16(0));
        QCOMPARE(skips.Count, 0);
        // One question covers all three files: LINK.JPG, IN.JPG and the companion IN.WAV, which
        // has no row of its own but is counted here.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QLatin1String("3 file(s) to be copied lie outside the album folder")),
                 qPrintable(asked.first()));
        // The question names resolved places, so the expected path is resolved too; the temporary
        // folder may itself be reached through a link.
        for (const QString &place : {QStringLiteral("/real.jpg"), QStringLiteral("/folder/IN.JPG"), QStringLiteral("/folder/IN.WAV")})
            QVERIFY2(asked.first().contains(QFileInfo(outside).canonicalFilePath() + place), qPrintable(asked.first()));
        if (!agreed) {
            // Nothing from outside; the album's own files all the same.
            QCOMPARE(skips.OutsideLeft, 3);
            QCOMPARE(skips.FromOutside, 0);
            QVERIFY2(skips.text().contains(QLatin1String("3 file(s) outside the album folder were left out")),
                     qPrintable(skips.text()));
            // Only the Trips folder is listed, since a distribution also has its databases in the
            // target; the same list then fits both kinds of export.
            QCOMPARE(filesUnder(target + QStringLiteral("/Trips")),
                     (QStringList{QStringLiteral("Italy/A.B.@@jpg"), QStringLiteral("Italy/a.b.WAV"), QStringLiteral("Italy/a.b.mpg"),
                                  QStringLiteral("Spain/IMG1.JPG"), QStringLiteral("Spain/IMG1.WAV"), QStringLiteral("Spain/img1.@@jpg")}));
            QCOMPARE(FolderSnapshot(outside), before);
            if (distribution) {
                auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
                QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName IN ('LINK.JPG', 'IN.JPG')")).toInt(), 0);
            }
            return;
        }
        QCOMPARE(skips.FromOutside, 3);
        QVERIFY2(skips.text().contains(QLatin1String("3 file(s) were copied from outside the album folder")),
                 qPrintable(skips.text()));
        const QString copy = target + QStringLiteral("/Trips/Spain/LINK.JPG");
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(bytesOf(copy), JpegBytes("the picture outside"));
        QVERIFY(!QFileInfo(target + QStringLiteral("/Trips/Linked")).isSymLink());
        QCOMPARE(bytesOf(target + QStringLiteral("/Trips/Linked/IN.JPG")), JpegBytes("in a linked folder"));
        QCOMPARE(bytesOf(target + QStringLiteral("/Trips/Linked/IN.WAV")), QByteArray("its voice"));
        // A snapshot entry for a link begins with "link ", so this finds a link anywhere in the
        // target, not just at the places checked above.
        for (const QString &entry : FolderSnapshot(target))
            QVERIFY2(!entry.startsWith(QLatin1String("link ")), qPrintable(entry));
        // The album's own files are no links.
        QCOMPARE(skips.Linked, 3);
        const QString said = skips.linkedText();
        for (const QString &name : {QStringLiteral("LINK.JPG"), QStringLiteral("IN.JPG"), QStringLiteral("IN.WAV")})
            QVERIFY2(said.contains(name), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("IMG1")), qPrintable(said));
        QVERIFY2(said.startsWith(QLatin1String("3 file(s) were links")), qPrintable(said));
        QCOMPARE(FolderSnapshot(outside), before);
        if (distribution) {
            auto cd = Database::open(target + QStringLiteral("/PhotoDB.mdb"), false, true);
            // Two rows for three copied files, because the companion IN.WAV has no photo row.
            QCOMPARE(cd->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName IN ('LINK.JPG', 'IN.JPG')")).toInt(), 2);
        }
    }

    // A target whose album folder is a link to a folder elsewhere: nothing is made or copied
    // through it; the files are named as not copied.
    void linkedFolderInTheTargetTakesNothingElsewhere()
    {
        const QString elsewhere = m_out->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString target = m_out->filePath(QStringLiteral("Out"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(elsewhere, target + QStringLiteral("/Trips")));
        qint16 err = 0;
        QString msg;
        ExportSkips skips;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("A"), m_trips, -1), target, nullptr, false, nullptr, msg, &skips);
        QCOMPARE(err, qint16(0));
        // Both photos are skipped, one for each subject; their companions are not counted
        // separately.
        QCOMPARE(skips.Count, 2);
        QCOMPARE(FolderSnapshot(elsewhere), QStringList());
        // The link itself must stay. A link in the place of a single copy may be replaced, as
        // albumLayoutWithCompanions() shows, but one in the place of a folder is left alone.
        QVERIFY(QFileInfo(target + QStringLiteral("/Trips")).isSymLink());
    }

    // A distribution folder holding links where the package and the databases go: the export
    // names the link and ends; outside nothing changes. With the real unpacker.
    void distributionRefusesLinksInTheTarget_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("pointsTo"); // in the folder beside the target
        QTest::newRow("album database linked to another album") << "PhotoDB.mdb" << "album/PhotoDB.mdb";
        // The link's end does not exist, so a plain test for existence, which follows links, would
        // report nothing there, and creating the database would then make gone.mdb outside the
        // target.
        QTest::newRow("album database linked nowhere") << "PhotoDB.mdb" << "gone.mdb";
        QTest::newRow("help database linked nowhere") << "PhoHlpDB.MDB" << "gone.mdb";
        QTest::newRow("music folder linked") << "MUSIC" << "album";
    }

    void distributionRefusesLinksInTheTarget()
    {
        QFETCH(QString, planted);
        QFETCH(QString, pointsTo);
        const QString installer = qEnvironmentVariable("MNEMORA_INSTALLER");
        QVERIFY2(!installer.isEmpty(), "MNEMORA_INSTALLER names the build's installer; Quenby2 is beside it");
        ViewerPackage::setProgram(QFileInfo(installer).absolutePath() + QStringLiteral("/Quenby2"));
        const QString outside = m_out->filePath(QStringLiteral("outside"));
        QString reason;
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/album")));
        // A real album database is laid down outside, so that the first row's link leads to
        // something that could be overwritten. The snapshot has to come after this, or the laying
        // down itself would count as a change.
        QVERIFY2(LayDownDatabases(outside + QStringLiteral("/album"), reason), qPrintable(reason));
        const QStringList before = FolderSnapshot(outside);
        const QString target = m_out->filePath(QStringLiteral("CD05"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QFile::link(outside + QLatin1Char('/') + pointsTo, target + QLatin1Char('/') + planted));

        qint16 err = 0;
        QString msg;
        CopyPhotosToFolder(err, keyOf(QStringLiteral("S"), m_trips, m_spain), target, nullptr, true, nullptr, msg);
        QVERIFY(err != 0);
        // The message has to give the full path of the link inside the target, not the place it
        // leads to.
        QVERIFY2(msg.contains(target + QLatin1Char('/') + planted + QStringLiteral(" is a link")), qPrintable(msg));
        QCOMPARE(FolderSnapshot(outside), before);
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")).toInt(), 0);
    }

    // The real unpacker: a user's tune stays byte for byte; the album database equals a freshly
    // laid-down one.
    void realUnpacker()
    {
        const QString installer = qEnvironmentVariable("MNEMORA_INSTALLER");
        QVERIFY2(!installer.isEmpty(), "MNEMORA_INSTALLER names the build's installer; Quenby2 is beside it");
        ViewerPackage::setProgram(QFileInfo(installer).absolutePath() + QStringLiteral("/Quenby2"));
        QVERIFY(QFileInfo(ViewerPackage::program()).isExecutable());
        // The unpacker is called directly here, so the test adds the closing slash that the export
        // would otherwise supply.
        const QString target = m_out->filePath(QStringLiteral("CD04")) + QStringLiteral("/");
        QDir().mkpath(target + QStringLiteral("MUSIC"));
        // Put there before the unpacker runs, under a name in the MUSIC folder that the package
        // also fills; ROMANCE.MID, checked below, shows that the package's music did arrive beside
        // it.
        QFile mine(target + QStringLiteral("MUSIC/TODAY.MID"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("my own tune");
        mine.close();
        QString reason;
        QVERIFY2(ViewerPackage::runUnpacker(target, reason), qPrintable(reason));
        QCOMPARE(bytesOf(target + QStringLiteral("MUSIC/TODAY.MID")), QByteArray("my own tune"));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("MUSIC/ROMANCE.MID")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("README.txt")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("PhoHlpDB.MDB")));
        QTemporaryDir fresh;
        QVERIFY(LayDownDatabases(fresh.path(), reason));
        auto laid = Database::open(target + QStringLiteral("PhotoDB.mdb"), false, true);
        auto expected = Database::open(fresh.path() + QStringLiteral("/PhotoDB.mdb"), false, true);
        // The contents are compared as dumps, so the two database files need not be equal byte for
        // byte.
        QCOMPARE(dumpAll(*laid), dumpAll(*expected));
    }
};

// The tests create widgets such as QProgressBar, which need the QApplication that this macro sets
// up in a program built with Qt Widgets. The .moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestCopyFolder)
#include "tst_copyfolder.moc"
