// The album page window: its grid in twips, its menus' ticks, Load, Activate and Resize, and
// how it looks inside the main window.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"
#include "WindowStretch.h"

#include "runtime/Global.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"
#include "tree/frmDropMenu.h"
#include "viewer/PageGrid.h"
#include "viewer/PageSettings.h"
#include "viewer/frmPhoto.h"

#include <QCoreApplication>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {

// A window of 15000 x 10000 twips with an outline of 3000, both labels hidden.
PageGridInput window()
{
    // MainClientHeight equals Height, so a grid arranged from this input leaves the window's
    // height alone unless a test changes one of the two. The page beside the outline is 15000 -
    // 3000 = 12000 twips wide, which the expected widths below start from.
    PageGridInput in;
    in.Width = 15000;
    in.Height = 10000;
    in.MainClientHeight = 10000;
    in.XMargin = 3000;
    return in;
}

// Turns a display style 0 to 9 into the grid's fields, of which one kind applies at a time and the
// other is -1. Styles 0 to 4 pick a count from the table, so style 3 gives 6 per page and steps of
// -1. Styles 5 to 9 give thumbnail steps 1 to 5, so style 7 gives step 3 and a count of -1.
void setStyle(PageGridInput &in, int style)
{
    static const qint16 perPage[] = {1, 2, 4, 6, 8};
    if (style <= 4) {
        in.GridPerPage = perPage[style];
        in.ThumbStepX = in.ThumbStepY = -1;
    } else {
        in.GridPerPage = -1;
        in.ThumbStepX = in.ThumbStepY = float(style - 4);
    }
}

} // namespace

// Lets the struct travel through QVariant, which QTest::addColumn and QFETCH need. The macro
// specialises a Qt template and so has to stand at global scope, after the anonymous namespace is
// closed.
Q_DECLARE_METATYPE(PageGridInput)

class TestPageWindow : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not once per function, so a row starts
    // from a fixture of its own and can change the shared AlbumView state freely.
    void init();
    void cleanup();

    // The grid.
    void arrangePage_data();
    void arrangePage();
    void narrowWindows();
    void windowHeight();

    // Menus.
    void displaySizeTicks_data();
    void displaySizeTicks();
    void relayoutMarks_data();
    void relayoutMarks();
    void pageTimerWaitsForFirstActivation();
    void smallestThumbnailsForceFit_data();
    void smallestThumbnailsForceFit();
    void fitMenu_data();
    void fitMenu();
    void seqCombo();

    // The window.
    void controlsAsDesigned();
    void setupFillsPasswordHashes();
    void receivedPlainPasswordsKeepTheWindowAnswering();
    void setupFailureEndsProgram();
    void colourModeFromDisplay_data();
    void colourModeFromDisplay();
    void resize();
    void hiddenToolbarKeepsPageInClientArea();
    void viewWithoutRows();
    void outlineOff();
    void screenshot();

private:
    // Album Beach with subject Holiday {a.jpg, b.jpg, c.jpg}, the navigator on a.jpg.
    void openAlbum();
    // The main window at 1280 x 800 with the page window as its child, loaded.
    void openWindows();
    FormTimer *timer1() const { return Control<FormTimer>(m_page, QStringLiteral("Timer1")); }
    QStringList ticked(const QString &array, bool popup) const;
};

void TestPageWindow::init()
{
    startPageTest();
}

void TestPageWindow::cleanup()
{
    endPageTest();
}

