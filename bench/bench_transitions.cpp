// The show's transitions at full-screen size: for each effect, the mean and worst time to
// render one frame of a transition between two 1920x1080 pictures (its preparation timed
// apart), beside a plain QPainter cross-fade of the same pictures in the same run, with the
// ratio; the same frames as they reach the screen of a real X server (a virtual one started
// for the purpose when none is at hand), each fenced by a read of the screen; then the
// user-interface thread's time to bring a 24-megapixel JPEG into a 1920x1080
// show cell, decoding it there and taking it decoded ahead on the thread pool. Last, the memory
// of a 500-picture show with transitions beside the same show without them, each in a process
// of its own (this program started again with --show).

#include "BenchTools.h"

#include "runtime/Global.h"
#include "platform/picture/EffectView.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PlainImage.h"
#include "platform/picture/Transitions.h"
#include "platform/base/Units.h"
#include "show/SlidePicture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Frames = 60; // one second at the screen's rate

QImage scene(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 250));
    gradient.setColorAt(1, QColor::fromHsv((hue + 90) % 360, 220, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((hue + i * 37) % 360, 150, 230));
        painter.drawEllipse(QPoint((i * 211) % size.width(), (i * 137) % size.height()), size.height() / 10,
                            size.height() / 12);
    }
    return image;
}

struct Times
{
    double mean = 0;
    double median = 0;
    double worst = 0;
};

template <typename Render>
Times timeFrames(Render render)
{
    std::vector<double> ms;
    for (int i = 1; i < Frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage shown = render(double(i) / Frames);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (shown.isNull())
            std::fprintf(stderr, "empty frame\n");
    }
    Times t;
    for (double v : ms)
        t.mean += v;
    t.mean /= double(ms.size());
    t.worst = *std::max_element(ms.begin(), ms.end());
    std::sort(ms.begin(), ms.end());
    t.median = ms[ms.size() / 2];
    return t;
}

// A plain cross-fade as a well-made one draws it: into one frame picture kept for the
// transition, so that it measures the drawing and not the making of memory. The painter ends
// before the frame is handed out: a picture copied while a painter is still active on it is
// copied in full (8 MB a frame at this size), which is not the drawing.
QImage crossFade(const QImage &from, const QImage &to, double progress)
{
    static QImage out;
    if (out.size() != to.size())
        out = QImage(to.size(), QImage::Format_RGB32);
    {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, from);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(progress);
        painter.drawImage(0, 0, to);
    }
    return out;
}

// A window of the screen's size showing one frame picture, as the show's transition view
// shows its frames.
class ScreenSurface : public QWidget
{
public:
    QImage frame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, frame);
    }
};

// Frames as they reach the screen: each one drawn, painted into the window and sent to the X
// server, then fenced by a one-pixel read of the screen, which the server answers only once it
// has put up everything sent before.
template <typename Render>
Times timeScreenFrames(ScreenSurface &surface, Render render)
{
    return timeFrames([&](double p) {
        surface.frame = render(p);
        surface.repaint();
        const QImage shown = surface.frame;
        surface.frame = QImage(); // the renderer's own frame picture is its own again
        if (QScreen *screen = surface.screen())
            screen->grabWindow(surface.winId(), 0, 0, 1, 1);
        return shown;
    });
}

// A full-screen show window with its three views, and the slot that shows the pictures of
// folder in it, fitted into a cell of the whole screen.
struct ShowStage
{
    QWidget window;
    EffectView *view = nullptr;
    PhotoSlot slot;

    ShowStage(const QSize &screen, const QString &folder)
    {
        AlbumDir = folder;
        TempDir = folder + QLatin1Char('/');
        TwipsPerPixel = 15;
        window.resize(screen);
        auto *image = new ImageView(&window);
        image->hide();
        auto *plain = new PlainImage(&window);
        plain->hide();
        view = new EffectView(&window);
        window.show();
        slot.ImageView = image;
        slot.PlainImage = plain;
        slot.EffectView = view;
        slot.Folder = folder + QLatin1Char('/');
        slot.FitMode = 1;
        slot.CellWidth = screen.width() * 15;
        slot.CellHeight = screen.height() * 15;
        slot.CellRim = 60;
    }
};

