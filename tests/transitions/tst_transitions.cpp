// Transitions: the six frame functions on flat pictures, the transition view's play, the
// placement of the view in a cell as a table in twips, the preparation of one picture (what
// is rescaled, what the view gets, the error picture, effect numbers), and a show with effects
// over a small album: the next picture decoded ahead, nothing written to disk, screenshots.

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "GifWriter.h"
#include "ShowHookDoubles.h"

#include "runtime/Global.h"
#include "platform/picture/EffectView.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Settings.h"
#include "platform/picture/Transitions.h"
#include "platform/base/Units.h"
#include "show/ShowHooks.h"
#include "show/SlidePicture.h"
#include "show/frmSSPhoto.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMutex>
#include <QScopeGuard>
#include <QThreadPool>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace Transitions;

namespace {

QImage flat(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Share of the frame's pixels that already show the coming picture's colour.
double shareOf(const QImage &frame, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    qint64 hits = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            hits += (line[x] | 0xff000000u) == wanted;
    }
    return double(hits) / (qint64(frame.width()) * frame.height());
}

// The effect list entries the show makes, after its indexed properties are set.
EffectParams showParams(int effect)
{
    EffectParams p;
    p.effect = effect;
    switch (effect) {
    case Wipe:
        p = {Wipe, AnyDirection, InPlacePushOut, 1, 10};
        break;
    case Curtain:
        p = {Curtain, AnyDirection, AnyModifier, 5, 5};
        break;
    case Mosaic:
        p = {Mosaic, All, AnyModifier, 5, 300};
        break;
    case Shapes:
        p = {Shapes, AnyDirection, AnyModifier, 4, 4};
        break;
    case Blinds:
        p = {Blinds, AnyDirection, AnyModifier, 1, 40};
        break;
    case Blur:
        p = {Blur, In, Rectangular, 5, 900};
        break;
    default:
        break;
    }
    return p;
}

// A picture with something to see: a gradient, a disc and the name written on it.
QImage scene(QSize size, int hue, const QString &text)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 250));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 220, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 160, 230));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), size.height() / 3, size.height() / 3);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(size.height() / 6);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

bool writeImage(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).path());
    if (path.endsWith(QLatin1String(".gif")))
        return writeTwoColourGif(path, {image});
    return image.save(path);
}

// Colours of a lossy picture: each channel within a few steps.
bool nearly(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 6 && qAbs(a.green() - b.green()) <= 6 && qAbs(a.blue() - b.blue()) <= 6;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString shipped(const QString &relative)
{
    QString root = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    if (root.isEmpty())
        root = QFINDTESTDATA("../..");
    return root + QStringLiteral("/data/shipped/") + relative;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

const QColor Red(200, 30, 30);
const QColor Blue(30, 40, 210);

} // namespace

class TestTransitions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frames_data();
    void frames();
    void heldFramesStayAsDrawn_data();
    void heldFramesStayAsDrawn();
    void framesInAnyOrder_data();
    void framesInAnyOrder();
    void fromOfAnotherSize_data();
    void fromOfAnotherSize();
    void effectScreenshots();

    void viewPlay();
    void viewPlayDuringTransition();
    void viewNoEffect();

    void placement_data();
    void placement();
    void plan_data();
    void plan();
    void effectNumber_data();
    void effectNumber();
    void decodeAtSizeShown_data();
    void decodeAtSizeShown();

    void prepareList_data();
    void prepareList();
    void prepareErrorPicture_data();
    void prepareErrorPicture();
    void prepareOutOfRangeEffect();

    void showDecodesAhead();
    void showDropsPreloadOfAnotherRow();
    void showDecodesNextOnceTransitionEnds_data();
    void showDecodesNextOnceTransitionEnds();
    void captionComesWithItsPicture();
    void oldPictureStaysUntilDrawnOver();
    void framesOnScreen();
    void showScreenshot();

private:
    struct Cell
    {
        std::unique_ptr<QWidget> window;
        ImageView *image = nullptr;
        PlainImage *plain = nullptr;
        EffectView *view = nullptr;
        PhotoSlot slot;
    };
    void makeCell(Cell &cell, const QString &folder, const QString &name);
    frmSSPhoto *startShow(int style);
    void tick();

    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<frmSSPhoto> m_show;
    std::unique_ptr<QTemporaryDir> m_temp;
    QStringList m_names;
};

void TestTransitions::init()
{
    ResetForTest();
    m_album = std::make_unique<AlbumFixture>();
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    QVERIFY(QFile::copy(shipped(QStringLiteral("error.jpg")), m_album->path(QStringLiteral("error.jpg"))));
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    TempDir = m_temp->path() + QLatin1Char('/');
    TwipsPerPixel = 15;
    SlideEffectRandom().seed(7);
}

void TestTransitions::cleanup()
{
    m_show.reset();
    RestoreShowHooks();
    m_album.reset();
    m_temp.reset();
    m_names.clear();
}

// ---- frames ---------------------------------------------------------------------------------

void TestTransitions::frames_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<quint32>("seed");
    for (int effect : {Wipe, Curtain, Mosaic, Shapes, Blinds, Blur}) {
        for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
            QTest::addRow("effect %d seed %u", effect, seed) << effect << seed;
    }
}

void TestTransitions::frames()
{
    QFETCH(int, effect);
    QFETCH(quint32, seed);
    const QImage from = flat(QSize(160, 120), Red);
    const QImage to = flat(QSize(160, 120), Blue);
    EffectParams params = showParams(effect);
    params.seed = seed;
    const Prepared prepared = prepare(from, to, params);

    QCOMPARE(frame(prepared, 0), from);
    QCOMPARE(frame(prepared, 1), to);
    QCOMPARE(frame(from, to, -0.5, params), from);
    QCOMPARE(frame(from, to, 1.5, params), to);

    // The same inputs and seed give the same frame.
    QCOMPARE(frame(prepared, 0.4), frame(prepare(from, to, params), 0.4));

    if (effect == Blur) {
        const QImage middle = frame(prepared, 0.5);
        QVERIFY(middle != from);
        QVERIFY(middle != to);
        QCOMPARE(shareOf(middle, Blue), 0.0);
        return;
    }
    double last = 0;
    for (double p : {0.25, 0.5, 0.75}) {
        const QImage shown = frame(prepared, p);
        const double share = shareOf(shown, Blue);
        // Every pixel is one of the two pictures', and the coming one never loses ground.
        QVERIFY(qAbs(share + shareOf(shown, Red) - 1.0) < 1e-9);
        QVERIFY2(share >= last, qPrintable(QStringLiteral("share %1 after %2 at %3").arg(share).arg(last).arg(p)));
        last = share;
    }
    const double middle = shareOf(frame(prepared, 0.5), Blue);
    QVERIFY2(middle > 0.1 && middle < 0.9, qPrintable(QString::number(middle)));
}

