// Speed of filling album trees on a 110,000-photo album database: FillTree "AS" (the whole
// collection of 100 albums with 1,000 subjects holding 100,000 photos) and "P" (a subject of
// 10,000 files, in date order with the date before each name), each against a baseline that
// builds the same nodes (texts, tags, image keys and pictures) from the same list with one
// insertTopLevelItems or addChildren call per level. FillTree must stay within twice the
// baseline's time; the program says so and fails otherwise.

#include "BenchAlbum.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kAlbums = 100;
constexpr int kSubjectsPerAlbum = 10;
constexpr int kPhotosPerSubject = 100;
constexpr int kBigSubjectFiles = 10000;
// Odd, so that the median is one middle run.
constexpr int kRuns = 5;

// Both IDs are set by buildDatabase and read by the "P" case on each side, so the database must be
// built before either fill runs.
qint64 g_bigAlbum = 0;
qint64 g_bigSubject = 0;

void buildDatabase(Database &db)
{
    db.beginTransaction();
    // Runs on across all subjects, so no file name occurs twice: the small subjects take
    // img000000.jpg to img099999.jpg and the big one starts at img100000.jpg.
    int photo = 0;
    auto addPhotos = [&](qint64 albumID, qint64 subjectID, int count) {
        // Dates repeat after 5,000 files, so in the big subject files 0 and 5000 share 2000-01-01
        // and date order differs from the order of insertion. A small subject gets 100 days in a
        // row.
        for (int p = 0; p < count; ++p, ++photo)
            db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, "
                                      "PathID, PicDesc, Link_AdrID, SeqNo) VALUES (?, ?, ?, ?, ?, 1, '', 0, ?)"),
                       {albumID, subjectID, QStringLiteral("img%1.jpg").arg(photo, 6, 10, QLatin1Char('0')),
                        QDate(2000, 1, 1).addDays(p % 5000).toString(Qt::ISODate),
                        QTime(12, p % 60).toString(QStringLiteral("HH:mm:ss")), p + 1});
    };
    for (int a = 0; a < kAlbums; ++a) {
        const QString albumName = QStringLiteral("Album %1").arg(a, 3, 10, QLatin1Char('0'));
        const qint64 albumID = addBenchAlbum(db, albumName);
        for (int s = 0; s < kSubjectsPerAlbum; ++s) {
            const qint64 subjectID =
                addBenchSubject(db, albumID, albumName, QStringLiteral("Subject %1").arg(s, 2, 10, QLatin1Char('0')));
            addPhotos(albumID, subjectID, kPhotosPerSubject);
        }
    }
    g_bigAlbum = addBenchAlbum(db, QStringLiteral("Big"));
    g_bigSubject = addBenchSubject(db, g_bigAlbum, QStringLiteral("Big"), QStringLiteral("Everything"));
    addPhotos(g_bigAlbum, g_bigSubject, kBigSubjectFiles);
    db.commit();
}

// The item is made without a parent; whoever adds it to a parent item or to the tree hands over
// its ownership.
QTreeWidgetItem *node(const QString &text, const QString &tag, const QString &image)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    SetNodeTag(item, tag);
    SetNodeImage(item, image);
    return item;
}

// Ends the program on an error, so callers can use the rows unchecked. An empty result is not an
// error; their loops then simply do not run.
RecordsetPtr openList(const QString &type, const QString &where, const QVariantList &params)
{
    RecordsetPtr rows;
    qint16 err = 0;
    QString msg;
    OpenSearchList(err, rows, type, where, msg, params);
    if (err != 0) {
        fail("OpenSearchList", msg);
        std::exit(1);
    }
    return rows;
}

