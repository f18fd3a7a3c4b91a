/*
 * Ties photo rows to the files they name: it tells who names a file, decides whether the file may
 * be written over or sent to the trash, adds the row for a new file, and finds card files the
 * album already holds. The decisions to overwrite or trash rest on whoNames, which picks rows by
 * name and lets sameFile settle whether each one reaches the file. When the database cannot
 * answer, the file is left as it is. The one state kept here between calls is the replaceable
 * fileThere check, which addRow and heldAlready reach through isWhole.
 */
#include "data/AlbumGate.h"
#include "data/RowsWithFiles.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "data/TextsAndPaths.h"
#include "platform/base/InsideFolder.h"
#include "platform/base/PathRules.h"
#include "platform/base/Trash.h"
#include "platform/base/WatchedWork.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace RowsWithFiles {

namespace {

// The engine's number for a write that found the disk full (SQLite's SQLITE_FULL).
constexpr int DiskFullEngineNumber = DbErr::GenericBase + 13;
// Names asked for in one statement.
constexpr int NamesPerQuery = 200;

// Works on the text of the path: "/a/b/../c.jpg" becomes "/a/c.jpg". Links are not resolved, so
// isAlbumOwn can still look for them afterwards.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The folder a row's stored folder text stands for, as an absolute path.
QString rowFolder(const QVariant &stored)
{
    // Null also comes from the LEFT JOIN when no PathID row matches; like blank text, it stands
    // for the album folder itself.
    const QString text = stored.isNull() ? QString() : stored.toString().trimmed();
    return text.isEmpty() ? AlbumDir : AbsFromAlbumDir(text);
}

} // namespace

namespace {
bool regularFileThere(const QString &path)
{
    // isFile follows links, so a link to a regular file passes, while a folder does not.
    return QFileInfo(path).isFile();
}
} // namespace

// Replaceable at run time; restoreDefaults puts the disk check back, and isWhole uses that check
// when this is empty.
std::function<bool(const QString &path)> fileThere = regularFileThere;

void restoreDefaults()
{
    fileThere = regularFileThere;
}

