#include "viewer/CellPopup.h"

#include "runtime/OutsideStart.h"
#include "platform/forms/MenuItems.h"
#include "tree/frmDropMenu.h"

#include <QAction>

namespace {

using Item = frmDropMenu::Item;

// Items that only a picture or document offers.
const Item PictureItems[] = {Item::CopyPicture, Item::Wallpaper, Item::Turn,        Item::SavePicture,
                             Item::Brighter,    Item::Darker,    Item::Magnify,     Item::RecordVoice,
                             Item::PictureSeparator, Item::PictureWebPages};

void show(frmDropMenu *menu, Item which, bool shown)
{
    if (QAction *item = menu->item(which))
        item->setVisible(shown);
}

// A picture control's picture pixels span its width: one pixel is this many twips. A view
// holding no picture yet counts one twip per pixel rather than dividing by nothing.
float scale(qint32 controlTwips, double extent)
{
    return extent > 0 ? float(double(controlTwips) / extent) : 1.0f;
}

} // namespace

QPointF CellPopupPoint(const CellPopupInput &in)
{
    float x = 0;
    float y = 0;
    const float windowLeft = float(in.pageWindow.x() + in.mainWindow.x());
    const float windowTop = float(in.pageWindow.y() + in.mainWindow.y());
    if (in.imageShown) {
        const float sx = scale(in.image.Width, in.extentWidth);
        const float sy = scale(in.image.Height, in.extentHeight);
        if (in.displayMode != 0) {
            x = float(in.image.Left) + sx * in.x + windowLeft + 140;
            y = float(in.image.Top) + sy * in.y + windowTop + in.nonClientHeight - 35;
        } else {
            x = float(in.image.Left) + sx * (in.x - float(in.scrollLeft)) + windowLeft;
            y = float(in.image.Top) + sy * (in.y - float(in.scrollTop)) + windowTop + in.nonClientHeight - 70;
        }
    }
    if (in.plainShown) {
        x = in.x;
        y = in.y;
    }
    if (in.playerShown && !in.imageShown) {
        x = float(in.player.Left) + in.x + windowLeft + 140;
        y = float(in.player.Top) + in.y + windowTop + in.nonClientHeight - 35;
    }
    return QPointF(x, y);
}

void SetCellPopupItems(frmDropMenu *menu, bool player, int playState, bool soundFile)
{
    show(menu, Item::AttachFileName, false);
    show(menu, Item::Play, player);
    show(menu, Item::Stop, player);
    show(menu, Item::MovieZoom, player);
    for (const Item which : PictureItems)
        show(menu, which, !player);
    // Offered only where the toolbar offers it too: when the generator is installed.
    if (!OutsideProgramPresent(QLatin1String(WebPageGenerator)))
        show(menu, Item::PictureWebPages, false);
    if (player) {
        SetTicked(menu->item(Item::Play), playState == 2);
        SetTicked(menu->item(Item::Stop), playState == 1 || playState == 0);
        show(menu, Item::AttachFileName, soundFile);
    } else {
        for (int i = 0; i <= 4; ++i)
            SetTicked(menu->movieZoomItem(i), i == 0);
    }
}