// The baseline of "AS": the same list, every node made first, then one call per level.
void baselineCollection(QTreeWidget *tree)
{
    // Deletes the nodes of the fill before, and does so within the measured time.
    tree->clear();
    RecordsetPtr rows = openList(QStringLiteral("AS"), QString(), {});
    // Column positions are looked up once, so the loop reads fields by number and does no name
    // search for each row.
    const QStringList names = rows->fieldNames();
    const int albumName = int(names.indexOf(QStringLiteral("AlbumName")));
    const int subjectName = int(names.indexOf(QStringLiteral("SubjectName")));
    const int albumID = int(names.indexOf(QStringLiteral("AlbumID")));
    const int subjectID = int(names.indexOf(QStringLiteral("SubjectID")));
    const int shareFlag = int(names.indexOf(QStringLiteral("ShareFlag")));
    QTreeWidgetItem *root = node(QStringLiteral("All Album Collection"), QStringLiteral("C0/0"), QStringLiteral("Copen"));
    QList<QTreeWidgetItem *> albums;
    QList<QTreeWidgetItem *> subjects;
    qint64 last = -1;
    for (; !rows->eof(); rows->moveNext()) {
        const qint64 id = rows->field(albumID).toLongLong();
        // Relies on the list keeping the rows of an album together. With rows (1,1), (1,2), (2,3),
        // the third finds a new album, hands subjects 1 and 2 to album 1 and starts an empty list
        // for album 2. An album whose rows were split would get two nodes.
        if (id != last) {
            if (!albums.isEmpty())
                albums.last()->addChildren(subjects);
            // Empties the list of pointers only; the items now belong to their album.
            subjects.clear();
            albums.append(node(rows->field(albumName).toString(), QStringLiteral("A%1").arg(id), QStringLiteral("closed")));
            last = id;
        }
        subjects.append(node(rows->field(subjectName).toString(),
                             QStringLiteral("S%1/%2").arg(id).arg(rows->field(subjectID).toLongLong()),
                             rows->field(shareFlag).toLongLong() ? QStringLiteral("ShrClosed") : QStringLiteral("Sclosed")));
    }
    // No later row hands over the last album's subjects, so it is done here. The check covers an
    // empty list, which leaves just the root.
    if (!albums.isEmpty())
        albums.last()->addChildren(subjects);
    // The whole branch is put together before the tree knows of it, so the view is told of one
    // insertion instead of one for each level.
    root->addChildren(albums);
    tree->insertTopLevelItems(0, {root});
    // Must follow the insertion: an item that is in no tree ignores being expanded.
    root->setExpanded(true);
}

// The baseline of "P": the same list and texts, one insertTopLevelItems call.
void baselineFiles(QTreeWidget *tree)
{
    tree->clear();
    RecordsetPtr rows = openList(QStringLiteral("P"), QStringLiteral(" A.AlbumID = ? And A.SubjectID = ? "),
                                 {g_bigAlbum, g_bigSubject});
    const QStringList names = rows->fieldNames();
    const int albumID = int(names.indexOf(QStringLiteral("AlbumID")));
    const int subjectID = int(names.indexOf(QStringLiteral("SubjectID")));
    const int picName = int(names.indexOf(QStringLiteral("PicName")));
    const int photoID = int(names.indexOf(QStringLiteral("PhotoID")));
    const int pathID = int(names.indexOf(QStringLiteral("PathID")));
    const int picDate = int(names.indexOf(QStringLiteral("PicDate")));
    const int seqNo = int(names.indexOf(QStringLiteral("SeqNo")));
    QList<QTreeWidgetItem *> files;
    for (; !rows->eof(); rows->moveNext()) {
        // The text comes from FileNodeText, so its cost is part of the baseline too.
        files.append(node(FileNodeText(rows->field(picName).toString(), rows->field(seqNo), rows->field(picDate)),
                          QStringLiteral("P%1/%2/%3/%4")
                              .arg(rows->field(albumID).toLongLong())
                              .arg(rows->field(subjectID).toLongLong())
                              .arg(rows->field(photoID).toLongLong())
                              .arg(rows->field(pathID).toLongLong()),
                          QStringLiteral("leaf")));
    }
    tree->insertTopLevelItems(0, files);
}

