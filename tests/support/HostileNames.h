#pragma once

// Names from a received album or a folder of someone else that look like markup, or that turn
// text round (a right-to-left override makes "photo" RLO "gpj.exe" read "photoexe.jpg").
// Wherever the program shows one (a label, a title, a tool tip, a list, a message box) it must
// show it as it stands, give the window's thread back within a second and keep its memory.
//
// A test adds the rows with AddHostileNameRows() (columns "door" and "name") and, in its body, makes a
// HostileName of the row's name: text() is the name to lay down (a FIFO's name is filled in,
// the FIFO made; slashes in a folder's name make nested folders). Between begin() and end() the
// test drives the window that shows the name and PaintAsShown() paints it; end() says what did
// not hold. Meanwhile a guard stops the run with a message naming the name when the process
// grows by more than 512 MB (a label that reads /dev/zero grows without end), and the FIFO's
// reader is let go after 5 s (a label that opens it blocks until then), so a failing test ends.

#include "WindowCost.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

class FifoFixture;
class QWidget;

// For each door (where the test shows the name) the rows "<door>: bold", "<door>: link",
// "<door>: right-to-left override", "<door>: img fifo" and "<door>: img /dev/zero" of the
// columns "door" and "name" (QString).
void AddHostileNameRows(const QStringList &doors);

class HostileName
{
public:
    explicit HostileName(const QString &pattern);
    ~HostileName();

    QString text() const { return m_text; }

    // Starts the measure: the window thread's longest stretch without a turn of its event loop,
    // its processor time, the process's resident memory.
    void begin();
    // Ends it: an empty text when the window's thread never went a second without its event
    // loop, used less than a second of processor time and memory grew by less than 64 MB;
    // otherwise what did not hold.
    QString end();

private:
    QString m_text;
    QTemporaryDir m_dir;
    std::unique_ptr<FifoFixture> m_fifo;
    WindowCost m_cost;
    std::atomic_bool m_guardDone{false};
    std::thread m_guard;
};

// A note of a received album of about bytes characters, each starting "Low tide": "plain" (lines
// of text), "rich" (rich text, one paragraph a sentence) or "rich, one paragraph".
QString HugeNote(const QString &kind, qsizetype bytes = 10 * 1024 * 1024);
// The rows "plain", "rich" and "rich, one paragraph" of the column "kind" (QString).
void AddHugeNoteRows();

// Paints window as the screen shows it: every label's size for its width, every tool tip shown
// as the pointer resting on its widget shows it, and the whole window drawn. Returns the tool
// tips' texts as a person reads them.
QStringList PaintAsShown(QWidget *window);

// Whether the text shown holds text as it stands. A text with direction controls (embeddings,
// overrides, isolates) reads as stored when no embedding or override is left in what is shown,
// each control shows as a mark inside an isolate, and the text's own characters read in their
// order; any other text must be there literally.
bool ShowsAsStored(const QString &shown, const QString &text);
bool ShowsAsStored(const QStringList &shown, const QString &text); // one of them does

// An empty text when widget shows name as it stands; otherwise what it shows instead. A label
// must hold the name in plain text; a text box, a button or a window title must hold it; a tree,
// list or combo box must have an item that shows it (as its view draws the item).
QString NotLiteral(const QWidget *widget, const QString &name);
