#pragma once

// Recordsets: a materialised query result or a live table cursor. Every method that can fail
// (a missing row or field, a lock, a constraint, a full disk) throws DbError; none reports
// failure by its return value.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class Database;

// A bookmark is the row's rowid; it survives a change of index.
using Bookmark = qint64;

enum class SeekOp { Eq, Gt, Ge, Lt, Le };
SeekOp seekOpFromText(const QString &op); // "=", ">", ">=", "<", "<="

class Recordset
{
public:
    virtual ~Recordset() = default;

    virtual bool isTable() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    virtual void moveFirst() = 0;
    virtual void moveLast() = 0;
    virtual void moveNext() = 0;     // from EOF: error 3021
    virtual void movePrevious() = 0; // from BOF: error 3021
    virtual int recordCount() = 0;

    virtual QStringList fieldNames() const = 0;
    // Field of the current row by name (case-insensitive); no current row: 3021;
    // unknown field: 3265.
    virtual QVariant field(const QString &name) const = 0;
    virtual QVariant field(int index) const = 0;
    QVariant operator[](const QString &name) const { return field(name); }

    // Table cursors only (a query result throws NotSupported, 3251):
    virtual void setIndex(const QString &indexName) = 0; // unknown: 3015; "" = stored order
    virtual QString index() const = 0;
    // Missing trailing key values count lower than any value.
    virtual void seek(SeekOp op, const QVariantList &keys) = 0;
    void seek(const QString &op, const QVariantList &keys) { seek(seekOpFromText(op), keys); }
    virtual bool noMatch() const = 0;
    virtual Bookmark bookmark() const = 0;          // no current row: 3021
    virtual void setBookmark(Bookmark b) = 0;       // row gone: 3167
    // The writes are plain functions of their own (defined out of line): a caller that changes
    // rows names them, so the linker's check of which libraries write rows sees every one.
    void addNew();                                  // auto-number readable at once
    void edit();
    void setField(const QString &name, const QVariant &value);
    void update();                                  // stores the AddNew/Edit row and sits on it
    virtual void cancelUpdate() = 0;
    void deleteRow();                               // Next/Previous go on from its key

private:
    virtual void addNewRow() = 0;
    virtual void editRow() = 0;
    virtual void setRowField(const QString &name, const QVariant &value) = 0;
    virtual void updateRow() = 0;
    virtual void deleteCurrentRow() = 0;
};

// Shared: copying a RecordsetPtr copies the reference, so both names move one cursor.
using RecordsetPtr = std::shared_ptr<Recordset>;
