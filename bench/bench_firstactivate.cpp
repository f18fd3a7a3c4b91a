// Speed of the main window's first activation (from the databases' opening to the album page
// window's first-show Interval 60) on an album of 1,000 photos and on one of 100,000, in one
// run: no start-up work may grow with the collection, so the larger album must start in less
// than twice the time of the smaller one.

#include "StartSteps.h"
#include "BenchStart.h"

#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 9;

// photos spread over subjects of 100 files in albums of 100 subjects.
bool buildAlbum(Database &db, int photos, qint64 &middlePhotoID, qint64 &middleAlbumID, qint64 &middleSubjectID)
{
    db.beginTransaction();
    const int subjects = std::max(1, photos / 100);
    int photo = 0;
    qint64 albumID = 0;
    for (int s = 0; s < subjects; ++s) {
        const QString albumName = QStringLiteral("Album %1").arg(s / 100, 4, 10, QLatin1Char('0'));
        if (s % 100 == 0)
            albumID = addBenchAlbum(db, albumName);
        const qint64 subjectID =
            addBenchSubject(db, albumID, albumName, QStringLiteral("Subject %1").arg(s, 5, 10, QLatin1Char('0')));
        for (int p = 0; p < 100 && photo < photos; ++p, ++photo) {
            db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                      "PicDesc, Link_AdrID, SeqNo) VALUES (?, ?, ?, ?, ?, 1, ?, 0, ?)"),
                       {albumID, subjectID, QStringLiteral("img%1.jpg").arg(photo, 6, 10, QLatin1Char('0')),
                        toStoredValue(QDate(2000, 1, 1).addDays(photo % 3000)), toStoredValue(QTime(12, p % 60)),
                        QStringLiteral("notes %1").arg(photo), p + 1});
            if (photo == photos / 2) {
                middlePhotoID = db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
                middleAlbumID = albumID;
                middleSubjectID = subjectID;
            }
        }
    }
    db.commit();
    return true;
}

using Album = StartAlbum;

bool prepare(Album &album, int photos)
{
    album.photos = photos;
    if (!openBenchAlbum(album.folder))
        return false;
    SetSettingsFolder(album.settings.path());
    qint64 photoID = 0;
    qint64 albumID = 0;
    qint64 subjectID = 0;
    try {
        buildAlbum(*AlbumView.DbPhoto, photos, photoID, albumID, subjectID);
    } catch (const DbError &e) {
        return fail("building the album", e.description());
    }
    // The last exit left the view on the middle photo of its subject.
    saveStartPosition(albumID, subjectID, photoID);
    const qint64 stored = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM Photo")).toLongLong();
    if (stored != photos)
        return fail("building the album", QStringLiteral("%1 photos stored").arg(stored));
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    return true;
}

// One start on the album: the window's load, then the timed first activation.
double startOnce(Album &album, bool &ok)
{

    frmMain *main = makeMainWindow(album);
    QElapsedTimer timer;
    timer.start();
    RunFirstActivation(main);
    const double ms = double(timer.nsecsElapsed()) / 1e6;

    ok = pageShown();
    closeMainWindow(main);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Album small;
    Album large;
    QElapsedTimer build;
    build.start();
    if (!prepare(small, 1000) || !prepare(large, 100000))
        return 1;
    std::printf("albums of 1,000 and 100,000 photos built in %.1f s\n", build.elapsed() / 1000.0);

    bool ok = true;
    std::vector<double> smallTimes;
    std::vector<double> largeTimes;
    // Alternated, after one start each to warm the caches.
    bool runOk = true;
    startOnce(small, runOk);
    startOnce(large, runOk);
    for (int i = 0; i < kRuns; ++i) {
        smallTimes.push_back(startOnce(small, runOk));
        ok = ok && runOk;
        largeTimes.push_back(startOnce(large, runOk));
        ok = ok && runOk;
    }
    const double smallMs = median(smallTimes);
    const double largeMs = median(largeTimes);
    const double ratio = largeMs / smallMs;
    const bool pass = ok && ratio < 2.0;
    std::printf("FirstActivate to the page's Interval 60 (median of %d starts):\n", kRuns);
    std::printf("  1,000 photos    %8.2f ms\n", smallMs);
    std::printf("  100,000 photos  %8.2f ms\n", largeMs);
    std::printf("  ratio %.2f (limit 2)  %s\n", ratio, pass ? "ok" : "FAIL");
    if (!ok)
        std::printf("  a start did not end with the page window shown on the saved photo\n");
    return pass ? 0 : 1;
}
