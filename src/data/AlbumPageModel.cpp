/*
 * Turns photo rows into PageItem values and keeps which of them the page shows, which one is
 * current and which commands wait. An item is read either from the page's shared cursors or by its
 * key with a query of its own. When a valid item becomes current, its names and keys are copied
 * into AlbumView first and currentChanged goes out after, so listeners find both in step. A posted
 * command carries a copy of its item, and reach later puts the shared cursors back on that item's
 * rows, refusing when the row has gone or names another file. The password list at the end answers
 * which entry protects a key.
 */
#include "data/AlbumPageModel.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/TextsAndPaths.h"
#include "platform/db/Database.h"

#include <algorithm>
#include <optional>

namespace {

// The row values the info line shows; a column missing from an older album makes them unread.
void readRowValues(const Recordset &row, PageItem &item)
{
    // The reads stop at the first column that fails, so earlier values may be set while RowRead is
    // false; check RowRead before relying on them.
    try {
        item.SeqNo = row.field(QStringLiteral("SeqNo"));
        item.PicDate = row.field(QStringLiteral("PicDate")).toDate();
        item.PicTime = row.field(QStringLiteral("PicTime")).toTime();
        const QVariant sales = row.field(QStringLiteral("SalesPrice"));
        item.Price = PriceOf(sales, row.field(QStringLiteral("UnitPrice")));
        item.RowRead = true;
    } catch (const DbError &) {
        item.RowRead = false;
    }
}

// False for a null recordset as well as for one standing before the first or after the last row,
// so callers may read fields after a true.
bool onRow(const RecordsetPtr &rs)
{
    return rs && !rs->eof() && !rs->bof();
}

} // namespace

QString PageItem::tag() const
{
    // Album 12, subject 34, photo 56 gives "P12/34/56/".
    return QStringLiteral("P%1/%2/%3/").arg(AlbumID).arg(SubjectID).arg(PhotoID);
}

QString PageItem::path() const
{
    return AbsFromAlbumDir(storedPath().raw());
}

bool PageItem::sameAs(const PageItem &other) const
{
    // Album and subject are left out of the comparison: a photo moved to another subject still
    // counts as the same, while one renamed or put in another folder does not.
    return PhotoID == other.PhotoID && PathID == other.PathID && PicName == other.PicName;
}

PageItem PageItem::fromCursors(const PageCursors &rows, const QString &folder)
{
    PageItem item;
    if (!onRow(rows.RsPhoto))
        return item;
    const Recordset &photo = *rows.RsPhoto;
    try {
        item.PhotoID = photo.field(QStringLiteral("PhotoID")).toInt();
        item.AlbumID = photo.field(QStringLiteral("AlbumID")).toInt();
        item.SubjectID = photo.field(QStringLiteral("SubjectID")).toInt();
        item.PathID = photo.field(QStringLiteral("PathID")).toInt();
        item.PicName = StoredName::fromField(photo.field(QStringLiteral("PicName")));
    } catch (const DbError &) {
        // PhotoID may already be set when a later key column fails. Returning a fresh item keeps a
        // half-read one from passing isValid.
        return PageItem();
    }
    item.Folder = StoredName(folder);
    item.Kind = FileKindOf(FileExtOf(item.PicName.raw()));
    readRowValues(photo, item);
    // The names come from the subject cursor, which must stand on the photo's subject. If it
    // stands on no row or cannot be read, the item stays valid with those names left empty.
    try {
        if (onRow(rows.RsAlbum)) {
            item.AlbumName = StoredName::fromField(rows.RsAlbum->field(QStringLiteral("AlbumName")));
            item.SubjectName = StoredName::fromField(rows.RsAlbum->field(QStringLiteral("SubjectName")));
        }
    } catch (const DbError &) {
    }
    return item;
}

