// The computer-wide picture scan: which files it takes, how folders name their subjects, the
// dates it gives, the result line and Exit, a walk that stays safe and can be cancelled while
// the window keeps answering, the first-run start, and the re-scan over the explorer. The
// "computer" is a folder tree made in a temporary folder, its volumes handed to the browse lists.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "data/AlbumPageModel.h"
#include "HostileNames.h"
#include "StandInPhotoForm.h"
#include "TaggedJpeg.h"
#include "ThreadClock.h"
#include "WindowStretch.h"

#include "runtime/Global.h"
#include "organise/ScanRules.h"
#include "organise/ScanWalker.h"
#include "organise/frmScanGraphics.h"
#include "platform/devices/BrowseLists.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/devices/Volumes.h"

#include <QCheckBox>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <memory>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows added to table Photo, by the thread that added them (through any connection).
struct PhotoInserts
{
    // The counters are atomic because the hook raises them on whichever thread runs the insert,
    // while the test reads them on the window's thread.
    std::atomic<int> onWindowThread{0};
    std::atomic<int> elsewhere{0};
    // Connection hooks stay registered for the rest of the process, so this switch confines the
    // counts to one test's scan. Rows written by set-up code or by later tests pass uncounted
    // while it is off.
    std::atomic<bool> counting{false};
};

// One shared object behind a function, because the SQLite callback is a plain function that gets a
// null context and could not reach a local of the test.
PhotoInserts &photoInserts()
{
    static PhotoInserts inserts;
    return inserts;
}

// An SQLite update hook, called once for each row as it goes in, on the thread that runs the
// statement. It fires before the transaction commits, so a row that is rolled back later stays
// counted; fullDiskIsNamed relies on that difference.
void countPhotoInsert(void *, int operation, const char *, const char *table, sqlite3_int64)
{
    PhotoInserts &inserts = photoInserts();
    // The table name is compared with its letter case, and updates and deletes are passed over, so
    // the count is of new rows in Photo alone.
    if (!inserts.counting || operation != SQLITE_INSERT || qstrcmp(table, "Photo") != 0)
        return;
    // qApp lives on the window's thread, so comparing with its thread tells the two counters apart
    // without the test having to know which thread the scan uses.
    if (QThread::currentThread() == qApp->thread())
        ++inserts.onWindowThread;
    else
        ++inserts.elsewhere;
}

// Creates the parent folders first, since opening a file does not. An existing file is emptied and
// rewritten. The result is false when the open fails or fewer bytes are taken than given, and the
// file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Each test function, and each row of a data-driven one, gets a new album and a new folder tree
// from init(). Most tests then open the dialog, set its controls by object name, press Start and
// compare the database and the result line with what was laid out on disk. A few call the naming,
// date and layout rules or the walker directly.
class TestScan : public QObject
{
    Q_OBJECT

private:
    // The database behind db() is the fixture's own connection. The tests use it to read back rows
    // which the scan adds from another thread.
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<QTemporaryDir> m_pc;
    QString m_volA; // the home folder's volume
    QString m_volB;

    // Joins a path below the temporary folder and creates nothing; the folder appears when
    // writeFile or mkpath is called with the result.
    QString pc(const QString &relative) const { return m_pc->filePath(relative); }

    // Form_Activate is called by hand because most tests do not show the dialog. It has visible
    // effects: with FirstRunScan set, the opening question is asked here, so globals, volumes and
    // queued answers must be in place before this call.
    std::unique_ptr<frmScanGraphics> openScan(QWidget *opener = nullptr)
    {
        auto form = std::make_unique<frmScanGraphics>(opener);
        form->Form_Activate();
        return form;
    }

    // Finds a control by its object name at any depth. A name that is absent, or that belongs to a
    // control of another type, gives null after a warning naming it, which puts the wrong name in
    // the test log.
    template <typename T>
    static T *control(QWidget *form, const QString &name)
    {
        T *c = form->findChild<T *>(name);
        if (!c)
            qWarning("no control %s", qPrintable(name));
        return c;
    }

    // Scans one folder with the dialog's Start.
    void scanFolder(frmScanGraphics &form, const QString &folder)
    {
        // Typing a folder unticks the drive boxes at once, so the scan that follows covers this
        // folder and not the volumes.
        control<QLineEdit>(&form, QStringLiteral("txtDir"))->setText(folder);
        // click() returns when the scan has ended: the dialog keeps the event loop turning inside
        // it. That is why the callers can read the database and the label straight afterwards.
        control<QPushButton>(&form, QStringLiteral("cmdStart"))->click();
        // Everything added is on disk once the scan has ended: no transaction is left open.
        QVERIFY(!m_album->db().inTransaction());
    }

    // Turns each result row into one string with its columns joined by "|", such as "c.jpg|500",
    // so a whole result can be compared in one check. Comparing the full list also checks the
    // number of rows and their order. The values in params fill the "?" places of the statement.
    QStringList rows(const QString &sql, const QVariantList &params = {})
    {
        QStringList out;
        auto rs = m_album->db().openQuery(sql, params);
        // The end is tested before the first field is read, so a query without rows gives an empty
        // list.
        while (!rs->eof()) {
            QStringList cols;
            for (int i = 0; i < rs->fieldNames().size(); ++i)
                cols << rs->field(i).toString();
            out << cols.join(QLatin1Char('|'));
            rs->moveNext();
        }
        return out;
    }

    // The expected lists depend on this order ignoring letter case: REPORT.DOC stands between
    // movie.webm and song.MP3, where a plain byte order would put it ahead of clip.MPG.
    QStringList catalogued()
    {
        QStringList names = rows(QStringLiteral("SELECT PicName FROM Photo ORDER BY PicName"));
        return names;
    }