void TestPageWindow::openAlbum()
{
    makeAlbumFolder();
    // A failed check in a helper returns from that helper alone. Asking here stops the set-up
    // before it works on a folder that could not be made.
    if (QTest::currentTestFailed())
        return;
    const qint32 album = m_fx->addAlbum(QStringLiteral("Beach"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Holiday"));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        m_fx->addPhoto(album, subject, QLatin1String(name));
    // Scope and order are in place before the navigator opens, since it picks and sorts its rows
    // by them. Level "C" is the whole collection, and by picture name a.jpg comes first.
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("C");
    pos.VwSequence = OrderByPicName;
    openNavigator();
    pageStartsAt(1);
}

void TestPageWindow::openWindows()
{
    showPageWindow();
}

// Gives the indexes 0 to 9 whose item is ticked, as text, from the popup menu or from the main
// window's menu array. Returning a list lets one comparison prove both that the wanted item is
// ticked and that the other nine are not.
QStringList TestPageWindow::ticked(const QString &array, bool popup) const
{
    QStringList names;
    for (int i = 0; i <= 9; ++i) {
        QAction *item = popup ? DropMenu()->item(array, i) : ArrayControl<QAction>(m_main.get(), array, i);
        if (IsTicked(item))
            names << QString::number(i);
    }
    return names;
}

// ---- the grid ------------------------------------------------------------------------------

void TestPageWindow::arrangePage_data()
{
    QTest::addColumn<PageGridInput>("in");
    QTest::addColumn<int>("cells");
    QTest::addColumn<float>("cellWidth");
    QTest::addColumn<float>("cellHeight");
    QTest::addColumn<QList<QList<float>>>("placements"); // cell, Left, Top

    // A file line height of 0 keeps the line hidden, so the rows without that argument have the
    // whole height for their cells.
    auto in = [](int style, float fileNameHeight = 0) {
        PageGridInput w = window();
        setStyle(w, style);
        if (fileNameHeight > 0) {
            w.FileNameVisible = true;
            w.FileNameHeight = fileNameHeight;
        }
        return w;
    };
    // Two gaps of 50 are charged for each column and each row: (12000 - 200) / 2 = 5900 wide and
    // (10000 - 200) / 2 = 4900 high. The second column starts one cell and one gap on, at 3050 +
    // 5900 + 50 = 9000, and the second row at 50 + 4900 + 50 = 5000.
    QTest::newRow("4 per page") << in(2) << 4 << 5900.f << 4900.f
                                << QList<QList<float>>{{0, 3050, 50}, {1, 9000, 50}, {2, 3050, 5000}, {3, 9000, 5000}};
    // The file line costs the cells 270 of its 300 twips: (10000 - 270 - 200) / 2 = 4765. The
    // width stays as in the row above. An empty placement list means that just the count and the
    // cell size are checked.
    QTest::newRow("4 per page, file line 300 shown") << in(2, 300) << 4 << 5900.f << 4765.f << QList<QList<float>>{};
    // Four columns by two rows: (12000 - 400) / 4 = 2900 wide. Cell 5 is the second cell of the
    // second row, hence 3050 + 2900 + 50 = 6000 from the left and 5000 from the top.
    QTest::newRow("8 per page") << in(4) << 8 << 2900.f << 4900.f << QList<QList<float>>{{5, 6000, 5000}};
    // Five columns of 2310 and six gaps of 75 fill the 12000 exactly: 11550 + 450. The second row
    // lies one cell and one gap lower, at 113.8 + 2382 + 75 = 2570.8, and starts with cell 5.
    QTest::newRow("thumbnail step 2") << in(6) << 20 << 2310.f << 2382.f
                                      << QList<QList<float>>{{0, 3075, 113.8f}, {5, 3075, 2570.8f}};

    // A smaller window: 12000 x 9000 with an outline of 3500.
    auto small = [](int style) {
        // Height and MainClientHeight change together, so the smaller window is not given a new
        // height. The page beside the outline is now 12000 - 3500 = 8500 twips wide.
        PageGridInput w = window();
        w.Width = 12000;
        w.Height = w.MainClientHeight = 9000;
        w.XMargin = 3500;
        setStyle(w, style);
        return w;
    };
    // Cell 5 begins the second row, so there are five columns and six rows. Six heights of 1441.43
    // and seven gaps of about 50.20 make up the 9000, which is why the first row starts at 50.20
    // and the second at 50.20 + 1441.43 + 50.20, about 1541.84.
    QTest::newRow("thumbnail step 1, 5 x 6, gaps evened")
        << small(5) << 30 << 1606.67f << 1441.43f
        << QList<QList<float>>{{0, 3619.14f, 50.20f}, {5, 3619.14f, 1541.84f}};
    // Three columns of (8500 - 300) / 3 = 2733.33. The last one ends at 3550 + 3 x 2733.33 + 2 x
    // 50 = 11850, which leaves a strip of 150 twips up to the window's edge at 12000.
    QTest::newRow("6 per page, a strip left at the right")
        << small(3) << 6 << 2733.33f << 4400.f
        << QList<QList<float>>{{0, 3550, 50}, {1, 6333.33f, 50}, {3, 3550, 4500}};
    // The single column is 8500 - 150 = 8350 wide, a gap narrower than the 8400 that two gaps for
    // a column would leave. The height follows the usual rule: 9000 - 100 = 8900.
    QTest::newRow("1 per page, one gap less") << small(0) << 1 << 8350.f << 8900.f << QList<QList<float>>{{0, 3550, 50}};
    QTest::newRow("thumbnail step 5, no longer square") << small(9) << 2 << 6360.f << 4390.f << QList<QList<float>>{};
}

// Runs the arithmetic alone, without a window: PageGrid::arrange takes the input struct and
// returns the layout. After the row's own numbers come rules that hold for each row, such as equal
// cell sizes and an info line ending at the window's width.
void TestPageWindow::arrangePage()
{
    QFETCH(PageGridInput, in);
    QFETCH(int, cells);
    QFETCH(float, cellWidth);
    QFETCH(float, cellHeight);
    QFETCH(QList<QList<float>>, placements);

    const PageGridLayout grid = PageGrid::arrange(in);
    QVERIFY(grid.Ended == PageGridLayout::End::Complete);
    QCOMPARE(grid.Cells.size(), cells);
    // The expected sizes are written with at most two decimals, as 2733.33 for 8200 / 3, so they
    // are compared within 0.01 and not with QCOMPARE.
    QVERIFY2(qAbs(grid.CellWidth - cellWidth) < 0.01f, qPrintable(QString::number(grid.CellWidth)));
    QVERIFY2(qAbs(grid.CellHeight - cellHeight) < 0.01f, qPrintable(QString::number(grid.CellHeight)));
    for (const QList<float> &p : placements) {
        const TwipRectF &cell = grid.Cells.at(int(p[0]));
        QVERIFY2(qAbs(cell.Left - p[1]) < 0.01f && qAbs(cell.Top - p[2]) < 0.01f,
                 qPrintable(QStringLiteral("cell %1 at (%2, %3)").arg(p[0]).arg(cell.Left).arg(cell.Top)));
        QCOMPARE(cell.Width, grid.CellWidth);
        QCOMPARE(cell.Height, grid.CellHeight);
    }
    // Row by row from the top left: the second row starts at the first column.
    if (grid.Rows > 1)
        QCOMPARE(grid.Cells.at(grid.Columns).Left, grid.Cells.at(0).Left);
    // The info line starts under the first cell and ends at the page's right edge, not past it.
    QCOMPARE(grid.FileName.Left, grid.Cells.at(0).Left);
    QCOMPARE(grid.Title.Left, grid.Cells.at(0).Left);
    QCOMPARE(grid.FileName.Left + grid.FileName.Width, in.Width);
    QCOMPARE(grid.Title.Left + grid.Title.Width, in.Width);
}

void TestPageWindow::narrowWindows()
{
    // Beside the outline less than a thumbnail and two gaps: no column, an empty page.
    PageGridInput in = window();
    // Style 5 is thumbnail step 1. The next line makes the window 3000 + 1440 + 100 - 1 = 4539
    // twips wide, a single twip too narrow for one column with a gap at either side.
    setStyle(in, 5);
    in.Width = in.XMargin + 1440 + 2 * 50 - 1;
    // An odd value that no calculation here yields, so finding it again in FileName.Left shows
    // that the line took its place from the input when there was no cell to stand under.
    in.Frame0Left = 777;
    PageGridLayout grid = PageGrid::arrange(in);
    QVERIFY(grid.Ended == PageGridLayout::End::Complete);
    QCOMPARE(grid.Columns, 0);
    QVERIFY(grid.Cells.isEmpty());
    QCOMPARE(grid.FileName.Left, 777.f); // frame(0) as it stood

    // Less than a gap beside the outline: the info line only.
    in.Width = in.XMargin + 40;
    // Only 40 twips remain beside the outline, less than one gap of 50. The result is NoRoom,
    // unlike the case above, which is Complete with zero columns; callers can tell the two apart.
    grid = PageGrid::arrange(in);
    QVERIFY(grid.Ended == PageGridLayout::End::NoRoom);
    QVERIFY(grid.Cells.isEmpty());
    QCOMPARE(grid.FileName.Left, in.XMargin);
    QCOMPARE(grid.FileName.Width, 40.f);

    // No outline: trees and combo without width, cells from the left edge.
    in = window();
    setStyle(in, 2);
    in.XMargin = 0;
    // With no outline the page is the full 15000 wide: (15000 - 200) / 2 = 7400 for each of the
    // two columns, and the first one starts after a gap of 50.
    grid = PageGrid::arrange(in);
    QCOMPARE(grid.Tree0.Width, 0.f);
    QCOMPARE(grid.Tree1.Width, 0.f);
    QCOMPARE(grid.Combo.Width, 0.f);
    QVERIFY(!grid.SearchWidth); // a negative width is not set
    QCOMPARE(grid.Cells.at(0).Left, 50.f);
    QCOMPARE(grid.CellWidth, 7400.f);
    QCOMPARE(grid.FileName.Left, 50.f);

    // With the outline: the panel's parts stacked down the left edge.
    in.XMargin = 3000;
    grid = PageGrid::arrange(in);
    QCOMPARE(grid.CmdZ0Top, 50.f);
    QCOMPARE(grid.Tree0.Top, 290.f);
    QCOMPARE(grid.Tree0.Width, 2940.f);
    // The room shared by the two trees is 10000 - 580 - 360 + 240 = 9300. The upper tree gets 65
    // percent, 6045, so the combo stands at 290 + 6045 = 6335. The lower tree follows at 6695 with
    // the other 3255 and ends at 9950.
    const float space = 10000 - 2 * 290 - 360 + 240;
    QCOMPARE(grid.Tree0.Height, 0.65f * space);
    QCOMPARE(grid.Combo.Top, grid.Tree0.Top + grid.Tree0.Height);
    QCOMPARE(grid.Combo.Width, 2915.f);
    QCOMPARE(grid.Tree1.Top, grid.Combo.Top + 360);
    QCOMPARE(grid.Tree1.Height, 0.35f * space);
    QCOMPARE(grid.CmdZ1Left, 2940.f + 30 - 300);
    // SearchWidth is optional, so it is dereferenced only here, where the outline gives a positive
    // width: 2940 - 700 = 2240. With an outline of 0 the same sum is negative and the value stays
    // unset.
    QCOMPARE(*grid.SearchWidth, 2940.f - 600 - 100);
    QCOMPARE(grid.SliderLeft, 15000.f - 1695);
    QCOMPARE(grid.SliderTop, 10000.f - 315);
}

// NewHeight is set only when the window has to change its height. A toolbar height of 420 is given
// throughout, yet neither the hidden nor the shown toolbar may have it added or taken off a second
// time.
void TestPageWindow::windowHeight()
{
    PageGridInput in = window();
    setStyle(in, 2);
    in.ToolbarHeight = 420;

    // Toolbar hidden: the main window's client area has taken its room already (its bars are
    // measured again when the toolbar goes), so the window keeps to that area.
    in.ToolbarVisible = false;
    PageGridLayout grid = PageGrid::arrange(in);
    QVERIFY(!grid.NewHeight);
    QCOMPARE(grid.CellHeight, (10000.f - 200) / 2);
    in.MainClientHeight = 10420;
    grid = PageGrid::arrange(in);
    // value_or keeps an unset height from being dereferenced; the comparison then fails with -1 in
    // its message. The cells use the new height at once: (10420 - 200) / 2 = 5110 instead of 4900.
    QCOMPARE(grid.NewHeight.value_or(-1), 10420.f);
    QCOMPARE(grid.CellHeight, (10420.f - 200) / 2);
    in.MainClientHeight = 10000;

    // Toolbar shown, the window already right: no change.
    in.ToolbarVisible = true;
    grid = PageGrid::arrange(in);
    QVERIFY(!grid.NewHeight);

    // The main window lower than its frame: nothing is arranged.
    in.MainClientHeight = -15;
    grid = PageGrid::arrange(in);
    QVERIFY(grid.Ended == PageGridLayout::End::WindowTooLow);
    QVERIFY(grid.Cells.isEmpty());
}

// ---- menus -------------------------------------------------------------------------------

void TestPageWindow::displaySizeTicks_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("gridPerPage");
    QTest::addColumn<int>("thumbStep");
    const int perPage[] = {1, 2, 4, 6, 8};
    for (int style = 0; style <= 9; ++style) {
        QTest::addRow("style %d", style) << style << (style <= 4 ? perPage[style] : -1)
                                         << (style <= 4 ? -1 : style - 4);
    }
}

// Checks that one call brings both menus, the grid fields and the page timer into line with
// VwStyleIdx.
void TestPageWindow::displaySizeTicks()
{
    QFETCH(int, style);
    QFETCH(int, gridPerPage);
    QFETCH(int, thumbStep);
    openWindows();
    // Fitting 1 keeps the smallest thumbnails, style 5, from raising their message box, which
    // would otherwise interrupt that row.
    AlbumView.Pos.VwFitting = 1;
    // Another style ticked before.
    SetTicked(ArrayControl<QAction>(m_main.get(), QStringLiteral("Vw_Style"), (style + 3) % 10), true);
    // The offsets 3 and 5 modulo 10 can't hit the wanted style: for style 8 the stale ticks are on
    // 1 and 3. The comparison below therefore also proves that the former tick was taken away.
    SetTicked(DropMenu()->item(QStringLiteral("Dsp_Size"), (style + 5) % 10), true);
    AlbumView.Pos.VwStyleIdx = qint16(style);
    ApplyDisplaySize();
    QCOMPARE(ticked(QStringLiteral("Vw_Style"), false), QStringList{QString::number(style)});
    QCOMPARE(ticked(QStringLiteral("Dsp_Size"), true), QStringList{QString::number(style)});
    QCOMPARE(int(AlbumView.Pos.GridPerPage), gridPerPage);
    QCOMPARE(AlbumView.Pos.ThumbStepX, float(thumbStep));
    QCOMPARE(AlbumView.Pos.ThumbStepY, float(thumbStep));
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(timer1()->isEnabled());
}

void TestPageWindow::relayoutMarks_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("relayout");
    QTest::newRow("same style") << 2 << 2 << false;
    QTest::newRow("same thumbnails") << 6 << 6 << false;
    QTest::newRow("4 to 6 per page") << 2 << 3 << true;
    QTest::newRow("thumbnail step 2 to 3") << 6 << 7 << true;
    QTest::newRow("8 per page to thumbnails") << 4 << 5 << true;
    QTest::newRow("thumbnails to 8 per page") << 5 << 4 << true;
}

