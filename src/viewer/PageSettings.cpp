/*
 * Turns the view settings held in AlbumView into menu ticks, the page's cell layout and the
 * rectangle of each cell. A display style becomes either a cell count or a thumbnail step, which
 * SetPageLayout stores in AlbumView.Pos before it leaves a command for the page and enables its
 * timer. When cells are filled, frame size, border and notes settings are gathered into a
 * SlotRectInput, and LayoutSlotRect does the arithmetic on that alone. LayoutPhotoSlot applies the
 * result to the live controls, while PhotoSlotFor computes it without touching them.
 */
#include "viewer/PageSettings.h"

#include "data/AlbumPageModel.h"
#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/PhotoSlot.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/PathRules.h"
#include "tree/frmDropMenu.h"
#include "viewer/MainWindowItems.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QTextEdit>

void ApplyDisplaySize()
{
    const qint16 style = AlbumView.Pos.VwStyleIdx;
    for (int i = 0; i <= 9; ++i)
        MainWindowItems::setTicked(MainWindow::ItemArray::DisplayStyle, i, false);
    MainWindowItems::setTicked(MainWindow::ItemArray::DisplayStyle, style, true);
    for (int i = 0; i <= 9; ++i)
        SetTicked(DropMenu()->displaySizeItem(i), false);
    SetTicked(DropMenu()->displaySizeItem(style), true);

    // SetPageLayout takes its arguments by reference, so it needs variables of its own here; both
    // thumbnail directions start from the same step.
    qint16 count = 0;
    qint16 step = 0;
    PageLayoutOfStyle(style, count, step);
    qint16 stepY = step;
    SetPageLayout(count, step, stepY);
}

// One of the two results is always 0, which is how callers tell the layouts apart. Styles 0 to 4
// index the table and a negative style reads as 0; higher ones give a step, so style 3 yields 6
// cells and style 7 yields step 3.
void PageLayoutOfStyle(qint16 style, qint16 &count, qint16 &step)
{
    static const qint16 perPage[] = {1, 2, 4, 6, 8};
    count = 0;
    step = 0;
    if (style <= 4)
        count = perPage[style < 0 ? 0 : style];
    else
        step = qint16(style - 4);
}

void PresetPageLayout()
{
    PhotoPos &pos = AlbumView.Pos;
    qint16 count = 0;
    qint16 step = 0;
    PageLayoutOfStyle(pos.VwStyleIdx, count, step);
    // The unused kind of layout is stored as -1, exactly as SetPageLayout stores it. A later
    // ApplyDisplaySize with the same style then finds no difference and does not ask for another
    // layout.
    pos.GridPerPage = count > 0 ? count : qint16(-1);
    pos.ThumbStepX = count > 0 ? qint16(-1) : step;
    pos.ThumbStepY = pos.ThumbStepX;
}

void SetPageLayout(qint16 &count, qint16 &stepX, qint16 &stepY)
{
    PhotoPos &pos = AlbumView.Pos;
    if (count > 0) {
        // The comparison has to come before the assignment. Coming from thumbnails, GridPerPage is
        // -1, so that switch counts as a change too. The flag is only raised here, never cleared.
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
                PhotoForm.data());
        // The mode changes only after the message has been shown, and the menu tick follows so
        // that it matches the stored mode.
        pos.VwFitting = 1;
        SetFitMenu(pos.VwFitting);
    }

    // The command is stored before the timer is enabled, so that it is in place when the timer
    // fires.
    pos.PageCmd = 6;
    // While the main window starts with the outline shown, its first activation starts the page.
    PhotoPage *page = AlbumPage();
    if (page && !(MainWindowItems::firstTimeMDI() && AlbumView.XMargin != 0))
        page->pageTimer(PhotoPage::Timer::PageStep)->setEnabled(true);
}

// All four ticks are cleared first, since the items do not exclude each other here. The mode
// numbers do not follow the order of that list: 1 is the fitted display, 2 and 3 the stretched
// ones.
void SetFitMenu(qint16 mode)
{
    using Item = MainWindow::Item;
    for (Item item : {Item::ActualSize, Item::Stretch, Item::StretchKeepRatio, Item::FitInWindow})
        MainWindowItems::setTicked(item, false);
    switch (mode) {
    case 0:
        MainWindowItems::setTicked(Item::ActualSize, true);
        break;
    case 1:
        MainWindowItems::setTicked(Item::FitInWindow, true);
        break;
    case 2:
        MainWindowItems::setTicked(Item::Stretch, true);
        break;
    case 3:
        MainWindowItems::setTicked(Item::StretchKeepRatio, true);
        break;
    default:
        break;
    }
}

