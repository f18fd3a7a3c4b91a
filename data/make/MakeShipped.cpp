// Draws the files that ship with the album program: the sample picture, the placeholder
// pictures, the frame patterns, the two cursors and the recording template, and writes the
// movie frames and the music as raw material for make_shipped.sh to encode.
//
//   make_shipped <shipped folder> <scratch folder>
//
// Everything is drawn from code with a fixed random seed, so a run gives the same files.

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Picture functions paint into a QImage of fixed size and return it; main hands the results to
// saveImage or saveCursor, which write them below g_out. Sounds go as lists of samples to
// saveWave, which takes a whole path because one wave belongs to the shipped folder and two to
// g_scratch. main must set both folder strings before the first save. A failed write prints its
// reason through fail and returns false, and main carries on with the rest, remembering the
// failure for its exit code.
QString g_out;
QString g_scratch;

// Returns false whatever the message, so a saver can report and leave in one statement.
bool fail(const QString &what)
{
    std::fprintf(stderr, "make_shipped: %s\n", qPrintable(what));
    return false;
}

// The quality is handed to the writer only when it is 0 or more; the default of -1 leaves the
// format's own setting, as for the PNG.
bool saveImage(const QImage &img, const QString &relative, const char *format, int quality = -1)
{
    const QString path = g_out + QLatin1Char('/') + relative;
    // The relative name may hold a subfolder, as in "pattern/Wood.jpg", and the image writer does
    // not create folders, so the parent is made first. If that fails, the write below fails too
    // and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter w(path, format);
    if (quality >= 0)
        w.setQuality(quality);
    if (!w.write(img))
        return fail(QStringLiteral("%1: %2").arg(path, w.errorString()));
    return true;
}

