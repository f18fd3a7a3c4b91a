// The album page window's ArrangePage: the grid of PageGrid applied to the cells, the info line
// and the outline panel.

#include "viewer/frmPhoto.h"
#include "data/AlbumPageModel.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "platform/db/Database.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "viewer/MainWindowItems.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace {

float twipsOf(int pixels)
{
    return float(pixelsToTwips(pixels));
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
qint32 whole(float twips)
{
    return roundHalfEven(double(twips));
}

// A negative size cannot be set: the control keeps its old one.
void place(QWidget *control, const TwipRectF &r)
{
    // Width and height are judged separately, so a rectangle can keep one and change the other.
    const QRect old = control->geometry();
    const QPoint at = twipsToPixels(QPoint(whole(r.Left), whole(r.Top)));
    const int width = r.Width < 0 ? old.width() : twipsToPixels(whole(r.Width));
    const int height = r.Height < 0 ? old.height() : twipsToPixels(whole(r.Height));
    control->setGeometry(at.x(), at.y(), width, height);
}

void moveTo(QWidget *control, float left, float top)
{
    control->move(twipsToPixels(QPoint(whole(left), whole(top))));
}

} // namespace

// The tree is filled in one of three ways: in pieces under a search, from the collection prepared
// at the start, or directly by FillTree. In each, SelNode[0] is cleared before ReselectOutline,
// since it would point at a node the refill has removed.
void frmPhoto::RebuildOutline()
{
    // Under a search a large album's collection is read on a worker and comes in pieces: the
    // outline is reselected once the first hit has come when the search was just set (the page
    // opens at it), otherwise once the whole list has come (the open subject may come last).
    if (AlbumView.SearchOn) {
        // The pieces may arrive after the window is gone; the guarded pointer then turns null and
        // the callback does nothing.
        QPointer<frmPhoto> self(this);
        const bool aside = FillSearchTreeAside(m_tree[0], [self](bool whole) {
            if (!self || !(whole || self->SearchJustSet) || self->m_outlineReselected)
                return;
            // Set before reselecting, so later pieces of the same fill do not move the selection
            // again.
            self->m_outlineReselected = true;
            OutlineTrees.SelNode[0] = nullptr;
            RunGuarded(self, [self] { self->ReselectOutline(); });
        });
        if (aside) {
            m_outlineReselected = false;
            OutlineTrees.SelNode[0] = nullptr;
            return;
        }
    }
    SetScreenBusy(true);
    // At the start the collection is read and made on a worker while this window is made: the
    // outline takes it, and when it is still on its way, it is filled and reselected on arrival.
    QPointer<frmPhoto> self(this);
    // None means nothing was prepared and the tree is filled below. Pending means the callback
    // reselects on arrival. In the remaining case the tree is already filled and is reselected
    // below.
    const PreparedFill fill = FillTreePrepared(m_tree[0], this, [self] {
        if (!self)
            return;
        OutlineTrees.SelNode[0] = nullptr;
        RunGuarded(self, [self] { self->ReselectOutline(); });
    });
    if (fill == PreparedFill::None)
        FillTree(m_tree[0], QStringLiteral("AS"), QString(), this);
    // The refill took the nodes the tree state held.
    OutlineTrees.SelNode[0] = nullptr;
    if (fill != PreparedFill::Pending)
        ReselectOutline();
    SetScreenBusy(false);
}

