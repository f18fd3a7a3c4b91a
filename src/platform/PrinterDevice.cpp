#include "platform/PrinterDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace {

// A PDF file is printed as by a laser printer: A4 with a quarter inch it cannot print on.
constexpr int PdfResolution = 600;

QPageLayout pdfLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                       QPageLayout::Point);
}

std::optional<PrinterStandIn> &standInPrinter()
{
    static std::optional<PrinterStandIn> standIn;
    return standIn;
}

// Measures for a PDF file or the stand-in: a writer that is never painted on, so it never
// opens its file.
std::unique_ptr<QPagedPaintDevice> measuringWriter()
{
    auto writer = std::make_unique<QPdfWriter>(QStringLiteral("/dev/null"));
    writer->setResolution(PdfResolution);
    return writer;
}

QString noPrinterText()
{
    return QStringLiteral("No printer is set up: add a printer to the system to print");
}

} // namespace

// An open PDF file with the writer and painter working on it. Members are destroyed in reverse
// order, so the painter goes before the writer it paints on, and the writer before its file.
struct PrinterDevice::PdfRun
{
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    int pages = 0;
    QMetaObject::Connection quitting;

    explicit PdfRun(const QString &target)
        : file(target)
    {
    }
};

PrinterDevice::PrinterDevice()
    : m_font(QStringLiteral("Arial"), 10)
{
    refresh();
}

PrinterDevice::~PrinterDevice()
{
    if (!m_pdfRun)
        return;
    if (QCoreApplication::instance()) {
        closeRun(true);
        return;
    }
    // After the application has gone nothing can be painted any more, the file's end included:
    // the run is given up, and the older file stays.
    (void)m_pdfRun.release();
}

void PrinterDevice::setStandIn(std::optional<PrinterStandIn> standIn)
{
    standInPrinter() = std::move(standIn);
}

void PrinterDevice::refresh()
{
    // An open document keeps the device it was begun on, so its measures and layout cannot change
    // between two items.
    if (m_document)
        return;
    const QString pdf = qEnvironmentVariable("MNEMORA_PRINT_PDF");
    if (!pdf.isEmpty()) {
        // Made absolute so that a relative name and the full path of the same file compare equal
        // and the open run goes on.
        const QString target = QFileInfo(pdf).absoluteFilePath();
        if (m_output != Output::PdfFile || target != m_pdfTarget) {
            // The run on the file named before is finished where it was going.
            closeRun(true);
            m_pdfTarget = target;
            m_metrics = measuringWriter();
        }
        m_output = Output::PdfFile;
        m_deviceName = target;
        m_layout = pdfLayout();
        return;
    }
    closeRun(true);
    m_pdfTarget.clear();
    if (const auto &standIn = standInPrinter()) {
        if (m_output != Output::Printer || m_deviceName != standIn->name || !m_metrics)
            m_metrics = measuringWriter();
        m_output = Output::Printer;
        m_deviceName = standIn->name;
        m_layout = standIn->layout;
        // Stored upright in each case; currentLayout turns a copy according to m_orientation.
        m_layout.setOrientation(QPageLayout::Portrait);
        return;
    }
    // The old platform always had a default printer while any was installed.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (!printers.isEmpty())
            info = printers.first();
    }
    // With no printer there is no measuring device either, so whatever measures must call
    // requirePrinter first.
    if (info.isNull()) {
        m_output = Output::None;
        m_deviceName.clear();
        m_layout = QPageLayout();
        m_metrics.reset();
        return;
    }
    // The printer is opened and its layout read only when the choice changes; later refreshes keep
    // both.
    if (m_output != Output::Printer || m_deviceName != info.printerName() || !m_metrics) {
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        m_layout = printer->pageLayout();
        m_layout.setOrientation(QPageLayout::Portrait);
        m_metrics = std::move(printer);
    }
    m_output = Output::Printer;
    m_deviceName = info.printerName();
}

void PrinterDevice::requirePrinter() const
{
    if (m_output == Output::None)
        throw PrinterError(noPrinterText().toStdString());
}

// Refreshing first lets a printer installed since the last call be found before the check throws.
void PrinterDevice::setScaleMode(int mode)
{
    refresh();
    requirePrinter();
    if (mode != 1)
        throw PrinterError("Only the twips scale is supported");
    m_scaleMode = mode;
}

// Takes 1 as portrait and any other number as landscape. An open document keeps the layout it was
// begun with; the change shows in scaleWidth and scaleHeight at once and in the next document.
void PrinterDevice::setOrientation(int orientation)
{
    if (m_output == Output::None)
        return;
    m_orientation = orientation == 1 ? 1 : 2;
}

QPageLayout PrinterDevice::currentLayout() const
{
    QPageLayout layout = m_layout;
    layout.setOrientation(m_orientation == 1 ? QPageLayout::Portrait : QPageLayout::Landscape);
    return layout;
}

