#include "DamagedAlbum.h"

#include "FixturePermit.h"

#include "platform/db/Database.h"

#include <QFile>
#include <QUrl>
#include <QtDebug>

#include <sqlite3.h>

namespace DamagedAlbum {

namespace {

quint32 be32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
        | quint32(quint8(b[at + 3]));
}

void putBe32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// A connection that cannot change the file, nor lay anything beside it.
sqlite3 *openUntouched(const QString &path)
{
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))
        + QStringLiteral("?immutable=1");
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(uri).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return db;
}

int rootPage(const QString &path, const QString &object)
{
    sqlite3 *db = openUntouched(path);
    sqlite3_stmt *st = nullptr;
    int page = 0;
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr) == SQLITE_OK) {
        const QByteArray name = object.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            page = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return page;
}

int pageSize(const QByteArray &bytes)
{
    const int size = quint8(bytes[16]) << 8 | quint8(bytes[17]);
    return size == 1 ? 65536 : size;
}

qsizetype pageAt(const QByteArray &bytes, int page)
{
    return qsizetype(page - 1) * pageSize(bytes);
}

} // namespace

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString integrity(const QString &path)
{
    sqlite3 *db = openUntouched(path);
    sqlite3_stmt *st = nullptr;
    QString result;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        result = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
}

QStringList readableNames(const QString &path)
{
    sqlite3 *db = openUntouched(path);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT PicName FROM Photo NOT INDEXED WHERE rowid = ?", -1, &st, nullptr);
    QStringList names;
    sqlite3_stmt *top = nullptr;
    // The highest row number, from an index alone: the table's own pages may be what is damaged.
    sqlite3_int64 highest = 0;
    if (sqlite3_prepare_v2(db, "SELECT max(rowid) FROM Photo INDEXED BY Photo_PhotoDate", -1, &top, nullptr) == SQLITE_OK
        && sqlite3_step(top) == SQLITE_ROW)
        highest = sqlite3_column_int64(top, 0);
    sqlite3_finalize(top);
    for (sqlite3_int64 rowid = 1; st && rowid <= highest; ++rowid) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, rowid);
        if (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    names.sort();
    return names;
}

bool keptWithLog(const QByteArray &bytes)
{
    return bytes.size() >= 20 && bytes[18] == 2 && bytes[19] == 2;
}

bool fillAlbum(const QString &path)
{
    try {
        const ChangePermit permit = FixturePermit();
        DatabasePtr db = Database::open(path, false, false);
        Transaction tx(*db);
        FixtureExecute(*db, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES ('Trip')"));
        db->execute(QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES ('Trip/')"));
        FixtureExecute(*db, QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                   "VALUES (1, 'Trip', 'Beach', 1)"));
        for (int i = 0; i < Kept + 120; ++i) {
            const QString notes = i < Kept ? QStringLiteral("note %1").arg(i).repeated(8) : QString(3000, QLatin1Char('n'));
            FixtureExecute(*db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, "
                                       "Link_AdrID, SeqNo) VALUES (1, 1, ?, ?, '12:00:00', 1, ?, 0, ?)"),
                        {QStringLiteral("img%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral("2004-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')), notes, i + 1});
        }
        FixtureExecute(*db, QStringLiteral("DELETE FROM Photo WHERE PhotoID > ?"), {Kept});
        tx.commit();
        db->close();
        return true;
    } catch (const DbError &e) {
        qWarning() << e.description();
        return false;
    }
}

bool damage(QByteArray &bytes, const QString &path, const QString &kind)
{
    if (kind == QLatin1String("free list")) {
        // The first trunk page of the free list claims far more leaves than the file has pages.
        const quint32 trunk = be32(bytes, 32);
        if (trunk == 0)
            return false;
        putBe32(bytes, pageAt(bytes, int(trunk)) + 4, 0x00ffffff);
        return true;
    }
    if (kind == QLatin1String("index")) {
        // An index no start reads: its page is no b-tree page any more.
        const int root = rootPage(path, QStringLiteral("Photo_PhotoDate"));
        if (root <= 1)
            return false;
        bytes[pageAt(bytes, root)] = char(0x00);
        return true;
    }
    if (kind == QLatin1String("table page")) {
        // The first leaf of the photo table (its root is an interior page): the rows on it are lost.
        const int root = rootPage(path, QStringLiteral("Photo"));
        const qsizetype at = pageAt(bytes, root);
        if (root <= 1 || bytes[at] != char(0x05))
            return false;
        const int cell = quint8(bytes[at + 12]) << 8 | quint8(bytes[at + 13]);
        const quint32 leaf = be32(bytes, at + cell);
        bytes[pageAt(bytes, int(leaf))] = char(0x00);
        return true;
    }
    if (kind == QLatin1String("two table pages") || kind == QLatin1String("first table pages")
        || kind == QLatin1String("every table page") || kind == QLatin1String("table page headers")
        || kind == QLatin1String("table root header")) {
        // The second and the fourth leaf of the photo table, as a disk that lost two sectors
        // leaves them: the rows on them are lost, those before, between and after them are not.
        const int root = rootPage(path, QStringLiteral("Photo"));
        const qsizetype at = pageAt(bytes, root);
        if (root <= 1 || bytes[at] != char(0x05))
            return false;
        const int cells = quint8(bytes[at + 3]) << 8 | quint8(bytes[at + 4]);
        if (cells < 4)
            return false;
        if (kind == QLatin1String("table root header")) {
            // The photo table's top page still says what it is, but not how many pages it leads
            // to nor where they are named.
            for (int i = 3; i < 8; ++i)
                bytes[at + i] = char(0xff);
            return true;
        }
        QList<int> leaves = kind == QLatin1String("two table pages") ? QList<int>{1, 3} : QList<int>{0, 1};
        const bool headers = kind == QLatin1String("table page headers");
        if (kind == QLatin1String("every table page") || headers) {
            leaves.clear();
            for (int i = 0; i < cells; i += headers ? 2 : 1)
                leaves << i;
        }
        for (const int leafIndex : leaves) {
            const int cell = quint8(bytes[at + 12 + 2 * leafIndex]) << 8 | quint8(bytes[at + 13 + 2 * leafIndex]);
            const quint32 leaf = be32(bytes, at + cell);
            if (headers) {
                // The page still says it is a leaf, but the rest of its header is gone: its
                // count of rows and where they lie.
                for (int i = 1; i < 8; ++i)
                    bytes[pageAt(bytes, int(leaf)) + i] = char(0xff);
            } else {
                bytes[pageAt(bytes, int(leaf))] = char(0x00);
            }
        }
        return true;
    }
    if (kind == QLatin1String("index key")) {
        // The file name of the sixth photo where it stands in an index leaf page (type 10), not in
        // the table's row: ".jpg" becomes ".jpf", which keeps the index in order.
        const QByteArray name("img0005.jpg");
        for (qsizetype at = bytes.indexOf(name); at >= 0; at = bytes.indexOf(name, at + 1)) {
            const qsizetype page = at / pageSize(bytes);
            if (bytes[page * pageSize(bytes) + (page == 0 ? 100 : 0)] == char(0x0a)) {
                bytes[at + name.size() - 1] = 'f';
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace DamagedAlbum
