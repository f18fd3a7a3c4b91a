#include "data/AddressBackup.h"

#include "data/AccessCommon.h"
#include "data/AlbumState.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/db/TableUse.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QStringList AddressTables{QStringLiteral("Address"), QStringLiteral("FolderName")};

QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Column names of schema.table in their stored order.
QStringList columnsOf(Database &db, const QString &schema, const QString &table)
{
    QStringList names;
    RecordsetPtr rs = db.openQuery(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, schema});
    for (; !rs->eof(); rs->moveNext())
        names << rs->field(0).toString();
    return names;
}

// Copies the rows of from.table into the made table to.table, numbers kept: every column the
// target declares that the source has; the others stay empty, and source columns the target does
// not declare are left out.
void copyRows(Database &db, const QString &from, const QString &to, const QString &table)
{
    const QStringList source = columnsOf(db, from, table);
    QStringList shared;
    for (const QString &column : columnsOf(db, to, table)) {
        if (source.contains(column, Qt::CaseInsensitive))
            shared << quoted(column);
    }
    const QString list = shared.join(QStringLiteral(", "));
    db.execute(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM %4.%2").arg(to, quoted(table), list, from));
}

void makeTables(Database &db)
{
    for (const QString &table : AddressTables) {
        const QStringList statements = AlbumSchemaStatements(table);
        if (statements.isEmpty())
            throw DbError(DbErr::TableNotFound, QStringLiteral("The declared schema of table '%1' cannot be found.").arg(table));
        for (const QString &statement : statements)
            db.execute(statement);
    }
}

// Whether the file is an address book backup: both tables and their key columns are there;
// a failure says what is wrong. Opens the file read-only on a connection of its own.
StepResult checkBackupFile(const QString &file)
{
    try {
        DatabasePtr bk = Database::open(file, false, true);
        const QList<QStringList> keys{{QStringLiteral("AdrID"), QStringLiteral("FolderName")},
                                      {QStringLiteral("FolderID"), QStringLiteral("FolderName")}};
        for (int i = 0; i < AddressTables.size(); ++i) {
            const QString &table = AddressTables.at(i);
            if (!bk->tableExists(table)) {
                bk->close();
                return StepResult::failure(QStringLiteral("'%1' is no address book backup: it has no table "
                                                          "'%2'. The address book is unchanged.")
                                               .arg(file, table));
            }
            for (const QString &column : keys.at(i)) {
                if (!bk->columnExists(table, column)) {
                    bk->close();
                    return StepResult::failure(QStringLiteral("'%1' is no address book backup: its table '%2' "
                                                              "has no column '%3'. The address book is unchanged.")
                                                   .arg(file, table, column));
                }
            }
        }
        bk->close();
    } catch (const DbError &e) {
        return StepResult::failure(e.description(), e.detail(), e.number());
    }
    return StepResult::success();
}

// Whether file opens as a database: a template cut short (a program killed while it was laid
// down) is copied into no backup.
bool opensAsDatabase(const QString &file)
{
    try {
        DatabasePtr db = Database::open(file, false, true);
        db->scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        db->close();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// The empty template ships with the program; a missing or damaged one is laid down again, made
// under a name of its own and put in place only when whole.
void layDownTemplate(const QString &templ)
{
    const QString part = templ + QStringLiteral(".part");
    for (const QString &left : {part, part + QStringLiteral("-journal"), part + QStringLiteral("-wal"),
                                part + QStringLiteral("-shm")})
        QFile::remove(left);
    if (QFileInfo::exists(templ) && opensAsDatabase(templ))
        return;
    try {
        Database::create(part)->close();
    } catch (const DbError &) {
        QFile::remove(part);
        return; // the new file below starts empty all the same
    }
    for (const QString &old : {templ, templ + QStringLiteral("-journal")})
        QFile::remove(old);
    if (SafeWrite::renameNoReplace(part, templ) != 0)
        QFile::remove(part);
}

// The open-file dialog for the backup file (a file that exists, "*.mdb"), through the modal
// seam like every open dialog; false when cancelled.
} // namespace

StepResult WriteAddressBackup(const QString &target)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QString templ = PathRules::join(AlbumDir, QStringLiteral("Address.mdb"));
    layDownTemplate(templ);

    // Unfinished copies a backup ended halfway (a program killed) left behind go first, so
    // they never pile up beside the backup (older versions named them ".SaveAddr.*.new").
    const QDir dir(folder);
    const QString own = QStringLiteral(".%1.*.part").arg(QFileInfo(target).fileName());
    for (const QString &left : dir.entryList({own, own + QStringLiteral("-journal"), QStringLiteral(".SaveAddr.*.new"),
                                              QStringLiteral(".SaveAddr.*.new-journal")},
                                             QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(left));
    // The temporary names written now are the program's own form, whatever the target; none of
    // this run is being written there now (the backup holds the window's thread).
    SafeWrite::removeLeftovers(folder, false, QDateTime::currentSecsSinceEpoch() + 1);

    // Written under a name of its own and put in place when complete, so a failure leaves an
    // earlier backup as it was.
    SafeWrite::File backup(target);
    if (!backup.open()) {
        return StepResult::failure(QStringLiteral("The address book cannot be written into '%1': %2").arg(folder, backup.errorString()));
    }
    QFile source(templ);
    if (source.open(QIODevice::ReadOnly))
        backup.device().write(source.readAll());
    if (!backup.device().flush()) {
        return StepResult::failure(QStringLiteral("The address book cannot be written into '%1': %2").arg(folder, backup.device().errorString()));
    }
    backup.device().close();

    try {
        DatabasePtr bk = Database::open(backup.tempPath(), false, false);
        try {
            // The album is read through a connection of the backup's own, read-only, so the
            // album's own connection takes no lock and may be read-only itself.
            bk->attachReadOnly(PhotoDb().path(), QStringLiteral("album"));
            Transaction tx(*bk);
            makeTables(*bk);
            for (const QString &table : AddressTables)
                copyRows(*bk, QStringLiteral("album"), QStringLiteral("main"), table);
            tx.commit();
            bk->detach(QStringLiteral("album"));
            bk->close();
        } catch (...) {
            bk->close();
            throw;
        }
    } catch (const DbError &e) {
        return StepResult::failure(e.description(), e.detail(), e.number());
    }

    if (!backup.commit())
        return StepResult::failure(QStringLiteral("The backup cannot be put in place as '%1': %2").arg(target, backup.errorString()));
    return StepResult::success();
}

StepResult ReadAddressBackup(const QString &file)
{
    if (const StepResult checked = checkBackupFile(file); checked.failed())
        return checked;
    try {
        Database &db = PhotoDb();
        db.attachReadOnly(file, QStringLiteral("bk"));
        try {
            Transaction tx(db);
            for (const QString &table : AddressTables)
                DropTable(db, table);
            makeTables(db);
            for (const QString &table : AddressTables)
                copyRows(db, QStringLiteral("bk"), QStringLiteral("main"), table);
            tx.commit();
        } catch (...) {
            try {
                db.detach(QStringLiteral("bk"));
            } catch (const DbError &) {
            }
            throw;
        }
        db.detach(QStringLiteral("bk"));
    } catch (const DbError &e) {
        if (e.description().contains(QLatin1String("in use")))
            return StepResult::failure(QLatin1String(AddressInUseText), e.detail(), e.number());
        return StepResult::failure(e.description(), e.detail(), e.number());
    }
    return StepResult::success();
}
