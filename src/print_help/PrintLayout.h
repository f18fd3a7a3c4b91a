#pragma once

// Where everything goes on a printed page, in printer twips (origin: the printable area's
// top-left corner): margins and gaps, the grid of cells and the order pictures fill it, the
// printed size of a picture, its rectangle in the cell and the band its notes take; and the
// two text routines, the header line and the word-wrapped notes. The arithmetic is free of
// widgets and of the printer; PrintHeader and PrintNotes print through the printer object.
//
// Counts are 16-bit integers and lengths single-precision numbers, as the print job keeps them.

#include "platform/base/StoredName.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class PrinterDevice;

namespace PrintLayout {

constexpr qint16 Gap = 60;            // G: cells stand 2G apart, 4G stay free right and below
constexpr qint16 PlainMargin = 120;   // M at the left and at the top
constexpr qint16 BindingMargin = 800; // M with "With Binding area"
constexpr qint16 RightHeaderMargin = 120;

// The notes choices as the dialog's optNote array numbers them.
enum NotesPlace : int { NotesNone = 0, NotesBottom = 1, NotesRight = 2 };

qint16 Margin(bool binding);

struct GridInput
{
    float scaleWidth = 0;    // the printer's printable area
    float scaleHeight = 0;
    qint16 margin = PlainMargin;
    qint16 header = 0;       // H: the header's height, 0 without one
    qint16 photosPerSheet = 1; // 1, 2, 4, 6, 8; below 1 a thumbnail size
    qint16 thumbStep = 1;    // 1 to 5
    int orientation = 1;     // 1 portrait
    bool topToBottom = false;
};

struct Grid
{
    qint16 margin = PlainMargin;
    qint16 header = 0;
    qint16 cols = 1;
    qint16 rows = 1;
    float cellWidth = 0;     // Wc
    float cellHeight = 0;    // Hc
    bool topToBottom = false;
    bool framed = true;      // every choice but one photo per sheet frames its cells

    int cells() const { return cols * rows; }
    // The top-left corner of the cell that slot j takes.
    QPointF cellOrigin(int slot) const;
};

Grid ComputeGrid(const GridInput &in);

// The most of a cell's inner height the notes below a fitted picture may take from it.
constexpr float NotesMostShare = 0.25f;
// The smallest type notes shrink to, as a share of the notes font's size.
constexpr double NotesSmallestType = 0.6;

struct PictureInput
{
    int sizeIndex = 0;       // cobSize's list index
    int scaleMode = 0;       // optScale: 0 fit, 1 don't scale, 2 scale, 3 inches
    float scalePercent = 100; // txtScale's number
    int notesPlace = NotesNone;
    float notesPercent = 30; // txtWper's number
    bool hasNotes = false;   // the notes text is not empty after trimming spaces
    float lineHeight = 0;    // h: one notes line; 0 without notes
    float naturalWidth = 0;  // PW, PH: the picture's pixels × TwipsPerPixel
    float naturalHeight = 0;
    // The number of lines the notes take in a band of the given width, in the notes font.
    // Given, a fitted picture leaves its notes below it the room they need (up to
    // NotesMostShare of the inner height) where one line's room would cut them; not given, one
    // line's room as always.
    std::function<int(float width)> notesLinesAt;
};

struct NotesBand
{
    bool present = false;
    float x = 0;
    float y = 0;
    float width = 0;
    float limit = 0;
    float lineHeight = 0;
    float boxTop = -1;       // below 0: no vertical centring
    float boxHeight = -1;
};

struct PicturePlace
{
    float share = 1;         // F: the part of the cell width the picture may take
    float drawnWidth = 0;    // DW × DH
    float drawnHeight = 0;
    QRectF rect;             // left, top, width, height
    NotesBand notes;
};

// The picture's printed size, its rectangle in the cell of slot j and its notes band.
PicturePlace PlacePicture(const Grid &grid, int slot, const PictureInput &in);

// The first character of the notes that is neither a space nor a line break ("" for none):
// its text height is the notes line height.
QString FirstNotesCharacter(const QString &notes);

// The header's left edge: justification "Center" or "Right" exactly, anything else left.
float HeaderX(float scaleWidth, qint16 margin, const QString &justification, float textWidth);

// The notes broken into lines by the print rule. The last line is the rest of the text,
// whatever its width; the others end where a line feed ends them or, once the text overflows
// the box, after the last space before the overflow (or just after the overflowing character).
struct NotesLine
{
    QString text;
    bool last = false;
};
using TextWidthFn = std::function<double(const QString &)>;
std::vector<NotesLine> BreakNotes(const QString &text, float boxWidth, const TextWidthFn &textWidth);
// The same, stopped after maxLines lines (more tells whether text was left).
std::vector<NotesLine> BreakNotes(const QString &text, float boxWidth, const TextWidthFn &textWidth, int maxLines,
                                  bool *more);

struct NotesDraw
{
    QString text;  // line feeds and returns taken out
    float x = 0;
    float y = 0;
};

// The lines as printed: centred in the box when one is given, stopped below the limit; lines
// of spaces take their height and print nothing. complete, when given, tells whether every line
// had its room.
std::vector<NotesDraw> LayOutNotes(const QString &text, const NotesBand &band, const TextWidthFn &textWidth,
                                   bool *complete = nullptr);

// The notes' type at one size: its line height (of the first character that is no blank) and
// the width of a text.
struct NotesType
{
    float lineHeight = 0;
    TextWidthFn width;
};
using NotesTypeAt = std::function<NotesType(double points)>;

struct NotesFitting
{
    double points = 0;              // the size the notes print in
    std::vector<NotesDraw> lines;
    bool cut = false;               // the last line printed ends with "..."
};

// The notes whole in their band: in the usual size when they fit, else in the largest smaller
// size down to the floor (half points) that fits them; at the floor what still has no room is
// left out and the last line printed ends with "...".
NotesFitting FitNotes(const QString &text, const NotesBand &band, double usualPoints, double floorPoints,
                      const NotesTypeAt &typeAt);

// The header line "<album> - <subject>", each name as it is (ShownName); where it is wider than
// room, the names are cut in their middle, each to half the room (a short one leaving the rest
// of its half to the other).
QString HeaderText(const StoredName &albumName, const StoredName &subjectName, double room,
                   const std::function<double(const QString &)> &width);

// Prints the header line (HeaderText, within the page's width) in the header font (left on the
// printer) at the margin, justified by `justification`; returns its height.
qint16 PrintHeader(PrinterDevice &printer, qint16 margin, const StoredName &albumName, const StoredName &subjectName,
                   const QString &justification);

// Prints the notes in the band in the printer's current font, whole (FitNotes, down to
// NotesSmallestType of the font's size); the printer's font is left as it was.
void PrintNotes(PrinterDevice &printer, const QString &text, const NotesBand &band);

// The header's height as PrintHeader gives it, measured without printing; the printer's font is
// left as it was.
qint16 HeaderHeight(PrinterDevice &printer, const QString &albumName);

// The notes part of a picture's input, measured in the printer's current font: whether there
// are notes, the line height, and the lines they take at a width. The printer must keep that
// font while the input is used.
void MeasureNotes(PrinterDevice &printer, const QString &notes, PictureInput &in);

} // namespace PrintLayout
