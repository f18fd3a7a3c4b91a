#include "platform/PrinterDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cstdio>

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

PrinterDevice::PrinterDevice()
    : m_font(QStringLiteral("Arial"), 10)
{
    refresh();
}

PrinterDevice::~PrinterDevice() = default;

void PrinterDevice::setStandIn(std::optional<PrinterStandIn> standIn)
{
    standInPrinter() = std::move(standIn);
}

void PrinterDevice::refresh()
{
    if (m_document)
        return;
    const QString pdf = qEnvironmentVariable("MNEMORA_PRINT_PDF");
    if (!pdf.isEmpty()) {
        const QString target = QFileInfo(pdf).absoluteFilePath();
        if (m_output != Output::PdfFile || target != m_pdfTarget) {
            m_pdfTarget = target;
            m_pdfPages.clear();
            m_metrics = measuringWriter();
        }
        m_output = Output::PdfFile;
        m_deviceName = target;
        m_layout = pdfLayout();
        return;
    }
    m_pdfTarget.clear();
    m_pdfPages.clear();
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
        m_pdfPages.push_back(std::move(doc));
        try {
            writePdf();
        } catch (...) {
            m_pdfPages.pop_back();
            throw;
        }
    } else {
        sendToPrinter(doc);
    }
}

void PrinterDevice::killDoc()
{
    m_document.reset();
    m_currentX = m_currentY = 0;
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

void PrinterDevice::writePdf()
{
    // The whole run is written under a name of its own beside the target and then renamed over
    // it, so the target is never a half-written file.
    const QFileInfo target(m_pdfTarget);
    QTemporaryFile reserve(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    const auto failed = [this](const QString &why) {
        return PrinterError(QStringLiteral("The file %1 could not be written: %2").arg(m_pdfTarget, why).toStdString());
    };
    if (!reserve.open())
        throw failed(reserve.errorString());
    reserve.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::ReadOther);
    const QString temp = reserve.fileName();
    reserve.close();
    bool ok = false;
    {
        QPdfWriter writer(temp);
        writer.setResolution(PdfResolution);
        writer.setCreator(QStringLiteral("Mnemora82"));
        writer.setPageLayout(m_pdfPages.front().layout);
        QPainter painter;
        if (painter.begin(&writer)) {
            for (size_t i = 0; i < m_pdfPages.size(); ++i) {
                if (i > 0) {
                    writer.setPageLayout(m_pdfPages[i].layout);
                    writer.newPage();
                }
                render(m_pdfPages[i], writer, painter);
            }
            ok = painter.end();
        }
    }
    if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_pdfTarget).constData()) != 0) {
        QFile::remove(temp);
        throw failed(QStringLiteral("the disk refused it"));
    }
}

PrinterDevice &Printer()
{
    static PrinterDevice printer;
    return printer;
}
