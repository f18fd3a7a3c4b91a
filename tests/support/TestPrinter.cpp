#include "TestPrinter.h"

#include "platform/devices/PrinterDevice.h"

#include <QDir>
#include <QPdfWriter>

#include <memory>

TestPrinter::TestPrinter(const QString &folder, bool jobsFail)
    : m_folder(folder), m_pdfSwitch(qgetenv("MNEMORA_PRINT_PDF"))
{
    // The old value was saved in the initialiser list, before this clears it.
    qunsetenv("MNEMORA_PRINT_PDF");
    QDir().mkpath(folder);
    PrinterStandIn standIn;
    standIn.name = QStringLiteral("Test Printer");
    standIn.layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                 QPageLayout::Point);
    // The lambda carries its own folder, flag and counter, so it does not refer back to this
    // object.
    standIn.openJob = [folder, jobsFail, count = 0](const QPageLayout &layout) mutable
        -> std::unique_ptr<QPagedPaintDevice> {
        if (jobsFail)
            return nullptr;
        auto writer = std::make_unique<QPdfWriter>(
            QDir(folder).filePath(QStringLiteral("job-%1.pdf").arg(++count)));
        writer->setResolution(600);
        writer->setPageLayout(layout);
        return writer;
    };
    PrinterDevice::setStandIn(standIn);
}

TestPrinter::~TestPrinter()
{
    PrinterDevice::setStandIn(std::nullopt);
    // A switch that was unset or empty before stays unset.
    if (!m_pdfSwitch.isEmpty())
        qputenv("MNEMORA_PRINT_PDF", m_pdfSwitch);
}

QStringList TestPrinter::jobs() const
{
    QStringList files;
    // Counts up to the first gap, so files already in the folder under these names are listed too.
    for (int n = 1; QFile::exists(QDir(m_folder).filePath(QStringLiteral("job-%1.pdf").arg(n))); ++n)
        files.append(QDir(m_folder).filePath(QStringLiteral("job-%1.pdf").arg(n)));
    return files;
}

void UseNoPrintServer(const QString &folder)
{
    // Unlike TestPrinter, this sets the environment for good; nothing restores it.
    qputenv("CUPS_SERVER", QDir(folder).filePath(QStringLiteral("no-print-server.sock")).toLocal8Bit());
    qunsetenv("MNEMORA_PRINT_PDF");
}
