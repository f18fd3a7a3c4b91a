/*
 * Copies one picture file's metadata into another, correcting on the way the entries that describe
 * the pixels. The source is only read: the changes are made on copies, which then replace the
 * target's own sets. The target must already be a picture file, because it is opened and
 * rewritten, not created.
 */
#include "platform/PictureMetadata.h"

#include <QFile>

// exiv2 0.27 still hands its images over in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace PictureMetadata {

namespace {

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void setDimension(Exiv2::ExifData &exif, const char *key, int value)
{
    const Exiv2::ExifKey exifKey(key);
    auto found = exif.findKey(exifKey);
    if (found == exif.end())
        return; // only a dimension the camera wrote is kept up to date
    // Indexing adds a key that is missing, which is why the search comes first.
    exif[key] = static_cast<uint32_t>(value);
}

} // namespace

bool carry(const QString &from, const QString &to, const QSize &size, QString *error)
{
    try {
        auto source = Exiv2::ImageFactory::open(nativePath(from));
        if (!source.get())
            return true;
        source->readMetadata();
        Exiv2::ExifData exif = source->exifData();
        const Exiv2::IptcData iptc = source->iptcData();
        const Exiv2::XmpData xmp = source->xmpData();
        const std::string comment = source->comment();
        // With nothing to carry, the target is not even opened and keeps the metadata it has.
        if (exif.empty() && iptc.empty() && xmp.empty() && comment.empty())
            return true;

        // An empty EXIF set stays empty; setting the orientation would otherwise create one.
        if (!exif.empty()) {
            Exiv2::ExifThumb(exif).erase();
            exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
            setDimension(exif, "Exif.Photo.PixelXDimension", size.width());
            setDimension(exif, "Exif.Photo.PixelYDimension", size.height());
            setDimension(exif, "Exif.Image.ImageWidth", size.width());
            setDimension(exif, "Exif.Image.ImageLength", size.height());
        }
        Exiv2::XmpData upright = xmp;
        auto tiffOrientation = upright.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        // XMP can repeat the orientation. It must agree with the EXIF tag, or a program that reads
        // it would turn the upright pixels again.
        if (tiffOrientation != upright.end())
            upright["Xmp.tiff.Orientation"] = "1";

        auto target = Exiv2::ImageFactory::open(nativePath(to));
        if (!target.get())
            return false;
        // Read first so that the target's own comment survives the write when the source has none.
        // EXIF, IPTC and XMP are replaced even by empty sets.
        target->readMetadata();
        target->setExifData(exif);
        target->setIptcData(iptc);
        target->setXmpData(upright);
        if (!comment.empty())
            target->setComment(comment);
        target->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace PictureMetadata

#pragma GCC diagnostic pop
