// The show's screen: the grid of cells, their frames and patterns, the caption line.

#include "show/frmSSPhoto.h"

#include "data/TextsAndPaths.h"
#include "platform/forms/ControlColors.h"
#include "platform/picture/EffectView.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "viewer/CellDisplay.h"

#include <QLineEdit>
#include <QTextEdit>

// Prepares the screen for the show's items: ComputeShowGrid turns the screen size and the choices
// into m_grid, then controls are loaded for the further cells, and frames, patterns and the
// caption line are placed from it. Style, colours, PatternFile and caption choices must be set
// before the call. Sizes are in twips.
void frmSSPhoto::LayoutShowScreen()
{
    // 1
    SImage.at(0)->hide();
    Image2.at(0)->hide();
    FX1.at(0)->hide();
    BgImage.at(0)->hide();
    lblNotes->hide();
    lblNotes->clear();
    SImage.at(0)->setBorderStyle(0);
    if (!PatternFile.isEmpty())
        SetBackColor(BgImage.at(0), m_backColor);

    // 2-5, 8
    const QSize screen = screenTwips();
    ShowScreenChoices choices;
    choices.ShowStyleIdx = ShowStyleIdx;
    choices.ShowStretch = ShowStretch;
    // Transitions ask for the caption line even when no caption part is chosen.
    choices.CaptionLine = EffectsOn || CaptionAlbum || CaptionFileName || CaptionDate || CaptionSeqNo;
    m_grid = ComputeShowGrid(screen.width(), screen.height(), choices);
    CaptionHeight = m_grid.CaptionHeight;
    // A grid without a caption line gets effect 0, whatever ShowEffectNo holds.
    ShowSlot.EffectNo = CaptionHeight > 0 ? ShowEffectNo : 0;
    CellMargin = m_grid.CellMargin;
    ItemsPerScreen = m_grid.ItemsPerScreen;
    GridColumns = m_grid.GridColumns;
    GridRows = m_grid.GridRows;
    GridCellHeight = m_grid.GridCellHeight;
    GridCellWidth = m_grid.GridCellWidth;
    // A negative colour means no frames; 0 is black and still counts as a frame colour.
    const bool framed = ShowFrameColor >= 0;

    // 6: the cells' controls beyond the first; frames and patterns lie beneath the pictures.
    for (int i = 1; i < ItemsPerScreen; ++i) {
        // The constructor made cell 0, so a screen of 4 loads cells 1 to 3.
        SImage.load(i);
        Image2.load(i);
        FX1.load(i);
        MP1.load(i)->hide();
        txtNotes.load(i);
        frame.load(i);
        if (!PatternFile.isEmpty())
            BgImage.load(i)->lower();
        // lower() puts a control beneath all its siblings, so the frame, lowered after the
        // pattern, ends up under it.
        frame.at(i)->lower();
        if (EffectsOn && framed)
            SetBackColor(FX1.at(i), ShowFrameColor);
        wireCell(i);
    }

    // 7
    if (EffectsOn && framed) {
        for (int i = 0; i < ItemsPerScreen; ++i) {
            SetBackColor(FX1.at(i), ShowFrameColor);
            SetBorderColor(FX1.at(i), ShowFrameColor);
            SetBackColor(txtNotes.at(i), ShowFrameColor);
        }
    }

    // 9
    for (int i = 0; i < ItemsPerScreen; ++i) {
        QFrame *shape = frame.at(i);
        shape->hide();
        SetTwipGeometry(shape, m_grid.Frames.at(i));
        // With a pattern the frame stays hidden, since the pattern fills the same rectangle.
        if (framed && PatternFile.isEmpty()) {
            SetBorderColor(shape, ShowFrameColor);
            SetBackColor(shape, ShowFrameColor);
            shape->show();
            SetBackColor(txtNotes.at(i), ShowFrameColor);
        }
    }

    // 10: the pattern stretched over every grid cell.
    if (!FileExists(PatternFile))
        PatternFile.clear();
    if (!PatternFile.isEmpty()) {
        for (int i = 0; i < ItemsPerScreen; ++i) {
            const TwipRect &cell = m_grid.Frames.at(i);
            ShowSlot.CellTop = cell.Top;
            ShowSlot.CellHeight = cell.Height;
            ShowSlot.CellLeft = cell.Left;
            ShowSlot.CellWidth = cell.Width;
            ShowSlot.PicName = PatternFile;
            // PatternFile was tested above as a path on its own, so no folder may go with it.
            ShowSlot.Folder.clear();
            frame.at(i)->hide();
            Image2.at(i)->hide();
            BgImage.at(i)->hide();
            ShowSlot.PlainImage = Image2.at(i);
            // The pattern goes into BgImage, which lies behind the item's own picture in SImage.
            ShowSlot.ImageView = BgImage.at(i);
            ShowSlot.MediaView = MP1.at(i);
            ShowSlot.FitMode = 2;
            ShowCellFile(ShowSlot);
        }
    }

    // 11
    if (m_backColor == ShowFrameColor && ItemsPerScreen <= 1)
        frame.at(0)->setFrameShape(QFrame::NoFrame);

    // 12
    ShowSlot.CellHeight = m_grid.SlotHeight;
    // The pattern loop left the last cell's full frame size in ShowSlot; the items get the grid's
    // slot size instead.
    ShowSlot.CellWidth = m_grid.SlotWidth;

    // 13
    if (CaptionHeight == 0)
        return;
    // Reached only with a caption line; otherwise the cursor sink is neither placed nor shown here
    // and the pointer stays where it is.
    SetTwipGeometry(txtCursor, m_grid.CursorSink);
    SetTwipGeometry(lblNotes, m_grid.Caption);
    txtCursor->show();
    lblNotes->show();
    // Cells loaded above are newer children than the caption line and would lie over it.
    lblNotes->raise();
    // The point may lie outside the screen, as parkPointer brings it back to the edge.
    parkPointer(m_grid.PointerPark);
    lblNotes->update();
}