// Sizes are in pixels, not points, so that the text keeps its proportion to the fixed boxes it is
// drawn in, whatever the screen resolution.
QFont uiFont(int pixelSize, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// ---- the sample picture -------------------------------------------------------------

QImage winterScene()
{
    QImage img(640, 480, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The ridge and then the snowflakes draw from this one generator in turn. An extra draw before
    // or between them shifts all the later values and so changes the picture.
    QRandomGenerator rng(1902);

    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(200, 215, 235));
    p.fillRect(img.rect(), sky);

    // A low winter sun.
    QRadialGradient sun(470, 150, 70);
    sun.setColorAt(0, QColor(255, 250, 225));
    sun.setColorAt(0.3, QColor(255, 235, 190, 200));
    sun.setColorAt(1, QColor(255, 235, 190, 0));
    // The whole picture can be filled because the gradient's last stop is fully transparent and
    // carries on past the radius of 70, leaving the sky there as it was.
    p.fillRect(img.rect(), sun);

    // Far ridge, then near mountains with snow caps.
    QPainterPath far;
    far.moveTo(0, 270);
    for (int x = 0; x <= 640; x += 40)
        far.lineTo(x, 230 + 25 * std::sin(x / 70.0) + rng.bounded(15));
    // The ridge is filled down to the bottom edge, not just to the hills. Near x = 475 the edge of
    // the snowfield dips to about y = 334, below the hills' base at 330, and the ridge is what
    // shows in that gap instead of sky.
    far.lineTo(640, 480);
    far.lineTo(0, 480);
    p.fillPath(far, QColor(150, 165, 195));

    const QPointF peaks[] = {{120, 150}, {300, 120}, {520, 170}};
    for (const QPointF &top : peaks) {
        QPolygonF hill{{top.x() - 190, 330}, top, {top.x() + 200, 330}};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(95, 105, 130));
        p.drawPolygon(hill);
        // The cap is given as offsets from the peak, so it moves with it; the lower edge zigzags
        // between 44 and 62 pixels down to look ragged.
        QPolygonF cap{top, {top.x() - 55, top.y() + 55}, {top.x() - 25, top.y() + 45},
                      {top.x(), top.y() + 62}, {top.x() + 28, top.y() + 44}, {top.x() + 58, top.y() + 56}};
        p.setBrush(QColor(245, 248, 255));
        p.drawPolygon(cap);
    }

    // Snowfield with a soft blue shade.
    QLinearGradient snow(0, 320, 0, 480);
    snow.setColorAt(0, QColor(235, 240, 250));
    snow.setColorAt(1, QColor(200, 212, 235));
    QPainterPath field;
    field.moveTo(0, 330);
    field.cubicTo(200, 300, 420, 360, 640, 320);
    field.lineTo(640, 480);
    field.lineTo(0, 480);
    p.fillPath(field, snow);

    // Pines.
    auto pine = [&p](qreal x, qreal base, qreal h) {
        // Here x is the middle of the trunk, base the y of its foot and h the full height; all the
        // other measures are shares of h. The trunk goes first so that the lowest tier hides its
        // upper part.
        p.setBrush(QColor(90, 60, 40));
        p.drawRect(QRectF(x - h * 0.04, base - h * 0.12, h * 0.08, h * 0.12));
        // Tiers run from the top down, each wider and painted over the one above. With h = 120
        // they start 120, 90 and 60 above the base, have half-widths of 26.4, 38.4 and 50.4, and
        // are 54 high, so neighbours overlap by 24 and the last ends 6 above the base.
        for (int tier = 0; tier < 3; ++tier) {
            const qreal top = base - h + tier * h * 0.25;
            const qreal w = h * (0.22 + tier * 0.1);
            QPolygonF t{{x, top}, {x - w, top + h * 0.45}, {x + w, top + h * 0.45}};
            p.setBrush(QColor(30, 80 + tier * 8, 55));
            p.drawPolygon(t);
            QPolygonF s{{x, top}, {x - w * 0.45, top + h * 0.2}, {x + w * 0.4, top + h * 0.18}};
            p.setBrush(QColor(240, 245, 255));
            p.drawPolygon(s);
        }
    };
    // The pine lambda sets brushes but no pen, so outlines must be off before it is called. The
    // footprints and snowflakes rely on the same setting.
    p.setPen(Qt::NoPen);
    // Each row is x, base and height, as pine takes them.
    const qreal pines[][3] = {{60, 400, 120}, {110, 420, 150}, {170, 395, 100},
                              {560, 410, 140}, {605, 430, 170}, {500, 390, 90}};
    for (const auto &t : pines)
        pine(t[0], t[1], t[2]);

    // A path of footprints across the field.
    p.setBrush(QColor(175, 188, 215));
    // The prints recede: from i = 0 to 13 they climb from y = 470 to 353 while the wider radius
    // shrinks from 4 to 2.05. The odd ones are shifted 6 to the right to set left and right feet
    // apart.
    for (int i = 0; i < 14; ++i) {
        const qreal x = 250 + i * 18 + (i % 2) * 6;
        const qreal y = 470 - i * 9;
        p.drawEllipse(QPointF(x, y), 4 - i * 0.15, 2.5 - i * 0.08);
    }

    // Falling snow.
    p.setBrush(QColor(255, 255, 255, 220));
    for (int i = 0; i < 260; ++i) {
        // The argument is a floating-point number, so radii vary smoothly from 0.8 up to 3.
        const qreal r = 0.8 + rng.bounded(2.2);
        p.drawEllipse(QPointF(rng.bounded(640.0), rng.bounded(480.0)), r, r);
    }
    return img;
}

// ---- placeholder pictures ----------------------------------------------------------

