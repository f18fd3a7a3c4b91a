/*
 * Works out how a photo appears on the print dialog's preview page and finds the picture that a
 * cell of the album page shows. ShapePreviewFrame gives the page-shaped frame, FitPreviewPicture a
 * picture's size inside such a frame, and ComputePreview turns sizes, printable area and typed
 * texts into a new size, a place and the texts to show. These three keep no state, so what a later
 * call needs must come in again through its arguments. CellPicture and GetPicFileName start from a
 * cell's tag instead and share one photo lookup.
 */
#include "print_help/PrintPreview.h"

#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "data/PhotoPage.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// Sizes of zero or less become this many twips.
constexpr double SmallestSide = 1;

// QString::number writes a decimal point in every locale, so NumericValue, which reads in the C
// locale, can take the text back.
QString twoPlaces(double value)
{
    return QString::number(value, 'f', 2);
}

} // namespace

double NumericValue(const QString &text, double fallback)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : fallback;
}

// One side is tried first, the other when the result would leave the box. In a box 4000 wide and
// 3000 high a page of 11 × 8.5 gives n = 3882, which fits: Left moves by 59. In a box of 4000 ×
// 4000 a page of 16 × 8 would need a width of 8000, so the height becomes 2000 and Top moves by
// 1000.
TwipRect ShapePreviewFrame(const TwipRect &box, double pw, double ph)
{
    TwipRect frame = box;
    if (pw <= 0 || ph <= 0)
        return frame;
    if (pw > ph) {
        qint32 n = roundHalfEven(pw * box.Height / ph);
        if (n <= frame.Width) {
            // The offset needs the old width, so Left is set before Width is replaced; the other
            // branches keep the same order.
            frame.Left = roundHalfEven((frame.Width - n) / 2.0 + box.Left);
            frame.Width = n;
        } else {
            n = roundHalfEven(frame.Width * ph / pw);
            frame.Top = roundHalfEven((frame.Height - n) / 2.0 + box.Top);
            frame.Height = n;
        }
    } else {
        qint32 n = roundHalfEven(ph * box.Width / pw);
        if (n <= frame.Height) {
            frame.Top = roundHalfEven((frame.Height - n) / 2.0 + box.Top);
            frame.Height = n;
        } else {
            n = roundHalfEven(frame.Height * pw / ph);
            frame.Left = roundHalfEven((frame.Width - n) / 2.0 + box.Left);
            frame.Width = n;
        }
    }
    return frame;
}

QSizeF FitPreviewPicture(double frameWidth, double frameHeight, int wpx, int hpx, double twipsPerPixel)
{
    const double wi = wpx < 1 ? 1.0 : twipsPerPixel * wpx / 1440.0;
    const double hi = hpx < 1 ? 1.0 : twipsPerPixel * hpx / 1440.0;
    if (wi > hi) {
        const double width = frameWidth - 90;
        return {width, hi * width / wi};
    }
    const double height = frameHeight - 90;
    return {wi * height / hi, height};
}

