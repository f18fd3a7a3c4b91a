#pragma once

// The album page as data: what each cell of the page shows and which item is the page's
// current one, each as one value (row keys, album and subject names, folder, file, kind), and
// the commands posted to the page, each with the item it names.
//
// The page window draws its file line, the file list's highlight and its cells from here, and
// its title from the current item while it has one; a page with no current item (an empty
// subject or album, its last file deleted) is titled with the view position's album and
// subject by whoever empties it. A command takes the current item when the user gives it and
// acts on that item, found again by its key, never on wherever the shared cursors stand by the
// time it runs; a row or file gone meanwhile is refused with a message that names it. The
// shared "current file" values of the view (CurFile, CurFolder, CurKey ..., the page's first
// item PageAlbumName ..., and CurPicPath, the file handed between windows) are written here alone (their type, ModelOwned, lets no one
// else): they follow the current item, set here when it changes; before the page moves to
// another album or subject, the page's move and outline, the explorer, the add and copy dialogs,
// the start and a contact's picture ask the model to open the page there (openIn, openInFolder),
// and a window hands a file to the next one through it (handOver).
//
// Belongs to the window's thread.

#include "data/AlbumState.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "data/NodeKey.h"
#include "platform/base/StoredName.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>

// The page's cursors: the subject rows (with their album's name) and the photo rows the page walks
// in the order chosen, and the bookmarks of where the current item, the page's first item and the
// cell chosen stand on each.
struct PageCursors
{
    RecordsetPtr RsAlbum;
    RecordsetPtr RsPhoto;
    BookmarkVar BmPhoto;
    BookmarkVar BmPhotoPage;
    BookmarkVar BmPhotoCell;
    BookmarkVar BmAlbum;
    BookmarkVar BmAlbumPage;
    BookmarkVar BmAlbumCell;
};

// One item of the album page: a file of the album by its row.
struct PageItem
{
    qint32 PhotoID = 0;
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    qint32 PathID = 0;
    StoredName AlbumName;
    StoredName SubjectName;
    StoredName Folder;  // as stored (relative below the album folder, or whole), ending with "/"
    StoredName PicName;
    FileKind Kind = KindPicture;
    // The row's values the info line shows, as read with the item.
    QVariant SeqNo;
    QDate PicDate;
    QTime PicTime;
    QString Price;
    bool RowRead = false; // the values above could be read

    bool isValid() const { return PhotoID > 0; }
    // "P<album>/<subject>/<photo>/", the tag of the cells and of the file list's node.
    QString tag() const;
    // The folder and file as the file line writes them, and the whole path.
    StoredName storedPath() const { return Folder + PicName; }
    QString path() const;
    // The same file of the same row.
    bool sameAs(const PageItem &other) const;

    // The item of the rows the page's cursors stand on, in the folder given (looked up by the
    // caller from the row's PathID); an invalid item when they stand on none.
    static PageItem fromCursors(const PageCursors &rows, const QString &folder);
    // The item of a photo row as it stands now, read by its key; invalid, with the reason, when
    // the row is gone.
    static PageItem fromRow(qint32 photoID, QString *why = nullptr);
};

// A command posted to the page: its code, and the item (or tree node) it names, taken when it
// was given.
struct PostedCommand
{
    qint16 Code = CmdNone;
    PageItem Item;  // the page's current item at the post
    int Cell = -1;  // the cell that showed it then, -1 none
    QString Node;   // the tree node a tree popup named, "" none
};

// A password of a protected album or subject, as kept for this run: its hash, never the typed
// text (a received album's password kept as typed is held as it stands until its hash is made).
struct AlbumPassword
{
    enum State { NotGiven = 0, Given = 1, Refused = 2 };
    qint32 AlbumID = 0;
    qint32 SubjectID = 0; // 0: the whole album
    QString Hash;
    int RunState = NotGiven; // given in this run, or its question cancelled in this run
};

// The album passwords of the page for this run, in album, then subject order: an album-wide
// entry comes before the album's subject entries and wins.
class AlbumPasswords
{
public:
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const AlbumPassword &at(int index) const { return m_entries.at(index); }
    AlbumPassword &entry(int index) { return m_entries[index]; }
    void clear()
    {
        m_entries.clear();
        m_loaded = false;
        m_source.clear();
    }
    // An entry appended makes the list one that holds the run's passwords (loaded).
    void append(const AlbumPassword &entry)
    {
        m_entries.append(entry);
        m_loaded = true;
    }
    // Whether the list holds the run's passwords, read from the album (an album with no
    // password reads as an empty list that is loaded) or filled entry by entry.
    bool loaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }
    // The album database the list was read from ("" when filled entry by entry): another album
    // open now has passwords of its own.
    const QString &source() const { return m_source; }
    void setSource(const QString &path) { m_source = path; }
    void removeAt(int index) { m_entries.removeAt(index); }
    // The entry that protects the key (its album's entry, or its subject's), -1 none.
    int indexOf(const NodeKey &key) const;
    AlbumPassword *entryFor(const NodeKey &key);
    const AlbumPassword *entryFor(const NodeKey &key) const;
    // Whether the password of what protects the key was given in this run.
    bool givenInRun(const NodeKey &key) const;