// Frames are drawn into pictures the transition keeps; a frame still held (on screen, or by a
// caller) is never drawn over by the frames after it.
void TestTransitions::heldFramesStayAsDrawn_data()
{
    QTest::addColumn<int>("effect");
    for (int effect : {Wipe, Curtain, Mosaic, Shapes, Blinds, Blur})
        QTest::addRow("effect %d", effect) << effect;
}

void TestTransitions::heldFramesStayAsDrawn()
{
    QFETCH(int, effect);
    const QImage from = scene(QSize(161, 121), 20, QStringLiteral("from"));
    const QImage to = scene(QSize(161, 121), 210, QStringLiteral("to"));
    EffectParams params = showParams(effect);
    params.seed = 5;
    const Prepared prepared = prepare(from, to, params);
    const QImage first = frame(prepared, 0.3);
    const QImage firstCopy = first.copy();
    const QImage second = frame(prepared, 0.5);
    const QImage secondCopy = second.copy();
    const QImage third = frame(prepared, 0.8);
    QCOMPARE(first, firstCopy);
    QCOMPARE(second, secondCopy);
    QVERIFY(third != first);
    // Each frame is the one a fresh transition draws at that progress.
    QCOMPARE(first, frame(prepare(from, to, params), 0.3));
    QCOMPARE(third, frame(prepare(from, to, params), 0.8));
}

// A frame drawn over a canvas that held an earlier frame of the transition is the frame a fresh
// transition draws, whichever frames came before it: forwards in small and large steps, back,
// the same progress twice, and with a frame still held.
void TestTransitions::framesInAnyOrder_data()
{
    QTest::addColumn<int>("effect");
    for (int effect : {Wipe, Curtain, Mosaic, Shapes, Blinds, Blur})
        QTest::addRow("effect %d", effect) << effect;
}

void TestTransitions::framesInAnyOrder()
{
    QFETCH(int, effect);
    const QImage from = scene(QSize(203, 151), 20, QStringLiteral("from"));
    const QImage to = scene(QSize(203, 151), 210, QStringLiteral("to"));
    for (quint32 seed : {3u, 8u}) {
        EffectParams params = showParams(effect);
        params.seed = seed;
        const Prepared prepared = prepare(from, to, params);
        QImage held;
        int step = 0;
        for (double p : {0.05, 0.1, 0.11, 0.4, 0.3, 0.3, 0.9, 0.2, 0.95, 0.97, 0.5, 0.99}) {
            const QImage shown = frame(prepared, p);
            QVERIFY2(shown == frame(prepare(from, to, params), p),
                     qPrintable(QStringLiteral("seed %1, progress %2 after %3 frames").arg(seed).arg(p).arg(step)));
            if (++step % 3 == 0)
                held = shown; // one frame kept a while, as the screen keeps it
        }
    }
}

void TestTransitions::fromOfAnotherSize_data()
{
    QTest::addColumn<int>("effect");
    for (int effect : {Wipe, Curtain, Mosaic, Shapes, Blinds, Blur})
        QTest::addRow("effect %d", effect) << effect;
}

void TestTransitions::fromOfAnotherSize()
{
    QFETCH(int, effect);
    EffectParams params = showParams(effect);
    params.background = Qt::green;
    const QImage to = flat(QSize(160, 120), Blue);
    for (const QSize &size : {QSize(40, 30), QSize(400, 20), QSize()}) {
        const QImage from = size.isEmpty() ? QImage() : flat(size, Red);
        const QImage start = frame(from, to, 0, params);
        QCOMPARE(start.size(), to.size());
        QCOMPARE(start.pixelColor(0, 0), QColor(Qt::green));
        if (!size.isEmpty())
            QCOMPARE(start.pixelColor(80, 60), Red);
        for (double p : {0.3, 0.6})
            QCOMPARE(frame(from, to, p, params).size(), to.size());
        QCOMPARE(frame(from, to, 1, params), to);
    }
}

void TestTransitions::effectScreenshots()
{
    const QImage from = scene(QSize(480, 320), 20, QStringLiteral("from"));
    const QImage to = scene(QSize(480, 320), 210, QStringLiteral("to"));
    for (int effect : {Wipe, Curtain, Mosaic, Shapes, Blinds, Blur}) {
        EffectView view;
        view.resize(480, 320);
        view.setBorderVisible(false);
        view.AddImage(from);
        view.setNextSeed(1);
        view.Play(0);
        view.setProgress(1);
        EffectParams params = showParams(effect);
        view.AddImage(to, params.effect, params.direction, params.modifier, params.step1, params.step2);
        view.setNextSeed(3);
        view.Play(1);
        QVERIFY(view.isPlaying());
        view.setProgress(0.5);
        QVERIFY(!SaveScreenshot(&view, QStringLiteral("effect-%1-at-half").arg(effect)).isEmpty());
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), QSize(480, 320));
        QVERIFY(shot != from && shot != to);
    }
}

// ---- the view -------------------------------------------------------------------------------

void TestTransitions::viewPlay()
{
    QWidget window;
    window.resize(300, 200);
    auto *view = new EffectView(&window);
    view->setBackColor(colorToBgr(Qt::green));
    view->setPlacement(TwipRect{150, 150, 160 * 15, 120 * 15});
    QCOMPARE(view->geometry(), QRect(10, 10, 160, 120));
    window.show();
    view->AddImage(flat(QSize(160, 120), Blue), Wipe, FromLeft, 0, 1, 10, 900);
    QCOMPARE(view->Delay(0), 900);
    QVERIFY(view->LoadImage(0));
    view->Play(0);
    // Play returns at once, before the transition's first step: the back colour is on screen.
    QVERIFY(view->isPlaying());
    QCOMPARE(view->progress(), 0.0);
    QCOMPARE(view->frame(), flat(QSize(160, 120), Qt::green));
    view->setProgress(0.5);
    QCOMPARE(view->frame().pixelColor(10, 60), Blue);
    QCOMPARE(view->frame().pixelColor(150, 60), QColor(Qt::green));
    view->setProgress(1);
    QVERIFY(!view->isPlaying());
    QCOMPARE(view->frame(), flat(QSize(160, 120), Blue));
}

void TestTransitions::viewPlayDuringTransition()
{
    EffectView view;
    view.resize(160, 120);
    view.setBackColor(colorToBgr(Qt::black));
    view.AddImage(flat(QSize(160, 120), Red), Wipe, FromLeft, 0, 1);
    view.Play(0);
    view.setProgress(1);
    view.AddImage(flat(QSize(160, 120), Blue), Wipe, FromTop, 0, 1);
    view.Play(1);
    view.setProgress(0.5);
    const QImage onScreen = view.frame();
    QCOMPARE(shareOf(onScreen, Blue), 0.5);

    // The next picture starts from the half-drawn frame, not from the picture before it.
    view.ClearList();
    QVERIFY(view.isPlaying()); // emptying the list leaves the transition running
    view.AddImage(flat(QSize(160, 120), Qt::white), Curtain, 0, 0, 5, 5);
    view.Play(0);
    QCOMPARE(view.frame(), onScreen);
    view.setProgress(1);
    QCOMPARE(view.frame(), flat(QSize(160, 120), Qt::white));
}

