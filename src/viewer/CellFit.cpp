/*
 * Works out, in twips, the rectangle and view settings for what a cell shows, then applies them to
 * its control. FitCellMedia and ZoomCellImage gather the control's state into plain values, hand
 * them to FitPlayer, FitPicture or ZoomPicture, and pass the result to place or applyPicture, so
 * the arithmetic itself touches no widget. FitPicture relies on AlbumView between calls: a fit at
 * 100 % stores the picture's size there, and later zoomed fits measure from it. CellPictureSize
 * runs the same fit without a view, to get a decoding size that matches the placement.
 */
#include "viewer/CellFit.h"

#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/base/Rounding.h"
#include "tree/frmDropMenu.h"

#include <QAction>

#include <algorithm>
#include <cmath>

namespace {

// The inner box: the rectangle less the rim on every side (single precision).
float innerHeight(const PhotoSlot &slot)
{
    // Goes negative when the two rims together exceed the cell; negative sizes are cut to 0 later,
    // before a control is sized.
    return float(slot.CellHeight) - 2.0f * float(slot.CellRim);
}

float innerWidth(const PhotoSlot &slot)
{
    return float(slot.CellWidth) - 2.0f * float(slot.CellRim);
}

// Centred on the whole rectangle, so the margin is the same on both sides.
TwipRect centred(const PhotoSlot &slot, float height, float width)
{
    TwipRect rect;
    // Half the unused space goes before the item: a width of 3000 in a 6000 cell at Left 100
    // starts at 1600.
    rect.Top = CLng((float(slot.CellHeight) - height) / 2.0f + float(slot.CellTop));
    rect.Left = CLng((float(slot.CellWidth) - width) / 2.0f + float(slot.CellLeft));
    rect.Height = CLng(height);
    rect.Width = CLng(width);
    return rect;
}

float effectiveTwipsPerPixel()
{
    // 15 twips per pixel is 96 dpi. The fallback also keeps the divisions in FitPicture from
    // dividing by zero.
    return TwipsPerPixel > 0 ? TwipsPerPixel : 15.0f;
}

bool dropMenuItemTicked(const frmDropMenu *dropMenu, int index)
{
    return dropMenu->movieZoomItem(index)->isChecked();
}

} // namespace

bool ShowRuns()
{
    return ScreenSaverRun || SlideFromAlbum;
}

bool MovieZoomItemTicked()
{
    const frmDropMenu *dropMenu = LoadedDropMenu();
    if (!dropMenu)
        return false;
    return dropMenuItemTicked(dropMenu, 0) || dropMenuItemTicked(dropMenu, 3) || dropMenuItemTicked(dropMenu, 4);
}

PlayerFit FitPlayer(const PhotoSlot &slot, QSize sourcePixels, bool zoomItemTicked, bool showRuns,
                    float twipsPerPixel)
{
    const float H = innerHeight(slot);
    const float W = innerWidth(slot);
    // An unset zoom of 0 counts as 1, otherwise the movie would get no size at all.
    const int z = slot.VideoZoom == 0 ? 1 : slot.VideoZoom;
    PlayerFit fit;
    float h = H;
    float w = W;
    if ((zoomItemTicked && z != 99 && !showRuns) || (showRuns && (slot.FitMode == 0 || slot.FitMode == 1))) {
        fit.autoSizeOff = true;
        // With 15 twips per pixel, a 320 x 240 movie at zoom 2 wants 9600 x 7200 twips; an inner
        // box of 6000 x 4500 cuts it to 6000 x 4500.
        h = float(sourcePixels.height()) * twipsPerPixel * float(z);
        w = float(sourcePixels.width()) * twipsPerPixel * float(z);
        // Each side separately: a movie larger than the box loses its ratio.
        if (h > H)
            h = H;
        if (w > W)
            w = W;
    }
    fit.geometry = centred(slot, h, w);
    return fit;
}

