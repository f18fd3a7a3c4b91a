#pragma once

// The printer as the windows print on it: a scale in twips over the printable area (its origin
// the area's top-left corner), an orientation, a current font and a current point, lines of
// text placed by their top-left corner, box outlines and pictures stretched into rectangles.
//
// Each document is built in memory and sent whole by endDoc(), so a page is either printed
// complete or not at all. Where the documents go:
// - MNEMORA_PRINT_PDF names a file: every document is a page of one PDF file. A run of pages
//   is written by one PDF writer into a temporary file beside the target, each page once, when
//   it is sent; finishRun() (the end of a print job) then puts the file in the target's place
//   at once. A run that sent no page, or that failed, leaves an older file as it was. A run
//   left open is finished when the file name changes, when the program quits or when the
//   printer object goes. The pages are written, and the run finished, on a thread of their
//   own, one after another in the order sent, so the windows never wait on the compression or
//   the disk; a page the disk refuses is reported by the next endDoc() or by the run's end.
//   endDoc() hands a page over without waiting; a sender of many pages (the print job) asks
//   for room first (whenRoomForPage), so pages waiting to be written never pile up in memory.
// - otherwise the system's default printer (the first listed when none is the default); each
//   document is a job of its own, so pages sent stay printed whatever happens to later ones.
// - neither: no printer. Setting the scale fails, the orientation stays, and printing, measuring
//   or ending a document fail, each with a PrinterError saying so.
//
// The scale is the printable area in points × 20, taken from its size in millimetres, as Qt
// keeps points only whole.

#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <QMetaObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class QObject;
class QPagedPaintDevice;
class SerialWorker;
class QPainter;
class QPaintDevice;

class PrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A printer in place of the system's one (the tests' printer): its name, its page with the
// margins it cannot print on, and the device one job is painted on (nullptr: the job could not
// start). The device's own resolution is used to paint.
struct PrinterStandIn
{
    QString name;
    QPageLayout layout;
    std::function<std::unique_ptr<QPagedPaintDevice>(const QPageLayout &layout)> openJob;
};

class PrinterDevice
{
public:
    enum class Output { None, Printer, PdfFile };

    PrinterDevice();
    ~PrinterDevice();
    PrinterDevice(const PrinterDevice &) = delete;
    PrinterDevice &operator=(const PrinterDevice &) = delete;

    // The stand-in replaces the system's printers for every printer object until it is
    // removed (std::nullopt); the PDF switch still comes first.
    static void setStandIn(std::optional<PrinterStandIn> standIn);
    // Told of every page written into a PDF file, on the thread that wrote it. For tests; none
    // by default.
    static void setPageWatch(std::function<void()> watch);

    // Looks for the output again (a printer added, the PDF switch changed). A document being
    // built keeps the output it started on.
    void refresh();
    Output output() const { return m_output; }
    bool hasPrinter() const { return m_output != Output::None; }
    QString deviceName() const { return m_deviceName; }

    // 1 = twips, the only scale the program uses; fails (PrinterError) with no printer.
    void setScaleMode(int mode);
    int scaleMode() const { return m_scaleMode; }

    // 1 portrait, 2 landscape; ignored with no printer. A document takes the orientation
    // that holds when its first item is printed.
    int orientation() const { return m_orientation; }
    void setOrientation(int orientation);

    // The printable area in twips (its size in points × 20); 0 with no printer.
    double scaleWidth() const;
    double scaleHeight() const;

    // Dots per inch of the device the documents are painted on; fails with no printer.
    int resolution() const;

    QString fontName() const { return m_font.family(); }
    void setFontName(const QString &name);
    double fontSize() const { return m_font.pointSizeF(); }
    void setFontSize(double points);
    QFont font() const { return m_font; }

    double currentX() const { return m_currentX; }
    double currentY() const { return m_currentY; }
    void setCurrentX(double twips) { m_currentX = twips; }
    void setCurrentY(double twips) { m_currentY = twips; }

    // In the current font, measured for the printer: the text's advance and the font's line
    // spacing, in twips.
    double textWidth(const QString &text) const;
    double textHeight(const QString &text) const;

