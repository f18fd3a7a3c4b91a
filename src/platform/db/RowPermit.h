#pragma once

// The album's guarded rows, held by the engine. Every connection this layer opens refuses, when
// it prepares a statement, each insert, update or delete of Photo, AlbumSubjectID, AlbumID and
// ProtectedAlbumSubject, and each read of ProtectedAlbumSubject (the passwords), unless a permit
// scope is live on the preparing thread: whatever the statement's spelling, a cursor's included.
// A statement prepared under a permit and kept across calls (a cursor's, a PreparedStatement)
// runs again only while a permit is live on the thread that runs it.
//
// Only the album gate's permit (ChangePermit, data/AlbumGate.h) opens a scope, once the gate has
// answered for the step; this layer opens one of its own only for the copies it makes to read
// around a damaged page. A refused statement fails with one of the numbers below, its message
// naming the change and the table.

namespace DbErr {
constexpr int InsertNotPermitted = 3107; // rows cannot be added: no permission
constexpr int UpdateNotPermitted = 3108; // rows cannot be updated: no permission
constexpr int DeleteNotPermitted = 3109; // rows cannot be deleted: no permission
constexpr int ReadNotPermitted = 3112;   // rows cannot be read: no permission
} // namespace DbErr

class RowPermitScope
{
public:
    ~RowPermitScope();
    RowPermitScope(const RowPermitScope &) = delete;
    RowPermitScope &operator=(const RowPermitScope &) = delete;

    // Whether a scope is live on this thread.
    static bool live();
    // Whether table (any case) is one of the guarded tables.
    static bool guardedTable(const char *table);

private:
    RowPermitScope();
    friend class ChangePermit;
    friend struct DbConnection;
};
