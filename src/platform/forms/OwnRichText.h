#pragma once

// Rich text of ours (notes, the diary, help, details, printing) comes from albums and mail of
// anyone: it loads nothing from outside. A picture, style sheet or other resource it names (a
// file, a device, a pipe, a "data:" or network address) is never read; a small empty frame
// stands in a picture's place. Only resources the program itself put into a document
// (QTextDocument::addResource) are shown, and those are held in memory.
//
// Qt's own text box and document read any local file a text names, on the thread that lays
// the text out (the window's); and where a resource comes back as no picture, Qt reads the name
// as a picture file itself. So every name gets the same small picture here, whatever kind of
// resource is asked for (a document keeps one resource a name, of whichever kind came first).

#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QVariant>

namespace OwnRichText {
// What every resource a text names stands for: a small picture of an empty frame.
QVariant nothing();
// The plain text of a rich text, its style sheets unread (Qt's QTextDocumentFragment::fromHtml
// alone reads the files a text names as its style sheets).
QString plainText(const QString &html);

// The most of a note that a box lays out, in characters: many pages of notes, laid out by the
// window's thread in a few tens of milliseconds (a note of megabytes took it half a minute).
constexpr qsizetype ShownNoteLimit = 64 * 1024;
// The line a box shows at the end of a note that is longer.
QString tooLongLine();

// Puts a note into box, as rich text when it looks like markup, else as plain text. A note
// longer than ShownNoteLimit shows its start (cut before a tag or a character reference that
// the limit would split) and then the line tooLongLine(); the note itself is never cut.
// Returns false when the box shows only the start.
bool showNote(QTextEdit *box, const QString &note);
} // namespace OwnRichText

// A text box whose text loads nothing from outside. Where it edits rich text (not read-only,
// rich text accepted), Ctrl+B, Ctrl+I and Ctrl+U turn bold, italic and underline of the
// selection (or of what is typed next) on and off, as the formatting buttons beside a box do.
class OwnTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    QVariant loadResource(int type, const QUrl &name) override;

    // Whether the selection has the style, every character of it (whichever way it was
    // selected), or, without a selection, what is typed next has it.
    bool boldOn() const;
    bool italicOn() const;
    bool underlineOn() const;

    // Each turns its style of the selection, or of what is typed next, round: off where it is
    // on (boldOn and the others), else on.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The style key a press asks for (Ctrl+B, Ctrl+I or Ctrl+U) in a box that edits rich text,
    // else 0.
    int styleKey(const QKeyEvent *event) const;
    bool styleOn(bool (*has)(const QTextCharFormat &)) const;
};

// A document (for converting or measuring rich text) that loads nothing from outside.
class OwnTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
