/*
 * Turns the whole database into text lines, one per row, so that two states can be compared as
 * lists. A row holding 5 and null in table Photo becomes "Photo:5|<null>".
 */
#include "DbDump.h"

#include "FixturePermit.h"

#include "platform/db/Recordset.h"

QStringList dumpAll(Database &db)
{
    // Every row as stored, the password rows included.
    const ChangePermit permit = FixturePermit();
    QStringList out;
    const RecordsetPtr tables = db.openQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList names;
    for (; !tables->eof(); tables->moveNext())
        names << tables->field(0).toString();
    for (const QString &table : names) {
        // Sorting by rowid, like sorting the tables by name, gives equal contents the same line
        // order.
        const RecordsetPtr rows = db.openQuery(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        const int columns = int(rows->fieldNames().size());
        for (; !rows->eof(); rows->moveNext()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i) {
                const QVariant v = rows->field(i);
                // The marker keeps a null apart from an empty string, which would otherwise give
                // the same text.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            out << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out;
}
