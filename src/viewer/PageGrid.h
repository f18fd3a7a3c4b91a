#pragma once

// The album page's grid, info line and outline panel, computed in twips (single precision) from
// the window's size and the display style, free of widgets; the album page window applies the
// result to its controls.

#include <QList>

#include <optional>

// A rectangle in twips with fractional places, as the page computes its placements.
struct TwipRectF
{
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

struct PageGridInput
{
    float Width = 0;                // the page window's Width
    float Height = 0;               // its Height before the window-height step
    float MainClientHeight = 0;     // the main window's Height less NonClientHeight
    bool ToolbarVisible = true;     // the main window's Toolbar1
    float ToolbarHeight = 0;
    float XMargin = 0;              // the outline panel's width, 0 without the outline
    bool FileNameVisible = false;   // lblFileName
    float FileNameHeight = 0;
    bool TitleVisible = false;      // lblTitle
    float TitleHeight = 0;
    qint16 GridPerPage = 4;         // cells per page, -1 (0 or less) for thumbnails
    float ThumbStepX = -1;
    float ThumbStepY = -1;
    float Frame0Left = 0;           // frame(0) as it stands, for a page without cells
    float Frame0Top = 0;
    float CmdZWidth = 300;          // cmdZ(0)
    float CmdZHeight = 240;
    float ComboHeight = 360;        // cobTVFile
    float SliderWidth = 1695;       // HS1
    float SliderHeight = 315;
};

struct PageGridLayout
{
    enum class End {
        Complete,     // everything computed
        WindowTooLow, // the main window is lower than its frame: nothing but the height test ran
        NoRoom,       // a thumbnail grid found less than a gap of room: info line only
    };
    End Ended = End::Complete;

    std::optional<float> NewHeight; // the window's Height to set, when it changes
    float Height = 0;               // the Height the rest was computed on

    TwipRectF FileName; // lblFileName
    TwipRectF Title;    // lblTitle

    qint32 Columns = 0;
    qint32 Rows = 0;
    float CellWidth = 0;
    float CellHeight = 0;
    float ColumnGap = 0;
    float RowGap = 0;
    float ExtraAcross = 0;
    float ExtraDown = 0;
    QList<TwipRectF> Cells; // frame(i), row by row from the top left

    // The outline panel.
    float CmdZ0Left = 0, CmdZ0Top = 0;
    float CmdZ1Left = 0, CmdZ1Top = 0;
    TwipRectF Tree0;  // tvPhoto(0)
    TwipRectF Combo;  // cobTVFile (its Height is not set)
    TwipRectF Tree1;  // tvPhoto(1)
    float SearchLeft = 0, SearchTop = 0;
    std::optional<float> SearchWidth; // none: the width stays as it was
    float SliderLeft = 0, SliderTop = 0;
};

namespace PageGrid {

inline constexpr qint16 Gap = 50;

// Steps 5 and 8 to 21 of the page arrangement.
PageGridLayout arrange(const PageGridInput &in);

// The thumbnail cell's side for a step (1 to 5): 1440, 2160, 2880, 3600, 4320 twips.
float thumbSide(float step);

} // namespace PageGrid