void TestTransitions::viewNoEffect()
{
    EffectView view;
    view.resize(160, 120);
    view.AddImage(flat(QSize(160, 120), Red), NoEffect);
    view.Play(0);
    QVERIFY(!view.isPlaying());
    QCOMPARE(view.frame(), flat(QSize(160, 120), Red));
}

// ---- placement ------------------------------------------------------------------------------

void TestTransitions::placement_data()
{
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<int>("pixelWidth");
    QTest::addColumn<int>("pixelHeight");
    QTest::addColumn<TwipRect>("expected");
    // Cell: Left 1000, Top 500, Width 6000, Height as given, rim 60; 15 twips per pixel.
    QTest::newRow("pattern, smaller: its size, centred")
        << true << 1 << false << 4500 << 100 << 80 << TwipRect{3250, 2150, 1500, 1200};
    QTest::newRow("pattern, wider than the cell: the cell less the rim across")
        << true << 1 << false << 4500 << 500 << 80 << TwipRect{1060, 2150, 5880, 1200};
    QTest::newRow("pattern, taller than the cell: the cell less the rim down")
        << true << 0 << false << 4500 << 100 << 400 << TwipRect{3250, 560, 1500, 4380};
    QTest::newRow("pattern, exactly the cell's height counts as larger")
        << true << 1 << false << 4500 << 100 << 300 << TwipRect{3250, 560, 1500, 4380};
    QTest::newRow("pattern, centring halves to even down") << true << 1 << false << 4501 << 100 << 80
                                                           << TwipRect{3250, 2150, 1500, 1200};
    QTest::newRow("pattern, centring halves to even up") << true << 1 << false << 4503 << 100 << 80
                                                         << TwipRect{3250, 2152, 1500, 1200};
    QTest::newRow("pattern, fit 3: the picture's size even when larger")
        << true << 3 << false << 4500 << 500 << 80 << TwipRect{250, 2150, 7500, 1200};
    QTest::newRow("pattern, fit 2: the cell less the rim") << true << 2 << false << 4500 << 400 << 300
                                                           << TwipRect{1060, 560, 5880, 4380};
    QTest::newRow("no pattern: the cell less the rim") << false << 1 << false << 4500 << 100 << 80
                                                       << TwipRect{1060, 560, 5880, 4380};
    QTest::newRow("no pattern, reset: the picture less the rim, centred")
        << false << 1 << true << 4500 << 100 << 80 << TwipRect{3310, 2210, 1380, 1080};
    QTest::newRow("fit 2 with a pattern, reset: the picture less the rim")
        << true << 2 << true << 4500 << 400 << 300 << TwipRect{1060, 560, 5880, 4380};
}

void TestTransitions::placement()
{
    QFETCH(bool, pattern);
    QFETCH(int, fitMode);
    QFETCH(bool, reset);
    QFETCH(int, cellHeight);
    QFETCH(int, pixelWidth);
    QFETCH(int, pixelHeight);
    QFETCH(TwipRect, expected);
    PhotoSlot slot;
    slot.CellLeft = 1000;
    slot.CellTop = 500;
    slot.CellWidth = 6000;
    slot.CellHeight = cellHeight;
    slot.CellRim = 60;
    slot.FitMode = qint16(fitMode);
    slot.ResetEffect = reset;
    const TwipRect got = EffectPlacement(slot, pattern, pixelHeight, pixelWidth, 15.0f);
    QCOMPARE(got.Left, expected.Left);
    QCOMPARE(got.Top, expected.Top);
    QCOMPARE(got.Width, expected.Width);
    QCOMPARE(got.Height, expected.Height);
}

void TestTransitions::plan_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("bestFit");
    QTest::addColumn<bool>("rescaled");
    QTest::newRow("JPEG, actual size") << "big.jpg" << 0 << false << false;
    QTest::newRow("JPEG, fit 1 without best fit") << "big.jpg" << 1 << false << false;
    QTest::newRow("JPEG, best fit") << "big.jpg" << 1 << true << true;
    QTest::newRow("JPEG, stretch") << "big.jpg" << 2 << false << true;
    QTest::newRow("JPEG, stretch keeping the ratio") << "big.jpg" << 3 << false << true;
    QTest::newRow("GIF, actual size") << "small.gif" << 0 << false << true;
    QTest::newRow("GIF, fit 1") << "small.gif" << 1 << false << true;
    QTest::newRow("PNG, actual size") << "small.png" << 0 << false << false;
}

void TestTransitions::plan()
{
    QFETCH(QString, name);
    QFETCH(int, fitMode);
    QFETCH(bool, bestFit);
    QFETCH(bool, rescaled);
    QVERIFY(writeImage(m_album->path(QStringLiteral("Pics/big.jpg")), scene(QSize(800, 600), 30, QStringLiteral("big"))));
    QVERIFY(writeImage(m_album->path(QStringLiteral("Pics/small.gif")), scene(QSize(80, 60), 90, QStringLiteral("g"))));
    QVERIFY(writeImage(m_album->path(QStringLiteral("Pics/small.png")), scene(QSize(80, 60), 150, QStringLiteral("p"))));
    PhotoSlot slot;
    slot.Folder = QStringLiteral("Pics/");
    slot.PicName = name;
    slot.CellLeft = 600;
    slot.CellTop = 300;
    slot.CellWidth = 6000;
    slot.CellHeight = 4500;
    slot.CellRim = 60;
    slot.FitMode = qint16(fitMode);
    const SlidePlan plan = PlanSlidePicture(slot, QString(), bestFit);
    QVERIFY(!plan.error);
    QCOMPARE(plan.path, m_album->path(QStringLiteral("Pics/")) + name);
    QCOMPARE(plan.rescale, rescaled);
    const QSize own = name.startsWith(QLatin1String("big")) ? QSize(800, 600) : QSize(80, 60);
    if (!rescaled) {
        QCOMPARE(plan.size, own);
        // Only the part the view shows is decoded: the cell less the rim, 392 x 292 pixels.
        if (own.width() > 400)
            QCOMPARE(plan.clip, QRect(204, 154, 392, 292));
        else
            QVERIFY(plan.clip.isNull());
        return;
    }
    QVERIFY(plan.clip.isNull());
    if (fitMode == 2) {
        // The picture fills the cell; the view is inset by the rim.
        QCOMPARE(plan.imageRect, (TwipRect{600, 300, 6000, 4500}));
        QCOMPARE(plan.size, QSize(400, 300));
        QCOMPARE(plan.viewRect, (TwipRect{660, 360, 5880, 4380}));
    } else {
        QVERIFY(plan.size.width() <= 392 && plan.size.height() <= 292);
        // The picture is resampled to its view's size in whole pixels.
        QCOMPARE(plan.size.width(), roundHalfEven(plan.imageRect.Width / 15.0));
        QCOMPARE(plan.size.height(), roundHalfEven(plan.imageRect.Height / 15.0));
    }
}