PreviewResult ComputePreview(const PreviewInput &in)
{
    PreviewResult out;
    // The current size and text go in first, so that the early returns below hand them back with
    // pictureChanged still false.
    out.scaleText = in.scaleText;
    out.width = in.width;
    out.height = in.height;

    const double FW = in.frameWidth;
    const double FH = in.frameHeight;
    const double TPP = in.twipsPerPixel;
    // A picture of no pixels counts as one pixel each way.
    const double wpx = std::max(1, in.pixelWidth);
    const double hpx = std::max(1, in.pixelHeight);
    double width = in.width;
    double height = in.height;
    // Printer twips per preview twip: every mode's inches are the preview's size times these.
    const double kx = in.pageWidth / std::max(FW - 240, SmallestSide);
    const double ky = in.pageHeight / std::max(FH - 240, SmallestSide);

    if (in.scaleMode == ScaleFit) {
        const double fitWidth = in.fitWidth > 0 ? in.fitWidth : 1;
        // r is height over width. With FW 4000, FH 5000 and r about 1.5, a tall picture tries the
        // full height first: 5000 / 1.5 - 240 gives a width of about 3093, which is within FW, and
        // a height of 4760.
        const double r = in.fitHeight * 1.000001 / fitWidth;
        if (hpx > wpx) {
            width = FH / r - 240;
            height = FH - 240;
            if (width > FW) {
                height = r * FW - 240;
                width = FW - 240;
            }
        } else {
            height = r * FW - 240;
            width = FW - 240;
            if (height > FH) {
                width = FH / r - 240;
                height = FH - 240;
            }
        }
    }
    if (in.scaleMode == ScaleFit || in.scaleMode == ScaleNone)
        out.scaleText = QStringLiteral("100");

    const bool sized = in.scaleMode == ScaleNone || in.scaleMode == ScalePercent || in.scaleMode == ScaleInches;
    if (sized) {
        out.scaleText = out.scaleText.trimmed();
        if (!IsNumericText(out.scaleText)) {
            out.scaleNotNumeric = true;
            return out;
        }
        if (in.scaleMode == ScaleInches
            && (!IsNumericText(in.inchWidthText) || !IsNumericText(in.inchHeightText))) {
            // Inches that are no number: the picture and the percentage stay as they were.
            out.scaleText = in.scaleText;
            return out;
        }
        if (in.scaleMode == ScaleInches)
            out.scaleText = QStringLiteral("100");
        // 1000 pixels at 15 twips print 15000 twips wide; with kx 2 that is 7500 in the preview,
        // and s = 50 halves it to 3750.
        const double s = NumericValue(out.scaleText);
        width = s * (TPP * wpx / kx) / 100;
        height = s * (TPP * hpx / ky) / 100;
    }

    // Turns preview twips back into printed inches: 3750 with kx 2 gives about 5.21. In the inches
    // mode these are the inches at 100 percent, the base for t below.
    const double iw = kx * width / 1440;
    const double ih = ky * height / 1440;
    if (in.scaleMode == ScaleInches) {
        const double a = NumericValue(in.inchWidthText);
        const double b = NumericValue(in.inchHeightText);
        out.stretched = false;
        width = a * 1440 * (FW - 240) / in.pageWidth;
        height = b * 1440 * (FH - 240) / in.pageHeight;
        // t is the typed inches over those at 100 percent, taken along the larger preview side:
        // 7.5 against 15 gives 0.5. A zero base gives 0 instead of a division by zero.
        double t = 0;
        if (width >= height) {
            out.zoom = width / (TPP * wpx) * 100;
            t = iw != 0 ? a / iw : 0;
        } else {
            out.zoom = height / (TPP * hpx) * 100;
            t = ih != 0 ? b / ih : 0;
        }
        // Four places in the ratio leave two in the percentage: 0.33333 becomes 33.33. The 'g'
        // format then drops trailing zeros.
        const double percent = std::round(t * 10000) / 10000 * 100;
        out.scaleText = QString::number(percent, 'g', 12);
    } else {
        out.inchesWritten = true;
        const bool printed = in.printedWidth > 0 && in.printedHeight > 0;
        out.inchWidthText = twoPlaces(printed ? in.printedWidth / 1440 : iw);
        out.inchHeightText = twoPlaces(printed ? in.printedHeight / 1440 : ih);
    }

    width = std::max(width, SmallestSide);
    height = std::max(height, SmallestSide);
    out.pictureChanged = true;
    out.width = width;
    out.height = height;
    // Centred below a strip of 100 twips: FH 5000 and height 3000 give 1900 / 2 + 100 = 1050.
    out.top = ((FH - 100) - height) / 2 + 100;
    out.left = (FW - width) / 2 + 10;
    return out;
}

namespace {

// The photo of a cell tag: its file name and its folder as stored; false when not found.
bool PhotoOfTag(const QString &tag, QString &picName, QString &folder)
{
    NodeKey key;
    ParseNodeKey(tag, key);
    const FoundPhoto found = GetPhotoByID(key.PhotoID);
    picName = found.PicName.raw();
    folder = found.Folder.raw();
    return found.ErrNo == 0 && !picName.isEmpty();
}

} // namespace

QString GetPicFileName(const QString &tag)
{
    QString picName;
    QString folder;
    if (!PhotoOfTag(tag, picName, folder))
        return QString();
    return picName;
}

ImageView::PrintSource CellPicture(QWidget *page, int cell, const QSize &size)
{
    ImageView::PrintSource source;
    PhotoPage *album = PageOf(page);
    if (!album || cell < 0)
        return source;
    ImageView *view = album->cellPicture(cell);
    if (!view)
        return source;
    const QString tag = view->property("Tag").toString();
    QString picName;
    QString folder;
    // The result is not tested: the cell's view may hold a picture even when the lookup found no
    // photo.
    PhotoOfTag(tag, picName, folder);
    const QString ext = FileExtOf(picName);

    if (ext == QLatin1String("ICO")) {
        PlainImage *plain = album->cellPlainPicture(cell);
        if (plain) {
            source.image = plain->picture();
            source.pixelSize = source.image.size();
        }
        return source;
    }
    if (!ext.isEmpty() && (IsMovieFile(ext) || IsSoundFile(ext))) {
        // The picture view of a movie lies hidden behind its player: the cover stands for it.
        const QString path = PathRules::join(AbsFromAlbumDir(folder), picName);
        const QString cover = PathRules::findCoverPicture(path);
        if (cover.isEmpty())
            return source;
        // The path is set even when the header cannot be read; pixelSize is then an invalid QSize.
        source.path = cover;
        // Read on a worker within the time limit while the window's events run.
        const std::optional<PictureDecoder::Header> header = PictureDecoder::readHeaderWithinLimit(cover, 0);
        source.pixelSize = header && header->ok ? header->size : QSize();
        return source;
    }
    if (!view->hasPicture())
        return source;
    return view->printSource(size);
}