// The first ApplyDisplaySize sets the starting style and leaves its own marks. They are wiped, the
// timer included, so that what is seen afterwards comes from the second call alone. RelayoutNeeded
// depends on a real change of layout, while the page command and the timer are set even for the
// same style.
void TestPageWindow::relayoutMarks()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, relayout);
    openWindows();
    AlbumView.Pos.VwFitting = 1;
    AlbumView.Pos.VwStyleIdx = qint16(from);
    ApplyDisplaySize();
    AlbumView.Pos.RelayoutNeeded = false;
    AlbumView.Pos.PageCmd = 0;
    timer1()->setEnabled(false);

    AlbumView.Pos.VwStyleIdx = qint16(to);
    ApplyDisplaySize();
    QCOMPARE(AlbumView.Pos.RelayoutNeeded, relayout);
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(timer1()->isEnabled());
    QCOMPARE(timer1()->interval(), 9); // the Interval is left as it was
}

void TestPageWindow::pageTimerWaitsForFirstActivation()
{
    openWindows();
    AlbumView.Pos.VwFitting = 1;
    m_main->setFirstTimeMDI(true);
    // The flag and an outline wider than 0 are both needed to hold the timer back. The command 6
    // is recorded all the same, so it is waiting when the timer is started later.
    AlbumView.XMargin = 3000;
    AlbumView.Pos.VwStyleIdx = 3;
    ApplyDisplaySize();
    QVERIFY(!timer1()->isEnabled());
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));

    // Without the outline the page starts at once.
    AlbumView.XMargin = 0;
    ApplyDisplaySize();
    QVERIFY(timer1()->isEnabled());
}

