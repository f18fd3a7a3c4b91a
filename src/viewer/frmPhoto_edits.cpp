// The picture edits of the album page: zoom, turn, invert, flip, mirror and filter the picture
// on show in a cell, and copy a dragged area of it to the clipboard. They change only the cell's
// picture view; the file changes only when the picture is saved.

#include "viewer/frmPhoto.h"

#include "data/AlbumPageModel.h"
#include "data/TextsAndPaths.h"

#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/CommonDialog.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"
#include "viewer/CellDisplay.h"
#include "viewer/PageSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A typed percentage: a number above 0 and below 1001, taken to the nearest whole number
// (halves to the even neighbour); nothing for any other text.
std::optional<int> typedPercent(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !(value > 0) || !(value < 1001))
        return std::nullopt;
    return int(std::nearbyint(value));
}

} // namespace

void frmPhoto::ZoomPicture(int kind, int onCell)
{
    const int cell = onCell >= 0 ? onCell : AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    ImageView *image = m_image1->at(cell);
    if (!image)
        return;
    const int current = image->zoom();
    int percent = 100;
    switch (kind) {
    case 0:
        percent = current + 25;
        break;
    case 1:
        percent = current - 25;
        break;
    case 2:
        percent = 100;
        break;
    default: {
        QString entry = QStringLiteral("100");
        for (;;) {
            entry = InputBox(QStringLiteral("Please enter the % that the image to be reduced or enlarged."),
                             QStringLiteral("Specify Other % (from 1 to 1000)"), entry, this);
            if (entry.isEmpty())
                return;
            if (const std::optional<int> typed = typedPercent(entry)) {
                percent = *typed;
                break;
            }
        }
        break;
    }
    }
    // The box promises 1 to 1000; steps down never go below 1 %.
    percent = std::clamp(percent, 1, 32767);
    image->Refresh();
    LayoutPhotoSlot(CellSlot, qint16(cell));
    if (CellSlot.ImageView)
        CellSlot.ImageView->setZoom(percent);
    CellSlot.KeepPicture = true;
    ShowCellFile(CellSlot);
}

void frmPhoto::MirrorPicture(int kind, int onCell)
{
    const int cell = onCell >= 0 ? onCell : AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    ImageView *image = m_image1->at(cell);
    if (!image || !image->isVisibleTo(this))
        return;
    if (kind == 0)
        image->Invert();
    else if (kind == 1)
        image->MirrorVertical();
    else
        image->MirrorHorizontal();
    image->Refresh();
}

void frmPhoto::FilterPicture(int filter, int onCell)
{
    const int cell = onCell >= 0 ? onCell : AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    ImageView *image = m_image1->at(cell);
    if (!image || !image->isVisibleTo(this))
        return;
    // The filters need every colour: a picture of a palette is raised to 24 bits first.
    if (image->ImageColors() <= 256)
        image->IncreaseTo(24);
    image->Filter(filter);
    const int display = displayColours ? displayColours() : image->DisplayColors();
    if (display == 256)
        image->ReduceTo(256, false, false);
    image->Refresh();
}

void frmPhoto::RotatePicture(int onCell)
{
    const int cell = onCell >= 0 ? onCell : AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    // The file of the item the cell shows.
    const PageItem item = PageModel().cell(cell);
    const QString file = item.isValid() ? item.storedPath().raw() : AlbumView.SelFilePath;
    ImageView *image = m_image1->at(cell);
    if (!image)
        return;
    // The turn works on the whole picture, read from its file: a file gone or spoilt since it
    // was shown is said, not passed over.
    if (image->picture().isNull()) {
        // The name and the decoder's reason (which names the file again) as names: no line
        // break or direction control in them breaks or turns the box's line.
        ShowMsg(QStringLiteral("The picture cannot be rotated: its file %1 cannot be read (%2).")
                    .arg(ShownName(file), ShownName(image->errorText())),
                MsgOkOnly, this);
        return;
    }
    image->Rotate(27000, 0);
    // The turned picture is fitted to the cell again without reading the file.
    PhotoSlot slot;
    LayoutPhotoSlot(slot, qint16(cell));
    slot.KeepPicture = true;
    slot.PicName = AbsFromAlbumDir(file);
    ShowCellFile(slot);
    // The turned picture has another shape: the selection frame and the size on the file line
    // follow it.
    if (AlbumView.PicsPerPage > 1 && AlbumView.SelCell == cell)
        ShowLocator(cell);
    if (cell == PageModel().currentCell())
        drawCurrentLines();
}

void frmPhoto::CopyAreaToClipboard(int index, int x1, int y1, int x2, int y2)
{
    ImageView *image = m_image1->at(index);
    if (!image)
        return;
    // An area dragged up or to the left counts by its size.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 - x1 < 10 && y2 - y1 < 10)
        return;
    image->setSelect(false);
    image->ImageCopyArea(x1, y1, x2, y2);
    SystemMsgBox(QStringLiteral("The portion of the photo has been copied to clipboard"), QString(), 1, this);
    image->setDragMode(1);
}