// Gives 0 without a printer, where the text measures throw.
double PrinterDevice::scaleWidth() const
{
    if (m_output == Output::None)
        return 0;
    // Millimetres become twips through the inch: A4 is 210 mm wide, two margins of 6.35 mm leave
    // 197.3 mm, and that is about 11186 twips.
    return currentLayout().paintRect(QPageLayout::Millimeter).width() * 1440.0 / 25.4;
}

double PrinterDevice::scaleHeight() const
{
    if (m_output == Output::None)
        return 0;
    return currentLayout().paintRect(QPageLayout::Millimeter).height() * 1440.0 / 25.4;
}

void PrinterDevice::setFontName(const QString &name)
{
    m_font.setFamily(name);
}

void PrinterDevice::setFontSize(double points)
{
    // Qt accepts only point sizes above zero; for others the font stays as it was.
    if (points > 0)
        m_font.setPointSizeF(points);
}

QPaintDevice *PrinterDevice::metricsDevice() const
{
    requirePrinter();
    return m_metrics.get();
}

int PrinterDevice::resolution() const
{
    return metricsDevice()->logicalDpiX();
}

// Measured in the device's dots and turned into twips: at 600 dots to the inch, a text 300 dots
// wide gives 300 * 1440 / 600 = 720 twips.
double PrinterDevice::textWidth(const QString &text) const
{
    QPaintDevice *device = metricsDevice();
    return QFontMetricsF(m_font, device).horizontalAdvance(text) * 1440.0 / device->logicalDpiX();
}

// The height of one line in the current font, whatever the text holds.
double PrinterDevice::textHeight(const QString &) const
{
    QPaintDevice *device = metricsDevice();
    return QFontMetricsF(m_font, device).lineSpacing() * 1440.0 / device->logicalDpiY();
}

PrinterDevice::Document &PrinterDevice::document()
{
    if (!m_document) {
        // The first item opens the document. refresh has to come before that, since it does
        // nothing once a document is open.
        refresh();
        requirePrinter();
        m_document = Document{currentLayout(), {}};
    }
    return *m_document;
}

void PrinterDevice::print(const QString &text)
{
    Document &doc = document();
    // Measured after document(), which may have switched to another device. An empty text adds no
    // item but still moves down one line.
    const double lineHeight = textHeight(text);
    if (!text.isEmpty())
        doc.items.push_back(Item{Item::Kind::Text, QRectF(m_currentX, m_currentY, 0, 0), text, m_font, {}});
    m_currentX = 0;
    m_currentY += lineHeight;
}

// Draws from the current position to the given corner, which then becomes the current position.
// The corners may come in any order: from (100, 200), box(50, 300) covers 50 to 100 across and 200
// to 300 down.
void PrinterDevice::box(double x2, double y2)
{
    Document &doc = document();
    doc.items.push_back(Item{Item::Kind::Box, QRectF(QPointF(m_currentX, m_currentY), QPointF(x2, y2)).normalized(),
                             {}, {}, {}});
    m_currentX = x2;
    m_currentY = y2;
}

// Unlike print and box, leaves the current position where it is.
void PrinterDevice::paintPicture(const QImage &image, double x, double y, double width, double height)
{
    Document &doc = document();
    doc.items.push_back(Item{Item::Kind::Picture, QRectF(x, y, width, height), {}, {}, image});
}

void PrinterDevice::endDoc()
{
    if (!m_document) {
        requirePrinter();
        m_currentX = m_currentY = 0;
        return;
    }
    // The document is taken out and the position reset before any output, so a failure while
    // printing leaves the device ready for a new document.
    Document doc = std::move(*m_document);
    m_document.reset();
    m_currentX = m_currentY = 0;
    if (m_output == Output::PdfFile) {
        appendPdfPage(doc);
    } else {
        sendToPrinter(doc);
    }
}

// Drops only the items not yet printed; pages already added to a PDF run stay in it.
void PrinterDevice::killDoc()
{
    m_document.reset();
    m_currentX = m_currentY = 0;
}

void PrinterDevice::finishRun()
{
    if (!m_pdfRun)
        return;
    if (!closeRun(true))
        throw PrinterError(QStringLiteral("The file %1 could not be written: the disk refused it").arg(m_pdfTarget).toStdString());
}