// Thumbnail step 1 can't go with actual size or with the ratio-keeping stretch, so fitting 0 or 3
// becomes 1 after a message naming the mode given up. Fitting 1 needs no change, and style 6 keeps
// its fitting 0 without a word.
void TestPageWindow::smallestThumbnailsForceFit_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("fitting");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("fittingAfter");
    QTest::newRow("actual size") << 5 << 0 << "The actual size image display will be changed to fit image to a window" << 1;
    QTest::newRow("stretch keeping ratio") << 5 << 3 << "The stretch image display will be changed to fit image to a window" << 1;
    QTest::newRow("already fitted") << 5 << 1 << "" << 1;
    QTest::newRow("1.5 x thumbnail") << 6 << 0 << "" << 0;
}

void TestPageWindow::smallestThumbnailsForceFit()
{
    QFETCH(int, style);
    QFETCH(int, fitting);
    QFETCH(QString, message);
    QFETCH(int, fittingAfter);
    openWindows();
    ModalSeam::reset();
    // Boxes are answered with 1 at once, as a real modal box would wait for a user. The history
    // still records them, so the test can demand exactly one message or none.
    ModalSeam::setAutoAnswer(true, 1);
    AlbumView.Pos.VwFitting = qint16(fitting);
    AlbumView.Pos.VwStyleIdx = qint16(style);
    ApplyDisplaySize();
    QStringList shown;
    for (const ModalRequest &r : ModalSeam::history())
        shown << r.text;
    QCOMPARE(shown, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(int(AlbumView.Pos.VwFitting), fittingAfter);
    if (!message.isEmpty())
        QVERIFY(IsTicked(Control<QAction>(m_main.get(), QStringLiteral("vw_Fit"))));
}

void TestPageWindow::fitMenu_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("item");
    QTest::newRow("0") << 0 << "vw_ActualSize";
    QTest::newRow("1") << 1 << "vw_Fit";
    QTest::newRow("2 (hidden item)") << 2 << "vw_Stretch";
    QTest::newRow("3") << 3 << "vw_Stretch2";
    QTest::newRow("7") << 7 << "";
}

