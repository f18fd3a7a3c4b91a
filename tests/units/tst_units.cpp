// Twips and pixels, the system's colour numbers, and the stored date and time read back.

#include "platform/db/Database.h"
#include "platform/base/Units.h"

#include <QTest>

// Checks the free functions that turn twips into pixels and back, blue-green-red numbers into
// QColor and back, and dates and times into their stored form and back. A slot ending in _data
// fills rows of input and expected result, and Qt Test calls the slot of the same name once for
// each row. The unit conversions share one global, TwipsPerPixel, which a caller bypasses by
// passing a ratio. Some tests write that global, so init() clears it before each run and no row
// depends on the one before it.
class TestUnits : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void twipsPerPixelForDpi_data();
    void twipsPerPixelForDpi();
    void twipsToPixels_data();
    void twipsToPixels();
    void pixelsToTwips_data();
    void pixelsToTwips();
    void unmeasuredRatioIsFifteen();
    void twipRects_data();
    void twipRects();

    void bgrColours_data();
    void bgrColours();

    void storedDateTime_data();
    void storedDateTime();
    void storedTexts_data();
    void storedTexts();
};

void TestUnits::init()
{
    // Qt Test calls init() before each data row, not only once per slot. Without the reset, a
    // ratio left by an earlier row, say 12, would still be there in unmeasuredRatioIsFifteen(),
    // which needs 0.
    TwipsPerPixel = 0;
}

void TestUnits::twipsPerPixelForDpi_data()
{
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<float>("ratio");
    // A twip is 1/1440 of an inch, so the ratio is 1440 / dpi: 1440 / 96 = 15 and 1440 / 120 = 12.
    QTest::newRow("96 DPI") << qreal(96) << 15.0f;
    QTest::newRow("120 DPI") << qreal(120) << 12.0f;
    QTest::newRow("144 DPI") << qreal(144) << 10.0f;
    // A resolution of 0 would divide by zero in that formula; the expected answer is the ratio of
    // 96 DPI.
    QTest::newRow("no resolution: the start value") << qreal(0) << 15.0f;
}

void TestUnits::twipsPerPixelForDpi()
{
    QFETCH(qreal, dpi);
    QFETCH(float, ratio);
    // The :: is needed: inside the class the plain name means the test slot, which takes no
    // arguments and hides the free function.
    QCOMPARE(::twipsPerPixelForDpi(dpi), ratio);
}

void TestUnits::twipsToPixels_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("an inch at 96 DPI") << 1440 << 15.0f << 96;
    QTest::newRow("an inch at 120 DPI") << 1440 << 12.0f << 120;
    QTest::newRow("the box's width at 96 DPI") << 5415 << 15.0f << 361;
    QTest::newRow("a third, down") << 1400 << 15.0f << 93;
    QTest::newRow("two thirds, up") << 1410 << 15.0f << 94;
    // Exact halves go to the even neighbour, not away from zero: 6 / 12 = 0.5 gives 0, 18 / 12 =
    // 1.5 gives 2, and 30 / 12 = 2.5 gives 2 again.
    QTest::newRow("half, to even 0") << 6 << 12.0f << 0;
    QTest::newRow("one and a half, to even 2") << 18 << 12.0f << 2;
    QTest::newRow("two and a half, to even 2") << 30 << 12.0f << 2;
    QTest::newRow("three and a half, to even 4") << 42 << 12.0f << 4;
    QTest::newRow("minus one and a half, to even -2") << -18 << 12.0f << -2;
    QTest::newRow("minus a half, to even 0") << -6 << 12.0f << 0;
    QTest::newRow("beyond 16 bits") << 2000000 << 15.0f << 133333;
}

void TestUnits::twipsToPixels()
{
    QFETCH(int, twips);
    QFETCH(float, ratio);
    QFETCH(int, pixels);
    QCOMPARE(::twipsToPixels(twips, ratio), pixels);
    // The shared ratio gives the same.
    TwipsPerPixel = ratio;
    QCOMPARE(::twipsToPixels(twips), pixels);
}

