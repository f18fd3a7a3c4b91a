// The printed page's geometry by tables: the grid, the cells and their order, the printed size
// and place of a picture with its notes band, the header's place and the notes' line rule.

#include "platform/devices/PrinterDevice.h"
#include "print_help/PrintLayout.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PrintLayout;

namespace {

// A fixed-width measure: 100 twips a character.
double fixedWidth(const QString &text)
{
    // The width is linear in the character count, so breaks can be checked by hand: a width of 350
    // holds three characters (300) and the fourth (400) overflows. The same function is handed to
    // BreakNotes and LayOutNotes.
    return 100.0 * text.size();
}

// Half a twip either way, bounds included, absorbs float rounding when the tables' values are
// halves or come from divisions.
bool near(double a, double b)
{
    return qAbs(a - b) <= 0.5;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once for each row made by
// the slot of the same name with _data added. The layout slots work on plain numbers; only the
// last one needs a printer device.
class TestPrintLayout : public QObject
{
    Q_OBJECT

private slots:
    void grid_data();
    void grid();
    void picture_data();
    void picture();
    void breakNotes_data();
    void breakNotes();
    void notesPlaces_data();
    void notesPlaces();
    void headerX_data();
    void headerX();
    void printHeaderOnPrinter();
};

// Every expected cell here with a margin of 120 follows one rule: extent less (n + 2) times 120,
// divided by n, with the next cell 120 further on. For two columns on 11500 that is (11500 - 480)
// / 2 = 5510, and the second column starts at 120 + 5510 + 120 = 5750.
void TestPrintLayout::grid_data()
{
    // Each value streamed into a row must have exactly the type of its column, in column order,
    // and QFETCH must name that type again. Hence the f suffixes on the numbers below.
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<bool>("binding");
    QTest::addColumn<int>("header");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("thumbStep");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("topToBottom");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QRectF>("cell"); // the slot's cell

    // Binding and header push the start of the cells inwards, not their far edges: 6090 + 5170 =
    // 11260 and 8760 + 7440 = 16200, the same edges as in the one-photo row.
    QTest::newRow("4 photos, binding, header") << 11500.f << 16440.f << true << 400 << 4 << 1 << 1 << false << 3
                                               << 2 << 2 << QRectF(6090, 8760, 5170, 7440);
    // This row and the next pin rounding of a half to the even number: (4140 - 240) / 1560 = 2.5
    // gives 2 columns, while (5700 - 240) / 1560 = 3.5 gives 4. Rounding halves up would give 3
    // here.
    QTest::newRow("thumbnails 4140 wide: 2.5 -> 2") << 4140.f << 16440.f << false << 0 << -1 << 1 << 1 << false << 0
                                                    << 2 << 10 << QRectF(120, 120, 1830, 1500);
    QTest::newRow("thumbnails 5700 wide: 3.5 -> 4") << 5700.f << 16440.f << false << 0 << -1 << 1 << 1 << false << 0
                                                    << 4 << 10 << QRectF(120, 120, 1245, 1500);
    QTest::newRow("3 inch thumbnails on 11000") << 11000.f << 16440.f << false << 0 << -1 << 5 << 1 << false << 1
                                                << 2 << 4 << QRectF(5500, 120, 5260, 3930);
    // Slot 3 counted from 0 goes down a column of three first, so it opens the second column at
    // its top (5750, 120). Counted across, it would be in the second row.
    QTest::newRow("6 portrait, top to bottom, 4th picture") << 11500.f << 16440.f << false << 0 << 6 << 1 << 1 << true
                                                            << 3 << 2 << 3
                                                            << QRectF(5750, 120, 5510, 5280);
    // Counted across, slot 5 is column 1, row 1: x is 120 + 3930 + 120 = 4170 and y is 120 + 5510
    // + 120 = 5750.
    QTest::newRow("8 landscape: 4 across") << 16440.f << 11500.f << false << 0 << 8 << 1 << 2 << false << 5
                                           << 4 << 2 << QRectF(4170, 5750, 3930, 5510);
    QTest::newRow("2 top to bottom") << 16440.f << 11500.f << false << 0 << 2 << 1 << 2 << true << 1
                                     << 1 << 2 << QRectF(120, 5750, 16080, 5510);
    QTest::newRow("1 photo") << 11500.f << 16440.f << false << 0 << 1 << 1 << 1 << false << 0
                             << 1 << 1 << QRectF(120, 120, 11140, 16080);
}

void TestPrintLayout::grid()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(bool, binding);
    QFETCH(int, header);
    QFETCH(int, perSheet);
    QFETCH(int, thumbStep);
    QFETCH(int, orientation);
    QFETCH(bool, topToBottom);
    QFETCH(int, slot);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(QRectF, cell);

    GridInput in;
    in.scaleWidth = width;
    in.scaleHeight = height;
    in.margin = Margin(binding);
    in.header = qint16(header);
    in.photosPerSheet = qint16(perSheet);
    in.thumbStep = qint16(thumbStep);
    in.orientation = orientation;
    in.topToBottom = topToBottom;
    const Grid g = ComputeGrid(in);
    QCOMPARE(g.cols, qint16(cols));
    QCOMPARE(g.rows, qint16(rows));
    // Only the sheet with one photo goes without frames; the thumbnail rows, with -1 per sheet,
    // are framed too.
    QCOMPARE(g.framed, perSheet != 1);
    const QPointF origin = g.cellOrigin(slot);
    QVERIFY2(near(origin.x(), cell.x()) && near(origin.y(), cell.y()),
             qPrintable(QStringLiteral("%1 %2").arg(origin.x()).arg(origin.y())));
    QVERIFY2(near(g.cellWidth, cell.width()) && near(g.cellHeight, cell.height()),
             qPrintable(QStringLiteral("%1 x %2").arg(g.cellWidth).arg(g.cellHeight)));
}

void TestPrintLayout::picture_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("sizeIndex");
    QTest::addColumn<int>("scaleMode");
    QTest::addColumn<float>("percent");
    QTest::addColumn<int>("notes");
    QTest::addColumn<float>("h");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QRectF>("band"); // x, y, width, limit; empty: no band