PictureFit FitPicture(const PhotoSlot &slot, const PictureState &picture, float twipsPerPixel)
{
    const float H = innerHeight(slot);
    const float W = innerWidth(slot);
    const float pixelWidth = float(picture.pixelSize.width());
    const float pixelHeight = float(picture.pixelSize.height());

    // The factor makes a box of the picture's own ratio come out a twip short rather than over.
    float ratio = 1.0f;
    // Height over width. A picture without a width keeps ratio 1, so the divisions below stay
    // defined.
    if (pixelWidth > 0)
        ratio = float(double(pixelHeight) * 1.000001 / double(pixelWidth));

    float nh = 0;
    float nw = 0;
    // Only decides which side is filled first; if the other side then overflows, the roles swap. A
    // picture of 800 x 400 pixels in an inner box of 6000 x 4500 first gets nh 4500 and nw 8999,
    // too wide, and so ends at nw 6000 and nh 3000.
    if (float(slot.CellWidth) > H) {
        nh = H;
        nw = std::floor(H / ratio);
        if (nw >= W) {
            nw = W;
            nh = std::floor(ratio * W);
            if (nh > H) {
                nh = H;
                nw = std::floor(H / ratio);
            }
        }
    } else {
        nw = W;
        nh = std::floor(ratio * W);
        if (nh > H) {
            nh = H;
            nw = std::floor(H / ratio);
            if (nw > W) {
                nw = W;
                nh = std::floor(ratio * W);
            }
        }
    }

    PictureFit fit;
    fit.scrollBars = false;
    float zf = 1.0f;
    fit.PicWidth = picture.PicWidth;
    fit.PicHeight = picture.PicHeight;
    // A zoomed fit resamples the view's picture, so its present pixel size is no base for the next
    // zoom. The natural size is therefore taken only at 100 % and carried along unchanged at other
    // zooms.
    if (picture.zoom == 100) {
        fit.PicWidth = pixelWidth;
        fit.PicHeight = pixelHeight;
    } else {
        zf = float(picture.zoom) / 100.0f;
    }

    // The control's present size stands for a FitMode that neither branch below handles, leaving
    // only the centring to do.
    float height = float(picture.controlTwips.height());
    float width = float(picture.controlTwips.width());
    if (slot.FitMode == 0 || slot.FitMode == 1) {
        // A small picture is not enlarged: 200 x 100 pixels at 15 twips stays 3000 x 1500 in a box
        // of 6000 x 3000.
        if (fit.PicHeight * twipsPerPixel * zf <= nh && fit.PicWidth * twipsPerPixel * zf <= nw) {
            // It fits at its size.
            fit.displayMode = 0;
            height = pixelHeight * twipsPerPixel * zf;
            width = pixelWidth * twipsPerPixel * zf;
        } else {
            // The zoomed box is limited by the whole cell, not the inner box, so a magnified
            // picture may cover the rim.
            nh = std::min(nh * zf, float(slot.CellHeight));
            nw = std::min(nw * zf, float(slot.CellWidth));
            height = std::max(nh, 0.0f);
            width = std::max(nw, 0.0f);
            if (zf == 1.0f) {
                fit.displayMode = 1;
            } else {
                // A zoomed picture: resampled to the zoom, the view showing the part around the
                // point last pressed.
                const QSize zoomed(CLng(fit.PicWidth * zf), CLng(fit.PicHeight * zf));
                fit.pixelSize = zoomed;
                // The view must not be larger than the resampled picture it shows.
                if (width > float(zoomed.width()) * twipsPerPixel)
                    width = float(zoomed.width()) * twipsPerPixel;
                if (height > float(zoomed.height()) * twipsPerPixel)
                    height = float(zoomed.height()) * twipsPerPixel;
                float oy = picture.ZoomY * zf / 2.0f;
                float ox = picture.ZoomX * zf / 2.0f;
                // For a picture 600 pixels high at 200 %, zoomed height 1200, in a view 300 high:
                // ZoomY 400 gives oy 400, raised to 600, and a start of 300. ZoomY 1000 gives oy
                // 1000, which leaves only 200, so oy becomes 900 and the start 450, with the view
                // ending at the lower edge.
                if (height / twipsPerPixel > float(zoomed.height()) - oy)
                    oy = float(zoomed.height()) - height / twipsPerPixel;
                else
                    oy = oy * 1.5f;
                if (width / twipsPerPixel > float(zoomed.width()) - ox)
                    ox = float(zoomed.width()) - width / twipsPerPixel;
                else
                    ox = ox * 1.5f;
                // Dividing by the zoom turns the offset back into pixels of the unzoomed picture.
                fit.viewStart = QPoint(CLng(ox / zf), CLng(oy / zf));
                fit.displayMode = 0;
            }
        }
    } else if (slot.FitMode == 3) {
        // The zoom plays no part in the stretched size.
        fit.displayMode = 2;
        height = std::max(nh, 0.0f);
        width = std::max(nw, 0.0f);
    }
    fit.geometry = centred(slot, height, width);
    return fit;
}

PictureFit ZoomPicture(const PhotoSlot &slot, QSize pixelSize, int zoom, bool showRuns, float twipsPerPixel)
{
    const float H = innerHeight(slot);
    const float W = innerWidth(slot);
    const float m = showRuns ? 0.0f : 300.0f; // room for a scroll bar
    PictureFit fit;
    fit.displayMode = 0;
    fit.scrollBars = false;
    float height = float(zoom) / 100.0f * twipsPerPixel * float(pixelSize.height());
    float width = float(zoom) / 100.0f * twipsPerPixel * float(pixelSize.width());
    if (width > W) {
        if (!showRuns)
            fit.scrollBars = true;
        width = W;
        // The bar's room is added to the other side if the cell has it: 12000 x 3000 twips in a
        // rimless 6000 x 4500 cell becomes 6000 x 3300. Otherwise that side gives up the room,
        // provided the two rims together exceed 300 twips. In a show m is 0 and nothing shifts.
        if (height + m < float(slot.CellHeight))
            height = height + m;
        else if (width + m < float(slot.CellWidth))
            height = height - m;
    }
    // Tests the height after the width step may have changed it, so the order of the two blocks
    // matters.
    if (height > H) {
        if (!showRuns)
            fit.scrollBars = true;
        height = H;
        if (width + m < float(slot.CellWidth))
            width = width + m;
        else if (height + m < float(slot.CellHeight))
            width = width - m;
    }
    fit.geometry = centred(slot, height, width);
    return fit;
}