void TestUnits::pixelsToTwips_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("twips");
    QTest::newRow("96 pixels at 96 DPI") << 96 << 15.0f << 1440;
    QTest::newRow("120 pixels at 120 DPI") << 120 << 12.0f << 1440;
    QTest::newRow("100 DPI, down") << 1 << 14.4f << 14;
    QTest::newRow("100 DPI, up") << 3 << 14.4f << 43;
    // 12.5 and 3 * 12.5 = 37.5 are exact in a float, so these two rows are real ties: the first
    // goes down to 12, the second up to 38.
    QTest::newRow("half, to even 12") << 1 << 12.5f << 12;
    QTest::newRow("half, to even 38") << 3 << 12.5f << 38;
    QTest::newRow("beyond 16 bits") << 100000 << 15.0f << 1500000;
    // 2000000000 * 15 = 30000000000 does not fit an int; the result has to stop at the limit
    // instead of wrapping round.
    QTest::newRow("beyond 32 bits stops at the largest") << 2000000000 << 15.0f << 2147483647;
    // Written as a subtraction because the literal 2147483648 is too large for an int and would
    // give the expression a wider type.
    QTest::newRow("below 32 bits stops at the smallest") << -2000000000 << 15.0f << int(-2147483647 - 1);
}

void TestUnits::pixelsToTwips()
{
    QFETCH(int, pixels);
    QFETCH(float, ratio);
    QFETCH(int, twips);
    QCOMPARE(::pixelsToTwips(pixels, ratio), twips);
    TwipsPerPixel = ratio;
    QCOMPARE(::pixelsToTwips(pixels), twips);
}

void TestUnits::unmeasuredRatioIsFifteen()
{
    // Before the start procedure sets it, TwipsPerPixel is 0; the system's 15 applies.
    QCOMPARE(TwipsPerPixel, 0.0f);
    QCOMPARE(::twipsToPixels(1440), 96);
    QCOMPARE(::pixelsToTwips(96), 1440);
    // A ratio below zero counts as unmeasured too, even when it is passed in: 1440 / 15 = 96.
    QCOMPARE(::twipsToPixels(1440, -1.0f), 96);
}

void TestUnits::twipRects_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QRect>("back"); // the pixel rectangle in twips again
    QTest::newRow("the box's text at 96 DPI") << 120 << 120 << 5175 << 1215 << 15.0f
                                              << QRect(8, 8, 345, 81) << QRect(120, 120, 5175, 1215);
    // Each value by itself: the right edge is not computed from the rounded left edge.
    QTest::newRow("each side rounds by itself") << 18 << 30 << 18 << 30 << 12.0f << QRect(2, 2, 2, 2)
                                                << QRect(24, 24, 24, 24);
    QTest::newRow("at 120 DPI") << 1440 << 720 << 2880 << 360 << 12.0f << QRect(120, 60, 240, 30)
                                << QRect(1440, 720, 2880, 360);
}

void TestUnits::twipRects()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, ratio);
    QFETCH(QRect, pixels);
    QFETCH(QRect, back);
    const TwipRect twips{left, top, width, height};
    // In the row where each side rounds by itself, left and width are both 18 / 12 = 1.5, so both
    // become 2. Taking the right edge first would give 36 / 12 = 3 and a width of only 1.
    QCOMPARE(::twipsToPixels(twips, ratio), pixels);
    const TwipRect again = ::pixelsToTwips(pixels, ratio);
    // Copied into a QRect so that one comparison covers the four values. The way back need not
    // restore the input: 18 twips become 2 pixels, and those become 24 twips.
    QCOMPARE(QRect(again.Left, again.Top, again.Width, again.Height), back);
    QCOMPARE(::twipsToPixels(QPoint(left, top), ratio), pixels.topLeft());
    QCOMPARE(::twipsToPixels(QSize(width, height), ratio), pixels.size());
}

void TestUnits::bgrColours_data()
{
    QTest::addColumn<int>("bgr");
    QTest::addColumn<QColor>("color");
    QTest::newRow("255 is red") << 255 << QColor(255, 0, 0);
    QTest::newRow("green") << 0x00FF00 << QColor(0, 255, 0);
    QTest::newRow("blue") << 0xFF0000 << QColor(0, 0, 255);
    QTest::newRow("black") << 0 << QColor(0, 0, 0);
    QTest::newRow("white") << 0xFFFFFF << QColor(255, 255, 255);
    // Red sits in the lowest byte: 0xFF is red 255, 0xE0 green 224 and 0xC0 blue 192, the reverse
    // of the usual RRGGBB reading.
    QTest::newRow("the message box's back") << 0x00C0E0FF << QColor(255, 224, 192);
}

