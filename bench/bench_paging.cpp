// Speed of paging through an album page: albums of 1,000 and of 100,000 photos (subjects of
// 100 rows sharing one folder of 100 tiny real pictures), 8 per page, the outline shown, the
// page step and the loader's ticks fired back to back. The mean time from PageNext posted to
// the page end is measured near the start, the middle and the end of each album; paging must
// not grow with the album (goal: 100,000 / 1,000 <= 1.2).

#include "BenchAlbum.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"

#include <QApplication>
#include <QHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

// With MNEMORA_BENCH_PAINTS set: the paints each widget receives while the pages are timed.
struct PaintCount : QObject
{
    // Keyed by class, object name and parent, so widgets that give the same text share one count.
    QHash<QString, int> counts;
    // Returning false lets every event go on to its widget; the filter only counts.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QString name = QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName();
            if (watched->parent())
                name += QStringLiteral(" in ") + watched->parent()->objectName() + QLatin1Char('/')
                    + QString::fromLatin1(watched->parent()->metaObject()->className());
            // A scroll bar's container is unnamed: the view that owns it tells them apart.
            if (watched->parent() && watched->parent()->parent() && watched->parent()->objectName().startsWith(QLatin1String("qt_scrollarea")))
                name += QStringLiteral(" of ") + watched->parent()->parent()->objectName();
            ++counts[name];
        }
        return false;
    }
};

// Also the number of JPEG files made, so row p of each subject finds its file, and all subjects
// share the same hundred.
constexpr int kPerSubject = 100;
int kPages = 12; // pages timed at each spot (a second argument sets it)

// Emits the timeout directly, so no interval has to pass. A missing or disabled timer gives false,
// which is what ends the Timer2 loop below.
bool fire(QObject *form, const char *name)
{
    auto *timer = Control<FormTimer>(form, QLatin1String(name));
    if (!timer || !timer->isEnabled())
        return false;
    emit timer->timeout();
    return true;
}

// Mean milliseconds a page at each spot. A negative start marks a failed run, so callers test it
// before they use mean().
struct Spots
{
    double start = 0;
    double middle = 0;
    double end = 0;
    double mean() const { return (start + middle + end) / 3; }
};

