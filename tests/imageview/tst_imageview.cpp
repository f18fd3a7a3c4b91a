// The picture view: decoding at the shown size, the display modes (with screenshots), pages,
// errors, colour counts, the edits and filters, brightness levels, clipboard copies of the
// picture and of a dragged area, saving; and the plain picture that hands its picture on.

#include "ExifPreview.h"
#include "GifWriter.h"
#include "ViewLoads.h"
#include "WindowStretch.h"
#include "ThreadClock.h"

#include "platform/picture/DecodedCache.h"
#include "platform/picture/FirstPictureCopy.h"
#include "platform/picture/ImageOps.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"
#include "platform/picture/ThumbnailCache.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>
#include <QUrl>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void decodesAtTheShownSize();
    void pictureDecodedOnceOverTwoVisits_data();
    void pictureDecodedOnceOverTwoVisits();
    void earlyDecodeTakenByTheView_data();
    void earlyDecodeTakenByTheView();
    void earlyDecodeTellsItsHeaderRead_data();
    void earlyDecodeTellsItsHeaderRead();
    void earlyDecodeTakesTheKeptCopy_data();
    void earlyDecodeTakesTheKeptCopy();
    void keptCopyOnlyOfTheFilesOwnPicture_data();
    void earlyDecodeKeepsItsPictureForTheNextStart_data();
    void earlyDecodeKeepsItsPictureForTheNextStart();
    void earlyDecodeKeepsNothingNotShown_data();
    void earlyDecodeKeepsNothingNotShown();
    void keptCopyOnlyOfTheFilesOwnPicture();
    void fileChangedUnderItsSizeAndTimeIsDecodedAgain_data();
    void fileChangedUnderItsSizeAndTimeIsDecodedAgain();
    void decodedPicturesStayWithinTheirMemory();
    void nextPageDecodesAFewAtOnce();
    void privatePictureAskedBeforeForgettingIsNotKept_data();
    void privatePictureAskedBeforeForgettingIsNotKept();
    void sharedThumbnails_data();
    void sharedThumbnails();
    void embeddedPreviewStandsForThePicture_data();
    void embeddedPreviewStandsForThePicture();
    void largePreviewStandsForThePicture_data();
    void largePreviewStandsForThePicture();
    void jpegDecodedByTheScaleThatCoversIt_data();
    void jpegDecodedByTheScaleThatCoversIt();
    void damagedJpegAtACellSize_data();
    void damagedJpegAtACellSize();
    void displayModes_data();
    void displayModes();
    void zoomAndExtent();
    void settingThePixelSizeResamples();
    void multiPageGif();
    void loadErrors_data();
    void loadErrors();
    void decoderOfTheNamesKind_data();
    void decoderOfTheNamesKind();
    void slowDecoderCannotBeShown();
    void slowPlainPictureCannotBeShown();
    void cutReadLeavesNoPartPicture();
    void decodeWaitingForAWorkerIsNotSlow();
    void readWaitingForAReaderIsNotSlow_data();
    void readWaitingForAReaderIsNotSlow();
    void readsLetTheWindowTurn_data();
    void readsLetTheWindowTurn();
    void loadMadeWhileReadingKeepsThePicture();
    void viewGoneWhileItsReadIsUnderWay();
    void viewGoneWhileAnEditReadsItsPicture_data();
    void viewGoneWhileAnEditReadsItsPicture();
    void tiffPagesCountedOffTheWindow();
    void colourCounts_data();
    void colourCounts();
    void reduceAndIncrease();
    void rotateQuarterClockwise();
    void mirrorsAndInvert_data();
    void mirrorsAndInvert();
    void filters_data();
    void filters();
    void filtersKeepFlatAreasFlat();
    void brightnessLevelsDoNotPileUp();
    void copyToClipboard();
    void areaDraggedUpLeftIsNormalised();
    void keysAndClicks();
    void saveWritesThePicture();
    void lastPictureStaysUntilTheNextArrives();
    void failedSaveKeepsTheOldFile();
    void saveOverRunsOnAWorker_data();
    void saveOverRunsOnAWorker();
    void plainImage_data();
    void plainImage();

private:
    QString path(const QString &name) const { return m_tmp.filePath(name); }
    static bool waitShown(ImageView &view);
    static bool showAndKeep(const QString &file, QSize cell);
    void screenshot(QWidget &widget, const QString &name);

    QTemporaryDir m_tmp;
    QString m_big;
    QString m_redGreen;
    QString m_quarters;
};

namespace {

// Four coloured quarters: red, green / blue, yellow.
QImage quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

// Squares of 4 pixels in two greys, away from black and white so a filter can move either way.
QImage checkerboard()
{
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(192, 192, 192) : qRgb(64, 64, 64));
    return image;
}

int grey(const QImage &image, int x, int y)
{
    return qRed(image.pixel(x, y));
}

// A stand-in decoder that blocks on the file named until let go (or 30 s pass), told through the
// decoders' watches; let go when the test ends, so no reader stays blocked.
struct Blocker
{
    explicit Blocker(const QString &file)
        : gate(std::make_shared<QSemaphore>())
    {
        watch = [file, gate = gate](const QString &read, const QSize &) {
            if (read == file)
                gate->tryAcquire(1, 30000);
        };
    }
    ~Blocker() { gate->release(100); }
    std::shared_ptr<QSemaphore> gate;
    PictureDecoder::DecodeWatch watch;
};


// Four quarters of the given colours (top left, top right, bottom left, bottom right).
QImage quartersOf(int w, int h, const QList<QRgb> &colours)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, QColor(colours.at(0)));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(colours.at(1)));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(colours.at(2)));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(colours.at(3)));
    return image;
}

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// A picture with detail, upright: four coloured quarters shaded left to right, a grid of dark
// lines every 40 pixels and a little noise.
QImage detailed(int w, int h)
{
    QImage image = quartersOf(w, h, {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(40, 60, 220), qRgb(230, 220, 40)});
    QRandomGenerator noise(11);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int shade = x * 40 / w - 20 + int(noise.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = x % 40 < 2 || y % 40 < 2 ? qRgb(20, 20, 20)
                                               : qRgb(std::clamp(qRed(c) + shade, 0, 255), std::clamp(qGreen(c) + shade, 0, 255),
                                                      std::clamp(qBlue(c) + shade, 0, 255));
        }
    }
    return image;
}