void SetSeqCombo(QWidget *form)
{
    // Every failure leaves the text as it was: a window without the box, an order off the list.
    PhotoPage *page = PageOf(form);
    QComboBox *combo = page ? page->fileOrderBox() : nullptr;
    const int order = AlbumView.Pos.VwSequence;
    if (!combo || order < 0 || order >= combo->count())
        return;
    const QString text = combo->itemText(order);
    // An editable box gets just its text replaced; a fixed list can only show an entry by
    // selecting it.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(order);
}

SlotRect LayoutSlotRect(const SlotRectInput &in)
{
    // Held as a double so that 1 / area below is a true fraction; reading 0 as 8 also avoids
    // dividing by zero.
    const double area = in.NotesArea == 0 ? 8.0 : double(in.NotesArea);
    const qint32 edge = in.BFrame ? in.Rim + in.Border : 0;
    const TwipRect &f = in.Frame;
    SlotRect r;
    r.CellLeft = f.Left + edge;
    r.CellTop = f.Top + edge;
    r.CellHeight = f.Height - 2 * edge;
    r.CellWidth = f.Width - 2 * edge;
    if (!in.NotesStrip) {
        r.NotesLeft = 0;
        r.NotesTop = 0;
        return r;
    }
    // The side strip is taken from the full frame width, and the edges come off afterwards. With
    // Left 0, width 8000, area 8 and edge 100 this gives 6800; a strip on the left moves CellLeft
    // to 1100, so the cell still ends at 7900, one edge inside the frame.
    const qint32 narrowed = roundHalfEven(double(f.Width) * (1.0 - 1.0 / area) - 2.0 * edge);
    switch (in.NotesPos) {
    case 1:
        r.NotesLeft = r.CellLeft;
        r.CellLeft = roundHalfEven(f.Left + double(f.Width) / area + edge);
        r.CellWidth = narrowed;
        break;
    case 2:
        r.CellWidth = narrowed;
        break;
    // Unlike the side strips, this one is a share of the height already reduced by the edges. The
    // saved h keeps CellTop from being computed with the shortened height.
    case 3: {
        r.NotesTop = r.CellTop;
        const qint32 h = r.CellHeight;
        r.CellHeight = roundHalfEven(double(h) * (1.0 - 1.0 / area));
        r.CellTop = roundHalfEven(double(h) / area + r.CellTop);
        break;
    }
    default:
        break;
    }
    // This comes after the switch, so a document's bottom strip adds to a left, right or top one.
    // With the notes on top and area 8, an inner height of 800 becomes 700, then 612.5, rounded to
    // 612. With NotesPos 4 the height is cut just once.
    if (in.Document || in.NotesPos == 4)
        r.CellHeight = roundHalfEven(double(r.CellHeight) * (1.0 - 1.0 / area));
    return r;
}

namespace {

// Border width is read from cell 0 for every cell. Notes made up only of blanks reserve no strip,
// nor do notes in style 4, the eight-cell page; a document reserves one regardless.
SlotRectInput slotRectInput(PhotoPage *page, qint16 Index, const QString &picName, const QString &picDesc)
{
    QFrame *frame = page->cellFrame(Index);
    QFrame *frame0 = page->cellFrame(0);
    const bool notesWanted = AlbumView.NotesOn && AlbumView.Pos.VwStyleIdx != 4;
    SlotRectInput in;
    in.Frame = frame ? pixelsToTwips(frame->geometry()) : TwipRect{};
    in.BFrame = AlbumView.BFrame;
    in.Border = frame0 ? qint32(frame0->lineWidth() * TwipsPerPixel) : 0;
    in.Rim = RimSize;
    in.NotesPos = AlbumView.NotesPos;
    in.NotesArea = AlbumView.NotesArea == 0 ? 8 : AlbumView.NotesArea;
    in.Document = IsDocFile(FileExtOf(picName));
    in.NotesStrip = in.Document || (!QStringView(picDesc).trimmed().isEmpty() && notesWanted);
    return in;
}

} // namespace

