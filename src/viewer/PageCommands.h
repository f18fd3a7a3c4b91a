#pragma once

// The album page's commands (the ViewerCommand codes of data/Commands.h): the taker of the page
// model's queue, which the page's command timer Timer4 ticks, the table of the commands that act
// on a cell, and what each command does. One lives with each page window, which it acts on; the
// commands reach the window's controls as the window's own parts do.

#include "data/AlbumPageModel.h"

#include <QString>

class FormTimer;
class QWidget;
class frmPhoto;
class TakenCommand;

class PageCommands
{
public:
    // timer: the page's command timer, started again while a command waits its turn.
    PageCommands(frmPhoto &page, FormTimer *timer);
    PageCommands(const PageCommands &) = delete;
    PageCommands &operator=(const PageCommands &) = delete;

    // The queue's taker (the command timer's tick): runs the next command taken from the page
    // model's queue (PostViewerCommand posts there); nothing when none is posted. It alone makes
    // a TakenCommand, and a command runs only with one: nothing else runs a page command, by the
    // compiler.
    void takeNext();
    // The posted command running now, CmdNone none: the one the taker took (a TakenCommand lives
    // while it runs).
    qint16 running() const;

private:
    friend class TakenCommand;

    // The run of one command, only with the command the taker took.
    void run(const TakenCommand &taken);
    // The cell a command acts on (the one showing its item; -1 when the item is no longer on the
    // page), and the selected cell (cell 0 when none is).
    int commandCell() const;
    int cellShowing(const PostedCommand &command) const;
    // A command that needs the item's cell, refused when the page no longer shows the item.
    bool needCell(const PostedCommand &command, int cell);
    // run's steps: the popup's node made the selected one, and the commands by what they act on
    // (the item's cell, the outline, the other windows); runOutlineCommand returns false for a
    // code not its own.
    void selectPopupNode(const PostedCommand &command);
    // The cell commands' table: for each code, whether it is refused once its item has left the
    // page, and what it does to the cell; nullptr for a code that is no cell command.
    struct CellCommand;
    static const CellCommand *findCellCommand(qint16 code);
    bool runOutlineCommand(const TakenCommand &taken, int cell);
    void runWindowCommand(const TakenCommand &taken, const PageItem &item, int cell, int shownIn);

    // The commands' own work.
    // The item's cell and the page's lines take its row as it stands now.
    void refreshCellItem(const PageItem &item, int shownIn);
    void emailSelected(const PageItem &item);
    void applyOutline(int cell);
    void changeBrightness(int cell, bool brighter);
    void redisplayCell(int cell, const PageItem &item);
    void savePicture(int cell, const PageItem &item);
    static void reportSave(QWidget *parent, const QString &path, int error);
    void enlargeCell(int cell, const PageItem &item);
    void addPhotos(const PageItem &item);
    void showDetails(const PageItem &item);
    void leaveClosedItems();
    void openAlbumFromSubject();
    void deleteNode();
    void newAlbumAndAdd();
    void startWebPages();

    frmPhoto &m_page;
    FormTimer *m_timer4 = nullptr;
    const TakenCommand *m_taken = nullptr; // the posted command running (its boxes let events run)
};

// A command taken from the page model's queue, the page's running command while it lives. Only
// the queue's taker (PageCommands::takeNext) makes one, and the page runs a command only with
// one in hand: no other code can run a page command or say that one runs.
class TakenCommand
{
public:
    TakenCommand(const TakenCommand &) = delete;
    TakenCommand &operator=(const TakenCommand &) = delete;
    ~TakenCommand();

    const PostedCommand &posted() const { return m_posted; }
    qint16 code() const { return m_posted.Code; }

private:
    friend void PageCommands::takeNext();
    TakenCommand(PageCommands &commands, const PostedCommand &posted);

    PageCommands &m_commands;
    const PostedCommand m_posted;
};
