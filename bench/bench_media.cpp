// Movie playing against GStreamer on its own, in one run (ratios, so a loaded machine weighs on
// both sides alike):
// Leaves out: the disk (the movies come from the page cache), a sound server (sound goes
// nowhere), and, for the bare cell, the album page (its step, loader and painting: timed apart
// as the page shows it).
//  - loading a 1080p phone movie to its first frame painted in a cell, against a bare player
//    doing the same work: a bare playbin converting and scaling into an appsink, its frame copied
//    and painted in a widget of the cell's picture area's size, quiet and beside a busy loop on
//    every core (at most 1.3x; the ratio against a bare playbin with fake sinks to its first
//    video buffer is printed beside it);
//  - CPU time while that movie plays 10 s in a cell of a four-a-page album page, against a bare
//    pipeline that decodes and scales it to the same size into fake sinks (at most 1.3x);
//  - the window's longest stretch without an event-loop turn while a 4K movie plays, and over
//    200 switches between a sound, a movie and a tune on an album page of one, each a page step
//    as the N key posts it (rounds taking turns quiet and beside a busy loop on every core, the
//    ratio to the goal with its median and spread): under 50 ms each on a quiet machine, and
//    under 100 ms again beside a busy loop on every core. For each, the window thread's own
//    processor time inside that stretch says which part is ours: the rest it waited for a core;
//  - memory and threads over 10 visits to a page of 8 HD movies, each left for a page of one
//    sound: after the last visit within 10 % of after the first, and no thread more.
//  - memory while movies play and after they go ("memory", run alone, quiet and beside a busy
//    loop on every core): the most the process holds while a page of 8 HD movies plays, and 4 s
//    after leaving it (with its threads); a full-screen show at 6 a page over 5 HD movies and a
//    4K one; a full-screen saver showing those movies one after the other; for each the least
//    and the most held. Goal: under 500 MB while shown, near rest again after the page.
// With the arguments "album <album folder> <settings folder>" it lays down an album there for a
// trial of the real program (eight 1080p phone movies and a 4K one in one subject, the start
// placed on it) and ends.
// With the argument "visits" only the visits are run, with "stretches" only the stretches, with
// "first" only the first, with "memory" only the memory. The program's own memory policy is set as
// its main() sets it.
// Sound goes nowhere on both sides (the sound server is pointed away), so both sides time
// their sound on the clock alike.

#include "BenchPage.h"
#include "BenchTools.h"

#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/base/FreedMemory.h"
#include "platform/base/Settings.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool makeMovie(const QString &path, QSize size, int seconds)
{
    const QString description =
        QStringLiteral("-q videotestsrc num-buffers=%1 pattern=smpte horizontal-speed=8 "
                       "! video/x-raw,format=I420,width=%2,height=%3,framerate=30/1 "
                       "! x264enc speed-preset=superfast key-int-max=60 bitrate=%4 ! video/x-h264,profile=high ! h264parse "
                       "! queue ! mux. audiotestsrc num-buffers=%5 samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 "
                       "! audioconvert ! voaacenc ! aacparse ! queue ! mux. mp4mux name=mux ! filesink location=%6")
            .arg(30 * seconds)
            .arg(size.width())
            .arg(size.height())
            .arg(size.width() >= 3840 ? 40000 : 12000)
            .arg(48000 * seconds / 1024)
            .arg(path);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), QProcess::splitCommand(description));
    return gst.waitForFinished(600000) && gst.exitCode() == 0 && QFileInfo(path).size() > 0;
}

double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs the event loop for ms milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Bare
{
    GstElement *pipeline = nullptr;
    QElapsedTimer clock;
    qint64 firstNs = -1;
};

void onHandoff(GstElement *, GstBuffer *, GstPad *, gpointer data)
{
    auto *bare = static_cast<Bare *>(data);
    if (bare->firstNs < 0)
        bare->firstNs = bare->clock.nsecsElapsed();
}