void TestTransitions::effectNumber_data()
{
    QTest::addColumn<int>("effectNo");
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("expected");
    QTest::newRow("a draw of 0 becomes Curtains") << 0 << 0.0 << 2;
    QTest::newRow("below 1/12 too") << 0 << 0.08 << 2;
    QTest::newRow("1/12 rounds up to Wipe") << 0 << 1.0 / 12 << 1;
    QTest::newRow("0.25") << 0 << 0.25 << 2;
    QTest::newRow("0.5") << 0 << 0.5 << 3;
    QTest::newRow("0.9") << 0 << 0.9 << 5;
    QTest::newRow("0.95 gives Blur") << 0 << 0.95 << 6;
    QTest::newRow("the setting's own") << 4 << 0.95 << 4;
    QTest::newRow("out of range kept") << 9 << 0.5 << 9;
}

void TestTransitions::effectNumber()
{
    QFETCH(int, effectNo);
    QFETCH(double, r);
    QFETCH(int, expected);
    QCOMPARE(int(SlideEffectNumber(qint16(effectNo), r)), expected);
}

void TestTransitions::decodeAtSizeShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QColor>("corner"); // the top-left pixel's colour
    QTest::newRow("JPEG whole") << "q.jpg" << QSize() << QRect() << QSize(800, 600) << Red;
    QTest::newRow("JPEG scaled") << "q.jpg" << QSize(200, 150) << QRect() << QSize(200, 150) << Red;
    QTest::newRow("JPEG part at its own size") << "q.jpg" << QSize() << QRect(500, 100, 200, 100) << QSize(200, 100)
                                               << Blue;
    QTest::newRow("JPEG part of the scaled picture")
        << "q.jpg" << QSize(400, 300) << QRect(250, 0, 100, 100) << QSize(100, 100) << Blue;
    QTest::newRow("PNG part at its own size") << "q.png" << QSize() << QRect(500, 100, 200, 100) << QSize(200, 100)
                                              << Blue;
    QTest::newRow("PNG scaled") << "q.png" << QSize(80, 60) << QRect() << QSize(80, 60) << Red;
}

void TestTransitions::decodeAtSizeShown()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QRect, clip);
    QFETCH(QSize, expected);
    QFETCH(QColor, corner);
    // Left half red, right half blue.
    QImage picture = flat(QSize(800, 600), Red);
    QPainter(&picture).fillRect(QRect(400, 0, 400, 600), Blue);
    const QString path = m_temp->filePath(name);
    QVERIFY(picture.save(path));
    PictureDecoder::Request request;
    request.path = path;
    request.size = size;
    request.clip = clip;
    const QImage decoded = PictureDecoder::decode(request);
    QCOMPARE(decoded.size(), expected);
    QVERIFY(nearly(decoded.pixelColor(2, 2), corner));
    request.path = m_temp->filePath(QStringLiteral("none.jpg"));
    QVERIFY(PictureDecoder::decode(request).isNull());
    QFile::remove(path);
}

// ---- one picture ----------------------------------------------------------------------------

void TestTransitions::makeCell(Cell &cell, const QString &folder, const QString &name)
{
    cell.window = std::make_unique<QWidget>();
    cell.window->resize(640, 480);
    cell.image = new ImageView(cell.window.get());
    cell.image->hide();
    cell.plain = new PlainImage(cell.window.get());
    cell.plain->hide();
    cell.view = new EffectView(cell.window.get());
    cell.view->hide();
    cell.window->show();
    cell.slot.ImageView = cell.image;
    cell.slot.PlainImage = cell.plain;
    cell.slot.EffectView = cell.view;
    cell.slot.Folder = folder;
    cell.slot.PicName = name;
    cell.slot.CellLeft = 600;
    cell.slot.CellTop = 300;
    cell.slot.CellWidth = 6000;
    cell.slot.CellHeight = 4500;
    cell.slot.CellRim = 60;
}

void TestTransitions::prepareList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("effectNo");
    QTest::addColumn<bool>("bestFit");
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("step1");
    QTest::addColumn<int>("step2");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("1 Wipe") << "p.jpg" << 1 << false << int(Wipe) << 0 << 1 << 10 << 900 << false;
    QTest::newRow("2 Curtains") << "p.jpg" << 2 << false << int(Curtain) << 0 << 5 << 5 << 900 << false;
    QTest::newRow("3 Mosaic") << "p.jpg" << 3 << false << int(Mosaic) << 1 << 5 << 300 << 900 << false;
    QTest::newRow("4 Shapes") << "p.jpg" << 4 << true << int(Shapes) << 0 << 4 << 4 << 900 << true;
    QTest::newRow("5 Blinds") << "p.jpg" << 5 << false << int(Blinds) << 0 << 1 << 40 << 900 << false;
    QTest::newRow("6 Blur: the delay as step 2") << "p.jpg" << 6 << false << int(Blur) << 6 << 5 << 900 << 0 << false;
    QTest::newRow("GIF always rescaled") << "p.gif" << 1 << false << int(Wipe) << 0 << 1 << 10 << 900 << true;
}

void TestTransitions::prepareList()
{
    QFETCH(QString, name);
    QFETCH(int, effectNo);
    QFETCH(bool, bestFit);
    QFETCH(int, effect);
    QFETCH(int, direction);
    QFETCH(int, step1);
    QFETCH(int, step2);
    QFETCH(int, delay);
    QFETCH(bool, inMemory);
    const QString folder = m_album->path(QStringLiteral("Pics/"));
    QVERIFY(writeImage(folder + name, scene(QSize(120, 90), 40, QStringLiteral("p"))));
    Cell cell;
    makeCell(cell, QStringLiteral("Pics/"), name);
    cell.slot.EffectNo = qint16(effectNo);
    cell.slot.FitMode = bestFit ? 1 : 0;
    PrepareSlidePicture(cell.slot, QString(), 15, bestFit);
    EffectView *view = cell.view;
    QCOMPARE(view->ImageCount(), 1);
    QCOMPARE(view->Effect(0), effect);
    QCOMPARE(view->Direction(0), direction);
    QCOMPARE(view->Step1(0), step1);
    QCOMPARE(view->Step2(0), step2);
    QCOMPARE(view->Delay(0), delay);
    QCOMPARE(view->imageInMemory(0), inMemory);
    if (inMemory) {
        QVERIFY(view->imageName(0).isEmpty());
        QVERIFY(view->BaseDir().isEmpty());
    } else {
        QCOMPARE(view->imageName(0), folder + name);
        QCOMPARE(view->BaseDir(), folder);
    }
    QVERIFY(!view->BorderVisible());
    QVERIFY(!view->Continuous());
    QCOMPARE(view->GlobalDelay(), 1000);
    QVERIFY(view->isVisible());
    QVERIFY(view->isPlaying());
    // The cell's picture view keeps the picture under its own name.
    QCOMPARE(cell.image->fileName(), folder + name);
    QVERIFY(cell.image->hasPicture());
    view->setProgress(1);
    QVERIFY(!view->frame().isNull());
    QVERIFY(filesBelow(m_temp->path()).isEmpty());
}

