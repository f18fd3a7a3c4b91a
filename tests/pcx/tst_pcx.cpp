// PCX and DCX pictures: our files read by ImageMagick's convert and convert's files read by our
// reader give the original pixels; damaged files read as no picture and show the error picture
// in a display cell.

#include "ProcessStatus.h"
#include "AlbumFixture.h"
#include "FormTesting.h"

#include "runtime/Global.h"
#include "runtime/PhotoSlot.h"
#include "platform/picture/PcxFormat.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/picture/PlainImage.h"
#include "viewer/CellDisplay.h"
#include "viewer/PhotoInfo.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Neighbours in a row differ by 37 modulo 256, so no two are equal and the encoder finds no runs.
// Values such as 222 at x = 6, y = 0 have both top bits set and need a run of one in PCX.
// scanLine() is asked for every row because Qt pads rows to four bytes: 17 pixels take 20.
QImage greyImage(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar((x * 37 + y * 11) % 256);
    return image;
}

// Takes 1 to 256 colours; 0 would divide by zero. The blue part, 255 - i, makes every table entry
// different, so a wrong index shows as a wrong colour. At 33 x 20 the highest index is 32 + 3 * 19
// = 89, so a full table of 256 is stored though only its first 90 entries are used.
QImage paletteImage(int w, int h, int colours)
{
    QImage image(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table << qRgb((i * 53) % 256, (i * 97 + 30) % 256, 255 - i);
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar((x + 3 * y) % colours);
    return image;
}

// Red grows to the right, green downwards, and blue is x * y modulo 256, so swapped axes or colour
// planes show up. qMax keeps a width or height of 1 from dividing by zero: the 1 x 1 picture is
// one black pixel.
QImage rgbImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), (x * y) % 256));
    return image;
}

// 130 pixels of one value (more than two runs of 63), then values at and above 0xC0.
QImage runsImage()
{
    // The long stretch needs runs of 63, 63 and 4. Its value 0xC5 looks like a run count itself,
    // as do the ten after it (0xC0 to 0xC9 in the first row, 0xC1 to 0xCA in the second), so each
    // must be written behind a count even when it stands alone.
    QImage image(140, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 140; ++x)
            image.scanLine(y)[x] = uchar(x < 130 ? 0xC5 : 0xC0 + x - 130 + y);
    return image;
}

// Pixel by pixel, as colours.
bool samePixels(const QImage &a, const QImage &b, QString &why)
{
    // A picture that could not be read is null and has size 0 x 0, so it fails here against any
    // real original.
    if (a.size() != b.size()) {
        why = QStringLiteral("size %1x%2 vs %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return false;
    }
    // pixel() looks up palettes and grey levels, so pictures of different formats can be compared,
    // and QColor drops the alpha. The reason is written only for the first difference.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (QColor(a.pixel(x, y)).rgb() != QColor(b.pixel(x, y)).rgb()) {
                why = QStringLiteral("pixel %1,%2: %3 vs %4")
                          .arg(x).arg(y).arg(a.pixel(x, y), 0, 16).arg(b.pixel(x, y), 0, 16);
                return false;
            }
    return true;
}

QString convertProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

// Output receives what convert wrote to its error stream, on success too. A program that cannot be
// started ends in the same branch as one that runs longer than a minute. A crash counts as failure
// whatever the exit code.
bool runConvert(const QStringList &arguments, QString &output)
{
    QProcess convert;
    convert.start(convertProgram(), arguments);
    if (!convert.waitForFinished(60000)) {
        output = QStringLiteral("convert did not finish");
        return false;
    }
    output = QString::fromLocal8Bit(convert.readAllStandardError());
    return convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
}