// A bare pipeline: started, run until its first video buffer (or for runMs), then ended.
// Returns the milliseconds to the first buffer.
double runBare(const QString &description, int runMs)
{
    Bare bare;
    GError *error = nullptr;
    bare.clock.start();
    bare.pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!bare.pipeline) {
        std::fprintf(stderr, "bare pipeline: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return -1;
    }
    GstElement *video = gst_bin_get_by_name(GST_BIN(bare.pipeline), "v");
    if (!video) {
        g_object_get(bare.pipeline, "video-sink", &video, nullptr);
    }
    g_object_set(video, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(video, "handoff", G_CALLBACK(onHandoff), &bare);
    gst_object_unref(video);
    gst_element_set_state(bare.pipeline, GST_STATE_PLAYING);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 30000 && (runMs > 0 ? wait.elapsed() < runMs : bare.firstNs < 0))
        QThread::msleep(1);
    gst_element_set_state(bare.pipeline, GST_STATE_NULL);
    gst_object_unref(bare.pipeline);
    return bare.firstNs / 1e6;
}

// The bare player's picture: the last frame, scaled into the widget keeping its ratio, on
// black, as the program's picture area paints it.
class BareArea : public QWidget
{
public:
    QImage frame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (frame.isNull())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame);
    }
};

// A streaming thread: the bare player's frame, copied out of its sample and handed to the
// window's thread, which paints it at once.
GstFlowReturn bareFrame(GstSample *sample, BareArea *area)
{
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstCaps *caps = gst_sample_get_caps(sample);
    QImage image;
    if (buffer && caps && gst_video_info_from_caps(&info, caps)) {
        GstVideoFrame mapped;
        if (gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
            const int width = GST_VIDEO_FRAME_WIDTH(&mapped);
            const int height = GST_VIDEO_FRAME_HEIGHT(&mapped);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
            const auto *data = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
            image = QImage(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), data + qsizetype(y) * stride, std::min(stride, width * 4));
            gst_video_frame_unmap(&mapped);
        }
    }
    gst_sample_unref(sample);
    if (!image.isNull())
        QMetaObject::invokeMethod(area, [area, image] {
            if (!area->frame.isNull())
                return;
            area->frame = image;
            area->repaint();
        }, Qt::QueuedConnection);
    return GST_FLOW_OK;
}

// A bare player of the movie: a playbin (its video as decoded, sound to a fake sink on the
// clock) converting and scaling into an appsink, its first frame copied and painted in `area`.
// Returns the milliseconds to that painting.
double runBarePainted(const QString &uri, BareArea *area)
{
    area->frame = QImage();
    QElapsedTimer clock;
    clock.start();
    GstElement *playbin = gst_element_factory_make("playbin", nullptr);
    GError *error = nullptr;
    GstElement *video = gst_parse_bin_from_description(
        QStringLiteral("videoconvertscale add-borders=false ! video/x-raw,format=BGRx,width=[1,%1],height=[1,%2],"
                       "pixel-aspect-ratio=1/1 ! appsink name=frames max-buffers=1 drop=true sync=true")
            .arg(area->width())
            .arg(area->height())
            .toUtf8()
            .constData(),
        TRUE, &error);
    if (!playbin || !video) {
        std::fprintf(stderr, "bare player: %s\n", error ? error->message : "no playbin");
        g_clear_error(&error);
        return -1;
    }
    GstElement *sink = gst_bin_get_by_name(GST_BIN(video), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = [](GstAppSink *s, gpointer a) {
        return bareFrame(gst_app_sink_pull_preroll(s), static_cast<BareArea *>(a));
    };
    callbacks.new_sample = [](GstAppSink *s, gpointer a) {
        return bareFrame(gst_app_sink_pull_sample(s), static_cast<BareArea *>(a));
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, area, nullptr);
    gst_object_unref(sink);
    GstElement *audio = gst_element_factory_make("fakesink", nullptr);
    g_object_set(audio, "sync", TRUE, nullptr);
    // Video, sound, software volume, the video as decoded: as the program's own playbin.
    g_object_set(playbin, "uri", uri.toUtf8().constData(), "flags", guint((1u << 0) | (1u << 1) | (1u << 4) | (1u << 6)),
                 "video-sink", video, "audio-sink", audio, nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    double painted = -1;
    while (clock.elapsed() < 30000 && area->frame.isNull())
        spin(1);
    if (!area->frame.isNull())
        painted = clock.nsecsElapsed() / 1e6;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    spin(50); // a frame posted late lands before the next round
    return painted;
}

// The calling thread's own processor time, ns.
qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The window's longest stretch without an event-loop turn, with the window thread's own
// processor time inside it.
class StretchWatch
{
public:
    StretchWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    }
    void start()
    {
        m_longest = m_longestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_timer.start();
    }
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_last = now;
        m_lastCpu = cpu;
    }
    void stop()
    {
        turn();
        m_timer.stop();
    }
    qint64 longestMs() const { return m_longest / 1000000; }
    double ownMs() const { return m_longestCpu / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
};

int threadCount()
{
    return int(statusKb("Threads:"));
}

// The value at fraction q (0 to 1) of the sorted values.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * (v.size() - 1) + 0.5))];
}

