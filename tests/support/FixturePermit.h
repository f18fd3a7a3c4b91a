#pragma once

// The album rows a test lays down, or reads as they are stored (the password rows), stand where
// the installer's own rows stand: they are written under the permit the gate gives the laying
// down of a new album. Only the fixture's own statements run under it; every step a test drives
// asks the gate as it does in the program.

#include "data/AlbumGate.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

inline ChangePermit FixturePermit()
{
    return PermitForOwnWork(GateWork::NewAlbum);
}

// One statement of the fixture's, run under that permit.
inline int FixtureExecute(Database &db, const QString &sql, const QVariantList &params = {})
{
    const ChangePermit permit = FixturePermit();
    return db.execute(sql, params);
}

// The first value of a reading of the fixture's, under that permit (the password rows as stored).
inline QVariant FixtureScalar(Database &db, const QString &sql, const QVariantList &params = {})
{
    const ChangePermit permit = FixturePermit();
    return db.scalar(sql, params);
}

// The rows of such a reading, read whole under that permit.
inline std::shared_ptr<Recordset> FixtureQuery(Database &db, const QString &sql, const QVariantList &params = {})
{
    const ChangePermit permit = FixturePermit();
    return db.openQuery(sql, params);
}