bool isWhole(const QString &path)
{
    return !path.isEmpty() && (fileThere ? fileThere(path) : regularFileThere(path));
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = cleanAbsolute(a);
    const QString cb = cleanAbsolute(b);
    if (ca == cb)
        return true;
    // stat follows links, so a link and its target, or two hard links, count as one file. When
    // either path is missing, two different paths are not the same.
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(ca).constData(), &sa) != 0 || ::stat(QFile::encodeName(cb).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    // One folder, names alike but for letter case, the same size: on a disk that folds case
    // both spellings reach one entry, and its listing holds only one of them.
    const QFileInfo fa(ca);
    const QFileInfo fb(cb);
    if (fa.fileName().compare(fb.fileName(), Qt::CaseInsensitive) != 0 || sa.st_size != sb.st_size
        || QFileInfo(fa.absolutePath()).canonicalFilePath() != QFileInfo(fb.absolutePath()).canonicalFilePath())
        return false;
    // Both spellings can be reached by now. A listing with both "IMG.JPG" and "img.jpg" means two
    // files; one with only "IMG.JPG" means a single entry reached by two spellings.
    const QStringList listed = QDir(fa.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    return !(listed.contains(fa.fileName()) && listed.contains(fb.fileName()));
}

namespace {

// Counts the rows of the query (PicName and stored folder, in that order) that reach path.
int countReaching(const RecordsetPtr &rows, const QString &path)
{
    int count = 0;
    // Reads the cursor to its end and closes it, so each query serves one count. A photo of the
    // same name in another folder adds nothing, because its full path does not reach the file.
    for (; !rows->eof(); rows->moveNext()) {
        const QString rowPath = PathRules::join(rowFolder(rows->field(1)), rows->field(0).toString());
        if (sameFile(rowPath, path))
            ++count;
    }
    rows->close();
    return count;
}

} // namespace

// The row numbered except is left out of the photo rows, not out of the cuts. The counts hold only
// when the result is ok: if the second query fails, the first count is already filled in.
StepValue<Naming> whoNames(const QString &path, qint32 except)
{
    StepValue<Naming> named;
    const QString name = QFileInfo(path).fileName();
    try {
        // PicName compares without letter case: a row may name the file by another spelling.
        named.value.rows = countReaching(
            PhotoDb().openQuery(
                QStringLiteral("SELECT P.PicName, H.AlbumPath FROM Photo P LEFT JOIN PathID H ON H.PathID = P.PathID "
                               "WHERE P.PicName = ? AND P.PhotoID <> ?"),
                {name, except}),
            path);
        // A clipboard row whose photo is no longer in the album is a cut not yet pasted (a paste
        // gives its rows the numbers of the rows it made).
        named.value.cuts = countReaching(
            PhotoDb().openQuery(
                QStringLiteral("SELECT C.PicName, H.AlbumPath FROM CutCopyPhoto C LEFT JOIN PathID H "
                               "ON H.PathID = C.PathID WHERE C.PicName = ? "
                               "AND NOT EXISTS (SELECT 1 FROM Photo P WHERE P.PhotoID = C.PhotoID)"),
                {name}),
            path);
    } catch (const DbError &e) {
        named.result = StepResult::failure(
            QStringLiteral("The album cannot tell whether other photos use the file '%1'.").arg(ShownName(path)), e.description(),
            e.number());
    }
    return named;
}

// After a failed query the total may be 0 or partial, so the result has to be looked at before the
// number.
StepValue<int> rowsNaming(const QString &path, qint32 except)
{
    const StepValue<Naming> named = whoNames(path, except);
    StepValue<int> count;
    count.result = named.result;
    count.value = named.value.total();
    return count;
}

// Expects at least one row or cut, since without rows the text speaks of a cut. When both exist,
// the rows are the reason given.
QString keptForText(const QString &path, const Naming &naming)
{
    if (naming.rows > 0)
        return QStringLiteral("The file '%1' is kept: other photos in the albums still use it.").arg(ShownName(path));
    return QStringLiteral("The file '%1' is kept: a photo cut to the clipboard and not pasted yet names it.").arg(ShownName(path));
}

bool isAlbumOwn(const QString &path)
{
    const QString clean = cleanAbsolute(path);
    const QString album = cleanAbsolute(AlbumDir);
    if (AlbumDir.isEmpty() || !PathRules::isInside(album, clean))
        return false;
    // The test above compares text only; this one asks for a link on the part below the album
    // folder, which could lead out of it. With the album at "/p/album" (8 characters),
    // "/p/album/x/a.jpg" leaves "x/a.jpg", the + 1 dropping the slash.
    QString why;
    const InsideFolder folder = InsideFolder::open(album, false, why);
    // An album folder that cannot be looked into cannot vouch for its files.
    return folder.isValid() && folder.firstLink(clean.mid(album.size() + 1)).isEmpty();
}

QString realPlace(const QString &path)
{
    // canonicalFilePath resolves links and comes back empty for a file that does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A file that is not there: its folder's place, the name as it is.
    const QFileInfo info(cleanAbsolute(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : PathRules::join(folder, info.fileName());
}

QString outsideText(const QString &path)
{
    if (isAlbumOwn(path))
        return QString();
    return QStringLiteral("The file '%1' lies outside the album folder: %2.").arg(ShownName(path), ShownName(realPlace(path)));
}

// Refuses on a failed query, then on another user of the file, then on a place outside the album.
// Outside::Agreed lifts only the last of these.
StepResult mayWriteOver(const QString &path, qint32 except, Outside outside)
{
    const StepValue<Naming> named = whoNames(path, except);
    if (!named.ok())
        return StepResult::failure(QStringLiteral("The file '%1' was not written over.").arg(ShownName(path)), named.result.text(),
                                   DbRefused);
    // With no PhotoID to leave out, the query counted the file's own row as well. One row found
    // drops to 0 and may pass; two drop to 1 and refuse. Cuts are not lowered.
    Naming others = named.value;
    if (except <= 0 && others.rows > 0)
        --others.rows; // the file's own row
    if (others.total() > 0)
        return StepResult::failure(keptForText(path, others) + QStringLiteral(" Nothing was saved over it."), QString(),
                                   DbRefused);
    if (outside != Outside::Agreed && !isAlbumOwn(path))
        return StepResult::failure(outsideText(path) + QStringLiteral(" Nothing was saved over it."), QString(), DbRefused);
    return StepResult::success();
}

// Names are asked for before the disk is looked at, so a file that rows still name is reported as
// InUse even when it is missing. Outside::Agreed opens the way for a file beyond the album, but
// not for one still named.
LetGo trashUnlessNamed(const QString &path, qint32 except, Outside outside)
{
    LetGo letGo;
    const StepValue<Naming> named = whoNames(path, except);
    if (!named.ok()) {
        letGo.fate = Fate::Kept;
        letGo.message = QStringLiteral("The file '%1' is kept: %2").arg(ShownName(path), named.result.text());
        return letGo;
    }
    if (named.value.total() > 0) {
        letGo.fate = Fate::InUse;
        letGo.message = keptForText(path, named.value);
        return letGo;
    }
    // A link whose target is gone fails exists() yet is still an entry on the disk, so it must not
    // be reported as Missing.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
        letGo.fate = Fate::Missing;
        return letGo;
    }
    if (outside != Outside::Agreed && !isAlbumOwn(path)) {
        letGo.fate = Fate::Kept;
        letGo.message = outsideText(path) + QStringLiteral(" It is kept where it is.");
        return letGo;
    }
    // Its voice note and cover picture are found by its name: left behind, they would be the
    // next file's of that name. They go with it, unless a row names one as its own file.
    QStringList companions;
    for (const QString &companion : {PathRules::findVoiceNote(path), PathRules::findCoverPicture(path)}) {
        // Should the search hand back the file itself, it is left to the main move below rather
        // than trashed twice.
        if (companion.isEmpty() || sameFile(companion, path))
            continue;
        // One outside the album goes only with a file the user agreed to let go there.
        if (!isAlbumOwn(companion) && outside != Outside::Agreed)
            continue;
        // No row is left out here: a companion stays if even one row or cut names it, and also if
        // the query fails.
        const StepValue<Naming> own = whoNames(companion, 0);
        if (own.ok() && own.value.total() == 0)
            companions << companion;
    }
    QString error;
    // The file goes first, so when it cannot be moved its companions stay beside it.
    if (Trash::moveToTrash(path, error, &letGo.trashedPath)) {
        letGo.fate = Fate::Trashed;
        for (const QString &companion : std::as_const(companions)) {
            // The hook may be unset; when set, it runs before the move, while the companion is
            // still at its path.
            if (DataHooks::releaseVoicePlayer)
                DataHooks::releaseVoicePlayer(companion);
            QString kept;
            // A companion that stays does not change the fate, because the file itself is already
            // in the trash; only the message tells of it.
            if (!Trash::moveToTrash(companion, kept))
                letGo.message = QStringLiteral("The file '%1' that went with it is kept: it cannot be moved to the trash "
                                               "(%2).")
                                    .arg(ShownName(companion), kept);
        }
        return letGo;
    }
    letGo.fate = Fate::Kept;
    letGo.message = QStringLiteral("The file '%1' is kept: it cannot be moved to the trash (%2).").arg(ShownName(path), error);
    return letGo;
}

QString notThereText(const QString &path)
{
    return QStringLiteral("The file '%1' is not there (the disk holding it may have been removed); no photo was "
                          "made of it.")
        .arg(ShownName(path));
}

QString albumWriteText(int engineNumber, const QString &description)
{
    // The text is a second way to recognise a full disk, for an error that arrives under another
    // number.
    if (engineNumber == DiskFullEngineNumber || description.contains(QLatin1String("disk is full"), Qt::CaseInsensitive))
        return QStringLiteral("The disk holding the album is full: the album database could not be written.");
    return QStringLiteral("The album database could not be written.");
}

// The file has to be in place before its row is added, so a copy must be finished first.
// PhotoTable is called twice on one cursor, to open it and then to add.
StepValue<qint32> addRow(const NewFileRow &row, const ChangePermit &permit)
{
    StepValue<qint32> added;
    const QString path = PathRules::join(row.Folder, row.PicName);
    if (!isWhole(path)) {
        added.result = StepResult::failure(notThereText(path), QString(), DbNotFound);
        return added;
    }
    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr cursor;
    PhotoTable(ErrNo, RowOpen, cursor, added.value, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, ErrMsg,
               permit);
    if (ErrNo == 0) {
        PhotoTable(ErrNo, RowAdd, cursor, added.value, row.AlbumID, QString::number(row.SubjectID), row.PicName,
                   row.PicDate, row.PicTime, row.PathID, QString(), 0, ErrMsg, permit);
        // Closing reports into variables of its own, so it cannot replace the number and text of a
        // failed add.
        qint16 closed = 0;
        QString unused;
        CloseRecordset(closed, cursor, unused);
    }
    if (ErrNo != 0) {
        // Set back to 0 so that nothing PhotoTable left there is taken for a new row.
        added.value = 0;
        added.result = StepResult::failure(
            ErrNo == DbErr::DuplicateKey
                ? QStringLiteral("The subject holds a photo named '%1' already.").arg(ShownName(row.PicName))
                : albumWriteText(ErrNo, ErrMsg) + QStringLiteral(" No photo was made of '%1'.").arg(ShownName(path)),
            ErrMsg, ErrNo);
    }
    return added;
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    // Files of 100000 bytes are read as 65536, then 34464, then an empty block that ends the loop.
    // Sizes were compared first, so files of different length cost no reading.
    constexpr qint64 Block = 1 << 16;
    for (;;) {
        // Watched (a copy's look at the card): each block read moves it on, and a look given
        // up reads no more.
        if (WorkGivenUp())
            return false;
        const QByteArray x = fa.read(Block);
        const QByteArray y = fb.read(Block);
        WorkMovesOn();
        if (x != y)
            return false;
        // An empty block can also mean a read error, so both files must really be at their end to
        // count as equal.
        if (x.isEmpty())
            return fa.atEnd() && fb.atEnd();
    }
}

// The result is keyed by the name as given in names, with the album file of the same content as
// its value. A name without an entry was not found to be held.
StepValue<QHash<QString, QString>> heldAlready(const QString &folder, const QStringList &names,
                                               const SameBytes &compare)
{
    StepValue<QHash<QString, QString>> held;
    // Card name -> the album files of rows with that name.
    QHash<QString, QStringList> candidates;
    // Leads from a row's spelling back to the card's: a row "img_1.jpg" finds the card's
    // "IMG_1.JPG". Of two card names that fold alike, the later one takes the entry.
    QHash<QString, QString> byFolded;
    for (const QString &name : names)
        byFolded.insert(name.toCaseFolded(), name);
    try {
        // 450 names go out as 200, 200 and 50, each with its own question mark, which keeps the
        // number of bound values per statement limited.
        for (qsizetype from = 0; from < names.size(); from += NamesPerQuery) {
            const QStringList some = names.mid(from, NamesPerQuery);
            QStringList marks;
            QVariantList params;
            for (const QString &name : some) {
                marks << QStringLiteral("?");
                params << name;
            }
            const RecordsetPtr rows = PhotoDb().openQuery(
                QStringLiteral("SELECT P.PicName, H.AlbumPath FROM Photo P LEFT JOIN PathID H ON H.PathID = P.PathID "
                               "WHERE P.PicName IN (%1)")
                    .arg(marks.join(QLatin1Char(','))),
                params);
            for (; !rows->eof(); rows->moveNext()) {
                const QString picName = rows->field(0).toString();
                const QString cardName = byFolded.value(picName.toCaseFolded());
                if (!cardName.isEmpty())
                    candidates[cardName] << PathRules::join(rowFolder(rows->field(1)), picName);
            }
            rows->close();
        }
    } catch (const DbError &e) {
        held.result = StepResult::failure(QStringLiteral("The album's photos could not be read."), e.description(),
                                          e.number());
        return held;
    }
    // An empty compare means the full byte comparison.
    const SameBytes same = compare ? compare : SameBytes(sameBytes);
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const QString source = PathRules::join(folder, it.key());
        // Taken once per card file, so the size test can drop most unlike candidates before any
        // content is read.
        const qint64 size = QFileInfo(source).size();
        for (const QString &file : it.value()) {
            // A card file copied into the album folder itself is the card file, not a copy.
            if (sameFile(file, source) || !isWhole(file) || QFileInfo(file).size() != size)
                continue;
            if (same(source, file)) {
                // One equal file is enough, so the remaining candidates of this name are not
                // compared.
                held.value.insert(it.key(), file);
                break;
            }
        }
    }
    return held;
}

// A name is free only if neither the folder nor the subject's rows hold it. Nothing is reserved,
// so the answer holds just for the moment of asking.
QString freeName(const QString &name, qint32 albumID, qint32 subjectID, const QString &folder)
{
    const auto taken = [&](const QString &candidate) {
        if (!PathRules::findBeside(PathRules::join(folder, candidate), candidate).isEmpty())
            return true;
        try {
            return PhotoDb()
                .scalar(QStringLiteral("SELECT 1 FROM Photo WHERE AlbumID = ? AND SubjectID = ? "
                                       "AND PicName = ? COLLATE NOCASE"),
                        {albumID, subjectID, candidate})
                .isValid();
        } catch (const DbError &) {
            return false; // the row's own add says what is wrong
        }
    };
    if (!taken(name))
        return name;
    // "a.b.jpg" splits into "a.b" and ".jpg" and becomes "a.b_1.jpg". A dot in first place starts
    // no extension, so ".note" becomes ".note_1".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = base + QLatin1Char('_') + QString::number(n) + extension;
        if (!taken(candidate))
            return candidate;
    }
    // After 99999 taken candidates the name comes back unchanged, so a caller cannot rely on the
    // result being free.
    return name;
}

} // namespace RowsWithFiles
