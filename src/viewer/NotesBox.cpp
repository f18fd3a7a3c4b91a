/*
 * Decides whether a cell's notes box is shown, where it stands and in which colour its text
 * appears. PlaceNotesBox first waits for a picture that is still loading, then either hides the
 * box or measures frame and item in the coordinates of the box's parent and lets PlaceNotes
 * compute the rectangle in twips. The text is filled in before it is coloured, because the
 * colouring formats the characters already in the document.
 */
#include "viewer/NotesBox.h"

#include "data/NodeLists.h"
#include "data/PhotoPage.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/Forms.h"
#include "platform/forms/OwnRichText.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/ImageView.h"
#include "data/FileKinds.h"

#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QVariant>

namespace {

// Writes only the fields of the given position, so a second call can override a first one; a
// position outside 1 to 4 changes nothing.
void applyRow(NotesPlacement &box, const TwipRect &f, const TwipRect &i, qint16 position, qint32 a)
{
    // A size that would be negative is not set; the others still are.
    const auto size = [](qint32 value) { return value < 0 ? std::optional<qint32>() : std::optional<qint32>(value); };
    const auto keep = [](std::optional<qint32> &slot, std::optional<qint32> value) {
        if (value)
            slot = value;
    };
    switch (position) {
    case NotesLeft:
        box.Left = f.Left + 200;
        box.Top = i.Top;
        // With frame left 0, item left 3000 and gap 100 the width is 2700; with item left 250 it
        // would be -50 and stays unset.
        keep(box.Width, size(i.Left - f.Left - a - 200));
        keep(box.Height, size(i.Height));
        break;
    case NotesRight:
        box.Left = i.Left + i.Width + a + 100;
        box.Top = i.Top;
        // The box starts 100 beyond the gap, so taking off 200 here leaves 100 free at the frame's
        // right edge.
        keep(box.Width, size((f.Left + f.Width) - (i.Left + i.Width) - a - 200));
        keep(box.Height, size(i.Height));
        break;
    case NotesAbove:
        box.Left = i.Left;
        box.Top = f.Top + 100;
        keep(box.Width, size(i.Width));
        keep(box.Height, size(i.Top - f.Top - a - 100));
        break;
    case NotesBelow:
        box.Left = i.Left;
        box.Top = i.Top + i.Height + a;
        keep(box.Width, size(i.Width));
        keep(box.Height, size((f.Top + f.Height) - (i.Top + i.Height) - a - 200));
        break;
    default:
        break;
    }
}

// The widget's rectangle in the coordinates of `reference` (the notes box's parent), twips.
TwipRect twipRectIn(const QWidget *widget, const QWidget *reference)
{
    QRect pixels = widget->geometry();
    // geometry() is relative to the widget's own parent, so a widget nested deeper must be mapped
    // before it can be compared with others.
    if (reference && widget->parentWidget() != reference && reference->isAncestorOf(widget))
        pixels.moveTopLeft(widget->parentWidget()->mapTo(reference, widget->pos()));
    return pixelsToTwips(pixels);
}

// The control that shows the cell's item: the first one not hidden.
QWidget *itemOf(const PhotoSlot &slot)
{
    // The order decides when several are shown: the player wins over the picture view. isHidden
    // tests the control's own state, so a page not yet on screen gives the same answer.
    for (QWidget *candidate : {static_cast<QWidget *>(slot.MediaView.data()), static_cast<QWidget *>(slot.ImageView.data()),
                               static_cast<QWidget *>(slot.PlainImage.data()), slot.EffectView.data()}) {
        if (candidate && !candidate->isHidden())
            return candidate;
    }
    return nullptr;
}

// Notes are Qt rich text; blanks and markup alone are no notes. A note is read in one pass, as
// the show and the search read it, and its start first: a note of megabytes is neither laid out
// nor copied whole to learn that it holds text.
bool hasText(const QString &notes)
{
    if (!Qt::mightBeRichText(notes))
        return !QStringView(notes).trimmed().isEmpty();
    const qsizetype start = OwnRichText::ShownNoteLimit;
    if (!NotesPlainText(notes.size() > start ? notes.left(start) : notes).trimmed().isEmpty())
        return true;
    // A blank start proves nothing for a longer note: it may be all markup, or text may follow
    // later, so the whole note is read.
    return notes.size() > start && !NotesPlainText(notes).trimmed().isEmpty();
}

} // namespace

