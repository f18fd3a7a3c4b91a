#pragma once

// Decoding a picture file at the size it is shown: the reader scales while it decodes where
// its format can (a JPEG by the fewest eighths of its size that cover the size asked, straight
// into the pixels it is drawn in: JpegScaled), and reads only the part that is shown where a
// clip is given. Picture
// views and the show decode on the thread pool through decodeLater; a decode made on the
// user-interface thread is counted, so a window can tell whether it kept that thread free.
//
// Pictures come from anyone (received albums, mail): a file is read only by the decoder of its
// name's kind, among the kinds the program offers, which checks the content against that kind
// (a file's content never chooses another decoder); only regular files are opened; decodes stay
// within the image allocation limit and a time limit, after which their reads fail.

#include <QFuture>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace PictureDecoder {

// ---- which decoder reads a file --------------------------------------------------------------

// The image format whose decoder reads pictures of the file name's kind, for the kinds the
// program offers ("jpeg" for .jpg, .jpeg and a cover's .@@jpg; "png", "gif", "bmp" also for .dib
// and .rle, "ico", "tiff" for .tif, "pcx", "dcx", "tga"); empty for a name of any other kind.
QByteArray formatForName(const QString &path);

// Set, it makes every further read of the files opened with it fail: a decoder past its time
// limit stops at its next read.
using CancelFlag = std::shared_ptr<std::atomic_bool>;

// A picture file opened for the decoder of its name's kind. Only a regular file is opened (a
// pipe or device is never opened, so nothing waits on a writer or reads without end); a name of
// a kind the program does not offer is not opened at all. reader() then reads nothing, and
// errorString() says why.
class PictureFile
{
public:
    explicit PictureFile(const QString &path, CancelFlag cancel = nullptr);
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    QImageReader &reader() { return m_reader; }
    QString path() const { return m_path; }
    bool isOpen() const { return m_error.isEmpty(); }
    // The file's first bytes, at most `most`, read before the reader reads anything (the file
    // is left at its start for it).
    QByteArray head(qint64 most);
    // `size` bytes of the file from `offset` (fewer at its end; none past it); the reader's place
    // in the file is left as it was.
    QByteArray bytesAt(qint64 offset, qint64 size);
    QString errorString() const;
    // Whether a read of the file was refused by the cancel flag: the decoder then met an end of
    // the file that is none (the JPEG decoder fills the rest in grey and calls the picture
    // whole), and nothing it made from the file stands.
    bool cutShort() const;

private:
    class Device;
    QString m_path;
    QString m_error;
    std::unique_ptr<Device> m_device;
    QImageReader m_reader;
};

// ---- time limit --------------------------------------------------------------------------------

// How long a header read or decode may take before its picture counts as one that cannot be
// shown, in milliseconds (10 s unless set; tests set less). The work runs on a worker of the
// picture readers (a pool of their own, so that a read that hangs keeps one of them and no
// worker the rest of the program waits for), and past the limit its reads fail and its result
// is thrown away; the limit counts from the work's start on a worker, not from its place in the queue.
// The window's thread never blocks on it beyond a few milliseconds: a caller there gets its answer back
// after the window's events have run meanwhile (a nested loop, as a modal dialog runs one), at the latest
// when the limit passes; a command that lets events run so checks afterwards that what it acts on is its own.
int timeLimitMs();
void setTimeLimitMs(int ms);

// ---- header -----------------------------------------------------------------------------------

// What a file's header tells of one page: its upright size and pixel format. ok false: error
// says why (not a picture of its kind, too big, unreadable). Pages are not counted here.
struct Header
{
    bool ok = false;
    QString error;
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
};
// Reads the header now (on a worker); a format that tells its size only by decoding is decoded.
Header readHeader(const QString &path, int page, const CancelFlag &cancel = nullptr);
// Reads the header on a worker, waiting at most the time limit (none: the limit passed).
std::optional<Header> readHeaderWithinLimit(const QString &path, int page);
// Reads the header on a worker and calls done with it (none: the time limit passed first) on
// context's thread. A read that ends within a few milliseconds, or one asked for off the window's
// thread, is answered before this returns; otherwise the window's events go on and done comes
// later, never once context is gone. The window's thread waits for no more than those few
// milliseconds.
void readHeaderThen(const QString &path, int page, QObject *context, std::function<void(std::optional<Header>)> done);
// The number of pages (frames of an animated GIF, pages of a TIFF or DCX), at least 1; counted
// through the whole file, so for a worker: the window's thread never waits for it.
int countPages(const QString &path, const CancelFlag &cancel = nullptr);
// Counts on a worker, waiting at most the time limit (none: the limit passed).
std::optional<int> countPagesWithinLimit(const QString &path);
// Decodes a page of the file whole on a worker, waiting at most the time limit (none: the limit
// passed; a null picture: it cannot be read, error says why).
std::optional<QImage> readUprightWithinLimit(const QString &path, int page = 0, QString *error = nullptr);

