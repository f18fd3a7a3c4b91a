#include "platform/devices/PrinterDevice.h"

#include "platform/base/SafeWrite.h"
#include "platform/base/SerialWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPointer>
#include <QPrinterInfo>

namespace {

// A PDF file is printed as by a laser printer: A4 with a quarter inch it cannot print on.
constexpr int PdfResolution = 600;
// fn called on the window's thread by a queued post, while guard's object lives.
void postToWindowThread(const QPointer<QObject> &guard, std::function<void()> fn)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [guard, fn = std::move(fn)] {
            if (guard)
                fn();
        }, Qt::QueuedConnection);
    }
}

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

std::function<void()> &pageWatch()
{
    static std::function<void()> watch;
    return watch;
}

QString noPrinterText()
{
    return QStringLiteral("No printer is set up: add a printer to the system to print");
}

// Passes every byte on to the file and remembers when the file did not take them all. The PDF
// writer looks at no count, and a disk that fills up takes the first part of a large write and
// tells only by its count: without this a cut file would be put in place as whole.
class WholeWrites : public QIODevice
{
public:
    explicit WholeWrites(QFileDevice &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly);
    }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failed)
            return -1;
        for (qint64 done = 0; done < len;) {
            const qint64 n = m_file.write(data + done, len - done);
            if (n <= 0) {
                m_failed = true;
                return -1;
            }
            done += n;
        }
        return len;
    }

private:
    QFileDevice &m_file;
    bool m_failed = false;
};

} // namespace

struct PrinterDevice::PdfRun
{
    QString target;
    SafeWrite::File file;
    std::unique_ptr<WholeWrites> out;   // the file, every write checked
    std::unique_ptr<QPdfWriter> writer; // made with the first page, on the file through out
    QPainter painter;
    int pages = 0;

    explicit PdfRun(const QString &target)
        : target(target), file(target)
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
    QObject::disconnect(m_quitting);
    if (!m_writer)
        return;
    if (QCoreApplication::instance()) {
        closeRun(true);
        m_writer.reset();
        return;
    }
    // After the application has gone nothing can be painted any more, the file's end included:
    // the run is given up, and the older file stays.
    m_writer->cancel();
    m_writer->wait();
    (void)m_pdfRun.release();
    m_writer.reset();
}

void PrinterDevice::setStandIn(std::optional<PrinterStandIn> standIn)
{
    standInPrinter() = std::move(standIn);
}

void PrinterDevice::setPageWatch(std::function<void()> watch)
{
    pageWatch() = std::move(watch);
}