PageItem PageItem::fromRow(qint32 photoID, QString *why)
{
    PageItem item;
    try {
        // Left joins keep the photo's row even when its subject or folder row is missing. The
        // Item... aliases keep the joined columns apart from those that p.* brings.
        const RecordsetPtr row = PhotoDb().openQuery(
            QStringLiteral("SELECT p.*, s.AlbumName AS ItemAlbumName, s.SubjectName AS ItemSubjectName, "
                           "f.AlbumPath AS ItemFolder FROM Photo p "
                           "LEFT JOIN AlbumSubjectID s ON s.SubjectID = p.SubjectID "
                           "LEFT JOIN PathID f ON f.PathID = p.PathID WHERE p.PhotoID = ?"),
            {photoID});
        if (row->eof()) {
            if (why)
                *why = QStringLiteral("it is no longer in the album");
            return item;
        }
        item.PhotoID = photoID;
        item.AlbumID = row->field(QStringLiteral("AlbumID")).toInt();
        item.SubjectID = row->field(QStringLiteral("SubjectID")).toInt();
        item.PathID = row->field(QStringLiteral("PathID")).toInt();
        item.PicName = StoredName::fromField(row->field(QStringLiteral("PicName")));
        item.AlbumName = StoredName::fromField(row->field(QStringLiteral("ItemAlbumName")));
        item.SubjectName = StoredName::fromField(row->field(QStringLiteral("ItemSubjectName")));
        item.Folder = StoredName::fromField(row->field(QStringLiteral("ItemFolder")));
        item.Kind = FileKindOf(FileExtOf(item.PicName.raw()));
        readRowValues(*row, item);
        row->close();
    } catch (const DbError &e) {
        if (why)
            *why = e.description();
        return PageItem();
    }
    return item;
}

// ---- the cells ------------------------------------------------------------------------------

void AlbumPageModel::setCell(int index, const PageItem &item)
{
    m_cells.insert(index, item);
    // A cell filled again with the photo that is already current refreshes the current item and
    // the view too. A different photo put into that cell leaves the current item alone until
    // makeCurrent or setCurrent is called.
    if (index == m_currentCell && item.isValid() && item.PhotoID == m_current.PhotoID) {
        m_current = item;
        mirror();
        emit currentChanged();
    }
}

void AlbumPageModel::forgetCell(int index)
{
    m_cells.remove(index);
}

void AlbumPageModel::forgetCells()
{
    m_cells.clear();
}

int AlbumPageModel::cellOf(qint32 photoID) const
{
    if (photoID <= 0)
        return -1;
    // The current cell is tried first, because the hash is walked in no set order and would give
    // an arbitrary cell if the photo stood in more than one.
    if (m_currentCell >= 0 && m_cells.value(m_currentCell).PhotoID == photoID)
        return m_currentCell;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        if (it.value().PhotoID == photoID)
            return it.key();
    }
    return -1;
}

// ---- the current item -----------------------------------------------------------------------

void AlbumPageModel::makeCurrent(int cell)
{
    if (!m_cells.contains(cell))
        return;
    setCurrent(m_cells.value(cell), cell);
}

void AlbumPageModel::setCurrent(const PageItem &item, int cell)
{
    m_current = item;
    // An invalid item never keeps a cell number. With such an item mirror writes nothing, so the
    // view's values stay as they were; clearCurrent is the call that empties them.
    m_currentCell = item.isValid() ? cell : -1;
    mirror();
    emit currentChanged();
}

void AlbumPageModel::clearCurrent()
{
    // CurAlbumName and CurSubjectName are left standing, so a page without an item can still be
    // told by its album and subject.
    m_current = PageItem();
    m_currentCell = -1;
    AlbumView.CurFile = QString();
    AlbumView.CurFolder = QString();
    AlbumView.CurKey = NodeKey();
    AlbumView.CurPicTag = QString();
    AlbumView.SelFilePath = QString();
    emit currentChanged();
}

void AlbumPageModel::openIn(const QString &album, const QString &subject)
{
    AlbumView.CurAlbumName = album;
    AlbumView.CurSubjectName = subject;
}

void AlbumPageModel::openInFolder(const QString &folder)
{
    AlbumView.CurFolder = folder;
}

void AlbumPageModel::forgetPlace()
{
    // Only the view's values are emptied: m_current stays, no signal goes out, and the next mirror
    // of a valid item fills them again.
    AlbumView.CurAlbumName = QString();
    AlbumView.CurSubjectName = QString();
    AlbumView.CurFile = QString();
    AlbumView.CurFolder = QString();
    AlbumView.SelFilePath = QString();
    AlbumView.CurKey = NodeKey();
}

void AlbumPageModel::handOver(const QString &path)
{
    CurPicPath = path;
}