void TestTransitions::prepareErrorPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("corrupt JPEG") << "bad.jpg" << QByteArrayLiteral("\xff\xd8\xff\xe0 not a picture");
    QTest::newRow("corrupt GIF") << "bad.gif" << QByteArray("GIF89a\x01");
    QTest::newRow("missing file") << "gone.jpg" << QByteArray();
}

void TestTransitions::prepareErrorPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString folder = m_album->path(QStringLiteral("Pics/"));
    if (name != QLatin1String("gone.jpg"))
        QVERIFY(writeBytes(folder + name, bytes));
    Cell cell;
    makeCell(cell, QStringLiteral("Pics/"), name);
    cell.slot.EffectNo = 2;
    PrepareSlidePicture(cell.slot, QString(), 15, true);
    QCOMPARE(cell.image->fileName(), m_album->path(QStringLiteral("error.jpg")));
    QVERIFY(cell.image->fileName().endsWith(QLatin1String("error.jpg")));
    QCOMPARE(cell.view->ImageCount(), 1);
    QCOMPARE(cell.view->Effect(0), int(Curtain));
    QVERIFY(cell.view->isPlaying());
    cell.view->setProgress(1);
    // The error picture is on screen, fitted to the cell.
    const QImage shown = cell.view->frame();
    QVERIFY(!shown.isNull());
    QVERIFY(shown.pixelColor(shown.width() / 2, shown.height() / 2) != bgrToColor(cell.view->BackColor()));
}

void TestTransitions::prepareOutOfRangeEffect()
{
    const QString folder = m_album->path(QStringLiteral("Pics/"));
    QVERIFY(writeImage(folder + QStringLiteral("p.jpg"), flat(QSize(120, 90), Red)));
    Cell cell;
    makeCell(cell, QStringLiteral("Pics/"), QStringLiteral("p.jpg"));
    cell.slot.EffectNo = 9;
    PrepareSlidePicture(cell.slot, QString(), 15, false);
    // Shown at once, without an effect.
    QVERIFY(cell.view->isVisible());
    QVERIFY(!cell.view->isPlaying());
    const QImage shown = cell.view->frame();
    QVERIFY(!shown.isNull());
    QVERIFY(nearly(shown.pixelColor(shown.width() / 2, shown.height() / 2), Red));
}

// ---- the show -------------------------------------------------------------------------------

frmSSPhoto *TestTransitions::startShow(int style)
{
    ScreenSaverRun = true;
    const QString section = QStringLiteral("ScreenSaver");
    SaveSetting(section, QStringLiteral("SSEffect"), QStringLiteral("True"));
    SaveSetting(section, QStringLiteral("SSEffectNo"), QStringLiteral("0"));
    SaveSetting(section, QStringLiteral("VwSizeIdx2"), QString::number(style));
    SaveSetting(section, QStringLiteral("SSDsplAlbum"), QStringLiteral("1"));
    SaveSetting(section, QStringLiteral("SSDsplFname"), QStringLiteral("1"));

    const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
    const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
    const qint32 subject = m_album->addSubject(album, QStringLiteral("Coast"), path);
    m_names.clear();
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("c%1.jpg").arg(n);
        m_names << name;
        m_album->addPhoto(album, subject, name, QDate(2004, 3, n), QTime(9, n, 0), path, n,
                          n == 3 ? QStringLiteral("Notes beside the third") : QString());
        if (!writeImage(m_album->path(QStringLiteral("Pics/")) + name,
                        scene(QSize(640 + 40 * n, 480), n * 55, QStringLiteral("c%1").arg(n))))
            return nullptr;
    }
    if (!m_album->ok())
        return nullptr;
    m_show = std::make_unique<frmSSPhoto>();
    m_show->show();
    m_show->Form_Activate();
    return m_show.get();
}

void TestTransitions::tick()
{
    QVERIFY2(FireTimer(m_show.get(), QStringLiteral("Timer1")), "the show's timer is off");
}

void TestTransitions::showDecodesAhead()
{
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    QVERIFY(show->EffectsOn);
    QCOMPARE(show->ItemsPerScreen, 1);
    tick();
    EffectView *view = show->FX1.at(0);
    QVERIFY(view->isVisible());
    QCOMPARE(show->SImage.at(0)->fileName(), m_album->path(QStringLiteral("Pics/c1.jpg")));
    QCOMPARE(view->ImageCount(), 0); // the tick empties the list after each picture
    QVERIFY(show->NextPicture.pending());
    const int afterFirst = PictureDecoder::uiThreadDecodes();
    const int surfacesAfterFirst = EffectView::uiThreadSurfaces();
    for (int i = 2; i <= 8; ++i) {
        tick();
        const QString expected = m_album->path(QStringLiteral("Pics/")) + m_names.at((i - 1) % m_names.size());
        QCOMPARE(show->SImage.at(0)->fileName(), expected);
        QVERIFY(view->isPlaying());
        // The surface made ahead is the one the view would have made of the picture.
        view->setProgress(1);
        QCOMPARE(view->frame(), EffectView::composeSurface(show->SImage.at(0)->picture(), view->size(),
                                                           view->palette().color(QPalette::Window)));
    }
    // Every later picture came decoded ahead, and put on its surface, on the thread pool.
    QCOMPARE(PictureDecoder::uiThreadDecodes(), afterFirst);
    QCOMPARE(EffectView::uiThreadSurfaces(), surfacesAfterFirst);
    // Nothing was written for the transitions.
    QVERIFY2(filesBelow(m_temp->path()).isEmpty(), qPrintable(filesBelow(m_temp->path()).join(u',')));
    m_show.reset();
    QVERIFY(filesBelow(m_temp->path()).isEmpty());
}

