#pragma once

// What a picture view shows, apart from how it shows it: the file and its header, the picture
// held in memory with its edits, its pages, the decodes at the size a view asks for, what a
// print draws, and saving. The view (ImageView) paints, zooms and takes input; it owns one
// source.
//
// Reads run on workers by the decoder of the name's kind (PictureDecoder): a header is read on a
// worker while the window's events go on, a decode's result arrives by a signal, and a result
// for a picture or size that has moved on is dropped. Saving over the original runs as a job on
// a worker of its own; while it runs the picture takes no edit and no second save.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

template <typename T>
class QFutureWatcher;

class PictureSource : public QObject
{
    Q_OBJECT

public:
    // Error numbers of a load or save (as ImageView tells them).
    enum Error { NoError = 0, FileNotFound = 53, FileAccess = 75, InvalidPicture = 481, Loading = -1 };

    explicit PictureSource(QObject *parent = nullptr);
    ~PictureSource() override;

    // Loads a file: its header is read on a worker within the decoders' time limit. Returns the
    // error number (0 loaded) when the read ended within a few milliseconds, else Loading: the
    // window goes on, and opened() tells the end (past the limit: InvalidPicture). "" releases
    // the picture.
    int open(const QString &path);
    // A header read (of the file opened or of the page turned to) is under way.
    bool headerPending() const { return m_headerSerial != 0; }
    // Releases the picture; pending decodes and page counts are dropped.
    void release();
    // Takes a picture held elsewhere.
    void take(const QImage &picture);
    // The file a picture taken from elsewhere was decoded from.
    void setPath(const QString &path) { m_path = path; }

    QString path() const { return m_path; }
    int error() const { return m_error; }
    QString errorText() const { return m_errorText; }
    void setError(int error, const QString &text);
    bool hasPicture() const { return !m_pixelSize.isEmpty(); }
    // Bumped by every change of what is to be shown (file, page, size, edit).
    quint64 generation() const { return m_generation; }

    // The picture in memory (null while it is only in its file).
    QImage held() const { return m_image; }
    // The whole picture at its pixel size, read now (on a worker, events running) when needed.
    QImage fullPicture();
    // The picture at its own pixel size with its edits (what a save writes).
    QImage ownPicture();

    QSize pixelSize() const { return m_pixelSize; }
    QSize naturalSize() const { return m_naturalSize; }
    // Resamples the picture to size; false when nothing changed (or the source was destroyed
    // while its own pixels were read).
    bool setPixelSize(const QSize &size);
    int colours() const;

    int pageCount() const { return m_pageCount; }
    int page() const { return m_page; }
    // Another page of the file (its edits given up); false when it is not one. Its header comes
    // like a file's: pageRead() tells when it came late.
    bool setPage(int page);
    // The pages a print source saw: the count under way is at least this.
    void expectPages(int pages) { m_pageCount = std::max(m_pageCount, pages); }

    // Edits of the picture's data; none while a save is under way. The picture's own pixels may
    // be read from its file first, with the window's events running: false when the source was
    // destroyed meanwhile (its view went), and the caller then touches nothing of its own.
    bool reduceTo(int colours, bool greys);
    bool increaseTo(int bits);
    bool rotate(int hundredths);
    bool invert();
    bool mirrorVertical();
    bool mirrorHorizontal();
    bool filter(int kind);
    bool brightness(int level);

    // Decodes the picture at target on a worker (pixels: the picture to scale instead, when
    // the file is not to be read again); a request for what is under way or done is ignored.
    // The result comes as decoded() or decodeFailed(), past the time limit as decodeFailed().
    void requestDecode(const QSize &target, const QImage &pixels);
    bool decodePending() const { return m_watcher != nullptr; }
    static void decodeAhead(const QString &path, QSize target, int page, bool privateFile = false);
    // The same for page 0 of a file whose shown size follows from its own: its header is read
    // on that worker, and target(the picture's size) gives the size it will be shown at (none:
    // nothing is decoded). With thumbnails, as a source using shared thumbnails decodes it.
    static void decodeAheadFitted(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                  bool thumbnails, bool privateFile = false);
    // The same for a page on its way to the screen: at once, on a worker for each core at normal
    // priority; settled (when given) is set once the picture is in memory or cannot be made.
    // dropPageDecodes() drops those not yet started (the page has moved on).
    static void decodeForPage(const QString &path, std::function<std::optional<QSize>(QSize)> target, bool thumbnails,
                              bool privateFile, std::shared_ptr<std::atomic_bool> settled);
    static void dropPageDecodes();
    // Starts decoding page 0 of the file at path, fitted into box (never enlarged), before the
    // view that will show it knows its size: its header is read and it is decoded on a worker
    // at normal priority; a view then showing the file at a size within that picture takes it
    // (DecodedCache::decodeEarly). The first picture of a window that is still being made.
    // headerRead (when given) is called once: on a worker, once the decode's reader has read the
    // file's header (else when the decode ends without one), or at once, here, when nothing is
    // read. Work that would hold the readers up (loading every reader) can wait for it.
    // The picture comes from the copy kept for the start (FirstPictureCopy) when that is still
    // the file's within box; with keepCopy, a picture decoded from the file is kept so, written
    // behind the start once a view not of a protected album has taken it to show (for the file
    // the last exit named: never a protected album's); one no view takes leaves nothing.
    static void decodeEarly(const QString &path, QSize box, std::function<void()> headerRead = {},
                            bool keepCopy = false);
    // Whether that file's picture is being decoded early and not yet taken; dropping it.
    static bool decodingEarly(const QString &path);
    static void dropEarly();
    // Keeps shown (the view's picture of this source's file) for the next start's early decode
    // of the file within shown's size (FirstPictureCopy), written on a worker: only when it is
    // what that decode would make, the file's own page 0 decoded at that size as the file is
    // now (no edit, no resampled picture, no thumbnail made at another size), and never of a
    // private file. Otherwise the copy kept before is removed.
    void keepForNextStart(const QImage &shown) const;
    // Pictures of files shown at most 512 pixels each way come from the desktop's shared
    // thumbnail cache, made there when missing.
    void setSharedThumbnails(bool on) { m_sharedThumbnails = on; }
    bool sharedThumbnails() const { return m_sharedThumbnails; }
    // The file is private (of a protected album): no thumbnail of it is made in the shared
    // cache, and what memory keeps of it goes at forgetPrivate() (the window that shows it says
    // when its album is left). A thumbnail found there is still read.
    void setPrivateFile(bool on) { m_privateFile = on; }
    bool privateFile() const { return m_privateFile; }
    static void forgetPrivate();