// The pixels a camera stores for an upright picture under an EXIF orientation (1 as it is, 2
// mirrored, 3 half turned, 6 and 8 a quarter turned each way).
QImage storedFor(const QImage &upright, int orientation)
{
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 6:
        return upright.transformed(QTransform().rotate(-90));
    case 8:
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

// The mean colour of a part of a picture.
QRgb meanColour(const QImage &image, const QRect &part)
{
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int col = part.left(); col <= part.right(); ++col) {
            const QRgb c = x.pixel(col, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    return n ? qRgb(int(r / n), int(g / n), int(b / n)) : 0;
}

// The mean difference of two pictures of one size, over every pixel and channel.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

bool sameColour(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

void TestImageView::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(qRgb(30, 120, 200));
    m_big = path(QStringLiteral("big.jpg"));
    QVERIFY(big.save(m_big, "JPG", 80));

    QImage rg(2, 1, QImage::Format_RGB32);
    rg.setPixel(0, 0, qRgb(255, 0, 0));
    rg.setPixel(1, 0, qRgb(0, 255, 0));
    m_redGreen = path(QStringLiteral("redgreen.png"));
    QVERIFY(rg.save(m_redGreen));

    m_quarters = path(QStringLiteral("quarters.png"));
    QVERIFY(quarters(300, 200).save(m_quarters));
}

bool TestImageView::waitShown(ImageView &view)
{
    if (!view.decodePending() && !view.shownImageSize().isEmpty())
        return true;
    QSignalSpy spy(&view, &ImageView::pictureShown);
    return spy.wait(10000);
}

void TestImageView::screenshot(QWidget &widget, const QString &name)
{
    const QString dir = path(QStringLiteral("shots"));
    QDir().mkpath(dir);
    QVERIFY(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    if (qEnvironmentVariableIsSet("MNEMORA_KEEP_SHOTS"))
        widget.grab().save(qEnvironmentVariable("MNEMORA_KEEP_SHOTS") + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void TestImageView::decodesAtTheShownSize()
{
    ImageView view;
    view.resize(400, 300);
    view.setDisplayMode(1);
    view.show();
    QCOMPARE(loadSettled(view, m_big), 0);
    // The header gives the size at once; the pixels come decoded for the view.
    QCOMPARE(view.pixelWidth(), 4000);
    QCOMPARE(view.pixelHeight(), 3000);
    QVERIFY(waitShown(view));
    QCOMPARE(view.shownImageSize(), QSize(400, 300));
    QCOMPARE(view.pixelSize(), QSize(4000, 3000));
    // A newer size supersedes: the view grows, the picture is decoded again for it.
    view.resize(200, 150);
    QVERIFY(waitShown(view));
    QTRY_COMPARE(view.shownImageSize(), QSize(200, 150));
    // Actual size needs every pixel.
    view.setDisplayMode(0);
    QVERIFY(waitShown(view));
    QTRY_COMPARE(view.shownImageSize(), QSize(4000, 3000));
    // Releasing.
    QCOMPARE(view.setFileName(QString()), 0);
    QVERIFY(!view.hasPicture());
}

// A page seen again takes its pictures from memory: a file shown twice at the same size is
// decoded once, also when its pixels were decoded ahead (a view asking while that decode is under
// way waits for it); a file changed since, or shown at
// another size, is decoded again.
void TestImageView::pictureDecodedOnceOverTwoVisits_data()
{
    QTest::addColumn<QString>("between"); // what happens between the two visits
    QTest::addColumn<int>("decodes");
    QTest::newRow("nothing") << "nothing" << 1;
    QTest::newRow("decoded ahead, then shown twice") << "ahead" << 1;
    QTest::newRow("shown while being decoded ahead") << "underway" << 1;
    QTest::newRow("file rewritten") << "rewrite" << 2;
    QTest::newRow("another size") << "resize" << 2;
}

void TestImageView::pictureDecodedOnceOverTwoVisits()
{
    QFETCH(QString, between);
    QFETCH(int, decodes);
    DecodedCache::clear();
    const QString file = path(QStringLiteral("visit-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0)));
    QVERIFY(quarters(600, 400).save(file));
    const int before = DecodedCache::decodes();
    ImageView view;
    view.resize(300, 200);
    view.setDisplayMode(1);
    view.show();
    if (between == QLatin1String("ahead")) {
        ImageView::decodeAhead(file, QSize(300, 200));
        DecodedCache::waitForAhead();
        QCOMPARE(DecodedCache::decodes(), before + 1);
    }
    // Held in its decode until the view's own decode of the file reads it too (a second read
    // of the same picture) or half a second passes: a view waiting for it reads nothing.
    QSemaphore aheadReading;
    QSemaphore secondRead;
    std::atomic<int> reads{0};
    const auto unwatch = qScopeGuard([] { PictureDecoder::setDecodeWatch(nullptr); });
    if (between == QLatin1String("underway")) {
        PictureDecoder::setDecodeWatch([&](const QString &read, const QSize &) {
            if (read != file)
                return;
            if (reads.fetch_add(1) == 0) {
                aheadReading.release();
                secondRead.tryAcquire(1, 500);
            } else {
                secondRead.release();
            }
        });
        ImageView::decodeAhead(file, QSize(300, 200));
        QVERIFY(aheadReading.tryAcquire(1, 10000));
    }
    QCOMPARE(loadSettled(view, file), 0);
    QVERIFY(waitShown(view));
    QCOMPARE(view.shownImageSize(), QSize(300, 200));
    if (between == QLatin1String("underway")) {
        DecodedCache::waitForAhead();
        PictureDecoder::setDecodeWatch(nullptr);
        QCOMPARE(reads.load(), 1);
    }
    QCOMPARE(view.setFileName(QString()), 0); // away to another page
    const int firstVisit = DecodedCache::decodes();
    if (between == QLatin1String("rewrite")) {
        QImage changed = quarters(600, 402);
        QVERIFY(changed.save(file));
    } else if (between == QLatin1String("resize")) {
        view.resize(150, 100);
    }
    QCOMPARE(loadSettled(view, file), 0); // back again
    QVERIFY(waitShown(view));
    const QImage shown = view.grab().toImage();
    QVERIFY(sameColour(shown.pixel(view.width() / 4, view.height() / 4), qRgb(255, 0, 0)));
    QVERIFY(sameColour(shown.pixel(view.width() * 3 / 4, view.height() * 3 / 4), qRgb(255, 255, 0)));
    QCOMPARE(firstVisit - before, 1);
    QCOMPARE(DecodedCache::decodes() - before, decodes);
}

// A window's first picture decoded early, before the view knows its size (fitted into the
// largest size it may be shown at): the view showing that file within that size takes it,
// scaled, and reads the file no more; a view larger than it, a file changed since, or another
// file decode for themselves.
void TestImageView::earlyDecodeTakenByTheView_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("decodes");
    QTest::newRow("box larger than the view") << QSize(500, 500) << "show" << 1;
    QTest::newRow("box as large as the view") << QSize(300, 200) << "show" << 1;
    QTest::newRow("box smaller than the view") << QSize(150, 150) << "show" << 2;
    QTest::newRow("file changed since") << QSize(500, 500) << "rewrite" << 2;
    QTest::newRow("another file shown") << QSize(500, 500) << "other" << 2;
}

void TestImageView::earlyDecodeTakenByTheView()
{
    QFETCH(QSize, box);
    QFETCH(QString, then);
    QFETCH(int, decodes);
    DecodedCache::clear();
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 1);
    const QString file = path(QStringLiteral("early-%1.png").arg(tag));
    QVERIFY(quarters(600, 400).save(file));
    const QString other = path(QStringLiteral("early-other-%1.png").arg(tag));
    QVERIFY(quarters(600, 400).save(other));
    const int before = DecodedCache::decodes();
    ImageView::decodeEarly(file, box);
    if (then == QLatin1String("rewrite")) {
        // Changed after the early decode read it: its picture is no longer the file's.
        QTRY_COMPARE(DecodedCache::decodes(), before + 1);
        QImage changed = quarters(600, 402);
        QVERIFY(changed.save(file));
    }
    ImageView view;
    view.resize(300, 200);
    view.setDisplayMode(1);
    view.show();
    QCOMPARE(loadSettled(view, then == QLatin1String("other") ? other : file), 0);
    QVERIFY(waitShown(view));
    // The file as it is now: the changed one is two rows taller.
    QCOMPARE(view.shownImageSize(), QSize(600, then == QLatin1String("rewrite") ? 402 : 400).scaled(300, 200, Qt::KeepAspectRatio));
    const QImage shown = view.grab().toImage();
    QVERIFY(sameColour(shown.pixel(view.width() / 4, view.height() / 4), qRgb(255, 0, 0)));
    QVERIFY(sameColour(shown.pixel(view.width() * 3 / 4, view.height() * 3 / 4), qRgb(255, 255, 0)));
    QTRY_COMPARE(DecodedCache::decodes() - before, decodes);
}

// A window's first picture decoded early says once that its reader has read the file's header,
// before the picture is made (the program's start loads every other reader only then, so that
// their loading does not hold up this one's), whatever the file holds; at once when no file is
// named.
void TestImageView::earlyDecodeTellsItsHeaderRead_data()
{
    QTest::addColumn<QString>("file"); // a picture, no such file, no picture, none named
    QTest::addColumn<bool>("picture"); // a picture is made
    QTest::addColumn<QString>("where"); // said by the decode's worker, the caller before
                                        // decodeEarly returns, or either (whichever lets go last)
    QTest::newRow("a picture") << "picture" << true << "worker";
    QTest::newRow("no such file") << "missing" << false << "either";
    QTest::newRow("no picture") << "garbage" << false << "either";
    QTest::newRow("no file named") << "" << false << "caller";
}

void TestImageView::earlyDecodeTellsItsHeaderRead()
{
    QFETCH(QString, file);
    QFETCH(bool, picture);
    QFETCH(QString, where);
    DecodedCache::clear();
    QString name;
    if (!file.isEmpty()) {
        name = path(QStringLiteral("told-%1.jpg").arg(file));
        QFile::remove(name);
    }
    if (file == QLatin1String("picture") || file == QLatin1String("garbage")) {
        QFile out(name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file == QLatin1String("picture") ? jpegBytes(quarters(600, 400)) : QByteArray("no picture at all"));
    }
    struct Told
    {
        std::atomic_int times{0};
        std::atomic_bool made{false};          // the decoder made the picture
        std::atomic_bool madeWhenTold{false};
        std::atomic_bool onCaller{false};
    };
    const auto told = std::make_shared<Told>();
    PictureDecoder::setMadeWatch([told, name](const QString &read, const QSize &) {
        if (read == name)
            told->made = true;
    });
    const auto unwatch = qScopeGuard([] { PictureDecoder::setMadeWatch(nullptr); });
    const int before = DecodedCache::decodes();
    QThread *caller = QThread::currentThread();
    ImageView::decodeEarly(name, QSize(300, 200), [told, caller] {
        told->madeWhenTold = told->made.load();
        told->onCaller = QThread::currentThread() == caller;
        ++told->times;
    });
    if (where == QLatin1String("caller"))
        QCOMPARE(told->times.load(), 1);
    DecodedCache::waitForAhead();
    ImageView::dropEarly();
    QTRY_COMPARE(told->times.load(), 1);
    if (where != QLatin1String("either"))
        QCOMPARE(told->onCaller.load(), where == QLatin1String("caller"));
    QVERIFY(!told->madeWhenTold);
    // The picture, at the scale that covers the box, once the header was told.
    QCOMPARE(told->made.load(), picture);
    QCOMPARE(DecodedCache::decodes() - before, picture ? 1 : 0);
}

namespace {

// The picture the early decode of the file makes within the cell: as PictureDecoder decodes it
// at the size it is shown at.
QImage realDecode(const QString &file, QSize shown)
{
    PictureDecoder::Request request;
    request.path = file;
    request.size = shown;
    request.previewAtLeast = shown;
    return PictureDecoder::decode(request);
}

// The copy's file with its bytes changed by change().
bool changeCopy(const std::function<void(QByteArray &)> &change)
{
    QFile copy(FirstPictureCopy::fileName());
    if (!copy.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = copy.readAll();
    change(bytes);
    return copy.resize(0) && copy.seek(0) && copy.write(bytes) == bytes.size();
}

} // namespace

// A cell of size cell showing file, as the page shows it (fitted); the exit keeps its picture.
bool TestImageView::showAndKeep(const QString &file, QSize cell)
{
    ImageView view;
    view.resize(cell);
    view.setDisplayMode(1);
    view.show();
    if (loadSettled(view, file) != 0 || !waitShown(view))
        return false;
    view.keepForNextStart();
    return QThreadPool::globalInstance()->waitForDone(20000);
}

// The picture the page's first cell showed at the last exit is kept as it was shown, and the
// next start's early decode of that file within that box takes it instead of decoding the file:
// the very pixels the decode makes (upright, whatever the file's EXIF orientation). A copy that
// is no longer the file's (rewritten, replaced, removed), is of another file or for another
// box, or is cut, lengthened or damaged, is never shown: the file is decoded and its own
// picture shown.
void TestImageView::earlyDecodeTakesTheKeptCopy_data()
{
    QTest::addColumn<QString>("kind");   // jpeg, turned (a JPEG stored turned, EXIF orientation 6), bmp
    QTest::addColumn<QString>("change"); // what happens between the exit and the next start
    QTest::addColumn<bool>("fromCopy");

    QTest::newRow("unchanged") << "jpeg" << "" << true;
    QTest::newRow("turned by its EXIF orientation") << "turned" << "" << true;
    QTest::newRow("uncompressed picture") << "bmp" << "" << true;
    QTest::newRow("rewritten, same size, later time") << "bmp" << "rewrite" << false;
    QTest::newRow("rewritten in place, same size, time put back") << "bmp" << "inPlace" << false;
    QTest::newRow("replaced by another picture") << "jpeg" << "replace" << false;
    QTest::newRow("removed") << "jpeg" << "remove" << false;
    QTest::newRow("copy of another file") << "jpeg" << "foreign" << false;
    QTest::newRow("box changed") << "jpeg" << "box" << false;
    QTest::newRow("copy cut short") << "jpeg" << "cut" << false;
    QTest::newRow("copy one byte longer") << "jpeg" << "longer" << false;
    QTest::newRow("copy's header says another size") << "jpeg" << "height" << false;
    QTest::newRow("copy's header damaged") << "jpeg" << "magic" << false;
    QTest::newRow("copy's pixels damaged") << "jpeg" << "pixels" << false;
}

void TestImageView::earlyDecodeTakesTheKeptCopy()
{
    QFETCH(QString, kind);
    QFETCH(QString, change);
    QFETCH(bool, fromCopy);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0);
    QTemporaryDir cache(path(QStringLiteral("kept cache XXXXXX")));
    QVERIFY(cache.isValid());
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&oldCache] {
        qputenv("XDG_CACHE_HOME", oldCache);
        PictureDecoder::setDecodeWatch(nullptr);
    });
    DecodedCache::clear();

    const QImage upright = detailed(600, 400);
    const QString file = path(QStringLiteral("kept %1.%2").arg(tag, kind == QLatin1String("bmp") ? "bmp" : "jpg"));
    if (kind == QLatin1String("bmp")) {
        QVERIFY(upright.save(file, "BMP"));
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(kind == QLatin1String("turned") ? withExifPreview(jpegBytes(storedFor(upright, 6)), 6, QByteArray())
                                                   : jpegBytes(upright));
    }
    const QSize cell(300, 200);
    // The last run: the cell showed the file, and the exit kept its picture.
    QVERIFY(showAndKeep(file, cell));
    QVERIFY(QFileInfo::exists(FirstPictureCopy::fileName()));
    QSize box = cell;

    const QImage other = quartersOf(600, 400, {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 255), qRgb(0, 255, 255)});
    if (change == QLatin1String("rewrite")) {
        // Other pixels in as many bytes, written a little later.
        const qint64 was = QFileInfo(file).size();
        QVERIFY(other.save(file, "BMP"));
        QCOMPARE(QFileInfo(file).size(), was);
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QFileInfo(file).lastModified().addSecs(2), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("inPlace")) {
        // Other pixels in as many bytes, written into the same file, its time then put back as
        // a tool that keeps file times does.
        const QByteArray name = QFile::encodeName(file);
        struct stat was;
        QCOMPARE(::stat(name.constData(), &was), 0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && other.save(&buffer, "BMP"));
        {
            QFile same(file);
            QVERIFY(same.open(QIODevice::ReadWrite));
            QCOMPARE(same.size(), qint64(bytes.size()));
            QCOMPARE(same.write(bytes), qint64(bytes.size()));
        }
        const timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        struct stat now;
        QCOMPARE(::stat(name.constData(), &now), 0);
        QVERIFY(now.st_ino == was.st_ino && now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec
                && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec);
    } else if (change == QLatin1String("replace")) {
        const QString made = file + QStringLiteral(".new");
        QVERIFY(other.save(made, "JPG"));
        QVERIFY(::rename(QFile::encodeName(made).constData(), QFile::encodeName(file).constData()) == 0);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file));
    } else if (change == QLatin1String("foreign")) {
        const QString another = path(QStringLiteral("kept %1 another.jpg").arg(tag));
        QVERIFY(other.save(another, "JPG"));
        QVERIFY(showAndKeep(another, cell));
    } else if (change == QLatin1String("box")) {
        box = QSize(240, 160);
    } else if (change == QLatin1String("cut")) {
        QVERIFY(changeCopy([](QByteArray &bytes) { bytes.chop(1000); }));
    } else if (change == QLatin1String("longer")) {
        QVERIFY(changeCopy([](QByteArray &bytes) { bytes.append('\0'); }));
    } else if (change == QLatin1String("height")) {
        // The picture's height, after the 8-byte mark and the format: one line fewer.
        QVERIFY(changeCopy([](QByteArray &bytes) {
            qint32 height;
            std::memcpy(&height, bytes.constData() + 16, 4);
            --height;
            std::memcpy(bytes.data() + 16, &height, 4);
        }));
    } else if (change == QLatin1String("magic")) {
        QVERIFY(changeCopy([](QByteArray &bytes) { bytes[0] = 'X'; }));
    } else if (change == QLatin1String("pixels")) {
        QVERIFY(changeCopy([](QByteArray &bytes) { bytes[bytes.size() - 5] ^= 0x40; }));
    }

    // The next start: the early decode within the box the exit saved, then the cell.
    DecodedCache::clear();
    std::atomic<int> decodes{0};
    PictureDecoder::setDecodeWatch([&decodes, file](const QString &decoded, const QSize &) {
        if (decoded == file)
            ++decodes;
    });
    ImageView::decodeEarly(file, box);
    if (change == QLatin1String("remove")) {
        DecodedCache::waitForAhead();
        QVERIFY(FirstPictureCopy::read(file, box).isNull());
        ImageView view;
        view.resize(box);
        view.show();
        QCOMPARE(loadSettled(view, file), int(ImageView::FileNotFound));
        QVERIFY(view.shownImage().isNull());
        return;
    }
    ImageView view;
    view.resize(box);
    view.setDisplayMode(1);
    view.show();
    QCOMPARE(loadSettled(view, file), 0);
    QVERIFY(waitShown(view));
    QVERIFY(!ImageView::decodingEarly(file)); // taken by the view
    DecodedCache::waitForAhead();
    QCOMPARE(decodes.load(), fromCopy ? 0 : 1);

    // Pixel for pixel the file's own picture as it is now, decoded at the size shown.
    const QImage shown = view.shownImage();
    QCOMPARE(shown.size(), box);
    const QImage real = realDecode(file, shown.size());
    QCOMPARE(shown.format(), real.format());
    QVERIFY(shown == real);
    const bool changed = change == QLatin1String("rewrite") || change == QLatin1String("inPlace")
        || change == QLatin1String("replace");
    QCOMPARE(meanDifference(shown, (changed ? other : upright).scaled(box)) < 20, true);
}

// The exit keeps the picture on show only when it is what the next start's decode makes: the
// file's own picture as it is now, decoded at the size shown; not an edit of it, a thumbnail
// (made at another size), a private file's, or one of a file changed or gone since. Then the
// copy kept before goes too.
void TestImageView::keptCopyOnlyOfTheFilesOwnPicture_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("kept");

    QTest::newRow("the file's own picture") << "own" << true;
    QTest::newRow("an edit of it") << "edited" << false;
    QTest::newRow("a thumbnail") << "thumbnail" << false;
    QTest::newRow("the early picture scaled to it") << "scaled" << false;
    // The start's early decode at the size the cell shows makes the very picture kept.
    QTest::newRow("the early picture, thumbnail-sized") << "early" << true;
    QTest::newRow("a private file's") << "private" << false;
    QTest::newRow("the file changed since") << "changed" << false;
    QTest::newRow("the file gone since") << "gone" << false;
}

void TestImageView::keptCopyOnlyOfTheFilesOwnPicture()
{
    QFETCH(QString, shown);
    QFETCH(bool, kept);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 2);
    QTemporaryDir cache(path(QStringLiteral("kept cache XXXXXX")));
    QVERIFY(cache.isValid());
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&oldCache] { qputenv("XDG_CACHE_HOME", oldCache); });
    DecodedCache::clear();

    // A copy from an earlier exit, of another file.
    const QString before = path(QStringLiteral("kept before %1.jpg").arg(tag));
    QVERIFY(detailed(600, 400).save(before, "JPG"));
    QVERIFY(showAndKeep(before, QSize(300, 200)));
    QVERIFY(QFileInfo::exists(FirstPictureCopy::fileName()));

    const QString file = path(QStringLiteral("kept now %1.jpg").arg(tag));
    QVERIFY(detailed(600, 400).mirrored().save(file, "JPG"));
    if (shown == QLatin1String("scaled"))
        ImageView::decodeEarly(file, QSize(450, 300));
    else if (shown == QLatin1String("early"))
        ImageView::decodeEarly(file, QSize(300, 200));
    ImageView view;
    view.resize(300, 200);
    view.setDisplayMode(1);
    view.setSharedThumbnails(shown == QLatin1String("thumbnail") || shown == QLatin1String("early"));
    view.setPrivateFile(shown == QLatin1String("private"));
    view.show();
    QCOMPARE(loadSettled(view, file), 0);
    QVERIFY(waitShown(view));
    QVERIFY(!ImageView::decodingEarly(file));
    if (shown == QLatin1String("edited")) {
        QSignalSpy again(&view, &ImageView::pictureShown);
        view.Invert();
        QVERIFY(again.wait(10000));
    } else if (shown == QLatin1String("changed")) {
        QVERIFY(detailed(600, 400).save(file, "JPG"));
        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        QVERIFY(touched.setFileTime(QFileInfo(file).lastModified().addSecs(2), QFileDevice::FileModificationTime));
    } else if (shown == QLatin1String("gone")) {
        QVERIFY(QFile::remove(file));
    }
    view.keepForNextStart();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    // The earlier file's copy is gone either way; this file's is there only when kept.
    QVERIFY(FirstPictureCopy::read(before, QSize(300, 200)).isNull());
    const QImage copy = FirstPictureCopy::read(file, QSize(300, 200));
    QCOMPARE(!copy.isNull(), kept);
    QCOMPARE(QFileInfo::exists(FirstPictureCopy::fileName()), kept);
    if (kept)
        QVERIFY(copy == view.shownImage());
}

