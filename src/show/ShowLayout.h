#pragma once

// The full-screen show's geometry, computed in twips without widgets: the screen grid
// (items, columns, rows, cell and frame rectangles, caption line and cursor sink), the share
// a cell gives its notes box, and the pace of the show's tick. Twips stay 32-bit: a cell
// filling a 2560-pixel screen is wider than 32,767.

#include "platform/base/StoredName.h"
#include "platform/base/Units.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTime>
#include <QVariant>

// ---- the screen grid ---------------------------------------------------------------------

// The show's choices the grid depends on.
struct ShowScreenChoices
{
    qint16 ShowStyleIdx = 0; // 0-4: 1, 2, 4, 6, 8 items; 5-9: thumbnails of 1440 ... 4320 twips
    bool ShowStretch = false; // stretched items: no margin, cells touch each other and the edges
    bool CaptionLine = false; // transitions on, or any part of the caption line shown
};

struct ShowGrid
{
    qint32 CaptionHeight = 0; // 240 with a caption line, else 0
    qint32 CellMargin = 0;    // 60, or 0 when stretched
    qint16 ItemsPerScreen = 1;
    qint16 GridColumns = 1;
    qint16 GridRows = 1;
    qint32 GridCellHeight = 0;
    qint32 GridCellWidth = 0;
    QList<TwipRect> Frames;   // frame(i) of every cell, row by row from the top left
    qint32 SlotHeight = 0;    // the display record's first rectangle: the grid cell less the margins
    qint32 SlotWidth = 0;
    TwipRect Caption;         // lblNotes, with a caption line
    TwipRect CursorSink;      // txtCursor, with a caption line; it lies partly left of the screen
    QPoint PointerPark;       // where the mouse pointer is sent (off the screen: the OS clamps it)
};

// The grid on a screen of the given size in twips.
ShowGrid ComputeShowGrid(qint32 screenWidth, qint32 screenHeight, const ShowScreenChoices &choices);

// Row and column of cell i in a grid of `columns` columns.
inline int ShowCellRow(int cell, int columns) { return columns > 0 ? cell / columns : 0; }
inline int ShowCellColumn(int cell, int columns) { return columns > 0 ? cell % columns : 0; }

// ---- one item ------------------------------------------------------------------------------

// The item's rectangle once the notes box has its share of the cell: 1/n of it at the
// position (1 left, 2 right, 3 top, 4 bottom), m the margin; rounded to whole twips, halves to
// even. Another position, or n of 0, leaves the rectangle as it is.
TwipRect NotesShare(const TwipRect &item, qint16 position, qint16 n, qint32 m);

// The caption line's parts that are switched on, and the date format (the system's
// "dd.mm.yyyy" or "mmmm dd, yyyy").
struct CaptionParts
{
    bool Album = false;
    bool FileName = false;
    bool Date = false;
    bool SeqNo = false;
    QString DateFormat;
};

// What the caption is made of.
struct CaptionRow
{
    StoredName AlbumName;
    StoredName SubjectName;
    StoredName PicName;
    QVariant SeqNo;  // null for none
    QDate PicDate;   // invalid for none
    QTime PicTime;
};

// "Trips - Spain | Beach SeqNo=12 (03.03.2004 02:05:09pm) ": album part, file name up to its
// first ".", sequence number, date and time; dates and times in the C locale.
QString ShowCaption(const CaptionParts &parts, const CaptionRow &row);

// ---- the pace ------------------------------------------------------------------------------

inline constexpr int ShowCellStepMs = 50;      // between the cells of one screen
inline constexpr int ShowWaitMs = 500;         // while a voice note or movie holds the screen
inline constexpr int ShowFirstTickAlbumMs = 400;
inline constexpr int ShowFirstTickSaverMs = 100;

struct NextShowTick
{
    qint16 CurrentCell = 0;
    qint32 Interval = 0;
};

// After the item in currentCell: the next cell at 50 ms within a screen; after the last cell
// the item's delay (tenths of a second) when above 0, else the seconds per screen × 1000 + 20
// when not 0, else 20 ms. No upper limit: a long delay is kept as computed.
NextShowTick NextShowTickAfter(qint16 currentCell, qint16 itemsPerScreen, qint32 delayTenths, float secondsPerScreen);

// Whether the tick must wait before it shows the next item: a voice note plays, or a movie or
// sound of the screen plays (playerPlaying) while the screen's media hold it, except while a
// screen of 2 or more items with media of its own is still being filled.
bool ShowTickWaits(bool voicePlaying, bool mediaOnScreen, qint16 itemsPerScreen, qint16 currentCell,
                   bool playerPlaying);