    // Saves the picture as it is now to path (a new file, written beside it and put in place
    // once whole); the old file stays when it fails. Returns 0, 75 (cannot be written),
    // ImageOps::DiskFull or 481 (no writer for the name's kind).
    int saveFile(const QString &path);
    // Starts saving the picture, edits included, over the file at path, keeping its metadata:
    // written on a worker beside it and put in its place only once complete. Returns 0 when
    // started (saved() tells the end), else why not (nothing to save, a save under way).
    int startSaveOver(const QString &path);
    bool saving() const { return m_saving; }

    // Writes a new file in path's place: fill writes the whole new file at the temporary name it
    // is given (in the same folder) and returns 0 or an error number; the file is then synced,
    // renamed over path and the folder synced. path stays as it was when any step fails.
    // Returns 0, 75 (cannot be written) or ImageOps::DiskFull.
    static int replaceFile(const QString &path, const std::function<int(const QString &temporary)> &fill);

    // The system call a save writes its bytes into its temporary file with (write(2): the
    // count written, or -1 with errno set). Tests stand in a disk of their own; an empty one
    // puts the system's back. Called on the saving worker.
    using WriteCall = std::function<ssize_t(int fd, const void *data, size_t size)>;
    static void setWriteCall(WriteCall call);

signals:
    // A load that returned Loading has ended: 0 loaded, else why not.
    void opened(int error);
    // The header of a page turned to has come in after setPage returned.
    void pageRead();
    void decoded(const QImage &image, const QSize &target);
    // A decode failed after the header had been read, or ran past the time limit (errorText says).
    void decodeFailed();
    void pagesCounted(int pages);
    // A save over a file ended: error 0 saved, else the number of why it was not.
    void saved(const QString &path, int error);

private:
    struct Decoded;
    // Reads the current page's header on a worker; then(ok) runs once it is in (within the call
    // when it was quick), unless another file or page has taken the source meanwhile.
    void readHeader(std::function<void(bool ok)> then);
    void countPagesLater();
    void applyEdit(const QImage &edited);
    // ownPicture() for a step that goes on with it: none when the source was destroyed while the
    // pixels were read (events run meanwhile).
    std::optional<QImage> ownPictureIfKept();
    // Applies edit to the own pixels when editable; false when the source went meanwhile.
    bool editOwn(const std::function<QImage(const QImage &)> &edit);
    void pictureChanged(const QImage &image);
    bool editable() const { return !m_saving && !headerPending(); }

    QString m_path;
    int m_error = 0;
    QString m_errorText;
    QImage m_image;      // the whole picture in memory (edited, handed over or decoded)
    QImage m_own;        // the picture at its own size with its edits, once needed
    QSize m_ownSize;     // its own pixel size (the file's, or as the edits made it)
    QImage m_brightBase; // the own picture before the first brightness step
    QSize m_naturalSize;
    QSize m_pixelSize;
    bool m_sharedThumbnails = false;
    bool m_privateFile = false;
    QImage::Format m_headerFormat = QImage::Format_Invalid;
    int m_pageCount = 0;
    int m_page = 0;
    quint64 m_generation = 0;
    quint64 m_fileSerial = 0; // bumped by every file loaded or released
    quint64 m_headerSerial = 0; // the header read awaited; 0 none
    static inline quint64 s_headerReads = 0; // window's thread only

    quint64 m_requested = 0; // generation of the decode under way
    QSize m_requestedTarget;
    QFutureWatcher<Decoded> *m_watcher = nullptr;
    std::shared_ptr<std::atomic_bool> m_decodeCancel;
    std::shared_ptr<std::atomic_bool> m_countCancel;
    bool m_saving = false;
};
