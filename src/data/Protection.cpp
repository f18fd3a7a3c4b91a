// Album and subject passwords, the password list of the album page, and the product styles
// of sales mode.

#include "data/AccessAdr.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "platform/base/PasswordHash.h"

#include <QRegularExpression>

#include <optional>

namespace {

constexpr qint16 StyleLangID = 10;
constexpr int StyleLineWidth = 50;  // StyleDS holds at most 50 characters
constexpr int FieldTooSmall = 3163; // the engine's number for a text too long for its field
const QString PswdSeparator = QStringLiteral("#@,");

// What goes into the Password column: a hash of the typed text. A value that is a hash
// already (made by the caller for its own list) is kept; an empty one protects nothing.
QString storedPassword(const QString &password)
{
    if (password.isEmpty() || PasswordHash::isHash(password))
        return password;
    return PasswordHash::hash(password);
}

} // namespace

// --- the password list -----------------------------------------------------------------------

void SplitPswdItem(const QString &item, qint32 &albumID, qint32 &subjectID, QString &password)
{
    albumID = 0;
    const qsizetype first = item.indexOf(PswdSeparator);
    if (first < 0)
        return;
    const qsizetype second = item.indexOf(PswdSeparator, first + PswdSeparator.size());
    if (second < 0)
        return;
    // Ids that are not numbers read as 0 and so never match a real album.
    albumID = item.left(first).trimmed().toInt();
    subjectID = item.mid(first + PswdSeparator.size(), second - first - PswdSeparator.size())
                    .trimmed()
                    .toInt();
    password = item.mid(second + PswdSeparator.size());
}

QString FindAlbumPassword(NodeKey &key, bool &opened)
{
    opened = false;
    const AlbumPassword *entry = RunPasswords().entryFor(key);
    if (!entry)
        return QString();
    opened = entry->RunState == AlbumPassword::Given;
    if (entry->SubjectID == 0)
        key.Level = QStringLiteral("A");
    return entry->Hash;
}

StepResult FillPswdList(AlbumPasswords &list, const ChangePermit &permit)
{
    list.clear();
    // Every password given before is to be given again.
    DataHooks::PasswordsChanged(false);
    qint16 status = 0;
    QString message;
    RecordsetPtr rows;
    OpenProtectedList(status, rows, message, permit);
    if (status != 0)
        return StepResult::failure(message, QString(), status);
    if (!rows)
        return StepResult::success();
    try {
        for (; !rows->eof(); rows->moveNext()) {
            // A password a received album keeps as typed is held so until its hash is made off
            // the window's thread (ReadRunPasswords); it is compared as it stands meanwhile.
            const QString pw = rows->field(QStringLiteral("Password")).toString();
            AlbumPassword entry;
            entry.AlbumID = rows->field(QStringLiteral("AlbumID")).toInt();
            entry.SubjectID = rows->field(QStringLiteral("SubjectID")).toInt();
            entry.Hash = pw;
            list.append(entry);
        }
        rows->close();
        list.setLoaded(true);
    } catch (const DbError &e) {
        SetDbError(status, message, e);
        // Half a list protects only half: it counts as not read.
        list.clear();
        return StepResult::failure(message, QString(), status);
    }
    return StepResult::success();
}

// --- protected albums ------------------------------------------------------------------------

void OpenProtectedList(qint16 &ErrNo, RecordsetPtr &result, QString &ErrMsg, const ChangePermit &)
{
    ErrNo = 0;
    OpenSQLRecordset(ErrNo,
                     QStringLiteral("SELECT * FROM ProtectedAlbumSubject ORDER BY AlbumID, SubjectID"),
                     result, ErrMsg);
}

