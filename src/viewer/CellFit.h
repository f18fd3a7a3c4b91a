#pragma once

// Placing the item a display cell shows inside the cell's rectangle: the player sized by the
// movie zoom or filling the cell, the picture view fitted keeping the ratio, zoomed or
// stretched, or shown at its actual size with room for scroll bars.
//
// The geometry is computed in twips, in single precision as the routines always did it, by
// the widget-free functions below; FitCellMedia and ZoomCellImage read the controls, call them
// and apply the result.

#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <QPoint>
#include <QSize>

#include <optional>

// A show runs: the screen-saver program, or the full-screen show or its settings dialog opened
// from the album. Cells redrawn meanwhile follow the show's rules too.
bool ShowRuns();

// One of the popup's movie-zoom items "&100%", "&200%" or "&300%" (Video_ZoomX 0, 3, 4 of
// frmDropMenu) is ticked. False where that popup form is not loaded.
bool MovieZoomItemTicked();

// ---- widget-free layout ----------------------------------------------------------------

struct PlayerFit
{
    bool autoSizeOff = false; // the movie is shown at its zoomed size: AutoSize goes off
    TwipRect geometry;
};

// The player of a cell: the movie's source size (pixels) times VideoZoom, each side cut to the
// inner box, when a zoom item is ticked outside a show (and VideoZoom is not 99) or in a show
// with FitMode 0 or 1; otherwise the inner box. Centred on the whole rectangle.
PlayerFit FitPlayer(const PhotoSlot &slot, QSize sourcePixels, bool zoomItemTicked, bool showRuns,
                    float twipsPerPixel);

// What the picture view holds when it is fitted.
struct PictureState
{
    QSize pixelSize;        // the picture's pixel size now
    int zoom = 100;         // zoom percent
    float PicWidth = 0;     // natural size recorded at the last fit at 100 % (pixels)
    float PicHeight = 0;
    float ZoomX = 0;        // the point a zoomed picture centres on
    float ZoomY = 0;
    QSize controlTwips;     // the control's present size, twips
};

struct PictureFit
{
    TwipRect geometry;
    int displayMode = -1;                 // 0 actual pixels, 1 scaled, 2 stretched; -1 left as it is
    bool scrollBars = false;
    std::optional<QSize> pixelSize;       // the picture is resampled to this size (a zoomed fit)
    std::optional<QPoint> viewStart;      // start of the view into the picture, picture pixels
    float PicWidth = 0;                   // the natural size to remember
    float PicHeight = 0;
};

// FitMode 0/1: the picture at its size when it fits the box that keeps its ratio, else scaled
// into that box (or, zoomed, a part of it at the zoom); FitMode 3: stretched into that box;
// FitMode 2: only centred by its present size.
PictureFit FitPicture(const PhotoSlot &slot, const PictureState &picture, float twipsPerPixel);

// The picture at its actual size times the zoom; a side that overflows the inner box is cut to
// it and, outside a show, 300 twips are left for the scroll bar.
PictureFit ZoomPicture(const PhotoSlot &slot, QSize pixelSize, int zoom, bool showRuns, float twipsPerPixel);

// The size a cell's picture view decodes a picture of `natural` pixels at, fitted (FitMode 1)
// or stretched keeping its ratio (FitMode 3) at 100 % without a border, as FitCellMedia places
// it; none for the other modes. Free of widgets and globals: a worker may ask it.
std::optional<QSize> CellPictureSize(const PhotoSlot &slot, QSize natural, float twipsPerPixel);

// ---- the widget edge ---------------------------------------------------------------------

// Error number of a layout whose control is absent from the slot.
inline constexpr int ErrNoControl = 91;

// Sizes the slot's player (MediaShown set) or picture view (MediaShown clear) and centres it;
// a picture fitted at 100 % zoom records its size in AlbumView's PicWidth and PicHeight.
// Returns 0, or ErrNoControl when the control to size is absent.
int FitCellMedia(PhotoSlot &slot);

// Lays out the slot's picture view at its actual size times its zoom. Returns 0 or ErrNoControl.
int ZoomCellImage(PhotoSlot &slot);
