#pragma once

// The picture view of a cell: shows one picture of a file or one handed to it, at its actual
// size times the zoom (mode 0), scaled into the view keeping its ratio (mode 1) or stretched
// over the view (mode 2), and edits it in memory until it is saved. The view paints, zooms and
// takes input; its PictureSource holds the file, the picture and its edits, decodes, prints
// and saves.
//
// Loading reads only the file's header (size, colour depth), by the decoder of the name's kind
// on a worker, while the window's events run (the last pixels stay on show meanwhile), for at
// most the decoders' time limit; the pages are counted on a worker afterwards (pagesCounted).
// The pixels are decoded on a worker thread at the size the view shows (a newer request
// supersedes an older one), and painted when they arrive; a decode past the time limit fails
// (decodeFailed). A hidden view decodes only once it is shown. The whole picture at full
// resolution is decoded only when an operation needs it: actual-size display, edits, save,
// copy, print and mail. Saving over the original runs on a worker and reports by saved().
//
// Mouse positions and areas are in picture pixels.

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PictureSource;

class ImageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Error numbers of a load or save.
    // Loading: the load goes on after the call (loadSettled tells its end).
    enum Error { NoError = 0, FileNotFound = 53, FileAccess = 75, InvalidPicture = 481, Loading = -1 };

    explicit ImageView(QWidget *parent = nullptr);
    ~ImageView() override;

    // Loads a picture file; "" releases the picture. Returns the error number (0 loaded) when
    // the header was read within a few milliseconds, else Loading: the window goes on (the last
    // pixels stay on show), and loadSettled tells the end within the decoders' time limit.
    int setFileName(const QString &path);
    // A load that returned Loading has not settled yet.
    bool loading() const;
    // A header is being read: the file's (loading) or that of a page turned to.
    bool reading() const;
    // Calls then(error) once the load under way has settled, at once when none is under way;
    // never when another picture took the view over meanwhile, nor once the view is gone.
    void afterLoad(std::function<void(int error)> then);
    // Bumped by every picture or file given to the view.
    quint64 loadSerial() const { return m_loads; }
    QString fileName() const;
    int errorNumber() const;
    QString errorText() const;
    PictureSource *source() const { return m_source; }

    // Takes a picture held elsewhere (the plain image's, the clipboard's); a null one releases.
    void setPicture(const QImage &picture);
    // Takes a picture decoded elsewhere from the file at path (at the size it is shown): the
    // picture is held in memory and the file's name stays readable.
    void setPicture(const QImage &picture, const QString &path);
    bool hasPicture() const;
    // The whole picture at its pixel size, decoded now when needed.
    QImage picture();

    // The picture's size in pixels; setting it resamples the picture.
    int pixelWidth() const { return pixelSize().width(); }
    int pixelHeight() const { return pixelSize().height(); }
    QSize pixelSize() const;
    void setPixelWidth(int width);
    void setPixelHeight(int height);
    void setPixelSize(const QSize &size);
    // The size the file's page has; the pixel size equals it until it is set.
    QSize naturalSize() const;

    // Zoom in percent (100 actual size), applied in display mode 0. The value is kept as
    // given; a zoom of 0 or below shows the picture at the last positive zoom.
    int zoom() const { return m_zoom; }
    void setZoom(int percent);

    // 0 actual size (times the zoom), 1 scaled into the view keeping the ratio, 2 stretched.
    int displayMode() const { return m_mode; }
    void setDisplayMode(int mode);

    // Start of the view into the picture (picture pixels) in display mode 0.
    int viewStartX() const { return m_viewStart.x(); }
    int viewStartY() const { return m_viewStart.y(); }
    void setViewStartX(int x);
    void setViewStartY(int y);

    // Scroll bars are shown, when the picture overflows the view in mode 0, only while on.
    bool scrollBars() const { return m_scrollBars; }
    void setScrollBars(bool on);

    // 0 no border, 1 a single line.
    int borderStyle() const { return m_border; }
    void setBorderStyle(int style);

    // The part of the picture the view spans, in picture pixels: in mode 0 the view's size
    // divided by the zoom, otherwise the whole picture. Control size / extent gives the scale
    // from picture pixels to the control.
    double extentWidth() const;
    double extentHeight() const;

    // Colours: 2^bits of an indexed or grey picture, else 16777216; the display's likewise.
    int ImageColors() const;
    int DisplayColors() const;
    // Reduces to `colours` colours, or to `colours` grey levels when `greys`; `optimise` asks
    // for a palette made from the picture (ours always is, for 256 and more).
    void ReduceTo(int colours, bool greys, bool optimise);
    // Raises the picture to `bits` (24) bits per pixel.
    void IncreaseTo(int bits);

    // Pages of a multi-page file (frames of an animated GIF, pages of a TIFF), from 0. A file
    // counts as one page until its pages are counted (pagesCounted).
    int pageCount() const;
    int page() const;
    void setPage(int page);

    // Edits, in memory.
    void Rotate(int hundredths, int flags = 0); // counter-clockwise
    void Invert();
    void MirrorVertical();   // top <-> bottom
    void MirrorHorizontal(); // left <-> right
    void Filter(int kind);   // ImageOps::FilterKind
    // A brightness level against the picture as it was before the first brightness step,
    // so that steps 12, 16, 20 do not pile up their clipping.
    void Brightness(int level);
    void Refresh();

    // Clipboard.
    bool ImageCopy();
    // Copies the area between two corners (picture pixels, any order; x2 - x1 wide).
    bool ImageCopyArea(int x1, int y1, int x2, int y2);
    bool ImagePaste();

    // Saves the picture as it is now; the old file stays as it was when this fails.
    int saveFile(const QString &path);
    // Starts saving the picture, edits included, over the file it came from, keeping the file's
    // metadata, on a worker: 0 when started (saved() tells how it ended), else why not (no
    // picture, a save still under way). While it runs the picture takes no edits.
    int startSaveOver(const QString &path);
    bool saving() const;

    // Area selection with the left button while on; the finished area arrives as
    // AreaSelected, normalised. `DragMode` 1 (automatic) starts a drag on a left press
    // instead of a click.
    bool Select() const { return m_select; }
    void setSelect(bool on);
    int DragMode() const { return m_dragMode; }
    void setDragMode(int mode);
    QRect selectionArea() const { return m_selection; }

    // What a print draws: the picture in memory when it has the pixels wanted (edits
    // included), otherwise the page of its file, decoded again at the printed size.
    struct PrintSource
    {
        QImage image;     // null: from the file
        QString path;
        int page = 0;
        QSize pixelSize;  // the picture's own pixels
        int colours = 0;  // as ImageColors() tells them
    };
    PrintSource printSource(const QSize &printedPixels) const;
    // The source's picture at `size` pixels (stretched; at most its own pixels each way), for a
    // worker thread. A null picture when the file cannot be read; `error` then says why.
    // `colours` receives the colour count of the picture as decoded, before any scaling.
    static QImage renderForPrint(const PrintSource &source, const QSize &size, QString *error = nullptr,
                                 int *colours = nullptr);
    // Shows what a print source holds: its picture in memory, else its file's page, decoded on a
    // worker at the size shown like any file. Returns the error number of the load (0 loaded).
    int setSource(const PrintSource &source);

    // A redraw: until the next picture, a new size rescales the pixels on show instead of
    // reading the file again (which may have gone meanwhile).
    void holdShownPixels();

    // The pixels on show and whether a decode is still under way (for the window and tests).
    QSize shownImageSize() const { return m_shown.size(); }
    QImage shownImage() const { return m_shown; }
    // A line said in the middle of the view while it shows no picture (an empty subject);
    // the next picture loaded takes it away.
    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }
    bool decodePending() const;
    // Decodes page `page` of the file at path at the size target into memory on a worker, so
    // that a view showing it at that size later takes it from there.
    static void decodeAhead(const QString &path, QSize target, int page = 0);
    // Decodes page 0 of the file at path fitted into box on a worker before any view shows it:
    // a view then showing it within that size takes it; headerRead is called once its reader
    // has read the file's header; with keepCopy a picture decoded from the file is kept for the
    // next start once a view shows it (PictureSource::decodeEarly).
    static void decodeEarly(const QString &path, QSize box, std::function<void()> headerRead = {},
                            bool keepCopy = false);
    static bool decodingEarly(const QString &path);
    static void dropEarly();
    // Keeps the picture on show for the next start, which decodes its file early within the
    // size shown, or removes the copy kept before when it cannot stand for that decode
    // (PictureSource::keepForNextStart); forgetForNextStart() removes it.
    void keepForNextStart() const;
    static void forgetForNextStart();
    // The same for page 0 of a file whose shown size follows from its own: its header is read
    // on that worker, and target(the picture's size) gives the size it will be shown at (none:
    // nothing is decoded). With thumbnails, as a view showing shared thumbnails decodes it; a
    // private file as a view showing private files does.
    static void decodeAheadFitted(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                                  bool thumbnails = false, bool privateFile = false);
    // The same for the page on its way to the screen: at once, on every core; settled is set
    // once the picture is in memory (or cannot be made). dropPageDecodes() drops those not
    // started (the page has moved on).
    static void decodeForPage(const QString &path, std::function<std::optional<QSize>(QSize)> target,
                              bool thumbnails, bool privateFile, std::shared_ptr<std::atomic_bool> settled);
    static void dropPageDecodes();
    // Pictures of files shown at most 512 pixels each way come from the desktop's shared
    // thumbnail cache (ThumbnailCache), made there when missing (the thumbnail page).
    void setSharedThumbnails(bool on);
    bool sharedThumbnails() const;
    // The files shown are private (of a protected album): no thumbnail of them is made in the
    // shared cache, and memory keeps their pictures only until forgetPrivate(), which the
    // window calls when it leaves their album (a copy of one on the system clipboard goes then
    // too, unless something else was copied since).
    void setPrivateFile(bool on);
    bool privateFile() const;
    static void forgetPrivate();

