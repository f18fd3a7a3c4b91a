// The exiv2 side of PictureMetadata, a module of its own: the album program loads it at the first
// metadata read or write, so that exiv2 is not loaded and relocated at every start. Its entry
// points take and give Qt's types; the module is built with the program and never apart from it.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <mutex>

// exiv2 0.27 still hands its images over in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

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
    exif[key] = static_cast<uint32_t>(value);
}

// The library's XMP parser must be set up once before threads read files side by side.
void prepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        // Files from elsewhere may hold anything: what the library cannot read is no news.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

// "YYYY:MM:DD HH:MM:SS", as EXIF writes a moment; a camera left unset writes zeros or blanks.
QDateTime exifMoment(const std::string &text)
{
    const QString value = QString::fromStdString(text).trimmed();
    if (value.size() < 19)
        return QDateTime();
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(value.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid() || value.at(10) != QLatin1Char(' '))
        return QDateTime();
    return QDateTime(date, time);
}

QDateTime takenAt(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QDateTime();
    try {
        prepareLibrary();
        auto image = Exiv2::ImageFactory::open(nativePath(path));
        if (!image.get())
            return QDateTime();
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (found == exif.end())
            return QDateTime();
        return exifMoment(found->toString());
    } catch (const Exiv2::AnyError &) {
        return QDateTime();
    } catch (const std::exception &) {
        return QDateTime();
    }
}

bool carry(const QString &from, QByteArray &picture, const QSize &size, QString *error)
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
        if (exif.empty() && iptc.empty() && xmp.empty() && comment.empty())
            return true;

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
        if (tiffOrientation != upright.end())
            upright["Xmp.tiff.Orientation"] = "1";

        auto target = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(picture.constData()),
                                                long(picture.size()));
        if (!target.get())
            return false;
        target->readMetadata();
        target->setExifData(exif);
        target->setIptcData(iptc);
        target->setXmpData(upright);
        if (!comment.empty())
            target->setComment(comment);
        target->writeMetadata();
        Exiv2::BasicIo &written = target->io();
        if (written.open() != 0)
            return false;
        written.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf whole = written.read(long(written.size()));
        written.close();
        picture = QByteArray(reinterpret_cast<const char *>(whole.pData_), int(whole.size_));
        return true;
    } catch (const Exiv2::AnyError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace

#pragma GCC diagnostic pop

extern "C" {

Q_DECL_EXPORT bool mnemora_metadata_taken_at(const QString *path, QDateTime *at)
{
    *at = takenAt(*path);
    return at->isValid();
}

Q_DECL_EXPORT bool mnemora_metadata_carry(const QString *from, QByteArray *picture, const QSize *size, QString *error)
{
    return carry(*from, *picture, *size, error);
}

} // extern "C"