// Without an album page the slot comes back with its defaults. The input must be built by the same
// rules as in LayoutPhotoSlot, or a cell prepared ahead would get a different rectangle from the
// one it is later laid out with.
PhotoSlot PhotoSlotFor(qint16 Index, const QString &picName, const QString &picDesc)
{
    PhotoSlot slot;
    PhotoPage *page = AlbumPage();
    if (!page)
        return slot;
    const SlotRect r = LayoutSlotRect(slotRectInput(page, Index, picName, picDesc));
    slot.CellLeft = r.CellLeft;
    slot.CellTop = r.CellTop;
    slot.CellWidth = r.CellWidth;
    slot.CellHeight = r.CellHeight;
    slot.CellRim = AlbumView.RimSizeIdx;
    slot.FitMode = AlbumView.Pos.VwFitting;
    return slot;
}

void LayoutPhotoSlot(PhotoSlot &Slot, qint16 Index)
{
    PhotoPage *page = AlbumPage();
    if (!page)
        return;
    const RecordsetPtr &photos = PageRows().RsPhoto;
    QFrame *frame = page->cellFrame(Index);
    QFrame *frame0 = page->cellFrame(0);
    QTextEdit *notes = page->cellNotes(Index);

    const QString picName = photos->field(QStringLiteral("PicName")).toString();
    const QString picDesc = photos->field(QStringLiteral("PicDesc")).toString();
    const bool notesWanted = AlbumView.NotesOn && AlbumView.Pos.VwStyleIdx != 4;

    SlotRectInput in;
    in.Frame = frame ? pixelsToTwips(frame->geometry()) : TwipRect{};
    in.BFrame = AlbumView.BFrame;
    in.Border = frame0 ? qint32(frame0->lineWidth() * TwipsPerPixel) : 0;
    in.Rim = RimSize;
    in.NotesPos = AlbumView.NotesPos;
    in.NotesArea = AlbumView.NotesArea;
    in.Document = IsDocFile(FileExtOf(picName));
    in.NotesStrip = in.Document || (!QStringView(picDesc).trimmed().isEmpty() && notesWanted);
    // Stores the default for later readers of the setting; the input above may still carry 0,
    // which LayoutSlotRect reads as 8 itself.
    if (AlbumView.NotesArea == 0)
        AlbumView.NotesArea = 8;
    const SlotRect r = LayoutSlotRect(in);
    Slot.CellLeft = r.CellLeft;
    Slot.CellTop = r.CellTop;
    Slot.CellWidth = r.CellWidth;
    Slot.CellHeight = r.CellHeight;
    if (notes) {
        if (in.NotesStrip)
            notes->hide();
        const QPoint at = notes->pos();
        // An unset coordinate means the strip's side does not decide it, so the box keeps its
        // present one.
        const qint32 left = r.NotesLeft ? *r.NotesLeft : pixelsToTwips(at.x());
        const qint32 top = r.NotesTop ? *r.NotesTop : pixelsToTwips(at.y());
        notes->move(twipsToPixels(QPoint(left, top)));
    }

    Slot.FitMode = AlbumView.Pos.VwFitting;
    Slot.KeepPicture = false;
    Slot.ColourAdjust = true;
    Slot.PlainImage = page->cellPlainPicture(Index);
    Slot.ImageView = page->cellPicture(Index);
    Slot.MediaView = page->cellPlayer(Index);
    if (Slot.ImageView)
        Slot.ImageView->setZoom(100);

    const QVariant speed = photos->field(QStringLiteral("Playspeed"));
    // The field holds a factor and the global a percentage: 1.5 becomes 150, and a null field
    // becomes 0.
    PhotoPlaySpeed = speed.isNull() ? 0.0f : float(100.0 * speed.toDouble());

    const QVariant music = photos->field(QStringLiteral("BGMusicFile"));
    PhotoMusicFile = music.isNull() ? QString() : music.toString().trimmed();
    if (!PhotoMusicFile.isEmpty() && AlbumView.MusicOn) {
        // A name without a leading separator is taken as relative to the album folder. The path
        // must be complete before the hook runs, because the hook is given no argument.
        if (!PhotoMusicFile.startsWith(PathRules::Sep))
            PhotoMusicFile = AlbumDir + PathRules::Sep + PhotoMusicFile;
        WindowHooks::startPhotoMusic();
    }
}