// Everything is measured in twips as the window stands now. Visibility is asked with isHidden,
// which looks at the control's own state, so the answers also hold while the window itself is not
// on screen.
PageGridInput frmPhoto::gridInput() const
{
    PageGridInput in;
    in.Width = twipsOf(width());
    in.Height = twipsOf(height());
    in.MainClientHeight = MainWindowItems::heightTwips() - NonClientHeight;
    const QToolBar *bar = MainWindowItems::toolbar();
    in.ToolbarVisible = bar && !bar->isHidden();
    in.ToolbarHeight = bar ? twipsOf(bar->height()) : 0;
    in.XMargin = float(AlbumView.XMargin);
    in.FileNameVisible = !m_lblFileName->isHidden();
    in.FileNameHeight = twipsOf(m_lblFileName->height());
    in.TitleVisible = !m_lblTitle->isHidden();
    in.TitleHeight = twipsOf(m_lblTitle->height());
    const PhotoPos &pos = AlbumView.Pos;
    in.GridPerPage = pos.GridPerPage;
    in.ThumbStepX = pos.ThumbStepX;
    in.ThumbStepY = pos.ThumbStepY;
    // Cell 0 must already be loaded: its frame's position is read here without a check.
    in.Frame0Left = twipsOf(m_frame->at(0)->x());
    in.Frame0Top = twipsOf(m_frame->at(0)->y());
    in.CmdZWidth = twipsOf(m_cmdZ[0]->width());
    in.CmdZHeight = twipsOf(m_cmdZ[0]->height());
    in.ComboHeight = twipsOf(m_cobTVFile->height());
    in.SliderWidth = twipsOf(m_hs1->width());
    in.SliderHeight = twipsOf(m_hs1->height());
    return in;
}

void frmPhoto::loadCell(int index)
{
    m_frame->load(index);
    m_image1->load(index);
    PlainImage *plain = m_image2->load(index);
    QTextEdit *notes = m_notes->load(index);
    m_mp1->load(index);
    notes->hide();
    // The last one raised lies on top: the plain image covers the notes box, and both cover the
    // picture view and the player.
    notes->raise();
    plain->raise();
}

// Restores the rows, computes the grid, hides the old cells and then applies the new grid. It
// stops early without a current photo row, while the busy mark is set, or when the grid reports
// too little height or room.
void frmPhoto::ArrangePage()
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    if (!photos || photos->eof())
        return;
    // The busy mark -99 becomes -98 and this layout is left out. Only -99 stops the call, so a
    // further one goes through.
    if (PendingMainAction == -99) {
        PendingMainAction = -98;
        return;
    }
    SetScreenBusy(true);

    // From here every failing step is passed over.
    PhotoPos &pos = AlbumView.Pos;
    try {
        if (PageRows().BmPhoto)
            photos->setBookmark(*PageRows().BmPhoto);
        if (PageRows().BmAlbum && PageRows().RsAlbum)
            PageRows().RsAlbum->setBookmark(*PageRows().BmAlbum);
        // Reached only when both bookmarks were restored or there was none to restore; a database
        // error gives command 3 instead.
        pos.PageCmd = 6;
    } catch (const DbError &) {
        pos.PageCmd = 3;
    }

    const PageGridLayout grid = PageGrid::arrange(gridInput());
    if (grid.Ended == PageGridLayout::End::WindowTooLow)
        return;
    if (grid.NewHeight) {
        // Inside an MDI frame the frame's own extra height is added. With a page of 500 pixels in
        // a frame of 530, a new page height of 600 makes the frame 630.
        const int pixels = twipsToPixels(whole(*grid.NewHeight));
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
            sub->resize(sub->width(), pixels + sub->height() - height());
        else
            resize(width(), pixels);
    }

    // A failing outline is passed over, so the cells are still laid out.
    if (!LayoutKeepsOutline && AlbumView.XMargin > 0) {
        AlbumView.ShowOutline = true;
        try {
            RebuildOutline();
        } catch (...) {
        }
    }
    // The flag holds for one layout only; whoever wants the outline kept sets it again.
    LayoutKeepsOutline = false;
    DragActive = false;

    parkFocusOnPage();
    // PicsPerPage still holds the former count here. Going from 9 cells to 4, cells 4 to 8 are
    // hidden only by this loop, since applyGrid touches just the new ones.
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (!m_frame->isLoaded(i))
            continue;
        m_frame->at(i)->hide();
        m_image1->at(i)->hide();
        m_image2->at(i)->hide();
        m_mp1->at(i)->setFileName(QString());
        m_mp1->at(i)->hide();
        m_notes->at(i)->hide();
    }

    place(m_lblFileName, grid.FileName);
    place(m_lblTitle, grid.Title);
    // The file line and title have their places by now, but the cells stay hidden and PicsPerPage
    // keeps its former value.
    if (grid.Ended == PageGridLayout::End::NoRoom)
        return;
    applyGrid(grid);
}