void AlbumPageModel::handToRecorder(const PageItem &item)
{
    // Holds only until the current item is next mirrored, which writes SelFilePath anew.
    AlbumView.SelFilePath = item.storedPath().raw();
}

void AlbumPageModel::setPageStart(const PageItem &item)
{
    ViewState &view = AlbumView;
    view.PageAlbumName = item.AlbumName.raw();
    view.PageSubjectName = item.SubjectName.raw();
    view.PagePicName = item.PicName.raw();
    view.PageAlbumID = item.AlbumID;
    view.PageSubjectID = item.SubjectID;
    view.PagePhotoID = item.PhotoID;
}

void AlbumPageModel::mirror()
{
    if (!m_current.isValid())
        return;
    ViewState &view = AlbumView;
    view.CurAlbumName = m_current.AlbumName.raw();
    view.CurSubjectName = m_current.SubjectName.raw();
    view.CurFolder = m_current.Folder.raw();
    view.CurFile = m_current.PicName.raw();
    view.CurKey = NodeKey{QStringLiteral("P"), m_current.AlbumID, m_current.SubjectID, m_current.PhotoID,
                          m_current.PathID};
    view.CurPicTag = m_current.tag();
    view.SelFilePath = m_current.storedPath().raw();
}

void AlbumPageModel::followRename(const NodeKey &key, const QString &newName)
{
    // Renames one item if the key covers it, and tells whether it did. A key of level "S" for
    // album 12, subject 34 changes SubjectName in that subject's items only; level "A" changes
    // AlbumName in each item of album 12.
    const auto follow = [&key, &newName](PageItem &item) {
        if (!item.isValid() || item.AlbumID != key.AlbumID)
            return false;
        if (key.Level == QLatin1String("A"))
            item.AlbumName = StoredName(newName);
        else if (key.Level == QLatin1String("S") && item.SubjectID == key.SubjectID)
            item.SubjectName = StoredName(newName);
        else if (key.Level == QLatin1String("P") && item.PhotoID == key.PhotoID)
            item.PicName = StoredName(newName);
        else
            return false;
        return true;
    };
    for (PageItem &item : m_cells)
        follow(item);
    // Queued items must follow as well: reach compares the item's PicName with the row, so a
    // command posted before the rename would otherwise be refused as naming another file.
    for (PostedCommand &command : m_commands)
        follow(command.Item);
    if (follow(m_current)) {
        // The view's names, which later commands and the next page step read, with it.
        PhotoPos &pos = AlbumView.Pos;
        if (key.Level == QLatin1String("A"))
            pos.AlbumName = StoredName(newName);
        else if (key.Level == QLatin1String("S"))
            pos.SubjectName = StoredName(newName);
        else
            pos.PicName = StoredName(newName);
        mirror();
        emit currentChanged();
    }
    // Sent even when no cell, command or current item matched, since the trees may show the node
    // all the same.
    emit nodeRenamed(key, newName);
}

void AlbumPageModel::followRemoval(const NodeKey &key)
{
    emit nodeRemoved(key);
}

void AlbumPageModel::followAddition(qint32 albumID, qint32 subjectID)
{
    emit rowsAdded(albumID, subjectID);
}

// ---- the commands -----------------------------------------------------------------------------

void AlbumPageModel::post(qint16 code, const QString &node)
{
    // The item is copied now, so a later change of the current item does not alter what the
    // command acts on.
    post(PostedCommand{code, m_current, m_currentCell, node});
}

void AlbumPageModel::post(const PostedCommand &command)
{
    m_commands.append(command);
}

bool AlbumPageModel::isPosted(qint16 code) const
{
    return std::any_of(m_commands.cbegin(), m_commands.cend(),
                       [code](const PostedCommand &command) { return command.Code == code; });
}

PostedCommand AlbumPageModel::takeCommand()
{
    // An empty queue gives a default command, whose code is CmdNone.
    return m_commands.isEmpty() ? PostedCommand() : m_commands.takeFirst();
}

// ---- reaching an item ---------------------------------------------------------------------------