void PrinterDevice::render(const Document &doc, QPagedPaintDevice &device, QPainter &painter)
{
    // Dots per twip, for each direction apart as the resolutions may differ: at 600 dots to the
    // inch, 720 twips become 300 dots.
    const double kx = device.logicalDpiX() / 1440.0;
    const double ky = device.logicalDpiY() / 1440.0;
    for (const Item &item : doc.items) {
        const QRectF rect(item.twips.x() * kx, item.twips.y() * ky, item.twips.width() * kx, item.twips.height() * ky);
        switch (item.kind) {
        case Item::Kind::Text: {
            painter.setFont(item.font);
            painter.setPen(Qt::black);
            const QFontMetricsF metrics(item.font, &device);
            // An item's y is the top of its line but drawText wants the baseline, so the font's
            // ascent on this device is added.
            painter.drawText(QPointF(rect.x(), rect.y() + metrics.ascent()), item.text);
            break;
        }
        case Item::Kind::Box: {
            // One printer dot wide, as the old printer drew its boxes.
            QPen pen(Qt::black);
            pen.setWidthF(1.0);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            break;
        }
        case Item::Kind::Picture:
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect, item.image);
            break;
        }
    }
}

void PrinterDevice::sendToPrinter(const Document &doc)
{
    std::unique_ptr<QPagedPaintDevice> job;
    if (const auto &standIn = standInPrinter()) {
        job = standIn->openJob ? standIn->openJob(doc.layout) : nullptr;
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(m_deviceName);
        // The printer is looked up again by name; if it has gone since refresh, no job is made and
        // the exception below is thrown.
        if (!info.isNull()) {
            auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            printer->setDocName(QStringLiteral("Mnemora82"));
            printer->setPageLayout(doc.layout);
            job = std::move(printer);
        }
    }
    // Declared after job so that it is destroyed first, as a painter must not outlive its device.
    QPainter painter;
    if (!job || !painter.begin(job.get()))
        throw PrinterError(QStringLiteral("The printer %1 could not start printing").arg(m_deviceName).toStdString());
    render(doc, *job, painter);
    if (!painter.end())
        throw PrinterError(QStringLiteral("The printer %1 did not take the page").arg(m_deviceName).toStdString());
}

void PrinterDevice::appendPdfPage(const Document &doc)
{
    const auto failed = [this](const QString &why) {
        return PrinterError(QStringLiteral("The file %1 could not be written: %2").arg(m_pdfTarget, why).toStdString());
    };
    if (!m_pdfRun) {
        // The run is written beside the target under a name of its own and renamed over it at
        // its end, so the target is never a half-written file.
        auto run = std::make_unique<PdfRun>(m_pdfTarget);
        if (!run->file.open(QIODevice::WriteOnly))
            throw failed(run->file.errorString());
        run->writer = std::make_unique<QPdfWriter>(&run->file);
        run->writer->setResolution(PdfResolution);
        run->writer->setCreator(QStringLiteral("Mnemora82"));
        run->writer->setPageLayout(doc.layout);
        if (!run->painter.begin(run->writer.get())) {
            run->writer.reset();
            run->file.cancelWriting();
            throw failed(QStringLiteral("the disk refused it"));
        }
        // The run is finished while the application still exists, because its end has to be
        // painted. closeRun cuts this connection again.
        if (QCoreApplication *app = QCoreApplication::instance())
            run->quitting = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { closeRun(true); });
        // Stored only once everything has started, so a failed start leaves no run behind and the
        // next page tries anew.
        m_pdfRun = std::move(run);
    } else {
        // The layout must be set before newPage to apply to the new page. The first page needs no
        // such call, since beginning to paint opens it.
        m_pdfRun->writer->setPageLayout(doc.layout);
        if (!m_pdfRun->writer->newPage()) {
            closeRun(false);
            throw failed(QStringLiteral("the disk refused it"));
        }
    }
    // Only this page is painted: the pages before it are in the file already, and nothing of
    // this one is kept once written.
    render(doc, *m_pdfRun->writer, m_pdfRun->painter);
    ++m_pdfRun->pages;
    // Flushing after each page shows a refused write at that page; the whole run is then given up
    // and the older file stays.
    if (!m_pdfRun->file.flush() || m_pdfRun->file.error() != QFileDevice::NoError) {
        closeRun(false);
        throw failed(QStringLiteral("the disk refused it"));
    }
}

// Ends the run and returns true only if the finished file was put in place of the target. With no
// run open, it returns false when asked to keep one and true otherwise.
bool PrinterDevice::closeRun(bool keep)
{
    if (!m_pdfRun)
        return !keep;
    // Taken out of the member first, so a second call finds no open run.
    std::unique_ptr<PdfRun> run = std::move(m_pdfRun);
    QObject::disconnect(run->quitting);
    // Ending the painter writes the end of the PDF, so it must come before the writer is dropped
    // and the file committed.
    bool ok = run->painter.end();
    run->writer.reset();
    // A run without pages is discarded like a failed one, so an empty file never replaces the
    // target.
    ok = ok && keep && run->pages > 0 && run->file.error() == QFileDevice::NoError;
    if (ok)
        return run->file.commit();
    run->file.cancelWriting();
    return false;
}

PrinterDevice &Printer()
{
    // Made at the first call and destroyed at program exit, possibly after the application object;
    // the destructor checks for that.
    static PrinterDevice printer;
    return printer;
}
