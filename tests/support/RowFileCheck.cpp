#include "RowFileCheck.h"

#include "platform/base/Trash.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace RowFileCheck {

namespace {

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The row's file: a stored folder text relative to the album folder unless it starts with "/".
QString fileOf(const QString &albumDir, const QString &stored, const QString &name)
{
    QString folder = stored.trimmed();
    if (!folder.startsWith(QLatin1Char('/')))
        folder = albumDir + QLatin1Char('/') + folder;
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

struct Row
{
    qint64 photoID = 0;
    QString path;
};

QList<Row> rowsOf(const QString &albumDir, const QString &dbPath, QString &error)
{
    QList<Row> rows;
    try {
        DatabasePtr db = Database::open(dbPath.isEmpty() ? albumDir + QStringLiteral("/PhotoDB.mdb") : dbPath, false, true);
        {
            // The rows of a cut not yet pasted (their photos out of the album until the paste
            // brings them back) name their files as well; they count with their PhotoID negated.
            const RecordsetPtr rs = db->openQuery(QStringLiteral(
                "SELECT P.PhotoID, ifnull(H.AlbumPath, ''), P.PicName FROM Photo P LEFT JOIN PathID H ON H.PathID = P.PathID "
                "UNION ALL SELECT -ifnull(C.PhotoID, 0), ifnull(H.AlbumPath, ''), C.PicName FROM CutCopyPhoto C "
                "LEFT JOIN PathID H ON H.PathID = C.PathID "
                "WHERE NOT EXISTS (SELECT 1 FROM Photo P WHERE P.PhotoID = C.PhotoID) ORDER BY 1"));
            for (; !rs->eof(); rs->moveNext())
                rows.append({rs->field(0).toLongLong(), fileOf(albumDir, rs->field(1).toString(), rs->field(2).toString())});
        }
        db->close();
    } catch (const DbError &e) {
        error = QStringLiteral("the album database cannot be read: %1").arg(e.description());
    }
    return rows;
}

QSet<QByteArray> trashedChecksums(const QStringList &trashes)
{
    QSet<QByteArray> sums;
    for (const QString &trash : trashes) {
        QDirIterator it(trash + QStringLiteral("/files"), QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            sums.insert(checksum(it.next()));
    }
    return sums;
}

} // namespace

Named named(const QString &albumDir, const QString &dbPath)
{
    Named files;
    QString error;
    for (const Row &row : rowsOf(albumDir, dbPath, error))
        files.insert(row.path, checksum(row.path));
    return files;
}

QString problems(const QString &albumDir, const Named &before, const QString &dbPath, const QStringList &trashes,
                 bool killed)
{
    QStringList faults;
    QString error;
    const QList<Row> rows = rowsOf(albumDir, dbPath, error);
    if (!error.isEmpty())
        return error;
    QSet<QString> namedNow;
    QSet<QString> folders;
    for (const Row &row : rows) {
        namedNow.insert(row.path);
        folders.insert(QFileInfo(row.path).absolutePath());
        // A row whose file was gone before the step already (a disk pulled before it) is not
        // the step's doing.
        const bool goneBefore = before.contains(row.path) && before.value(row.path).isEmpty();
        if (!goneBefore && !QFileInfo(row.path).isFile())
            faults << QStringLiteral("the row %1 names %2, which is not there").arg(row.photoID).arg(row.path);
    }
    // A copy or a save is written beside its place and renamed in when whole: nothing of one
    // that stopped half way may stay.
    for (const QString &folder : killed ? QSet<QString>() : folders) {
        const QStringList left = QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            faults << QStringLiteral("a half-written file %1 lies in %2").arg(name, folder);
    }
    QSet<QByteArray> inTrash;
    bool trashRead = false;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.value().isEmpty() || QFileInfo(it.key()).isFile())
            continue;
        if (namedNow.contains(it.key())) {
            faults << QStringLiteral("the file %1 is gone though a row still names it").arg(it.key());
            continue;
        }
        if (!trashRead) {
            inTrash = trashedChecksums(trashes.isEmpty() ? QStringList{Trash::homeTrash()} : trashes);
            trashRead = true;
        }
        if (inTrash.contains(it.value()))
            continue;
        // A step killed between keeping a file aside and moving it to the trash leaves it beside
        // its place under a hidden name: kept, not lost.
        bool keptBeside = false;
        if (killed) {
            const QFileInfo gone(it.key());
            for (const QString &name : QDir(gone.absolutePath()).entryList(QDir::Files | QDir::Hidden))
                keptBeside = keptBeside || checksum(gone.absolutePath() + QLatin1Char('/') + name) == it.value();
        }
        if (!keptBeside)
            faults << QStringLiteral("the file %1 is gone, and not to the trash").arg(it.key());
    }
    return faults.join(QLatin1Char('\n'));
}

} // namespace RowFileCheck
