/*
 * Carries the display style, fit mode and file order from AlbumView.Pos to the menus, the order
 * box and the page layout. Choosing a style leads through SetPageLayout, which records the new
 * layout, may force the fitted display, and then leaves a command and enables the page's timer.
 * Menu items and controls are looked up by name, so the strings here must match the names they
 * carry.
 */
#include "viewer/Sub.h"

#include "data/Global.h"
#include "data/SubCommon.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"
#include "platform/MenuItems.h"
#include "viewer/MainWindowItems.h"

#include <QAction>
#include <QComboBox>

void ApplyDisplaySize()
{
    const qint16 style = AlbumView.Pos.VwStyleIdx;
    for (int i = 0; i <= 9; ++i)
        SetTicked(MainWindowItems::item(QStringLiteral("Vw_Style"), i), false);
    SetTicked(MainWindowItems::item(QStringLiteral("Vw_Style"), style), true);
    for (int i = 0; i <= 9; ++i)
        SetTicked(MainWindowItems::popupItem(QStringLiteral("Dsp_Size"), i), false);
    SetTicked(MainWindowItems::popupItem(QStringLiteral("Dsp_Size"), style), true);

    static const qint16 perPage[] = {1, 2, 4, 6, 8};
    qint16 count = 0;
    qint16 step = 0;
    // Styles up to 4 pick a cell count, with negative ones read as 0, and leave step at 0. Higher
    // styles leave count at 0 instead: style 5 gives step 1, style 9 step 5.
    if (style <= 4)
        count = perPage[style < 0 ? 0 : style];
    else
        step = qint16(style - 4);
    qint16 stepY = step;
    SetPageLayout(count, step, stepY);
}

void SetPageLayout(qint16 &count, qint16 &stepX, qint16 &stepY)
{
    PhotoPos &pos = AlbumView.Pos;
    // Each branch compares with the stored layout before overwriting it and marks the other kind
    // as -1. Switching between cells and thumbnails therefore always registers as a change.
    if (count > 0) {
        if (count != pos.GridPerPage)
            pos.RelayoutNeeded = true;
        pos.GridPerPage = count;
        pos.ThumbStepY = -1;
        pos.ThumbStepX = -1;
    } else {
        if (pos.ThumbStepY != stepY || pos.ThumbStepX != stepX)
            pos.RelayoutNeeded = true;
        pos.GridPerPage = -1;
        pos.ThumbStepY = stepY;
        pos.ThumbStepX = stepX;
    }

    // The smallest thumbnails are only shown fitted into their cells.
    if (count == 0 && stepX == 1 && stepY == 1 && pos.VwFitting != 1) {
        const QString was = pos.VwFitting == 0 ? QStringLiteral("The actual size image display")
                                               : QStringLiteral("The stretch image display");
        ShowMsg(was + QStringLiteral(" will be changed to fit image to a window"), MsgOkOnly,
                AlbumView.OwnerForm.data());
        // Style 5 leads here through step 1. The stored mode is changed before SetFitMenu, so the
        // tick and the setting agree.
        pos.VwFitting = 1;
        SetFitMenu(pos.VwFitting);
    }

    // Set before the timer is enabled, so the command is waiting when it fires.
    pos.PageCmd = 6;
    // While the main window starts with the outline shown, its first activation starts the page.
    if (PhotoForm && !(MainWindowItems::firstTimeMDI() && AlbumView.XMargin != 0))
        Control<FormTimer>(PhotoForm.data(), QStringLiteral("Timer1"))->setEnabled(true);
}

void SetFitMenu(qint16 mode)
{
    const char *const items[] = {"vw_ActualSize", "vw_Stretch", "vw_Stretch2", "vw_Fit"};
    for (const char *name : items)
        SetTicked(MainWindowItems::item(QLatin1String(name)), false);
    // The mode number is not the position in the list above: mode 1 ticks its last entry, vw_Fit.
    switch (mode) {
    case 0:
        SetTicked(MainWindowItems::item(QStringLiteral("vw_ActualSize")), true);
        break;
    case 1:
        SetTicked(MainWindowItems::item(QStringLiteral("vw_Fit")), true);
        break;
    case 2:
        SetTicked(MainWindowItems::item(QStringLiteral("vw_Stretch")), true);
        break;
    case 3:
        SetTicked(MainWindowItems::item(QStringLiteral("vw_Stretch2")), true);
        break;
    default:
        break;
    }
}

void SetSeqCombo(QWidget *form)
{
    // Every failure leaves the text as it was: a window without the box, an order off the list.
    auto *combo = form ? qobject_cast<QComboBox *>(FindControl(form, QStringLiteral("cobTVFile"))) : nullptr;
    // The order is used as an index into the box's entries, so it is checked against their count
    // first.
    const int order = AlbumView.Pos.VwSequence;
    if (!combo || order < 0 || order >= combo->count())
        return;
    const QString text = combo->itemText(order);
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(order);
}