// A document sheet with a folded corner, a coloured band and a mark, for files shown in
// their own program.
QImage documentPlaceholder(const QColor &band, const QString &mark, const QString &label)
{
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 250));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // The sheet covers x 42 to 118 and y 5 to 99, which leaves the strip from 103 down for the
    // label.
    const QRectF sheet(42, 5, 76, 94);
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - 18, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + 18);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    // The shadow has to be painted before the page, which then covers all of it but the 3-pixel
    // offset at the right and bottom.
    p.fillPath(page.translated(3, 3), QColor(0, 0, 0, 40));
    p.fillPath(page, Qt::white);
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.drawPath(page);
    // The 18 here is the same cut as in the page outline above; change both together or the fold
    // no longer meets the corner.
    QPolygonF fold{{sheet.right() - 18, sheet.top()}, {sheet.right() - 18, sheet.top() + 18},
                   {sheet.right(), sheet.top() + 18}};
    p.setBrush(QColor(225, 225, 225));
    p.drawPolygon(fold);

    // Text lines on the sheet.
    p.setPen(QPen(QColor(190, 190, 190), 2));
    // The lines lie at y = 66, 74, 82 and 90, starting just below the tag, which ends at 60.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(sheet.left() + 10, 66 + i * 8), QPointF(sheet.right() - 10, 66 + i * 8));

    // The tag begins 16 pixels left of the sheet, so it sticks out over the edge.
    const QRectF tag(26, 22, 56, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(tag, 6, 6);
    p.setPen(Qt::white);
    // A mark of two letters, such as "RM", gets the smaller size to fit the 56-pixel tag.
    p.setFont(uiFont(mark.size() > 1 ? 20 : 28));
    p.drawText(tag, Qt::AlignCenter, mark);

    p.setPen(QColor(70, 70, 70));
    p.setFont(uiFont(11, false));
    p.drawText(QRectF(0, 103, 160, 16), Qt::AlignCenter, label);
    return img;
}

QImage errorPicture()
{
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(QColor(245, 243, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // A picture frame with a broken corner, crossed out.
    p.setPen(QPen(QColor(150, 150, 150), 3));
    p.setBrush(QColor(225, 232, 240));
    p.drawRect(QRectF(35, 18, 90, 66));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 175, 140));
    p.drawPolygon(QPolygonF{{38, 81}, {70, 50}, {92, 70}, {105, 60}, {122, 81}});
    // The disc is centred at (112, 74) with radius 20, so it covers the frame's lower right corner
    // at (125, 84). The two strokes of the cross reach 8 pixels each way from the same centre.
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QPointF(112, 74), 20, 20);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(104, 66), QPointF(120, 82));
    p.drawLine(QPointF(120, 66), QPointF(104, 82));

    p.setPen(QColor(90, 60, 60));
    p.setFont(uiFont(11));
    p.drawText(QRectF(0, 98, 160, 16), Qt::AlignCenter, QStringLiteral("Cannot be shown"));
    return img;
}