NotesPlacement PlaceNotes(const TwipRect &frame, const TwipRect &item, qint16 position, qint32 gap, bool document)
{
    NotesPlacement box;
    applyRow(box, frame, item, position, gap);
    // Left and Top now come from this second pass; a size it cannot set keeps the value of the
    // first.
    if (document)
        applyRow(box, frame, item, NotesBelow, gap);
    return box;
}

void PlaceNotesBox(const PhotoSlot &slot, QTextEdit *notesBox, QWidget *frame,
                   const QString &notes, qint16 position, bool notesOn, qint16 gap)
{
    if (!notesBox)
        return;
    if (ImageView *view = slot.ImageView; view && view->loading()) {
        notesBox->hide();
        notesBox->setProperty("Tag", notes);
        // The box or the frame may be deleted before the load ends, hence the guarded pointers.
        // Without a frame the box is still filled, but not moved.
        view->afterLoad([slot, box = QPointer<QTextEdit>(notesBox), shape = QPointer<QWidget>(frame), notes, position,
                         notesOn, gap](int) {
            if (box)
                PlaceNotesBox(slot, box, shape, notes, position, notesOn, gap);
        });
        return;
    }
    const bool document = IsDocFile(FileExtOf(slot.PicName));
    const bool hasNotes = hasText(notes);
    // A document shows its box even with notes switched off; any other file needs both notes and
    // the switch.
    if (!document && !(hasNotes && notesOn)) {
        notesBox->hide();
        notesBox->setProperty("Tag", notes);
        return;
    }

    QWidget *item = itemOf(slot);
    if (item && frame) {
        const QWidget *reference = notesBox->parentWidget();
        const NotesPlacement place =
            PlaceNotes(twipRectIn(frame, reference), twipRectIn(item, reference), position, gap, document);
        TwipRect rect = pixelsToTwips(notesBox->geometry());
        rect.Left = place.Left.value_or(rect.Left);
        rect.Top = place.Top.value_or(rect.Top);
        rect.Width = place.Width.value_or(rect.Width);
        rect.Height = place.Height.value_or(rect.Height);
        SetTwipGeometry(notesBox, rect);
    }

    notesBox->setReadOnly(true);
    if (document && !hasNotes)
        notesBox->setPlainText(ShownName(slot.PicName));
    else
        OwnRichText::showNote(notesBox, notes);
    notesBox->setProperty("Tag", notes);
    ColorNotesText(notesBox, frame);
    notesBox->show();
}

// A blue part of 153 or more reaches 10027008 and gives black text; with 151 or less the number is
// at most 9961471, so the text is white. Only at 152 do green and red decide.
qint32 NotesTextColour(qint32 frameColour)
{
    // One number, blue × 65536 + green × 256 + red: mostly the blue part decides.
    return frameColour < 10000000 ? 16777215 : 0;
}

qint32 FrameBackColour(const QWidget *frame)
{
    // No frame counts as black, which makes the text white.
    if (!frame)
        return 0;
    const QVariant stored = frame->property("BackColor");
    if (stored.isValid())
        return stored.toInt();
    return colorToBgr(frame->palette().color(frame->backgroundRole()));
}

void ColorNotesText(qint16 index, QWidget *form)
{
    PhotoPage *page = PageOf(form);
    if (QTextEdit *box = page ? page->cellNotes(index) : nullptr)
        ColorNotesText(box, page->cellFrame(index));
}

void ColorNotesText(QTextEdit *box, const QWidget *frame)
{
    QTextCursor cursor(box->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setForeground(bgrToColor(NotesTextColour(FrameBackColour(frame))));
    // Merging sets the foreground alone, so bold, size and other formats of the note survive,
    // while its own text colours are replaced.
    cursor.mergeCharFormat(format);
    // The selection collapses to the start.
    QTextCursor start(box->document());
    start.movePosition(QTextCursor::Start);
    box->setTextCursor(start);
    box->viewport()->update();
}