// The start's early decode of the picture the last exit named, decoded from its file (no copy
// kept, or none that still matches), keeps what it made for the next start, written behind the
// start: the next start's early decode then reads no file. An early decode not asked to keep
// it (the page's own first picture, which may be a protected album's) keeps nothing.
void TestImageView::earlyDecodeKeepsItsPictureForTheNextStart_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("the last exit's picture") << true;
    QTest::newRow("the page's own first picture") << false;
}

void TestImageView::earlyDecodeKeepsItsPictureForTheNextStart()
{
    QFETCH(bool, keep);
    QTemporaryDir cache(path(QStringLiteral("kept cache XXXXXX")));
    QVERIFY(cache.isValid());
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&oldCache] {
        qputenv("XDG_CACHE_HOME", oldCache);
        PictureDecoder::setDecodeWatch(nullptr);
    });
    const QString file = path(QStringLiteral("kept early %1.jpg").arg(keep));
    QVERIFY(detailed(600, 400).save(file, "JPG"));
    std::atomic<int> decodes{0};
    PictureDecoder::setDecodeWatch([&decodes, file](const QString &decoded, const QSize &) {
        if (decoded == file)
            ++decodes;
    });
    const QSize box(300, 200);
    for (int start = 1; start <= 2; ++start) {
        DecodedCache::clear();
        ImageView::decodeEarly(file, box, {}, keep);
        ImageView view;
        view.resize(box);
        view.setDisplayMode(1);
        view.show();
        QCOMPARE(loadSettled(view, file), 0);
        QVERIFY(waitShown(view));
        DecodedCache::waitForAhead();
        // Decoded at the first start; at the second only when nothing was kept.
        const int made = decodes.load();
        QCOMPARE(made, keep ? 1 : start);
        QCOMPARE(QFileInfo::exists(FirstPictureCopy::fileName()), keep);
        QVERIFY(view.shownImage() == realDecode(file, box));
        decodes = made; // the reference decode is not the start's
    }
}

// The last exit's picture may be of an album protected since (a run killed after its password
// was set): the early decode keeps a copy only of a picture a view then shows, never of one
// no view takes (the start shows another, or asks the password first) nor of one a protected
// album's view takes.
void TestImageView::earlyDecodeKeepsNothingNotShown_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("no view takes it") << "dropped";
    QTest::newRow("another picture shown") << "other";
    QTest::newRow("a protected album's view takes it") << "private";
}

void TestImageView::earlyDecodeKeepsNothingNotShown()
{
    QFETCH(QString, then);
    QTemporaryDir cache(path(QStringLiteral("unshown cache XXXXXX")));
    QVERIFY(cache.isValid());
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&oldCache] { qputenv("XDG_CACHE_HOME", oldCache); });
    const QString file = path(QStringLiteral("unshown %1.jpg").arg(then));
    QVERIFY(detailed(600, 400).save(file, "JPG"));
    const QString other = path(QStringLiteral("unshown other %1.jpg").arg(then));
    QVERIFY(detailed(400, 600).save(other, "JPG"));
    const QSize box(300, 200);
    DecodedCache::clear();
    ImageView::decodeEarly(file, box, {}, true);
    DecodedCache::waitForAhead();
    ImageView view;
    view.resize(box);
    view.setDisplayMode(1);
    if (then == QLatin1String("private"))
        view.setPrivateFile(true);
    view.show();
    if (then == QLatin1String("dropped")) {
        ImageView::dropEarly();
    } else {
        const QString shown = then == QLatin1String("other") ? other : file;
        QCOMPARE(loadSettled(view, shown), 0);
        QVERIFY(waitShown(view));
    }
    DecodedCache::waitForAhead();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    QVERIFY(!QFileInfo::exists(FirstPictureCopy::fileName()));
}

// The thumbnail page's pictures come from the desktop's shared thumbnail cache and go there:
// named by the MD5 of the file's URI, carrying its URI and modification time, readable by the
// user alone; one that does not match the file, or is damaged, is made again. Any size at least
// as large as the cell is read, whoever made it (another viewer writes "normal" by default); one
// is made only when none is there, in the size of the cell: "normal" for a cell of 128 pixels or
// less, "large" to 256, "x-large" to 512, "xx-large" to 1024.
void TestImageView::sharedThumbnails_data()
{
    QTest::addColumn<QString>("before");       // the thumbnail file before the view shows the picture
    QTest::addColumn<QString>("beforeFolder"); // where it lies
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QString>("folder");       // the thumbnail the view shows, or makes
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<bool>("fromThumbnail"); // the view shows the thumbnail laid down before

    QTest::newRow("none: made normal") << "none" << "" << QSize(100, 75) << "normal" << QSize(128, 96) << false;
    QTest::newRow("none: made large") << "none" << "" << QSize(200, 150) << "large" << QSize(256, 192) << false;
    QTest::newRow("none: made x-large") << "none" << "" << QSize(400, 300) << "x-large" << QSize(512, 384) << false;
    QTest::newRow("none: made xx-large, never enlarged")
        << "none" << "" << QSize(700, 525) << "xx-large" << QSize(800, 600) << false;
    QTest::newRow("matching: used") << "matching" << "large" << QSize(200, 150) << "large" << QSize(256, 192) << true;
    QTest::newRow("another viewer's normal: used")
        << "matching" << "normal" << QSize(100, 75) << "normal" << QSize(128, 96) << true;
    QTest::newRow("normal at its largest: used")
        << "matching" << "normal" << QSize(128, 96) << "normal" << QSize(128, 96) << true;
    QTest::newRow("larger one: used, none made")
        << "matching" << "x-large" << QSize(100, 75) << "x-large" << QSize(512, 384) << true;
    QTest::newRow("normal too small: large made")
        << "matching" << "normal" << QSize(200, 150) << "large" << QSize(256, 192) << false;
    QTest::newRow("other time: made again") << "stale" << "large" << QSize(200, 150) << "large" << QSize(256, 192) << false;
    QTest::newRow("other file: made again") << "otherUri" << "large" << QSize(200, 150) << "large" << QSize(256, 192) << false;
    QTest::newRow("damaged: made again") << "damaged" << "large" << QSize(200, 150) << "large" << QSize(256, 192) << false;
}

