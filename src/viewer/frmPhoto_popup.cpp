// The album page window's picture popup: a right press on a cell's picture or player.

#include "viewer/frmPhoto.h"

#include "data/AlbumPageModel.h"

#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"
#include "viewer/CellPopup.h"

#include <QLineEdit>

namespace {

// A control's place in the album page window, twips.
TwipRect placeInWindow(const QWidget *control, const QWidget *window)
{
    return pixelsToTwips(QRect(control->mapTo(window, QPoint(0, 0)), control->size()));
}

} // namespace

void frmPhoto::CellMouseDown(int cell, int button, int /*shift*/, float x, float y)
{
    LastCellButton = qint16(button);
    if (button != 2 || m_lblFileName->text().isEmpty())
        return;
    // No popup for a cell whose rows cannot be reached: its commands would act on another.
    if (cell != AlbumView.SelCell && !SelectCell(cell))
        return;
    ImageView *image = m_image1->at(cell);
    PlainImage *plain = m_image2->at(cell);
    MediaView *player = m_mp1->at(cell);
    const auto visible = [this](QWidget *control) { return control && control->isVisibleTo(this); };
    CellPopupInput in;
    in.imageShown = visible(image);
    if (in.imageShown) {
        in.image = placeInWindow(image, this);
        in.extentWidth = image->extentWidth();
        in.extentHeight = image->extentHeight();
        in.displayMode = image->displayMode();
        in.scrollLeft = image->viewStartX();
        in.scrollTop = image->viewStartY();
    }
    in.plainShown = visible(plain);
    in.playerShown = visible(player);
    if (in.playerShown)
        in.player = placeInWindow(player, this);
    in.pageWindow = FormLeftTopTwips(this);
    in.mainWindow = FormLeftTopTwips(MainForm.data());
    in.nonClientHeight = NonClientHeight;
    in.x = x;
    in.y = y;
    const QPointF at = CellPopupPoint(in);

    // The kind of the file the pressed cell shows.
    const bool sound = IsSoundFile(FileExtOf(PageModel().cell(cell).PicName.raw()));
    // A player without a file reads stopped; the popup shows all the same.
    SetCellPopupItems(DropMenu(), in.playerShown, in.playerShown ? player->PlayState() : 0, sound);
    AlbumView.ZoomX = x;
    AlbumView.ZoomY = y;
    PopupDropMenu(float(at.x()), float(at.y()), 2, this);
}

void frmPhoto::CellPopupKey(int cell, int shift)
{
    ImageView *image = m_image1->at(cell);
    PlainImage *plain = m_image2->at(cell);
    MediaView *player = m_mp1->at(cell);
    const auto visible = [this](QWidget *control) { return control && control->isVisibleTo(this); };
    // The middle of what the cell shows, in the units its own press would report.
    float x = 0;
    float y = 0;
    if (visible(plain)) {
        const QPoint middle = plain->mapToGlobal(plain->rect().center());
        x = float(pixelsToTwips(middle.x()));
        y = float(pixelsToTwips(middle.y()));
    } else if (visible(image)) {
        const bool scrolled = image->displayMode() == 0;
        x = float((scrolled ? image->viewStartX() : 0) + image->extentWidth() / 2);
        y = float((scrolled ? image->viewStartY() : 0) + image->extentHeight() / 2);
    } else if (visible(player)) {
        x = float(pixelsToTwips(player->width() / 2));
        y = float(pixelsToTwips(player->height() / 2));
    }
    CellMouseDown(cell, 2, shift, x, y);
}