void PrinterDevice::refresh()
{
    if (m_document)
        return;
    const QString pdf = qEnvironmentVariable("MNEMORA_PRINT_PDF");
    if (!pdf.isEmpty()) {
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
    if (info.isNull()) {
        m_output = Output::None;
        m_deviceName.clear();
        m_layout = QPageLayout();
        m_metrics.reset();
        return;
    }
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

void PrinterDevice::setScaleMode(int mode)
{
    refresh();
    requirePrinter();
    if (mode != 1)
        throw PrinterError("Only the twips scale is supported");
    m_scaleMode = mode;
}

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

double PrinterDevice::scaleWidth() const
{
    if (m_output == Output::None)
        return 0;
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

double PrinterDevice::textWidth(const QString &text) const
{
    QPaintDevice *device = metricsDevice();
    return QFontMetricsF(m_font, device).horizontalAdvance(text) * 1440.0 / device->logicalDpiX();
}

double PrinterDevice::textHeight(const QString &) const
{
    QPaintDevice *device = metricsDevice();
    return QFontMetricsF(m_font, device).lineSpacing() * 1440.0 / device->logicalDpiY();
}

PrinterDevice::Document &PrinterDevice::document()
{
    if (!m_document) {
        refresh();
        requirePrinter();
        m_document = Document{currentLayout(), {}};
    }
    return *m_document;
}

void PrinterDevice::print(const QString &text)
{
    Document &doc = document();
    const double lineHeight = textHeight(text);
    if (!text.isEmpty())
        doc.items.push_back(Item{Item::Kind::Text, QRectF(m_currentX, m_currentY, 0, 0), text, m_font, {}});
    m_currentX = 0;
    m_currentY += lineHeight;
}

void PrinterDevice::box(double x2, double y2)
{
    Document &doc = document();
    doc.items.push_back(Item{Item::Kind::Box, QRectF(QPointF(m_currentX, m_currentY), QPointF(x2, y2)).normalized(),
                             {}, {}, {}});
    m_currentX = x2;
    m_currentY = y2;
}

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
    Document doc = std::move(*m_document);
    m_document.reset();
    m_currentX = m_currentY = 0;
    if (m_output == Output::PdfFile) {
        appendPdfPage(std::move(doc));
    } else {
        sendToPrinter(doc);
    }
}

void PrinterDevice::killDoc()
{
    m_document.reset();
    m_currentX = m_currentY = 0;
}

void PrinterDevice::finishRun()
{
    const bool open = m_runOpen;
    const QString target = m_pdfTarget;
    const bool kept = closeRun(true);
    if (const QString failure = takeFailure(); !failure.isEmpty())
        throw PrinterError(failure.toStdString());
    if (open && !kept)
        throw PrinterError(QStringLiteral("The file %1 could not be written: the disk refused it").arg(target).toStdString());
}

void PrinterDevice::finishRunLater(QObject *context, std::function<void(const QString &error)> done)
{
    // Told on the window's thread, while the one who asked is still there.
    const QPointer<QObject> guard(context);
    auto report = [guard, done](const QString &error) { postToWindowThread(guard, [done, error] { done(error); }); };
    if (!m_runOpen) {
        report(takeFailure());
        return;
    }
    m_runOpen = false;
    const QString target = m_pdfTarget;
    postToWriter([this, report, target] {
        const bool kept = closeRunNow(true);
        QString failure;
        {
            std::lock_guard lock(m_failureMutex);
            failure = std::exchange(m_failure, QString());
        }
        if (failure.isEmpty() && !kept)
            failure = QStringLiteral("The file %1 could not be written: the disk refused it").arg(target);
        report(failure);
    });
}

void PrinterDevice::render(const Document &doc, QPagedPaintDevice &device, QPainter &painter)
{
    const double kx = device.logicalDpiX() / 1440.0;
    const double ky = device.logicalDpiY() / 1440.0;
    for (const Item &item : doc.items) {
        const QRectF rect(item.twips.x() * kx, item.twips.y() * ky, item.twips.width() * kx, item.twips.height() * ky);
        switch (item.kind) {
        case Item::Kind::Text: {
            painter.setFont(item.font);
            painter.setPen(Qt::black);
            const QFontMetricsF metrics(item.font, &device);
            painter.drawText(QPointF(rect.x(), rect.y() + metrics.ascent()), item.text);
            break;
        }
        case Item::Kind::Box: {
            // Boxes are drawn one printer dot wide, however fine the printer.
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
        if (!info.isNull()) {
            auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            printer->setDocName(QStringLiteral("Mnemora82"));
            printer->setPageLayout(doc.layout);
            job = std::move(printer);
        }
    }
    QPainter painter;
    if (!job || !painter.begin(job.get()))
        throw PrinterError(QStringLiteral("The printer %1 could not start printing").arg(m_deviceName).toStdString());
    render(doc, *job, painter);
    if (!painter.end())
        throw PrinterError(QStringLiteral("The printer %1 did not take the page").arg(m_deviceName).toStdString());
}

void PrinterDevice::postToWriter(std::function<void()> task)
{
    if (!m_writer) {
        m_writer = std::make_unique<SerialWorker>(QStringLiteral("pdf writer"));
        // Everything sent is written, and the run ended, before the program goes.
        if (QCoreApplication *app = QCoreApplication::instance())
            m_quitting = QObject::connect(app, &QCoreApplication::aboutToQuit, [this] {
                closeRun(true);
                waitForWriter();
            });
    }
    m_writer->submit(std::move(task));
}

void PrinterDevice::waitForWriter()
{
    if (!m_writer)
        return;
    // The worker takes its tasks in the order they came: every one sent before has run.
    m_writer->wait();
}

void PrinterDevice::noteFailure(const QString &text)
{
    std::lock_guard lock(m_failureMutex);
    if (m_failure.isEmpty())
        m_failure = text;
}

QString PrinterDevice::takeFailure()
{
    {
        std::lock_guard lock(m_failureMutex);
        if (m_failure.isEmpty())
            return {};
    }
    // Pages sent after the refused one are passed over before the next run can begin.
    waitForWriter();
    m_runOpen = false;
    std::lock_guard lock(m_failureMutex);
    return std::exchange(m_failure, QString());
}

void PrinterDevice::appendPdfPage(Document doc)
{
    // A page refused meanwhile is told first: its run has ended without replacing the target.
    if (const QString failure = takeFailure(); !failure.isEmpty())
        throw PrinterError(failure.toStdString());
    PdfRun *fresh = nullptr;
    if (!m_runOpen) {
        // The run is written beside the target under a name of its own and renamed over it at
        // its end, so the target is never a half-written file. The file is made here, so a
        // target that cannot be written is told at once.
        auto run = std::make_unique<PdfRun>(m_pdfTarget);
        if (!run->file.open())
            throw PrinterError(QStringLiteral("The file %1 could not be written: %2")
                                   .arg(m_pdfTarget, run->file.errorString())
                                   .toStdString());
        fresh = run.release();
        m_runOpen = true;
    }
    auto page = std::make_shared<Document>(std::move(doc));
    {
        std::lock_guard lock(m_roomMutex);
        ++m_pagesWaiting;
    }
    postToWriter([this, fresh, page] {
        if (fresh)
            m_pdfRun.reset(fresh);
        try {
            writePdfPage(*page);
        } catch (const std::exception &e) {
            // Nothing may leave the writing thread (memory ran out, say): the run ends unkept.
            noteFailure(QStringLiteral("The file %1 could not be written: %2")
                            .arg(m_pdfRun ? m_pdfRun->target : QString(), QString::fromLocal8Bit(e.what())));
            closeRunNow(false);
        }
        page->items.clear();
        pageDone();
    });
}

int PrinterDevice::pagesWaiting() const
{
    std::lock_guard lock(m_roomMutex);
    return m_pagesWaiting;
}

void PrinterDevice::whenRoomForPage(QObject *context, std::function<void()> next)
{
    const QPointer<QObject> guard(context);
    auto post = [guard, next = std::move(next)] { postToWindowThread(guard, next); };
    {
        std::lock_guard lock(m_roomMutex);
        if (m_pagesWaiting >= PagesWaitingAtMost) {
            m_roomWaiter = std::move(post);
            return;
        }
    }
    post();
}

void PrinterDevice::pageDone()
{
    std::function<void()> waiter;
    {
        std::lock_guard lock(m_roomMutex);
        --m_pagesWaiting;
        if (m_pagesWaiting < PagesWaitingAtMost)
            waiter = std::exchange(m_roomWaiter, {});
    }
    if (waiter)
        waiter();
}

void PrinterDevice::writePdfPage(const Document &doc)
{
    if (!m_pdfRun)
        return; // the run ended with a refused page
    PdfRun &run = *m_pdfRun;
    const auto refused = [&run] {
        return QStringLiteral("The file %1 could not be written: the disk refused it").arg(run.target);
    };
    if (!run.writer) {
        run.out = std::make_unique<WholeWrites>(run.file.device());
        run.writer = std::make_unique<QPdfWriter>(run.out.get());
        run.writer->setResolution(PdfResolution);
        run.writer->setCreator(QStringLiteral("Mnemora82"));
        run.writer->setPageLayout(doc.layout);
        if (!run.painter.begin(run.writer.get())) {
            noteFailure(refused());
            closeRunNow(false);
            return;
        }
    } else {
        run.writer->setPageLayout(doc.layout);
        if (!run.writer->newPage()) {
            noteFailure(refused());
            closeRunNow(false);
            return;
        }
    }
    // Only this page is painted: the pages before it are in the file already, and nothing of
    // this one is kept once written.
    render(doc, *run.writer, run.painter);
    ++run.pages;
    if (run.out->failed() || !run.file.device().flush() || run.file.device().error() != QFileDevice::NoError) {
        noteFailure(refused());
        closeRunNow(false);
        return;
    }
    if (const auto &watch = pageWatch())
        watch();
}

bool PrinterDevice::closeRun(bool keep)
{
    if (!m_runOpen)
        return !keep;
    m_runOpen = false;
    auto kept = std::make_shared<bool>(false);
    postToWriter([this, keep, kept] { *kept = closeRunNow(keep); });
    waitForWriter();
    return *kept;
}

bool PrinterDevice::closeRunNow(bool keep)
{
    if (!m_pdfRun)
        return !keep;
    std::unique_ptr<PdfRun> run = std::move(m_pdfRun);
    bool ok = !run->painter.isActive() || run->painter.end();
    run->writer.reset();
    ok = ok && keep && run->pages > 0 && run->out && !run->out->failed()
         && run->file.device().error() == QFileDevice::NoError;
    if (ok)
        return run->file.commit();
    run->file.cancel();
    return false;
}

PrinterDevice &Printer()
{
    static PrinterDevice printer;
    return printer;
}