// A valid 8-bit PCX of side x side pixels in few bytes: every line two colours in runs, the
// palette at the end. 30000 x 30000 is about 28 MB on disk and 900 MB of pixels.
QByteArray bigPcx(int side)
{
    QByteArray header(128, '\0');
    header[0] = char(0x0A);
    header[1] = char(5);
    header[2] = char(1);
    header[3] = char(8);
    // PCX stores its 16-bit numbers low byte first: 29999, which is 0x752F, becomes 2F 75.
    const auto put16 = [&header](int at, int v) {
        header[at] = char(v & 0xff);
        header[at + 1] = char((v >> 8) & 0xff);
    };
    // The header holds the last column and row, not the width and height, so 30000 is written as
    // 29999; the first column and row stay 0.
    put16(8, side - 1);
    put16(10, side - 1);
    put16(12, 72);
    put16(14, 72);
    header[65] = char(1);
    // Lines are padded to an even number of bytes: a side of 5 gives 6, 30000 stays as it is.
    const int perLine = side + side % 2;
    put16(66, perLine);
    QByteArray line;
    // For 30000 this makes 476 runs of 63 and one of 12, two bytes each, so 954 bytes a line. The
    // colours alternate from 2, and since every line is the same, the picture is vertical stripes.
    for (int left = perLine, n = 0; left > 0; ++n) {
        const int run = std::min(left, 63);
        line.append(char(0xC0 | run));
        line.append(char(n % 2 ? 1 : 2));
        left -= run;
    }
    QByteArray coded = header;
    // Reserved in one go so that 30000 appends do not keep moving the data. The 769 bytes at the
    // end are the palette's marker and 256 entries of three bytes.
    coded.reserve(128 + qsizetype(line.size()) * side + 769);
    for (int y = 0; y < side; ++y)
        coded += line;
    coded.append(char(0x0C));
    // Entry 1 is a strong red and entry 2 a strong green, the rest are dark. The memory test
    // relies on this to tell a drawn picture from an empty one.
    for (int i = 0; i < 256; ++i) {
        coded.append(char(i == 1 ? 200 : 10));
        coded.append(char(i == 2 ? 200 : 10));
        coded.append(char(40));
    }
    return coded;
}

// A PNG whose header claims side x side pixels, with hardly any data behind it.
QByteArray bigPngHeader(int side)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // PNG numbers go high byte first: 30000 becomes 00 00 75 30.
    const auto be32 = [](QByteArray &to, quint32 v) {
        for (int i = 3; i >= 0; --i)
            to.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray ihdr("IHDR");
    be32(ihdr, quint32(side));
    be32(ihdr, quint32(side));
    ihdr.append(char(8)); // 8 bits
    ihdr.append(char(6)); // RGBA
    ihdr.append(3, '\0');
    // The length counts the 13 data bytes only, not the four letters of the chunk's name.
    be32(png, 13);
    png += ihdr;
    // The chunk's CRC-32 covers name and data but not the length. It has to be right, or a reader
    // could reject the header as damaged before the claimed size matters.
    quint32 crc = 0xffffffffu;
    for (const char c : ihdr) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    be32(png, crc ^ 0xffffffffu);
    return png;
}