QImage soundPlaceholder()
{
    // This placeholder has a transparent background, so it needs a file format with an alpha
    // channel; main saves it as PNG where the others are JPEG.
    QImage img(160, 120, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before shapes are painted over
    // part of it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    // Speaker body and cone.
    p.drawRect(QRectF(30, 45, 22, 30));
    p.drawPolygon(QPolygonF{{52, 45}, {80, 22}, {80, 98}, {52, 75}});
    // Sound waves.
    p.setBrush(Qt::NoBrush);
    // Three arcs share the centre (80, 60), with radii 18, 32 and 46 and alpha 230, 180 and 130,
    // so they fade outwards. Qt counts arc angles in sixteenths of a degree: from -45 degrees, 90
    // degrees on, which opens to the right.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(40, 90, 160, 230 - i * 50), 5, Qt::SolidLine, Qt::RoundCap));
        const qreal r = 18 + i * 14;
        p.drawArc(QRectF(80 - r, 60 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    // A note beside the waves.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 90, 40));
    p.drawEllipse(QPointF(136, 95), 8, 6);
    p.drawRect(QRectF(142, 60, 3, 35));
    p.drawPolygon(QPolygonF{{142, 60}, {156, 66}, {156, 72}, {145, 67}});
    return img;
}

// ---- frame patterns ----------------------------------------------------------------

QImage woodPattern()
{
    QImage img(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Stripes about 35 pixels apart run down the picture, and the inner sine sways them by
            // up to 12 pixels. Halving and adding 0.5 brings the sine into 0 to 1.
            const double grain = std::sin((x + 12 * std::sin(y / 23.0)) / 5.5) * 0.5 + 0.5;
            // Rings around a point below the picture, at (60, 260); scaling y by 0.25 stretches
            // them to four times their width.
            const double ring = std::sin(std::hypot(x - 60.0, (y - 260.0) * 0.25) / 3.0) * 0.5 + 0.5;
            // The weights add up to 1, so v stays within 0 to 1 and the colour runs from (150, 95,
            // 50) to (200, 130, 70), inside the byte range.
            const double v = 0.65 * grain + 0.35 * ring;
            img.setPixel(x, y, qRgb(int(150 + 50 * v), int(95 + 35 * v), int(50 + 20 * v)));
        }
    }
    return img;
}

QImage marblePattern()
{
    QImage img(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const double t = x * 0.05 + y * 0.03 + 2.2 * std::sin(y * 0.045) + 1.3 * std::sin(x * 0.07 + y * 0.02);
            // The small power keeps most values near 1 and lets them drop steeply where the sine
            // crosses zero, which gives thin dark veins. A sine of 0.5 yields about 0.78 and a
            // grey of 232; a sine of 0.01 yields about 0.2 and a grey of 196.
            const double vein = std::pow(std::abs(std::sin(t)), 0.35);
            const int g = int(185 + 60 * vein);
            img.setPixel(x, y, qRgb(g, g - 4, g - 12));
        }
    }
    return img;
}

QImage latticePattern()
{
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(QColor(30, 70, 60));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(210, 180, 90), 4));
    // The diagonals start 200 pixels left of the picture so that its lower left corner is crossed
    // too. The step of 25 goes 8 times into 200, so the lines meet at opposite edges when the
    // pattern is laid side by side.
    for (int k = -200; k <= 400; k += 25) {
        p.drawLine(k, 0, k + 200, 200);
        p.drawLine(k, 200, k + 200, 0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 220, 140));
    // Odd rows start at 12, half a step in, so the dots are staggered. Rows repeat after 50
    // pixels, which also divides 200.
    for (int y = 0; y <= 200; y += 25)
        for (int x = (y / 25 % 2) ? 12 : 0; x <= 200; x += 25)
            p.drawEllipse(QPointF(x + 0.5, y + 0.5), 3, 3);
    return img;
}

// ---- cursors -----------------------------------------------------------------------

// A cursor file: an icon directory of type 2 whose one entry carries the hot spot, with
// the picture as a 32-bit device-independent bitmap (double height: colour, then mask).
bool saveCursor(const QImage &src, QPoint hotSpot, const QString &relative)
{
    // The loops below read pixels as QRgb with plain, not premultiplied, alpha, so other formats
    // are converted first.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // Mask rows hold one bit a pixel and are padded to whole 32-bit words: a width of 32 takes 4
    // bytes, a width of 33 takes 8.
    const int maskStride = ((w + 31) / 32) * 4;
    // Header, colour rows and mask together: a 32x32 cursor gives 40 + 4096 + 128 = 4264 bytes.
    // The directory entry states this size, so it must match what is appended below.
    const quint32 dibSize = 40 + w * h * 4 + maskStride * h;

    QByteArray out;
    // Low byte first, as the format demands, whatever the byte order of the machine.
    auto put16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&put16](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };

    put16(0);
    put16(2); // cursor
    put16(1);
    // Width and height have one byte each here, so a side may not exceed 256, which is stored as
    // 0.
    out.append(char(w)).append(char(h)).append(char(0)).append(char(0));
    // In a cursor file these two fields hold the hot spot; in an icon file the same places hold
    // colour planes and bit depth.
    put16(quint16(hotSpot.x()));
    put16(quint16(hotSpot.y()));
    put32(dibSize);
    // Offset of the bitmap: 6 bytes of directory header and 16 for the single entry.
    put32(6 + 16);

    put32(40);
    put32(quint32(w));
    put32(quint32(h * 2));
    put16(1);
    put16(32);
    put32(0);
    put32(w * h * 4 + maskStride * h);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    // Bitmap rows are stored from the bottom up, for the colours and for the mask alike.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(line[x]))).append(char(qGreen(line[x])));
            out.append(char(qRed(line[x]))).append(char(qAlpha(line[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, 0);
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // A set bit marks a transparent pixel, with the leftmost pixel in the highest bit: x =
            // 10 sets 0x20 in byte 1. Partly transparent pixels keep a clear bit and rely on their
            // alpha.
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }

    QFile f(g_out + QLatin1Char('/') + relative);
    // A short write counts as a failure as well. No folder is made here, so the target folder must
    // exist already.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return fail(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
    return true;
}

QPainterPath arrowPath()
{
    QPainterPath a;
    // The tip lies at (1, 1), the same point main passes as the hot spot; moving the tip means
    // changing both.
    a.moveTo(1, 1);
    a.lineTo(1, 22);
    a.lineTo(6, 17);
    a.lineTo(10, 26);
    a.lineTo(13, 25);
    a.lineTo(9, 16);
    a.lineTo(16, 16);
    a.closeSubpath();
    return a;
}

QImage normalCursor()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(arrowPath());
    return img;
}

