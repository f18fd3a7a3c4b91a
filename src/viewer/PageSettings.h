#pragma once

// The display style, page layout, fit-mode and order settings turned into the album page's
// layout and the menus' ticks.

#include "platform/base/Units.h"

#include <QtGlobal>

#include <optional>

class QWidget;
struct PhotoSlot;

// Ticks the display style VwStyleIdx (0 to 9) on the main window and the popup menu and hands
// its cells per page or thumbnail step to SetPageLayout.
void ApplyDisplaySize();
// The page's cells per page (count, 0 for thumbnails) and thumbnail step of display style style.
void PageLayoutOfStyle(qint16 style, qint16 &count, qint16 &step);
// Gives the view the cells per page or thumbnail steps of the saved display style before the
// page window is first laid out, so that its first layout is already the right one; nothing
// is ticked, asked or started (the first-show tick applies the style in full).
void PresetPageLayout();

// count > 0: that many cells per page; count 0: thumbnails of steps stepX, stepY (1 to 5).
// Marks a relayout when the layout changed, asks for a redisplay and starts the page timer.
void SetPageLayout(qint16 &count, qint16 &stepX, qint16 &stepY);

// Ticks the main window's item of the fit mode alone; a mode outside 0 to 3 ticks none.
void SetFitMenu(qint16 mode);

// Shows the view's order (VwSequence) in the window's order box cobTVFile.
void SetSeqCombo(QWidget *form);

// Starts (Mode 0) or stops (any other Mode) the album page window's automatic page advance and
// switches the main window's start and stop buttons and items to match.
void SetAutoPlay(qint16 &Mode);

// The main window's toolbar buttons 18/19 and items Ply_AutoPlay(0)/(1) as while auto play or a
// page load runs (running) or idle.
void ShowAutoPlayControls(bool running);

// The page timer's Interval for an auto-play delay: at least 100 ms, so never one of the values
// that carry the page machine's states (1 to 10 and 60) nor 0, which never fires.
qint32 PageDelayInterval(qint64 milliseconds);

// ---- a cell's inner rectangle --------------------------------------------------------------

// What LayoutSlotRect computes from: the cell's frame and the notes strip it reserves.
struct SlotRectInput
{
    TwipRect Frame;          // frame(i)
    bool BFrame = false;     // the picture frame is drawn: rim and border come off
    qint32 Border = 0;       // frame(0)'s border width in twips
    qint32 Rim = 0;          // RimSize
    qint16 NotesPos = 0;     // 1 left, 2 right, 3 top, 4 bottom
    qint16 NotesArea = 0;    // the strip takes 1/NotesArea of the cell; 0 reads as 8
    bool Document = false;   // the file opens in its own program: a strip below in any case
    bool NotesStrip = false; // a strip is reserved (a document, or notes to show)
};

struct SlotRect
{
    qint32 CellLeft = 0;
    qint32 CellTop = 0;
    qint32 CellWidth = 0;
    qint32 CellHeight = 0;
    // Where the notes box goes before it is placed: the strip's edge, or 0 without a strip.
    std::optional<qint32> NotesLeft;
    std::optional<qint32> NotesTop;
};

// The inner rectangle of a cell in twips: the frame less rim and border, less the notes strip
// on its side (a document always keeps one below). Every step is rounded to whole twips,
// halves to even.
SlotRect LayoutSlotRect(const SlotRectInput &in);

// Fills the page window's cell record for cell Index from the current row of the photo cursor:
// its rectangle, the fit mode and the cell's controls; sets PhotoPlaySpeed and PhotoMusicFile
// and, with background music on, hands that file to the music window.
void LayoutPhotoSlot(PhotoSlot &Slot, qint16 Index);
// The rectangle and fit mode LayoutPhotoSlot gives cell Index for a row of that file name and
// notes, moving nothing (the next page's cells, before their rows are current).
PhotoSlot PhotoSlotFor(qint16 Index, const QString &picName, const QString &picDesc);
