#pragma once

// Holds the sources of a tree to showing stored names as they are: where a label's or a box's
// text, a window or group title, a printed line or a drawn text is set from a stored name (an
// album's, a subject's, a file's or a folder's name or path: the row fields and the globals that
// hold them), the name goes through ShownName, or through a routine that applies it to each name
// (PageTitleText, TitleWithPath). A name put into a box for the user to edit stays as stored
// (the boxes that hold a name for editing are listed in the check).
//
// What it sees: a name the call's text names, or one that the local the call names was made of
// (its initialiser and what was added to it before the call). A name handed on through a
// parameter, a member or a routine is not seen: the tables of hostile names in the windows' tests
// are what hold those.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that show a stored name without ShownName, as
// "src/x/File.cpp:12: shows <name> without ShownName".
QStringList NamesShownFaults(const QString &root);