void TestUnits::bgrColours()
{
    QFETCH(int, bgr);
    QFETCH(QColor, color);
    QCOMPARE(bgrToColor(bgr), color);
    QCOMPARE(colorToBgr(color), bgr);
    // A colour given another way (HSV) is the same number.
    QCOMPARE(colorToBgr(color.toHsv()), bgr);
}

void TestUnits::storedDateTime_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // The part that the value lacks is expected as an invalid QDate or QTime. QTime() is not
    // midnight, so a missing time stays distinct from 00:00:00.
    QTest::newRow("date") << QVariant(QStringLiteral("2004-03-05")) << QDate(2004, 3, 5) << QTime();
    QTest::newRow("time") << QVariant(QStringLiteral("12:30:15")) << QDate() << QTime(12, 30, 15);
    QTest::newRow("date and time") << QVariant(QStringLiteral("2004-03-05 12:30:15")) << QDate(2004, 3, 5)
                                   << QTime(12, 30, 15);
    QTest::newRow("date, T, time") << QVariant(QStringLiteral("2004-03-05T08:09:10")) << QDate(2004, 3, 5)
                                   << QTime(8, 9, 10);
    QTest::newRow("parts of a second dropped") << QVariant(QStringLiteral("12:30:15.250")) << QDate()
                                               << QTime(12, 30, 15);
    QTest::newRow("typed date") << QVariant(QDate(2010, 12, 31)) << QDate(2010, 12, 31) << QTime();
    QTest::newRow("typed date-time") << QVariant(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 58)))
                                     << QDate(2010, 12, 31) << QTime(23, 59, 58);
    QTest::newRow("NULL") << QVariant() << QDate() << QTime();
    QTest::newRow("not a date") << QVariant(QStringLiteral("soon")) << QDate() << QTime();
}

void TestUnits::storedDateTime()
{
    QFETCH(QVariant, stored);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QCOMPARE(storedDate(stored), date);
    QCOMPARE(storedTime(stored), time);
    // What the access layer stores reads back as itself.
    if (date.isValid())
        QCOMPARE(storedDate(toStoredValue(date)), date);
    if (time.isValid())
        QCOMPARE(storedTime(toStoredValue(time)), time);
}

void TestUnits::storedTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("date") << QVariant(QDate(2026, 12, 14)) << QVariant(QStringLiteral("2026-12-14"));
    QTest::newRow("first day of the era") << QVariant(QDate(1, 1, 1)) << QVariant(QStringLiteral("0001-01-01"));
    QTest::newRow("year before 1000") << QVariant(QDate(999, 5, 6)) << QVariant(QStringLiteral("0999-05-06"));
    QTest::newRow("last four-digit day") << QVariant(QDate(9999, 12, 31)) << QVariant(QStringLiteral("9999-12-31"));
    // Five digits break the fixed width: as text, 12345-06-07 sorts before 9999-12-31. The
    // expected text is left to Qt's own formatting.
    QTest::newRow("five-digit year") << QVariant(QDate(12345, 6, 7))
                                     << QVariant(QDate(12345, 6, 7).toString(QStringLiteral("yyyy-MM-dd")));
    QTest::newRow("invalid date") << QVariant(QDate()) << QVariant();
    QTest::newRow("midnight") << QVariant(QTime(0, 0, 0)) << QVariant(QStringLiteral("00:00:00"));
    QTest::newRow("milliseconds dropped") << QVariant(QTime(23, 59, 59, 999)) << QVariant(QStringLiteral("23:59:59"));
    QTest::newRow("invalid time") << QVariant(QTime()) << QVariant();
}

// Dates and times are stored as fixed-width texts, so that they sort as they fall.
void TestUnits::storedTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    const QVariant got = toStoredValue(value);
    // Validity is compared first because toString() of an invalid QVariant is an empty string; the
    // text alone could not tell NULL from an empty text.
    QCOMPARE(got.isValid(), stored.isValid());
    if (stored.isValid())
        QCOMPARE(got.toString(), stored.toString());
}

QTEST_MAIN(TestUnits)
#include "tst_units.moc"
