/*
 * Turns the window size and display style into positions for the page's cells, info line and
 * outline panel. The steps run in a fixed order, since each feeds the next: height, info line,
 * grid, then the outline panel, whose top follows the first cell. Two early returns leave the
 * later fields at their defaults, so Ended must be read before the rest of the layout is used. No
 * state is kept between calls.
 */
#include "viewer/PageGrid.h"

#include <cmath>

namespace PageGrid {

float thumbSide(float step)
{
    return 1440.0f * (step / 2.0f + 0.5f);
}

PageGridLayout arrange(const PageGridInput &in)
{
    PageGridLayout out;
    const float gap = Gap;
    const float w = in.Width;
    const float x = in.XMargin;

    // Window height: the page fills the main window below its bars. Without the toolbar the
    // client area has taken the toolbar's room already (the bars are measured again when the
    // toolbar goes), so adding it once more would push the info lines off the screen.
    float h = in.Height;
    if (in.MainClientHeight != h) {
        if (in.MainClientHeight < 0) {
            out.Ended = PageGridLayout::End::WindowTooLow;
            out.Height = h;
            return out;
        }
        h = in.MainClientHeight;
        out.NewHeight = h;
    }
    out.Height = h;

    // Info line.
    float reserve = 0;
    if (in.FileNameVisible)
        reserve += in.FileNameHeight - 30;
    if (in.TitleVisible)
        reserve += in.TitleHeight - 30;
    // These lefts and widths are provisional, replaced once the first cell is placed; they stand
    // only when the grid finds no room.
    out.FileName = {x, h - in.FileNameHeight, w >= x ? w - x : 0.0f, in.FileNameHeight};
    out.Title = {x, (in.FileNameVisible ? out.FileName.Top : h) - in.TitleHeight, out.FileName.Width,
                 in.TitleHeight};

    qint32 columns = 1;
    qint32 rows = 1;
    float cellW = 0;
    float cellH = 0;
    float colGap = 0;
    float rowGap = 0;
    // 1 gives one cell, 2 two side by side, 6 three by two, 8 four by two; any other count above 2
    // gives two by two.
    if (in.GridPerPage >= 1) {
        if (in.GridPerPage > 2)
            rows = 2;
        if (in.GridPerPage >= 2)
            columns = 2;
        if (in.GridPerPage == 6)
            columns = 3;
        if (in.GridPerPage == 8)
            columns = 4;
        cellW = (w - x - 2 * gap * columns) / columns;
        if (columns == 1 && rows == 1)
            cellW -= gap;
        cellH = (h - reserve - 2 * gap * rows) / rows;
        colGap = gap;
        rowGap = gap;
    } else {
        cellW = thumbSide(in.ThumbStepX);
        cellH = thumbSide(in.ThumbStepY);
        columns = qint32(std::floor((w - x - gap) / (gap + cellW)));
        rows = qint32(std::floor((h - reserve - gap) / (gap + cellH)));
        auto gaps = [&] {
            // A width below one gap makes columns negative; at -1 the divisor would be zero, so
            // the gap becomes 0 and the room test below ends the layout.
            colGap = columns + 1 > 0 ? (w - x - columns * cellW) / (columns + 1) : 0.0f;
            rowGap = rows + 1 > 0 ? (h - reserve - rows * cellH) / (rows + 1) : 0.0f;
        };
        gaps();
        if (colGap < gap || rowGap < gap) {
            out.Ended = PageGridLayout::End::NoRoom;
            out.Columns = columns;
            out.Rows = rows;
            return out;
        }
        // Cells take the room beyond the minimum gap. With 10000 twips across and 1440 cells, 6
        // columns leave gaps of about 194; each cell grows by 144, and the gaps computed again are
        // about 71, as there is one more gap than columns.
        if (colGap > gap)
            cellW += colGap - gap;
        if (rowGap > gap)
            cellH += rowGap - gap;
        gaps();
    }

    // Even gaps: the larger one is cut to the smaller and the rest spread around the page.
    float extraAcross = 0;
    float extraDown = 0;
    if (colGap > rowGap) {
        extraAcross = colGap - rowGap;
        colGap = rowGap;
    } else {
        extraDown = rowGap - colGap;
        rowGap = colGap;
    }

    out.Columns = columns;
    out.Rows = rows;
    out.CellWidth = cellW;
    out.CellHeight = cellH;
    out.ColumnGap = colGap;
    out.RowGap = rowGap;
    out.ExtraAcross = extraAcross;
    out.ExtraDown = extraDown;

    const qint32 count = columns * rows;
    for (qint32 i = 0; i < count; ++i) {
        const qint32 c = i % columns + 1;
        // Rounds up to a row counted from 1: with 4 columns, i = 3 gives 1.99, row 1, and i = 4
        // gives 2.24, row 2. This holds below 100 columns.
        const qint32 r = qint32(std::floor(float(i + 1) / columns + 0.99f));
        out.Cells.append({x + extraAcross * columns / 2 + colGap * c + cellW * (c - 1),
                          extraDown * rows / 2 + rowGap * r + cellH * (r - 1), cellW > 0 ? cellW : 0.0f,
                          cellH > 0 ? cellH : 0.0f});
    }
    // A thumbnail page too small for one cell can get here with no cells, so the frame's present
    // position is used.
    const float frame0Left = out.Cells.isEmpty() ? in.Frame0Left : out.Cells.first().Left;
    const float frame0Top = out.Cells.isEmpty() ? in.Frame0Top : out.Cells.first().Top;

    // Outline panel.
    out.CmdZ0Left = 40;
    out.CmdZ0Top = frame0Top > 60 ? 60.0f : frame0Top;
    out.Tree0.Left = 30;
    out.Tree0.Top = out.CmdZ0Top + in.CmdZHeight;
    out.Tree0.Width = x > 0 ? x - 60 : 0.0f;
    // Tree0.Top already includes the button height, so one is added back, leaving the same margin
    // below as above. With h 10000, top 50, buttons 240 and combo 360, the trees share 9300 and
    // end at 9950.
    float treeSpace = h - 2 * out.Tree0.Top - in.ComboHeight + in.CmdZHeight;
    if (treeSpace < 0)
        treeSpace = 0;
    out.Tree0.Height = 0.65f * treeSpace;
    out.Combo.Left = out.Tree0.Left + 5;
    out.Combo.Width = out.Tree0.Width - 25 > 0 ? out.Tree0.Width - 25 : 0.0f;
    out.Combo.Top = out.Tree0.Top + out.Tree0.Height;
    out.Combo.Height = in.ComboHeight;
    out.Tree1 = {out.Tree0.Left, out.Tree0.Top + out.Tree0.Height + in.ComboHeight, out.Tree0.Width,
                 0.35f * treeSpace};
    out.CmdZ1Left = out.Tree0.Width + 30 - in.CmdZWidth;
    out.CmdZ1Top = out.CmdZ0Top;
    out.SearchTop = out.CmdZ0Top;
    // A negative result leaves SearchWidth unset, so a narrow panel never yields a negative width.
    const float searchWidth = out.Tree0.Width - 2 * in.CmdZWidth - 100;
    if (searchWidth >= 0)
        out.SearchWidth = searchWidth;
    out.SearchLeft = out.CmdZ0Left + in.CmdZWidth + 50;

    // The info line starts under the first cell and ends at the page's right edge.
    out.FileName.Left = frame0Left;
    out.Title.Left = frame0Left;
    out.FileName.Width = w > frame0Left ? w - frame0Left : 0.0f;
    out.Title.Width = out.FileName.Width;
    out.SliderLeft = w - in.SliderWidth;
    out.SliderTop = h - in.SliderHeight;
    return out;
}

} // namespace PageGrid