void TestTransitions::showDropsPreloadOfAnotherRow()
{
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    tick();
    tick();
    QVERIFY(show->NextPicture.pending());
    const qint32 aheadFor = show->NextPicture.photoID;
    // The user steps: the row the next tick reads is not the one decoded ahead.
    show->NextPicture.photoID = aheadFor + 100;
    const int before = PictureDecoder::uiThreadDecodes();
    tick();
    QCOMPARE(PictureDecoder::uiThreadDecodes(), before + 1);
    QCOMPARE(show->SImage.at(0)->fileName(), m_album->path(QStringLiteral("Pics/c3.jpg")));
    // The picture shown is the row's own, however it was decoded.
    QVERIFY(show->NextPicture.pending());
    QVERIFY(show->NextPicture.photoID != aheadFor);
}

// The next picture is decoded once the transition on screen has ended: a large picture's decode
// beside a transition held the going and coming pictures, the frames, the blurred copies and
// the decode's own pictures at once. A show too fast to leave the decode its time after the
// transition decodes at once, as it asks for the picture soon. A decode held back that is no
// longer wanted never starts.
void TestTransitions::showDecodesNextOnceTransitionEnds_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<bool>("heldBack");
    QTest::newRow("2 s a picture: after the transition") << QStringLiteral("2") << true;
    QTest::newRow("0.5 s a picture: at once") << QStringLiteral("0.5") << false;
}

void TestTransitions::showDecodesNextOnceTransitionEnds()
{
    QFETCH(QString, seconds);
    QFETCH(bool, heldBack);
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSDsplySpeed"), seconds);
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    EffectView *view = show->FX1.at(0);
    QMutex lock;
    QStringList decoded;
    PictureDecoder::setDecodeWatch([&](const QString &path, const QSize &) {
        QMutexLocker hold(&lock);
        decoded << QFileInfo(path).fileName();
    });
    const auto unwatch = qScopeGuard([] { PictureDecoder::setDecodeWatch(nullptr); });
    const auto decodesOf = [&](const QString &name) {
        QMutexLocker hold(&lock);
        return decoded.count(name);
    };
    const auto waitForPool = [] { QVERIFY(QThreadPool::globalInstance()->waitForDone(PictureDecoder::timeLimitMs())); };

    tick(); // c1 comes in; c2 is next
    {
        const QSignalBlocker hold(show->Timer1);
        QVERIFY(view->isStarting() || view->isPlaying());
        QVERIFY(show->NextPicture.pending());
        QCOMPARE(show->NextPicture.path, m_album->path(QStringLiteral("Pics/c2.jpg")));
        QCOMPARE(show->NextPicture.heldBack(), heldBack);
        waitForPool();
        QCOMPARE(decodesOf(QStringLiteral("c2.jpg")), heldBack ? 0 : 1);
        view->setProgress(1); // the transition's end
        QTRY_VERIFY(show->NextPicture.picture.isFinished());
        QCOMPARE(decodesOf(QStringLiteral("c2.jpg")), 1);
    }
    if (!heldBack)
        return;

    tick(); // c2 comes in, decoded ahead; c3 is next
    {
        const QSignalBlocker hold(show->Timer1);
        QCOMPARE(show->SImage.at(0)->fileName(), m_album->path(QStringLiteral("Pics/c2.jpg")));
        QCOMPARE(decodesOf(QStringLiteral("c2.jpg")), 1);
        QCOMPARE(show->NextPicture.path, m_album->path(QStringLiteral("Pics/c3.jpg")));
        QVERIFY(show->NextPicture.heldBack());
        // Dropped while held back (the show steps elsewhere): the transition's end starts nothing.
        show->NextPicture.drop();
        view->setProgress(1);
        waitForPool();
        QCOMPARE(decodesOf(QStringLiteral("c3.jpg")), 0);
    }
}

// The caption line changes when the item's picture starts to come in, with the transition's first
// frame, not while the transition is still being made ready.
void TestTransitions::captionComesWithItsPicture()
{
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    EffectView *view = show->FX1.at(0);
    const QLineEdit *caption = show->lblNotes;
    // The show's own ticks are held while the test waits: on a crowded machine the waits run
    // past the show's interval, and only the test moves the show on.
    tick();
    {
        const QSignalBlocker hold(show->Timer1);
        QTRY_VERIFY(!view->isStarting());
        QVERIFY2(caption->text().contains(QLatin1String("| c1")), qPrintable(caption->text()));
        QTRY_VERIFY(!view->isPlaying());
    }

    QStringList shownAtStart;
    connect(view, &EffectView::TransitionStarted, this, [&] { shownAtStart << caption->text(); });
    QStringList changes;
    connect(caption, &QLineEdit::textChanged, this, [&](const QString &text) {
        changes << text;
        // Never before the transition that brings the picture has started.
        QVERIFY(!view->isStarting());
    });
    tick();
    QVERIFY(view->isStarting());
    QVERIFY2(caption->text().contains(QLatin1String("| c1")), qPrintable(caption->text()));
    const QSignalBlocker hold(show->Timer1);
    QTRY_COMPARE(shownAtStart.size(), 1);
    QVERIFY2(shownAtStart.first().contains(QLatin1String("| c2")), qPrintable(shownAtStart.first()));
    QCOMPARE(changes.size(), 1);
    QVERIFY(view->isPlaying());
}

// When notes come or go between two items the coming picture has another place than the going
// one: the going picture stays where and as it was until the transition draws over it, and the
// view ends on the coming picture's place.
void TestTransitions::oldPictureStaysUntilDrawnOver()
{
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    EffectView *view = show->FX1.at(0);
    const auto finish = [view] {
        QTRY_VERIFY(!view->isStarting());
        view->setProgress(1);
        QVERIFY(!view->isPlaying());
    };
    tick(); // c1
    finish();
    tick(); // c2
    finish();
    // c3 has notes (its picture gets a smaller place), c4 has none again.
    for (const char *coming : {"c3", "c4"}) {
        const QRect going = view->geometry();
        const QImage before = show->grab(going).toImage();
        tick();
        QVERIFY(view->isStarting());
        QVERIFY2(show->SImage.at(0)->fileName().contains(QLatin1String(coming)), coming);
        const QRect target = twipsToPixels(view->placement());
        QVERIFY2(target != going, coming); // the place changes
        // The going picture's place shows it as it was; the coming notes are not there yet.
        const QImage during = show->grab(going).toImage();
        const QWidget *notes = show->txtNotes.at(0);
        QVERIFY(!notes->isVisible());
        QCOMPARE(during.size(), before.size());
        QVERIFY2(during == before, coming);
        finish();
        QCOMPARE(view->geometry(), target);
        QCOMPARE(view->frame().size(), target.size());
        // The notes came with the picture.
        QCOMPARE(notes->isVisible(), QLatin1String(coming) == QLatin1String("c3"));
    }
}