// The four items start ticked, so a mode has to clear the other three as well as tick its own.
// Mode 2 is ticked although its item is hidden, and mode 7, which has no item, leaves none ticked.
void TestPageWindow::fitMenu()
{
    QFETCH(int, mode);
    QFETCH(QString, item);
    const QStringList items{"vw_ActualSize", "vw_Fit", "vw_Stretch", "vw_Stretch2"};
    for (const QString &name : items)
        SetTicked(Control<QAction>(m_main.get(), name), true);
    SetFitMenu(qint16(mode));
    QStringList on;
    for (const QString &name : items) {
        if (IsTicked(Control<QAction>(m_main.get(), name)))
            on << name;
    }
    QCOMPARE(on, item.isEmpty() ? QStringList{} : QStringList{item});
}

void TestPageWindow::seqCombo()
{
    openWindows();
    auto *combo = Control<QComboBox>(m_page, QStringLiteral("cobTVFile"));
    QCOMPARE(combo->currentText(), QStringLiteral("Order by File Name"));
    // The sequence is used as the index in the box's list of three: 2 is the third entry. The
    // value 7 further down has no entry, and the text from this step must then still stand.
    AlbumView.Pos.VwSequence = 2;
    SetSeqCombo(m_page);
    QCOMPARE(combo->currentText(), QStringLiteral("Order By Sequence No."));
    // An order off the list, a window without the box: nothing changes, nothing fails.
    AlbumView.Pos.VwSequence = 7;
    SetSeqCombo(m_page);
    QCOMPARE(combo->currentText(), QStringLiteral("Order By Sequence No."));
    QWidget other;
    SetSeqCombo(&other);
}

// ---- the window --------------------------------------------------------------------------

void TestPageWindow::controlsAsDesigned()
{
    // The window is built but not activated or shown, so these are the values it is constructed
    // with. The timers have to be off here, or they would tick before the set-up has run.
    frmPhoto page;
    const struct { const char *name; int interval; } timers[] = {
        {"Timer1", 9}, {"Timer2", 100}, {"Timer3", 100}, {"Timer4", 50}, {"Timer5", 3000}, {"Timer10", 2000}};
    for (const auto &t : timers) {
        auto *timer = Control<FormTimer>(&page, QLatin1String(t.name));
        QCOMPARE(timer->interval(), t.interval);
        QVERIFY(!timer->isEnabled());
    }
    // isHidden tells a control that was hidden on purpose from one that is invisible merely
    // because its window has not been shown; isVisible would be false for both.
    for (const char *name : {"frame_0", "Image1_0", "Image2_0", "txtNotes_0", "MP1_0", "tvPhoto_0", "tvPhoto_1",
                             "cobTVFile", "cmdZ_0", "cmdZ_1", "cmdSearch", "HS1", "Locator", "drvList",
                             "dirList", "filList"}) {
        QVERIFY2(Control<QWidget>(&page, QLatin1String(name))->isHidden(), name);
    }
    QCOMPARE(Control<QPushButton>(&page, QStringLiteral("cmdZ_0"))->text(), QStringLiteral("<--"));
    QCOMPARE(Control<QPushButton>(&page, QStringLiteral("cmdZ_1"))->toolTip(), QStringLiteral("Make Outline Wider"));
    QVERIFY(Control<QLineEdit>(&page, QStringLiteral("lblFileName"))->isReadOnly());
    QVERIFY(FindControl(&page, QStringLiteral("MMControl1")));
    auto *combo = Control<QComboBox>(&page, QStringLiteral("cobTVFile"));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(2), QStringLiteral("Order By Sequence No."));
}

