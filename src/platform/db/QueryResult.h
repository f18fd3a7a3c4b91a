#pragma once

// A query's rows copied out when it is opened, so the caller may change the tables it walks.

#include "platform/db/Recordset.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

struct DbConnection;
struct sqlite3_stmt;

class QueryResult final : public Recordset
{
public:
    // Steps the bound statement to its end; throws on an engine error.
    QueryResult(std::shared_ptr<DbConnection> conn, sqlite3_stmt *stmt);

    bool isTable() const override { return false; }
    void close() override { m_closed = true; }
    bool isOpen() const override;

    bool eof() const override;
    bool bof() const override;
    void moveFirst() override;
    void moveLast() override;
    void moveNext() override;
    void movePrevious() override;
    int recordCount() override;

    QStringList fieldNames() const override;
    QVariant field(const QString &name) const override;
    QVariant field(int index) const override;

    void setIndex(const QString &indexName) override;
    QString index() const override;
    void seek(SeekOp op, const QVariantList &keys) override;
    bool noMatch() const override;
    Bookmark bookmark() const override;
    void setBookmark(Bookmark b) override;
    void cancelUpdate() override;

private:
    void addNewRow() override;
    void editRow() override;
    void setRowField(const QString &name, const QVariant &value) override;
    void updateRow() override;
    void deleteCurrentRow() override;

    void check() const;
    [[noreturn]] void unsupported() const;

    std::shared_ptr<DbConnection> m_conn;
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
    qsizetype m_pos = 0; // -1 before the first row, size() after the last
    bool m_closed = false;
};