double timeOnce(const std::function<void()> &fill)
{
    QElapsedTimer t;
    t.start();
    fill();
    QApplication::processEvents(); // the view lays the new nodes out
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's list in its order. The list must not be empty; with
// five runs the result is the third smallest.
double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int countNodes(const QTreeWidget *tree)
{
    return int(TreeNodes(tree).size());
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt chooses its platform when QApplication is constructed, so this has to come first. A
    // platform already set in the environment is respected; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return 1;
    // Set before the first fill, so that all runs on both sides work under the same view settings.
    TwipsPerPixel = 15;
    AlbumView.DateFormat = QStringLiteral("dd.mm.yyyy");
    AlbumView.Pos.VwSequence = OrderByPicDate;

    QElapsedTimer build;
    build.start();
    buildDatabase(*AlbumView.DbPhoto);
    std::printf("album database: %d albums, %d subjects, %d photos, and a subject of %d files (%.1f s to build)\n",
                kAlbums + 1, kAlbums * kSubjectsPerAlbum + 1, kAlbums * kSubjectsPerAlbum * kPhotosPerSubject,
                kBigSubjectFiles, double(build.elapsed()) / 1000.0);

    // Declared before the tree so that it is destroyed after it: the tree then leaves its parent
    // first, and the window does not try to delete an object on the stack.
    QWidget window;
    QTreeWidget tree(&window);
    tree.setHeaderHidden(true);
    tree.resize(300, 600);
    window.resize(320, 620);
    // The window has to be shown for the view to lay its nodes out during the event processing
    // that timeOnce includes.
    window.show();

    struct Case
    {
        const char *what;
        std::function<void()> fill;
        std::function<void()> baseline;
    };
    // Both fills of a case work on the same tree, each replacing what the other left. The "P" case
    // names its subject by the tag form that the baseline gives subject nodes, S, album ID, slash,
    // subject ID.
    const Case cases[] = {
        {"\"AS\" collection", [&] { FillTree(&tree, QStringLiteral("AS"), QString(), &window); },
         [&] { baselineCollection(&tree); }},
        {"\"P\" subject of 10,000 files",
         [&] { FillChildTree(QStringLiteral("S%1/%2").arg(g_bigAlbum).arg(g_bigSubject), &tree, &window); },
         [&] { baselineFiles(&tree); }},
    };

    bool ok = true;
    std::printf("median of %d runs each:\n", kRuns);
    for (const Case &c : cases) {
        // One run of each first, so caches are warm for both alike.
        c.fill();
        c.baseline();
        // Runs taken in turns, so neither side gains from running after the other.
        std::vector<double> baseRuns;
        std::vector<double> fillRuns;
        int baseNodes = 0;
        int fillNodes = 0;
        for (int i = 0; i < kRuns; ++i) {
            baseRuns.push_back(timeOnce(c.baseline));
            // Counted outside the timed call, and before the next fill replaces these nodes.
            baseNodes = countNodes(&tree);
            fillRuns.push_back(timeOnce(c.fill));
            fillNodes = countNodes(&tree);
        }
        const double base = median(baseRuns);
        const double fill = median(fillRuns);
        // Above 1 means FillTree is the slower: 30 ms against 20 ms gives 1.50, and exactly 2.0
        // still passes.
        const double ratio = fill / base;
        std::printf("  %-30s FillTree %8.1f ms (%6d nodes)   baseline %8.1f ms (%6d nodes)   ratio %.2f\n", c.what,
                    fill, fillNodes, base, baseNodes, ratio);
        // Compares the number of nodes only, which guards against a fill that is fast because it
        // made less; differing texts or tags would not show here.
        if (fillNodes != baseNodes) {
            std::printf("  FAIL: the two fills made different trees\n");
            ok = false;
        }
        if (ratio > 2.0) {
            std::printf("  FAIL: FillTree takes more than twice the baseline's time\n");
            // A failure does not end the loop, so the remaining case is still measured and printed
            // before the program returns 1.
            ok = false;
        }
    }
    std::printf(ok ? "FillTree stays within 2x of the one-call baseline\n" : "FillTree is too slow\n");
    return ok ? 0 : 1;
}