void TestImageView::sharedThumbnails()
{
    QFETCH(QString, before);
    QFETCH(QString, beforeFolder);
    QFETCH(QSize, view);
    QFETCH(QString, folder);
    QFETCH(QSize, thumbnail);
    QFETCH(bool, fromThumbnail);
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path() + QStringLiteral("/home cache")));
    const auto restore = qScopeGuard([&oldCache] { qputenv("XDG_CACHE_HOME", oldCache); });
    DecodedCache::clear();

    const QString file = path(QStringLiteral("thumb %1.png").arg(QString::fromLatin1(QTest::currentDataTag()).section(u':', 0, 0)));
    QVERIFY(quarters(800, 600).save(file));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
    const QString mtime = QString::number(qint64(info.st_mtim.tv_sec));
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    QVERIFY(uri.contains("thumb%20"));
    const QString md5Name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const QString root = cache.path() + QStringLiteral("/home cache/thumbnails/");
    const QString thumbFile = root + folder + QLatin1Char('/') + md5Name;
    const QHash<QString, int> sizes{{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    QCOMPARE(ThumbnailCache::thumbnailPath(file, sizes.value(folder)), thumbFile);

    if (before != QLatin1String("none")) {
        const QString laid = root + beforeFolder + QLatin1Char('/') + md5Name;
        QVERIFY(QDir().mkpath(QFileInfo(laid).path()));
        QFile out(laid);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (before == QLatin1String("damaged")) {
            out.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, 'x'));
        } else {
            // A thumbnail of another look, so that the test sees which one is shown.
            const int box = sizes.value(beforeFolder);
            QImage other(QSize(800, 600).scaled(box, box, Qt::KeepAspectRatio), QImage::Format_RGB32);
            other.fill(Qt::magenta);
            other.setText(QStringLiteral("Thumb::URI"),
                          before == QLatin1String("otherUri") ? QStringLiteral("file:///elsewhere.png") : QString::fromUtf8(uri));
            other.setText(QStringLiteral("Thumb::MTime"),
                          before == QLatin1String("stale") ? QString::number(qint64(info.st_mtim.tv_sec) - 60) : mtime);
            QVERIFY(other.save(&out, "PNG"));
        }
    }

    ImageView shown;
    shown.resize(view);
    shown.setDisplayMode(1);
    shown.setSharedThumbnails(true);
    shown.show();
    QCOMPARE(loadSettled(shown, file), 0);
    QVERIFY(waitShown(shown));
    QCOMPARE(shown.shownImageSize(), view);
    const QImage pixels = shown.grab().toImage();
    if (fromThumbnail) {
        QVERIFY(sameColour(pixels.pixel(view.width() / 4, view.height() / 4), qRgb(255, 0, 255)));
    } else {
        QVERIFY(sameColour(pixels.pixel(view.width() / 4, view.height() / 4), qRgb(255, 0, 0)));
        QVERIFY(sameColour(pixels.pixel(view.width() * 3 / 4, view.height() * 3 / 4), qRgb(255, 255, 0)));
    }

    // The thumbnail in the cache: the picture fitted into its box, its keys, private.
    QImageReader reader(thumbFile, "png");
    const QImage stored = reader.read();
    QVERIFY2(!stored.isNull(), qPrintable(thumbFile));
    QCOMPARE(stored.text(QStringLiteral("Thumb::URI")), QString::fromUtf8(uri));
    QCOMPARE(stored.text(QStringLiteral("Thumb::MTime")), mtime);
    QCOMPARE(stored.size(), thumbnail);
    if (!fromThumbnail) {
        QVERIFY(sameColour(stored.pixel(thumbnail.width() / 4, thumbnail.height() / 4), qRgb(255, 0, 0)));
        QCOMPARE(::stat(QFile::encodeName(thumbFile).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);
        for (const QString &made : {QFileInfo(thumbFile).path(), cache.path() + QStringLiteral("/home cache/thumbnails")}) {
            QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
            if (before == QLatin1String("none"))
                QCOMPARE(int(info.st_mode & 0777), 0700);
        }
        // Nothing left beside it.
        QCOMPARE(QDir(QFileInfo(thumbFile).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    // No other size was written.
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        if (it.key() != folder && it.key() != beforeFolder)
            QVERIFY2(!QFileInfo::exists(root + it.key() + QLatin1Char('/') + md5Name), qPrintable(it.key()));
    }
}

// Upright, a picture's stored quarters (top left, top right, bottom left, bottom right) move: a
// quarter turn clockwise (6) brings the bottom left to the top left, half a turn (3) the bottom
// right, a quarter back (8) the top right. Which stored quarter shows in each upright one.
static QList<int> uprightQuarters(int orientation)
{
    static const QHash<int, QList<int>> quarters{{0, {0, 1, 2, 3}}, {6, {2, 0, 3, 1}}, {3, {3, 2, 1, 0}}, {8, {1, 3, 0, 2}}};
    return quarters.value(orientation);
}

// What is wrong with the quarters seen in pixels, a picture whose stored quarters have the
// colours `stored` shown upright; empty when each shows its colour.
static QString quartersWrong(const QImage &pixels, const QList<QRgb> &stored, int orientation)
{
    const int w = pixels.width();
    const int h = pixels.height();
    const QPoint at[] = {{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
    for (int q = 0; q < 4; ++q) {
        const QRgb seen = pixels.pixel(at[q]);
        if (!sameColour(seen, stored.at(uprightQuarters(orientation).at(q))))
            return QStringLiteral("quarter %1: %2").arg(q).arg(seen, 8, 16);
    }
    return QString();
}

// A JPEG's own preview (its EXIF thumbnail) stands for the picture in a thumbnail cell when it is
// at least the size shown, of the picture's shape and whole: the picture itself is then not
// decoded, the preview is turned as the picture is, and the shared cache keeps it only at a size
// it fills ("normal" for a preview of 160 pixels, though the cell's own size is "large"), never
// for a protected album's picture. Otherwise the picture is decoded as ever.
void TestImageView::embeddedPreviewStandsForThePicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("previewSize"); // as stored
    QTest::addColumn<QString>("damage");    // "", "cut" (the length says less), "beyond", "notJpeg"
    QTest::addColumn<bool>("privateFile");
    QTest::addColumn<bool>("fromPreview");
    QTest::addColumn<QString>("written");   // the cache's folder written, "" none
    QTest::addColumn<QSize>("writtenSize");

    QTest::newRow("3:2 preview of 160") << 0 << QSize(160, 107) << "" << false << true << "normal" << QSize(128, 85);
    QTest::newRow("preview filling large") << 0 << QSize(300, 200) << "" << false << true << "large" << QSize(256, 170);
    QTest::newRow("turned a quarter (6)") << 6 << QSize(150, 100) << "" << false << true << "normal" << QSize(85, 128);
    QTest::newRow("turned half (3)") << 3 << QSize(160, 107) << "" << false << true << "normal" << QSize(128, 85);
    QTest::newRow("turned back a quarter (8)") << 8 << QSize(150, 100) << "" << false << true << "normal" << QSize(85, 128);
    QTest::newRow("private: none written") << 0 << QSize(300, 200) << "" << true << true << "" << QSize();
    QTest::newRow("too small: decoded") << 0 << QSize(120, 80) << "" << false << false << "large" << QSize(256, 170);
    QTest::newRow("too small turned: decoded") << 6 << QSize(140, 93) << "" << false << false << "large" << QSize(170, 256);
    QTest::newRow("larger than the picture: decoded") << 0 << QSize(700, 467) << "" << false << false << "large" << QSize(256, 170);
    QTest::newRow("4:3 with bars: decoded") << 0 << QSize(160, 120) << "" << false << false << "large" << QSize(256, 170);
    QTest::newRow("cut: decoded") << 0 << QSize(160, 107) << "cut" << false << false << "large" << QSize(256, 170);
    QTest::newRow("beyond its segment: decoded") << 0 << QSize(160, 107) << "beyond" << false << false << "large" << QSize(256, 170);
    QTest::newRow("no JPEG data: decoded") << 0 << QSize(160, 107) << "notJpeg" << false << false << "large" << QSize(256, 170);
}

void TestImageView::embeddedPreviewStandsForThePicture()
{
    QFETCH(int, orientation);
    QFETCH(QSize, previewSize);
    QFETCH(QString, damage);
    QFETCH(bool, privateFile);
    QFETCH(bool, fromPreview);
    QFETCH(QString, written);
    QFETCH(QSize, writtenSize);
    QTemporaryDir cache;
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    const auto restore = qScopeGuard([&oldCache] {
        qputenv("XDG_CACHE_HOME", oldCache);
        PictureDecoder::setDecodeWatch(nullptr);
    });
    DecodedCache::clear();

    // The picture, as stored: red, green / blue, yellow; its preview: magenta, cyan / white, black.
    const QList<QRgb> own{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    const QList<QRgb> small{qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    QByteArray preview = jpegBytes(quartersOf(previewSize.width(), previewSize.height(), small));
    qint64 lengthSaid = 0;
    if (damage == QLatin1String("cut"))
        lengthSaid = preview.size() / 2;
    else if (damage == QLatin1String("beyond"))
        lengthSaid = preview.size() + 70000;
    else if (damage == QLatin1String("notJpeg"))
        preview.fill('x');
    const QString file = path(QStringLiteral("preview %1.jpg").arg(QString::fromLatin1(QTest::currentDataTag()).section(u':', 0, 0)));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(withExifPreview(jpegBytes(quartersOf(600, 400, own)), orientation, preview, lengthSaid));
    }
    std::atomic<int> decodes{0};
    PictureDecoder::setDecodeWatch([&decodes, file](const QString &decoded, const QSize &) {
        if (decoded == file)
            ++decodes;
    });

    const bool turned = orientation == 6 || orientation == 8;
    const QSize cell = turned ? QSize(96, 144) : QSize(144, 96);
    ImageView shown;
    shown.resize(cell);
    shown.setDisplayMode(1);
    shown.setSharedThumbnails(true);
    shown.setPrivateFile(privateFile);
    shown.show();
    QCOMPARE(loadSettled(shown, file), 0);
    QVERIFY(waitShown(shown));
    QCOMPARE(shown.shownImageSize(), cell);
    QCOMPARE(decodes.load(), fromPreview ? 0 : 1);

    const QList<QRgb> &colours = fromPreview ? small : own;
    const QString wrong = quartersWrong(shown.grab().toImage(), colours, orientation);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The shared cache: one thumbnail at most, at a size it truly fills.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    const QString md5Name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    QString writtenFile;
    for (const QString &folder : {QStringLiteral("normal"), QStringLiteral("large"), QStringLiteral("x-large")}) {
        const QString thumb = cache.path() + QStringLiteral("/thumbnails/") + folder + QLatin1Char('/') + md5Name;
        QCOMPARE(QFileInfo::exists(thumb), folder == written);
        if (folder == written) {
            writtenFile = thumb;
            const QImage stored = QImageReader(thumb, "png").read();
            QCOMPARE(stored.size(), writtenSize);
            QVERIFY(sameColour(stored.pixel(stored.width() / 4, stored.height() / 4),
                               colours.at(uprightQuarters(orientation).at(0))));
        }
    }
    if (writtenFile.isEmpty())
        return;

    // Shown again (read from the file anew, not from memory): the thumbnail there names the file
    // as it is, so it is kept as it stands, not written over (a thumbnail smaller than the
    // picture is shown is no picture for it, but still the cache's good one of its size).
    struct stat first {};
    QCOMPARE(::stat(QFile::encodeName(writtenFile).constData(), &first), 0);
    DecodedCache::clear();
    ImageView again;
    again.resize(cell);
    again.setDisplayMode(1);
    again.setSharedThumbnails(true);
    again.setPrivateFile(privateFile);
    again.show();
    QCOMPARE(loadSettled(again, file), 0);
    QVERIFY(waitShown(again));
    QCOMPARE(again.shownImageSize(), cell);
    struct stat second {};
    QCOMPARE(::stat(QFile::encodeName(writtenFile).constData(), &second), 0);
    QCOMPARE(quint64(second.st_ino), quint64(first.st_ino));
    QCOMPARE(qint64(second.st_mtim.tv_sec), qint64(first.st_mtim.tv_sec));
    QCOMPARE(qint64(second.st_mtim.tv_nsec), qint64(first.st_mtim.tv_nsec));
}

// A large preview a camera puts after the picture (the Multi-Picture Format's) stands for the
// picture in a cell it covers, decoded at the cell's size, when it is of the picture's shape
// (within half a percent), at least the size shown and whole; the picture itself is then not
// decoded. Otherwise the picture is decoded as ever.
void TestImageView::largePreviewStandsForThePicture_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("previewSize"); // as stored
    QTest::addColumn<QString>("damage"); // "", "cut" / "long" (the length says less / more), "beyond", "notJpeg"
    QTest::addColumn<bool>("fromPreview");
    QTest::addColumn<QSize>("earlyBox"); // valid: decoded early first, fitted into this box

    const QSize none;
    QTest::newRow("large preview") << 0 << QSize(480, 320) << "" << true << none;
    QTest::newRow("half a percent off the shape") << 0 << QSize(482, 320) << "" << true << none;
    QTest::newRow("turned a quarter (6)") << 6 << QSize(480, 320) << "" << true << none;
    QTest::newRow("smaller than the cell: decoded") << 0 << QSize(180, 120) << "" << false << none;
    QTest::newRow("4:3 with bars: decoded") << 0 << QSize(480, 360) << "" << false << none;
    QTest::newRow("larger than the picture: decoded") << 0 << QSize(900, 600) << "" << false << none;
    QTest::newRow("cut: decoded") << 0 << QSize(480, 320) << "cut" << false << none;
    QTest::newRow("beyond the file: decoded") << 0 << QSize(480, 320) << "beyond" << false << none;
    QTest::newRow("longer than the file: decoded") << 0 << QSize(480, 320) << "long" << false << none;
    QTest::newRow("no JPEG data: decoded") << 0 << QSize(480, 320) << "notJpeg" << false << none;
    // A window's first picture, decoded before the window knows its size: the preview stands for
    // it when it covers the largest size the picture may be shown at.
    QTest::newRow("early, within the preview") << 0 << QSize(480, 320) << "" << true << QSize(450, 300);
    QTest::newRow("early, larger than the preview: decoded") << 0 << QSize(480, 320) << "" << false << QSize(540, 360);
}

void TestImageView::largePreviewStandsForThePicture()
{
    QFETCH(int, orientation);
    QFETCH(QSize, previewSize);
    QFETCH(QString, damage);
    QFETCH(bool, fromPreview);
    QFETCH(QSize, earlyBox);
    const auto restore = qScopeGuard([] { PictureDecoder::setDecodeWatch(nullptr); });
    DecodedCache::clear();

    // The picture, as stored: red, green / blue, yellow; its preview: magenta, cyan / white, black.
    const QList<QRgb> own{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    const QList<QRgb> small{qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255), qRgb(0, 0, 0)};
    QByteArray preview = jpegBytes(quartersOf(previewSize.width(), previewSize.height(), small));
    const QByteArray picture = jpegBytes(quartersOf(600, 400, own));
    qint64 lengthSaid = 0;
    qint64 offsetSaid = 0;
    if (damage == QLatin1String("cut"))
        lengthSaid = preview.size() / 2;
    else if (damage == QLatin1String("long"))
        lengthSaid = preview.size() + 100;
    else if (damage == QLatin1String("beyond"))
        offsetSaid = 10 * (picture.size() + preview.size());
    else if (damage == QLatin1String("notJpeg"))
        preview.fill('x');
    QByteArray bytes = withMultiPicturePreview(picture, preview, lengthSaid, offsetSaid);
    if (orientation != 0)
        bytes = withExifPreview(bytes, orientation, QByteArray());
    const QString file = path(QStringLiteral("large %1.jpg").arg(QString::fromLatin1(QTest::currentDataTag()).section(u':', 0, 0)));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    std::atomic<int> decodes{0};
    PictureDecoder::setDecodeWatch([&decodes, file](const QString &decoded, const QSize &) {
        if (decoded == file)
            ++decodes;
    });

    const bool turned = orientation == 6 || orientation == 8;
    const QSize cell = turned ? QSize(200, 300) : QSize(300, 200);
    if (earlyBox.isValid())
        ImageView::decodeEarly(file, earlyBox);
    ImageView shown;
    shown.resize(cell);
    shown.setDisplayMode(1);
    shown.show();
    QCOMPARE(loadSettled(shown, file), 0);
    QVERIFY(waitShown(shown));
    QCOMPARE(shown.shownImageSize(), cell);
    QCOMPARE(decodes.load(), fromPreview ? 0 : 1);

    const QList<QRgb> &colours = fromPreview ? small : own;
    const QString wrong = quartersWrong(shown.grab().toImage(), colours, orientation);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// The next page's pictures are decoded ahead a few at once, not one after the other, and never
// more at once than half the cores (at most 4): the page on show keeps the rest.
void TestImageView::nextPageDecodesAFewAtOnce()
{
    DecodedCache::clear();
    const int bound = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto cleanup = qScopeGuard([&release] { release.release(100); DecodedCache::waitForAhead(); });
    for (int i = 0; i < 8; ++i) {
        const QString file = path(QStringLiteral("ahead-%1.png").arg(i));
        QVERIFY(quarters(40, 30).save(file));
        DecodedCache::decodeAhead(file, 0, QSize(40, 30), [&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            started.release();
            release.acquire();
            --running;
            return quarters(40, 30);
        });
    }
    // As many start as the bound allows while none has ended.
    QVERIFY(started.tryAcquire(bound, 20000));
    QCOMPARE(running.load(), bound);
    release.release(8);
    DecodedCache::waitForAhead();
    QCOMPARE(most.load(), bound);
}

// A private picture asked for before the private pictures are forgotten (the page left its
// album) is not kept when its decode begins only afterwards, behind busy workers: it would stay
// in memory with nothing to forget it.
void TestImageView::privatePictureAskedBeforeForgettingIsNotKept_data()
{
    QTest::addColumn<QString>("asked"); // "ahead", "for the page", "by a view"
    QTest::newRow("decoded ahead") << "ahead";
    QTest::newRow("decoded for the page") << "page";
    QTest::newRow("decoded for a view") << "view";
}

void TestImageView::privatePictureAskedBeforeForgettingIsNotKept()
{
    QFETCH(QString, asked);
    DecodedCache::clear();
    const QString file = path(QStringLiteral("private-%1.png").arg(asked));
    QVERIFY(quarters(40, 30).save(file));
    const auto decoder = [] { return quarters(40, 30); };
    // Every worker of the pool busy, so what is asked for now waits in its queue.
    QSemaphore started;
    QSemaphore release;
    const auto cleanup = qScopeGuard([&release] { release.release(100); DecodedCache::waitForAhead(); });
    const int workers = asked == QLatin1String("ahead") ? std::clamp(QThread::idealThreadCount() / 2, 1, 4)
                                                        : std::max(QThread::idealThreadCount(), 1);
    for (int i = 0; i < workers && asked != QLatin1String("view"); ++i) {
        const auto hold = [&started, &release] {
            started.release();
            release.acquire();
        };
        if (asked == QLatin1String("ahead"))
            DecodedCache::runAhead(QStringLiteral("busy %1").arg(i), hold);
        else
            DecodedCache::runNow(hold);
    }
    QVERIFY(started.tryAcquire(asked == QLatin1String("view") ? 0 : workers, 20000));

    const quint64 viewAsked = DecodedCache::privateAsk();
    if (asked == QLatin1String("ahead"))
        DecodedCache::decodeAhead(file, 0, QSize(40, 30), decoder, true);
    else if (asked == QLatin1String("page"))
        DecodedCache::runNow([file, decoder] { DecodedCache::decode(file, 0, QSize(40, 30), decoder, true); });
    DecodedCache::forgetPrivate();
    release.release(workers);
    if (asked == QLatin1String("view"))
        QVERIFY(!DecodedCache::decode(file, 0, QSize(40, 30), decoder, true, viewAsked).isNull());
    DecodedCache::waitForAhead();
    QVERIFY(!DecodedCache::holds(file));

    // Asked for after it, the picture is kept as ever.
    if (asked == QLatin1String("ahead"))
        DecodedCache::decodeAhead(file, 0, QSize(40, 30), decoder, true);
    else if (asked == QLatin1String("page"))
        DecodedCache::runNow([file, decoder] { DecodedCache::decode(file, 0, QSize(40, 30), decoder, true); });
    else
        DecodedCache::decode(file, 0, QSize(40, 30), decoder, true, DecodedCache::privateAsk());
    DecodedCache::waitForAhead();
    QVERIFY(DecodedCache::holds(file));
    DecodedCache::forgetPrivate();
    QVERIFY(!DecodedCache::holds(file));
}

// A file changed with its size and modification time put back as they were (rewritten in
// place, or another file moved into its name) is not taken for the picture decoded before: the
// status change time, which no program sets back, and the file's identity tell them apart.
void TestImageView::fileChangedUnderItsSizeAndTimeIsDecodedAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("rewritten in place") << "rewrite";
    QTest::newRow("another file moved into its name") << "replace";
}

void TestImageView::fileChangedUnderItsSizeAndTimeIsDecodedAgain()
{
    QFETCH(QString, how);
    DecodedCache::clear();
    const QString file = path(QStringLiteral("same-size-%1.bin").arg(how));
    const auto writeAll = [](const QString &name, char fill) {
        QFile f(name);
        if (!f.open(QIODevice::ReadWrite))
            return false;
        return f.write(QByteArray(4096, fill)) == 4096;
    };
    QVERIFY(writeAll(file, 'a'));
    // The decoder paints what the file holds now: red for the first, blue for the second.
    std::atomic<int> reads{0};
    const auto decoder = [&] {
        ++reads;
        QFile f(file);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(f.open(QIODevice::ReadOnly) && f.read(1) == "b" ? Qt::blue : Qt::red);
        return image;
    };
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    QCOMPARE(DecodedCache::decode(file, 0, QSize(16, 16), decoder).pixel(0, 0), QColor(Qt::red).rgb());
    QCOMPARE(DecodedCache::decode(file, 0, QSize(16, 16), decoder).pixel(0, 0), QColor(Qt::red).rgb());
    QCOMPARE(reads.load(), 1);

    const QString written = how == QLatin1String("rewrite") ? file : file + QStringLiteral(".new");
    QVERIFY(writeAll(written, 'b'));
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    struct stat after {};
    // The status change time moves with the coarse clock: the times are put back until it has
    // moved past the first file's (a tick at most).
    for (int tries = 0; tries < 1000000; ++tries) {
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
        QCOMPARE(::stat(QFile::encodeName(written).constData(), &after), 0);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            break;
    }
    if (written != file)
        QCOMPARE(::rename(QFile::encodeName(written).constData(), QFile::encodeName(file).constData()), 0);
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
    // What a look at the size and modification time alone sees: nothing changed.
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    QCOMPARE(DecodedCache::decode(file, 0, QSize(16, 16), decoder).pixel(0, 0), QColor(Qt::blue).rgb());
    QCOMPARE(reads.load(), 2);
}

// The pictures kept stay within the memory given them, the least recently shown going first.
void TestImageView::decodedPicturesStayWithinTheirMemory()
{
    DecodedCache::clear();
    const qint64 limit = DecodedCache::limit();
    const qint64 one = qint64(200) * 100 * 4; // one picture of 200 x 100 in 32 bits
    DecodedCache::setLimit(3 * one);
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << path(QStringLiteral("bound-%1.png").arg(i));
        QVERIFY(quarters(400, 200 + i).save(files.last()));
    }
    ImageView view;
    view.resize(200, 100);
    view.setDisplayMode(2);
    view.show();
    for (const QString &file : files) {
        QCOMPARE(loadSettled(view, file), 0);
        QVERIFY(waitShown(view));
        QVERIFY(DecodedCache::heldBytes() <= 3 * one);
    }
    QCOMPARE(DecodedCache::heldPictures(), 3);
    // The last three come from memory; the first was let go and is decoded again.
    const int before = DecodedCache::decodes();
    for (int i : {4, 3, 2}) {
        QCOMPARE(loadSettled(view, files.at(i)), 0);
        QVERIFY(waitShown(view));
    }
    QCOMPARE(DecodedCache::decodes(), before);
    QCOMPARE(loadSettled(view, files.at(0)), 0);
    QVERIFY(waitShown(view));
    QCOMPARE(DecodedCache::decodes(), before + 1);
    DecodedCache::setLimit(limit);
    DecodedCache::clear();
}

// A JPEG asked for at a cell's size is decoded by the fewest eighths of its size that cover the
// cell each way (never seven: eight, the whole, is faster), never larger: the pixels it makes
// are no larger than that, the picture given is the size asked, in the format it is drawn in,
// upright for its EXIF orientation, and looks as the whole picture decoded and scaled down does.
void TestImageView::jpegDecodedByTheScaleThatCoversIt_data()
{
    QTest::addColumn<QSize>("upright");     // the picture's upright size
    QTest::addColumn<int>("orientation");   // its EXIF orientation (0: no tag)
    QTest::addColumn<bool>("grey");
    QTest::addColumn<QSize>("asked");       // upright
    QTest::addColumn<QSize>("made");        // as stored: what the decoder makes

    const QSize own(1600, 1200);
    QTest::newRow("a quarter exactly") << own << 0 << false << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("just over a quarter: three eighths") << own << 0 << false << QSize(401, 300) << QSize(600, 450);
    QTest::newRow("just over, the other way") << own << 0 << false << QSize(400, 301) << QSize(600, 450);
    QTest::newRow("just over three eighths: a half") << own << 0 << false << QSize(601, 450) << QSize(800, 600);
    QTest::newRow("an eighth at the least") << own << 0 << false << QSize(100, 75) << QSize(200, 150);
    QTest::newRow("five eighths") << own << 0 << false << QSize(900, 675) << QSize(1000, 750);
    QTest::newRow("six eighths exactly") << own << 0 << false << QSize(1200, 900) << QSize(1200, 900);
    QTest::newRow("just over six eighths: the whole, never seven") << own << 0 << false << QSize(1201, 900)
                                                                   << QSize(1600, 1200);
    QTest::newRow("odd sides round up") << QSize(1601, 1201) << 0 << false << QSize(201, 151) << QSize(201, 151);
    QTest::newRow("a cell of another shape") << own << 0 << false << QSize(150, 300) << QSize(400, 300);
    QTest::newRow("mirrored (2)") << own << 2 << false << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("half turned (3)") << own << 3 << false << QSize(500, 375) << QSize(600, 450);
    QTest::newRow("quarter turned (6)") << QSize(1200, 1600) << 6 << false << QSize(300, 400) << QSize(400, 300);
    QTest::newRow("quarter turned (8), just over") << QSize(1200, 1600) << 8 << false << QSize(301, 400)
                                                  << QSize(600, 450);
    QTest::newRow("grey") << own << 0 << true << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("grey, turned and fitted") << own << 6 << true << QSize(250, 330) << QSize(450, 600);
}

void TestImageView::jpegDecodedByTheScaleThatCoversIt()
{
    QFETCH(QSize, upright);
    QFETCH(int, orientation);
    QFETCH(bool, grey);
    QFETCH(QSize, asked);
    QFETCH(QSize, made);
    QImage picture = detailed(upright.width(), upright.height());
    if (grey)
        picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const QString file = path(QStringLiteral("scaled-%1.jpg").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QByteArray bytes = jpegBytes(storedFor(picture, orientation));
        out.write(orientation ? withExifPreview(bytes, orientation, QByteArray()) : bytes);
    }
    QList<QSize> sizes;
    PictureDecoder::setMadeWatch([&sizes, file](const QString &read, const QSize &size) {
        if (read == file)
            sizes.append(size);
    });
    const auto unwatch = qScopeGuard([] { PictureDecoder::setMadeWatch(nullptr); });
    PictureDecoder::Request request;
    request.path = file;
    request.size = asked;
    const QImage decoded = PictureDecoder::decode(request);
    PictureDecoder::setMadeWatch(nullptr);
    QVERIFY(!decoded.isNull());
    QCOMPARE(sizes, QList<QSize>{made});
    QCOMPARE(decoded.size(), asked);
    // In the format it is drawn in: no pass over it to convert it later.
    QCOMPARE(decoded.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);

    // Upright: each quarter where it is in the picture (the middle of each, lines and all).
    const QImage expected = picture.scaled(asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize part = asked / 5;
    for (const QPoint at : {QPoint(asked.width() / 4, asked.height() / 4), QPoint(asked.width() * 3 / 4, asked.height() / 4),
                            QPoint(asked.width() / 4, asked.height() * 3 / 4),
                            QPoint(asked.width() * 3 / 4, asked.height() * 3 / 4)}) {
        const QRect middle(at - QPoint(part.width() / 2, part.height() / 2), part);
        QVERIFY2(sameColour(meanColour(decoded, middle), meanColour(expected, middle), 12),
                 qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }
    // As the whole picture decoded (Qt's reader turning it by its tag) and scaled down looks: the
    // scales differ by a few levels at the grid's sharp lines (six eighths the most, under 6),
    // a picture a pixel off by 8 to 13, a mirrored one by over 100.
    QImageReader whole(file, "jpeg");
    whole.setAutoTransform(true);
    const QImage full = whole.read();
    QCOMPARE(full.size(), upright);
    const double difference = meanDifference(decoded, full.scaled(asked, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(difference < 6.5, qPrintable(QString::number(difference)));
}

// A damaged JPEG asked for at a cell's size: one whose file ends inside its picture gives the
// part it holds (the rest grey, as the whole picture decoded does); one the decoder cannot read
// gives no picture, and the view showing it says it cannot be shown; nothing crashes.
void TestImageView::damagedJpegAtACellSize_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("picture");
    QTest::newRow("ends inside its picture") << "cut" << true;
    QTest::newRow("ends inside its header") << "header" << false;
    QTest::newRow("its quantisation tables gone") << "tables" << false;
    QTest::newRow("noise after its frame") << "noise" << true;
}

void TestImageView::damagedJpegAtACellSize()
{
    QFETCH(QString, damage);
    QFETCH(bool, picture);
    const QImage own = detailed(1600, 1200);
    QByteArray bytes = jpegBytes(own);
    // Where the compressed picture starts: after the start-of-scan segment.
    const qsizetype scan = bytes.indexOf(QByteArrayView("\xFF\xDA", 2));
    QVERIFY(scan > 0);
    if (damage == QLatin1String("cut")) {
        bytes.truncate(scan + (bytes.size() - scan) * 6 / 10);
    } else if (damage == QLatin1String("header")) {
        bytes.truncate(scan / 2);
    } else if (damage == QLatin1String("tables")) {
        // Every quantisation table segment taken out: the frame is read, the picture cannot be.
        for (qsizetype at = bytes.indexOf(QByteArrayView("\xFF\xDB", 2)); at > 0 && at < scan;
             at = bytes.indexOf(QByteArrayView("\xFF\xDB", 2))) {
            const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
            bytes.remove(at, 2 + length);
        }
    } else if (damage == QLatin1String("noise")) {
        QRandomGenerator noise(5);
        for (qsizetype i = scan + (bytes.size() - scan) / 2; i < scan + (bytes.size() - scan) / 2 + 4000; ++i)
            bytes[i] = char(noise.bounded(255)); // no marker among them
    }
    const QString file = path(QStringLiteral("damaged-%1.jpg").arg(damage));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    PictureDecoder::Request request;
    request.path = file;
    request.size = QSize(400, 300);
    const QImage decoded = PictureDecoder::decode(request);
    QCOMPARE(!decoded.isNull(), picture);
    if (picture) {
        QCOMPARE(decoded.size(), QSize(400, 300));
        // Its upper part as it was drawn.
        const QRect upper(60, 20, 80, 60);
        QVERIFY(sameColour(meanColour(decoded, upper),
                           meanColour(own.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), upper), 12));
        // As its whole picture decoded shows it.
        QImageReader whole(file, "jpeg");
        const QImage full = whole.read();
        QVERIFY(!full.isNull());
        const double difference = meanDifference(decoded, full.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
        return;
    }
    // The view: the picture cannot be shown, whether its header or its pixels fail.
    DecodedCache::clear();
    ImageView view;
    view.resize(400, 300);
    view.setDisplayMode(1);
    QSignalSpy failed(&view, &ImageView::decodeFailed);
    view.show();
    const int loaded = loadSettled(view, file);
    if (loaded == 0)
        QVERIFY(failed.count() > 0 || failed.wait(10000));
    else
        QCOMPARE(loaded, int(ImageView::InvalidPicture));
    QVERIFY(view.shownImage().isNull());
}

void TestImageView::displayModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QPoint>("probe2");
    QTest::addColumn<QRgb>("colour2");

    const QRgb background = QGuiApplication::palette().color(QPalette::Window).rgb();
    // 300x200 picture in a 200x200 view.
    QTest::newRow("0 actual size") << 0 << QPoint(10, 10) << qRgb(255, 0, 0) << QPoint(190, 150)
                                   << qRgb(255, 255, 0); // one to one from the top left, cut off
    QTest::newRow("1 scaled") << 1 << QPoint(100, 10) << background << QPoint(190, 150)
                              << qRgb(255, 255, 0); // 200x133 band in the middle
    QTest::newRow("2 stretched") << 2 << QPoint(10, 10) << qRgb(255, 0, 0) << QPoint(190, 190)
                                 << qRgb(255, 255, 0);
}

void TestImageView::displayModes()
{
    QFETCH(int, mode);
    QFETCH(QPoint, probe);
    QFETCH(QRgb, colour);
    QFETCH(QPoint, probe2);
    QFETCH(QRgb, colour2);

    ImageView view;
    view.resize(200, 200);
    view.setDisplayMode(mode);
    view.show();
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QVERIFY(waitShown(view));
    const QImage shot = view.grab().toImage();
    screenshot(view, QStringLiteral("imageview-mode%1").arg(mode));
    QVERIFY2(sameColour(shot.pixel(probe), colour), qPrintable(QString::number(shot.pixel(probe), 16)));
    QVERIFY2(sameColour(shot.pixel(probe2), colour2), qPrintable(QString::number(shot.pixel(probe2), 16)));
}

void TestImageView::zoomAndExtent()
{
    ImageView view;
    view.resize(100, 100);
    view.setScrollBars(true);
    view.show();
    QCOMPARE(loadSettled(view, m_quarters), 0);
    view.setZoom(200);
    QVERIFY(waitShown(view));
    QTRY_COMPARE(view.shownImageSize(), QSize(600, 400));
    QVERIFY(view.horizontalScrollBar()->isVisible());
    QCOMPARE(view.extentWidth(), view.viewport()->width() / 2.0);
    view.setViewStartX(150); // the view starts in the green quarter
    view.setViewStartY(10);
    QCOMPARE(view.viewStartX(), 150);
    QVERIFY(sameColour(view.grab().toImage().pixel(5, 5), qRgb(0, 255, 0)));
    // A zoom of 0 or below keeps the last positive zoom on show.
    view.setZoom(0);
    QCOMPARE(view.zoom(), 0);
    QCOMPARE(view.shownImageSize(), QSize(600, 400));
    // Other modes span the whole picture.
    view.setDisplayMode(1);
    QCOMPARE(view.extentWidth(), 300.0);
    QCOMPARE(view.extentHeight(), 200.0);
}

void TestImageView::settingThePixelSizeResamples()
{
    ImageView view;
    view.resize(100, 100);
    QCOMPARE(loadSettled(view, m_quarters), 0);
    view.setPixelWidth(150);
    view.setPixelHeight(50);
    QCOMPARE(view.pixelSize(), QSize(150, 50));
    QCOMPARE(view.naturalSize(), QSize(300, 200));
    const QImage picture = view.picture();
    QCOMPARE(picture.size(), QSize(150, 50));
    QVERIFY(sameColour(picture.pixel(10, 10), qRgb(255, 0, 0)));
    QVERIFY(sameColour(picture.pixel(140, 40), qRgb(255, 255, 0)));
}

void TestImageView::multiPageGif()
{
    QList<QImage> frames;
    for (int i = 0; i < 5; ++i) {
        QImage frame(8, 4, QImage::Format_RGB32);
        frame.fill(Qt::black);
        frame.setPixel(i, 0, qRgb(255, 255, 255)); // the white dot moves along
        frames.append(frame);
    }
    const QString gif = path(QStringLiteral("moving.gif"));
    QVERIFY(writeTwoColourGif(gif, frames));

    ImageView view;
    view.resize(80, 40);
    QCOMPARE(loadSettled(view, gif), 0);
    QTRY_COMPARE(view.pageCount(), 5); // counted on a worker
    QCOMPARE(view.page(), 0);
    QCOMPARE(view.pixelSize(), QSize(8, 4));
    for (int page = 1; page < 5; ++page) {
        view.setPage(page);
        QCOMPARE(view.page(), page);
        const QImage picture = view.picture();
        QCOMPARE(qGray(picture.pixel(page, 0)), 255);
        QCOMPARE(qGray(picture.pixel(page - 1, 0)), 0);
    }
    view.setPage(5); // no such page
    QCOMPARE(view.page(), 4);
}

void TestImageView::loadErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing") << QByteArray() << "missing.jpg" << int(ImageView::FileNotFound);
    QTest::newRow("garbage") << QByteArray("this is no picture at all") << "garbage.jpg"
                             << int(ImageView::InvalidPicture);
    QTest::newRow("empty") << QByteArray("") << "empty.png" << int(ImageView::InvalidPicture);
    QTest::newRow("metafile") << QByteArray("\xd7\xcd\xc6\x9a\x00\x00", 6) << "clip.wmf"
                              << int(ImageView::InvalidPicture);
}

void TestImageView::loadErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(int, error);
    const QString file = path(name);
    if (!content.isNull()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ImageView view;
    view.resize(50, 50);
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    QCOMPARE(loadSettled(view, file), error);
    QCOMPARE(view.errorNumber(), error);
    QVERIFY(!view.errorText().isEmpty());
    QVERIFY(!view.hasPicture());
    // The next good load clears the error.
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    QCOMPARE(view.errorNumber(), 0);
}

// A file is read only by the decoder of its name's kind, and only when that decoder takes its
// content: a picture of another kind under the name, or a name of a kind the program does not
// show, is an invalid picture, in the view and in the plain picture alike. Only regular files
// are opened.
void TestImageView::decoderOfTheNamesKind_data()
{
    QTest::addColumn<QByteArray>("format"); // written with this format; "pipe", "zero", "folder"
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");

    QTest::newRow("JPEG as .jpg") << QByteArray("jpg") << "a.jpg" << true;
    QTest::newRow("JPEG as .JPEG") << QByteArray("jpg") << "b.JPEG" << true;
    QTest::newRow("PNG as .png") << QByteArray("png") << "c.png" << true;
    QTest::newRow("GIF as .gif") << QByteArray("gif") << "d.gif" << true;
    QTest::newRow("BMP as .bmp") << QByteArray("bmp") << "e.bmp" << true;
    QTest::newRow("TIFF as .tif") << QByteArray("tif") << "f.tif" << true;
    QTest::newRow("cover picture .@@jpg") << QByteArray("jpg") << "song.@@jpg" << true;
    QTest::newRow("PNG named .jpg") << QByteArray("png") << "png.jpg" << false;
    QTest::newRow("PNG named .img") << QByteArray("png") << "png.img" << false;
    QTest::newRow("JPEG named .png") << QByteArray("jpg") << "jpeg.png" << false;
    QTest::newRow("pixmap named .jpg") << QByteArray("ppm") << "pixmap.jpg" << false;
    QTest::newRow("pixmap named .ppm") << QByteArray("ppm") << "pixmap.ppm" << false;
    QTest::newRow("PNG without extension") << QByteArray("png") << "picture" << false;
    QTest::newRow("pipe named .jpg") << QByteArray("pipe") << "pipe.jpg" << false;
    QTest::newRow("device named .png") << QByteArray("zero") << "zero.png" << false;
    QTest::newRow("folder named .jpg") << QByteArray("folder") << "folder.jpg" << false;
}

void TestImageView::decoderOfTheNamesKind()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    const QString file = path(QStringLiteral("kind/") + name);
    QVERIFY(QDir().mkpath(path(QStringLiteral("kind"))));
    const QImage source = quarters(24, 16);
    if (format == "gif")
        QVERIFY(writeTwoColourGif(file, {source}));
    else if (format == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (format == "zero")
        QCOMPARE(::symlink("/dev/zero", QFile::encodeName(file).constData()), 0);
    else if (format == "folder")
        QVERIFY(QDir().mkpath(file));
    else
        QVERIFY(source.save(file, format.constData()));

    ImageView view;
    view.resize(60, 40);
    const int error = loadSettled(view, file);
    QCOMPARE(error == 0, shown);
    QCOMPARE(view.hasPicture(), shown);
    if (shown) {
        QCOMPARE(view.pixelSize(), QSize(24, 16));
        view.show();
        QVERIFY(waitShown(view));
    } else if (format == "pipe" || format == "zero" || format == "folder") {
        // There, but no file: said so, never "not found".
        QCOMPARE(error, int(ImageView::FileAccess));
        QCOMPARE(view.errorText(), QStringLiteral("Not a regular file: ") + file);
    } else {
        QVERIFY(error == ImageView::InvalidPicture || error == ImageView::FileNotFound);
        QVERIFY(!view.errorText().isEmpty());
    }
    PlainImage plain;
    const int plainError = plain.loadPicture(file);
    QCOMPARE(plainError == 0, shown);
    QCOMPARE(plain.picture().isNull(), !shown);
}

// A decoder that runs past the time limit: the view gives up on it (decodeFailed, the reason in
// its error text) while the window goes on, and what the decoder gives later is not shown.
void TestImageView::slowDecoderCannotBeShown()
{
    REQUIRE_OWN_TIME();
    const QString slow = path(QStringLiteral("slow.png"));
    QVERIFY(quarters(40, 30).save(slow));
    PictureDecoder::setTimeLimitMs(1000);
    // The decoder of this file takes 6 s (told on the thread that decodes).
    PictureDecoder::setDecodeWatch([slow](const QString &file, const QSize &) {
        if (file == slow)
            QThread::msleep(6000);
    });
    const auto restore = qScopeGuard([] {
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    ImageView view;
    view.resize(80, 60);
    QCOMPARE(loadSettled(view, slow), 0);
    QSignalSpy failed(&view, &ImageView::decodeFailed);
    QSignalSpy shownSpy(&view, &ImageView::pictureShown);
    WindowStretch stretch;
    OwnTimer clock;
    stretch.begin();
    view.show();
    QVERIFY(failed.wait(4500));
    const qint64 longest = stretch.end();
    QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    // The window went on meanwhile.
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    QCOMPARE(view.errorNumber(), int(ImageView::InvalidPicture));
    QVERIFY2(view.errorText().contains(QLatin1String("too long")), qPrintable(view.errorText()));
    QVERIFY(!view.decodePending());
    // The late decode shows nothing and says nothing more.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::processEvents();
    QCOMPARE(shownSpy.count(), 0);
    QCOMPARE(failed.count(), 1);
    QVERIFY(view.shownImage().isNull());
}

// The plain picture decodes on a worker too: past the time limit it loads no picture and the
// window's thread is free again at once.
void TestImageView::slowPlainPictureCannotBeShown()
{
    REQUIRE_OWN_TIME();
    const QString slow = path(QStringLiteral("slow.gif"));
    QVERIFY(writeTwoColourGif(slow, {quarters(20, 20)}));
    PictureDecoder::setTimeLimitMs(1000);
    PictureDecoder::setDecodeWatch([slow](const QString &file, const QSize &) {
        if (file == slow)
            QThread::msleep(6000);
    });
    const auto restore = qScopeGuard([] {
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    PlainImage plain;
    OwnTimer clock;
    QCOMPARE(plain.loadPicture(slow), int(ImageView::InvalidPicture));
    QVERIFY2(clock.elapsed() < 4500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(plain.picture().isNull());
}

// A decode past the time limit has its file's reads cut short. The decoder must not finish a
// picture from the bytes it had (the JPEG decoder would fill the rest in grey and call it a
// whole picture): nothing of that read is kept, and the picture shown again later is whole.
void TestImageView::cutReadLeavesNoPartPicture()
{
    // Quarters with a little noise: a file far longer than the decoder's first read.
    QImage noisy = quarters(400, 300);
    QRandomGenerator noise(7);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            const QRgb c = noisy.pixel(x, y);
            const int d = int(noise.bounded(25)) - 12;
            noisy.setPixel(x, y, qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                                      std::clamp(qBlue(c) + d, 0, 255)));
        }
    const QString file = path(QStringLiteral("cut.jpg"));
    QVERIFY(noisy.save(file, "JPG", 95));
    QVERIFY(QFileInfo(file).size() > 32 * 1024);
    DecodedCache::clear();
    PictureDecoder::setTimeLimitMs(300);
    auto blocker = std::make_unique<Blocker>(file);
    PictureDecoder::setDecodeWatch(blocker->watch);
    const auto restore = qScopeGuard([] {
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    {
        ImageView view;
        view.resize(200, 150);
        QCOMPARE(loadSettled(view, file), 0);
        QSignalSpy failed(&view, &ImageView::decodeFailed);
        view.show();
        QVERIFY(failed.wait(10000));
        QVERIFY2(view.errorText().contains(QLatin1String("too long")), qPrintable(view.errorText()));
        // The decoder goes on now, its reads failing.
        blocker.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::processEvents();
        QVERIFY(view.shownImage().isNull());
    }
    PictureDecoder::setDecodeWatch(nullptr);
    PictureDecoder::setTimeLimitMs(10000);
    ImageView again;
    again.resize(200, 150);
    QCOMPARE(loadSettled(again, file), 0);
    again.show();
    QVERIFY(waitShown(again));
    const QImage shown = again.shownImage();
    QVERIFY(!shown.isNull());
    // Every quarter as it was drawn, the lower ones too.
    const int w = shown.width();
    const int h = shown.height();
    QVERIFY2(sameColour(shown.pixel(w / 4, h / 4), qRgb(255, 0, 0)), "upper left");
    QVERIFY2(sameColour(shown.pixel(3 * w / 4, h / 4), qRgb(0, 255, 0)), "upper right");
    QVERIFY2(sameColour(shown.pixel(w / 4, 3 * h / 4), qRgb(0, 0, 255)), "lower left");
    QVERIFY2(sameColour(shown.pixel(3 * w / 4, 3 * h / 4), qRgb(255, 255, 0)), "lower right");

    // The decoder itself: a read cut short between the header and the pixels gives no picture.
    auto cut = std::make_shared<std::atomic_bool>(false);
    PictureDecoder::setDecodeWatch([file, cut](const QString &read, const QSize &) {
        if (read == file)
            cut->store(true);
    });
    PictureDecoder::Request request;
    request.path = file;
    request.size = QSize(200, 150);
    request.cancel = cut;
    QVERIFY(PictureDecoder::decode(request).isNull());
}

// A page of many pictures queues more decodes than there are workers; on a busy machine a decode
// can wait its turn longer than the time limit. The limit bounds the decode itself: a decode that
// waited that long for a worker still reads the file from its start and the view shows its
// picture (before, it was cut at once, its reader reading nothing, and the view stayed without).
void TestImageView::decodeWaitingForAWorkerIsNotSlow()
{
    const QString file = path(QStringLiteral("queued.jpg"));
    QVERIFY(quarters(400, 300).save(file, "JPG", 95));
    DecodedCache::clear();
    const int limit = 20;
    PictureDecoder::setTimeLimitMs(limit);
    // Every worker of the shared pool busy until the gate opens.
    QThreadPool *pool = QThreadPool::globalInstance();
    auto gate = std::make_shared<QSemaphore>();
    auto busy = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([gate, busy] {
            busy->release();
            gate->tryAcquire(1, 30000);
        });
    auto open = qScopeGuard([gate, workers] { gate->release(workers); });
    const auto restore = qScopeGuard([] { PictureDecoder::setTimeLimitMs(10000); });
    QVERIFY(busy->tryAcquire(workers, 10000));

    ImageView view;
    view.resize(200, 150);
    QCOMPARE(loadSettled(view, file), 0);
    QSignalSpy failed(&view, &ImageView::decodeFailed);
    view.show();
    // Many times the limit passes while the decode waits for a worker. The clock is what is
    // tested here, not a stand-in for an event: the limit is a span of time, and the time a
    // decode waits for a worker must not count against it, so that time has to pass.
    QTest::qWait(20 * limit);
    QCOMPARE(failed.count(), 0);
    open.dismiss();
    gate->release(workers);
    QVERIFY(waitShown(view));
    QCOMPARE(failed.count(), 0);
    const QImage shown = view.shownImage();
    QVERIFY2(sameColour(shown.pixel(shown.width() / 4, shown.height() / 4), qRgb(255, 0, 0)), "upper left");
    QVERIFY2(sameColour(shown.pixel(3 * shown.width() / 4, 3 * shown.height() / 4), qRgb(255, 255, 0)),
             "lower right");
}

void TestImageView::readWaitingForAReaderIsNotSlow_data()
{
    QTest::addColumn<bool>("onWindow");
    QTest::newRow("off the window's thread") << false;
    QTest::newRow("on the window's thread") << true;
}

// The same for the reads a page's loader makes off the window's thread (the header, then the
// thumbnail), and for those the window's thread waits for with its events running: with every
// picture reader busy past the limit, a read waiting its turn still reads its file once it gets
// one.
void TestImageView::readWaitingForAReaderIsNotSlow()
{
    QFETCH(bool, onWindow);
    const QString slow = path(QStringLiteral("holding.png"));
    QVERIFY(quarters(40, 30).save(slow));
    const QString file = path(QStringLiteral("waiting.jpg"));
    QVERIFY(quarters(400, 300).save(file, "JPG", 95));
    DecodedCache::clear();
    const int limit = 20;
    PictureDecoder::setTimeLimitMs(limit);
    // Header reads of the slow file hold every reader until the gate opens.
    auto arrived = std::make_shared<QSemaphore>();
    auto gate = std::make_shared<QSemaphore>();
    PictureDecoder::setHeaderWatch([slow, arrived, gate](const QString &read, const QSize &) {
        if (read == slow) {
            arrived->release();
            gate->tryAcquire(1, 30000);
        }
    });
    const int readers = std::max(4, QThread::idealThreadCount());
    auto open = qScopeGuard([gate, readers] { gate->release(readers); });
    const auto restore = qScopeGuard([] {
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    QList<QThread *> holders;
    for (int i = 0; i < readers; ++i) {
        holders.append(QThread::create([slow] { PictureDecoder::readHeaderWithinLimit(slow, 0); }));
        holders.last()->start();
    }
    QVERIFY(arrived->tryAcquire(readers, 10000));

    std::optional<PictureDecoder::Header> header;
    std::optional<QImage> image;
    const auto read = [&] {
        header = PictureDecoder::readHeaderWithinLimit(file, 0);
        PictureDecoder::Request request;
        request.path = file;
        request.size = QSize(100, 75);
        image = PictureDecoder::decodeWithinLimit(request);
    };
    // Many times the limit passes while the read waits for a reader. As above, the passing time
    // is what is tested: the time a read waits for a reader must not count against its limit.
    QThread *page = nullptr;
    if (onWindow) {
        // The window's thread waits in the read itself, its events running: the gate opens then.
        QTimer::singleShot(20 * limit, [gate, readers] { gate->release(readers); });
        read();
    } else {
        page = QThread::create(read);
        page->start();
        QTest::qWait(20 * limit);
        open.dismiss();
        gate->release(readers);
        QVERIFY(page->wait(20000));
    }
    for (QThread *holder : holders)
        QVERIFY(holder->wait(20000));
    qDeleteAll(holders);
    delete page;
    QVERIFY(header.has_value());
    QVERIFY2(header->ok, qPrintable(header->error));
    QCOMPARE(header->size, QSize(400, 300));
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), QSize(100, 75));
    QVERIFY2(sameColour(image->pixel(25, 18), qRgb(255, 0, 0)), "upper left");
}

void TestImageView::readsLetTheWindowTurn_data()
{
    QTest::addColumn<QString>("read");
    QTest::newRow("header") << "header";
    QTest::newRow("whole picture (copy)") << "whole";
    QTest::newRow("own picture (edit)") << "edit";
    QTest::newRow("plain picture") << "plain";
}

// A decoder that blocks: the window's event loop keeps turning while a worker reads (the longest
// stretch without a tick stays far below the time limit), and past the limit the picture counts
// as one that cannot be shown.
void TestImageView::readsLetTheWindowTurn()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, read);
    const QString file = path(read == QLatin1String("plain") ? QStringLiteral("blocking.gif")
                                                             : QStringLiteral("blocking_%1.png").arg(read));
    if (read == QLatin1String("plain"))
        QVERIFY(writeTwoColourGif(file, {quarters(20, 20)}));
    else
        QVERIFY(quarters(40, 30).save(file));
    const int limit = 2000;
    PictureDecoder::setTimeLimitMs(limit);
    Blocker blocker(file);
    if (read == QLatin1String("header"))
        PictureDecoder::setHeaderWatch(blocker.watch);
    else
        PictureDecoder::setDecodeWatch(blocker.watch);
    const auto restore = qScopeGuard([] {
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setDecodeWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });

    ImageView view; // not shown: it decodes nothing for display
    PlainImage plain;
    if (read != QLatin1String("header") && read != QLatin1String("plain"))
        QCOMPARE(loadSettled(view, file), 0);
    WindowStretch stretch;
    OwnTimer clock;
    stretch.begin();
    if (read == QLatin1String("header")) {
        // The load returns at once and tells its end when the limit has passed.
        QSignalSpy settled(&view, &ImageView::loadSettled);
        QCOMPARE(view.setFileName(file), int(ImageView::Loading));
        QVERIFY(view.loading());
        QVERIFY(settled.wait(limit + 30000));
        QCOMPARE(settled.first().at(0).toInt(), int(ImageView::InvalidPicture));
        QVERIFY(!view.loading());
        QVERIFY(!view.hasPicture());
    } else if (read == QLatin1String("whole")) {
        QVERIFY(!view.ImageCopy());
    } else if (read == QLatin1String("edit")) {
        view.Rotate(9000);
        QCOMPARE(view.pixelSize(), QSize(40, 30)); // no edit of a picture that could not be read
    } else {
        QCOMPARE(plain.loadPicture(file), int(ImageView::InvalidPicture));
        QVERIFY(plain.picture().isNull());
    }
    const qint64 longest = stretch.end();
    const qint64 took = clock.elapsed();
    const qint64 waited = clock.wallElapsed();
    QVERIFY2(waited >= limit - 100 && took < limit + 2000,
             qPrintable(QStringLiteral("took %1 ms of its own, %2 ms in all").arg(took).arg(waited)));
    QVERIFY2(longest < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
    if (read != QLatin1String("plain"))
        QVERIFY2(view.errorText().contains(QLatin1String("too long")), qPrintable(view.errorText()));
}

// A load made while a slow header is read (a timer, a click) takes the view over; the slow read's
// late result is dropped and does not undo it.
void TestImageView::loadMadeWhileReadingKeepsThePicture()
{
    const QString slow = path(QStringLiteral("overtaken.png"));
    QVERIFY(quarters(40, 30).save(slow));
    PictureDecoder::setTimeLimitMs(3000);
    Blocker blocker(slow);
    PictureDecoder::setHeaderWatch(blocker.watch);
    const auto restore = qScopeGuard([] {
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    ImageView view;
    view.resize(200, 150);
    view.setDisplayMode(1);
    view.show();
    QSignalSpy settled(&view, &ImageView::loadSettled);
    QCOMPARE(view.setFileName(slow), int(ImageView::Loading));
    int slowEnd = 0;
    const quint64 slowLoad = view.loadSerial();
    view.afterLoad([&slowEnd](int) { ++slowEnd; });
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QVERIFY(view.loadSerial() != slowLoad);
    blocker.gate->release(); // the slow read ends now, after the newer load
    QVERIFY(waitShown(view));
    QCOMPARE(view.fileName(), m_quarters);
    QCOMPARE(view.pixelSize(), QSize(300, 200));
    QCOMPARE(view.errorNumber(), 0);
    QCOMPARE(view.shownImage().pixelColor(2, 2), QColor(Qt::red));
    QCOMPARE(slowEnd, 0);
}

// The view goes (its window closed) while its file's header is still being read: the read's end,
// on time or past the limit, reaches nothing of it. The window's thread never waited for the read.
void TestImageView::viewGoneWhileItsReadIsUnderWay()
{
    REQUIRE_OWN_TIME();
    const QString slow = path(QStringLiteral("gone_while_read.png"));
    QVERIFY(quarters(40, 30).save(slow));
    const int limit = 400;
    PictureDecoder::setTimeLimitMs(limit);
    Blocker blocker(slow);
    PictureDecoder::setHeaderWatch(blocker.watch);
    const auto restore = qScopeGuard([] {
        PictureDecoder::setHeaderWatch(nullptr);
        PictureDecoder::setTimeLimitMs(10000);
    });
    bool called = false;
    WindowStretch stretch;
    stretch.begin();
    {
        auto *gone = new ImageView;
        gone->resize(200, 150);
        gone->setDisplayMode(1);
        gone->show();
        QCOMPARE(gone->setFileName(slow), int(ImageView::Loading));
        gone->afterLoad([&called](int) { called = true; });
        QObject::connect(gone, &ImageView::loadSettled, [&called] { called = true; });
        delete gone;
    }
    // A second view's read of the same file starts after the first: its limit passes after the
    // first one's, so once it has told its end the first read has been given up too.
    ImageView after;
    QSignalSpy settled(&after, &ImageView::loadSettled);
    QCOMPARE(after.setFileName(slow), int(ImageView::Loading));
    QVERIFY(settled.wait(limit + 30000));
    QCOMPARE(settled.first().at(0).toInt(), int(ImageView::InvalidPicture));
    QVERIFY(!called);
    // The reads end late; their results reach nobody.
    blocker.gate->release(100);
    QCOMPARE(loadSettled(after, m_quarters), 0);
    QVERIFY(!called);
    const qint64 longest = stretch.end();
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));
}

void TestImageView::viewGoneWhileAnEditReadsItsPicture_data()
{
    QTest::addColumn<QString>("edit");
    for (const char *edit : {"rotate", "invert", "mirror", "filter", "brightness", "reduce", "copy", "copy area", "save"})
        QTest::newRow(edit) << QString::fromLatin1(edit);
}

// An edit, a copy or a save needs the picture's own pixels, which the view holds only at the size
// it shows: they are read from the file on a worker while the window's events run. A view
// destroyed meanwhile (its page closed by a timer) is not touched once the read returns.
void TestImageView::viewGoneWhileAnEditReadsItsPicture()
{
    QFETCH(QString, edit);
    const QString file = path(QStringLiteral("gone_while_edited_%1.png").arg(QString(edit).replace(' ', '_')));
    QVERIFY(quarters(1200, 900).save(file));
    auto *gone = new ImageView;
    QPointer<ImageView> alive(gone);
    const auto cleanUp = qScopeGuard([&alive] {
        PictureDecoder::setDecodeWatch(nullptr);
        delete alive.data();
    });
    gone->resize(200, 150);
    gone->setDisplayMode(1);
    gone->show();
    QCOMPARE(loadSettled(*gone, file), 0);
    QTRY_VERIFY(!gone->decodePending());

    // The whole picture's read waits until the view has gone.
    Blocker blocker(file);
    auto fullRead = std::make_shared<std::atomic_bool>(false);
    PictureDecoder::setDecodeWatch([watch = blocker.watch, fullRead](const QString &read, const QSize &scaledTo) {
        if (scaledTo.isValid())
            return;
        *fullRead = true;
        watch(read, scaledTo);
    });
    bool gotInside = false;
    QTimer::singleShot(0, [&] {
        gotInside = true;
        delete alive.data();
        blocker.gate->release(100);
    });
    if (edit == QLatin1String("rotate"))
        gone->Rotate(9000);
    else if (edit == QLatin1String("invert"))
        gone->Invert();
    else if (edit == QLatin1String("mirror"))
        gone->MirrorVertical();
    else if (edit == QLatin1String("filter"))
        gone->Filter(0);
    else if (edit == QLatin1String("brightness"))
        gone->Brightness(12);
    else if (edit == QLatin1String("reduce"))
        gone->ReduceTo(16, false, false);
    else if (edit == QLatin1String("copy"))
        QVERIFY(!gone->ImageCopy());
    else if (edit == QLatin1String("copy area"))
        QVERIFY(!gone->ImageCopyArea(0, 0, 10, 10));
    else
        QCOMPARE(gone->saveFile(path(QStringLiteral("never_written.png"))), int(ImageView::InvalidPicture));
    QVERIFY2(*fullRead, "the edit read no picture from its file");
    QVERIFY(gotInside);
    QVERIFY(!alive);
}

void TestImageView::saveOverRunsOnAWorker_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("saved") << true;
    QTest::newRow("folder write-protected") << false;
}

// Saving over the original runs on a worker: the command returns at once with the file as it was,
// the picture takes no edit and no second save while the save runs, and the end is told by a
// signal. The file is replaced whole or not at all, and no temporary file is left beside it.
void TestImageView::saveOverRunsOnAWorker()
{
    QFETCH(bool, writable);
    const QString folder = path(writable ? QStringLiteral("over") : QStringLiteral("overProtected"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/photo.jpg");
    QVERIFY(QFile::copy(m_big, file));
    QFile original(file);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    ImageView view;
    QCOMPARE(loadSettled(view, file), 0);
    view.Rotate(9000);
    QCOMPARE(view.pixelSize(), QSize(3000, 4000));
    QSignalSpy saved(&view, &ImageView::saved);
    if (!writable) {
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        if (::geteuid() == 0) {
            QVERIFY(::setegid(65534) == 0);
            QVERIFY(::seteuid(65534) == 0);
        }
    }
    auto giveBack = qScopeGuard([&] {
        if (::geteuid() != ::getuid()) {
            ::seteuid(0);
            ::setegid(0);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    });
    QCOMPARE(view.startSaveOver(file), 0);
    QVERIFY(view.saving());
    if (writable) {
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before); // nothing written on the window's thread
        original.close();
    }
    view.Rotate(9000); // refused while the save runs
    QCOMPARE(view.pixelSize(), QSize(3000, 4000));
    QVERIFY(view.startSaveOver(file) != 0);
    QVERIFY(saved.wait(30000));
    giveBack.dismiss();
    if (::geteuid() != ::getuid()) {
        QVERIFY(::seteuid(0) == 0);
        QVERIFY(::setegid(0) == 0);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(), file);
    QVERIFY(!view.saving());
    const int error = saved.first().at(1).toInt();
    QCoreApplication::processEvents();
    QCOMPARE(saved.size(), 1);
    if (writable) {
        QCOMPARE(error, 0);
        QCOMPARE(QImageReader(file).size(), QSize(3000, 4000));
        view.Rotate(9000); // edits come back once it has ended
        QCOMPARE(view.pixelSize(), QSize(4000, 3000));
    } else {
        QCOMPARE(error, int(ImageView::FileAccess));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("photo.jpg")}));
}

namespace {

// A TIFF of `pages` pages of one grey pixel each, written directly: every page's directory
// points at the same pixel.
bool writeManyPageTiff(const QString &file, int pages)
{
    QByteArray data;
    auto put16 = [&data](quint16 v) { data.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&data](quint32 v) { for (int i = 0; i < 4; ++i) data.append(char((v >> (8 * i)) & 0xff)); };
    data.append("II");
    put16(42);
    put32(8 + 2); // the first directory follows the pixel
    data.append(char(0x80));
    data.append(char(0)); // word alignment
    const quint32 pixelAt = 8;
    for (int page = 0; page < pages; ++page) {
        const quint32 at = quint32(data.size());
        const quint16 entries = 8;
        put16(entries);
        auto entry = [&](quint16 tag, quint16 type, quint32 value) {
            put16(tag);
            put16(type);
            put32(1);
            if (type == 3) {
                put16(quint16(value));
                put16(0);
            } else {
                put32(value);
            }
        };
        entry(256, 3, 1); // width
        entry(257, 3, 1); // height
        entry(258, 3, 8); // bits per sample
        entry(259, 3, 1); // no compression
        entry(262, 3, 1); // black is zero
        entry(273, 4, pixelAt);
        entry(278, 3, 1); // rows per strip
        entry(279, 4, 1); // strip bytes
        const quint32 next = page + 1 < pages ? at + 2 + entries * 12 + 4 : 0;
        put32(next);
    }
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

} // namespace

// The pages of a TIFF are counted on a worker once the file is loaded: the load takes the same
// short time whatever the number of pages, and the count arrives later.
void TestImageView::tiffPagesCountedOffTheWindow()
{
    REQUIRE_OWN_TIME();
    const int pages = 60000;
    const QString tiff = path(QStringLiteral("pages.tif"));
    QVERIFY(writeManyPageTiff(tiff, pages));
    ImageView view;
    view.resize(40, 40);
    QSignalSpy counted(&view, &ImageView::pagesCounted);
    OwnTimer clock;
    QCOMPARE(loadSettled(view, tiff), 0);
    const qint64 loaded = clock.elapsed();
    QCOMPARE(view.pixelSize(), QSize(1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(view.pageCount(), pages, 60000);
    const qint64 all = clock.elapsed();
    QCOMPARE(counted.count(), 1);
    QCOMPARE(counted.constFirst().constFirst().toInt(), pages);
    qInfo("loaded in %lld ms, pages counted after %lld ms", loaded, all);
    QVERIFY2(loaded * 4 < all, qPrintable(QStringLiteral("%1 of %2 ms").arg(loaded).arg(all)));
    view.setPage(pages - 1);
    QCOMPARE(view.page(), pages - 1);

    // A file loaded before the count arrives takes no count of the earlier one.
    QCOMPARE(loadSettled(view, tiff), 0);
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
    QCOMPARE(view.pageCount(), 1);
}

void TestImageView::colourCounts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("colours");

    QTest::newRow("black and white") << int(QImage::Format_Mono) << 2;
    QTest::newRow("palette") << int(QImage::Format_Indexed8) << 256;
    QTest::newRow("greys") << int(QImage::Format_Grayscale8) << 256;
    QTest::newRow("true colour") << int(QImage::Format_RGB32) << 16777216;
}

void TestImageView::colourCounts()
{
    QFETCH(int, format);
    QFETCH(int, colours);
    const QImage source = quarters(20, 20).convertToFormat(QImage::Format(format));
    const QString file = path(QStringLiteral("colours-%1.png").arg(format));
    QVERIFY(source.save(file));
    ImageView view;
    QCOMPARE(loadSettled(view, file), 0);
    QCOMPARE(view.ImageColors(), colours); // from the header
    view.picture();
    QCOMPARE(view.ImageColors(), colours); // from the pixels
    QVERIFY(view.DisplayColors() >= 256);
}

void TestImageView::reduceAndIncrease()
{
    ImageView view;
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QCOMPARE(view.ImageColors(), 16777216);
    view.ReduceTo(256, false, true);
    QCOMPARE(view.ImageColors(), 256);
    QVERIFY(sameColour(view.picture().pixel(10, 10), qRgb(255, 0, 0), 60));
    view.IncreaseTo(24);
    QCOMPARE(view.ImageColors(), 16777216);
    view.ReduceTo(256, true, false);
    QCOMPARE(view.ImageColors(), 256);
    const QRgb p = view.picture().pixel(10, 10);
    QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
    // Sixteen colours: no more than sixteen different values remain.
    loadSettled(view, m_quarters);
    view.ReduceTo(16, false, false);
    QVERIFY(view.picture().colorCount() <= 16);
}

// Between two files the view keeps showing the last pixels until the next file's arrive; it
// never shows a bare box. An empty name clears it at once and an empty text is said instead.
void TestImageView::lastPictureStaysUntilTheNextArrives()
{
    QImage red(60, 40, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage green(40, 60, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    const QString redFile = path(QStringLiteral("steps-red.png"));
    const QString greenFile = path(QStringLiteral("steps-green.png"));
    QVERIFY(red.save(redFile));
    QVERIFY(green.save(greenFile));

    ImageView view;
    QPalette blue = view.palette();
    blue.setColor(QPalette::Window, qRgb(0, 0, 255));
    view.setPalette(blue);
    view.setAutoFillBackground(true);
    view.resize(120, 120);
    view.setDisplayMode(1);
    view.show();
    QCOMPARE(loadSettled(view, redFile), 0);
    QVERIFY(waitShown(view));
    QVERIFY(sameColour(view.grab().toImage().pixel(60, 60), qRgb(255, 0, 0)));

    // The next file is decoding: the red pixels are still on show, no blue box.
    QCOMPARE(loadSettled(view, greenFile), 0);
    QVERIFY(view.decodePending());
    QVERIFY2(sameColour(view.grab().toImage().pixel(60, 60), qRgb(255, 0, 0)),
             qPrintable(QString::number(view.grab().toImage().pixel(60, 60), 16)));
    QVERIFY(waitShown(view));
    QVERIFY(sameColour(view.grab().toImage().pixel(60, 60), qRgb(0, 255, 0)));

    // No file: nothing of the last one stays; the empty text is said.
    QCOMPARE(view.setFileName(QString()), 0);
    QVERIFY(sameColour(view.grab().toImage().pixel(60, 60), qRgb(0, 0, 255)));
    view.setEmptyText(QStringLiteral("This subject has no photos or movies"));
    const QImage said = view.grab().toImage();
    int inked = 0;
    for (int y = 0; y < said.height(); ++y) {
        for (int x = 0; x < said.width(); ++x)
            inked += sameColour(said.pixel(x, y), qRgb(0, 0, 255)) ? 0 : 1;
    }
    QVERIFY(inked > 20);
    QCOMPARE(loadSettled(view, redFile), 0);
    QVERIFY(view.emptyText().isEmpty());
}

void TestImageView::rotateQuarterClockwise()
{
    ImageView view;
    view.resize(50, 50);
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    view.Rotate(27000, 0); // "Rotate -90 degree"
    QCOMPARE(view.pixelSize(), QSize(1, 2));
    const QImage turned = view.picture();
    QCOMPARE(turned.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(turned.pixel(0, 1), qRgb(0, 255, 0));
    // Counter-clockwise by a quarter puts green on top.
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    view.Rotate(9000);
    QCOMPARE(view.picture().pixel(0, 0), qRgb(0, 255, 0));
    // A whole turn changes nothing.
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    view.Rotate(36000);
    QCOMPARE(view.pixelSize(), QSize(2, 1));
}

void TestImageView::mirrorsAndInvert_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QRgb>("colour");

    // On the quarters picture (red, green / blue, yellow) of 300x200.
    QTest::newRow("flip top to bottom") << "vertical" << QPoint(10, 10) << qRgb(0, 0, 255);
    QTest::newRow("mirror left to right") << "horizontal" << QPoint(10, 10) << qRgb(0, 255, 0);
    QTest::newRow("invert") << "invert" << QPoint(10, 10) << qRgb(0, 255, 255);
}

void TestImageView::mirrorsAndInvert()
{
    QFETCH(QString, edit);
    QFETCH(QPoint, probe);
    QFETCH(QRgb, colour);
    ImageView view;
    QCOMPARE(loadSettled(view, m_quarters), 0);
    if (edit == QLatin1String("vertical"))
        view.MirrorVertical();
    else if (edit == QLatin1String("horizontal"))
        view.MirrorHorizontal();
    else
        view.Invert();
    QCOMPARE(view.picture().pixel(probe) & 0xffffff, colour & 0xffffff);
    QCOMPARE(view.pixelSize(), QSize(300, 200));
}

void TestImageView::filters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expect");

    // Squares of 4 pixels: (3, 1) lies on a vertical edge only, (1, 3) on a horizontal edge
    // only, (1, 1) inside a dark square; (5, 1) inside a light one.
    QTest::newRow("sharpen") << int(ImageOps::Sharpen) << "contrast up";
    QTest::newRow("blur") << int(ImageOps::Blur) << "contrast down";
    QTest::newRow("emboss") << int(ImageOps::Emboss) << "relief";
    QTest::newRow("edge detect 1") << int(ImageOps::EdgeDetect1) << "edges";
    QTest::newRow("edge detect 2") << int(ImageOps::EdgeDetect2) << "edges";
    QTest::newRow("vertical edges") << int(ImageOps::VerticalEdge) << "vertical";
    QTest::newRow("horizontal edges") << int(ImageOps::HorizontalEdge) << "horizontal";
}

void TestImageView::filters()
{
    QFETCH(int, kind);
    QFETCH(QString, expect);
    ImageView view;
    view.setPicture(checkerboard());
    view.Filter(kind);
    const QImage out = view.picture();
    QCOMPARE(out.size(), QSize(16, 16));
    const int edge = grey(out, 3, 1);      // dark pixel beside a light square
    const int inside = grey(out, 1, 1);    // dark, away from every edge
    if (expect == QLatin1String("contrast up")) {
        QVERIFY(edge < 64);
        QCOMPARE(inside, 64);
    } else if (expect == QLatin1String("contrast down")) {
        QVERIFY(edge > 64);
        QCOMPARE(inside, 64);
        QCOMPARE(grey(out, 5, 1), 192);
    } else if (expect == QLatin1String("relief")) {
        QVERIFY(edge != 64);
        QCOMPARE(inside, 64);
    } else if (expect == QLatin1String("edges")) {
        QVERIFY(edge > 0);
        QVERIFY(grey(out, 1, 3) > 0);
        QCOMPARE(inside, 0);
        QCOMPARE(grey(out, 5, 1), 0);
    } else if (expect == QLatin1String("vertical")) {
        QVERIFY(edge > 0);
        QCOMPARE(grey(out, 1, 3), 0);
        QCOMPARE(inside, 0);
    } else if (expect == QLatin1String("horizontal")) {
        QCOMPARE(edge, 0);
        QVERIFY(grey(out, 1, 3) > 0);
        QCOMPARE(inside, 0);
    }
}

void TestImageView::filtersKeepFlatAreasFlat()
{
    QImage flat(9, 7, QImage::Format_RGB32);
    flat.fill(qRgb(100, 150, 200));
    for (int kind = 0; kind <= 6; ++kind) {
        const QImage out = ImageOps::filtered(flat, kind);
        const bool edgeFilter = kind >= ImageOps::EdgeDetect1;
        const QRgb expected = edgeFilter ? qRgb(0, 0, 0) : qRgb(100, 150, 200);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                QCOMPARE(out.pixel(x, y) & 0xffffff, expected & 0xffffff);
    }
    // An unknown filter changes nothing.
    QCOMPARE(ImageOps::filtered(flat, 7), flat);
}

void TestImageView::brightnessLevelsDoNotPileUp()
{
    QImage light(4, 4, QImage::Format_RGB32);
    light.fill(qRgb(250, 250, 250));
    ImageView view;
    view.setPicture(light);
    view.Brightness(12);
    QCOMPARE(grey(view.picture(), 0, 0), 255);
    view.Brightness(16);
    view.Brightness(20);
    QCOMPARE(grey(view.picture(), 0, 0), 255);
    // Back down: measured from the picture before the first step, not from the clipped one.
    view.Brightness(-20);
    QCOMPARE(grey(view.picture(), 0, 0), 250 - 51);
    // Another edit starts a new base.
    view.Invert();
    view.Brightness(10);
    QCOMPARE(grey(view.picture(), 0, 0), 255 - 199 + 26);
}

void TestImageView::copyToClipboard()
{
    ImageView view;
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QVERIFY(view.ImageCopy());
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(300, 200));
    ImageView other;
    QVERIFY(other.ImagePaste());
    QCOMPARE(other.pixelSize(), QSize(300, 200));
    QCOMPARE(other.fileName(), QString());
}

void TestImageView::areaDraggedUpLeftIsNormalised()
{
    ImageView view;
    view.resize(300, 200);
    view.show();
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QVERIFY(waitShown(view));
    view.setSelect(true);
    view.setDragMode(0);
    QSignalSpy area(&view, &ImageView::AreaSelected);
    QWidget *port = view.viewport();
    // From inside the yellow quarter up and left into the red one.
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(170, 130));
    QTest::mouseMove(port, QPoint(140, 110));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(130, 90));
    QCOMPARE(area.count(), 1);
    const QList<QVariant> args = area.takeFirst();
    QCOMPARE(args, QList<QVariant>({130, 90, 170, 130}));
    QCOMPARE(view.selectionArea(), QRect(130, 90, 40, 40));
    screenshot(view, QStringLiteral("imageview-selection"));
    QVERIFY(view.ImageCopyArea(args[0].toInt(), args[1].toInt(), args[2].toInt(), args[3].toInt()));
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(40, 40));
    QCOMPARE(copied.pixel(0, 0) & 0xffffff, qRgb(255, 0, 0) & 0xffffff);
    QCOMPARE(copied.pixel(39, 39) & 0xffffff, qRgb(255, 255, 0) & 0xffffff);
    // Corners given in any order copy the same area.
    QVERIFY(view.ImageCopyArea(170, 130, 130, 90));
    QCOMPARE(QGuiApplication::clipboard()->image(), copied);
    view.setSelect(false);
    QCOMPARE(view.selectionArea(), QRect());
}

void TestImageView::keysAndClicks()
{
    ImageView view;
    view.resize(300, 200);
    view.setDisplayMode(2);
    view.show();
    QCOMPARE(loadSettled(view, m_quarters), 0);
    QSignalSpy keys(&view, &ImageView::KeyDown);
    QSignalSpy clicks(&view, &ImageView::Click);
    QSignalSpy downs(&view, &ImageView::MouseDown);
    QSignalSpy drags(&view, &ImageView::DragStarted);
    QTest::keyClick(&view, Qt::Key_A, Qt::ShiftModifier); // Shift goes down first, then A
    QCOMPARE(keys.count(), 2);
    QCOMPARE(keys.first(), QList<QVariant>({16, 1}));
    QCOMPARE(keys.last(), QList<QVariant>({65, 1}));
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(150, 100));
    QCOMPARE(downs.count(), 1);
    QCOMPARE(downs.first().at(0).toInt(), 2);
    QCOMPARE(downs.first().at(2).toDouble(), 150.0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(clicks.count(), 1);
    // In automatic drag mode a press starts a drag instead of a click.
    view.setDragMode(1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(drags.count(), 1);
}

void TestImageView::saveWritesThePicture()
{
    ImageView view;
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    view.Rotate(27000);
    const QString target = path(QStringLiteral("saved/turned.png"));
    QDir().mkpath(path(QStringLiteral("saved")));
    QCOMPARE(view.saveFile(target), 0);
    QCOMPARE(QImage(target).size(), QSize(1, 2));
    QCOMPARE(view.saveFile(path(QStringLiteral("saved/turned.unknownformat"))), int(ImageView::InvalidPicture));
    QVERIFY(!QFile::exists(path(QStringLiteral("saved/turned.unknownformat"))));
}

void TestImageView::failedSaveKeepsTheOldFile()
{
    const QString folder = path(QStringLiteral("protected"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/photo.png");
    QVERIFY(QFile::copy(m_quarters, target));
    QFile original(target);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0444) == 0);

    ImageView view;
    QCOMPARE(loadSettled(view, m_redGreen), 0);
    view.picture();
    int result = -1;
    if (::geteuid() == 0) {
        // The superuser writes anywhere: save as an ordinary user for the moment. Only the
        // effective ids change (for every thread), so they can be taken back; no fork, whose
        // child would meet the picture workers' locks half-held.
        QVERIFY(::setegid(65534) == 0);
        QVERIFY(::seteuid(65534) == 0);
        result = view.saveFile(target);
        const bool restored = ::seteuid(0) == 0 && ::setegid(0) == 0;
        QVERIFY(restored);
    } else {
        result = view.saveFile(target);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(result, int(ImageView::FileAccess));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("photo.png")}));
}

void TestImageView::plainImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("error");

    QTest::newRow("icon") << "app.ico" << QByteArray("ICO") << 0;
    QTest::newRow("gif") << "still.gif" << QByteArray("GIF") << 0;
    QTest::newRow("bitmap") << "scan.bmp" << QByteArray("BMP") << 0;
    QTest::newRow("metafile") << "clip.wmf" << QByteArray("WMF") << int(ImageView::InvalidPicture);
    QTest::newRow("missing") << "nothing.bmp" << QByteArray() << int(ImageView::FileNotFound);
}

void TestImageView::plainImage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(int, error);
    const QString file = path(QStringLiteral("plain-") + name);
    const QImage source = quarters(32, 32);
    if (format == "GIF") {
        QVERIFY(writeTwoColourGif(file, {source}));
    } else if (format == "WMF") {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xd7\xcd\xc6\x9a\x00\x00\x00\x00", 8));
    } else if (!format.isEmpty()) {
        QVERIFY(source.save(file, format.constData()));
    }
    PlainImage plain;
    plain.resize(10, 10);
    QCOMPARE(plain.loadPicture(file), error);
    if (error != 0) {
        QVERIFY(plain.picture().isNull());
        return;
    }
    // Not stretched: the control takes the picture's own size.
    QCOMPARE(plain.size(), QSize(32, 32));
    QCOMPARE(plain.naturalSize(), QSize(32, 32));
    plain.setStretch(true);
    plain.resize(64, 48);
    QCOMPARE(plain.grab().size(), QSize(64, 48));
    ImageView view;
    plain.handTo(&view);
    QCOMPARE(view.pixelSize(), QSize(32, 32));
    QCOMPARE(view.errorNumber(), 0);
    QCOMPARE(plain.loadPicture(QString()), 0);
    QVERIFY(plain.picture().isNull());
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
