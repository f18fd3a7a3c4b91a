#pragma once

// Holds every #include of a source tree to the layers its libraries link: a file may include a
// header of its own library or of a library its library links, directly or through others.

#include <QString>
#include <QStringList>

// The layer table, one library a line: "name folder linked-library...", folder relative to the
// tree's root (as tests/CMakeLists.txt writes it from the libraries' links).
// Returns the includes that break it, as "src/x/File.cpp:12: includes y/Other.h (lib_y), which
// lib_x does not link"; an unreadable table is one such line.
QStringList LayerFaults(const QString &root, const QString &table);

// Every library and Qt module that `library` reaches through its links in the table, itself
// included, sorted; empty when the table cannot be read or names no such library.
QStringList ReachOf(const QString &table, const QString &library);