namespace {

// Nanoseconds a task (a thread, /proc/<pid>/task/<tid>) has waited, runnable, for a processor:
// the time the machine did not schedule it. -1 where the kernel keeps no count.
qint64 scheduleCount(const QString &task, int field)
{
    QFile stat(task + QStringLiteral("/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() > field ? fields.at(field).toLongLong() : -1;
}

qint64 runQueueWaitNs(const QString &task)
{
    return scheduleCount(task, 1);
}

// Nanoseconds the task has run on a processor.
qint64 runNs(const QString &task)
{
    return scheduleCount(task, 0);
}

// Processor time, in clock ticks, of the whole machine (busy and in all) and of this program
// and the X server together.
struct MachineTime
{
    qint64 busy = 0;
    qint64 total = 0;
    qint64 ours = 0;
};

qint64 taskTicks(const QString &task)
{
    QFile stat(task + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // After the name: state is field 3 of the line, user and system time fields 14 and 15.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 12 ? rest.at(11).toLongLong() + rest.at(12).toLongLong() : 0;
}

MachineTime machineTime(const QString &xTask)
{
    MachineTime now;
    QFile stat(QStringLiteral("/proc/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // "cpu user nice system idle iowait irq softirq steal ...": idle and iowait are idle.
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        for (int i = 1; i <= 8 && i < fields.size(); ++i) {
            const qint64 ticks = fields.at(i).toLongLong();
            now.total += ticks;
            if (i != 4 && i != 5)
                now.busy += ticks;
        }
    }
    now.ours = taskTicks(QStringLiteral("/proc/self")) + (xTask.isEmpty() ? 0 : taskTicks(xTask));
    return now;
}

// The share of the machine's processor time that other programs took between two readings.
double othersShare(const MachineTime &before, const MachineTime &after)
{
    const qint64 total = after.total - before.total;
    const qint64 others = (after.busy - before.busy) - (after.ours - before.ours);
    return total > 0 ? std::clamp(double(others) / double(total), 0.0, 1.0) : 0.0;
}

// The virtual X server the test runs on: the Xvfb started beside it by xvfb-run (a child of
// the same parent). Empty when none is found.
QString xServerTask()
{
    const QString parent = QString::number(getppid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs)) {
        QFile stat(proc.filePath(pid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (name == "Xvfb" && rest.size() > 1 && rest.at(1) == parent.toLatin1())
            return proc.filePath(pid);
    }
    return QString();
}

} // namespace

// The transitions on a real X server: every frame's time on screen, from the transition's first
// frame to its last. A frame may stay at most twice the planned interval (one refresh of the
// screen). The machine the tests run on is shared: a frame that stayed longer because the
// window's thread or the X server sat runnable without a processor is the machine's, not the
// program's, so each frame's time is counted less those two waits (the kernel's run-queue
// counts, /proc/.../schedstat), but never less than the window's thread ran in it. The rule:
// every frame's own work on the window's thread (its processor time) within twice the interval;
// 95 in 100 frames so counted within twice the interval, and none over ten times it; the
// caption within one interval of the transition's start. On a quiet machine that is the rule.
// Beside load (other programs took more than half the machine's processor time while the
// transition ran) a thread's own processor time grows too (the cores, caches and memory it
// shares are busy; under a virtual machine the host's are), so there the processor-time limits
// are twice as long, and the frames' own work is held to the frames' rule: 95 in 100 within
// twice the interval (so lengthened), none over ten times it.
void TestTransitions::framesOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("measures what a real X server shows");
    frmSSPhoto *show = startShow(0);
    QVERIFY(show);
    QVERIFY(QTest::qWaitForWindowExposed(show));
    EffectView *view = show->FX1.at(0);
    auto *ticks = Control<FormTimer>(show, QStringLiteral("Timer1"));
    const QString ownTask = QStringLiteral("/proc/self/task/%1").arg(gettid());
    const QString xTask = xServerTask();
    struct Paint
    {
        qint64 at;
        qint64 ownWait;
        qint64 xWait;
        qint64 ownRun;
        double progress;
    };
    struct PaintClock : QObject
    {
        QElapsedTimer clock;
        QList<Paint> paints;
        QString own;
        QString x;
        EffectView *view = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                paints << Paint{clock.nsecsElapsed(), runQueueWaitNs(own), x.isEmpty() ? 0 : runQueueWaitNs(x), runNs(own),
                                view->progress()};
            return false;
        }
    } watch;
    watch.view = view;
    watch.own = ownTask;
    watch.x = xTask;
    watch.clock.start();
    view->installEventFilter(&watch);
    qint64 started = -1;
    qint64 captionAt = -1;
    qint64 captionWait = 0;
    Paint start{};
    connect(view, &EffectView::TransitionStarted, this, [&] {
        started = watch.clock.nsecsElapsed();
        start = Paint{started, runQueueWaitNs(ownTask), xTask.isEmpty() ? 0 : runQueueWaitNs(xTask), runNs(ownTask), 0};
    });
    connect(show->lblNotes, &QLineEdit::textChanged, this, [&] {
        captionAt = watch.clock.nsecsElapsed();
        captionWait = runQueueWaitNs(ownTask);
    });
    const QScreen *screen = view->screen();
    const double planned = 1000.0 / (screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0);
    // A build instrumented for checks runs its own code several times slower (MNEMORA_CPU_SLACK
    // says how many): the limits on processor time grow by it, the frame rate's do not.
    const double slack = std::max(1, qEnvironmentVariableIntValue("MNEMORA_CPU_SLACK"));
    const bool counted = runQueueWaitNs(ownTask) >= 0;
    QStringList over;
    for (int round = 0; round < 2; ++round) {
        for (int effect = 1; effect <= 6; ++effect) {
            show->ShowSlot.EffectNo = qint16(effect);
            QSignalSpy done(view, &EffectView::PlayDone);
            started = captionAt = -1;
            const MachineTime before = machineTime(xTask);
            const qint64 ticked = watch.clock.nsecsElapsed();
            ticks->setEnabled(true);
            tick();
            // The test paces the show: the next item comes when this transition has been timed.
            ticks->setEnabled(false);
            const qint64 asked = watch.clock.nsecsElapsed();
            QVERIFY(done.wait(60000));
            // The transition's last frame on the screen: painted before the end is told, or with
            // the next paint when the view was not placed for it.
            QTRY_VERIFY(std::any_of(watch.paints.cbegin(), watch.paints.cend(),
                                    [&](const Paint &paint) { return paint.at > started && paint.progress >= 1; }));
            const double others = othersShare(before, machineTime(xTask));
            const bool besideLoad = others > 0.5;
            const double cpuSlack = slack * (besideLoad ? 2.0 : 1.0);
            QList<double> ownRuns;
            QVERIFY(started >= 0);
            QVERIFY(captionAt >= 0);
            QList<double> gaps;
            double worstCounted = 0;
            double mostRun = 0;
            int mostRunFrame = 0;
            double chargedSum = 0;
            QList<double> charges;
            QString worstWhy;
            Paint previous = start;
            for (const Paint &paint : std::as_const(watch.paints)) {
                if (paint.at <= started)
                    continue;
                const double gap = (paint.at - previous.at) / 1e6;
                const double ownWait = (paint.ownWait - previous.ownWait) / 1e6;
                const double xWait = (paint.xWait - previous.xWait) / 1e6;
                const double ownRun = (paint.ownRun - previous.ownRun) / 1e6;
                // A frame's own work always counts; the rest less both waits (the window's thread
                // waits on the X server, which waited for a processor itself).
                const double charged = counted ? std::max(ownRun, gap - ownWait - xWait) : gap;
                gaps << gap;
                charges << charged;
                if (ownRun > mostRun) {
                    mostRun = ownRun;
                    mostRunFrame = int(gaps.size());
                }
                chargedSum += charged;
                // The frame's own work on the window's thread (its processor time): always within
                // twice the interval.
                ownRuns << ownRun;
                if (counted && !besideLoad && ownRun > 2 * planned * cpuSlack)
                    over << QStringLiteral("effect %1 frame %2: the window's thread ran %3 ms (others took %4% of the machine)")
                                .arg(effect)
                                .arg(gaps.size())
                                .arg(ownRun, 0, 'f', 1)
                                .arg(others * 100, 0, 'f', 0);
                if (charged > worstCounted) {
                    worstCounted = charged;
                    worstWhy = QStringLiteral("frame %1: %2 ms on screen, window's thread running %3 ms, waiting "
                                              "for a processor %4 ms, X server waiting %5 ms")
                                   .arg(gaps.size())
                                   .arg(gap, 0, 'f', 1)
                                   .arg(ownRun, 0, 'f', 1)
                                   .arg(ownWait, 0, 'f', 1)
                                   .arg(xWait, 0, 'f', 1);
                }
                previous = paint;
                if (paint.progress >= 1)
                    break; // the transition's last frame: what comes after it is no frame of it
            }
            watch.paints.clear();
            QVERIFY(!gaps.isEmpty());
            QList<double> sorted = gaps;
            std::sort(sorted.begin(), sorted.end());
            double sum = 0;
            for (double g : std::as_const(gaps))
                sum += g;
            qInfo("effect %d: %lld frames, mean %.1f ms, 95th percentile %.1f ms, worst %.1f ms (planned %.1f ms); "
                  "worst counted %.1f ms (%s); first frame %.0f ms after the tick; caption %.1f ms from the "
                  "transition's start; other programs took %.0f%% of the machine; the window's thread ran %.1f ms "
                  "at the most (frame %d)",
                  effect, qlonglong(gaps.size()), sum / gaps.size(), sorted.at(qsizetype(sorted.size() * 0.95)),
                  sorted.last(), planned, worstCounted, qPrintable(worstWhy), (started - asked) / 1e6 + 0.0,
                  (captionAt - started) / 1e6, others * 100, mostRun, mostRunFrame);
            // The frames counted so: 95 in 100 within twice the interval, and none over ten times
            // it (a frame may stay blocked a while on a machine short of memory or disk, which
            // the run-queue counts do not tell).
            std::sort(charges.begin(), charges.end());
            const double counted95 = charges.at(qsizetype(charges.size() * 0.95));
            if (counted && besideLoad) {
                std::sort(ownRuns.begin(), ownRuns.end());
                const double run95 = ownRuns.at(qsizetype(ownRuns.size() * 0.95));
                if (run95 > 2 * planned * cpuSlack || ownRuns.last() > 10 * planned * slack)
                    over << QStringLiteral("effect %1: the window's thread ran %2 ms in 95 frames of 100, %3 ms at the "
                                           "most (others took %4% of the machine)")
                                .arg(effect)
                                .arg(run95, 0, 'f', 1)
                                .arg(ownRuns.last(), 0, 'f', 1)
                                .arg(others * 100, 0, 'f', 0);
            }
            if (counted95 > 2 * planned * cpuSlack || worstCounted > 10 * planned * cpuSlack)
                over << QStringLiteral("effect %1: 95th percentile counted %2 ms; worst %3")
                            .arg(effect)
                            .arg(counted95, 0, 'f', 1)
                            .arg(worstWhy);
            // A transition runs at the screen's rate: about one frame per planned interval (the
            // frames counted as above).
            QVERIFY2(chargedSum / gaps.size() < 1.5 * planned,
                     qPrintable(QStringLiteral("effect %1: mean %2 ms, counted %3 ms")
                                    .arg(effect)
                                    .arg(sum / gaps.size())
                                    .arg(chargedSum / gaps.size())));
            // The caption came with the picture, not before it: after the tick was fired, in the
            // turn the transition started (its repaint within a frame of it). The tick's own wait
            // for the next picture runs events, so the transition may start before it returns.
            QVERIFY(captionAt > ticked);
            const qint64 between = std::abs(captionAt - started) - (counted ? std::abs(captionWait - start.ownWait) : 0);
            QVERIFY2(between < qint64(planned * (besideLoad ? 2 : 1) * 1e6), qPrintable(QString::number(between / 1e6)));
        }
    }
    QVERIFY2(over.isEmpty(), qPrintable(over.join(QLatin1String("; "))));
    QVERIFY(!SaveScreenshot(show, QStringLiteral("show-x11-last-transition")).isEmpty());
}

void TestTransitions::showScreenshot()
{
    frmSSPhoto *show = startShow(2);
    QVERIFY(show);
    QCOMPARE(show->ItemsPerScreen, 4);
    for (int i = 0; i < 4; ++i)
        tick();
    for (int i = 0; i < 4; ++i) {
        EffectView *view = show->FX1.at(i);
        QVERIFY(view->isVisible());
        view->setProgress(1);
    }
    // The third item has notes: its view keeps clear of them.
    QVERIFY(show->txtNotes.at(2)->isVisible());
    QVERIFY(!show->txtNotes.at(2)->geometry().intersects(show->FX1.at(2)->geometry()));
    QVERIFY(!SaveScreenshot(show, QStringLiteral("show-2x2-first-screen")).isEmpty());
    // A second screen comes in over the first.
    for (int i = 0; i < 4; ++i)
        tick();
    for (int i = 0; i < 4; ++i) {
        EffectView *view = show->FX1.at(i);
        QVERIFY(view->isPlaying());
        view->setProgress(0.5);
    }
    QVERIFY(!SaveScreenshot(show, QStringLiteral("show-2x2-mid-transition")).isEmpty());
}

QTEST_MAIN(TestTransitions)
#include "tst_transitions.moc"