std::optional<QSize> CellPictureSize(const PhotoSlot &slot, QSize natural, float twipsPerPixel)
{
    if ((slot.FitMode != 1 && slot.FitMode != 3) || natural.isEmpty())
        return std::nullopt;
    PictureState picture;
    picture.pixelSize = natural;
    // At 100 % FitPicture takes the natural size from pixelSize and never reaches the zoom point,
    // so the remaining fields can keep their defaults.
    picture.zoom = 100;
    const PictureFit fit = FitPicture(slot, picture, twipsPerPixel);
    TwipRect rect = fit.geometry;
    // The same cut to 0 as in place, so that both arrive at the same view size.
    rect.Width = std::max(rect.Width, 0);
    rect.Height = std::max(rect.Height, 0);
    const QSize view = twipsToPixels(rect, twipsPerPixel).size();
    switch (fit.displayMode) {
    case 0:
        // Shown pixel for pixel, so decoding at another size would change what is seen.
        return natural;
    case 1:
        if (view.isEmpty())
            return std::nullopt;
        // Whole-number scaling can take the short side of a very long picture down to 0; it is
        // kept at 1 pixel.
        return natural.scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    case 2:
        if (view.isEmpty())
            return std::nullopt;
        return view;
    default:
        return std::nullopt;
    }
}

// ---- the widget edge ---------------------------------------------------------------------

namespace {

// A size cannot be negative on a widget; the computed rectangle is otherwise applied as it is.
void place(QWidget *control, TwipRect rect)
{
    rect.Width = std::max(rect.Width, 0);
    rect.Height = std::max(rect.Height, 0);
    SetTwipGeometry(control, rect);
}

QSize twipSizeOf(const QWidget *control)
{
    return QSize(pixelsToTwips(control->width()), pixelsToTwips(control->height()));
}

void applyPicture(ImageView *view, const PictureFit &fit)
{
    view->setScrollBars(fit.scrollBars);
    if (fit.pixelSize)
        view->setPixelSize(*fit.pixelSize);
    if (fit.viewStart) {
        view->setViewStartY(fit.viewStart->y());
        view->setViewStartX(fit.viewStart->x());
    }
    if (fit.displayMode >= 0)
        view->setDisplayMode(fit.displayMode);
    place(view, fit.geometry);
}

} // namespace

int FitCellMedia(PhotoSlot &slot)
{
    const float tpp = effectiveTwipsPerPixel();
    if (slot.MediaShown) {
        MediaView *player = slot.MediaView;
        if (!player)
            return ErrNoControl;
        const PlayerFit fit = FitPlayer(slot, QSize(player->imageSourceWidth(), player->imageSourceHeight()),
                                        MovieZoomItemTicked(), ShowRuns(), tpp);
        // AutoSize is only switched off here; a player filling the box keeps its present setting.
        if (fit.autoSizeOff)
            player->setAutoSize(false);
        place(player, fit.geometry);
        return 0;
    }
    ImageView *view = slot.ImageView;
    if (!view)
        return ErrNoControl;
    PictureState picture;
    picture.pixelSize = view->pixelSize();
    picture.zoom = view->zoom();
    // AlbumView is one store shared by all cells, so a zoomed fit needs the latest fit at 100 % to
    // have been of this same picture.
    picture.PicWidth = AlbumView.PicWidth;
    picture.PicHeight = AlbumView.PicHeight;
    picture.ZoomX = AlbumView.ZoomX;
    picture.ZoomY = AlbumView.ZoomY;
    picture.controlTwips = twipSizeOf(view);
    const PictureFit fit = FitPicture(slot, picture, tpp);
    AlbumView.PicWidth = fit.PicWidth;
    AlbumView.PicHeight = fit.PicHeight;
    applyPicture(view, fit);
    return 0;
}

int ZoomCellImage(PhotoSlot &slot)
{
    ImageView *view = slot.ImageView;
    if (!view)
        return ErrNoControl;
    // ZoomPicture sets neither pixelSize nor viewStart, so the picture is not resampled and
    // AlbumView stays untouched.
    applyPicture(view, ZoomPicture(slot, view->pixelSize(), view->zoom(), ShowRuns(), effectiveTwipsPerPixel()));
    return 0;
}