void SetProtection(qint16 &ErrNo, qint16 action, const NodeKey &key, const QString &password,
                   QString &ErrMsg)
{
    ErrNo = 0;
    const qint32 subjectID = key.Level == QLatin1String("A") ? 0 : key.SubjectID;
    QString msg;
    try {
        // A new album password replaces its subjects' own: each of them is asked for first.
        // Any other change is the password dialog's, made once it has checked the password.
        std::optional<ChangeAnswer> asked;
        if (action == RowAdd && subjectID == 0) {
            asked.emplace(OpenForChange(key.AlbumID, 0));
            if (asked->failed()) {
                ErrNo = DbRefused;
                ErrMsg = asked->text();
                return;
            }
        }
        const ChangePermit permit = asked ? asked->permit() : PermitForOwnWork(GateWork::Passwords);
        switch (action) {
        case RowAdd: {
            const QString stored = storedPassword(password);
            const QString insert = QStringLiteral(
                "INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)");
            if (subjectID != 0) {
                ExecuteSQL(ErrNo, insert, msg, {key.AlbumID, subjectID, stored});
                break;
            }
            // An album password replaces the album's and its subjects' passwords, all or nothing.
            Transaction tx(PhotoDb());
            ExecuteSQL(ErrNo, QStringLiteral("DELETE FROM ProtectedAlbumSubject WHERE AlbumID = ?"),
                       msg, {key.AlbumID});
            if (ErrNo != 0 && ErrNo != DbNotFound)
                break;
            ExecuteSQL(ErrNo, insert, msg, {key.AlbumID, 0, stored});
            if (ErrNo == 0)
                tx.commit();
            break;
        }
        case RowUpdate:
            ExecuteSQL(ErrNo,
                       QStringLiteral("UPDATE ProtectedAlbumSubject SET Password = ? "
                                      "WHERE AlbumID = ? AND SubjectID = ?"),
                       msg, {storedPassword(password), key.AlbumID, subjectID});
            break;
        case RowDelete:
            // Removing an album's password removes its subjects' passwords too.
            if (subjectID > 0)
                ExecuteSQL(ErrNo,
                           QStringLiteral("DELETE FROM ProtectedAlbumSubject "
                                          "WHERE AlbumID = ? AND SubjectID = ?"),
                           msg, {key.AlbumID, subjectID});
            else
                ExecuteSQL(ErrNo,
                           QStringLiteral("DELETE FROM ProtectedAlbumSubject WHERE AlbumID = ?"),
                           msg, {key.AlbumID});
            break;
        default:
            break;
        }
    } catch (const DbError &e) {
        SetDbError(ErrNo, msg, e);
    }
    if (ErrNo == DbNotFound)
        ErrNo = 0;
    if (ErrNo != 0)
        ErrMsg = msg;
}

// --- product styles --------------------------------------------------------------------------

void AddStyleLines(qint16 &ErrNo, qint32 photoID, qint16 styleID, const QString &text,
                   QString &ErrMsg, Database *db)
{
    if (text.trimmed().isEmpty())
        return;
    ErrNo = 0;
    // Lines end with CR LF; a lone LF or CR (as text boxes here give them) ends a line too.
    // The text after the last break is the last line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    qint16 lineNo = 0;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.size() > StyleLineWidth) {
            ErrNo = FieldTooSmall;
            ErrMsg = QStringLiteral("The field is too small to accept the amount of data you "
                                    "attempted to add. Try inserting or pasting less data.");
            return;
        }
        ++lineNo;
        // Stored as typed, blanks included.
        try {
            (db ? *db : PhotoDb())
                .execute(QStringLiteral("INSERT INTO ProductStyle (PhotoID, StyleID, SeqNo, LangID, StyleDS) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {photoID, styleID, lineNo, StyleLangID, line});
        } catch (const DbError &e) {
            SetDbError(ErrNo, ErrMsg, e);
            return;
        }
    }
}

void SaveProductStyle(qint16 &ErrNo, qint32 photoID, const QString &sizeText,
                      const QString &colourText, const QString &weightText, QString &ErrMsg, Database *db)
{
    ErrNo = 0;
    QString msg;
    try {
        Database &target = db ? *db : PhotoDb();
        // Old lines out and new lines in together: a failure leaves the old lines.
        Transaction tx(target);
        target.execute(QStringLiteral("DELETE FROM ProductStyle WHERE PhotoID = ? AND LangID = ?"),
                       {photoID, StyleLangID});
        const QString *texts[] = {&sizeText, &colourText, &weightText};
        for (qint16 styleID = 1; ErrNo == 0 && styleID <= 3; ++styleID)
            AddStyleLines(ErrNo, photoID, styleID, *texts[styleID - 1], msg, &target);
        if (ErrNo == 0)
            tx.commit();
    } catch (const DbError &e) {
        SetDbError(ErrNo, msg, e);
    }
    if (ErrNo != 0)
        ErrMsg = msg;
}

void OpenProductStyle(qint16 &ErrNo, qint32 photoID, RecordsetPtr &result, QString &ErrMsg)
{
    OpenSQLRecordset(ErrNo,
                     QStringLiteral("SELECT * FROM ProductStyle WHERE PhotoID = ? AND LangID = ? "
                                    "ORDER BY StyleID, SeqNo"),
                     result, ErrMsg, {photoID, StyleLangID});
}
