// The address book's folders and its search: table FolderName (one row per folder) and the
// folder names that Address rows carry. Names are always bound values.

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/TextsAndPaths.h"

#include <QHash>

namespace {

// The search's fields and the expression each runs as. The search hands over either an item
// or the expression it stands for; typed text never reaches the statement.
const QHash<QString, QString> &searchFields()
{
    // Built once, on the first call, and shared afterwards. The keys are lower case because
    // QueryAdrField lowers the asked field before it looks here; a key added with a capital letter
    // would not be found.
    static const QHash<QString, QString> fields = [] {
        QHash<QString, QString> f;
        const QString firstLast = QStringLiteral("FirstName || ' ' || LastName");
        const QString lastFirst = QStringLiteral("LastName || ' ' || FirstName");
        // The quotes and single spaces belong to the key: "FirstName + ' ' + LastName" is lowered
        // to this text and runs as FirstName || ' ' || LastName, SQLite's way of joining texts.
        f.insert(QStringLiteral("firstname + ' ' + lastname"), firstLast);
        f.insert(QStringLiteral("lastname + ' ' + firstname"), lastFirst);
        f.insert(QStringLiteral("first/lastname"), firstLast);
        for (const char *column : {"Company", "Email", "ID", "Address1", "City", "State", "Country", "PostalCode",
                                   "HomePhone", "WorkPhone", "CellPhone", "FaxNo", "HomePage"}) {
            const QString name = QLatin1String(column);
            f.insert(name.toLower(), name);
        }
        // A second key for a column already listed, so "website" and "homepage" give the same
        // values.
        f.insert(QStringLiteral("website"), QStringLiteral("HomePage"));
        return f;
    }();
    return fields;
}

// Runs one statement; a statement that changes no row is no error here.
StepResult run(const QString &sql, const QVariantList &params)
{
    try {
        PhotoDb().execute(sql, params);
    } catch (const DbError &e) {
        return DbFailure(e);
    }
    return StepResult::success();
}

// Runs both statements in one transaction: either both tables change or neither does.
StepResult runBoth(const QString &first, const QString &second, const QVariantList &firstParams,
                   const QVariantList &secondParams)
{
    try {
        Database &db = PhotoDb();
        // Both statements must run before the commit: if either throws, commit is skipped and the
        // error goes back as the result.
        Transaction tx(db);
        db.execute(first, firstParams);
        db.execute(second, secondParams);
        tx.commit();
    } catch (const DbError &e) {
        return DbFailure(e);
    }
    return StepResult::success();
}

} // namespace

// Distinct works on the pair, so one name stored under two FolderIDs comes back as two rows.
void OpenFolderNames(qint16 &ErrNo, RecordsetPtr &result, QString &ErrMsg)
{
    OpenSQLRecordset(ErrNo, QStringLiteral("SELECT distinct FolderName, FolderID from FolderName Order by 1"), result,
                     ErrMsg);
}

void AddFolderName(qint16 &ErrNo, const QString &name, QString &ErrMsg)
{
    ErrNo = 0;
    RecordsetPtr rs;
    OpenTable(ErrNo, QStringLiteral("FolderName"), QStringLiteral("PrimaryKey"), rs, ErrMsg);
    if (ErrNo == 0) {
        try {
            rs->addNew();
            rs->setField(QStringLiteral("FolderName"), name);
            rs->update();
        } catch (const DbError &e) {
            SetDbError(ErrNo, ErrMsg, e);
        }
    }
    // Reached after a failed open or update too, so the recordset is handed back for closing on
    // each path.
    CloseRecordset(ErrNo, rs, ErrMsg);
}

// Address rows refer to their folder by its name, so both tables have to change together. The
// placeholders are filled in order: the new name first, then the old one.
StepResult RenameAddressFolder(const QString &oldName, const QString &newName)
{
    return runBoth(QStringLiteral("Update Address set FolderName = ? Where FolderName = ?"),
                   QStringLiteral("Update FolderName set FolderName = ? Where FolderName = ?"), {newName, oldName},
                   {newName, oldName});
}

