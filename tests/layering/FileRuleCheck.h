#pragma once

// Holds the sources of a tree to the one rule for a row's file: only the data layer's rule
// (src/data/RowsWithFiles*) repoints a row's file (an UPDATE of Photo's PicName or PathID, a
// cursor setting them), unless the table in FileRuleCheck.cpp names the file and why. Which
// code renames, removes, trashes or writes over a file is held by the symbols the built
// libraries call (LinkCheck), not here: only the columns a statement names are text alone.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the rule, as "src/x/File.cpp:12: <what>"; and a
// line for each entry of the table whose file no longer makes the change it is named for.
QStringList FileRuleFaults(const QString &root);