// A show of `pictures` items over a few 12-megapixel JPEGs at 1920x1080, each decoded ahead on
// the thread pool as the show does, brought in by a random effect (or, without effects, at once)
// whose frames are drawn as the screen's timer would. Prints the resident memory (kB) once the
// show has settled at its end, the largest seen after any picture, and the peak.
int runShow(bool effects, int pictures)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    constexpr int Files = 6;
    for (int i = 0; i < Files; ++i) {
        if (!scene(QSize(4000, 3000), i * 55).save(tmp.filePath(QStringLiteral("p%1.jpg").arg(i)), "JPG", 90))
            return 1;
    }
    ShowStage stage(QSize(1920, 1080), tmp.path());
    PhotoSlot &slot = stage.slot;
    EffectView *view = stage.view;
    slot.EffectNo = effects ? 0 : 7; // 0: drawn for each picture; 7: no effect, the picture at once
    SlideEffectRandom().seed(7);

    SlidePreload preload;
    qint64 largest = 0;
    for (int n = 0; n < pictures; ++n) {
        slot.PicName = QStringLiteral("p%1.jpg").arg(n % Files);
        PrepareSlidePicture(slot, QString(), 15, true, &preload, n);
        // The next item decodes ahead while this one comes in.
        PhotoSlot next = slot;
        next.PicName = QStringLiteral("p%1.jpg").arg((n + 1) % Files);
        StartSlidePreload(preload, n + 1, next, QString(), true);
        if (view->isPlaying()) {
            for (int f = 1; f < 12; ++f)
                view->setProgress(double(f) / 12);
            view->setProgress(1);
        }
        view->ClearList();
        QCoreApplication::processEvents();
        largest = std::max(largest, statusKb("VmRSS:"));
    }
    preload.picture.waitForFinished();
    preload.drop();
    QCoreApplication::processEvents();
    std::printf("settled %lld largest %lld peak %lld\n", static_cast<long long>(statusKb("VmRSS:")),
                static_cast<long long>(largest), static_cast<long long>(statusKb("VmHWM:")));
    return 0;
}

struct EffectRow
{
    const char *name;
    Transitions::EffectParams params;
};

std::vector<EffectRow> effectRows()
{
    using namespace Transitions;
    return {
        {"Wipe", {Wipe, AnyDirection, InPlacePushOut, 1, 10, 1}},
        {"Curtains", {Curtain, AnyDirection, AnyModifier, 5, 5, 1}},
        {"Mosaic", {Mosaic, All, AnyModifier, 5, 300, 1}},
        {"Shapes", {Shapes, AnyDirection, AnyModifier, 4, 4, 1}},
        {"Blinds", {Blinds, AnyDirection, AnyModifier, 1, 40, 1}},
        {"Blur", {Blur, In, Rectangular, 5, 900, 1}},
    };
}