QImage dropCursor()
{
    // Painting over the finished normal cursor keeps the arrow in place, so both cursors share one
    // hot spot.
    QImage img = normalCursor();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A small picture under the arrow, with a plus: ready to drop.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(250, 250, 235));
    // The half-pixel corner puts the one-pixel outline exactly on whole pixels; on whole
    // coordinates antialiasing would smear it over two.
    p.drawRect(QRectF(14.5, 17.5, 16, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 140, 70));
    p.drawPolygon(QPolygonF{{16, 29}, {21, 23}, {25, 27}, {27, 25}, {29.5, 29}});
    p.setBrush(QColor(230, 160, 30));
    p.drawEllipse(QPointF(26, 21), 1.8, 1.8);
    return img;
}

// ---- sound -------------------------------------------------------------------------

// 16-bit mono PCM wave file.
bool saveWave(const QString &path, const QVector<qint16> &samples, int rate)
{
    QByteArray out;
    auto put16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&put16](quint32 v) { put16(quint16(v & 0xffff)); put16(quint16(v >> 16)); };
    const quint32 dataBytes = quint32(samples.size() * 2);
    out.append("RIFF");
    // This size counts what follows it: 36 bytes of remaining header plus the samples. For 5512
    // samples that is 36 + 11024 = 11060.
    put32(36 + dataBytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(quint32(rate));
    // Bytes per second, then bytes per sample and bits per sample; all three follow from 16-bit
    // mono and must change together with it.
    put32(quint32(rate * 2));
    put16(2);
    put16(16);
    out.append("data");
    put32(dataBytes);
    // The cast keeps the bit pattern, so negative samples come out in two's complement as the
    // format wants.
    for (qint16 s : samples)
        put16(quint16(s));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return fail(QStringLiteral("%1: %2").arg(path, f.errorString()));
    return true;
}

// A short tune: each note a decaying tone with two overtones; semitones from A4, -99 a rest.
QVector<qint16> tune(const QList<QPair<int, double>> &notes, double beat, int rate)
{
    QVector<qint16> out;
    for (const auto &[semi, beats] : notes) {
        // The length in beats times the seconds per beat times the rate: one beat of 0.42 s at
        // 22050 Hz is about 9261 samples.
        const int n = int(beats * beat * rate);
        // Twelve semitones double the frequency: 3 gives about 523 Hz and 12 gives 880 Hz. For a
        // rest the value is computed but not used.
        const double f = 440.0 * std::pow(2.0, semi / 12.0);
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / rate;
            double v = 0;
            if (semi != -99) {
                // The volume rises over the first 1/60 s, so the note does not start with a click,
                // and decays meanwhile; after 0.42 s about 31 percent is left. Time restarts at
                // zero with each note.
                const double env = std::min(1.0, t * 60) * std::exp(-2.8 * t);
                const double w = 2 * std::numbers::pi * f * t;
                v = env * (0.6 * std::sin(w) + 0.25 * std::sin(2 * w) + 0.1 * std::sin(3 * w));
            }
            // The three tone weights add up to 0.95, so a sample stays within 11400 either way,
            // well inside the 16-bit range. Rests append zeros and so keep their time.
            out.append(qint16(v * 12000));
        }
    }
    return out;
}