// The first frame painted in a cell, against a bare player that converts, scales, copies and
// paints its first frame in a widget of the cell's picture area's size: rounds taking turns
// (ours, then bare), so that the machine's other load weighs on both alike. A bare playbin with
// fake sinks to its first video buffer is timed too, for the ratio measured before. True when
// the median of the rounds' ratios against the bare player is within 1.3.
bool firstFrame(MediaView *cell, const QString &movie, const QString &uri, bool busy)
{
    std::unique_ptr<BusyCores> load;
    if (busy)
        load = std::make_unique<BusyCores>();
    const QWidget *pictureArea = cell->findChild<QWidget *>(QStringLiteral("pictureArea"));
    if (!pictureArea) {
        std::fprintf(stderr, "the cell has no widget named pictureArea\n");
        return false;
    }
    BareArea bareArea;
    bareArea.setAttribute(Qt::WA_OpaquePaintEvent);
    bareArea.resize(pictureArea->size());
    bareArea.show();
    spin(100);
    constexpr int kRounds = 15;
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> fake;
    std::vector<double> ratios;
    std::vector<double> fakeRatios;
    for (int round = 0; round < kRounds; ++round) {
        cell->setFileName(QString());
        MediaPlayer::drainWorker(10000);
        spin(100);
        QElapsedTimer clock;
        clock.start();
        double painted = -1;
        QMetaObject::Connection c = QObject::connect(cell, &MediaView::frameShown, [&] {
            if (painted < 0) {
                cell->repaint();
                painted = clock.nsecsElapsed() / 1e6;
            }
        });
        cell->setFileName(movie);
        while (painted < 0 && clock.elapsed() < 30000)
            spin(1);
        QObject::disconnect(c);
        cell->setFileName(QString());
        MediaPlayer::drainWorker(10000);
        spin(100);
        ours.push_back(painted);
        bare.push_back(runBarePainted(uri, &bareArea));
        spin(100);
        fake.push_back(runBare(QStringLiteral("playbin uri=%1 video-sink=fakesink audio-sink=fakesink").arg(uri), 0));
        ratios.push_back(ours.back() / bare.back());
        fakeRatios.push_back(ours.back() / fake.back());
    }
    const double ratio = median(ratios);
    const char *where = busy ? "beside a busy loop on every core" : "quiet";
    std::printf("load to first frame painted, %s: ours %.1f ms, bare player (playbin, convert and scale into an appsink, "
                "copied and painted in a %dx%d widget) %.1f ms (medians of %d rounds taking turns): %.2fx, middle half "
                "of the rounds' ratios %.2f-%.2fx (median of the rounds' ratios; at most 1.3x) %s\n",
                where, median(ours), pictureArea->width(), pictureArea->height(), median(bare), kRounds, ratio,
                quantile(ratios, 0.25), quantile(ratios, 0.75), ratio <= 1.3 ? "ok" : "OVER");
    std::printf("  against a bare playbin with fake sinks to its first video buffer (%.1f ms): %.2fx, middle half "
                "%.2f-%.2fx\n",
                median(fake), median(fakeRatios), quantile(fakeRatios, 0.25), quantile(fakeRatios, 0.75));
    std::fflush(stdout);
    return ratio <= 1.3;
}

// The first paint of a page's player's picture area showing a frame.
class FramePainted : public QObject
{
public:
    explicit FramePainted(QWidget *page)
        : m_page(page)
    {
    }
    QElapsedTimer clock;
    double paintedMs = -1;
    QSize areaSize;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (paintedMs >= 0 || event->type() != QEvent::Paint || watched->objectName() != QLatin1String("pictureArea"))
            return false;
        auto *player = qobject_cast<MediaView *>(watched->parent());
        if (!player || player->lastFrame().isNull() || !m_page->isAncestorOf(player))
            return false;
        paintedMs = clock.nsecsElapsed() / 1e6;
        areaSize = static_cast<QWidget *>(watched)->size();
        return false;
    }