    // The cell is 11140 by 16080. With 60 kept free on each side the width is 11020, and 4:3 makes
    // the height 8265. One line of 300 is held back before centring: 120 + (16080 - 300 - 8265) /
    // 2 = 3877.5. The band starts 30 below the picture.
    QTest::newRow("1 photo, fit, notes below") << 11500.f << 16440.f << 1 << 0 << 0 << 100.f << int(NotesBottom)
                                               << 300.f << QSize(800, 600) << 0
                                               << QRectF(180, 3877.5, 11020, 8265)
                                               << QRectF(180, 12172.5, 11020, 3757.5);
    // A negative x is expected: 800 pixels are 12000 twips, wider than the cell of 11140, and the
    // picture stays centred at 120 + (11140 - 12000) / 2 = -310 instead of being shrunk.
    QTest::newRow("1 photo, don't scale, no notes") << 11500.f << 16440.f << 1 << 0 << 1 << 100.f << int(NotesNone)
                                                    << 0.f << QSize(800, 600) << 0
                                                    << QRectF(-310, 3660, 12000, 9000) << QRectF();
    // The cell is 7980 wide, 7860 inside its insets. Notes at 30 % leave the picture 70 % of that,
    // 5502, and the square picture takes it as its height too.
    QTest::newRow("2 photos, fit, notes right 30 %") << 16440.f << 11500.f << 2 << 1 << 0 << 100.f << int(NotesRight)
                                                     << 300.f << QSize(1000, 1000) << 1
                                                     << QRectF(8322, 2939, 5502, 5502)
                                                     << QRectF(13914, 2969, 2256, 5382);
    QTest::newRow("1 photo, scale 50") << 11500.f << 16440.f << 1 << 0 << 2 << 50.f << int(NotesNone) << 0.f
                                       << QSize(800, 600) << 0 << QRectF(2690, 5910, 6000, 4500) << QRectF();
    // The same scale mode that ignores the percentage for one photo applies it for two: 1000
    // pixels are 15000 twips, and 20 % of that is 3000.
    QTest::newRow("2 photos, don't scale: the percentage") << 16440.f << 11500.f << 2 << 1 << 1 << 20.f
                                                           << int(NotesNone) << 0.f << QSize(1000, 1000) << 0
                                                           << QRectF(2610, 4190, 3000, 3000) << QRectF();
    // Neither the mode nor the 10 % counts here. The picture of 1500 by 3000 twips is enlarged
    // until its height fills 7980 - 120 = 7860, which makes it 3930 wide.
    QTest::newRow("4 photos: fit whatever the scale") << 11500.f << 16440.f << 4 << 2 << 2 << 10.f << int(NotesNone)
                                                      << 0.f << QSize(100, 200) << 0
                                                      << QRectF(910, 180, 3930, 7860) << QRectF();
}