    // Prints text with its top-left corner at the current point; the point then moves to the
    // left edge, one line lower. An empty text only moves the point (and begins the document).
    void print(const QString &text = QString());
    // A rectangle outline from the current point to (x2, y2), where the point then stands.
    void box(double x2, double y2);
    // The picture stretched into the rectangle.
    void paintPicture(const QImage &image, double x, double y, double width, double height);

    // Sends the document built since the last end (nothing when nothing was printed); the
    // current point goes back to the top-left corner.
    void endDoc();
    // Drops the document being built; nothing of it is sent.
    void killDoc();
    // Ends the run of pages sent to a PDF file: the file takes the target's place (PrinterError
    // when it cannot; the older file then stays). Nothing to do for a printer or without pages.
    void finishRun();
    // Ends the run as finishRun() does without waiting for it: done is then called on the
    // window's thread with why the file could not be written (empty: the file is in place, or
    // there was no run), unless context has gone meanwhile.
    void finishRunLater(QObject *context, std::function<void(const QString &error)> done);

    bool documentOpen() const { return m_document.has_value(); }

    // Pages handed to the PDF writer and not yet written, and how many may wait.
    static constexpr int PagesWaitingAtMost = 2;
    int pagesWaiting() const;
    bool roomForPage() const { return pagesWaiting() < PagesWaitingAtMost; }
    // next is called on the window's thread once fewer than PagesWaitingAtMost pages wait (posted
    // at once when that holds now), unless context has gone meanwhile. One caller waits at a
    // time: a later call takes the earlier one's place.
    void whenRoomForPage(QObject *context, std::function<void()> next);

private:
    struct Item
    {
        enum class Kind { Text, Box, Picture } kind = Kind::Text;
        QRectF twips; // text: its top-left corner
        QString text;
        QFont font;
        QImage image;
    };
    struct Document
    {
        QPageLayout layout;
        std::vector<Item> items;
    };

    void requirePrinter() const;
    Document &document(); // the document being built, begun when there is none
    QPageLayout currentLayout() const;
    QPaintDevice *metricsDevice() const;
    // The PDF run being written: a temporary file beside the target with its writer open.
    struct PdfRun;

    void sendToPrinter(const Document &doc);
    void appendPdfPage(Document doc);
    // On the writing thread: the page painted into the run (a failure is kept for the window's
    // thread and ends the run without keeping it).
    void writePdfPage(const Document &doc);
    // Ends the run on the writing thread and waits: kept, the file replaces the target; false
    // when that failed (or nothing was kept). The failure of an earlier page is left in place.
    bool closeRun(bool keep);
    // On the writing thread.
    bool closeRunNow(bool keep);
    void postToWriter(std::function<void()> task);
    void waitForWriter();
    // The failure of a page written meanwhile, taken (empty: none).
    QString takeFailure();
    void noteFailure(const QString &text);
    // On the writing thread: a page is written (or dropped); a caller waiting for room is told.
    void pageDone();
    QString failureText(const QString &why) const;
    static void render(const Document &doc, QPagedPaintDevice &device, QPainter &painter);

    Output m_output = Output::None;
    QString m_deviceName;
    QPageLayout m_layout; // portrait
    int m_scaleMode = 1;
    int m_orientation = 1;
    QFont m_font;
    double m_currentX = 0;
    double m_currentY = 0;
    std::optional<Document> m_document;
    std::unique_ptr<PdfRun> m_pdfRun; // the writing thread's, once made
    bool m_runOpen = false;           // pages were sent to the run and it was not ended yet
    QMetaObject::Connection m_quitting;
    QString m_pdfTarget;
    std::unique_ptr<SerialWorker> m_writer; // pages go in the order sent
    mutable std::mutex m_failureMutex;
    QString m_failure;
    mutable std::mutex m_roomMutex;
    int m_pagesWaiting = 0;
    std::function<void()> m_roomWaiter; // posts the waiting caller's next step
    mutable std::unique_ptr<QPagedPaintDevice> m_metrics;
};

// The program's printer object.
PrinterDevice &Printer();
