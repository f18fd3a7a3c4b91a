// Locating a node key, the names of a key, the tree lists and the file list of an export.

#include "data/NodeLists.h"

#include "data/AccessAdr.h"
#include "data/AlbumGate.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "platform/base/ComposedText.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

RecordsetPtr openCursor(const QString &table, const QString &indexName)
{
    RecordsetPtr cursor = PhotoDb().openTable(table);
    if (!indexName.isEmpty())
        cursor->setIndex(indexName);
    return cursor;
}

void closeQuietly(RecordsetPtr &cursor)
{
    if (!cursor)
        return;
    try {
        cursor->close();
    } catch (const DbError &) {
        // Closing a cursor we only read cannot lose anything.
    }
    cursor.reset();
}

qint32 intOf(const RecordsetPtr &rs, const char *name)
{
    return rs->field(QLatin1String(name)).toInt();
}

QString textOf(const RecordsetPtr &rs, const char *name)
{
    return rs->field(QLatin1String(name)).toString();
}

QString isoDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// --- notes text and case-insensitive containment -------------------------------------------

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool looksLikeRichText(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    if (end - p < 2 || *p != '<')
        return false;
    const char c = p[1];
    return c == '!' || c == '?' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void appendUtf8(QByteArray &out, uint code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Decodes the entity at p ('&'); returns the position after it, or p when it is none.
const char *decodeEntity(const char *p, const char *end, QByteArray &out)
{
    const char *semi = static_cast<const char *>(std::memchr(p, ';', std::min<qsizetype>(end - p, 12)));
    if (!semi)
        return p;
    const QByteArray name(p + 1, semi - p - 1);
    if (name.startsWith('#')) {
        bool ok = false;
        const uint code = (name.size() > 1 && (name.at(1) == 'x' || name.at(1) == 'X'))
            ? name.mid(2).toUInt(&ok, 16)
            : name.mid(1).toUInt(&ok, 10);
        if (!ok)
            return p;
        appendUtf8(out, code == 0xA0 ? uint(' ') : code);
        return semi + 1;
    }
    static const struct { const char *name; char value; } named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
    };
    for (const auto &e : named) {
        if (name == e.name) {
            out += e.value;
            return semi + 1;
        }
    }
    return p;
}

bool tagIs(const char *tag, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (std::strcmp(tag, n) == 0)
            return true;
    return false;
}

void appendBreak(QByteArray &out)
{
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += '\n';
}

// sqlite3 function glue ---------------------------------------------------------------------

QByteArray argBytes(sqlite3_value *v)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return QByteArray(text ? text : "", sqlite3_value_bytes(v));
}

void sqlNotesText(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray plain = NotesPlainTextUtf8(argBytes(argv[0]));
    sqlite3_result_text(ctx, plain.constData(), int(plain.size()), SQLITE_TRANSIENT);
}