// Runs read (of a picture file's metadata, say) on a worker of the picture readers within the
// time limit, as header reads run; false when the limit passed first, and what the read still
// does then is nobody's. The window's thread waits as for a header, its events running, but the
// user's input held back until the read is done: the command waiting finds its window as it was.
bool runWithinLimit(const std::function<void()> &read);

struct Request
{
    QString path;
    int page = 0;   // frame of an animated GIF, page of a TIFF
    QSize size;     // the size decoded to (the picture scaled, ratio as given); empty: its own size
    QRect clip;     // the part of the picture at `size` that is wanted; null: all of it
    CancelFlag cancel; // when set, the file's reads fail (the decode is past its time limit)
    // Valid: a JPEG's embedded preview (its EXIF thumbnail) stands for page 0 of the picture
    // when its upright size is at least this each way, its shape is the picture's (within a
    // pixel of the preview) and it decodes whole; the picture is then the preview scaled to
    // `size`, or the preview at its own size when it is smaller than `size`. Failing that, a
    // large preview a camera puts after the picture (the Multi-Picture Format's other pictures)
    // stands for it on the same terms, its shape within half a percent of the picture's. A
    // clipped request never takes one.
    QSize previewAtLeast;
    // Called (on the thread decoding) once the file's reader has read its header, before the
    // picture is decoded: the reader it needed is loaded by then.
    std::function<void()> headerRead;
};

// The JPEG data of the EXIF thumbnail among a JPEG file's first bytes (its APP1 segment, IFD1's
// JPEGInterchangeFormat): empty when there is none, or when what the tags say lies outside the
// segment or is no whole JPEG stream (a damaged preview is not used).
QByteArray exifPreviewBytes(const QByteArray &head);

// Where the other pictures of a JPEG's Multi-Picture Format index (its APP2 "MPF" segment among
// the file's first bytes) lie in the file: offset and size of each, as the index says them (the
// first picture, the file's own, left out); none when there is no index or it is damaged.
struct FilePlace
{
    qint64 offset = 0;
    qint64 size = 0;
};
QList<FilePlace> multiPicturePlaces(const QByteArray &head);

// Decodes now; a null picture when the file cannot be read.
QImage decode(const Request &request);
// Decodes on the thread pool.
QFuture<QImage> decodeLater(const Request &request);
// Decodes on a worker of the picture readers, waiting at most the time limit (none: the limit
// passed). Counted as a decode on the user-interface thread when that thread waits for it.
std::optional<QImage> decodeWithinLimit(const Request &request);

// Pictures are shown upright: a file's orientation tag (EXIF Orientation) says how its stored
// pixels are turned. Sizes and decodes here are the upright ones; a file without the tag is
// read as it is stored.
QImage turnUpright(const QImage &stored, QImageIOHandler::Transformations orientation);
// The reader's picture size, upright; invalid when the header does not tell it.
QSize uprightSize(QImageReader &reader);
QSize uprightSize(const QString &path); // through PictureFile
// Reads a page of the reader's file (the reader's own orientation handling off) and turns it upright.
QImage readUpright(QImageReader &reader, int page = 0);
// Asks a reader that scales while it decodes for a picture whose upright size is size.
void setUprightScaledSize(QImageReader &reader, const QSize &size);

// Whether decoding the picture would take more memory than the program's image allocation
// limit allows: the whole picture at its format, unless its reader decodes straight to a
// smaller size (JPEG, PCX, DCX), which needs room only for what is shown.
bool overLimit(QImageReader &reader, const QSize &own);

// Decodes made on (or waited for by) the user-interface thread since the program started.
int uiThreadDecodes();

// Told of every decode of a file's pixels, on the thread that decodes: the file and the size the
// reader was asked for (invalid: the picture's own, full size). For tests and benches; none by
// default.
using DecodeWatch = std::function<void(const QString &path, const QSize &scaledTo)>;
void setDecodeWatch(DecodeWatch watch);
// Told of every header read, on the thread that reads, before the file is opened (the size is
// invalid). For tests; none by default.
void setHeaderWatch(DecodeWatch watch);
// Told of the pixels every decode made, on the thread that decodes, before they are fitted to
// the size asked and turned upright: the file ("(preview)" for an embedded preview) and their
// size as stored. For tests and benches; none by default.
void setMadeWatch(DecodeWatch watch);

} // namespace PictureDecoder
