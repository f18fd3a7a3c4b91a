#pragma once

// The notes box of a display cell: a read-only rich-text box beside the item the cell shows
// (left, right, above or below it within the cell's frame), showing the file's notes, or for a
// document without notes its file name below it. Its "Tag" property always holds the last notes
// text given, also while it is hidden. The text is coloured to stay readable on the frame.

#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <QString>

#include <optional>

class QTextEdit;
class QWidget;

// Notes positions.
enum NotesPosition : qint16 {
    NotesLeft = 1,
    NotesRight = 2,
    NotesAbove = 3,
    NotesBelow = 4,
};

// The box's rectangle for a frame, an item and a gap (twips); a value that would make a size
// negative is absent, and the box keeps what it had there. A document is placed below the item
// whatever its position.
struct NotesPlacement
{
    std::optional<qint32> Left;
    std::optional<qint32> Top;
    std::optional<qint32> Width;
    std::optional<qint32> Height;
};
NotesPlacement PlaceNotes(const TwipRect &frame, const TwipRect &item, qint16 position, qint32 gap, bool document);

// Shows, places, fills and colours a cell's notes box (in its frame), or hides it when there is
// nothing to show; the box's "Tag" takes `notes` in every case. notes is Qt rich text, or plain
// text when it is not. Without a visible item the box is filled but not moved. While the slot's
// picture view is still reading its file's header, the picture has no place yet: the box is
// hidden and placed once the view's load has settled (never when another picture took the view
// over meanwhile: that picture's own call places the box).
void PlaceNotesBox(const PhotoSlot &slot, QTextEdit *notesBox, QWidget *frame,
                   const QString &notes, qint16 position, bool notesOn, qint16 gap);

// Colours the whole text of a notes box white on a frame whose colour number (0x00BBGGRR) is
// below 10000000, else black.
void ColorNotesText(QTextEdit *box, const QWidget *frame);
// The same for the album page form's cell index.
void ColorNotesText(qint16 index, QWidget *form);

// The text colour for a frame colour number, as ColorNotesText chooses it.
qint32 NotesTextColour(qint32 frameColour);

// A frame's back colour as the system's colour number: its "BackColor" property when it has
// one, else the colour its palette paints the background with.
qint32 FrameBackColour(const QWidget *frame);