void TestPageWindow::setupFillsPasswordHashes()
{
    openAlbum();
    // The row is written before the windows open, because the page window reads the passwords
    // while it is set up. SetupPending turning false shows that this set-up ran to its end.
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) "
                                      "VALUES (1, 0, 'secret')"));
    openWindows();
    QVERIFY(!m_page->SetupPending);
    const AlbumPasswords &list = PageModel().passwords();
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.at(0).AlbumID, 1);
    QCOMPARE(list.at(0).SubjectID, 0);
    // PasswordMatches accepts the right word whether the list still holds it as typed or already
    // as a hash. That lets an album be opened before the hashing has finished.
    QVERIFY(PasswordMatches(QStringLiteral("secret"), list.at(0).Hash));
    // The password kept as typed is hashed off the window's thread, in the list and the album.
    WaitForPasswordHashing();
    // What it tells comes at the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    QVERIFY(PasswordHash::isHash(list.at(0).Hash));
    QVERIFY(!list.at(0).Hash.contains(QStringLiteral("secret")));
    // The album's row and the list in memory must hold the very same hash. Reading the row back
    // proves that the result was saved and not just kept for this run.
    QCOMPARE(FixtureScalar(m_fx->db(), QStringLiteral("SELECT Password FROM ProtectedAlbumSubject")).toString(), list.at(0).Hash);
    QCOMPARE(list.at(0).RunState, int(AlbumPassword::NotGiven));
    // The set-up leaves the first page step to arrange the page again.
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QCOMPARE(AlbumView.SelCell, qint16(0));
}

// A received album whose 200 password rows hold passwords as typed opens without the window's
// thread hashing them: its longest stretch stays short, each password opens its album at once,
// and the hashes are made elsewhere.
void TestPageWindow::receivedPlainPasswordsKeepTheWindowAnswering()
{
    REQUIRE_OWN_TIME();
    openAlbum();
    {
        // One transaction for the 200 inserts spares a commit for each of them. The braces end its
        // lifetime before the window opens and reads the table. The albums are numbered 1001 to
        // 1200 with the passwords pw1 to pw200.
        Transaction tx(m_fx->db());
        for (int i = 1; i <= 200; ++i)
            FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) "
                                              "VALUES (?, 0, ?)"),
                               {1000 + i, QStringLiteral("pw%1").arg(i)});
        tx.commit();
    }
    // The page window's first activation on the album reads its passwords.
    openWindows();
    QCOMPARE(PageModel().passwords().count(), 200);
    // Its set-up again, timed alone: what the window does with the rows, none of the making of
    // the windows.
    PageModel().passwords().clear();
    // With the list emptied and the flag raised again, calling Form_Activate repeats the set-up on
    // windows that already exist.
    m_page->SetupPending = true;
    WindowStretch stretch;
    stretch.begin();
    m_page->Form_Activate();
    // Events the set-up posted are handled inside the timed span, so work put off to the next turn
    // of the event loop still counts as the window's own.
    QCoreApplication::processEvents();
    const qint64 longest = stretch.end();
    QVERIFY(!m_page->SetupPending);
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
    const AlbumPasswords &list = PageModel().passwords();
    QCOMPARE(list.count(), 200);
    QVERIFY(IsProtected(1137, 0));
    // Index 136 is the 137th row, album 1137 with pw137. Nothing has waited for the hashing here,
    // so the match must work at whatever stage it has reached. The next line shows that the
    // neighbour's password is refused.
    QVERIFY(PasswordMatches(QStringLiteral("pw137"), RunPasswords().at(136).Hash));
    QVERIFY(!PasswordMatches(QStringLiteral("pw138"), RunPasswords().at(136).Hash));
}

void TestPageWindow::setupFailureEndsProgram()
{
    openAlbum();
    // With its table gone, the set-up's read of the passwords fails for certain. The end of the
    // program is recorded by a double, so the test goes on and can count that it was asked for
    // once.
    FixtureExecute(m_fx->db(), QStringLiteral("DROP TABLE ProtectedAlbumSubject"));
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    openWindows();
    QCOMPARE(EndProgramCalls().size(), 1);
    QList<ModalRequest> boxes;
    for (const ModalRequest &r : ModalSeam::history()) {
        if (r.kind == QLatin1String("system"))
            boxes << r;
    }
    QCOMPARE(boxes.size(), 1);
    // The box says what could not be read: the album's list of protected albums.
    QVERIFY2(boxes[0].text.contains(QLatin1String("ProtectedAlbumSubject")), qPrintable(boxes[0].text));
    QCOMPARE(boxes[0].buttons, 1);
}

void TestPageWindow::colourModeFromDisplay_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("mode");
    QTest::newRow("256 colours") << 256 << 0 << 0;
    QTest::newRow("65536 colours") << 65536 << 2 << 2;
    QTest::newRow("true colour") << 16777216 << 2 << 2;
    QTest::newRow("unknown (0)") << 0 << 2 << 2;
}