void TestPrintLayout::picture()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(int, perSheet);
    QFETCH(int, sizeIndex);
    QFETCH(int, scaleMode);
    QFETCH(float, percent);
    QFETCH(int, notes);
    QFETCH(float, h);
    QFETCH(QSize, pixels);
    QFETCH(int, slot);
    QFETCH(QRectF, rect);
    QFETCH(QRectF, band);

    // Margin, header, orientation and order keep the defaults of GridInput, so the expected
    // rectangles depend on those defaults as well.
    GridInput gi;
    gi.scaleWidth = width;
    gi.scaleHeight = height;
    gi.photosPerSheet = qint16(perSheet);
    const Grid g = ComputeGrid(gi);
    PictureInput in;
    in.sizeIndex = sizeIndex;
    in.scaleMode = scaleMode;
    in.scalePercent = percent;
    in.notesPlace = notes;
    in.notesPercent = 30;
    in.hasNotes = notes != NotesNone;
    in.lineHeight = h;
    // 15 twips a pixel is 1440 twips an inch at 96 pixels an inch.
    in.naturalWidth = pixels.width() * 15.f;
    in.naturalHeight = pixels.height() * 15.f;
    const PicturePlace p = PlacePicture(g, slot, in);
    const QString got = QStringLiteral("%1 %2 %3 x %4").arg(p.rect.x()).arg(p.rect.y()).arg(p.rect.width()).arg(p.rect.height());
    QVERIFY2(near(p.rect.x(), rect.x()) && near(p.rect.y(), rect.y()) && near(p.rect.width(), rect.width())
                 && near(p.rect.height(), rect.height()),
             qPrintable(got));
    // A null rectangle in the table means that no band may be present. In the other rows its
    // height holds the band's limit.
    QCOMPARE(p.notes.present, !band.isNull());
    if (!band.isNull()) {
        const QString b = QStringLiteral("%1 %2 %3 %4").arg(p.notes.x).arg(p.notes.y).arg(p.notes.width).arg(p.notes.limit);
        QVERIFY2(near(p.notes.x, band.x()) && near(p.notes.y, band.y()) && near(p.notes.width, band.width())
                     && near(p.notes.limit, band.height()),
                 qPrintable(b));
        QCOMPARE(p.notes.lineHeight, h);
    }
}

void TestPrintLayout::breakNotes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("width");
    QTest::addColumn<QStringList>("lines");

    // The c brings the line to 400, over 350, so the line goes back to the last space and keeps
    // it. Joined together, the expected lines give the whole text again.
    QTest::newRow("two words break after the space") << "ab cd" << 350.f << QStringList{"ab ", "cd"};
    // With no space to go back to, the character that overflows stays on the line: "abcd" is 400
    // wide against 350.
    QTest::newRow("a long word is cut after its overflow") << "abcdefgh" << 350.f << QStringList{"abcd", "efgh"};
    QTest::newRow("a line feed ends a line") << "ab\ncd" << 1000.f << QStringList{"ab\n", "cd"};
    QTest::newRow("a space, then a long word") << "a bcdefgh" << 350.f << QStringList{"a ", "bcde", "fgh"};
    // An overflow on the text's very last character makes no break, so "d e" stays whole at 300
    // against 250.
    QTest::newRow("the last line whatever its width") << "a b c d e" << 250.f << QStringList{"a ", "b ", "c ", "d e"};
    QTest::newRow("fits") << "abc" << 350.f << QStringList{"abc"};
    QTest::newRow("empty") << "" << 350.f << QStringList{};
}

void TestPrintLayout::breakNotes()
{
    QFETCH(QString, text);
    QFETCH(float, width);
    QFETCH(QStringList, lines);
    QStringList got;
    const std::vector<NotesLine> broken = BreakNotes(text, width, fixedWidth);
    for (const NotesLine &l : broken)
        got << l.text;
    QCOMPARE(got, lines);
    // Empty text gives no lines, and back() on an empty vector is undefined, so the flag is
    // checked only when there are lines.
    if (!broken.empty())
        QVERIFY(broken.back().last);
}