// The same rename for callers that take ErrNo and ErrMsg; ErrMsg keeps its earlier text when the
// rename succeeds.
void RenameAdrFolder(qint16 &ErrNo, const QString &oldName, const QString &newName, QString &ErrMsg)
{
    const StepResult renamed = RenameAddressFolder(oldName, newName);
    ErrNo = qint16(renamed.number());
    if (renamed.failed())
        ErrMsg = renamed.message();
}

// Deletes the addresses in the folder as well as the folder itself; addresses to be kept must be
// moved out first.
StepResult DeleteAddressFolder(const QString &folder)
{
    return runBoth(QStringLiteral("Delete from FolderName Where FolderName = ?"),
                   QStringLiteral("Delete from Address Where FolderName = ?"), {folder}, {folder});
}

void DeleteAdrFolder(qint16 &ErrNo, const QString &folder, QString &ErrMsg)
{
    const StepResult deleted = DeleteAddressFolder(folder);
    ErrNo = qint16(deleted.number());
    if (deleted.failed())
        ErrMsg = deleted.message();
}

// Look at isEmpty only when ErrNo is 0. A folder name that no address carries counts as empty,
// whether or not FolderName has a row for it.
void AdrFolderIsEmpty(qint16 &ErrNo, const QString &folder, bool &isEmpty, QString &ErrMsg)
{
    ErrNo = 0;
    isEmpty = false;
    RecordsetPtr rs;
    OpenSQLRecordset(ErrNo, QStringLiteral("Select * From Address Where FolderName = ? LIMIT 1"), rs, ErrMsg,
                     {folder});
    if (ErrNo != 0)
        return;
    try {
        isEmpty = rs->eof();
        rs->close();
    } catch (const DbError &e) {
        SetDbError(ErrNo, ErrMsg, e);
    }
}

// The row must still be in fromFolder: if the address has left it, nothing changes and the result
// is still success. toFolder is not looked up in FolderName.
StepResult MoveAddressToFolder(qint32 adrID, const QString &fromFolder, const QString &toFolder)
{
    return run(QStringLiteral("Update Address Set FolderName = ? Where FolderName = ? And AdrID = ?"),
               {toFolder, fromFolder, adrID});
}

void MoveAdrToFolder(qint16 &ErrNo, qint32 adrID, const QString &fromFolder, const QString &toFolder,
                     QString &ErrMsg)
{
    const StepResult moved = MoveAddressToFolder(adrID, fromFolder, toFolder);
    ErrNo = qint16(moved.number());
    if (moved.failed())
        ErrMsg = moved.message();
}

// where is a complete clause with its own WHERE keyword, because it is joined straight after the
// table name; params fill its placeholders in order.
void QueryAdrField(qint16 &ErrNo, const QString &field, const QString &where, RecordsetPtr &result,
                   QString &ErrMsg, const QVariantList &params)
{
    ErrNo = 0;
    const QString asked = field.simplified();
    const QString condition = where.trimmed();
    QString sql;
    // The sort numbers count Address columns in stored order, so rearranging the table's columns
    // changes how a folder's list is sorted.
    if (asked == QLatin1String("*")) {
        // The whole rows serve a folder's list; without a condition there is nothing to list.
        if (!condition.isEmpty())
            sql = QStringLiteral("SELECT * from Address ") + condition + QStringLiteral(" Order by 2,4,5");
    } else if (const auto it = searchFields().constFind(asked.toLower()); it != searchFields().cend()) {
        // For "website" with "Where City = ?" this gives: SELECT distinct HomePage As FldValue
        // from Address Where City = ? Order by 1. The alias lets callers read the value by one
        // name whatever the field.
        sql = QStringLiteral("SELECT distinct ") + it.value() + QStringLiteral(" As FldValue from Address ")
            + (condition.isEmpty() ? QString() : condition + QLatin1Char(' ')) + QStringLiteral("Order by 1");
    }
    // Both an unknown field and "*" without a condition end here; result is left as it was passed
    // in.
    if (sql.isEmpty()) {
        ErrNo = static_cast<qint16>(DbErr::FieldNotFound);
        ErrMsg = QStringLiteral("'%1' is not a field the address book can be searched by.").arg(field);
        return;
    }
    OpenSQLRecordset(ErrNo, sql, result, ErrMsg, params);
}
