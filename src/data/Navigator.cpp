#include "data/Navigator.h"
#include "data/AlbumCheck.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/PhotoPage.h"
#include "data/NodeLists.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/TextsAndPaths.h"
#include "data/DataHooks.h"

#include <QCoreApplication>
#include <QDateTime>

#include <functional>

// The navigator moves two live table cursors: the subjects in name order and the photos of
// the view's order. Engine errors (DbError) of a walk are not caught here: get_PhotoRec,
// get_PhotoRecFiltered and GotoPhotoRec let them reach their caller, which decides; NavOpen
// and NavClose give OpenTable's and CloseRecordset's failures as their result.

namespace {

// Said in the user's words, not the routine's ("get_PhotoRec, record not found").
const QString kRecordNotFound = QStringLiteral("The photo to be shown was not found in the album: it may have been "
                                               "deleted meanwhile, or the album's file may be damaged where it lies.");

// A released cursor is an engine error for the caller, never a crash.
Recordset &cur(const RecordsetPtr &rs)
{
    if (!rs)
        throw ObjectNotSetError();
    return *rs;
}

QString orderIndex(qint16 order)
{
    switch (order) {
    case OrderByPicName:
        return QStringLiteral("PicName");
    case OrderByPicDate:
        return QStringLiteral("PicDate");
    case OrderBySeqNo:
        return QStringLiteral("SeqNo");
    default:
        return QString();
    }
}

void useIndex(Recordset &rs, const QString &name)
{
    if (rs.index().compare(name, Qt::CaseInsensitive) != 0)
        rs.setIndex(name);
}

// At its end and holding no rows. The count is asked live: rows may have come after the
// cursor was opened, or all gone while it stood past its last row.
bool isEmptyCursor(Recordset &rs)
{
    return rs.eof() && rs.recordCount() == 0;
}

qint64 idOf(const Recordset &rs, const char *column)
{
    return rs.field(QLatin1String(column)).toLongLong();
}

QString textOf(const Recordset &rs, const char *column)
{
    return rs.field(QLatin1String(column)).toString();
}

// The photo under the photo cursor lies in the subject under the subject cursor.
bool belongs(const Recordset &photo, const Recordset &subject)
{
    return idOf(photo, "AlbumID") == idOf(subject, "AlbumID")
           && idOf(photo, "SubjectID") == idOf(subject, "SubjectID");
}

// Seek after the subject: the subject's first photo in the current index order, or the first
// photo of whatever subject follows in (AlbumID, SubjectID) order.
bool seekAfterSubject(Recordset &photo, const Recordset &subject)
{
    photo.seek(SeekOp::Gt, {idOf(subject, "AlbumID"), idOf(subject, "SubjectID")});
    return !photo.noMatch();
}

// The subject's last photo in the order: the last row below the next subject id's key prefix.
// A prefix seek reaches every name, date and number, where a sentinel value would not.
bool seekSubjectLast(Recordset &photo, const Recordset &subject, qint16 order)
{
    useIndex(photo, orderIndex(order));
    photo.seek(SeekOp::Lt, {idOf(subject, "AlbumID"), idOf(subject, "SubjectID") + 1});
    return !photo.noMatch();
}

// Scope of a subject row at levels "C" and "A"; names compare exactly.
bool inScope(const Recordset &subject, const PhotoPos &pos)
{
    if (pos.SelLevel == QLatin1String("C"))
        return true;
    if (pos.SelLevel == QLatin1String("A"))
        return textOf(subject, "AlbumName") == pos.AlbumName.raw();
    return false;
}

bool isWideLevel(const QString &level)
{
    return level == QLatin1String("C") || level == QLatin1String("A");
}

// Walks the subject cursor forward until a row that accept takes holds a photo (the photo
// cursor is then on its first photo); false past the last row.
bool crossForward(Recordset &subject, Recordset &photo,
                  const std::function<bool(const Recordset &)> &accept)
{
    for (;;) {
        subject.moveNext();
        if (subject.eof())
            return false;
        if (!accept(subject))
            continue;
        if (seekAfterSubject(photo, subject) && belongs(photo, subject))
            return true;
    }
}

// Walks the subject cursor back from where it stands, through the scope's subjects, until one
// holds a photo (the photo cursor is then on its last photo). The row under the cursor is
// tried first. A row outside the scope, or the start of the table, ends the walk.
bool crossBackToLast(Recordset &subject, Recordset &photo, const PhotoPos &pos, bool tryCurrent)
{
    if (tryCurrent && seekSubjectLast(photo, subject, pos.VwSequence) && belongs(photo, subject))
        return true;
    for (;;) {
        subject.movePrevious();
        if (subject.bof() || !inScope(subject, pos))
            return false;
        if (seekSubjectLast(photo, subject, pos.VwSequence) && belongs(photo, subject))
            return true;
    }
}

StepResult navOpen(PhotoPos &pos, RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto)
{
    qint16 status = 0;
    QString message;
    OpenTable(status, QStringLiteral("AlbumSubjectID"), QStringLiteral("PrimaryKey"), rsAlbum,
              message);
    if (status != 0)
        return StepResult::failure(message, QString(), status);
    const QString index = orderIndex(pos.VwSequence);
    if (index.isEmpty())
        return StepResult::success();
    OpenTable(status, QStringLiteral("Photo"), index, rsPhoto, message);
    if (status != 0)
        return StepResult::failure(message, QString(), status);
    if (pos.VwSequence == OrderByPicName || pos.SelPhotoID <= 0)
        return StepResult::success();
    // The date and time of the position's photo; the NavLocate that follows restores the
    // order's index.
    Recordset &photo = cur(rsPhoto);
    photo.setIndex(QStringLiteral("PhotoID"));
    photo.seek(SeekOp::Eq, {pos.SelPhotoID});
    if (!photo.noMatch()) {
        pos.PicDate = storedDate(photo.field(QStringLiteral("PicDate")));
        pos.PicTime = storedTime(photo.field(QStringLiteral("PicTime")));
    }
    return StepResult::success();
}

StepResult navClose(RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto)
{
    qint16 status = 0;
    QString message;
    // A cursor never opened has nothing to close; the first failure is the one told.
    if (rsPhoto)
        CloseRecordset(status, rsPhoto, message);
    if (rsAlbum)
        CloseRecordset(status, rsAlbum, message);
    rsPhoto.reset();
    rsAlbum.reset();
    if (status != 0)
        return StepResult::failure(message, QString(), status);
    return StepResult::success();
}

// A walk's status as its result: NavOk is success; any other status fails with it as the
// number and the given words (none where the walk only ran off its end).
StepResult walked(qint16 status, const QString &message = QString())
{
    if (status == NavOk)
        return StepResult::success();
    return StepResult::failure(message, QString(), status);
}

qint16 navFirst(PhotoPos &pos, Recordset &subject, Recordset &photo)
{
    qint16 status = NavScopeEmpty;
    if (!isEmptyCursor(subject)) {
        if (pos.SelLevel == QLatin1String("C")) {
            subject.moveFirst();
            status = NavOk;
        } else if (pos.SelLevel == QLatin1String("A")) {
            subject.seek(SeekOp::Gt, {pos.AlbumName.raw()});
            if (!subject.noMatch() && textOf(subject, "AlbumName") == pos.AlbumName.raw())
                status = NavOk;
        } else if (pos.SelLevel == QLatin1String("S")) {
            subject.seek(SeekOp::Eq, {pos.AlbumName.raw(), pos.SubjectName.raw()});
            if (!subject.noMatch())
                status = NavOk;
        }
    }
    if (status != NavOk)
        return status;

    useIndex(photo, orderIndex(pos.VwSequence));
    const bool found = seekAfterSubject(photo, subject);
    if (found && belongs(photo, subject))
        return NavOk;
    if (isWideLevel(pos.SelLevel)) {
        // An empty subject does not make the scope empty: go on to the first that holds a photo.
        return crossForward(subject, photo, [&pos](const Recordset &row) { return inScope(row, pos); })
                   ? NavOk
                   : NavScopeEmpty;
    }
    return found ? NavScopeEmpty : NavNotFound;
}

qint16 navNext(PhotoPos &pos, Recordset &subject, Recordset &photo)
{
    photo.moveNext();
    if (!photo.eof() && belongs(photo, subject)) {
        pos.SubjectName = StoredName(textOf(subject, "SubjectName"));
        return NavOk;
    }
    if (pos.SelLevel == QLatin1String("S"))
        return NavAtEnd;
    return crossForward(subject, photo, [&pos](const Recordset &row) { return inScope(row, pos); })
               ? NavOk
               : NavAtEnd;
}

qint16 navPrevious(PhotoPos &pos, Recordset &subject, Recordset &photo)
{
    photo.movePrevious();
    if (!photo.bof() && belongs(photo, subject)) {
        pos.SubjectName = StoredName(textOf(subject, "SubjectName"));
        return NavOk;
    }
    if (pos.SelLevel == QLatin1String("S"))
        return NavAtStart;
    return crossBackToLast(subject, photo, pos, false) ? NavOk : NavAtStart;
}

qint16 navLast(PhotoPos &pos, Recordset &subject, Recordset &photo)
{
    if (isEmptyCursor(subject))
        return NavAtEnd;
    if (pos.SelLevel == QLatin1String("C")) {
        subject.moveLast();
    } else if (pos.SelLevel == QLatin1String("A")) {
        subject.moveLast();
        while (!subject.bof() && textOf(subject, "AlbumName") != pos.AlbumName.raw())
            subject.movePrevious();
        if (subject.bof())
            return NavAtEnd; // no subject row carries the album's name
    }
    if (isWideLevel(pos.SelLevel))
        return crossBackToLast(subject, photo, pos, true) ? NavOk : NavAtEnd;
    return seekSubjectLast(photo, subject, pos.VwSequence) && belongs(photo, subject) ? NavOk
                                                                                    : NavAtEnd;
}

qint16 navLocate(PhotoPos &pos, Recordset &subject, Recordset &photo, bool &withMessage)
{
    withMessage = false;
    if (isEmptyCursor(subject))
        return NavNotFound;
    withMessage = true;

    qint16 status = NavNotFound;
    if (pos.SelAlbumID == 0) {
        subject.moveFirst();
        pos.SelAlbumID = static_cast<qint32>(idOf(subject, "AlbumID"));
        pos.SelSubjectID = static_cast<qint32>(idOf(subject, "SubjectID"));
        status = NavOk;
    } else if (pos.SelSubjectID > 0) {
        subject.seek(SeekOp::Eq, {pos.AlbumName.raw(), pos.SubjectName.raw()});
        if (!subject.noMatch())
            status = NavOk;
    } else {
        subject.seek(SeekOp::Gt, {pos.AlbumName.raw()});
        if (!subject.noMatch() && textOf(subject, "AlbumName") == pos.AlbumName.raw())
            status = NavOk;
    }
    if (status != NavOk)
        return status;

    if (pos.SelPhotoID > 0 && pos.VwSequence == OrderByPicName) {
        useIndex(photo, QStringLiteral("PicName"));
        photo.seek(SeekOp::Eq,
                   {idOf(subject, "AlbumID"), idOf(subject, "SubjectID"), pos.PicName.raw()});
        return photo.noMatch() ? NavNotFound : NavOk;
    }
    if (pos.SelPhotoID > 0) {
        useIndex(photo, QStringLiteral("PhotoID"));
        photo.seek(SeekOp::Eq, {pos.SelPhotoID});
        const bool found = !photo.noMatch();
        const Bookmark mark = found ? photo.bookmark() : 0;
        useIndex(photo, orderIndex(pos.VwSequence));
        if (!found)
            return NavNotFound;
        photo.setBookmark(mark);
        return NavOk;
    }
    if (seekAfterSubject(photo, subject) && belongs(photo, subject))
        return NavOk;
    // An empty first subject does not hide the rest of an album or of the collection: the
    // subject cursor goes on to the first subject of the scope that holds a photo, so that
    // the photo found and the subject row agree and NavNext goes on from there.
    if (isWideLevel(pos.SelLevel)
        && crossForward(subject, photo, [&pos](const Recordset &row) { return inScope(row, pos); }))
        return NavOk;
    return NavNotFound;
}

qint16 navNextSubject(Recordset &subject, Recordset &photo)
{
    return crossForward(subject, photo, [](const Recordset &) { return true; }) ? NavOk : NavAtEnd;
}

qint16 navNextAlbum(Recordset &subject, Recordset &photo)
{
    const qint64 albumID = idOf(subject, "AlbumID");
    return crossForward(subject, photo,
                        [albumID](const Recordset &row) { return idOf(row, "AlbumID") != albumID; })
               ? NavOk
               : NavAtEnd;
}

bool isNavAction(qint16 action)
{
    switch (action) {
    case NavOpen:
    case NavClose:
    case NavFirst:
    case NavNext:
    case NavPrevious:
    case NavLast:
    case NavLocate:
    case NavNextSubject:
    case NavNextAlbum:
        return true;
    default:
        return false;
    }
}

QString dateKey(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// The search criteria on the photo and subject rows under the cursors.
bool passesSearch(const SearchFilter &f, const Recordset &photo, const Recordset &subject)
{
    if (f.F_DateOn) {
        const QString day = dateKey(storedDate(photo.field(QStringLiteral("PicDate"))));
        if (day < dateKey(f.F_Sdate) || day > dateKey(f.F_Edate))
            return false;
    }
    // Notes are stored as rich text: match what the user reads, not the markup.
    if (f.F_NotesOn && !ContainsNoCase(NotesPlainText(textOf(photo, "PicDesc")), f.F_NoteStr))
        return false;
    if (f.F_PicNameOn && !ContainsNoCase(textOf(photo, "PicName"), f.F_PicNameStr))
        return false;
    if (f.F_AlbNameOn && !ContainsNoCase(textOf(subject, "AlbumName"), f.F_AlbNameStr)
        && !ContainsNoCase(textOf(subject, "SubjectName"), f.F_AlbNameStr))
        return false;
    if (f.F_SeqNoOn) {
        // A photo not yet numbered (empty SeqNo) lies in no range.
        const QVariant seq = photo.field(QStringLiteral("SeqNo"));
        if (seq.isNull())
            return false;
        const qint64 n = seq.toLongLong();
        if (n < f.F_SSeqNo || n > f.F_ESeqNo)
            return false;
    }
    return true;
}

// The search tests of passesSearch as SQL on "Photo B" and "AlbumSubjectID A", with the same
// case rule (mn_contains); values go into params.
QString searchSql(const SearchFilter &f, QVariantList &params)
{
    QStringList tests;
    if (f.F_DateOn) {
        tests << QStringLiteral("coalesce(replace(substr(B.PicDate, 1, 10), '-', ''), '') BETWEEN ? AND ?");
        params << dateKey(f.F_Sdate) << dateKey(f.F_Edate);
    }
    if (f.F_NotesOn) {
        tests << QStringLiteral("mn_contains(mn_notes_text(coalesce(B.PicDesc, '')), ?)");
        params << f.F_NoteStr;
    }
    if (f.F_PicNameOn) {
        tests << QStringLiteral("mn_contains(coalesce(B.PicName, ''), ?)");
        params << f.F_PicNameStr;
    }
    if (f.F_AlbNameOn) {
        tests << QStringLiteral("(mn_contains(A.AlbumName, ?) OR mn_contains(A.SubjectName, ?))");
        params << f.F_AlbNameStr << f.F_AlbNameStr;
    }
    if (f.F_SeqNoOn) {
        tests << QStringLiteral("B.SeqNo IS NOT NULL AND B.SeqNo BETWEEN ? AND ?");
        params << f.F_SSeqNo << f.F_ESeqNo;
    }
    return tests.join(QStringLiteral(" AND "));
}

// Goes on from a photo that failed the search to the next photo of the walk that passes it,
// where the step-by-step walk (NavNext until a photo passes) would arrive, with the same
// status. The rest of the current subject is stepped through; the later subjects are searched
// by one query in the walk's order (subjects by name, photos in the view's order), and the
// cursors are put on the photo it finds.
qint16 nextSearchMatch(const SearchFilter &f, PhotoPos &pos, Recordset &subject, Recordset &photo)
{
    for (;;) {
        photo.moveNext();
        if (photo.eof() || !belongs(photo, subject))
            break;
        if (passesSearch(f, photo, subject)) {
            pos.SubjectName = StoredName(textOf(subject, "SubjectName"));
            return NavOk;
        }
    }
    if (pos.SelLevel == QLatin1String("S"))
        return NavAtEnd;
    auto runOff = [&subject] {
        // As the walk leaves it: past the last subject row.
        subject.moveLast();
        if (!subject.eof())
            subject.moveNext();
        return NavAtEnd;
    };
    if (!isWideLevel(pos.SelLevel))
        return runOff();

    QVariantList params{textOf(subject, "AlbumName"), textOf(subject, "SubjectName"), subject.bookmark()};
    QString sql = QStringLiteral("SELECT A.rowid, B.rowid FROM AlbumSubjectID A, Photo B "
                                 "WHERE (A.AlbumName, A.SubjectName, A.rowid) > (?, ?, ?) ");
    if (pos.SelLevel == QLatin1String("A")) {
        sql += QStringLiteral("AND A.AlbumName = ? COLLATE BINARY ");
        params << pos.AlbumName.raw();
    }
    sql += QStringLiteral("AND B.AlbumID = A.AlbumID AND B.SubjectID = A.SubjectID AND ") + searchSql(f, params);
    // Only matches in albums and subjects open in this run.
    sql += QStringLiteral(" AND ") + OpenRowsSql(QStringLiteral("B.AlbumID"), QStringLiteral("B.SubjectID"));
    sql += QStringLiteral(" ORDER BY A.AlbumName, A.SubjectName, A.rowid, ");
    switch (pos.VwSequence) {
    case OrderByPicDate:
        sql += QStringLiteral("B.PicDate, B.PicTime, B.PhotoID, B.rowid");
        break;
    case OrderBySeqNo:
        sql += QStringLiteral("B.SeqNo, B.PhotoID, B.rowid");
        break;
    default:
        sql += QStringLiteral("B.PicName, B.rowid");
        break;
    }
    sql += QStringLiteral(" LIMIT 1");
    Database &db = PhotoDb();
    EnsureListFunctions(db);
    const RecordsetPtr found = db.openQuery(sql, params);
    if (found->eof())
        return runOff();
    const Bookmark subjectRow = found->field(0).toLongLong();
    const Bookmark photoRow = found->field(1).toLongLong();
    subject.setBookmark(subjectRow);
    useIndex(photo, orderIndex(pos.VwSequence));
    photo.setBookmark(photoRow);
    // A crossing lands on a subject's first photo and leaves the names; a later photo of the
    // subject is reached by steps within it, which name the subject.
    photo.movePrevious();
    const bool firstOfSubject = photo.bof() || !belongs(photo, subject);
    photo.setBookmark(photoRow);
    if (!firstOfSubject)
        pos.SubjectName = StoredName(textOf(subject, "SubjectName"));
    return NavOk;
}

bool anyFilterOn(const SearchFilter &f)
{
    return f.F_DateOn || f.F_NotesOn || f.F_PicNameOn || f.F_AlbNameOn || f.F_SeqNoOn;
}

bool isValidLevel(const QString &level)
{
    return level == QLatin1String("C") || level == QLatin1String("A")
           || level == QLatin1String("S");
}

} // namespace

StepResult get_PhotoRec(qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto)
{
    switch (action) {
    case NavOpen:
        return navOpen(pos, rsAlbum, rsPhoto);
    case NavClose:
        return navClose(rsAlbum, rsPhoto);
    case NavFirst:
        return walked(navFirst(pos, cur(rsAlbum), cur(rsPhoto)), kRecordNotFound);
    case NavNext:
        return walked(navNext(pos, cur(rsAlbum), cur(rsPhoto)));
    case NavPrevious:
        return walked(navPrevious(pos, cur(rsAlbum), cur(rsPhoto)));
    case NavLast:
        return walked(navLast(pos, cur(rsAlbum), cur(rsPhoto)));
    case NavLocate: {
        bool withMessage = false;
        const qint16 status = navLocate(pos, cur(rsAlbum), cur(rsPhoto), withMessage);
        return walked(status, withMessage ? kRecordNotFound : QString());
    }
    case NavNextSubject:
        return walked(navNextSubject(cur(rsAlbum), cur(rsPhoto)));
    case NavNextAlbum:
        return walked(navNextAlbum(cur(rsAlbum), cur(rsPhoto)));
    default:
        return StepResult::success(); // not an action: nothing moves
    }
}

StepResult get_PhotoRecFiltered(qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto)
{
    StepResult moved = get_PhotoRec(action, pos, rsAlbum, rsPhoto);
    if (moved.failed())
        return moved;
    const SearchFilter &filter = AlbumView.Filter;
    const bool protection = AnyProtection();
    if (!anyFilterOn(filter) && !protection)
        return moved;
    if (action == NavOpen || action == NavClose || !isNavAction(action))
        return moved;

    qint16 step = NavNext;
    if (action == NavPrevious || action == NavLast)
        step = NavPrevious;
    else if (action == NavNextSubject || action == NavNextAlbum)
        step = action;

    const QString entryKey = SelNodeKey;
    bool asked = false;

    for (;;) {
        Recordset &subject = cur(rsAlbum);
        Recordset &photo = cur(rsPhoto);

        bool passed = passesSearch(filter, photo, subject);
        bool refusedByPassword = false;
        bool passedByRefused = false;
        NodeKey key;

        if (protection && !(AlbumView.SearchOn && !passed)) {
            // A refusal passes by what the password closes: the photo's subject, or its whole
            // album when the password is the album's (FindAlbumPassword then makes it "A"),
            // whatever the position's level; an album's open subjects are still walked through.
            key.Level = QStringLiteral("S");
            key.AlbumID = static_cast<qint32>(idOf(photo, "AlbumID"));
            key.SubjectID = static_cast<qint32>(idOf(photo, "SubjectID"));
            bool opened = false;
            // An album-wide password makes the key's level "A".
            FindAlbumPassword(key, opened);
            PasswordAsked = false;
            passed = IsOpenInRun(key.AlbumID, key.SubjectID);
            if (!passed && AlbumView.SearchOn) {
                // A search finds nothing that only closed rows hold: a closed match is passed
                // by without a question, as if it did not match.
                passedByRefused = true;
            } else if (!passed) {
                // Cancelled once in this run: the page's own steps (the next page, auto play,
                // the cell loader's look ahead) pass it by without asking again; the outline
                // and the explorer ask.
                // With nobody to answer (the screen saver's show), it is passed by unasked, as
                // one cancelled before.
                const bool refusedBefore = IsRefusedInRun(key.AlbumID, key.SubjectID)
                    || (AskingNobody() && PassClosedUnasked(key.AlbumID, key.SubjectID));
                if (!asked && !refusedBefore) {
                    asked = true;
                    PasswordAsked = true;
                    // The dialog reads the key at the position's level.
                    passed = OpenOrAsk(key.AlbumID, key.SubjectID, GateAsk::Ask, pos.SelLevel);
                    if (!passed && entryKey.isEmpty()) {
                        QString text = textOf(subject, "AlbumName");
                        if (key.Level == QLatin1String("S"))
                            text += QStringLiteral(" - ") + textOf(subject, "SubjectName");
                        text += QStringLiteral(" is protected, skip to next Album/Subject ...");
                        DataHooks::SystemMessage(text, 1);
                    }
                }
                refusedByPassword = !passed && !refusedBefore;
                passedByRefused = !passed && refusedBefore;
            }
        }

        if (passed)
            return StepResult::success();

        if (refusedByPassword) {
            // Back to the file last loaded into a cell, when there is one: with no cell loaded
            // yet, that way would lead to the protected photo itself, so the walk goes on.
            if (!entryKey.isEmpty() && !AlbumView.CurPicTag->trimmed().isEmpty()) {
                // Back to the file last loaded into a cell of the album page.
                NodeKey cell;
                ParseNodeKey(AlbumView.CurPicTag, cell);
                pos.SelAlbumID = cell.AlbumID;
                pos.SelSubjectID = cell.SubjectID;
                pos.SelPhotoID = cell.PhotoID;
                qint16 named = 0;
                QString namedMessage;
                LocatePhoto(named, cell, pos.AlbumName, pos.SubjectName, pos.PicName,
                            pos.PicDate, pos.PicTime, namedMessage);
                // The cell tag's letter is no scope; the position keeps the one it had.
                if (!isValidLevel(pos.SelLevel))
                    pos.SelLevel = QStringLiteral("S");
                pos.PosValid = true;
                const StepResult located = get_PhotoRec(NavLocate, pos, rsAlbum, rsPhoto);
                // A cell row that could not be named says why, where finding it says nothing.
                if (located.failed() && located.message().isEmpty() && named != 0)
                    return StepResult::failure(namedMessage, QString(), located.number());
                return located;
            }
            step = key.Level == QLatin1String("S") ? NavNextSubject : NavNextAlbum;
        } else if (passedByRefused) {
            step = key.Level == QLatin1String("S") ? NavNextSubject : NavNextAlbum;
        } else {
            if (step == NavNextSubject || step == NavNextAlbum)
                step = NavNext;
            if (step == NavNext) {
                // Refused by the search alone: every photo up to the next one that passes it
                // would be refused the same way, so the walk goes there at once.
                const qint16 status = nextSearchMatch(filter, pos, subject, photo);
                if (status != NavOk)
                    return walked(status);
                continue;
            }
        }

        moved = get_PhotoRec(step, pos, rsAlbum, rsPhoto);
        if (moved.failed())
            return moved;
        if (subject.eof() || subject.bof() || photo.eof() || photo.bof())
            return StepResult::success();
    }
}

StepResult GotoPhotoRec(ViewState &view, bool reopen)
{
    StepResult moved;
    if (reopen) {
        moved = get_PhotoRecFiltered(NavClose, view.Pos, PageRows().RsAlbum, PageRows().RsPhoto);
        if (moved.ok())
            moved = get_PhotoRecFiltered(NavOpen, view.Pos, PageRows().RsAlbum, PageRows().RsPhoto);
    }
    if (moved.ok() && (reopen || view.Pos.PageCmd != 6))
        moved = get_PhotoRecFiltered(NavLocate, view.Pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (moved.failed()) {
        // A walk that passed a protected album by has said so already (or was cancelled), and a
        // damaged album whose photos cannot be read has said that it is damaged: an empty box,
        // or a second one, would say nothing new.
        if (!moved.message().trimmed().isEmpty() && !AlbumDamageSaid())
            DataHooks::MessageOnPage(moved.message(), 1);
        return moved;
    }

    const Bookmark photoMark = cur(PageRows().RsPhoto).bookmark();
    const Bookmark subjectMark = cur(PageRows().RsAlbum).bookmark();
    PageRows().BmPhotoPage = photoMark;
    PageRows().BmPhoto = photoMark;
    PageRows().BmAlbumPage = subjectMark;
    PageRows().BmAlbum = subjectMark;

    DataHooks::applyDisplaySize();

    // A document shown in its own program is not the page's any more.
    static const QStringList docKinds = {QStringLiteral("RM"),  QStringLiteral("RA"),
                                         QStringLiteral("SMI"), QStringLiteral("PPS"),
                                         QStringLiteral("PPT"), QStringLiteral("DOC"),
                                         QStringLiteral("XLS")};
    if (docKinds.contains(FileExtOf(OpenDocPath)))
        OpenDocPath.clear();
    return moved;
}

QList<RowAhead> PeekNextRows(const ViewState &view, int count)
{
    QList<RowAhead> rows;
    if (count <= 0 || !PageRows().RsPhoto || !PageRows().RsAlbum || anyFilterOn(AlbumView.Filter))
        return rows;
    RecordsetPtr album;
    RecordsetPtr photo;
    try {
        const Recordset &shared = cur(PageRows().RsPhoto);
        const Recordset &sharedAlbum = cur(PageRows().RsAlbum);
        if (shared.eof() || shared.bof() || sharedAlbum.eof() || sharedAlbum.bof())
            return rows;
        const QString index = orderIndex(view.Pos.VwSequence);
        if (index.isEmpty())
            return rows;
        qint16 status = 0;
        QString message;
        OpenTable(status, QStringLiteral("AlbumSubjectID"), QStringLiteral("PrimaryKey"), album, message);
        if (status == 0)
            OpenTable(status, QStringLiteral("Photo"), index, photo, message);
        if (status != 0 || !album || !photo)
            return rows;
        album->setBookmark(sharedAlbum.bookmark());
        photo->setBookmark(shared.bookmark());
        PhotoPos pos = view.Pos;
        qint64 checkedSubject = -1;
        for (;;) {
            const qint32 albumID = static_cast<qint32>(idOf(*photo, "AlbumID"));
            const qint32 subjectID = static_cast<qint32>(idOf(*photo, "SubjectID"));
            if ((qint64(albumID) << 32 | quint32(subjectID)) != checkedSubject) {
                if (!IsOpenInRun(albumID, subjectID))
                    break;
                checkedSubject = qint64(albumID) << 32 | quint32(subjectID);
            }
            RowAhead row;
            row.AlbumID = albumID;
            row.SubjectID = subjectID;
            row.PhotoID = static_cast<qint32>(idOf(*photo, "PhotoID"));
            row.PathID = static_cast<qint32>(idOf(*photo, "PathID"));
            row.PicName = photo->field(QStringLiteral("PicName")).toString();
            row.PicDesc = photo->field(QStringLiteral("PicDesc")).toString();
            rows.append(row);
            if (rows.size() >= count || navNext(pos, *album, *photo) != NavOk)
                break;
            if (photo->eof() || photo->bof() || album->eof() || album->bof())
                break;
        }
    } catch (const DbError &) {
    }
    qint16 status = 0;
    QString message;
    if (photo)
        CloseRecordset(status, photo, message);
    if (album)
        CloseRecordset(status, album, message);
    return rows;
}