void TestPrintLayout::notesPlaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("limit");
    QTest::addColumn<float>("lineHeight");
    QTest::addColumn<float>("boxTop");
    QTest::addColumn<float>("boxHeight");
    QTest::addColumn<QStringList>("lines"); // "text@y"

    // Band at y 1000.
    QTest::newRow("limit 60, lines of 300: one line") << "ab cd ef" << 350.f << 60.f << 300.f << -1.f << -1.f
                                                      << QStringList{"ab @1000"};
    // The expected places fit a height counted from the first line's top to the last line's top.
    // Five lines make 1200, over the box of 1000, so drawing starts at the box top, 500. The fifth
    // line would start at 1700, past the box bottom at 1500, and is left out.
    QTest::newRow("taller than the box: from its top") << "a b c d e f" << 250.f << 100.f << 300.f << 500.f << 1000.f
                                                       << QStringList{"a @500", "b @800", "c @1100", "d @1400"};
    // Three lines count 600, over the limit of 400 but within the box: 500 + (1000 - 600) / 2 =
    // 700, above the band's own top.
    QTest::newRow("taller than the limit: centred") << "a b c d" << 250.f << 400.f << 300.f << 500.f << 1000.f
                                                    << QStringList{"a @700", "b @1000", "c d@1300"};
    // Two lines count only 300 from top to top, so they stay at the band's y although their full
    // height of 600 is over the limit.
    QTest::newRow("within the limit: stays") << "a b c" << 250.f << 400.f << 300.f << 500.f << 1000.f
                                             << QStringList{"a @1000", "b c@1300"};
    // The line with only a space gives no drawing but still moves y on by 300, from 1300 to 1600.
    QTest::newRow("line feeds are not drawn, blank lines take their height")
        << "ab\n \ncd" << 1000.f << 2000.f << 300.f << -1.f << -1.f << QStringList{"ab@1000", "cd@1600"};
}

void TestPrintLayout::notesPlaces()
{
    QFETCH(QString, text);
    QFETCH(float, width);
    QFETCH(float, limit);
    QFETCH(float, lineHeight);
    QFETCH(float, boxTop);
    QFETCH(float, boxHeight);
    QFETCH(QStringList, lines);

    NotesBand band;
    band.present = true;
    band.x = 250;
    band.y = 1000;
    band.width = width;
    band.limit = limit;
    band.lineHeight = lineHeight;
    band.boxTop = boxTop;
    band.boxHeight = boxHeight;
    QStringList got;
    for (const NotesDraw &d : LayOutNotes(text, band, fixedWidth)) {
        QCOMPARE(d.x, 250.f);
        // The text is compared with its trailing space, which is why the tables have "a @500" but
        // "c d@1300".
        got << d.text + QLatin1Char('@') + QString::number(d.y);
    }
    QCOMPARE(got, lines);
}

void TestPrintLayout::headerX_data()
{
    QTest::addColumn<QString>("just");
    QTest::addColumn<float>("x");
    // Centring is done between the left margin and the full width: 120 + (16440 - 120 - 4000) / 2
    // = 6280. On the right the margin is kept free: 16440 - 4000 - 120 = 12320.
    QTest::newRow("Center") << "Center" << 6280.f;
    QTest::newRow("Right") << "Right" << 12320.f;
    // The match is case-sensitive, and a word that is not recognised falls back to the left
    // margin.
    QTest::newRow("center in another case") << "center" << 120.f;
    QTest::newRow("Left") << "Left" << 120.f;
}

void TestPrintLayout::headerX()
{
    QFETCH(QString, just);
    QFETCH(float, x);
    QVERIFY(near(HeaderX(16440, 120, just, 4000), x));
    // Leading spaces, carriage returns and line feeds are skipped; text made only of them gives an
    // empty string. These two checks don't depend on the row and simply run again with each one.
    QCOMPARE(FirstNotesCharacter(QStringLiteral(" \r\n x")), QStringLiteral("x"));
    QCOMPARE(FirstNotesCharacter(QStringLiteral(" \n")), QString());
}

void TestPrintLayout::printHeaderOnPrinter()
{
    QTemporaryDir tmp;
    // The variable is set before the device is constructed. The directory is declared before the
    // printer, so it is destroyed after it and still exists while the device can write there.
    qputenv("MNEMORA_PRINT_PDF", tmp.filePath(QStringLiteral("h.pdf")).toLocal8Bit());
    PrinterDevice printer;
    printer.setScaleMode(1);
    const qint16 height = PrintHeader(printer, 800, StoredName(QStringLiteral("Trips")), StoredName(QStringLiteral("Rome")),
                                      QStringLiteral("Right"));
    QCOMPARE(printer.fontName(), QStringLiteral("Comic Sans MS"));
    QCOMPARE(printer.fontSize(), 16.0);
    // The text heights are measured after the call, with the font that PrintHeader left selected,
    // so the two font checks come first. The result is the bare text height, without the 800 it
    // started from.
    QCOMPARE(height, qint16(qRound(printer.textHeight(QStringLiteral("Trips")))));
    // The point moved to the next line at the left edge.
    QCOMPARE(printer.currentX(), 0.0);
    QVERIFY(near(printer.currentY(), 800 + printer.textHeight(QStringLiteral("Trips - Rome"))));
    printer.killDoc();
    qunsetenv("MNEMORA_PRINT_PDF");
}

// Supplies main() with the application object. The moc file has to be included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPrintLayout)
#include "tst_printlayout.moc"
