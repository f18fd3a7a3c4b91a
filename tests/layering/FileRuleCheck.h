#pragma once

// Holds the sources of a tree to the one rule for rows and files: only the data layer's rule
// (src/data/RowsWithFiles*) and the platform's file routines it uses (safe writes, the trash,
// writes inside a folder) rename, remove, trash or write over a file, or repoint a row's file
// (an UPDATE of Photo's PicName or PathID, a cursor setting them). Any other place that does is
// a fault, unless the table of other files (FileRuleCheck.cpp) names it with the kinds of change
// it makes and why they never touch a file a row names, or the rule's own gate it asks first.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the rule, as "src/x/File.cpp:12: <what>"; and a
// line for each entry of the table whose file no longer makes the change it is named for.
QStringList FileRuleFaults(const QString &root);