void TestPageWindow::colourModeFromDisplay()
{
    QFETCH(int, colours);
    QFETCH(int, item);
    QFETCH(int, mode);
    openWindows();
    for (int i = 0; i <= 2; ++i)
        SetTicked(ArrayControl<QAction>(m_main.get(), QStringLiteral("br_ImgColor"), i), false);
    SetTicked(ArrayControl<QAction>(m_main.get(), QStringLiteral("br_ImgColor"), 1), true);
    // The display's colour count comes through a replaceable function, so a test can claim a
    // display the machine doesn't have. openWindows has already activated the window with the
    // former function, which is why the ticks were reset above and Form_Activate is called again.
    frmPhoto::displayColours = [colours] { return colours; };
    m_page->Form_Activate();
    QVERIFY(IsTicked(ArrayControl<QAction>(m_main.get(), QStringLiteral("br_ImgColor"), item)));
    QVERIFY(IsTicked(ArrayControl<QAction>(m_main.get(), QStringLiteral("br_ImgColor"), 1))); // left as it was
    QCOMPARE(int(AlbumView.ImgColorMode), mode);
}

// Options > Show ToolBar off: the page window stays inside the main window's client area, its
// caption and file line inside it too.
void TestPageWindow::hiddenToolbarKeepsPageInClientArea()
{
    openAlbum();
    AlbumView.Pos.GridPerPage = 4;
    openWindows();
    QAction *toolbarItem = ArrayControl<QAction>(m_main.get(), QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 2);
    QVERIFY(IsTicked(toolbarItem));
    QVERIFY(!m_main->toolbar()->isHidden());
    toolbarItem->trigger();
    QVERIFY(m_main->toolbar()->isHidden());
    m_main->FitPhotoWindow();
    // Lets the page timer finish what the resize started. The bound of four ticks keeps a timer
    // that goes on re-arming itself from hanging the test.
    for (int i = 0; i < 4 && timer1()->isEnabled(); ++i)
        FireTimer(m_page, QStringLiteral("Timer1"));
    const QSize client = m_main->mdiArea()->viewport()->size();
    QCOMPARE(m_page->height(), client.height());
    QWidget *fileLine = Control<QWidget>(m_page, QStringLiteral("lblFileName"));
    if (!fileLine->isHidden())
        QVERIFY(fileLine->geometry().bottom() < client.height());

    // Shown again: still the client area.
    toolbarItem->trigger();
    m_main->FitPhotoWindow();
    for (int i = 0; i < 4 && timer1()->isEnabled(); ++i)
        FireTimer(m_page, QStringLiteral("Timer1"));
    QCOMPARE(m_page->height(), m_main->mdiArea()->viewport()->height());
}

void TestPageWindow::resize()
{
    openAlbum();
    AlbumView.XMargin = 3000;
    AlbumView.Pos.GridPerPage = 4;
    // A movie as the current file, with a position of 12.5, lets the resize below show that it
    // hands the position on to CellSlot.StartPos, so the movie can go on from there.
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("clip.avi"));
    AlbumView.LastVideoPos = 12.5f;
    openWindows();
    QVERIFY(!m_page->SetupPending);
    QCOMPARE(m_page->size(), m_main->mdiArea()->viewport()->size());

    // With a relayout waiting, nothing is done.
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    // The marks are cleared by hand before the direct call, so a value found afterwards must come
    // from Form_Resize. It has to leave early while RelayoutNeeded is set.
    AlbumView.Pos.PageCmd = 0;
    AlbumView.RedrawNeeded = false;
    timer1()->setEnabled(false);
    m_page->Form_Resize();
    QVERIFY(!timer1()->isEnabled());
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(0));

    // A size that does not fill the client area: nothing.
    AlbumView.Pos.RelayoutNeeded = false;
    // RelayoutNeeded is now off, so the size is the one reason left for doing nothing: the window
    // is 40 pixels narrower than the client area.
    m_sub->resize(m_sub->width() - 40, m_sub->height());
    QVERIFY(!timer1()->isEnabled());
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(0));
    QVERIFY(!AlbumView.RedrawNeeded);

    // Fitted again by the main window: the page is arranged and redrawn.
    m_main->FitPhotoWindow();
    QCOMPARE(m_page->size(), m_main->mdiArea()->viewport()->size());
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(6));
    QVERIFY(AlbumView.RedrawNeeded);
    QVERIFY(timer1()->isEnabled());
    QCOMPARE(timer1()->interval(), 1);
    QCOMPARE(m_page->CellSlot.StartPos, 12.5f);
    QCOMPARE(AlbumView.PicsPerPage, qint16(4));
    QCOMPARE(m_page->LoadedCells, qint16(4));
    // Four loaded cells are numbered 0 to 3. The last one must exist and number 4 must not, which
    // shows that the cell controls were created to match the count.
    QVERIFY(FindControl(m_page, QStringLiteral("MP1_3")));
    QVERIFY(!FindControl(m_page, QStringLiteral("MP1_4")));
    QVERIFY(!AlbumView.Pos.RelayoutNeeded);
    QCOMPARE(AlbumView.SelCell, qint16(0));

    // A picture last loaded leaves the start position alone.
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("a.jpg"));
    m_page->CellSlot.StartPos = 0;
    m_main->resize(1200, 760);
    QCOMPARE(m_page->size(), m_main->mdiArea()->viewport()->size());
    QCOMPARE(m_page->CellSlot.StartPos, 0.f);

    // The cells follow the grid in pixels: 4 per page on the window's twips.
    const PageGridInput none;
    const QRect cell1 = Control<QFrame>(m_page, QStringLiteral("frame_1"))->geometry();
    const QRect cell0 = Control<QFrame>(m_page, QStringLiteral("frame_0"))->geometry();
    // 15 twips make a pixel: 3050 / 15 = 203 and 50 / 15 = 3. The remainder of 50 is 5, below half
    // a pixel, so rounding and cutting off give the same result here.
    QCOMPARE(cell0.x(), (3000 + 50) / 15);
    QCOMPARE(cell0.y(), 50 / 15 + (50 % 15 >= 8 ? 1 : 0));
    QVERIFY(cell1.x() > cell0.right());
    Q_UNUSED(none);
}