bool asciiOnly(const QByteArray &b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool containsAsciiNoCase(const QByteArray &text, const QByteArray &needle)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    const char first = lowerAscii(needle.at(0));
    const char *t = text.constData();
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (lowerAscii(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && lowerAscii(t[i + k]) == lowerAscii(needle.at(k)))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

void sqlContains(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // A missing text (NULL) contains nothing, and is contained in nothing.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QByteArray text = argBytes(argv[0]);
    const QByteArray needle = argBytes(argv[1]);
    // Plain ASCII needles and texts are compared byte by byte; the rest through Unicode folding.
    bool found;
    if (asciiOnly(needle) && asciiOnly(text))
        found = containsAsciiNoCase(text, needle);
    else
        found = ContainsNoCase(QString::fromUtf8(text), QString::fromUtf8(needle));
    sqlite3_result_int(ctx, found ? 1 : 0);
}

void sqlFold(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray text = argBytes(argv[0]);
    // ASCII folds to ASCII in place; the rest through the one Unicode rule.
    QByteArray folded;
    if (asciiOnly(text)) {
        folded = text;
        for (char &c : folded)
            c = lowerAscii(c);
    } else {
        folded = SearchFold(QString::fromUtf8(text)).toUtf8();
    }
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void ensureListFunctions(Database &db)
{
    // Connections opened from now on get the functions from the hook; one opened before it
    // (the album database, at the first list) gets them here. Each connection is looked at once.
    static bool hooked = false;
    static QSet<sqlite3 *> known;
    if (!hooked) {
        hooked = true;
        Database::addConnectionHook(RegisterListFunctions);
    }
    sqlite3 *handle = db.handle();
    if (known.contains(handle))
        return;
    known.insert(handle);
    sqlite3_stmt *probe = nullptr;
    const bool present =
        sqlite3_prepare_v2(handle, "SELECT mn_contains('', '')", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!present)
        RegisterListFunctions(handle);
}

// --- search condition ------------------------------------------------------------------------

bool searchIsOn(const SearchFilter &f)
{
    return f.F_DateOn || f.F_NotesOn || f.F_PicNameOn || f.F_AlbNameOn || f.F_SeqNoOn;
}

QString searchCondition(const QString &extra, const QVariantList &extraParams, bool fileList,
                        QVariantList &params)
{
    params = extraParams;
    const SearchFilter &f = AlbumView.Filter;
    if (!searchIsOn(f))
        return extra;

    QString cond = extra;
    if (!cond.isEmpty())
        cond += QStringLiteral(" AND ");
    // The album-name search also finds subject names.
    if (f.F_AlbNameOn) {
        cond += QStringLiteral("(mn_contains(A.AlbumName, ?) OR mn_contains(A.SubjectName, ?)) AND ");
        params << f.F_AlbNameStr << f.F_AlbNameStr;
    }
    // With the search on only subjects with at least one matching file are listed.
    cond += QStringLiteral(" EXISTS (SELECT * FROM Photo C WHERE C.AlbumID = A.AlbumID "
                           "AND C.SubjectID = A.SubjectID ");
    if (f.F_DateOn) {
        cond += QStringLiteral(" AND substr(C.PicDate, 1, 10) BETWEEN ? AND ? ");
        params << isoDate(f.F_Sdate) << isoDate(f.F_Edate);
    }
    if (f.F_NotesOn) {
        cond += QStringLiteral(" AND mn_contains(mn_notes_text(C.PicDesc), ?) ");
        params << f.F_NoteStr;
    }
    if (fileList && f.F_PicNameOn)
        cond += QStringLiteral(" AND B.PicName = C.PicName ");
    if (f.F_PicNameOn) {
        cond += QStringLiteral(" AND mn_contains(C.PicName, ?) ");
        params << f.F_PicNameStr;
    }
    if (f.F_SeqNoOn) {
        cond += QStringLiteral(" AND C.SeqNo BETWEEN ? AND ? ");
        params << f.F_SSeqNo << f.F_ESeqNo;
    }
    cond += QStringLiteral(")");
    return cond;
}

} // namespace

// --- shared helpers --------------------------------------------------------------------------

QByteArray NotesPlainTextUtf8(const QByteArray &stored)
{
    const char *p = stored.constData();
    const char *end = p + stored.size();
    if (!looksLikeRichText(p, end))
        return stored;

    QByteArray out;
    out.reserve(stored.size() / 4);
    int hidden = 0; // inside <head>, <style>, <script> or <title>
    while (p < end) {
        const char c = *p;
        if (c == '<') {
            if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                const char *close = p + 4;
                while (close + 3 <= end && std::memcmp(close, "-->", 3) != 0)
                    ++close;
                p = (close + 3 <= end) ? close + 3 : end;
                continue;
            }
            const char *q = p + 1;
            const bool closing = q < end && *q == '/';
            if (closing)
                ++q;
            // Tag names we act on are short; a longer name is kept cut, which matches none.
            char tag[12];
            int tagLen = 0;
            while (q < end && isNameChar(*q)) {
                if (tagLen < int(sizeof tag) - 1)
                    tag[tagLen++] = lowerAscii(*q);
                ++q;
            }
            tag[tagLen] = 0;
            char quote = 0;
            bool selfClosing = false;
            while (q < end) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    selfClosing = q > p && q[-1] == '/';
                    break;
                }
                ++q;
            }
            p = q < end ? q + 1 : end;
            if (tagIs(tag, {"head", "style", "script", "title"})) {
                if (closing)
                    hidden = std::max(0, hidden - 1);
                else if (!selfClosing)
                    ++hidden;
            } else if (hidden == 0) {
                if (std::strcmp(tag, "br") == 0)
                    out += '\n';
                else if (tagIs(tag, {"p", "div", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6",
                                     "ul", "ol", "table", "pre", "blockquote", "hr"}))
                    appendBreak(out);
                else if (tagIs(tag, {"td", "th"}) && closing)
                    out += ' ';
            }
            continue;
        }
        if (hidden > 0) {
            const void *next = std::memchr(p, '<', size_t(end - p));
            p = next ? static_cast<const char *>(next) : end;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Rich text writes its own line breaks as tags; source line breaks only lay
            // the markup out.
            ++p;
            continue;
        }
        if (c == '&') {
            const char *after = decodeEntity(p, end, out);
            if (after != p) {
                p = after;
                continue;
            }
        }
        // A run of text up to the next markup, entity or line break, in one go.
        const char *run = p + 1;
        while (run < end && *run != '<' && *run != '&' && *run != '\r' && *run != '\n')
            ++run;
        out.append(p, run - p);
        p = run;
    }
    while (out.endsWith('\n'))
        out.chop(1);
    return out;
}