// ---- movie frames ------------------------------------------------------------------

QImage windsurfFrame(int i, int count)
{
    QImage img(240, 180, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 95);
    sky.setColorAt(0, QColor(60, 140, 220));
    sky.setColorAt(1, QColor(175, 215, 245));
    p.fillRect(0, 0, 240, 95, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 245, 200));
    p.drawEllipse(QPointF(200, 28), 14, 14);
    // Clouds drift slowly.
    p.setBrush(QColor(255, 255, 255, 220));
    const qreal cx = 30 + i * 0.6;
    p.drawEllipse(QPointF(cx, 30), 22, 9);
    p.drawEllipse(QPointF(cx + 18, 26), 16, 10);

    QLinearGradient sea(0, 95, 0, 180);
    sea.setColorAt(0, QColor(20, 95, 150));
    sea.setColorAt(1, QColor(10, 55, 100));
    p.fillRect(0, 95, 240, 85, sea);

    // One full turn over count frames, so the swell's motion would join up again at frame count.
    const double phase = 2 * std::numbers::pi * i / count;
    // Wave crests.
    p.setPen(QPen(QColor(220, 240, 255, 180), 1.5));
    for (int row = 0; row < 5; ++row) {
        const qreal y = 105 + row * 16;
        for (int x = -20; x < 260; x += 30) {
            // Crests are 30 pixels apart and the shift wraps at 30, so when a row jumps back each
            // crest lands where its neighbour was and the motion looks unbroken. Lower rows move
            // faster, from 1.5 up to 3.5 pixels a frame, which makes them look nearer.
            const qreal xo = x + std::fmod(i * (1.5 + row * 0.5), 30.0);
            p.drawArc(QRectF(xo, y + 2 * std::sin(phase + row), 14, 6), 0, 180 * 16);
        }
    }

    // The board and sail cross the picture, rocking on the swell.
    const qreal x = 20 + 190.0 * i / (count - 1);
    const qreal y = 132 + 3 * std::sin(phase * 2);
    // Board, sail and rider are drawn around the origin, so moving and tilting the painter carries
    // them together. The tilt uses the same sine as the height, two swings over the clip.
    p.save();
    p.translate(x, y);
    p.rotate(4 * std::sin(phase * 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    p.drawEllipse(QRectF(-26, -3, 52, 7));
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(QPointF(-2, -2), QPointF(2, -62));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 60, 50));
    p.drawPolygon(QPolygonF{{2, -62}, {26, -12}, {0, -6}});
    p.setBrush(QColor(250, 200, 40));
    p.drawPolygon(QPolygonF{{2, -62}, {13, -37}, {1, -34}});
    // The rider.
    p.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-8, -3), QPointF(-10, -20));
    p.drawLine(QPointF(-10, -20), QPointF(2, -30));
    p.setBrush(QColor(240, 200, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(-10, -26), 3.5, 3.5);
    // The spray below uses picture coordinates again, so the shift and tilt must be undone first.
    p.restore();

    // Spray behind the board.
    p.setBrush(QColor(255, 255, 255, 160));
    // The four drops trail to the left, 31 to 46 pixels behind the board's centre, shrinking from
    // a radius of 2.5 to 1.
    for (int k = 1; k <= 4; ++k)
        p.drawEllipse(QPointF(x - 26 - k * 5, y + 1 - k % 2), 3.0 - k * 0.5, 2);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    // Drawing text needs Qt's font system, which is there only once the application object exists.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_shipped <shipped folder> <scratch folder>\n");
        return 1;
    }
    g_out = args.at(1);
    g_scratch = args.at(2);
    QDir().mkpath(g_out);
    // saveCursor and the frame loop do not create folders, so both targets must exist before they
    // run. This call makes the scratch folder itself as well.
    QDir().mkpath(g_scratch + QStringLiteral("/frames"));

    bool ok = saveImage(winterScene(), QStringLiteral("Sample1/Winter2.jpg"), "jpeg", 82);
    // The save stands left of "&& ok" so that it runs even after an earlier failure; the other way
    // round, the first error would skip all later files.
    ok = saveImage(documentPlaceholder(QColor(40, 90, 180), QStringLiteral("W"), QStringLiteral("Text document")),
                   QStringLiteral("Word.jpg"), "jpeg", 90) && ok;
    ok = saveImage(documentPlaceholder(QColor(30, 130, 70), QStringLiteral("X"), QStringLiteral("Spreadsheet")),
                   QStringLiteral("Excel.jpg"), "jpeg", 90) && ok;
    ok = saveImage(documentPlaceholder(QColor(60, 60, 140), QStringLiteral("RM"), QStringLiteral("Streaming media")),
                   QStringLiteral("Real.jpg"), "jpeg", 90) && ok;
    ok = saveImage(documentPlaceholder(QColor(200, 90, 30), QStringLiteral("P"), QStringLiteral("Slide show")),
                   QStringLiteral("PowerP.jpg"), "jpeg", 90) && ok;
    ok = saveImage(errorPicture(), QStringLiteral("error.jpg"), "jpeg", 90) && ok;
    ok = saveImage(soundPlaceholder(), QStringLiteral("Audio.png"), "png") && ok;
    ok = saveImage(woodPattern(), QStringLiteral("pattern/Wood.jpg"), "jpeg", 80) && ok;
    ok = saveImage(marblePattern(), QStringLiteral("pattern/Marble.jpg"), "jpeg", 80) && ok;
    ok = saveImage(latticePattern(), QStringLiteral("pattern/Lattice.jpg"), "jpeg", 80) && ok;
    ok = saveCursor(normalCursor(), QPoint(1, 1), QStringLiteral("Normal02.cur")) && ok;
    ok = saveCursor(dropCursor(), QPoint(1, 1), QStringLiteral("DropPic.cur")) && ok;

    // The recording template: a quarter second of silence fixes the recording format.
    ok = saveWave(g_out + QStringLiteral("/TEMPLATE.WAV"), QVector<qint16>(22050 / 4, 0), 22050) && ok;

    // The same rate goes to tune and to saveWave; if they differed, pitch and length would both be
    // off.
    const int rate = 22050;
    // Pairs of semitone and beats: 19 beats at 0.42 s make about 8 seconds, ending in a rest of
    // one beat.
    ok = saveWave(g_scratch + QStringLiteral("/Morning.wav"),
                  tune({{3, 1}, {7, 1}, {10, 1}, {15, 2}, {14, 1}, {10, 1}, {12, 2}, {7, 1}, {10, 1},
                        {8, 1}, {7, 1}, {5, 2}, {3, 3}, {-99, 1}},
                       0.42, rate),
                  rate) && ok;
    ok = saveWave(g_scratch + QStringLiteral("/Evening.wav"),
                  tune({{0, 2}, {-2, 1}, {-5, 1}, {-7, 2}, {-5, 1}, {-2, 1}, {0, 1}, {3, 1}, {2, 2},
                        {-2, 2}, {0, 4}, {-99, 1}},
                       0.45, rate),
                  rate) && ok;

    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
        // Padding to three digits, frame000 to frame029, makes the order by name the order of the
        // frames.
        const QString path = g_scratch + QStringLiteral("/frames/frame%1.png").arg(i, 3, 10, QLatin1Char('0'));
        if (!windsurfFrame(i, frames).save(path, "png"))
            ok = fail(path);
    }
    // One failed file is enough for exit code 1, so a calling script can tell that the set is
    // incomplete.
    return ok ? 0 : 1;
}