signals:
    void Click();
    void DblClick();
    void MouseDown(int button, int shift, double x, double y);
    void MouseUp(int button, int shift, double x, double y);
    void KeyDown(int keyCode, int shift);
    void AreaSelected(int x1, int y1, int x2, int y2);
    void DragStarted(int button, double x, double y);
    // A decode has arrived and been painted.
    void pictureShown();
    // A decode failed after the header had been read, or ran past the time limit.
    void decodeFailed();
    // The file's pages have been counted (more than one: pageCount() tells them now).
    void pagesCounted(int pages);
    // A load that returned Loading has ended: 0 loaded, else the error number.
    void loadSettled(int error);
    // A save over a file ended (error 0: saved).
    void saved(const QString &path, int error);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void clearPicture();
    void settleLoad(int error);
    void setFailed(int error, const QString &text);
    void edited(); // the source's picture changed: shown again
    double zoomFactor() const;
    QSize targetSize() const;
    QRectF pictureRect() const; // where the picture lies in the viewport
    QPointF toPicture(const QPointF &viewportPos) const;
    void requestDecode();
    void updateScrollBars();

    PictureSource *m_source = nullptr;
    quint64 m_loads = 0; // bumped by every picture given: a load overtaken while it read gives way
    int m_zoom = 100;
    int m_lastPositiveZoom = 100;
    int m_mode = 0;
    QPoint m_viewStart;
    bool m_scrollBars = false;
    int m_border = 0;
    bool m_select = false;
    int m_dragMode = 0;

    QImage m_shown;          // pixels on show, decoded for m_shownTarget
    QImage m_previous;       // the last file's pixels, kept on show until the next file's arrive
    QString m_emptyText;     // said in the view while it shows no picture
    QSize m_shownTarget;
    bool m_holdShown = false;

    bool m_pressed = false;
    bool m_selecting = false;
    bool m_dragged = false;
    QPoint m_selStart;
    QPoint m_selEnd;
    QRect m_selection;
};