// One album folder with `photos` rows; returns the mean page times, or a negative start on failure.
Spots run(int photos)
{
    Spots result;
    // The early returns carry this mark out; the first timed spot overwrites it.
    result.start = -1;
    QTemporaryDir tmp;
    if (!openBenchAlbum(tmp))
        return result;
    const QString folder = tmp.path() + QStringLiteral("/Pics");
    QDir().mkpath(folder);
    QImage tiny(8, 6, QImage::Format_RGB32);
    for (int i = 0; i < kPerSubject; ++i) {
        // 37 and 360 share no factor, so the hundred hues all differ: picture 9 gets 333, picture
        // 10 gets 370 % 360 = 10.
        tiny.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        tiny.save(folder + QStringLiteral("/t%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "JPG");
    }
    const int subjects = photos / kPerSubject;
    try {
        Database &db = *AlbumView.DbPhoto;
        // One transaction holds all the rows, and the commit comes only after the last subject.
        Transaction tx(db);
        const qint64 path = addBenchPath(db);
        qint64 album = 0;
        QString albumName;
        for (int s = 0; s < subjects; ++s) {
            // A new album row starts every 100 subjects, that is 10,000 photos: 1,000 photos fit
            // in "Album 001", 100,000 make ten albums.
            if (s % 100 == 0) {
                albumName = QStringLiteral("Album %1").arg(s / 100 + 1, 3, 10, QLatin1Char('0'));
                album = addBenchAlbum(db, albumName);
            }
            const qint64 subject = addBenchSubject(db, album, albumName,
                                                   QStringLiteral("Subject %1").arg(s + 1, 4, 10, QLatin1Char('0')));
            for (int p = 0; p < kPerSubject; ++p)
                addBenchPhoto(db, album, subject, QStringLiteral("t%1.jpg").arg(p, 3, 10, QLatin1Char('0')), path, p + 1);
        }
        tx.commit();
    } catch (const DbError &e) {
        fail("rows", e.description());
        return result;
    }

    PhotoPos &pos = AlbumView.Pos;
    // AlbumView outlives a run, so the position is reset here; otherwise the second album would
    // start from where the first one ended.
    pos = PhotoPos();
    pos.SelLevel = QStringLiteral("C");
    pos.VwFitting = 1;
    pos.GridPerPage = 8;
    AlbumView.ImgColorMode = 2;
    AlbumView.PresetCell = -1;
    AlbumView.XMargin = 3000;
    qint16 status = 0;
    (void)get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    // The result of NavOpen is dropped above; it is this move to the first row that decides
    // whether the run goes on.
    const StepResult first = get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    status = qint16(first.number());
    if (status != 0) {
        fail("navigator", first.text());
        return result;
    }
    // Page and photo bookmarks all start on the row NavFirst reached.
    PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
    PageRows().BmPhoto = PageRows().BmPhotoPage;
    PageRows().BmAlbum = PageRows().BmAlbumPage;

    {
        // The inner scope destroys the window before the record sets are released and the
        // databases closed.
        frmMain main;
        MainForm = &main;
        main.setFirstTimeMDI(false);
        main.resize(1920, 1080);
        main.show();
        auto *page = qobject_cast<frmPhoto *>(NewAlbumPageWindow());
        QMdiSubWindow *sub = main.mdiArea()->addSubWindow(page, Qt::FramelessWindowHint);
        PhotoForm = page;
        PendingMainAction = -99;
        main.FitPhotoWindow();
        PendingMainAction = 0;
        sub->show();
        QApplication::processEvents();
        Control<QTreeWidget>(page, QStringLiteral("tvPhoto_0"))->show();
        Control<QTreeWidget>(page, QStringLiteral("tvPhoto_1"))->show();
        // The outline follows every subject the pages pass.
        page->OutlineKey = QStringLiteral("S");

        PaintCount paints;
        if (qEnvironmentVariableIsSet("MNEMORA_BENCH_PAINTS"))
            qApp->installEventFilter(&paints);
        // Turns count pages and returns the mean time in ms. Painting counts too, since
        // processEvents runs before the clock is read.
        const auto pages = [&](int count) {
            QElapsedTimer clock;
            clock.start();
            for (int i = 0; i < count; ++i) {
                // Set again for each page, before Timer1 is fired. pos refers to AlbumView.Pos, so
                // the command is placed in the shared state and not in a copy.
                pos.PageCmd = 3;
                Control<FormTimer>(page, QStringLiteral("Timer1"))->setInterval(1);
                // Needed because fire() refuses a disabled timer.
                Control<FormTimer>(page, QStringLiteral("Timer1"))->setEnabled(true);
                fire(page, "Timer1");
                // Drains the loader without waiting: Timer2 is fired until it is found disabled.
                while (fire(page, "Timer2")) {
                }
                QApplication::processEvents();
            }
            // Nanoseconds to ms, then per page: 600,000,000 ns over 12 pages is 600 ms, or 50 ms
            // each.
            return double(clock.nsecsElapsed()) / 1e6 / count;
        };
        // Walks from the first row one record at a time, then moves the page bookmarks there. The
        // walk grows with the row but is never timed, as the clock starts inside pages().
        const auto goTo = [&](int row) {
            status = qint16(get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
            for (int i = 0; i < row; ++i)
                status = qint16(get_PhotoRecFiltered(NavNext, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
            PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
            PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
            pages(1); // settles the page there
        };
        // Room for the untimed page goTo turns, the timed ones and one more. With 12 pages it is
        // 14 * 8 = 112 rows, so in 100,000 photos the last spot starts at row 99,888; 13 steps of
        // eight lead to 99,992, the last full page.
        const int span = (kPages + 2) * 8;
        goTo(0);
        result.start = pages(kPages);
        goTo(photos / 2);
        result.middle = pages(kPages);
        goTo(photos - span);
        result.end = pages(kPages);
        // Taken off before the page closes, so closing adds no counts. If the filter was never
        // installed, Qt ignores this and the list below stays empty.
        qApp->removeEventFilter(&paints);
        // The count comes first in the pair, so the descending sort puts the most painted widgets
        // on top.
        QList<std::pair<int, QString>> most;
        for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
            most.append({it.value(), it.key()});
        std::sort(most.begin(), most.end(), std::greater<>());
        for (int i = 0; i < std::min<qsizetype>(most.size(), 24); ++i)
            std::printf("  paints %6d %s\n", most.at(i).first, qPrintable(most.at(i).second));
        page->close();
        // Both globals point at windows of this scope and must not outlast them.
        PhotoForm = nullptr;
        MainForm = nullptr;
    }
    // The record sets are let go before their databases close.
    PageRows().RsPhoto.reset();
    PageRows().RsAlbum.reset();
    qint16 errNo = 0;
    QString errMsg;
    CloseDatabases(errNo, errMsg);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is built, which picks the platform then. A value already
    // given is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    SetSettingsFolder(settings.path());
    // 1,440 twips to the inch at 96 pixels to the inch.
    TwipsPerPixel = 15;
    // One album size alone (for a profile of it): bench_paging <photos> [<pages at each spot>].
    if (argc > 2)
        kPages = std::max(QString::fromLocal8Bit(argv[2]).toInt(), 1);
    if (argc > 1) {
        // Text that is no number reads as 0 and is raised to the least size, 200 photos.
        const int photos = std::max(QString::fromLocal8Bit(argv[1]).toInt(), kPerSubject * 2);
        const Spots only = run(photos);
        std::printf("%10d %10.2f %10.2f %10.2f %10.2f\n", photos, only.start, only.middle, only.end, only.mean());
        return only.start < 0 ? 1 : 0;
    }
    std::printf("Cores: %d\n", QThread::idealThreadCount());
    std::printf("8 per page, outline shown, ticks back to back; mean ms from PageNext posted to the page end\n\n");
    std::printf("%10s %10s %10s %10s %10s\n", "photos", "start", "middle", "end", "mean");
    const Spots small = run(1000);
    if (small.start < 0)
        return 1;
    std::printf("%10d %10.2f %10.2f %10.2f %10.2f\n", 1000, small.start, small.middle, small.end, small.mean());
    // Shows the first row before the long run even when the output is buffered.
    std::fflush(stdout);
    const Spots large = run(100000);
    if (large.start < 0)
        return 1;
    std::printf("%10d %10.2f %10.2f %10.2f %10.2f\n", 100000, large.start, large.middle, large.end, large.mean());
    std::printf("\n100,000 / 1,000: %.2f (goal <= 1.2: paging does not grow with the album)\n",
                large.mean() / small.mean());
    // The goal is printed, not enforced: a ratio above 1.2 still exits with 0.
    return 0;
}