// Cells are loaded when first needed and kept afterwards. With 4 loaded and a grid of 9, cells 4
// to 8 are loaded and LoadedCells becomes 9; back at a grid of 4 nothing is loaded or removed, and
// only PicsPerPage drops to 4.
void frmPhoto::applyGrid(const PageGridLayout &grid)
{
    const qint16 count = qint16(grid.Cells.size());
    // Starts at 1 at the lowest, because cell 0 is there from the beginning.
    for (int i = qMax<int>(LoadedCells, 1); i < count; ++i)
        loadCell(i);
    // Taken before LoadedCells grows, so it tells which cells this layout has added.
    CellsBeforeLayout = LoadedCells;
    if (count > LoadedCells)
        LoadedCells = count;
    // Raised only after loading, so that loops up to PicsPerPage find their cells.
    AlbumView.PicsPerPage = count;

    for (int i = 0; i < count; ++i) {
        m_frame->at(i)->hide();
        m_image1->at(i)->hide();
        m_image2->at(i)->hide();
        m_mp1->at(i)->setFileName(QString());
        m_mp1->at(i)->hide();
        m_notes->at(i)->hide();
    }
    for (int i = 0; i < count; ++i) {
        const TwipRectF &cell = grid.Cells.at(i);
        QFrame *frame = m_frame->at(i);
        place(frame, cell);
        // The position is read back from the frame after it was placed, so all the controls of a
        // cell share the same rounded corner.
        m_image1->at(i)->move(frame->pos());
        m_image2->at(i)->move(frame->pos());
        m_mp1->at(i)->move(frame->pos());
        m_image1->at(i)->setBorderStyle(0);
        if (AlbumView.BFrame) {
            QPalette border = frame->palette();
            border.setColor(QPalette::WindowText, Qt::black);
            frame->setPalette(border);
            frame->setLineWidth(1);
            frame->show();
        }
        place(m_notes->at(i), {0, 0, 1, 1});
    }

    // Outline panel.
    moveTo(m_cmdZ[0], grid.CmdZ0Left, grid.CmdZ0Top);
    place(m_tree[0], grid.Tree0);
    place(m_cobTVFile, {grid.Combo.Left, grid.Combo.Top, grid.Combo.Width, twipsOf(m_cobTVFile->height())});
    place(m_tree[1], grid.Tree1);
    moveTo(m_cmdZ[1], grid.CmdZ1Left, grid.CmdZ1Top);
    // Without a width from the grid, -1 makes place keep the button's present width.
    place(m_cmdSearch, {grid.SearchLeft, grid.SearchTop, grid.SearchWidth ? *grid.SearchWidth : -1.0f,
                        twipsOf(m_cmdSearch->height())});

    moveTo(m_hs1, grid.SliderLeft, grid.SliderTop);
    // The early returns of ArrangePage do not come here, so a layout that was cut short leaves the
    // flag as it was.
    AlbumView.Pos.RelayoutNeeded = false;

    // A positive margin means room is kept for the outline, so a hidden outline is brought back,
    // and toolbar button 2 gives way to button 3.
    if (m_tree[0]->isHidden() && AlbumView.XMargin > 0 && !MainWindowItems::firstTimeMDI()) {
        m_tree[0]->show();
        m_tree[1]->show();
        m_cobTVFile->show();
        QToolBar *bar = MainWindowItems::toolbar();
        if (QAction *on = ToolbarButton(bar, 2))
            on->setVisible(false);
        if (QAction *off = ToolbarButton(bar, 3))
            off->setVisible(true);
        m_tree[0]->setFocus();
    }
    // Asked after the block above, so an outline shown just now already counts.
    const bool outline = !m_tree[0]->isHidden();
    m_cmdZ[0]->setVisible(outline);
    m_cmdZ[1]->setVisible(outline);
    m_cmdSearch->setVisible(outline && AlbumView.SearchOn);
    // Comes last, because newly loaded cells have to be linked into the chain too.
    setPageTabOrder();
}
