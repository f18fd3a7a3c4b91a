#pragma once

// One statement of the access layer prepared once and run many times with new values (a run of
// inserts). Each run applies whole or not at all. One that touches the album's guarded rows
// (platform/db/RowPermit.h) was prepared under a permit, and runs only while one is live.

#include "platform/db/Database.h"

#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3_stmt;

class PreparedStatement
{
public:
    PreparedStatement(Database &db, const QString &sql); // throws DbError on a faulty statement
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    // Binds params (stored as toStoredValue stores them) and runs the statement; returns the rows
    // it changed. Throws DbError (ObjectClosed once the database is closed); the statement stays
    // usable after a failed run.
    int run(const QVariantList &params);
    // The first column of the first row the statement gives for params; an invalid QVariant
    // when it gives no row.
    QVariant scalar(const QVariantList &params);

    // The same as run() without a list of values, for long runs of rows: bind every parameter
    // (1-based, in the stored forms run() uses), then exec(). exec() forgets the values.
    void bindInt(int index, qint64 value);
    void bindText(int index, const QString &text);
    void bindDate(int index, const QDate &date); // an invalid date binds NULL
    void bindTime(int index, const QTime &time); // an invalid time binds NULL
    int exec();
    // The row number the last insert on the database gave.
    qint64 lastInsertId() const;

private:
    void checkPermit() const;

    std::shared_ptr<Database> m_db;
    sqlite3_stmt *m_stmt = nullptr;
    // What it does to the album's guarded rows, prepared under a permit; empty: nothing.
    QString m_guarded;
};