// On Linux, writing 5 there sets the process's peak memory back to its present use. Where this
// fails the result is false and the caller leaves out its memory check.
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// Writing and reading are each checked against convert, not only against each other, since an
// error made the same way in both would cancel out. The remaining tests feed the decoder spoilt
// bytes and follow files into a display cell.
class TestPcx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before any test, as QImageReader and QImageWriter find the format only once it
        // is installed. A failure in this function stops the whole run, so a missing convert is
        // reported once.
        InstallPcxFormat();
        QVERIFY2(!convertProgram().isEmpty(), "ImageMagick's convert is needed (scripts/setup.sh installs it)");
    }

    void init() { ResetForTest(); }

    // One table for both directions. An odd width such as 3 needs a padding byte in each line,
    // which must not appear as a pixel.
    void pictures_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("1x1") << rgbImage(1, 1);
        QTest::newRow("3x2 odd width") << rgbImage(3, 2);
        QTest::newRow("130-pixel run, values >= 0xC0") << runsImage();
        QTest::newRow("8-bit grey") << greyImage(17, 9);
        QTest::newRow("256 colours") << paletteImage(33, 20, 256);
        QTest::newRow("24-bit gradient") << rgbImage(64, 48);
    }

    // Ours written, convert reads: as PNG its pixels are the original's.
    void oursReadByConvert_data() { pictures_data(); }
    void oursReadByConvert()
    {
        QFETCH(QImage, picture);
        QTemporaryDir dir;
        for (const char *type : {"pcx", "dcx"}) {
            const QString coded = dir.filePath(QStringLiteral("ours.") + QLatin1String(type));
            const QString back = dir.filePath(QStringLiteral("back-") + QLatin1String(type) + QStringLiteral(".png"));
            QImageWriter writer(coded, type);
            QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
            QString output;
            // "[0]" takes the first page, and "PNG24:" makes convert write plain RGB even for grey
            // or palette pictures.
            QVERIFY2(runConvert({coded + QStringLiteral("[0]"), QStringLiteral("PNG24:") + back}, output),
                     qPrintable(output));
            QString why;
            QVERIFY2(samePixels(QImage(back), picture, why), qPrintable(QLatin1String(type) + u' ' + why));
        }
    }

    // convert writes, ours reads: the same pixels, and a two-page DCX gives both pages.
    void convertsReadByOurs_data() { pictures_data(); }
    void convertsReadByOurs()
    {
        QFETCH(QImage, picture);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.png"));
        QVERIFY(picture.save(source));
        const QString second = dir.filePath(QStringLiteral("second.png"));
        // Its size, 5 x 4, differs from every picture in the table, so a reader that gave the
        // first page twice would fail on the size alone.
        const QImage secondPicture = rgbImage(5, 4);
        QVERIFY(secondPicture.save(second));
        const QString pcx = dir.filePath(QStringLiteral("theirs.pcx"));
        const QString dcx = dir.filePath(QStringLiteral("theirs.dcx"));
        QString output;
        QVERIFY2(runConvert({source, pcx}, output), qPrintable(output));
        // Two inputs and one DCX output make convert write a file of two pages.
        QVERIFY2(runConvert({source, second, dcx}, output), qPrintable(output));

        QImageReader single(pcx);
        const QImage read = single.read();
        QVERIFY2(!read.isNull(), qPrintable(single.errorString()));
        QString why;
        QVERIFY2(samePixels(read, picture, why), qPrintable(why));

        QImageReader pages(dcx);
        QCOMPARE(pages.imageCount(), 2);
        QVERIFY2(samePixels(pages.read(), picture, why), qPrintable(why));
        // The first read has to leave the reader on page one, so that this step reaches the
        // second.
        QVERIFY(pages.jumpToNextImage());
        QVERIFY2(samePixels(pages.read(), secondPicture, why), qPrintable(why));
    }

    void damagedFilesReadAsNothing_data()
    {
        QTest::addColumn<int>("keep"); // bytes kept of a good file; -1 = bytes spoilt instead
        QTest::newRow("header only") << 128;
        QTest::newRow("half the lines") << 0;
        QTest::newRow("short header") << 60;
        QTest::newRow("impossible line length") << -1;
        QTest::newRow("huge picture, little data") << -2;
    }

    void damagedFilesReadAsNothing()
    {
        QFETCH(int, keep);
        QByteArray coded = Pcx::encodePcx(rgbImage(40, 30));
        // A positive value is the length kept: 128 is just the header, 60 ends inside it. Zero
        // halves the file, and the negative values keep the length but spoil header fields.
        if (keep > 0)
            coded.truncate(keep);
        else if (keep == 0)
            coded.truncate(coded.size() / 2);
        else if (keep == -1)
            coded[66] = coded[67] = 0; // bytes per line 0
        else
        {
            coded[8] = coded[10] = char(0x7f); // 32640 x 32640, lines long enough for it
            coded[9] = coded[11] = char(0x7f);
            // 0x7FFF is 32767 bytes a line, enough for 32640 pixels, so the header agrees with
            // itself and only the missing data gives the file away. It claims over a thousand
            // million pixels.
            coded[66] = char(0xff);
            coded[67] = char(0x7f);
        }
        // The decoder is asked directly first, then through QImageReader, the way other code
        // reaches it.
        QCOMPARE(Pcx::decodePcx(coded).isNull(), true);
        QBuffer buffer(&coded);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "pcx");
        QVERIFY(reader.read().isNull());
    }

    // Spoilt bytes anywhere (most in the header) never take the reader outside its data: every
    // result is a picture of the header's size or no picture.
    void spoiltBytesAreBounded()
    {
        const QByteArray good = Pcx::encodePcx(paletteImage(37, 21, 200));
        const QByteArray goodRgb = Pcx::encodePcx(rgbImage(19, 7));
        // A fixed seed gives the same 2000 files in every run, so a failing round can be repeated.
        QRandomGenerator random(20261214);
        for (int round = 0; round < 2000; ++round) {
            QByteArray coded = round % 2 ? good : goodRgb;
            const int flips = 1 + random.bounded(6);
            for (int i = 0; i < flips; ++i) {
                // Three times in four the byte lies in the 128-byte header, otherwise anywhere in
                // the file.
                const int at = random.bounded(4) ? random.bounded(128) : random.bounded(int(coded.size()));
                coded[at] = char(random.bounded(256));
            }
            // One file in three is also cut, to any length from 0 to one byte less than it had, so
            // empty input occurs as well.
            if (random.bounded(3) == 0)
                coded.truncate(random.bounded(int(coded.size())));
            const QImage image = Pcx::decodePcx(coded);
            if (!image.isNull()) {
                QVERIFY(image.width() <= 32768 && image.height() <= 32768);
                QVERIFY(image.width() > 0 && image.height() > 0);
            }
        }
    }

    void damagedContainer()
    {
        QByteArray coded = Pcx::encodeDcx({rgbImage(4, 4)});
        // The whole file must list its page first, or the empty list after the cut would prove
        // nothing.
        QVERIFY(!Pcx::dcxPageOffsets(coded).isEmpty());
        coded.truncate(4200); // the page's offset now lies past the end
        QVERIFY(Pcx::dcxPageOffsets(coded).isEmpty());
    }

    // In a display cell a truncated PCX shows the error picture, a whole one itself.
    void cellShowsPcxOrErrorPicture()
    {
        AlbumFixture album;
        QVERIFY2(album.ok(), qPrintable(album.error()));
        // The picture a cell falls back to has to exist in the album, or the damaged file would
        // have nothing to show.
        album.writePicture(QStringLiteral("error.jpg"));
        QByteArray whole = Pcx::encodePcx(rgbImage(30, 20));
        QFile good(album.path(QStringLiteral("good.pcx")));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(whole);
        good.close();
        QFile bad(album.path(QStringLiteral("bad.pcx")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(whole.left(whole.size() / 2));
        bad.close();

        QWidget window;
        window.resize(400, 300);
        PhotoSlot slot;
        // The views are children of the window, which deletes them.
        slot.ImageView = new ImageView(&window);
        slot.PlainImage = new PlainImage(&window);
        slot.MediaView = new MediaView(&window);
        slot.Folder = album.dir() + QStringLiteral("/");
        slot.FitMode = 1;
        slot.CellWidth = 3000;
        slot.CellHeight = 2000;
        window.show();
        // Both files go through the same slot, the good one first, so the error picture must also
        // replace a picture already shown.
        for (const auto &[name, error] : {std::pair{QStringLiteral("good.pcx"), false},
                                          std::pair{QStringLiteral("bad.pcx"), true}}) {
            slot.PicName = name;
            ShowCellFile(slot);
            QCOMPARE(slot.ImageView->fileName().endsWith(QLatin1String("error.jpg")), error);
            if (!error)
                QCOMPARE(slot.ImageView->pixelSize(), QSize(30, 20));
        }
    }
    // Reading a PCX's size decodes nothing; a scaled size is read straight at that size, with
    // the picture's own look.
    void sizeAndScaledRead()
    {
        const QImage original = rgbImage(400, 300);
        QByteArray coded = Pcx::encodePcx(original);
        QBuffer buffer(&coded);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "pcx");
        QVERIFY(reader.supportsOption(QImageIOHandler::Size));
        // Asked before any read, so the size has to come without the picture having been
        // requested.
        QCOMPARE(reader.size(), QSize(400, 300));
        QVERIFY(reader.supportsOption(QImageIOHandler::ScaledSize));
        reader.setScaledSize(QSize(100, 75));
        const QImage small = reader.read();
        QCOMPARE(small.size(), QSize(100, 75));
        const QImage expected = original.scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Three points are compared with a tolerance of 12, because two ways of scaling round
        // differently. Blue is left out: it wraps around at 256, so averaging neighbours gives
        // values that depend heavily on the method.
        for (const QPoint p : {QPoint(10, 10), QPoint(50, 37), QPoint(90, 65)}) {
            const QColor a = small.pixelColor(p), b = expected.pixelColor(p);
            QVERIFY2(qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12,
                     qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));
        }
    }

    // A valid 30000 x 30000 PCX (28 MB on disk) and a PNG whose header claims as much: shown
    // in a cell, the process stays far from the pictures' full size, the window's thread
    // decodes nothing, and the PNG, too big to decode, shows the error picture and says so.
    void bigPicturesBoundedMemory_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("PCX, read small") << QStringLiteral("big.pcx") << true;
        QTest::newRow("PNG, refused") << QStringLiteral("big.png") << false;
    }

    void bigPicturesBoundedMemory()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        AlbumFixture album;
        QVERIFY2(album.ok(), qPrintable(album.error()));
        album.writePicture(QStringLiteral("error.jpg"));
        {
            // The inner block closes the file, so all of its bytes are written before the cell
            // reads it.
            QFile file(album.path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(name.endsWith(QLatin1String(".pcx")) ? bigPcx(30000) : bigPngHeader(30000)) > 0);
        }
        QWidget window;
        window.resize(400, 300);
        PhotoSlot slot;
        slot.ImageView = new ImageView(&window);
        slot.PlainImage = new PlainImage(&window);
        slot.MediaView = new MediaView(&window);
        slot.Folder = album.dir() + QStringLiteral("/");
        slot.FitMode = 1;
        slot.CellWidth = 3000;
        slot.CellHeight = 2000;
        slot.PicName = name;
        window.show();

        const bool measured = resetPeakMemory();
        // Taken after the peak was reset and before the cell is filled, so the difference below is
        // what showing this file cost.
        const qint64 before = ProcessStatusValue("VmRSS:");
        const int uiDecodes = PictureDecoder::uiThreadDecodes();
        ShowCellFile(slot);
        // Checked before the event loop runs again: the call itself may not have decoded on the
        // window's thread.
        QCOMPARE(PictureDecoder::uiThreadDecodes(), uiDecodes);
        // The header comes on a worker, then the decode.
        QTRY_VERIFY_WITH_TIMEOUT(!slot.ImageView->loading() && !slot.ImageView->decodePending(), 60000);
        // Read before the window is grabbed further down, so that drawing does not count.
        const qint64 peak = ProcessStatusValue("VmHWM:");
        // The two sides must differ: a shown picture must not end in error.jpg, a refused one
        // must. The text check on the info line works the same way.
        QVERIFY2(slot.ImageView->fileName().endsWith(QLatin1String("error.jpg")) != shown,
                 qPrintable(slot.ImageView->property(CannotShowReason).toString()));
        // The info line tells a picture shown from one that cannot be.
        QLineEdit info;
        ShowPhotoInfo(slot, AlbumView, CellRow(), nullptr, &info);
        QVERIFY2(info.text().contains(QLatin1String("Cannot be shown")) != shown, qPrintable(info.text()));
        if (shown)
            QVERIFY2(info.text().contains(QLatin1String("(30000 x")), qPrintable(info.text()));
        if (shown) {
            // The size reported is the file's own, though the picture was read much smaller.
            QCOMPARE(slot.ImageView->pixelSize(), QSize(30000, 30000));
            const QImage frame = slot.ImageView->grab().toImage();
            const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
            // A stripe has 200 in red or green, and an even blend of both about 105 in each, while
            // the unused palette entries have 10. Above 60 in either therefore means the stripes
            // were drawn.
            QVERIFY2(middle.red() > 60 || middle.green() > 60, qPrintable(middle.name()));
        }
        if (measured) {
            qInfo("peak memory rose by %lld kB", peak - before);
            // Values are in kB, so the limit is 200 MB, against about 900 MB for the PCX's pixels
            // at full size.
            QVERIFY2(peak - before < 200 * 1024, qPrintable(QString::number(peak - before)));
        }
    }
};

QTEST_MAIN(TestPcx)
#include "tst_pcx.moc"
