#pragma once

// One statement of the access layer prepared once and run many times with new values (a run of
// inserts). Each run applies whole or not at all.

#include "platform/Database.h"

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

private:
    std::shared_ptr<Database> m_db;
    sqlite3_stmt *m_stmt = nullptr;
};