bool AlbumPageModel::reach(const PageItem &item, QString &why)
{
    // The caller must pass an empty why: after the lookups, success is judged by its still being
    // empty.
    RecordsetPtr &photos = PageRows().RsPhoto;
    RecordsetPtr &subjects = PageRows().RsAlbum;
    if (!item.isValid()) {
        why = QStringLiteral("no photo is shown");
        return false;
    }
    if (!photos || !subjects) {
        why = QStringLiteral("the album is closed");
        return false;
    }
    // Both places are noted before either cursor moves, because a failure on the subject row comes
    // after the photo cursor has already moved.
    const std::optional<Bookmark> photoWas = onRow(photos) ? std::optional<Bookmark>(photos->bookmark()) : std::nullopt;
    const std::optional<Bookmark> subjectWas =
        onRow(subjects) ? std::optional<Bookmark>(subjects->bookmark()) : std::nullopt;
    try {
        Database &db = PhotoDb();
        // The cursors' bookmarks are rowids, so the key is first turned into one. A photo not
        // found returns here with neither cursor moved.
        const QVariant photoRow = db.scalar(QStringLiteral("SELECT rowid FROM Photo WHERE PhotoID = ?"), {item.PhotoID});
        if (!photoRow.isValid() || photoRow.isNull()) {
            why = QStringLiteral("it is no longer in the album");
            return false;
        }
        photos->setBookmark(photoRow.toLongLong());
        const QString name = photos->field(QStringLiteral("PicName")).toString();
        const qint32 pathID = photos->field(QStringLiteral("PathID")).toInt();
        // The key alone is not enough: the row may have been given another name or folder since
        // the item was taken, and a command would then act on a file the user did not choose.
        if (name != item.PicName.raw() || pathID != item.PathID) {
            why = name != item.PicName.raw() ? QStringLiteral("its file is now '%1'").arg(ShownName(name))
                                       : QStringLiteral("its file is now in another folder");
        } else {
            // The subject is taken from the photo's row as it stands now, not from the item, so a
            // photo moved to another subject meanwhile is reached there.
            const QVariant subjectRow = db.scalar(QStringLiteral("SELECT rowid FROM AlbumSubjectID WHERE SubjectID = ?"),
                                                  {photos->field(QStringLiteral("SubjectID"))});
            if (!subjectRow.isValid() || subjectRow.isNull())
                why = QStringLiteral("its subject is no longer in the album");
            else
                subjects->setBookmark(subjectRow.toLongLong());
        }
    } catch (const DbError &e) {
        why = e.description();
    }
    if (why.isEmpty())
        return true;
    // Back where they stood.
    try {
        if (photoWas)
            photos->setBookmark(*photoWas);
        if (subjectWas)
            subjects->setBookmark(*subjectWas);
    } catch (const DbError &) {
    }
    return false;
}

void AlbumPageModel::reset()
{
    // Emits nothing and leaves AlbumView's values alone. Clearing the passwords also marks their
    // list as not loaded, and what was given in this run is forgotten with them.
    m_cells.clear();
    m_current = PageItem();
    m_currentCell = -1;
    m_commands.clear();
    m_passwords.clear();
    m_rows = PageCursors();
}

int AlbumPasswords::indexOf(const NodeKey &key) const
{
    // The first match wins, which relies on the entries' order. With entries for album 12 subject
    // 0 and album 12 subject 34, a key of 12/34 finds the album-wide one. A key with SubjectID 0
    // matches only an album-wide entry.
    for (int i = 0; i < m_entries.size(); ++i) {
        const AlbumPassword &e = m_entries.at(i);
        if (e.AlbumID == key.AlbumID && (e.SubjectID == key.SubjectID || e.SubjectID == 0))
            return i;
    }
    return -1;
}

AlbumPassword *AlbumPasswords::entryFor(const NodeKey &key)
{
    const int i = indexOf(key);
    // The pointer leads into the list itself, so it must not be kept across an append, removal or
    // clear.
    return i < 0 ? nullptr : &m_entries[i];
}

const AlbumPassword *AlbumPasswords::entryFor(const NodeKey &key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_entries.at(i);
}

bool AlbumPasswords::givenInRun(const NodeKey &key) const
{
    const AlbumPassword *e = entryFor(key);
    // Also false when no entry protects the key, so false alone does not mean the album or subject
    // is closed.
    return e && e->RunState == AlbumPassword::Given;
}

AlbumPageModel &PageModel()
{
    // Built at the first call and kept until the program ends; PageRows reaches its cursors
    // through here as well.
    static AlbumPageModel model;
    return model;
}