void TestPageWindow::viewWithoutRows()
{
    openWindows(); // no album open: the set-up waits
    QVERIFY(m_page->SetupPending);
    // The count of 3 is a marker: had ArrangePage gone on, it would have become the 8 set in the
    // next line.
    AlbumView.PicsPerPage = 3;
    AlbumView.Pos.GridPerPage = 8;
    m_page->ArrangePage();
    QCOMPARE(AlbumView.PicsPerPage, qint16(3));
    QVERIFY(!FindControl(m_page, QStringLiteral("frame_1")));
    // Resize before the set-up does nothing either.
    m_main->FitPhotoWindow();
    QVERIFY(!timer1()->isEnabled());

    // -99 on entry: it becomes -98 and nothing changes.
    openAlbum();
    PendingMainAction = -99;
    m_page->ArrangePage();
    QCOMPARE(PendingMainAction, qint16(-98));
    QVERIFY(!FindControl(m_page, QStringLiteral("frame_1")));

    // A page bookmark whose row is gone: the next step moves on instead of redrawing.
    PendingMainAction = 0;
    // No photo has this bookmark, so going back to the page's first row fails. The layout is still
    // done, with 8 cells, but the command becomes 3.
    PageRows().BmPhoto = Bookmark(999999);
    m_page->ArrangePage();
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(3));
    QCOMPARE(AlbumView.PicsPerPage, qint16(8));
}

void TestPageWindow::outlineOff()
{
    openAlbum();
    AlbumView.XMargin = 0;
    AlbumView.Pos.GridPerPage = 2;
    openWindows();
    AlbumView.Pos.RelayoutNeeded = false;
    m_page->ArrangePage();
    for (const char *name : {"tvPhoto_0", "tvPhoto_1", "cobTVFile"})
        QCOMPARE(Control<QWidget>(m_page, QLatin1String(name))->width(), 0);
    for (const char *name : {"cmdZ_0", "cmdZ_1", "cmdSearch"})
        QVERIFY2(Control<QWidget>(m_page, QLatin1String(name))->isHidden(), name);
    QCOMPARE(Control<QFrame>(m_page, QStringLiteral("frame_0"))->x(), 3); // 50 twips
    QCOMPARE(Control<QLineEdit>(m_page, QStringLiteral("lblFileName"))->x(), 3);
    // With the outline off the tree is not just without width, it isn't filled either. The
    // screenshot test has the counterpart, one top-level item with an outline of 3000.
    QCOMPARE(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"))->topLevelItemCount(), 0);
}

void TestPageWindow::screenshot()
{
    openAlbum();
    AlbumView.XMargin = 3000;
    AlbumView.BFrame = true;
    AlbumView.SearchOn = true;
    AlbumView.Pos.VwFitting = 1;
    openWindows();
    AlbumView.Pos.VwStyleIdx = 2;
    ApplyDisplaySize();
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    // No page is loaded in this test, so the title and the file line get their texts by hand to
    // give the picture something to show. ArrangePage then places them under the four cells of
    // style 2.
    title->setText(QStringLiteral("Beach - Holiday"));
    auto *fileName = Control<QLineEdit>(m_page, QStringLiteral("lblFileName"));
    fileName->setText(QStringLiteral("a.jpg   5 Mar 2004"));
    m_page->ArrangePage();

    auto *tree = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    QVERIFY(!tree->isHidden());
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("All Album Collection"));
    QVERIFY(!Control<QPushButton>(m_page, QStringLiteral("cmdZ_0"))->isHidden());
    QVERIFY(!Control<QPushButton>(m_page, QStringLiteral("cmdSearch"))->isHidden());
    for (int i = 0; i < 4; ++i)
        QVERIFY(!ArrayControl<QFrame>(m_page, QStringLiteral("frame"), i)->isHidden());
    // The toolbar's outline buttons: "Index On" hidden, "Index Off" shown.
    QVERIFY(!ToolbarButton(m_main->toolbar(), 2)->isVisible());
    QVERIFY(ToolbarButton(m_main->toolbar(), 3)->isVisible());
    QVERIFY(!SaveScreenshot(m_main.get(), QStringLiteral("page_window_4_per_page")).isEmpty());
}

// Supplies main with a QApplication, which widgets need, and runs the private slots. The class
// with Q_OBJECT is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestPageWindow)
#include "tst_pagewindow.moc"
