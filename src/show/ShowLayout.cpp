/*
 * Computes the show's cell layout in twips, its caption text and its timer steps from the
 * arguments alone, keeping no state between calls. The grid settles how many cells a screen holds;
 * the tick functions take such a count to choose the next cell, its delay and whether to wait.
 */
#include "show/ShowLayout.h"

#include "platform/base/Rounding.h"
#include "platform/forms/PlainText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

ShowGrid ComputeShowGrid(qint32 screenWidth, qint32 screenHeight, const ShowScreenChoices &choices)
{
    ShowGrid grid;
    grid.CaptionHeight = choices.CaptionLine ? 240 : 0;
    const qint32 m = choices.ShowStretch ? 0 : 60;
    grid.CellMargin = m;
    grid.GridCellHeight = screenHeight - 2 * m - grid.CaptionHeight;
    grid.GridColumns = 1;
    grid.GridRows = 1;

    if (choices.ShowStyleIdx > 4) {
        // Index 5 gives 1440 twips, index 6 gives 2160. With m 60 and a screen width of 19200,
        // index 5 fits floor(19140 / 1500) = 12 columns.
        const double step = (choices.ShowStyleIdx - 3) / 2.0 * 1440.0;
        // A screen narrower than one thumbnail still gets one cell, not a division by zero.
        grid.GridColumns = qint16(std::max(1.0, std::floor((screenWidth - m) / (m + step))));
        grid.GridRows = qint16(std::max(1.0, std::floor((screenHeight - grid.CaptionHeight - m) / (step + m))));
        grid.ItemsPerScreen = qint16(grid.GridRows * grid.GridColumns);
    } else {
        static constexpr qint16 items[] = {1, 2, 4, 6, 8};
        // A negative index counts as 0, a single cell; index 3 gives 6 cells in 2 rows of 3.
        grid.ItemsPerScreen = items[std::max<int>(choices.ShowStyleIdx, 0)];
        if (grid.ItemsPerScreen > 2)
            grid.GridRows = 2;
        if (grid.ItemsPerScreen > 1)
            grid.GridColumns = grid.ItemsPerScreen == 6 ? 3 : grid.ItemsPerScreen == 8 ? 4 : 2;
    }

    if (grid.ItemsPerScreen > 2)
        grid.GridCellHeight =
            CLng(double(screenHeight - grid.CaptionHeight - (grid.GridRows + 1) * m) / grid.GridRows);
    grid.GridCellWidth = screenWidth - 2 * m;
    // Leftover width is spread over the cells: 12 columns on 19200 twips with 13 margins of 60
    // become 1535 wide, not 1440.
    if (grid.ItemsPerScreen > 1)
        grid.GridCellWidth = CLng(double(screenWidth - (grid.GridColumns + 1) * m) / grid.GridColumns);

    for (int i = 0; i < grid.ItemsPerScreen; ++i) {
        const int r = ShowCellRow(i, grid.GridColumns);
        const int c = ShowCellColumn(i, grid.GridColumns);
        grid.Frames.append(TwipRect{(c + 1) * m + c * grid.GridCellWidth, (r + 1) * m + r * grid.GridCellHeight,
                                    grid.GridCellWidth, grid.GridCellHeight});
    }
    grid.SlotHeight = grid.GridCellHeight - 2 * m;
    grid.SlotWidth = grid.GridCellWidth - 2 * m;

    if (grid.CaptionHeight > 0) {
        grid.CursorSink = TwipRect{-240, screenHeight - grid.CaptionHeight, 360, grid.CaptionHeight};
        grid.Caption = TwipRect{120, screenHeight - grid.CaptionHeight, screenWidth, grid.CaptionHeight};
        // With the caption height of 240 this point lies 260 twips below the screen's bottom edge.
        grid.PointerPark = QPoint(grid.CursorSink.Left, grid.CursorSink.Top + 500);
    }
    return grid;
}

// Returns item less a strip of 1/n at its left, right, top or bottom for positions 1 to 4; other
// positions leave it whole.
TwipRect NotesShare(const TwipRect &item, qint16 position, qint16 n, qint32 m)
{
    if (n == 0)
        return item;
    TwipRect r = item;
    const double rest = 1.0 - 1.0 / n;
    switch (position) {
    case 1:
        // Left is worked out from the full Width, so it must come before Width shrinks. Width
        // 12000, Left 0, n 4 and m 60 give Left 3060 and Width 8880.
        r.Left = CLng(double(r.Width) / n + r.Left + m);
        r.Width = CLng(rest * r.Width - 2 * m);
        break;
    case 2:
        r.Width = CLng(rest * r.Width - 2 * m);
        break;
    case 3:
        r.Top = CLng(double(r.Height) / n + r.Top + m);
        r.Height = CLng(rest * r.Height - m);
        break;
    case 4:
        r.Height = CLng(rest * r.Height);
        break;
    default:
        break;
    }
    return r;
}

// Each part is put in front of the text so far, so the tests run from the last part shown to the
// first: "Album - Subject | name SeqNo=7 (date time) ".
QString ShowCaption(const CaptionParts &parts, const CaptionRow &row)
{
    const QLocale c = QLocale::c();
    QString text;
    if (parts.Date) {
        // The stored date format names the month "m"; Qt's names it "M".
        QString dateFormat = parts.DateFormat;
        dateFormat.replace(QLatin1Char('m'), QLatin1Char('M'));
        const QString date = row.PicDate.isValid() ? c.toString(row.PicDate, dateFormat) : QString();
        const QString time = row.PicTime.isValid() ? c.toString(row.PicTime, QStringLiteral("hh:mm:ssap")) : QString();
        text = QLatin1Char('(') + date + QLatin1Char(' ') + time + QStringLiteral(") ") + text;
    }
    if (parts.SeqNo) {
        const QString seq = row.SeqNo.isNull() ? QString() : row.SeqNo.toString();
        text = QStringLiteral(" SeqNo=") + seq + QLatin1Char(' ') + text;
    }
    if (parts.FileName) {
        const qsizetype dot = row.PicName.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            text = ShownName(row.PicName.left(dot)).text() + text;
    }
    if (parts.Album) {
        if (!text.isEmpty())
            text = QStringLiteral(" | ") + text;
        text = ShownName(row.AlbumName).text() + QStringLiteral(" - ") + ShownName(row.SubjectName).text() + text;
    }
    return text;
}

NextShowTick NextShowTickAfter(qint16 currentCell, qint16 itemsPerScreen, qint32 delayTenths, float secondsPerScreen)
{
    if (currentCell < itemsPerScreen - 1)
        return NextShowTick{qint16(currentCell + 1), ShowCellStepMs};
    // After the last cell comes cell 0 again. A delay of 35 tenths waits 3500 ms and wins over
    // secondsPerScreen; without it 2.5 seconds wait 2520 ms, and with neither the tick comes after
    // 20 ms.
    NextShowTick next{0, 20};
    if (delayTenths > 0)
        next.Interval = delayTenths * 100;
    else if (secondsPerScreen != 0)
        next.Interval = CLng(secondsPerScreen * 1000.0f + 20.0f);
    return next;
}

// With media on a screen of two or more cells, cells from 1 on go ahead even while a voice note
// plays.
bool ShowTickWaits(bool voicePlaying, bool mediaOnScreen, qint16 itemsPerScreen, qint16 currentCell,
                   bool playerPlaying)
{
    if (!voicePlaying && !mediaOnScreen)
        return false;
    if (mediaOnScreen && itemsPerScreen >= 2 && currentCell >= 1)
        return false; // media started on this screen do not hold its remaining cells
    return voicePlaying || playerPlaying;
}
