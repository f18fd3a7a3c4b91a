/*
 * Looks into a PDF by running command-line tools and reading what they print or write. Every
 * reader goes through runTool, which fails the running test and returns an empty text when a tool
 * is missing or goes wrong. The readers do not stop there: they parse the empty text and return
 * their defaults, such as 0 pages, a null image or an empty list.
 */
#include "PdfTools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a poppler tool; its standard output, or an empty text with the test failed.
QByteArray runTool(const QString &tool, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        // qFail only records the failure and does not leave the function, hence the return after
        // it.
        QTest::qFail(qPrintable(tool + QStringLiteral(" is missing: install poppler-utils")), __FILE__, __LINE__);
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // A tool that could not be started also ends here, as waitForFinished then returns false.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError())),
                     __FILE__, __LINE__);
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

PdfInfo ReadPdfInfo(const QString &pdf)
{
    PdfInfo info;
    const QString text = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    // Multiline mode lets ^ match at each line start, so the entry is found wherever it stands in
    // the output.
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpression size(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                  QRegularExpression::MultilineOption);
    if (const auto m = pages.match(text); m.hasMatch())
        info.pages = m.captured(1).toInt();
    if (const auto m = size.match(text); m.hasMatch())
        info.pageSize = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    return info;
}

QString PdfText(const QString &pdf)
{
    // The last "-" sends the text to standard output instead of a file.
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

QImage PdfPageImage(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // First and last page are the same, and -singlefile keeps the page number out of the name, so
    // the result is exactly prefix + ".png". The image is read in full before dir removes the
    // folder.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

QList<PdfPicture> PdfPictures(const QString &pdf)
{
    QList<PdfPicture> pictures;
    const QStringList lines = QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                  .split(QLatin1Char('\n'));
    // Two heading lines, then: page num type width height ...
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Passes over rows of other types, such as smask, and the empty text after the last line
        // break.
        if (cells.size() < 5 || cells.at(2) != QLatin1String("image"))
            continue;
        // A row "1 0 image 640 480 rgb" gives page 1, 640 x 480, "rgb".
        pictures.append(PdfPicture{cells.at(0).toInt(), cells.at(3).toInt(), cells.at(4).toInt(),
                                      cells.size() > 5 ? cells.at(5) : QString()});
    }
    return pictures;
}