QString NotesPlainText(const QString &stored)
{
    return QString::fromUtf8(NotesPlainTextUtf8(stored.toUtf8()));
}

QString SearchFold(const QString &text)
{
    // Composed first, so that "o" with a combining diaeresis is the one letter "ö" typed on a
    // keyboard; then lower case (the capital sharp s becomes "ß"), full upper case ("ß" becomes
    // "SS") and folded, so that letters whose upper case differs (the Kelvin sign and "K") meet
    // as well; composed again, since a case mapping may leave a letter and its mark apart.
    return ComposedText(ComposedText(text).toLower().toUpper().toCaseFolded());
}

namespace {

bool asciiText(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char16_t lowerUnit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

bool ContainsNoCase(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    if (asciiText(needle) && asciiText(text)) {
        // Plain ASCII on both sides folds to ASCII: compared in place, nothing allocated.
        const char16_t *t = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *n = reinterpret_cast<const char16_t *>(needle.constData());
        const qsizetype tn = text.size();
        const qsizetype nn = needle.size();
        for (qsizetype i = 0; i + nn <= tn; ++i) {
            qsizetype k = 0;
            while (k < nn && lowerUnit(t[i + k]) == lowerUnit(n[k]))
                ++k;
            if (k == nn)
                return true;
        }
        return false;
    }
    return SearchFold(text).contains(SearchFold(needle));
}

void EnsureListFunctions(Database &db)
{
    ensureListFunctions(db);
}

void RegisterListFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "mn_contains", 2, flags, nullptr, sqlContains, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db, "mn_notes_text", 1, flags, nullptr, sqlNotesText, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(db, "mn_fold", 1, flags, nullptr, sqlFold, nullptr, nullptr, nullptr);
}

// --- the routines ----------------------------------------------------------------------------

// LocatePhoto with the names as the rows hold them.
static StepResult locatePhotoText(NodeKey &key, QString &albumName, QString &subjectName, QString &picName,
                                  QDate &picDate, QTime &picTime)
{
    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr S;
    RecordsetPtr T;
    try {
        // The subject row.
        S = openCursor(QStringLiteral("AlbumSubjectID"), QStringLiteral("ID"));
        if (key.AlbumID > 0) {
            if (key.SubjectID > 0) {
                S->seek(SeekOp::Eq, {key.AlbumID, key.SubjectID});
                if (S->noMatch()) {
                    S->moveFirst();
                    key.AlbumID = intOf(S, "AlbumID");
                    key.SubjectID = intOf(S, "SubjectID");
                    key.PhotoID = -1;
                }
            } else {
                S->seek(SeekOp::Ge, {key.AlbumID});
                if (S->noMatch())
                    S->seek(SeekOp::Ge, {0});
            }
        }
        albumName = textOf(S, "AlbumName");
        subjectName = textOf(S, "SubjectName");

        // The same subject, or the album's first subject, in name order.
        S->setIndex(QStringLiteral("PrimaryKey"));
        bool found = true;
        if (key.AlbumID > 0 && key.SubjectID > 0) {
            S->seek(SeekOp::Eq, {albumName, subjectName});
            found = !S->noMatch();
        } else if (key.AlbumID > 0) {
            S->seek(SeekOp::Ge, {albumName});
            found = !S->noMatch();
        } else {
            S->moveFirst();
            key.AlbumID = intOf(S, "AlbumID");
            albumName = textOf(S, "AlbumName");
        }
        if (!found) {
            closeQuietly(S);
            return StepResult::failure(QString(), QString(), DbNotFound);
        }
        subjectName = textOf(S, "SubjectName");
        key.AlbumID = intOf(S, "AlbumID");
        key.SubjectID = intOf(S, "SubjectID");

        // The file row.
        if (key.PhotoID < 1) {
            T = openCursor(QStringLiteral("Photo"), QStringLiteral("PicName"));
            T->seek(SeekOp::Ge, {key.AlbumID, key.SubjectID});
        } else {
            T = openCursor(QStringLiteral("Photo"), QStringLiteral("PhotoID"));
            T->seek(SeekOp::Eq, {key.PhotoID});
        }
        const bool fileFound = !T->noMatch();
        if (fileFound && (intOf(T, "AlbumID") != key.AlbumID || intOf(T, "SubjectID") != key.SubjectID)) {
            // The subject has no file (the seek ran into a later subject) or the file moved.
            S->setIndex(QStringLiteral("ID"));
            S->seek(SeekOp::Eq, {intOf(T, "AlbumID"), intOf(T, "SubjectID")});
            if (!S->noMatch()) {
                albumName = textOf(S, "AlbumName");
                subjectName = textOf(S, "SubjectName");
                key.AlbumID = intOf(S, "AlbumID");
                key.SubjectID = intOf(S, "SubjectID");
                key.PhotoID = intOf(T, "PhotoID");
            } else {
                ErrNo = DbNotFound;
            }
        }
        if (!fileFound || ErrNo == DbNotFound) {
            // Last resort: the first file of the whole album database.
            ErrNo = 0;
            T->moveFirst();
            key.AlbumID = intOf(T, "AlbumID");
            key.SubjectID = intOf(T, "SubjectID");
            key.PhotoID = intOf(T, "PhotoID");
            S->setIndex(QStringLiteral("ID"));
            S->seek(SeekOp::Eq, {key.AlbumID, key.SubjectID});
            if (!S->noMatch()) {
                albumName = textOf(S, "AlbumName");
                subjectName = textOf(S, "SubjectName");
            } else {
                ErrNo = DbNotFound;
            }
        }
        if (ErrNo == 0) {
            picName = textOf(T, "PicName");
            picDate = storedDate(T->field(QStringLiteral("PicDate")));
            picTime = storedTime(T->field(QStringLiteral("PicTime")));
        } else {
            ErrNo = DbNotFound;
            ErrMsg = QStringLiteral("Picture file is not found");
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
    closeQuietly(T);
    closeQuietly(S);
    return ErrNo == 0 ? StepResult::success() : StepResult::failure(ErrMsg, QString(), ErrNo);
}

void LocatePhoto(qint16 &ErrNo, NodeKey &key, StoredName &albumName, StoredName &subjectName,
                 StoredName &picName, QDate &picDate, QTime &picTime, QString &ErrMsg)
{
    QString album = albumName.raw();
    QString subject = subjectName.raw();
    QString pic = picName.raw();
    // The pair filled from the step: the number always, the message only where the failure has one.
    const StepResult located = locatePhotoText(key, album, subject, pic, picDate, picTime);
    ErrNo = qint16(located.number());
    if (!located.message().isEmpty())
        ErrMsg = located.message();
    albumName = StoredName(album);
    subjectName = StoredName(subject);
    picName = StoredName(pic);
}

// GetNodeNames with the names as the rows hold them.
static StepResult nodeNamesText(const NodeKey &key, QString &albumName, QString &subjectName)
{
    StepResult result;
    RecordsetPtr S;
    try {
        S = openCursor(QStringLiteral("AlbumSubjectID"), QStringLiteral("ID"));
        if (key.AlbumID > 0 && key.SubjectID > 0) {
            S->seek(SeekOp::Eq, {key.AlbumID, key.SubjectID});
            if (!S->noMatch()) {
                albumName = textOf(S, "AlbumName");
                subjectName = textOf(S, "SubjectName");
            }
        } else if (key.AlbumID > 0) {
            S->seek(SeekOp::Ge, {key.AlbumID});
            if (!S->noMatch()) {
                albumName = textOf(S, "AlbumName");
                subjectName.clear();
            }
        }
    } catch (const DbError &e) {
        qint16 number = 0;
        QString message;
        SetDbError(number, message, e);
        result = StepResult::failure(message, QString(), number);
    }
    closeQuietly(S);
    return result;
}

void GetNodeNames(qint16 &ErrNo, const NodeKey &key, StoredName &albumName, StoredName &subjectName,
                  QString &ErrMsg)
{
    QString album = albumName.raw();
    QString subject = subjectName.raw();
    const StepResult read = nodeNamesText(key, album, subject);
    ErrNo = qint16(read.number());
    if (read.failed())
        ErrMsg = read.message();
    albumName = StoredName(album);
    subjectName = StoredName(subject);
}

void GetPhotoID(qint16 &ErrNo, qint32 albumID, qint32 subjectID, const QString &picName,
                qint32 &photoID, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr T;
    try {
        T = openCursor(QStringLiteral("Photo"), QStringLiteral("PicName"));
        T->seek(SeekOp::Eq, {albumID, subjectID, picName});
        if (!T->noMatch()) {
            photoID = intOf(T, "PhotoID");
        } else {
            ErrNo = DbNotFound;
            ErrMsg = QStringLiteral("Picture file is not found");
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
    closeQuietly(T);
}

namespace {

// The albums and subjects under a condition ("" for none), by album and subject name.
QString subjectListSql(const QString &cond)
{
    // A subject may be shared with several addresses (one SharedFolders row each): it is
    // listed once, marked when any of its rows is, so no tree node is added twice.
    QString sql = QStringLiteral("SELECT DISTINCT A.AlbumName, A.SubjectName, A.AlbumID, A.SubjectID, "
                                 "CASE WHEN EXISTS (SELECT 1 FROM SharedFolders B "
                                 "WHERE B.AlbumID = A.AlbumID AND B.SubjectID = A.SubjectID "
                                 "AND B.ShareFlag2) THEN -1 ELSE 0 END AS ShareFlag "
                                 "FROM AlbumSubjectID A ");
    if (!cond.isEmpty())
        sql += QStringLiteral(" WHERE ") + cond;
    sql += QStringLiteral(" ORDER BY 1, 2");
    return sql;
}

} // namespace

bool CollectionListPlain()
{
    return !searchIsOn(AlbumView.Filter);
}

qint64 AlbumChanges()
{
    return AlbumView.DbPhoto && AlbumView.DbPhoto->isOpen() ? sqlite3_total_changes64(AlbumView.DbPhoto->handle())
                                                            : -1;
}

RecordsetPtr OpenCollectionList(Database &db)
{
    return db.openQuery(subjectListSql(QString()));
}

void OpenSearchList(qint16 &ErrNo, RecordsetPtr &result, const QString &listType,
                    const QString &extraCondition, QString &ErrMsg, const QVariantList &extraParams)
{
    ErrNo = 0;
    try {
        ensureListFunctions(PhotoDb());
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
        return;
    }

    const bool fileList = listType.compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
    QVariantList params;
    const QString cond = searchCondition(extraCondition, extraParams, fileList, params);
    const SearchFilter &f = AlbumView.Filter;

    QString sql;
    if (!fileList) {
        QString where = cond;
        // An album's subjects (the list of one album's children) are those open in this run, and
        // so are the albums and subjects a search finds: what only closed rows hold is found
        // nowhere. Without a search the collection lists every album and subject by name.
        if (listType.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0 || searchIsOn(f)) {
            if (!where.isEmpty())
                where += QStringLiteral(" AND ");
            where += OpenRowsSql(QStringLiteral("A.AlbumID"), QStringLiteral("A.SubjectID"));
        }
        sql = subjectListSql(where);
    } else {
        // The join is written even without a condition, so that no file is listed once per
        // subject.
        sql = QStringLiteral("SELECT B.AlbumID, B.SubjectID, B.PicName, B.PhotoID, B.PathID, "
                             "B.PicDate, B.SeqNo FROM Photo B, AlbumSubjectID A "
                             "WHERE A.AlbumID = B.AlbumID AND A.SubjectID = B.SubjectID");
        if (!cond.isEmpty())
            sql += QStringLiteral(" AND ") + cond;
        // Only the files of albums and subjects open in this run.
        sql += QStringLiteral(" AND ") + OpenRowsSql(QStringLiteral("B.AlbumID"), QStringLiteral("B.SubjectID"));
        // Each listed file itself meets the file conditions.
        if (searchIsOn(f)) {
            if (f.F_DateOn) {
                sql += QStringLiteral(" AND substr(B.PicDate, 1, 10) BETWEEN ? AND ? ");
                params << isoDate(f.F_Sdate) << isoDate(f.F_Edate);
            }
            if (f.F_NotesOn) {
                sql += QStringLiteral(" AND mn_contains(mn_notes_text(B.PicDesc), ?) ");
                params << f.F_NoteStr;
            }
            if (f.F_SeqNoOn) {
                sql += QStringLiteral(" AND B.SeqNo BETWEEN ? AND ? ");
                params << f.F_SSeqNo << f.F_ESeqNo;
            }
        }
        switch (AlbumView.Pos.VwSequence) {
        case OrderByPicName:
            sql += QStringLiteral(" ORDER BY B.PicName");
            break;
        case OrderByPicDate:
            sql += QStringLiteral(" ORDER BY B.PicDate, B.PicTime, B.PhotoID");
            break;
        case OrderBySeqNo:
            sql += QStringLiteral(" ORDER BY B.SeqNo, B.PhotoID");
            break;
        default:
            break;
        }
    }
    OpenSQLRecordset(ErrNo, sql, result, ErrMsg, params);
}

StepValue<bool> SearchFindsAny()
{
    StepValue<bool> found;
    try {
        ensureListFunctions(PhotoDb());
        QVariantList params;
        QString where = searchCondition(QString(), {}, false, params);
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        where += OpenRowsSql(QStringLiteral("A.AlbumID"), QStringLiteral("A.SubjectID"));
        // The subjects the collection lists, in their stored order and without sorting, so that
        // the engine stops at the first one that holds a match.
        found.value = PhotoDb()
                    .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM AlbumSubjectID A WHERE ") + where
                                + QStringLiteral(")"),
                            params)
                    .toInt()
            != 0;
    } catch (const DbError &e) {
        qint16 number = 0;
        QString message;
        SetDbError(number, message, e);
        found.result = StepResult::failure(message, QString(), number);
    }
    return found;
}

SearchListQuery SearchCollectionQuery()
{
    SearchListQuery query;
    // The stretch's bounds come first; the collection's order is that of the names' index, so
    // the engine reads only the stretch's subjects, and their photos, in that order.
    QString cond = searchCondition(QStringLiteral("(A.AlbumName, A.SubjectName) >= (?, ?) "
                                                  "AND (A.AlbumName, A.SubjectName) <= (?, ?)"),
                                   {}, false, query.params);
    query.sql = subjectListSql(cond);
    return query;
}

bool SearchWalksManyPhotos()
{
    return PhotoDb().scalar(QStringLiteral("SELECT max(PhotoID) FROM Photo")).toLongLong() > SearchManyPhotos;
}

void ReadSearchCollection(Database &db, const SearchListQuery &query, int stretch,
                          const std::function<bool(Recordset &rows, bool last)> &piece)
{
    RegisterListFunctions(db.handle());
    stretch = std::max(1, stretch);
    QVariantList after; // the last subject of the stretch before; none at the first
    for (;;) {
        const RecordsetPtr names = after.isEmpty()
            ? db.openQuery(QStringLiteral("SELECT AlbumName, SubjectName FROM AlbumSubjectID ORDER BY 1, 2 LIMIT ?"),
                           {stretch})
            : db.openQuery(QStringLiteral("SELECT AlbumName, SubjectName FROM AlbumSubjectID "
                                          "WHERE (AlbumName, SubjectName) > (?, ?) ORDER BY 1, 2 LIMIT ?"),
                           {after.at(0), after.at(1), stretch});
        if (names->eof()) {
            // No subject left (or none at all): an empty last piece.
            const RecordsetPtr none = db.openQuery(query.sql + QStringLiteral(" LIMIT 0"),
                                                   QVariantList{QString(), QString(), QString(), QString()} + query.params);
            piece(*none, true);
            return;
        }
        const int count = names->recordCount();
        names->moveFirst();
        QVariantList params{names->field(0), names->field(1)};
        names->moveLast();
        params << names->field(0) << names->field(1);
        after = {names->field(0), names->field(1)};
        params += query.params;
        const RecordsetPtr rows = db.openQuery(query.sql, params);
        const bool last = count < stretch;
        if (!piece(*rows, last) || last)
            return;
    }
}

void OpenFileList(qint16 &ErrNo, const NodeKey &key, RecordsetPtr &result, QString &ErrMsg)
{
    // Only the files of albums and subjects open in this run are handed out.
    QString sql = QStringLiteral("SELECT A.AlbumName, A.SubjectName, B.AlbumPath, C.PicName "
                                 "FROM AlbumSubjectID A, PathID B, Photo C "
                                 "WHERE A.AlbumID = C.AlbumID AND C.PathID = B.PathID "
                                 "AND A.SubjectID = C.SubjectID AND ")
        + OpenRowsSql(QStringLiteral("C.AlbumID"), QStringLiteral("C.SubjectID")) + QLatin1Char(' ');
    QVariantList params;
    if (key.AlbumID > 0) {
        sql += QStringLiteral(" AND C.AlbumID = ?");
        params << key.AlbumID;
    }
    if (key.SubjectID > 0) {
        sql += QStringLiteral(" AND C.SubjectID = ?");
        params << key.SubjectID;
    }
    sql += QStringLiteral(" ORDER BY 1, 2");
    OpenSQLRecordset(ErrNo, sql, result, ErrMsg, params);
}