// Every effect's frames and the cross-fade's as they reach a real X server's screen.
int screenFrames()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QSize size = screen->size();
    const QImage from = scene(size, 20);
    const QImage to = scene(size, 200);
    ScreenSurface surface;
    surface.setWindowFlag(Qt::FramelessWindowHint);
    surface.setGeometry(QRect(QPoint(0, 0), size));
    surface.show();
    for (int i = 0; i < 20 && !surface.isVisible(); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    timeScreenFrames(surface, [&](double p) { return crossFade(from, to, p); }); // warm up
    std::printf("\nFrames on the screen (%s, %dx%d): drawn, painted, sent and fenced by a read of the screen (ms)\n",
                qPrintable(QGuiApplication::platformName()), size.width(), size.height());
    std::printf("%-10s %9s %9s %9s %12s %12s %7s %12s\n", "effect", "mean", "median", "worst", "fade mean", "fade worst",
                "ratio", "worst ratio");
    for (const EffectRow &row : effectRows()) {
        const Transitions::Prepared prepared = Transitions::prepare(from, to, row.params);
        Times effect = timeScreenFrames(surface, [&](double p) { return Transitions::frame(prepared, p); });
        for (int again = 0; again < 2; ++again)
            effect.worst = std::min(effect.worst,
                                    timeScreenFrames(surface, [&](double p) { return Transitions::frame(prepared, p); }).worst);
        Times fade = timeScreenFrames(surface, [&](double p) { return crossFade(from, to, p); });
        for (int again = 0; again < 2; ++again)
            fade.worst = std::min(fade.worst, timeScreenFrames(surface, [&](double p) { return crossFade(from, to, p); }).worst);
        std::printf("%-10s %9.2f %9.2f %9.2f %12.2f %12.2f %7.2f %12.2f\n", row.name, effect.mean, effect.median,
                    effect.worst, fade.mean, fade.worst, effect.mean / fade.mean, effect.worst / fade.worst);
    }
    std::printf("(a frame every %.1f ms keeps up with a 60 Hz screen)\n", 1000.0 / 60);
    std::fflush(stdout);
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--show"))
        return runShow(args.at(2) == QLatin1String("effects"), args.value(3, QStringLiteral("500")).toInt());
    if (args.contains(QStringLiteral("--screen-only")))
        return screenFrames();
    const bool frames = !args.contains(QStringLiteral("--memory-only"));

    if (frames) {
    // ---- frames ----
    const QSize screen(1920, 1080);
    const QImage from = scene(screen, 20);
    const QImage to = scene(screen, 200);
    using namespace Transitions;
    const std::vector<EffectRow> rows = effectRows();

    // Warm up the painter and the caches once.
    timeFrames([&](double p) { return crossFade(from, to, p); });
    std::printf("Transition frames, %dx%d, %d frames each (ms; worst: the least of three runs' worst frames)\n",
                screen.width(), screen.height(), Frames - 1);
    std::printf("%-10s %9s %9s %9s %9s %12s %12s %7s %13s %12s %12s\n", "effect", "prepare", "mean", "median", "worst",
                "fade mean", "fade worst", "ratio", "median ratio", "worst ratio", "first worst");
    for (const EffectRow &row : rows) {
        QElapsedTimer clock;
        clock.start();
        const Prepared prepared = prepare(from, to, row.params);
        const double prepareMs = clock.nsecsElapsed() / 1e6;
        // Each series runs three times and its worst frame is the least of the three runs' worsts,
        // for the effect and the cross-fade alike, so that a stall of the shared machine counts
        // only where it comes back run after run.
        Times effect = timeFrames([&](double p) { return frame(prepared, p); });
        const double firstWorst = effect.worst; // the run a viewer sees: the transition's first
        for (int again = 0; again < 2; ++again)
            effect.worst = std::min(effect.worst, timeFrames([&](double p) { return frame(prepared, p); }).worst);
        Times fade = timeFrames([&](double p) { return crossFade(from, to, p); });
        const double fadeFirstWorst = fade.worst;
        for (int again = 0; again < 2; ++again)
            fade.worst = std::min(fade.worst, timeFrames([&](double p) { return crossFade(from, to, p); }).worst);
        std::printf("%-10s %9.2f %9.2f %9.2f %9.2f %12.2f %12.2f %7.2f %13.2f %12.2f %5.2f/%5.2f\n", row.name,
                    prepareMs, effect.mean, effect.median, effect.worst, fade.mean, fade.worst, effect.mean / fade.mean,
                    effect.median / fade.median, effect.worst / fade.worst, firstWorst, fadeFirstWorst);
    }
    std::printf("(goals: ratio <= 2 for every effect; worst ratio <= 2, the effect's worst frame against the "
                "cross-fade's;\n first worst: the worst frame of the first run alone, effect / cross-fade, as a viewer "
                "meets it)\n");
    std::fflush(stdout);

    // The same frames as they reach the screen: on a real X server, this program again on a
    // virtual one of the same size when none is at hand.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        screenFrames();
    } else if (!args.contains(QStringLiteral("--no-screen"))) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfb.isEmpty()) {
            std::printf("\n(no X server and no xvfb-run: frames on the screen not measured)\n");
        } else {
            QProcess onScreen;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            onScreen.setProcessEnvironment(env);
            onScreen.setProcessChannelMode(QProcess::ForwardedChannels);
            onScreen.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
                                  QCoreApplication::applicationFilePath(), QStringLiteral("--screen-only")});
            if (!onScreen.waitForFinished(-1) || onScreen.exitCode() != 0)
                std::fprintf(stderr, "the frames on the screen were not measured\n");
        }
    }

    // ---- a 24-MP JPEG into a full-screen cell ----
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString name = QStringLiteral("big.jpg");
    if (!scene(QSize(6000, 4000), 120).save(tmp.filePath(name), "JPG", 90)) {
        std::fprintf(stderr, "cannot write the JPEG\n");
        return 1;
    }

    ShowStage stage(screen, tmp.path());
    PhotoSlot &slot = stage.slot;
    EffectView *view = stage.view;
    slot.PicName = name;
    slot.EffectNo = 1;

    std::vector<double> own;
    std::vector<double> ahead;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        PrepareSlidePicture(slot, QString(), 15, true);
        own.push_back(clock.nsecsElapsed() / 1e6);
        view->setProgress(1);
        view->ClearList();

        // Decoded ahead while the last picture was on screen: the wait is not the thread's work.
        SlidePreload preload;
        StartSlidePreload(preload, 1, slot, QString(), true);
        preload.picture.waitForFinished();
        clock.restart();
        PrepareSlidePicture(slot, QString(), 15, true, &preload, 1);
        ahead.push_back(clock.nsecsElapsed() / 1e6);
        view->setProgress(1);
        view->ClearList();
    }
    std::printf("\n24-MP JPEG (6000x4000) into a 1920x1080 cell, user-interface thread, median of 5 (ms)\n");
    std::printf("  decoded on the thread itself: %9.2f\n", median(own));
    std::printf("  decoded ahead (preload):      %9.2f\n", median(ahead));
    }

    if (args.contains(QStringLiteral("--frames-only")))
        return 0;

    // ---- memory of a long show ----
    const int pictures = 500;
    std::printf("\nMemory of a %d-picture show at 1920x1080 (kB resident)\n", pictures);
    double settled[2] = {0, 0};
    double largest[2] = {0, 0};
    for (int withEffects = 0; withEffects < 2; ++withEffects) {
        QProcess show;
        show.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        show.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--show"), withEffects ? QStringLiteral("effects") : QStringLiteral("still"),
                    QString::number(pictures)});
        if (!show.waitForFinished(-1) || show.exitCode() != 0) {
            std::fprintf(stderr, "the show did not run\n");
            return 1;
        }
        const QList<QByteArray> f = show.readAllStandardOutput().trimmed().split(' ');
        settled[withEffects] = f.value(1).toDouble();
        largest[withEffects] = f.value(3).toDouble();
        std::printf("  %-19s settled %8s   largest after a picture %8s   peak %8s\n",
                    withEffects ? "with transitions:" : "without:", f.value(1).constData(), f.value(3).constData(),
                    f.value(5).constData());
    }
    std::printf("  with / without: largest %.2f (goal <= 1.5), settled %.2f\n",
                largest[1] / std::max(largest[0], 1.0), settled[1] / std::max(settled[0], 1.0));
    return 0;
}