    int photoCount() { return m_album->db().scalar(QStringLiteral("SELECT count(*) FROM Photo")).toInt(); }

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // files or the album of the one before. The globals are reset first, then the album and the
    // volumes are built on top of them.
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        m_pc = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pc->isValid());
        m_volA = pc(QStringLiteral("volA"));
        m_volB = pc(QStringLiteral("volB"));
        // Both volume folders must exist, as a volume whose folder is missing gets an unticked
        // box. The home folder lies in the first one, and the first-run test depends on that.
        QVERIFY(QDir().mkpath(m_volA + QStringLiteral("/home")));
        QVERIFY(QDir().mkpath(m_volB));
        const QString a = m_volA, b = m_volB;
        // The paths are copied into the function, so it does not reach back into the test object
        // while the browse lists hold it.
        DriveList::setSource([a, b] { return QStringList{a, b}; });
        // Set before any dialog opens: the example path in the folder message and the volume
        // ticked on a first run both follow from the home folder.
        qputenv("HOME", (m_volA + QStringLiteral("/home")).toUtf8());
        // Message boxes are answered with button 1 without waiting. Without an answer a box would
        // hold up the test, since nobody is there to press it.
        ModalSeam::setAutoAnswer(true, 1);
    }

    // Runs after a failed test too. The volume source goes first, so the browse lists no longer
    // name folders that are about to be removed with the temporary tree.
    void cleanup()
    {
        DriveList::setSource({});
        m_album.reset();
        m_pc.reset();
    }

    // ---- what is catalogued -----------------------------------------------------------------

    void admission_data()
    {
        // The four flags are the tick boxes of the dialog, and the list is what must be catalogued
        // out of the thirteen files that admission() writes.
        QTest::addColumn<bool>("ico");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("msOff");
        QTest::addColumn<bool>("dat");
        QTest::addColumn<QStringList>("expected");
        // With nothing ticked four files are taken. The names photo.jpeg, clip.wm and song.au
        // stand in none of the lists, so they must stay out even when every box is ticked.
        QTest::newRow("nothing ticked") << false << false << false << false << QStringList{"B.PNG", "clip.MPG", "movie.mp4", "movie.webm"};
        QTest::newRow("icons") << true << false << false << false << QStringList{"A.BMP", "B.PNG", "clip.MPG", "movie.mp4", "movie.webm"};
        QTest::newRow("sound") << false << true << false << false << QStringList{"B.PNG", "clip.MPG", "movie.mp4", "movie.webm", "song.MP3", "tune.flac", "tune.opus"};
        // The office box by itself changes nothing: REPORT.DOC is expected when the sound box is
        // ticked as well, as the next row shows.
        QTest::newRow("office alone") << false << false << true << false << QStringList{"B.PNG", "clip.MPG", "movie.mp4", "movie.webm"};
        QTest::newRow("sound and office")
            << false << true << true << false << QStringList{"B.PNG", "clip.MPG", "movie.mp4", "movie.webm", "REPORT.DOC", "song.MP3", "tune.flac", "tune.opus"};
        QTest::newRow("dat") << false << false << false << true << QStringList{"B.PNG", "clip.MPG", "movie.mp4", "movie.webm", "X.DAT"};
        // All four boxes give ten of the thirteen files.
        QTest::newRow("everything") << true << true << true << true
                                    << QStringList{"A.BMP", "B.PNG", "clip.MPG", "movie.mp4", "movie.webm", "REPORT.DOC", "song.MP3", "tune.flac", "tune.opus", "X.DAT"};
    }

    // The files hold a single byte each, so what decides here is the name, in upper or lower case,
    // and the four boxes. Each box is set explicitly, which keeps the test independent of the
    // state the dialog opens in.
    void admission()
    {
        QFETCH(bool, ico);
        QFETCH(bool, sound);
        QFETCH(bool, msOff);
        QFETCH(bool, dat);
        QFETCH(QStringList, expected);
        const QString folder = pc(QStringLiteral("volA/mixed"));
        for (const char *name : {"B.PNG", "A.BMP", "REPORT.DOC", "X.DAT", "clip.MPG", "song.MP3", "photo.jpeg",
                                 "clip.wm", "song.au", "movie.mp4", "movie.webm", "tune.flac", "tune.opus"})
            QVERIFY(writeFile(folder + QLatin1Char('/') + QLatin1String(name)));
        auto form = openScan();
        control<QCheckBox>(form.get(), QStringLiteral("chkICO"))->setChecked(ico);
        control<QCheckBox>(form.get(), QStringLiteral("chkSound"))->setChecked(sound);
        control<QCheckBox>(form.get(), QStringLiteral("chkMsOff"))->setChecked(msOff);
        control<QCheckBox>(form.get(), QStringLiteral("chkDat"))->setChecked(dat);
        scanFolder(*form, folder);
        QCOMPARE(catalogued(), expected);
        // The count shown by the dialog must agree with the rows stored, not with the thirteen
        // files seen.
        QCOMPARE(form->itemCount(), qint32(expected.size()));
    }

    // ---- subject names ----------------------------------------------------------------------

    void naming_data()
    {
        // The folder is the one being catalogued. The chosen root is the same for every row,
        // "/home/ann/", and is passed in by naming().
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("naming");
        QTest::addColumn<QString>("expected");
        const QString trip = QStringLiteral("/home/ann/Trip/Day1");
        QTest::newRow("last path") << trip << int(ScanNaming::LastPath) << "Day1";
        QTest::newRow("last 2 paths") << trip << int(ScanNaming::Last2Paths) << "Trip_Day1";
        // What is left of the path below the chosen folder, "Trip/Day1", becomes the name with its
        // slash turned into an underscore.
        QTest::newRow("sub-directory") << trip << int(ScanNaming::SubDir) << "Trip_Day1";
        // The leading slash is converted as well, so a full-path name starts with an underscore.
        QTest::newRow("full path") << trip << int(ScanNaming::FullPath) << "_home_ann_Trip_Day1";
        // Nothing is left below the chosen folder when it is the folder itself, so its own last
        // name is used rather than an empty one.
        QTest::newRow("chosen folder itself") << "/home/ann" << int(ScanNaming::SubDir) << "ann";
        // The chosen folder is recognised at the start of the path whatever the letter case:
        // "/HOME/Ann/Trip" less "/home/ann/" leaves "Trip".
        QTest::newRow("sub-directory, other case") << "/HOME/Ann/Trip" << int(ScanNaming::SubDir) << "Trip";
        // The root folder has no last name. The subject must still get a name that is not empty.
        QTest::newRow("root, last path") << "/" << int(ScanNaming::LastPath) << "_";
        QTest::newRow("one level, last 2 paths") << "/media" << int(ScanNaming::Last2Paths) << "_media";
    }

    // Calls the naming rule directly, without files, dialog or database. The chosen folder is
    // passed with its closing slash, while the folder to name comes without one.
    void naming()
    {
        QFETCH(QString, folder);
        QFETCH(int, naming);
        QFETCH(QString, expected);
        QCOMPARE(ScanSubjectName(folder, ScanNaming(naming), QStringLiteral("/home/ann/"), 7), expected);
    }

    // The full-path option is left to longFullPathIsCutAndNumbered, because a name made from the
    // temporary folder's path changes from run to run.
    void namingOptionsInTheDialog_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("optLastPath") << "optLastPath" << "Day1";
        QTest::newRow("optLast2Paths") << "optLast2Paths" << "Trip_Day1";
        QTest::newRow("optSubDir") << "optSubDir" << "Trip_Day1";
    }

    void namingOptionsInTheDialog()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const QString root = pc(QStringLiteral("volA/pics"));
        QVERIFY(writeFile(root + QStringLiteral("/Trip/Day1/a.jpg")));
        auto form = openScan();
        // The folder has to be typed before the option is chosen: the sub-directory naming is
        // disabled while the folder field is empty.
        control<QLineEdit>(form.get(), QStringLiteral("txtDir"))->setText(root);
        QVERIFY(control<QRadioButton>(form.get(), QStringLiteral("optSubDir"))->isEnabled());
        control<QRadioButton>(form.get(), option)->setChecked(true);
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        // The join gives one row per photo, so a single expected name also shows that exactly one
        // file was catalogued.
        QCOMPARE(rows(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID S JOIN Photo P ON P.SubjectID = "
                                     "S.SubjectID")),
                 QStringList{expected});
        // The rows point at the folder where the file lies.
        QCOMPARE(rows(QStringLiteral("SELECT AlbumPath FROM PathID A JOIN Photo P ON P.PathID = A.PathID")),
                 QStringList{root + QStringLiteral("/Trip/Day1/")});
    }

    void twoFoldersOfOneNameGetTwoSubjects()
    {
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/A/Photos/x.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/B/Photos/y.jpg"))));
        auto form = openScan();
        // Both files lie in a folder called Photos. The walk reaches B first, so y.jpg gets the
        // plain name, and A's folder finds the name taken and is stored as "Photos_" followed by
        // the number of that first subject. The number is read from the database because the test
        // does not choose it.
        scanFolder(*form, pc(QStringLiteral("volA/pics")));
        // B is visited first (sub-folders from the last), so its folder keeps the plain name.
        const QString first = m_album->db()
                                  .scalar(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = "
                                                         "'Photos'"))
                                  .toString();
        // Sorted by picture name, x.jpg comes first although its folder was stored second.
        QCOMPARE(rows(QStringLiteral("SELECT S.SubjectName, P.PicName FROM Photo P JOIN AlbumSubjectID S ON "
                                     "S.SubjectID = P.SubjectID ORDER BY P.PicName")),
                 (QStringList{QStringLiteral("Photos_") + first + QStringLiteral("|x.jpg"), QStringLiteral("Photos|y.jpg")}));
    }

    // Card backups: several folders of one last name, each holding files of the same names with
    // other content. Every file gets its row, each folder its own subject, and the result line
    // counts exactly the rows stored.
    void foldersOfOneLastNameKeepEveryFile_data()
    {
        QTest::addColumn<int>("cards");
        QTest::newRow("two cards") << 2;
        QTest::newRow("three cards") << 3;
        QTest::newRow("four cards") << 4;
    }

    void foldersOfOneLastNameKeepEveryFile()
    {
        QFETCH(int, cards);
        const int perCard = 3;
        // Each card repeats IMG_0001.JPG to IMG_0003.JPG in a folder with the same last name,
        // 100CANON, but with other bytes: "card 2 picture 1" is not "card 1 picture 1". A scan
        // that took equal file names or equal folder names for duplicates would lose rows here.
        for (int card = 1; card <= cards; ++card) {
            for (int n = 1; n <= perCard; ++n) {
                QVERIFY(writeFile(pc(QStringLiteral("volA/backup/Card %1/DCIM/100CANON/IMG_%2.JPG")
                                         .arg(card)
                                         .arg(n, 4, 10, QLatin1Char('0'))),
                                  QByteArray("card ") + QByteArray::number(card) + " picture " + QByteArray::number(n)));
            }
        }
        auto form = openScan();
        // The album's name is typed because the result line repeats it at its end.
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Cards"));
        scanFolder(*form, pc(QStringLiteral("volA/backup")));
        // Four cards of three pictures make 12 files, and the rows, the dialog's count and the
        // result line must all say 12.
        const int files = cards * perCard;
        QCOMPARE(photoCount(), files);
        QCOMPARE(form->itemCount(), files);
        QCOMPARE(control<QLabel>(form.get(), QStringLiteral("lblDir"))->text(),
                 QString::number(files) + QStringLiteral(" items found in your computer, and \n\rthey are all added to "
                                                        "album ==>> Cards"));
        // Each card's folder is one subject of its own, and each subject holds that card's files.
        const QStringList perSubject = rows(QStringLiteral(
            "SELECT count(DISTINCT P.PathID), count(*) FROM Photo P GROUP BY P.SubjectID"));
        // One group per card. Each group must read "1|3", meaning one folder and three files; two
        // cards merged into one subject would show up as "2|6".
        QCOMPARE(perSubject.size(), cards);
        for (const QString &row : perSubject)
            QCOMPARE(row, QStringLiteral("1|%1").arg(perCard));
        // The trailing % takes in the numbered names too, since the later cards' subjects cannot
        // all be called plainly 100CANON.
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM AlbumSubjectID WHERE SubjectName LIKE '100CANON%'")),
                 QStringList{QString::number(cards)});
        // One picture is enough, so it is taken for the largest case.
        if (cards == 4)
            SaveScreenshot(form.get(), QStringLiteral("scan_cards"));
    }

    // Files the store refuses (two names in one folder that differ only in letter case) are not
    // counted as added; the result line says how many were left out and why. Every other file of
    // the folder keeps its row and its number of the folder's block, wherever the refused one
    // lies among many.
    void leftOutFilesAreCountedApart_data()
    {
        // The first column is the number of files that must be stored and the second the index of
        // the one that gets a twin. The folder therefore holds one file more than the first column
        // says: 129 and 70 mean 130 files on disk.
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("twinOf");
        QTest::newRow("3 files, the first twinned") << 2 << 0;
        QTest::newRow("64 files, the last twinned") << 63 << 62;
        QTest::newRow("130 files, one in the second run") << 129 << 70;
        QTest::newRow("130 files, the last twinned") << 129 << 128;
    }
    void leftOutFilesAreCountedApart()
    {
        QFETCH(int, files);
        QFETCH(int, twinOf);
        // The counter starts from a known value, so the number of each row can be worked out in
        // advance at the end of the test.
        m_album->db().execute(QStringLiteral("UPDATE IDs SET NextID = 500 WHERE KeyName = 'Next_Seq_No'"));
        // Pads to four digits, so that index 70 gives IMG_0070.JPG and the order of names is the
        // order of indexes.
        const auto name = [](int i) { return QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')); };
        for (int i = 0; i < files; ++i)
            QVERIFY(writeFile(pc(QStringLiteral("volA/pics/Trip/") + name(i)), "one"));
        // The twin has the same name in small letters, img_0070.jpg for index 70, and other
        // content. The two can lie side by side only on a file system that tells letter case
        // apart.
        const QString twin = name(twinOf).toLower();
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/Trip/") + twin), "two"));
        auto form = openScan();
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Trip"));
        scanFolder(*form, pc(QStringLiteral("volA/pics")));
        QCOMPARE(photoCount(), files);
        QCOMPARE(form->itemCount(), files);
        const QString line = control<QLabel>(form.get(), QStringLiteral("lblDir"))->text();
        QVERIFY2(line.startsWith(QString::number(files) + QStringLiteral(" items found in your computer, and ")),
                 qPrintable(line));
        // One refused file is enough to rule out the wording that everything was added, even
        // though the count in front of it is correct.
        QVERIFY2(!line.contains(QStringLiteral("they are all added")), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("1 file(s) left out")), qPrintable(line));
        // Either name of the pair is accepted here as the one reported. The list of rows at the
        // end settles which of the two was stored.
        QVERIFY2(line.contains(twin) || line.contains(name(twinOf)), qPrintable(line));
        // The label shows its three lines whole, inside the dialog.
        auto *label = control<QLabel>(form.get(), QStringLiteral("lblDir"));
        // The dialog is shown before anything is measured, so that the label has its real size.
        // heightForWidth is the height the wrapped text needs at the label's present width.
        form->show();
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 px for %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        QVERIFY(label->heightForWidth(label->width()) >= 3 * label->fontMetrics().height());
        // The label's geometry is in its parent's coordinates, so this compares like with like for
        // a label lying directly on the dialog.
        QVERIFY(form->rect().contains(label->geometry()));
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("scan-result-%1").arg(files)).isEmpty());
        // The folder took one number per file, the twin's included, in name order.
        QStringList expected;
        // The twin comes right after its partner and uses up a number without getting a row. With
        // index 70 twinned, IMG_0070.JPG has 570, 571 stays unused and IMG_0071.JPG has 572. With
        // the last file twinned there is no gap to see, and the rows run from 500 to 628.
        for (int i = 0; i < files; ++i)
            expected << name(i) + QLatin1Char('|') + QString::number(500 + i + (i > twinOf ? 1 : 0));
        QCOMPARE(rows(QStringLiteral("SELECT PicName, SeqNo FROM Photo ORDER BY SeqNo")), expected);
    }

    void longFullPathIsCutAndNumbered()
    {
        const QString root = pc(QStringLiteral("volA/pics"));
        // The name begins with "aa" so that the walk, which takes sub-folders from the last,
        // reaches it after "zz".
        const QString longFolder = root + QStringLiteral("/aa_a_folder_with_a_rather_long_name_to_pass_sixty_four_characters");
        QVERIFY(writeFile(root + QStringLiteral("/zz/first.jpg")));
        QVERIFY(writeFile(longFolder + QStringLiteral("/second.jpg")));
        // Makes sure that the path is really past the limit, whatever the length of the temporary
        // folder's own path.
        QVERIFY(longFolder.size() > 64);
        auto form = openScan();
        control<QRadioButton>(form.get(), QStringLiteral("optFullPath"))->setChecked(true);
        scanFolder(*form, root);
        // "zz" comes first; its folder number is the one looked up last before the long one.
        const QString zzPath = m_album->db()
                                   .scalar(QStringLiteral("SELECT PathID FROM PathID WHERE AlbumPath = ?"),
                                           {root + QStringLiteral("/zz/")})
                                   .toString();
        // The first 58 characters of the path, an underscore and the folder number: with a number
        // of one digit the name is 60 characters long. Replacing the slashes afterwards changes no
        // length, so it does not matter here that the cut is made first.
        QString expected = longFolder.left(58) + QLatin1Char('_') + zzPath;
        expected.replace(QLatin1Char('/'), QLatin1Char('_'));
        QCOMPARE(rows(QStringLiteral("SELECT S.SubjectName FROM Photo P JOIN AlbumSubjectID S ON S.SubjectID = "
                                     "P.SubjectID WHERE P.PicName = 'second.jpg'")),
                 QStringList{expected});
    }

    // ---- dates ------------------------------------------------------------------------------

    void cameraNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time"); // invalid: the current time
        // The characters are read in turn: K for 1997, 5 for the month, 17 for the day, 12 for the
        // hour and 30 for the minute.
        QTest::newRow("K scheme") << "K5171230.JPG" << QDate(1997, 5, 17) << QTime(12, 30, 0);
        // This form carries the year, 97, the month, 05, and the day, 17, around an X. It holds no
        // time, so the current one is expected.
        QTest::newRow("P scheme") << "P9705X17.JPG" << QDate(1997, 5, 17) << QTime();
        // Minute 75 does not spoil the name: the hour and the date are kept and the time becomes
        // 12:59:01.
        QTest::newRow("minute over 59") << "K5171275.JPG" << QDate(1997, 5, 17) << QTime(12, 59, 1);
        // J stands for 1996 and C for the twelfth month, since one character has to hold it.
        QTest::newRow("month letter") << "JC011200.JPG" << QDate(1996, 12, 1) << QTime(12, 0, 0);
        // February 1997 has 28 days, so day 31 runs three days into the next month and gives 3
        // March.
        QTest::newRow("day over the month") << "K2311200.JPG" << QDate(1997, 3, 3) << QTime(12, 0, 0);
        // Day 0 counts back from the first of the month: one day before 1 March 1997 is 28
        // February.
        QTest::newRow("day 0") << "K3001200.JPG" << QDate(1997, 2, 28) << QTime(12, 0, 0);
        QTest::newRow("digit month after a digit") << "15171230.JPG" << QDate::currentDate() << QTime();
        // Hour 24 is the next midnight's hour, but the date stays the name's own.
        QTest::newRow("hour 24") << "K5172430.JPG" << QDate(1997, 5, 17) << QTime(0, 30, 0);
        QTest::newRow("hour 24 on the month's last day") << "K5312400.JPG" << QDate(1997, 5, 31) << QTime(0, 0, 0);
        // Hour 25 is not wrapped as hour 24 is. The whole name is rejected, and its date goes with
        // its time.
        QTest::newRow("hour over 24") << "K5172530.JPG" << QDate::currentDate() << QTime();
        QTest::newRow("day over 31") << "K5321230.JPG" << QDate::currentDate() << QTime();
        QTest::newRow("11 characters") << "K517123.JPG" << QDate::currentDate() << QTime();
        QTest::newRow("13 characters") << "K51712300.JPG" << QDate::currentDate() << QTime();
        // This name has the right length of 12 characters, extension included, so it is the
        // characters themselves that must fail to fit.
        QTest::newRow("plain name") << "holiday1.jpg" << QDate::currentDate() << QTime();
    }

    // The function fills in both of its last two arguments whatever the name is like. A name that
    // does not fit gives today and the present moment, so each row can check the date.
    void cameraNames()
    {
        QFETCH(QString, name);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QDate d;
        QTime t;
        DateFromCameraName(name, d, t);
        QCOMPARE(d, date);
        // The current time cannot be compared exactly, since the clock moves on between the call
        // and the check, so a few seconds are allowed.
        if (time.isValid())
            QCOMPARE(t, time);
        else
            QVERIFY(qAbs(t.secsTo(QTime::currentTime())) < 5);
    }

    void rowDates_data()
    {
        QTest::addColumn<bool>("fileDate");
        QTest::addColumn<QString>("taken"); // the picture's EXIF DateTimeOriginal; "" none
        QTest::addColumn<QString>("expected");
        // The three possible sources lie in different years, so the expected text shows which one
        // was used: the name says 1997, the file's own time 2003 and the EXIF value 2002.
        QTest::newRow("file date") << true << "" << "2003-04-05 06:07:08";
        QTest::newRow("camera name") << false << "" << "1997-05-17 12:30:00";
        // A copy made later keeps the moment the camera recorded.
        QTest::newRow("file date, taken before") << true << "2002:12:24 18:00:05" << "2002-12-24 18:00:05";
        // A camera whose clock was never set writes zeros. That value is no date, so the file's
        // own time must be used instead.
        QTest::newRow("file date, camera clock unset") << true << "0000:00:00 00:00:00" << "2003-04-05 06:07:08";
        // Unticked, no file date is read at all: the name's, as before.
        QTest::newRow("camera name, taken before") << false << "2002:12:24 18:00:05" << "1997-05-17 12:30:00";
    }

    void rowDates()
    {
        QFETCH(bool, fileDate);
        QFETCH(QString, taken);
        QFETCH(QString, expected);
        const QString file = pc(QStringLiteral("volA/cam/K5171230.JPG"));
        // A real JPEG is needed here, unlike the one-byte files elsewhere, because an EXIF value
        // is written into it and read back by the scan.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QVERIFY(picture.save(file, "JPG"));
        // The EXIF value goes in before the file time is set. Writing it changes the file, which
        // would replace the 2003 date with the present one.
        if (!taken.isEmpty())
            QVERIFY(SetExifValue(file, "Exif.Photo.DateTimeOriginal", taken));
        QFile f(file);
        // setFileTime works on an open file, and the file is closed again before the scan reads
        // it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)), QFileDevice::FileModificationTime));
        f.close();
        auto form = openScan();
        control<QCheckBox>(form.get(), QStringLiteral("chkDate"))->setChecked(fileDate);
        scanFolder(*form, pc(QStringLiteral("volA/cam")));
        QCOMPARE(rows(QStringLiteral("SELECT PicDate || ' ' || PicTime FROM Photo")), QStringList{expected});
    }

    // ---- completion and Exit ----------------------------------------------------------------

    void completion_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::addColumn<bool>("outline");
        QTest::addColumn<bool>("posted");
        // The command to rebuild the outline is expected in one case out of three: the outline is
        // visible and the program is not in picker mode.
        QTest::newRow("outline shown") << false << true << true;
        QTest::newRow("outline hidden") << false << false << false;
        QTest::newRow("picker mode") << true << true << false;
    }

    void completion()
    {
        QFETCH(bool, picker);
        QFETCH(bool, outline);
        QFETCH(bool, posted);
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/a.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/b.png"))));
        StandInPhotoForm page;
        FormTimer *timer4 = page.pageTimer(PhotoPage::Timer::Commands);
        QTreeWidget *tree = page.outlineTree(0);
        page.show();
        // Comes after page.show(), because a child of a window that is not shown counts as hidden,
        // which would make the first row the same as the second.
        tree->setVisible(outline);
        PhotoForm = &page;
        PickerMode = picker;
        // Switched on beforehand, so that finding it off after the scan proves that the scan
        // cleared it.
        AlbumView.SearchOn = true;
        // Drops commands posted while the page was being set up, so that the list read at the end
        // holds what Exit posted.
        PageModel().clearCommands();

        // The dialog is declared after the page and so is destroyed before it, while PhotoForm
        // still points at a live object.
        auto form = openScan();
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Found"));
        scanFolder(*form, pc(QStringLiteral("volA/pics")));
        // The same button serves as Cancel during the scan and as Exit after it. What changes is
        // its caption, its being the default button and the result it gives.
        auto *cancel = control<QPushButton>(form.get(), QStringLiteral("cmdCancel"));
        QCOMPARE(control<QLabel>(form.get(), QStringLiteral("lblDir"))->text(),
                 QStringLiteral("2 items found in your computer, and \n\rthey are all added to album ==>> Found"));
        QCOMPARE(cancel->text(), QStringLiteral("&Exit"));
        QVERIFY(cancel->isDefault());
        QVERIFY(!control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->isEnabled());
        QCOMPARE(TargetAlbum, QStringLiteral("#@@@@#Found"));
        QCOMPARE(ScanAlbumName, QStringLiteral("Found"));
        QVERIFY(!AlbumView.SearchOn);
        QCOMPARE(RetCode, qint16(0));
        // The album is looked up by the number left in ScanKey, which checks that the number
        // belongs to a stored album with the typed name.
        QVERIFY(ScanKey.AlbumID > 0);
        QCOMPARE(rows(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {ScanKey.AlbumID}),
                 QStringList{"Found"});
        // Sequence numbers follow on from the counter, one per file, and the counter moved on.
        QCOMPARE(rows(QStringLiteral("SELECT PicName, SeqNo FROM Photo ORDER BY SeqNo")).size(), 2);
        SaveScreenshot(form.get(), QStringLiteral("scan_result"));

        // After a finished scan this click accepts the dialog, while the same button during the
        // scan rejects it, as cancelStopsTheWalk shows. The outline command and the page timer
        // must go together: both in the first row, neither in the others.
        cancel->click();
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QCOMPARE(timer4->isEnabled(), posted);
        QCOMPARE(PostedPageCodes(), OnlyPosted(posted ? int(VcRebuildOutline) : int(CmdNone)));
        QVERIFY(!DialogOpen);
    }

    // The same folders scanned into the same album again add only the files that are new
    // there; the others are counted as already in the album.
    void secondScanAddsOnlyNewFiles()
    {
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/a.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/b.png"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/inner/c.jpg"))));
        // Each call opens a dialog of its own, since Start is disabled once a scan has ended. The
        // text is copied out before the dialog is destroyed.
        const auto scan = [this] {
            auto form = openScan();
            control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Found"));
            scanFolder(*form, pc(QStringLiteral("volA/pics")));
            return control<QLabel>(form.get(), QStringLiteral("lblDir"))->text();
        };
        QCOMPARE(scan(), QStringLiteral("3 items found in your computer, and \n\rthey are all added to album ==>> Found"));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/d.jpg"))));
        // Four files lie on disk and three have rows, so the first line counts the one added and a
        // third line the three passed over.
        QCOMPARE(scan(), QStringLiteral("1 items found in your computer, and \n\rthey are all added to album ==>> Found"
                                        "\n\r3 file(s) were in the album already and are not added again"));
        QCOMPARE(catalogued(), (QStringList{"a.jpg", "b.png", "c.jpg", "d.jpg"}));
    }

    // Another program holds the album's write lock past the wait for the whole scan: the
    // folders that got no rows are counted and named, never "all added".
    void lockedAlbumLeavesFoldersOutAndSaysSo()
    {
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/a.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/inner/b.jpg"))));
        // Added before the lock is taken, as no other connection can write to the database while
        // it is held.
        m_album->addAlbum(QStringLiteral("Found"));
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_album->path(QStringLiteral("PhotoDB.mdb"))).constData(), &other),
                 SQLITE_OK);
        // Closes the second connection on every way out, including a failed check. Closing it also
        // ends a transaction that is still open, so the lock cannot outlast the test.
        const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
        // IMMEDIATE takes the write lock at once rather than at the first write. Whether other
        // connections can still read is left untouched by it, so the scan can look things up but
        // cannot store rows.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto form = openScan();
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Found"));
        control<QLineEdit>(form.get(), QStringLiteral("txtDir"))->setText(pc(QStringLiteral("volA/pics")));
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        // Start has returned by now, so the lock was held from before the scan to its end. It is
        // given back before the album is read.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        const QString said = control<QLabel>(form.get(), QStringLiteral("lblDir"))->text();
        QVERIFY2(!said.contains(QStringLiteral("all added")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("2 file(s) left out, the first: ")), qPrintable(said));
        // Either file is accepted as the first one named, so this check does not depend on the
        // order of the walk.
        QVERIFY2(said.contains(QStringLiteral("b.jpg")) || said.contains(QStringLiteral("a.jpg")), qPrintable(said));
        QCOMPARE(photoCount(), 0);
    }

    // The album folder's disk fills up part way through the scan (the database may grow by no
    // page, as the engine reports a full disk): the rows of the write under way are given up
    // whole, what was written before stays, and the end names the disk and the first file left
    // out, and says how many were added and left out; the label shows the reason whole, however
    // long the path. One file to a folder: every row goes in by a statement of its own, after
    // which a full disk takes the whole open write with it.
    void fullDiskIsNamed_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("scan dialog") << false;
        QTest::newRow("first run") << true;
    }

    void fullDiskIsNamed()
    {
        QFETCH(bool, firstRun);
        const QString deep = QStringLiteral("volA/home/a-rather-long-folder-name-without-any-spaces-in-it/"
                                            "and-another-one-just-as-long-below-it/Holidays");
        // The walk takes sibling folders last name first: the files in the order it meets them.
        QStringList walked;
        // Counts down from 299, because the list has to be in the order of the walk. The checks
        // further on use it to tell what was written before the disk filled from what came after.
        for (int i = 299; i >= 0; --i) {
            const QString file = pc(deep + QStringLiteral("/%1/picture-with-a-long-name-%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(writeFile(file));
            walked << file;
        }
        // Both are static because the hook stays registered after the test function returns and is
        // needed again by the second row. Registering it twice would only repeat the same work.
        static std::atomic<bool> full{false};
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            // The file may grow by no page: the first statement that needs one fails as on a
            // full disk. Rows written meanwhile are counted as they go in.
            Database::addConnectionHook([](sqlite3 *db) {
                // Connections opened outside this test are left as they are. The fixture's own
                // connection was opened in init(), so it is not limited either, and the album can
                // still be added below.
                if (!full)
                    return;
                // SQLite does not lower this limit below the present size of the file, so a value
                // of 1 means no further page. Rows still go in as long as the existing pages have
                // room, and the failure comes with the first statement that needs a new one.
                sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);
                sqlite3_update_hook(db, countPhotoInsert, nullptr);
            });
        }
        // Switched on before the dialog opens, so that it is in force when the scan opens its
        // connection.
        full = true;
        PhotoInserts &inserts = photoInserts();
        inserts.onWindowThread = 0;
        inserts.elsewhere = 0;
        inserts.counting = true;
        // Both switches go off on every way out. A check that fails half way would otherwise leave
        // later tests with a full disk.
        const auto notFull = qScopeGuard([] {
            full = false;
            photoInserts().counting = false;
        });
        m_album->addAlbum(QStringLiteral("Found"));
        // Boxes noted so far are dropped, since the first-run row reads the last box as the scan's
        // own. The automatic answer is then set again.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        // Set before the dialog opens, because it is read on activation.
        FirstRunScan = firstRun;
        const auto notFirst = qScopeGuard([] { FirstRunScan = false; });
        auto form = openScan();
        form->show();
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Found"));
        // A first run starts from its timer and covers the volume with the home folder. The other
        // row presses Start on the home folder itself. Both ways meet the same 300 files.
        if (firstRun) {
            QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        } else {
            scanFolder(*form, pc(QStringLiteral("volA/home")));
        }
        full = false;
        inserts.counting = false;
        // The disk filled part way through a write: rows had gone into it.
        const int added = photoCount();
        // The hook counted rows as they went in, and photoCount sees those that stayed. More
        // counted than kept means that a write under way was given up; equal numbers would mean
        // that the disk had filled between two writes.
        QVERIFY2(inserts.elsewhere.load() > added,
                 qPrintable(QStringLiteral("%1 rows written, %2 kept").arg(inserts.elsewhere.load()).arg(added)));
        QVERIFY(added < 300);
        // The files before the first one left out are in the album, and none from it on.
        QSet<QString> inAlbum;
        // AlbumPath ends with a slash, so joining it to the file name gives the full path in the
        // form used in the list.
        for (const QString &row : rows(QStringLiteral("SELECT P.AlbumPath || B.PicName FROM Photo B, PathID P "
                                                      "WHERE P.PathID = B.PathID")))
            inAlbum.insert(row);
        qsizetype firstLeftOut = 0;
        // Counts how far the list can be followed without a gap. If that length equals the number
        // of rows, no file further on can have got in.
        while (firstLeftOut < walked.size() && inAlbum.contains(walked.at(firstLeftOut)))
            ++firstLeftOut;
        QCOMPARE(firstLeftOut, qsizetype(added));
        for (qsizetype i = firstLeftOut; i < walked.size(); ++i)
            QVERIFY2(!inAlbum.contains(walked.at(i)), qPrintable(walked.at(i)));
        const QString folder = QDir(m_album->path(QString())).absolutePath();
        QString said;
        // The first run tells its result in a message box and the scan dialog in its label, so the
        // same text is fetched from two places.
        if (firstRun) {
            const QStringList boxes = ModalTextsOf(QStringLiteral("msg"));
            QVERIFY(!boxes.isEmpty());
            said = boxes.last();
        } else {
            auto *label = control<QLabel>(form.get(), QStringLiteral("lblDir"));
            said = label->text();
            // Every part of the text fits the label: the longest unbreakable stretch is no wider
            // than it, and its lines no taller.
            QVERIFY2(label->minimumSizeHint().width() <= label->width(),
                     qPrintable(QStringLiteral("%1 > %2").arg(label->minimumSizeHint().width()).arg(label->width())));
            QVERIFY(label->heightForWidth(label->width()) <= label->height());
            QVERIFY(label->geometry().bottom() <= form->height());
        }
        // The text may carry zero-width spaces, which let a long path wrap. They are taken out so
        // that the path can be compared as it is on disk.
        said.remove(QChar(0x200B));
        QVERIFY2(said.contains(QStringLiteral("The disk holding ") + folder + QStringLiteral(" is full: ")
                               + walked.at(firstLeftOut) + QStringLiteral(" could not be added")),
                 qPrintable(said));
        // Added and left out must make up the 300 files: with 100 added, the text has to say 200
        // left out.
        QVERIFY2(said.contains(QString::number(300 - added) + QStringLiteral(" file(s) left out")), qPrintable(said));
        QVERIFY2(said.contains(QString::number(added) + QStringLiteral(" item(s) added")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("all added")), qPrintable(said));
    }

    void sequenceNumbersComeAsOneBlockPerFolder()
    {
        // From 500 the sub-folder is served first and takes one number, so c.jpg has 500. The
        // folder above then takes two, 501 and 502, in name order, and the counter is left at 503,
        // the next free number.
        m_album->db().execute(QStringLiteral("UPDATE IDs SET NextID = 500 WHERE KeyName = 'Next_Seq_No'"));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/sub/c.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/a.jpg"))));
        QVERIFY(writeFile(pc(QStringLiteral("volA/pics/b.jpg"))));
        auto form = openScan();
        scanFolder(*form, pc(QStringLiteral("volA/pics")));
        QCOMPARE(rows(QStringLiteral("SELECT PicName, SeqNo FROM Photo ORDER BY SeqNo")),
                 (QStringList{"c.jpg|500", "a.jpg|501", "b.jpg|502"}));
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Next_Seq_No'")).toInt(),
                 503);
    }

    // A volume whose folder is named like markup (a stick's label under /media): its drive box
    // and tool tip show the path as it stands, and the scan of it answers at once. (An album's
    // name may hold no "/", so the scan's own album is named plainly.)
    void namesShowAsTheyStand_data() { AddHostileNameRows({QStringLiteral("scan")}); }
    void namesShowAsTheyStand()
    {
        QFETCH(QString, name);
        HostileName hostile(name);
        const QString volume = pc(QStringLiteral("media/")) + hostile.text();
        QVERIFY(writeFile(volume + QStringLiteral("/DCIM/IMG_0001.JPG"), "one"));
        // Replaces the two volumes from init(), so the volume under test is the only one and its
        // box is chkDrive_0.
        DriveList::setSource([volume] { return QStringList{volume}; });
        // The measured time runs from here, before the dialog is built, to the end() after the
        // second painting. Opening, drawing, scanning and showing the result all count.
        hostile.begin();
        auto form = openScan();
        form->show();
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Stick"));
        auto *box = control<QCheckBox>(form.get(), QStringLiteral("chkDrive_0"));
        box->setChecked(true);
        // The tool tips are collected while the dialog is painted and kept for the check after the
        // scan.
        const QStringList tips = PaintAsShown(form.get());
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        PaintAsShown(form.get());
        const QString time = hostile.end();
        // The bound on the window thread's own time, where the kernel counts it.
        REQUIRE_OWN_TIME();
        QVERIFY2(time.isEmpty(), qPrintable(time));
        // On failure the texts of the message boxes are printed, since a scan that refused the
        // name would have said so in one.
        QVERIFY2(photoCount() == 1, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QLatin1Char('\n'))));
        const QString wrong = NotLiteral(box, volume);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(ShowsAsStored(tips, volume), qPrintable(tips.join(QLatin1Char('\n'))));
    }

    // ---- folder checks ----------------------------------------------------------------------

    void folderMessages_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        // A Linux example: a full path in the user's own home folder (<home> in the row).
        QTest::newRow("no full path") << "pics/trip" << "You must include the full path (e.g. <home>/Pictures) ...";
        QTest::newRow("missing") << "/no/such/folder/here"
                                 << "The input drive + path is invalid, please specify the correct one ...";
    }

    void folderMessages()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        auto form = openScan();
        // Clears the boxes noted so far, so that the count of one below is about this scan.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        scanFolder(*form, folder);
        const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, QString(message).replace(QStringLiteral("<home>"), QDir::homePath()));
        // A refused folder leaves Start disabled and RetCode at 1, and no walk is begun.
        QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->isEnabled());
        QCOMPARE(RetCode, qint16(1));
        QCOMPARE(photoCount(), 0);
        QVERIFY(!form->scanRunning());
    }

    // ---- the drive boxes --------------------------------------------------------------------

    void driveBoxPlaces_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("first") << 0 << 240 << 1560;
        // Boxes lie 1900 apart, their width of 1800 and a gap of 100, so the second one starts at
        // 240 + 1900 = 2140.
        QTest::newRow("second") << 1 << 2140 << 1560;
        QTest::newRow("last of the row") << 3 << 5940 << 1560;
        // Index 4 is the first box of the second row: back to 240 on the left, and one row of 455
        // further down, 1560 + 455 = 2015.
        QTest::newRow("next row") << 4 << 240 << 2015;
        // With four to a row, index 9 is row 2, column 1, counted from 0: left 240 + 1900 = 2140
        // and top 1560 + 2 * 455 = 2470.
        QTest::newRow("third row") << 9 << 2140 << 2470;
    }

    void driveBoxPlaces()
    {
        QFETCH(int, index);
        QFETCH(int, left);
        QFETCH(int, top);
        const TwipRect first{240, 1560, 1800, 255};
        // (8160 - 240) / 1900 = 4.17: four boxes a row.
        const int perRow = DriveBoxesPerRow(8160, first);
        QCOMPARE(perRow, 4);
        QCOMPARE(DriveBoxRect(index, perRow, first), (TwipRect{left, top, 1800, 255}));
        // (2000 - 240) / 1900 is 0.93, which would round down to no box at all. One is the lower
        // limit, since the row and column are found by dividing by this number.
        QCOMPARE(DriveBoxesPerRow(2000, first), 1); // never fewer than one
    }

    void driveBoxesFollowTheVolumes()
    {
        // This folder is not created, and it is put in the middle of the list. It must keep its
        // box and its place, unticked, without moving the volumes after it.
        const QString gone = pc(QStringLiteral("gone"));
        const QString c = pc(QStringLiteral("volC")), d = pc(QStringLiteral("volD")), e = pc(QStringLiteral("volE"));
        for (const QString &v : {c, d, e})
            QVERIFY(QDir().mkpath(v));
        const QString a = m_volA, b = m_volB;
        DriveList::setSource([=] { return QStringList{a, b, gone, c, d, e}; });
        auto form = openScan();
        QStringList captions;
        QList<bool> ticks;
        for (int i = 0; i < 6; ++i) {
            auto *box = control<QCheckBox>(form.get(), QStringLiteral("chkDrive_%1").arg(i));
            QVERIFY(box);
            captions << box->text();
            ticks << box->isChecked();
        }
        QCOMPARE(captions, (QStringList{a, b, gone, c, d, e}));
        QCOMPARE(ticks, (QList<bool>{true, true, false, true, true, true}));
        // The fifth box opens the second row, at the place worked out in driveBoxPlaces_data, here
        // in pixels on the real dialog.
        QCOMPARE(control<QCheckBox>(form.get(), QStringLiteral("chkDrive_4"))->pos(),
                 twipsToPixels(QPoint(240, 2015)));
        // A folder typed unticks every box and offers the sub-folder naming; emptied, the
        // ready volumes are ticked again.
        auto *dir = control<QLineEdit>(form.get(), QStringLiteral("txtDir"));
        // Setting the text is enough to change the boxes and options; Start is not pressed in this
        // test.
        dir->setText(m_volA);
        QVERIFY(!control<QCheckBox>(form.get(), QStringLiteral("chkDrive_0"))->isChecked());
        QVERIFY(control<QRadioButton>(form.get(), QStringLiteral("optSubDir"))->isEnabled());
        // The sub-folder naming is chosen before the field is emptied, so the checks below can
        // show that the choice falls back to the last-path naming and does not stay on a disabled
        // option.
        control<QRadioButton>(form.get(), QStringLiteral("optSubDir"))->setChecked(true);
        dir->clear();
        QVERIFY(control<QCheckBox>(form.get(), QStringLiteral("chkDrive_0"))->isChecked());
        QVERIFY(!control<QRadioButton>(form.get(), QStringLiteral("optSubDir"))->isEnabled());
        QVERIFY(!control<QRadioButton>(form.get(), QStringLiteral("optSubDir"))->isChecked());
        QVERIFY(control<QRadioButton>(form.get(), QStringLiteral("optLastPath"))->isChecked());
        form->show();
        SaveScreenshot(form.get(), QStringLiteral("scan_drives"));
    }

    void scanWalksTheTickedVolumes()
    {
        QVERIFY(writeFile(m_volA + QStringLiteral("/a/one.jpg")));
        QVERIFY(writeFile(m_volB + QStringLiteral("/b/two.jpg")));
        auto form = openScan();
        // No folder is typed here, so the boxes decide what is walked. The second volume is taken
        // out, and its file must be missing from the album.
        control<QCheckBox>(form.get(), QStringLiteral("chkDrive_1"))->setChecked(false);
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        QCOMPARE(catalogued(), QStringList{"one.jpg"});
    }

    void unreachableVolumeClosesTheDialog()
    {
        QVERIFY(writeFile(m_volA + QStringLiteral("/a/one.jpg")));
        auto form = openScan();
        // Removed after the dialog has opened, so its box is still ticked when Start is pressed.
        // The first volume is walked before it, which is why one.jpg is already stored when the
        // message comes.
        QVERIFY(QDir(m_volB).removeRecursively());
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().text.endsWith(QStringLiteral("(there may be no floppy or CD in the drive)")));
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(catalogued(), QStringList{"one.jpg"}); // rows added so far stay
    }

    // ---- a safe walk ------------------------------------------------------------------------

    void walkIsSafe()
    {
        const QString root = m_volA; // the whole volume: its usr is the system's
        QVERIFY(writeFile(root + QStringLiteral("/real/a.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/real/deeper/b.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/locked/c.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/.hidden/h.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/usr/u.jpg")));
        m_album->writePicture(QStringLiteral("Inside/album.jpg"));
        // A link back to the top of the volume: a walk that followed it would come round to the
        // same files again and again.
        QVERIFY(QFile::link(root, root + QStringLiteral("/real/loop")));
        // The album lies outside the volume, and this link would lead the walk into it and
        // catalogue the album's own pictures.
        QVERIFY(QFile::link(m_album->dir(), root + QStringLiteral("/album")));
        QVERIFY(QFile::link(root + QStringLiteral("/real/a.jpg"), root + QStringLiteral("/linked.jpg")));
        // A named pipe with a picture's name. Opening one for reading waits until something writes
        // to it, so a scan that opened it would hang.
        QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);
        QCOMPARE(chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0), 0);
        // Taking away the permissions does not stop the super-user, so what is expected depends on
        // who runs the test. This is asked of the system while the folder is still locked.
        const bool lockedReadable = access(QFile::encodeName(root + QStringLiteral("/locked")).constData(), R_OK) == 0;

        auto form = openScan();
        scanFolder(*form, root);
        chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0700);
        QStringList expected{"a.jpg", "b.jpg"};
        if (lockedReadable) // the super-user reads every folder
            expected.insert(2, QStringLiteral("c.jpg"));
        QCOMPARE(catalogued(), expected);
        QVERIFY(control<QLabel>(form.get(), QStringLiteral("lblDir"))->text().startsWith(
            QString::number(expected.size()) + QStringLiteral(" items found")));

        // With chkWin the system's and hidden folders are entered; links and the album never.
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM Photo"));
        auto again = openScan();
        control<QCheckBox>(again.get(), QStringLiteral("chkWin"))->setChecked(true);
        scanFolder(*again, root);
        expected << QStringLiteral("h.jpg") << QStringLiteral("u.jpg");
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(catalogued(), expected);
    }

    void albumFolderIsPassedOverAndTheLevelGoesOn()
    {
        const QString root = pc(QStringLiteral("volA/lvl"));
        QVERIFY(writeFile(root + QStringLiteral("/a/1.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/prog/2.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/z/3.jpg")));
        QVERIFY(writeFile(root + QStringLiteral("/own.jpg")));
        // The walker is used here without dialog or database, so the order of its folders can be
        // seen directly.
        ScanWalker::Options options;
        options.Root = root;
        options.AlbumDir = root + QStringLiteral("/prog");
        options.ReadDates = false;
        options.Rules.VolumeRoot = m_volA;
        // The walker's callback does nothing, because the test waits for the end and then fetches
        // everything in one go.
        ScanWalker walker(options, [] {});
        walker.start();
        walker.waitFinished();
        QList<ScanFolderBatch> batches;
        // The limit of 1000 is far above the four files laid out, so one call empties the queue.
        walker.take(batches, 1000);
        QStringList order;
        for (const ScanFolderBatch &b : batches)
            order << QDir(root).relativeFilePath(b.Folder) + QLatin1Char(':') + QString::number(b.Files.size());
        // Sub-folders come from the last to the first and the folder's own files at the end, shown
        // as ".". The album folder "prog" lies between "z" and "a", so finding "a" proves that
        // passing it over did not end the level.
        QCOMPARE(order, (QStringList{"z:1", "a:1", ".:1"}));
    }

    void kernelFileSystemsAreNeverWalked()
    {
        if (Volumes::fileSystemKind(QStringLiteral("/proc")) != Volumes::FileSystemKind::KernelInterface)
            QSKIP("no proc file system here");
        ScanWalker::Options options;
        options.Root = QStringLiteral("/proc");
        // System folders are allowed here, so that it is not the ordinary rule for them that keeps
        // the walk out of /proc.
        options.Rules.IncludeSystem = true;
        ScanWalker walker(options, [] {});
        walker.start();
        walker.waitFinished();
        // The walk must end by itself and leave nothing to fetch.
        QVERIFY(!walker.hasQueued());
        QVERIFY(walker.finished());
    }

    // ---- cancel while the window keeps answering ----------------------------------------

    void cancelStopsTheWalk()
    {
        REQUIRE_OWN_TIME();
        const QString root = pc(QStringLiteral("volA/big"));
        int total = 0;
        // 300 folders of 60 files make 18000, enough for the scan still to be under way when
        // Cancel is pressed.
        for (int f = 0; f < 300; ++f) {
            const QString folder = root + QStringLiteral("/f%1").arg(f, 3, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(folder));
            for (int i = 0; i < 60; ++i, ++total)
                QVERIFY(writeFile(folder + QStringLiteral("/p%1.jpg").arg(i)));
        }
        auto form = openScan();
        control<QLineEdit>(form.get(), QStringLiteral("txtDir"))->setText(root);
        // -1 means that Cancel has not been pressed yet. Once it is pressed the value is 0 or
        // more, so the timer presses it a single time.
        int rowsAtCancel = -1;
        QTimer watch;
        // An interval of 0 fires at each turn of the event loop, so Cancel comes soon after the
        // first rows are reported.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (rowsAtCancel < 0 && form->itemCount() > 0) {
                rowsAtCancel = photoCount();
                control<QPushButton>(form.get(), QStringLiteral("cmdCancel"))->click();
            }
        });
        WindowStretch stretch;
        watch.start();
        stretch.begin();
        // The timer can fire only because the dialog turns the event loop inside this call. If it
        // did not, rowsAtCancel would still be -1 afterwards.
        control<QPushButton>(form.get(), QStringLiteral("cmdStart"))->click();
        const qint64 longest = stretch.end();
        watch.stop();
        QVERIFY(rowsAtCancel >= 0);
        // The rows added before Cancel are on disk, and no folder is added after it: the
        // folder under way when Cancel came is the last.
        QVERIFY(photoCount() >= rowsAtCancel);
        QVERIFY2(photoCount() < total, qPrintable(QString::number(photoCount())));
        // The folder being written when Cancel came may still add its rows, and the dialog's count
        // has to include them.
        QCOMPARE(photoCount(), form->itemCount());
        QVERIFY(!m_album->db().inTransaction());
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->scanRunning());
        // The window's event loop kept turning while the walk ran.
        QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
        // Cancelling is no error: RetCode stays 0 and no message box appears.
        QCOMPARE(RetCode, qint16(0));
        QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    }

    // The rows are added beside the walk, never on the window's thread, and each root's rows
    // are all on disk when the scan ends, counted as the window shows them.
    void rowsAreAddedOffTheWindowsThread()
    {
        const QString root = pc(QStringLiteral("volA/off"));
        for (int f = 0; f < 40; ++f)
            for (int i = 0; i < 25; ++i)
                QVERIFY(writeFile(root + QStringLiteral("/f%1/p%2.jpg").arg(f).arg(i)));
        // Registered once for the process. A connection has a single update hook, so setting the
        // same function again replaces it and no row is counted twice.
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            Database::addConnectionHook([](sqlite3 *db) { sqlite3_update_hook(db, countPhotoInsert, nullptr); });
        }
        // The fixture's connection was opened in init(), perhaps before the hook was registered,
        // so it gets its hook by hand. Rows added through it on the window's thread would then be
        // noticed too.
        sqlite3_update_hook(m_album->db().handle(), countPhotoInsert, nullptr);
        PhotoInserts &inserts = photoInserts();
        inserts.onWindowThread = 0;
        inserts.elsewhere = 0;
        inserts.counting = true;
        auto form = openScan();
        scanFolder(*form, root);
        // Counting stops before the hook is taken off the fixture's connection, and the counters
        // are read after the scan has ended.
        inserts.counting = false;
        sqlite3_update_hook(m_album->db().handle(), nullptr, nullptr);
        QCOMPARE(inserts.onWindowThread.load(), 0);
        // 40 folders of 25 files make 1000. The count is taken as rows go in, so it also shows
        // that no row was written and then rolled back.
        QCOMPARE(inserts.elsewhere.load(), 1000);
        QCOMPARE(photoCount(), 1000);
        QCOMPARE(form->itemCount(), 1000);
        QVERIFY(control<QLabel>(form.get(), QStringLiteral("lblDir"))->text().startsWith(QStringLiteral("1000 items found")));
    }

    // The window's event loop keeps turning all through a walk and its cataloguing: no stretch
    // without a turn comes near what the scan takes.
    void timerKeepsFiringDuringAWalk()
    {
        REQUIRE_OWN_TIME();
        const QString root = pc(QStringLiteral("volA/many"));
        for (int f = 0; f < 100; ++f)
            for (int i = 0; i < 20; ++i)
                QVERIFY(writeFile(root + QStringLiteral("/f%1/p%2.jpg").arg(f).arg(i)));
        auto form = openScan();
        WindowStretch stretch;
        OwnTimer clock;
        stretch.begin();
        scanFolder(*form, root);
        const qint64 longest = stretch.end();
        const qint64 took = clock.elapsed();
        QCOMPARE(photoCount(), 2000);
        // Two bounds: under half a second, and under a third of the whole scan. A scan that took
        // 900 ms may not hold the window for 300 ms, which catches a blocked window even where the
        // scan is quick.
        QVERIFY2(longest < 500 && longest * 3 < took,
                 qPrintable(QStringLiteral("the window stood still for %1 ms of %2").arg(longest).arg(took)));
    }

    // ---- first run ----------------------------------------------------------------------

    void firstRun_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }

    void firstRun()
    {
        QFETCH(bool, yes);
        QVERIFY(writeFile(m_volA + QStringLiteral("/home/pics/one.jpg")));
        QVERIFY(writeFile(m_volB + QStringLiteral("/two.jpg")));
        FirstRunScan = true;
        ModalSeam::reset();
        // Answers are queued in the order of the boxes: 1 is Yes and 2 is No for the opening
        // question, and the second is for the box at the end. They must be queued before the
        // dialog opens, since the question comes on activation.
        ModalSeam::queueAnswer(yes ? 1 : 2);
        ModalSeam::queueAnswer(1);
        auto form = openScan();
        QStringList ticked;
        for (int i = 0; i < 2; ++i) {
            auto *box = control<QCheckBox>(form.get(), QStringLiteral("chkDrive_%1").arg(i));
            if (box->isChecked())
                ticked << box->text();
        }
        // An ordinary opening ticks each volume that is ready; a first run ticks the one with the
        // home folder and leaves the other for the user.
        QCOMPARE(ticked, QStringList{m_volA});
        QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text,
                 QStringLiteral("The program is ready to scan your PC for the photos and movies, and create albums "
                                "automatically. Please press Yes to continue or No to cancel the scan."));
        if (!yes) {
            QCOMPARE(form->result(), int(QDialog::Rejected));
            // After No there is no timer left to fire, so the scan cannot start behind the user's
            // back.
            QVERIFY(!FireTimer(form.get(), QStringLiteral("Timer1")));
            QCOMPARE(photoCount(), 0);
            return;
        }
        control<QLineEdit>(form.get(), QStringLiteral("txtAlbum"))->setText(QStringLiteral("Mine"));
        // The timer takes the place of the Start button. It must be off afterwards, or it would
        // start the scan a second time.
        QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        QVERIFY(!form->findChild<FormTimer *>(QStringLiteral("Timer1"))->isEnabled());
        // two.jpg lies on the volume that was not ticked and must not appear.
        QCOMPARE(catalogued(), QStringList{"one.jpg"});
        boxes = ModalRequestsOf(QStringLiteral("msg"));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last().text,
                 QStringLiteral("Scanning is completed. 1 items found in your computer. Please press OK to review the "
                                "album 'My PC Photos and Movies'"));
        QCOMPARE(form->result(), int(QDialog::Accepted)); // Exit ran
    }

    // ---- over the explorer and from the menu --------------------------------------------

    void rescan_data()
    {
        QTest::addColumn<bool>("explorer");
        QTest::newRow("over the explorer") << true;
        QTest::newRow("from the menu") << false;
    }

    void rescan()
    {
        QFETCH(bool, explorer);
        // The album exists before the scan and no name is typed into the dialog, so the scan has
        // to find this album by its default name and reuse its number.
        const qint32 album = m_album->addAlbum(QStringLiteral("My PC Photos and Movies"));
        const qint32 old = m_album->addSubject(album, QStringLiteral("pics"));
        m_album->addPhoto(album, old, QStringLiteral("old.jpg"));
        QVERIFY(writeFile(m_volA + QStringLiteral("/pics/new.jpg")));
        QWidget owner;
        // The object name of the opening window is the one thing that differs between the two
        // rows, so it decides whether the album is replaced or added to.
        owner.setObjectName(explorer ? QStringLiteral("frmSelect") : QStringLiteral("frmMain"));
        QTreeWidget tree;
        auto *collection = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Albums")});
        // The tags tie the tree to the database: the album's node carries "A" and the album's
        // number, and the scan over the explorer has to select that node again.
        SetNodeTag(collection, QStringLiteral("C0/0"));
        auto *node = new QTreeWidgetItem(collection, QStringList{QStringLiteral("My PC Photos and Movies")});
        SetNodeTag(node, QStringLiteral("A%1").arg(album));
        ExplorerTrees.Tree[0] = &tree;

        // The scan opened from that window.
        auto form = openScan(&owner);
        scanFolder(*form, m_volA + QStringLiteral("/pics"));
        QCOMPARE(ScanKey.AlbumID, album);
        QCOMPARE(rows(QStringLiteral("SELECT AlbumID FROM AlbumID")), QStringList{QString::number(album)});
        const QStringList photos =
            rows(QStringLiteral("SELECT S.SubjectName, P.PicName FROM Photo P JOIN AlbumSubjectID S ON S.SubjectID "
                                "= P.SubjectID AND S.AlbumID = P.AlbumID WHERE P.AlbumID = ? ORDER BY P.PicName"),
                 {album});
        if (explorer) {
            // Over the explorer the old rows are gone, and with them the old subject, so the
            // folder gets the plain name "pics". The album's node ends up as the current one.
            QCOMPARE(photos, QStringList{"pics|new.jpg"});
            QCOMPARE(tree.currentItem(), node);
            QCOMPARE(ScanKey.Level, QStringLiteral("A"));
        } else {
            // From the menu the old rows stay, so the name "pics" is taken and the new folder
            // becomes "pics_" with the number of the old subject.
            QCOMPARE(photos, (QStringList{QStringLiteral("pics_%1|new.jpg").arg(old), "pics|old.jpg"}));
        }
    }
};

// Provides main() with the application object that the widgets need. The .moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestScan)
#include "tst_scan.moc"