private:
    QWidget *m_page;
};

// An album of the three tunes in turn, shown a page of one: each switch is a page step posted as
// the N key posts it, and the loader's tick (on its own timer) shows the next file in the page's
// cell, as a user pages through sounds and movies.
class TunePages
{
public:
    bool open(const QStringList &tunes)
    {
        if (!m_settings.isValid() || !openBenchAlbum(m_album))
            return false;
        SetSettingsFolder(m_settings.path());
        TwipsPerPixel = 15;
        const QString folder = m_album.path() + QStringLiteral("/Pics");
        QDir().mkpath(folder);
        // A name of its own for each row (a subject names a file once), the same few files.
        QStringList names;
        for (int i = 0; i < kSwitches + 2; ++i) {
            const QString tune = tunes.at(i % tunes.size());
            const QString name = QStringLiteral("t%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QFileInfo(tune).suffix());
            const QString to = folder + QLatin1Char('/') + name;
            if (::link(QFile::encodeName(tune).constData(), QFile::encodeName(to).constData()) != 0 && !QFile::copy(tune, to))
                return false;
            names << name;
        }
        if (!addBenchSubjectOfFiles(names))
            return false;
        PhotoPos &pos = AlbumView.Pos;
        pos.VwFitting = 1;
        pos.GridPerPage = 1;
        AlbumView.PresetCell = -1;
        if (!openBenchSubject())
            return false;
        m_page = showBenchPage(m_main, QSize(960, 760));
        if (!m_page)
            return false;
        (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        PageRows().BmPhotoPage = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbumPage = PageRows().RsAlbum->bookmark();
        postPageStep(m_page, 2);
        spin(500);
        return true;
    }
    ~TunePages()
    {
        if (m_page)
            m_page->close();
        PhotoForm = nullptr;
        MainForm = nullptr;
    }

    // kSwitches page steps forward, a varied pause after each; the watch sees every turn.
    // Returns how many files the cell showed on the way.
    int switchAll(StretchWatch &watch)
    {
        int shown = 0;
        QString last;
        watch.start();
        for (int i = 0; i < kSwitches; ++i) {
            postPageStep(m_page, 3);
            watch.turn();
            spin(i % 40);
            const QString now = PageModel().cellLoaded(0) ? PageModel().cell(0).PicName.raw() : QString();
            if (!now.isEmpty() && now != last)
                ++shown;
            last = now;
        }
        spin(300);
        watch.stop();
        postPageStep(m_page, 2); // back to the start, for the next round
        spin(300);
        MediaPlayer::drainWorker(20000);
        return shown;
    }

    // From the page of the first file (a sound) one page step on to the movie after it, as the
    // N key posts it: the milliseconds until the page's own player has painted the movie's first
    // frame (-1 when it did not within 30 s); the picture area's size goes to area.
    double stepToMovie(QSize *area)
    {
        postPageStep(m_page, 2);
        spin(300);
        MediaPlayer::drainWorker(20000);
        spin(100);
        FramePainted watch(m_page);
        qApp->installEventFilter(&watch);
        watch.clock.start();
        postPageStep(m_page, 3);
        while (watch.paintedMs < 0 && watch.clock.elapsed() < 30000)
            spin(1);
        qApp->removeEventFilter(&watch);
        if (area)
            *area = watch.areaSize;
        const double painted = watch.paintedMs;
        postPageStep(m_page, 2); // back to the sound, the movie let go
        spin(300);
        MediaPlayer::drainWorker(20000);
        return painted;
    }

    static constexpr int kSwitches = 200;
    static constexpr int kRounds = 3;

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_album;
    frmMain m_main;
    frmPhoto *m_page = nullptr;
};

} // namespace

// Samples this process's resident memory while it lives: the least and the most seen.
class MemorySampler
{
public:
    MemorySampler()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { take(); });
        take();
        m_timer.start();
    }
    void take()
    {
        const qint64 kb = statusKb("VmRSS:");
        m_least = m_least < 0 ? kb : std::min(m_least, kb);
        m_most = std::max(m_most, kb);
    }
    double leastMb() const { return m_least / 1024.0; }
    double mostMb() const { return m_most / 1024.0; }

