#include "platform/picture/JpegScaled.h"

#include <QIODevice>
#include <QImageReader>
#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace JpegScaled {

namespace {

// What is read of the file at a time: the decoder's fast way through the compressed data needs
// a few kilobytes ahead of it, and takes the slow one near each piece's end.
constexpr qint64 PieceBytes = 256 * 1024;

struct Decoder
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_source_mgr source{};
    QIODevice *device = nullptr;
    bool ended = false;
    QImage image;
    JOCTET piece[PieceBytes];
};

Decoder *of(j_common_ptr info)
{
    return static_cast<Decoder *>(info->client_data);
}

Decoder *of(j_decompress_ptr info)
{
    return of(reinterpret_cast<j_common_ptr>(info));
}

extern "C" void failedExit(j_common_ptr info)
{
    Decoder *d = of(info);
    (*info->err->format_message)(info, d->message);
    std::longjmp(d->failed, 1);
}

// Warnings (damaged data the decoder goes past, a file ending early) are not shown anywhere.
extern "C" void quietMessage(j_common_ptr) {}

extern "C" void noStart(j_decompress_ptr) {}

extern "C" boolean fillPiece(j_decompress_ptr info)
{
    Decoder *d = of(info);
    const qint64 read = d->ended ? 0 : d->device->read(reinterpret_cast<char *>(d->piece), PieceBytes);
    if (read < 0) {
        // A read refused (the decode is past its time limit) ends it: nothing of it stands.
        std::snprintf(d->message, sizeof d->message, "%s", "The file could not be read");
        std::longjmp(d->failed, 1);
    }
    if (read == 0) {
        // The file ends before its picture does: an end marker stands for the rest, which the
        // decoder fills in grey, as a whole decode of the file does.
        d->ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        d->piece[0] = 0xFF;
        d->piece[1] = JPEG_EOI;
        d->source.next_input_byte = d->piece;
        d->source.bytes_in_buffer = 2;
        return TRUE;
    }
    d->source.next_input_byte = d->piece;
    d->source.bytes_in_buffer = size_t(read);
    return TRUE;
}

extern "C" void skipBytes(j_decompress_ptr info, long count)
{
    Decoder *d = of(info);
    if (count <= 0)
        return;
    if (size_t(count) <= d->source.bytes_in_buffer) {
        d->source.next_input_byte += count;
        d->source.bytes_in_buffer -= size_t(count);
        return;
    }
    // Past what is read: the file is passed over without reading it (a random-access file).
    const qint64 beyond = qint64(count) - qint64(d->source.bytes_in_buffer);
    d->source.bytes_in_buffer = 0;
    if (!d->device->isSequential() && d->device->seek(d->device->pos() + beyond))
        return;
    for (qint64 left = beyond; left > 0;) {
        fillPiece(info);
        const qint64 step = std::min<qint64>(left, qint64(d->source.bytes_in_buffer));
        d->source.next_input_byte += step;
        d->source.bytes_in_buffer -= size_t(step);
        left -= step;
        if (d->ended)
            return;
    }
}

extern "C" void noEnd(j_decompress_ptr) {}

// The decode itself; nothing in it holds what a jump out of the decoder would have to undo,
// and everything it changes lives in d.
bool run(Decoder *d, QSize wanted, bool *handled)
{
    if (setjmp(d->failed))
        return false;
    jpeg_create_decompress(&d->info);
    d->source.init_source = noStart;
    d->source.fill_input_buffer = fillPiece;
    d->source.skip_input_data = skipBytes;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = noEnd;
    d->info.src = &d->source;
    jpeg_read_header(&d->info, TRUE);
    const J_COLOR_SPACE model = d->info.jpeg_color_space;
    QImage::Format format = QImage::Format_Invalid;
    if (d->info.num_components == 1 && model == JCS_GRAYSCALE) {
        d->info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (d->info.num_components == 3 && (model == JCS_YCbCr || model == JCS_RGB)) {
        // Straight into QImage's 32-bit pixels (0xffRRGGBB as the machine stores it).
        d->info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        format = QImage::Format_RGB32;
    } else {
        *handled = false;
        return false;
    }
    const QSize stored(int(d->info.image_width), int(d->info.image_height));
    d->info.scale_num = unsigned(eighthsFor(stored, wanted));
    d->info.scale_denom = 8;
    jpeg_calc_output_dimensions(&d->info);
    const QSize made(int(d->info.output_width), int(d->info.output_height));
    const int limitMb = QImageReader::allocationLimit();
    if (made.isEmpty()
        || (limitMb > 0 && qint64(made.width()) * made.height() * (format == QImage::Format_RGB32 ? 4 : 1)
                               > qint64(limitMb) * 1024 * 1024)) {
        std::snprintf(d->message, sizeof d->message, "%s", "The picture is too big");
        return false;
    }
    d->image = QImage(made, format);
    if (d->image.isNull()) {
        std::snprintf(d->message, sizeof d->message, "%s", "Not enough memory for the picture");
        return false;
    }
    jpeg_start_decompress(&d->info);
    while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row = d->image.scanLine(int(d->info.output_scanline));
        jpeg_read_scanlines(&d->info, &row, 1);
    }
    jpeg_finish_decompress(&d->info);
    return true;
}

} // namespace

int eighthsFor(QSize stored, QSize wanted)
{
    if (!stored.isValid() || !wanted.isValid() || wanted.isEmpty())
        return 8;
    for (const int eighths : {1, 2, 3, 4, 5, 6}) {
        const QSize made = decodedSize(stored, eighths);
        if (made.width() >= wanted.width() && made.height() >= wanted.height())
            return eighths;
    }
    return 8;
}

QSize decodedSize(QSize stored, int eighths)
{
    const auto part = [eighths](int side) { return int((qint64(side) * eighths + 7) / 8); };
    return QSize(part(stored.width()), part(stored.height()));
}

Result decode(QIODevice *device, QSize wanted)
{
    Result result;
    if (!device) {
        result.error = QStringLiteral("The file could not be read");
        return result;
    }
    const qint64 start = device->pos();
    const std::unique_ptr<Decoder> state(new Decoder); // the piece's bytes left as they are
    Decoder *d = state.get();
    d->device = device;
    d->info.client_data = d;
    d->info.err = jpeg_std_error(&d->errors);
    d->errors.error_exit = failedExit;
    d->errors.output_message = quietMessage;
    bool handled = true;
    const bool ok = run(d, wanted, &handled);
    jpeg_destroy_decompress(&d->info); // nothing when it was never made
    result.handled = handled;
    if (!handled) {
        device->seek(start);
        return result;
    }
    if (ok)
        result.image = std::move(d->image);
    else
        result.error = QString::fromLocal8Bit(d->message);
    return result;
}

QImage fittedTo(const QImage &image, QSize size)
{
    if (image.isNull() || !size.isValid() || size.isEmpty() || image.size() == size)
        return image;
    const bool shrinksLittle = size.width() <= image.width() && size.height() <= image.height()
                               && image.width() <= 2 * size.width() && image.height() <= 2 * size.height();
    if (!shrinksLittle || image.format() != QImage::Format_RGB32)
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage fitted(size, QImage::Format_RGB32);
    if (fitted.isNull())
        return fitted;
    QPainter painter(&fitted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    painter.end();
    return fitted;
}

} // namespace JpegScaled
