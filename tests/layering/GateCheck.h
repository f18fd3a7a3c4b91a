#pragma once

// What text alone can see of the gate of protected albums. The rows themselves are held
// elsewhere: the engine refuses every write of the album's guarded rows, and every read of its
// password rows, unless the gate's permit is live (platform/db/RowPermit.h), and each step that
// changes them takes the permit as a parameter (data/AlbumGate.h). What stays here:
// - nothing takes the engine's check off a connection (the authorizer is set by the access
//   layer alone), and nothing but the gate's permit opens a permit scope;
// - each work of the program's own that the gate permits without asking (GateWork) is named
//   only by the code that does that work;
// - what is shown of a picture is kept private by the one rule (IsKeptPrivate), never by a
//   window's own test of its row.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the gate, as "src/x/File.cpp:12: <what>".
QStringList GateFaults(const QString &root);