private:
    QTimer m_timer;
    qint64 m_least = -1;
    qint64 m_most = 0;
};

// A window of views laid out as a grid of columns x rows over size.
std::vector<MediaView *> viewGrid(QWidget &window, QSize size, int columns, int rows)
{
    window.resize(size);
    std::vector<MediaView *> views;
    const int w = size.width() / columns;
    const int h = size.height() / rows;
    for (int i = 0; i < columns * rows; ++i) {
        auto *view = new MediaView(&window);
        view->setShowControls(false);
        view->setGeometry((i % columns) * w + 5, (i / columns) * h + 5, w - 10, h - 10);
        views.push_back(view);
    }
    window.show();
    return views;
}

void leaveAll(const std::vector<MediaView *> &views)
{
    for (MediaView *view : views)
        view->setFileName(QString());
    MediaPlayer::drainWorker(20000);
}

// The memory figures of a page of movies, a show and a saver, quiet and beside a busy loop on
// every core; true when each is under its goal.
bool memoryFigures(const QString &movie, const QString &uhd)
{
    bool ok = true;
    {
        // The media framework started and its plugins loaded, as after any first movie.
        QWidget window;
        const std::vector<MediaView *> views = viewGrid(window, QSize(640, 480), 1, 1);
        views.front()->setFileName(movie);
        spin(2000);
        leaveAll(views);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    spin(3000);
    std::printf("at rest after a first movie: %.1f MB, %d threads\n", statusKb("VmRSS:") / 1024.0, threadCount());
    for (const bool busy : {false, true}) {
        const char *where = busy ? "beside a busy loop on every core" : "quiet";
        std::unique_ptr<BusyCores> load;
        if (busy)
            load = std::make_unique<BusyCores>();
        spin(3000);
        const qint64 restKb = statusKb("VmRSS:");
        const int restThreads = threadCount();
        {
            // A page of eight HD movies, 10 s, then left.
            QWidget window;
            const std::vector<MediaView *> views = viewGrid(window, QSize(960, 760), 4, 2);
            MemorySampler shown;
            for (MediaView *view : views)
                view->setFileName(movie);
            spin(10000);
            leaveAll(views);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            spin(4000);
            const double afterMb = statusKb("VmRSS:") / 1024.0;
            const int afterThreads = threadCount();
            const bool pageOk = shown.mostMb() < 500 && afterMb < restKb / 1024.0 + 60 && afterThreads <= restThreads + 2;
            std::printf("page of 8 HD movies, %s: at most %.1f MB while shown; 4 s after leaving it %.1f MB and %d "
                        "threads (at rest before it %.1f MB and %d threads) %s\n",
                        where, shown.mostMb(), afterMb, afterThreads, restKb / 1024.0, restThreads, pageOk ? "ok" : "OVER");
            ok = ok && pageOk;
        }
        {
            // The full-screen show at 6 a page: five HD movies and a 4K one, 12 s.
            QWidget window;
            const std::vector<MediaView *> views = viewGrid(window, QSize(1920, 1080), 3, 2);
            MemorySampler shown;
            for (std::size_t i = 0; i < views.size(); ++i)
                views[i]->setFileName(i == 2 ? uhd : movie);
            spin(12000);
            leaveAll(views);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            spin(3000);
            std::printf("full-screen show at 6 a page (5 HD movies, one 4K), %s: at most %.1f MB (under 500) %s\n", where,
                        shown.mostMb(), shown.mostMb() < 500 ? "ok" : "OVER");
            ok = ok && shown.mostMb() < 500;
        }
        {
            // The saver over the same movies: one at a time, full screen, 6 s each.
            QWidget window;
            const std::vector<MediaView *> views = viewGrid(window, QSize(1920, 1080), 1, 1);
            MemorySampler shown;
            for (const QString &file : {movie, uhd, movie, uhd}) {
                views.front()->setFileName(file);
                spin(6000);
            }
            leaveAll(views);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            spin(3000);
            std::printf("full-screen saver over HD and 4K movies, %s: between %.1f and %.1f MB (under 500) %s\n", where,
                        shown.leastMb(), shown.mostMb(), shown.mostMb() < 500 ? "ok" : "OVER");
            ok = ok && shown.mostMb() < 500;
        }
    }
    return ok;
}

int main(int argc, char **argv)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
    // The program's own memory policy, as its main() sets it.
    ApplyMemoryPolicy();


    QApplication app(argc, argv);
    // "visits": only the ten visits to a page of movies.
    const bool visitsOnly = argc > 1 && qstrcmp(argv[1], "visits") == 0;
    // "stretches": only the window's longest stretches.
    const bool stretchesOnly = argc > 1 && qstrcmp(argv[1], "stretches") == 0;
    // "first": only the first frame, quiet and beside busy loops.
    const bool firstOnly = argc > 1 && qstrcmp(argv[1], "first") == 0;
    // "memory": only the memory of movies shown.
    const bool memoryOnly = argc > 1 && qstrcmp(argv[1], "memory") == 0;
    const bool albumOnly = argc > 3 && qstrcmp(argv[1], "album") == 0;
    bool firstOk = true;
    gst_init(nullptr, nullptr);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("phone-1080p.mp4"));
    const QString uhd = dir.filePath(QStringLiteral("phone-2160p.mp4"));
    std::printf("making a 1080p and a 4K phone movie...\n");
    std::fflush(stdout);
    if (!makeMovie(movie, QSize(1920, 1080), 14)
        || (!visitsOnly && !firstOnly && !makeMovie(uhd, QSize(3840, 2160), memoryOnly || albumOnly ? 14 : 8))) {
        std::fprintf(stderr, "cannot make the movies (gst-launch-1.0, x264enc, voaacenc)\n");
        return 1;
    }
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(movie).toEncoded());
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    QProcess::execute(QStringLiteral("gst-launch-1.0"),
                      QProcess::splitCommand(QStringLiteral("-q audiotestsrc num-buffers=200 ! audioconvert ! wavenc ! "
                                                            "filesink location=%1")
                                                 .arg(wav)));
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    QProcess::execute(QStringLiteral("gst-launch-1.0"),
                      QProcess::splitCommand(QStringLiteral("-q audiotestsrc num-buffers=200 ! audioconvert ! lamemp3enc ! "
                                                            "filesink location=%1")
                                                 .arg(mp3)));

    QWidget page;
    page.resize(960, 760);
    auto *cell = new MediaView(&page);
    cell->setGeometry(10, 10, 460, 360);
    page.show();
    spin(200);

    if (albumOnly) {
        // An album for the real program: the movies in Pics/ of the album folder.
        AlbumDir = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(AlbumDir);
        SetSettingsFolder(QString::fromLocal8Bit(argv[3]));
        QString reason;
        qint16 errNo = 0;
        QString errMsg;
        DBName = QStringLiteral("PhotoDB.mdb");
        TempDir = AlbumDir + QLatin1Char('/');
        if (!LayDownDatabases(AlbumDir, reason))
            return fail("LayDownDatabases", reason), 1;
        OpenDatabases(errNo, errMsg);
        if (errNo != 0)
            return fail("OpenDatabases", errMsg), 1;
        QStringList names;
        QDir().mkpath(AlbumDir + QStringLiteral("/Pics"));
        for (int i = 0; i < 9; ++i) {
            const QString name = QStringLiteral("movie%1.mp4").arg(i + 1);
            if (!QFile::copy(i == 8 ? uhd : movie, AlbumDir + QStringLiteral("/Pics/") + name))
                return fail("copy", name), 1;
            names << name;
        }
        qint64 albumID = 0;
        qint64 subjectID = 0;
        if (!addBenchSubjectOfFiles(names, &albumID, &subjectID))
            return 1;
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), QStringLiteral("S"));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QString::number(albumID));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QString::number(subjectID));
        CloseDatabases(errNo, errMsg);
        std::printf("album laid down in %s\n", argv[2]);
        return 0;
    }
    if (memoryOnly) {
        cell->setFileName(QString());
        return memoryFigures(movie, uhd) ? 0 : 1;
    }

    bool stretchesOk = true;
    if (!visitsOnly && !stretchesOnly) {
        // 1. Load to first frame painted, against a bare player painting its first frame: rounds
        // taking turns, quiet and then beside a busy loop on every core.
        for (const bool busy : {false, true}) {
            if (!firstFrame(cell, movie, uri, busy))
                firstOk = false;
        }
        // 1b. The same movie's first frame as the album page shows it: a page step from a sound
        // to the movie (the page's loader, the cell's player made and fitted, the page's own
        // painting), against the bare player painting into a widget of the page's picture area.
        {
            TunePages pages;
            if (!pages.open({mp3, movie, wav})) {
                std::fprintf(stderr, "cannot open the album page of tunes\n");
                return 1;
            }
            for (const bool busy : {false, true}) {
                std::unique_ptr<BusyCores> load;
                if (busy)
                    load = std::make_unique<BusyCores>();
                constexpr int kPageRounds = 9;
                std::vector<double> ours, bare, ratios;
                QSize area;
                // One window for the bare player, shown once: its first showing is not the movie's.
                BareArea bareArea;
                bareArea.setAttribute(Qt::WA_OpaquePaintEvent);
                for (int round = 0; round < kPageRounds; ++round) {
                    ours.push_back(pages.stepToMovie(&area));
                    if (round == 0) {
                        bareArea.resize(area.isEmpty() ? QSize(640, 480) : area);
                        bareArea.move(970, 0); // beside the page, covering none of it
                        bareArea.show();
                        spin(300);
                    }
                    spin(100);
                    bare.push_back(runBarePainted(uri, &bareArea));
                    ratios.push_back(ours.back() / bare.back());
                }
                const double ratio = median(ratios);
                std::printf("first frame as the page shows it (page step from a sound to the movie), %s: ours %.1f ms, bare "
                            "player painting a %dx%d widget %.1f ms (medians of %d rounds): %.2fx, middle half %.2f-%.2fx "
                            "(at most 1.3x) %s\n",
                            busy ? "beside a busy loop on every core" : "quiet", median(ours), area.width(), area.height(),
                            median(bare), kPageRounds, ratio, quantile(ratios, 0.25), quantile(ratios, 0.75),
                            ratio <= 1.3 ? "ok" : "OVER");
                std::fflush(stdout);
                firstOk = firstOk && ratio <= 1.3;
            }
        }
        PageRows().RsAlbum.reset();
        PageRows().RsPhoto.reset();
        {
            qint16 status = 0;
            QString message;
            CloseDatabases(status, message);
        }
        if (firstOnly)
            return firstOk ? 0 : 1;

        // 2. CPU while playing 10 s in the cell, against a bare decode-and-scale to the same size.
        cell->setFileName(movie);
        spin(1000); // past the start
        const QSize frameSize = cell->lastFrame().size();
        double before = cpuSeconds();
        spin(10000);
        const double oursCpu = cpuSeconds() - before;
        cell->setFileName(QString());
        MediaPlayer::drainWorker(10000);
        spin(200);
        const QString decode =
            QStringLiteral("filesrc location=\"%1\" ! decodebin name=d d. ! queue ! videoconvert ! videoscale ! videoconvert "
                           "! video/x-raw,format=BGRx,width=%2,height=%3 ! fakesink name=v sync=true "
                           "d. ! queue ! audioconvert ! audioresample ! fakesink sync=true")
                .arg(movie)
                .arg(frameSize.width())
                .arg(frameSize.height());
        // The same start: a second of playing before the measured ten.
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(decode.toUtf8().constData(), &error);
        if (!pipeline) {
            std::fprintf(stderr, "bare decode: %s\n", error ? error->message : "?");
            return 1;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        QThread::msleep(1000);
        before = cpuSeconds();
        QThread::msleep(10000);
        const double bareCpu = cpuSeconds() - before;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        const double cpuRatio = oursCpu / bareCpu;
        std::printf("CPU over 10 s of a 1080p movie in a %dx%d cell: ours %.2f s, bare decode and scale %.2f s: %.2fx "
                    "(at most 1.3x) %s\n",
                    frameSize.width(), frameSize.height(), oursCpu, bareCpu, cpuRatio, cpuRatio <= 1.3 ? "ok" : "OVER");

    }
    if (!visitsOnly) {
        // 3. The window's longest stretch while a 4K movie plays full screen size, and over 200
        // switches, on a quiet machine and beside a busy loop on every core.
        const QStringList tunes{mp3, movie, wav};
        for (const bool busy : {false, true}) {
            const qint64 limit = busy ? 100 : 50;
            const char *where = busy ? "beside a busy loop on every core" : "quiet";
            std::unique_ptr<BusyCores> load;
            if (busy)
                load = std::make_unique<BusyCores>();
            StretchWatch watch;
            auto *screen = new MediaView;
            screen->resize(1920, 1080);
            screen->show();
            spin(300); // the window's own first painting is not the movie's
            watch.start();
            screen->setFileName(uhd);
            spin(7000);
            screen->setFileName(QString());
            watch.stop();
            delete screen;
            MediaPlayer::drainWorker(20000);
            std::printf("longest stretch without an event-loop turn while a 4K movie plays, %s: %lld ms, %.1f ms of it the "
                        "window thread's own work (under %lld ms) %s\n",
                        where, watch.longestMs(), watch.ownMs(), limit, watch.longestMs() < limit ? "ok" : "OVER");
            stretchesOk = stretchesOk && watch.longestMs() < limit;

        }
        // Switching between a sound, a movie and a tune through the page step, rounds taking
        // turns quiet and beside a busy loop on every core: the longest stretch against its goal.
        TunePages pages;
        if (!pages.open(tunes)) {
            std::fprintf(stderr, "cannot open the album page of tunes\n");
            return 1;
        }
        std::vector<double> ratios[2];
        for (int round = 0; round < TunePages::kRounds; ++round) {
            for (const bool busy : {false, true}) {
                const qint64 limit = busy ? 100 : 50;
                std::unique_ptr<BusyCores> load;
                if (busy)
                    load = std::make_unique<BusyCores>();
                StretchWatch watch;
                const int shown = pages.switchAll(watch);
                ratios[busy].push_back(double(watch.longestMs()) / double(limit));
                std::printf("round %d, %s: longest stretch over %d page steps between a sound, a movie and a tune "
                            "(%d files shown on the way) %lld ms, %.1f ms of it the window thread's own work (under %lld "
                            "ms): %.2f\n",
                            round + 1, busy ? "beside a busy loop on every core" : "quiet", TunePages::kSwitches, shown,
                            watch.longestMs(), watch.ownMs(), limit, ratios[busy].back());
            }
        }
        for (const bool busy : {false, true}) {
            const std::vector<double> &r = ratios[busy];
            const double most = *std::max_element(r.begin(), r.end());
            std::printf("switches by the page step, %s: longest stretch against its goal, median %.2f, min %.2f, max %.2f "
                        "(under 1.0) %s\n",
                        busy ? "beside a busy loop on every core" : "quiet", median(r),
                        *std::min_element(r.begin(), r.end()), most, most < 1.0 ? "ok" : "OVER");
            stretchesOk = stretchesOk && most < 1.0;
        }

    }

    // 4. Ten visits to a page of eight HD movies, each left for a page of one sound.
    QWidget moviePage;
    moviePage.resize(960, 760);
    std::vector<MediaView *> cells;
    for (int i = 0; i < 8; ++i) {
        auto *view = new MediaView(&moviePage);
        view->setGeometry((i % 4) * 240, (i / 4) * 380, 230, 370);
        cells.push_back(view);
    }
    moviePage.show();
    qint64 firstKb = -1;
    int firstThreads = -1;
    qint64 lastKb = -1;
    int lastThreads = -1;
    for (int visit = 1; visit <= 10; ++visit) {
        for (MediaView *view : cells)
            view->setFileName(movie);
        spin(1500);
        const qint64 onPageKb = statusKb("VmRSS:");
        for (MediaView *view : cells)
            view->setFileName(QString());
        cells.front()->setFileName(mp3);
        spin(500);
        cells.front()->setFileName(QString());
        MediaPlayer::drainWorker(20000);
        spin(3000); // the program hands freed memory back once soon after, and once a while after, the teardowns
        lastKb = statusKb("VmRSS:");
        lastThreads = threadCount();
        if (visit == 1) {
            firstKb = lastKb;
            firstThreads = lastThreads;
        }
        std::printf("visit %2d: %6.1f MB on the movie page, %6.1f MB and %d threads after leaving it\n", visit,
                    onPageKb / 1024.0, lastKb / 1024.0, lastThreads);
    }
    const bool memoryOk = lastKb <= firstKb * 1.1 && lastThreads <= firstThreads;
    std::printf("after 10 visits: %.1f MB and %d threads, after the first %.1f MB and %d threads (within 10 %%, no thread "
                "more) %s\n",
                lastKb / 1024.0, lastThreads, firstKb / 1024.0, firstThreads, memoryOk ? "ok" : "OVER");
    return stretchesOk && memoryOk && firstOk ? 0 : 1;
}