private:
    QList<AlbumPassword> m_entries;
    bool m_loaded = false;
    QString m_source;
};

class AlbumPageModel : public QObject
{
    Q_OBJECT

public:
    // ---- the page's cursors ----
    PageCursors &cursors() { return m_rows; }

    // ---- the album passwords given in this run ----
    AlbumPasswords &passwords() { return m_passwords; }
    const AlbumPasswords &passwords() const { return m_passwords; }

    // ---- the cells ----
    PageItem cell(int index) const { return m_cells.value(index); }
    bool cellLoaded(int index) const { return m_cells.contains(index); }
    void setCell(int index, const PageItem &item);
    void forgetCell(int index);
    void forgetCells();
    // The cell showing that row, -1 none.
    int cellOf(qint32 photoID) const;

    // ---- the current item ----
    const PageItem &current() const { return m_current; }
    int currentCell() const { return m_currentCell; }
    // The cell's item becomes the current one (nothing when the cell holds none).
    void makeCurrent(int cell);
    void setCurrent(const PageItem &item, int cell);
    // The page shows no item.
    void clearCurrent();
    // The album and subject the page opens in next (CurAlbumName, CurSubjectName).
    void openIn(const QString &album, const QString &subject);
    // The folder the page's next files come from, relative to the album folder or whole
    // (CurFolder).
    void openInFolder(const QString &folder);
    // The view forgets where it stood: the current item's names and the place, all empty.
    void forgetPlace();
    // The file handed to the next window (CurPicPath: "folder@@@@name" or a path); "" none.
    void handOver(const QString &path);
    // The file the voice recorder records a note for: the item's, as stored (SelFilePath).
    void handToRecorder(const PageItem &item);
    // The page's first cell was given its item: a show started from the page begins there
    // (AlbumView's PageAlbumName ... PagePhotoID).
    void setPageStart(const PageItem &item);
    // An album, subject or file renamed, wherever (the page's outline, the explorer): the cells,
    // the queued commands' items and the current item take the new name, and with the current
    // one the view's names (AlbumView.Pos); the page's lines are drawn again.
    // The page's file list and outline name it anew too (nodeRenamed).
    void followRename(const NodeKey &key, const QString &newName);
    // An album, subject or file whose rows left the album, wherever (a cut or a delete in the
    // explorer or the outline): the page's file list drops it (nodeRemoved).
    void followRemoval(const NodeKey &key);
    // Rows that came into a subject, wherever (a paste, a cut put back, a move, a file added):
    // the page's file list lists the subject anew when it is the one it lists (rowsAdded). The
    // data step that adds them says so once its rows are in; it may run on any thread, and the
    // page follows on its own next turn, once the window that made the change is done with its
    // trees.
    void followAddition(qint32 albumID, qint32 subjectID);

    // ---- the commands ----
    // The page's commands have this one queue: a command is posted here (PostViewerCommand)
    // and the page window runs what it takes from it, oldest first.
    // Queues a command; none overwrites another. The item is the current one unless given.
    void post(qint16 code, const QString &node = QString());
    void post(const PostedCommand &command);
    bool hasCommands() const { return !m_commands.isEmpty(); }
    // The commands posted and not yet taken, oldest first; whether one of them has the code.
    const QList<PostedCommand> &commands() const { return m_commands; }
    bool isPosted(qint16 code) const;
    PostedCommand takeCommand();
    void clearCommands() { m_commands.clear(); }

    // ---- reaching an item ----
    // Puts the page's cursors on the item's photo and subject rows, found by key. False, with
    // the reason for the user, when the row is gone or names another file now; the cursors are
    // then where they were.
    static bool reach(const PageItem &item, QString &why);

    // Everything forgotten (a new album, tests).
    void reset();

signals:
    // The current item or what it shows changed: the page draws its lines again.
    void currentChanged();
    // A node renamed or gone, wherever: the page's trees show the album as it now is.
    void nodeRenamed(const NodeKey &key, const QString &newName);
    void nodeRemoved(const NodeKey &key);
    void rowsAdded(qint32 albumID, qint32 subjectID);

private:
    void mirror();

    QHash<int, PageItem> m_cells;
    PageItem m_current;
    int m_currentCell = -1;
    QList<PostedCommand> m_commands;
    AlbumPasswords m_passwords;
    PageCursors m_rows;
};

// The album page's model (one per program).
AlbumPageModel &PageModel();
// Its cursors.
inline PageCursors &PageRows() { return PageModel().cursors(); }
