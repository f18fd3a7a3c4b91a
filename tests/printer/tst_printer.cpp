// The printer object: its twips scale over the printable area, documents sent whole to a PDF
// file or as jobs of their own to a printer, aborts, failures and the no-printer case.

#include "PdfTools.h"
#include "FileSizeCap.h"
#include "ProcessStatus.h"
#include "TestPrinter.h"

#include "platform/devices/PrinterDevice.h"

#include <QFile>
#include <QFontInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A4 less the quarter inch that both test outputs cannot print on, in points.
constexpr double A4ShortPoints = 210.0 / 25.4 * 72.0 - 36.0;
constexpr double A4LongPoints = 297.0 / 25.4 * 72.0 - 36.0;

enum class Target { PdfFile, StandIn };

// Sends that many documents of one line each.
void sendDocuments(PrinterDevice &printer, int documents)
{
    for (int n = 1; n <= documents; ++n) {
        printer.setCurrentX(1440);
        printer.setCurrentY(1440);
        printer.print(QStringLiteral("Page number %1").arg(n));
        printer.endDoc();
    }
}

// Noise, which does not compress.
QImage noisePicture(int side, quint32 seed)
{
    QImage noise(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
    }
    return noise;
}

// Ink (non-white) bounds of a page picture.
QRect inkBounds(const QImage &page)
{
    QRect ink;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 160)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

class TestPrinterDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    int m_case = 0;

    // A fresh folder and the output chosen: the PDF switch naming "out.pdf" in it, or the
    // stand-in printer writing its jobs there.
    QString caseFolder()
    {
        const QString folder = m_tmp.filePath(QStringLiteral("case%1").arg(++m_case));
        QDir().mkpath(folder);
        return folder;
    }

    enum class OlderFile { None, There };
    // A fresh folder whose "out.pdf" the PDF switch names, with an older file there when asked.
    QString pdfCase(QString &folder, OlderFile older = OlderFile::None)
    {
        folder = caseFolder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("out.pdf"));
        if (older == OlderFile::There) {
            QFile old(pdf);
            if (old.open(QIODevice::WriteOnly))
                old.write("an older file");
        }
        qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
        return pdf;
    }
    // The older file is there as it was.
    static bool olderFileKept(const QString &pdf)
    {
        QFile old(pdf);
        return old.open(QIODevice::ReadOnly) && old.readAll() == QByteArray("an older file");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        UseNoPrintServer(m_tmp.path());
    }

    void cleanup() { qunsetenv("MNEMORA_PRINT_PDF"); }

    void scaleIsPrintableAreaInTwips_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<double>("widthPoints");
        QTest::addColumn<double>("heightPoints");
        QTest::newRow("pdf landscape") << Target::PdfFile << 2 << A4LongPoints << A4ShortPoints;
        QTest::newRow("pdf portrait") << Target::PdfFile << 1 << A4ShortPoints << A4LongPoints;
        QTest::newRow("printer landscape") << Target::StandIn << 2 << A4LongPoints << A4ShortPoints;
        QTest::newRow("printer portrait") << Target::StandIn << 1 << A4ShortPoints << A4LongPoints;
    }
    void scaleIsPrintableAreaInTwips()
    {
        QFETCH(Target, target);
        QFETCH(int, orientation);
        QFETCH(double, widthPoints);
        QFETCH(double, heightPoints);
        const QString folder = caseFolder();
        std::unique_ptr<TestPrinter> standIn;
        if (target == Target::PdfFile)
            qputenv("MNEMORA_PRINT_PDF", QDir(folder).filePath(QStringLiteral("out.pdf")).toLocal8Bit());
        else
            standIn = std::make_unique<TestPrinter>(folder);
        PrinterDevice printer;
        QVERIFY(printer.hasPrinter());
        printer.setScaleMode(1);
        printer.setOrientation(orientation);
        QCOMPARE(printer.orientation(), orientation);
        QVERIFY2(qAbs(printer.scaleWidth() - widthPoints * 20) < 3, qPrintable(QString::number(printer.scaleWidth())));
        QVERIFY2(qAbs(printer.scaleHeight() - heightPoints * 20) < 3, qPrintable(QString::number(printer.scaleHeight())));
    }

    // Each document is one page: of the one PDF file, or a job of its own on a printer. An
    // abort drops the document being built; pages sent before it stand.
    void documentsArePagesOrJobs_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("abortAfter");
        QTest::newRow("pdf three") << Target::PdfFile << 3 << false;
        QTest::newRow("pdf abort after two") << Target::PdfFile << 2 << true;
        QTest::newRow("printer three") << Target::StandIn << 3 << false;
        QTest::newRow("printer abort after two") << Target::StandIn << 2 << true;
    }
    void documentsArePagesOrJobs()
    {
        QFETCH(Target, target);
        QFETCH(int, documents);
        QFETCH(bool, abortAfter);
        const QString folder = caseFolder();
        const QString pdf = QDir(folder).filePath(QStringLiteral("out.pdf"));
        std::unique_ptr<TestPrinter> standIn;
        if (target == Target::PdfFile)
            qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
        else
            standIn = std::make_unique<TestPrinter>(folder);
        PrinterDevice printer;
        printer.setScaleMode(1);
        sendDocuments(printer, documents);
        if (abortAfter) {
            printer.print(QStringLiteral("Never printed"));
            printer.box(5000, 5000);
            printer.killDoc();
            QVERIFY(!printer.documentOpen());
        }
        printer.finishRun();

        QStringList files = target == Target::PdfFile ? QStringList{pdf} : standIn->jobs();
        QCOMPARE(files.size(), target == Target::PdfFile ? 1 : documents);
        int page = 0;
        for (const QString &file : files) {
            const PdfInfo info = ReadPdfInfo(file);
            const int pages = target == Target::PdfFile ? documents : 1;
            QCOMPARE(info.pages, pages);
            QVERIFY(qAbs(info.pageSize.width() - 595.28) < 1 && qAbs(info.pageSize.height() - 841.89) < 1);
            const QString text = PdfText(file);
            for (int n = 1; n <= pages; ++n)
                QVERIFY2(text.contains(QStringLiteral("Page number %1").arg(++page)), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("Never printed")));
        }
        QCOMPARE(page, documents);
        // No temporary file stays beside the target.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), files.size());
    }

    // A run that sent nothing leaves an older file as it was, also after an aborted document.
    void pdfRunWithoutPagesKeepsTarget()
    {
        QString folder;
        const QString pdf = pdfCase(folder, OlderFile::There);
        PrinterDevice printer;
        printer.setScaleMode(1);
        printer.print(QStringLiteral("Dropped"));
        printer.killDoc();
        printer.endDoc(); // nothing built: nothing sent
        QVERIFY(olderFileKept(pdf));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    }

    // Each page of a PDF run is written once, when it is sent: a later page end writes none of
    // the earlier pages again and keeps none of them. The older file stays whole until the run
    // ends, and then the run's file takes its place.
    void pdfPagesWrittenOnce()
    {
        QString folder;
        const QString pdf = pdfCase(folder, OlderFile::There);
        PrinterDevice printer;
        printer.setScaleMode(1);
        // Noise does not compress: the first page's picture is most of the file's bytes.
        const QImage noise = noisePicture(300, 7);
        constexpr int Pages = 20;
        const qint64 before = ProcessIoValue("wchar:");
        QVERIFY(before >= 0);
        printer.paintPicture(noise, 1440, 2880, 2880, 2880);
        sendDocuments(printer, Pages);
        const qint64 written = ProcessIoValue("wchar:") - before;
        QVERIFY(olderFileKept(pdf));
        printer.finishRun();

        const qint64 size = QFileInfo(pdf).size();
        QVERIFY2(size > 80000, qPrintable(QString::number(size)));
        // Written once over the run: about the file's size, not the picture once per page end.
        QVERIFY2(written < size * 5 / 4, qPrintable(QStringLiteral("%1 bytes written for a file of %2").arg(written).arg(size)));
        QCOMPARE(ReadPdfInfo(pdf).pages, Pages);
        QCOMPARE(PdfPictures(pdf).size(), 1);
        const QString text = PdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("Page number 1")) && text.contains(QStringLiteral("Page number 20")));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
        // A new run replaces the file whole again.
        sendDocuments(printer, 1);
        printer.finishRun();
        QCOMPARE(ReadPdfInfo(pdf).pages, 1);
    }

    // Pages are written off the calling thread, in the order sent. A page the disk refuses
    // (here: past the largest file the process may write) is told once, by a later page end or
    // by the run's end, waited for or not; the run then ends without its file, the older file
    // stays whole and nothing is left beside it.
    void refusedPageIsToldOnce_data()
    {
        QTest::addColumn<bool>("waitForTheEnd");
        QTest::newRow("run ended and waited for") << true;
        QTest::newRow("run ended without waiting") << false;
    }
    void refusedPageIsToldOnce()
    {
        QFETCH(bool, waitForTheEnd);
        QString folder;
        const QString pdf = pdfCase(folder, OlderFile::There);
        PrinterDevice printer;
        printer.setScaleMode(1);
        QStringList told;
        QList<bool> onCallingThread;
        PrinterDevice::setPageWatch([&onCallingThread, caller = QThread::currentThread()] {
            onCallingThread << (QThread::currentThread() == caller);
        });
        {
            FileSizeCap cap(64 * 1024);
            QVERIFY(cap.ok());
            sendDocuments(printer, 1);
            // A megabyte of noise: past the cap however it is compressed.
            printer.paintPicture(noisePicture(600, 11), 1440, 2880, 2880, 2880);
            try {
                printer.endDoc();
                for (int n = 0; n < 3 && told.isEmpty(); ++n)
                    sendDocuments(printer, 1);
            } catch (const PrinterError &e) {
                told << QString::fromStdString(e.what());
            }
            if (waitForTheEnd) {
                try {
                    printer.finishRun();
                } catch (const PrinterError &e) {
                    told << QString::fromStdString(e.what());
                }
            } else {
                QObject context;
                bool ended = false;
                printer.finishRunLater(&context, [&](const QString &error) {
                    ended = true;
                    if (!error.isEmpty())
                        told << error;
                });
                QTRY_VERIFY(ended);
            }
        }
        PrinterDevice::setPageWatch({});
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("could not be written")), qPrintable(told.first()));
        QVERIFY(!onCallingThread.isEmpty());
        QVERIFY(!onCallingThread.contains(true));
        QVERIFY(olderFileKept(pdf));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
    }

    // A run ended without waiting puts its file in place and tells so on the calling thread,
    // once; one whose asker has gone meanwhile still puts its file in place and tells nobody.
    void runEndedWithoutWaiting()
    {
        QString folder;
        const QString pdf = pdfCase(folder);
        PrinterDevice printer;
        printer.setScaleMode(1);
        sendDocuments(printer, 3);
        QStringList told;
        QObject context;
        printer.finishRunLater(&context, [&told](const QString &error) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            told << error;
        });
        QTRY_COMPARE(told, QStringList{QString()});
        QCOMPARE(ReadPdfInfo(pdf).pages, 3);

        sendDocuments(printer, 2);
        auto gone = std::make_unique<QObject>();
        bool called = false;
        printer.finishRunLater(gone.get(), [&called](const QString &) { called = true; });
        gone.reset();
        QTRY_COMPARE(ReadPdfInfo(pdf).pages, 2);
        QCoreApplication::processEvents();
        QVERIFY(!called);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("out.pdf")});
    }

    // A line is placed by its top-left corner in twips from the printable area's corner, in
    // the font asked for; the point then moves one line down to the left edge.
    void lineAtItsTopLeftCorner()
    {
        QString folder;
        const QString pdf = pdfCase(folder);
        PrinterDevice printer;
        printer.setScaleMode(1);
        printer.setFontName(QStringLiteral("Arial"));
        printer.setFontSize(10);
        const double lineHeight = printer.textHeight(QStringLiteral("A"));
        QVERIFY2(lineHeight > 10 * 20 && lineHeight < 13 * 20, qPrintable(QString::number(lineHeight)));
        QVERIFY(printer.textWidth(QStringLiteral("WWWW")) > 2 * printer.textWidth(QStringLiteral("iiii")));
        printer.setCurrentX(1440);
        printer.setCurrentY(1440);
        printer.print(QStringLiteral("Holiday in Brittany"));
        QCOMPARE(printer.currentX(), 0.0);
        QCOMPARE(printer.currentY(), 1440 + lineHeight);
        printer.endDoc();
        printer.finishRun();

        QVERIFY(PdfText(pdf).contains(QStringLiteral("Holiday in Brittany")));
        const QImage page = PdfPageImage(pdf, 1, 72);
        QVERIFY(!page.isNull());
        const QRect ink = inkBounds(page);
        // The printable corner lies a quarter inch (18 points) in from the page's corner.
        QVERIFY2(ink.left() >= 18 + 72 && ink.left() <= 18 + 72 + 3, qPrintable(QString::number(ink.left())));
        QVERIFY2(ink.top() >= 18 + 72 && ink.top() <= 18 + 72 + 6, qPrintable(QString::number(ink.top())));
        QVERIFY(ink.bottom() <= 18 + 72 + lineHeight / 20);
    }

    // A box is an outline; a picture fills its rectangle and keeps its pixels in the file.
    void boxAndPicture()
    {
        QString folder;
        const QString pdf = pdfCase(folder);
        PrinterDevice printer;
        printer.setScaleMode(1);
        printer.setCurrentX(1440);
        printer.setCurrentY(1440);
        printer.box(2880, 2880);
        QCOMPARE(printer.currentX(), 2880.0);
        QImage red(40, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        printer.paintPicture(red, 4320, 1440, 1440, 720);
        printer.endDoc();
        printer.finishRun();

        const QList<PdfPicture> pictures = PdfPictures(pdf);
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.first().width, 40);
        QCOMPARE(pictures.first().height, 30);
        const QImage page = PdfPageImage(pdf, 1, 72);
        const int corner = 18;
        // The top edge of the box, one printer dot thin, darkens its row; inside stays white.
        int edge = 255;
        for (int y = corner + 71; y <= corner + 73; ++y)
            edge = qMin(edge, qGray(page.pixel(corner + 108, y)));
        QVERIFY2(edge < 230, qPrintable(QString::number(edge)));
        QCOMPARE(page.pixel(corner + 108, corner + 108), qRgb(255, 255, 255));
        const QColor inPicture = page.pixelColor(corner + 252, corner + 90);
        QVERIFY(inPicture.red() > 200 && inPicture.green() < 60);
    }

    // A document that cannot be sent raises an error and sends nothing of it.
    void sendFailureRaises_data()
    {
        QTest::addColumn<Target>("target");
        QTest::newRow("pdf folder missing") << Target::PdfFile;
        QTest::newRow("printer refuses the job") << Target::StandIn;
    }
    void sendFailureRaises()
    {
        QFETCH(Target, target);
        const QString folder = caseFolder();
        std::unique_ptr<TestPrinter> standIn;
        if (target == Target::PdfFile)
            qputenv("MNEMORA_PRINT_PDF", QDir(folder).filePath(QStringLiteral("missing/out.pdf")).toLocal8Bit());
        else
            standIn = std::make_unique<TestPrinter>(folder, true);
        PrinterDevice printer;
        printer.setScaleMode(1);
        printer.print(QStringLiteral("Lost"));
        QVERIFY_THROWS_EXCEPTION(PrinterError, printer.endDoc());
        QVERIFY(!printer.documentOpen());
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // The fonts the pages name print with their metric twins on every machine.
    void fontTwins_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("printed");
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
        QTest::newRow("Comic Sans MS") << "Comic Sans MS" << "Comic Neue";
    }
    void fontTwins()
    {
        QFETCH(QString, asked);
        QFETCH(QString, printed);
        QCOMPARE(QFontInfo(QFont(asked, 16)).family(), printed);
    }

    // Without a printer: setting the scale fails, the orientation stays, printing fails.
    void noPrinter()
    {
        PrinterDevice printer;
        QVERIFY(!printer.hasPrinter());
        QCOMPARE(printer.output(), PrinterDevice::Output::None);
        QVERIFY_THROWS_EXCEPTION(PrinterError, printer.setScaleMode(1));
        printer.setOrientation(2);
        QCOMPARE(printer.orientation(), 1);
        QCOMPARE(printer.scaleWidth(), 0.0);
        QVERIFY_THROWS_EXCEPTION(PrinterError, printer.print(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(PrinterError, printer.paintPicture(QImage(2, 2, QImage::Format_RGB32), 0, 0, 10, 10));
        QVERIFY_THROWS_EXCEPTION(PrinterError, printer.endDoc());
        try {
            printer.print();
        } catch (const PrinterError &error) {
            QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("No printer")));
        }
    }
};

QTEST_MAIN(TestPrinterDevice)
#include "tst_printer.moc"
