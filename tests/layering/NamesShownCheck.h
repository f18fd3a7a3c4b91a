#pragma once

// Holds the sources of a tree to showing stored names as they are: where a label's or a box's
// text, a window or group title, a printed line or a drawn text is set from a stored name (an
// album's, a subject's, a file's or a folder's name or path: the row fields and the globals that
// hold them), the name goes through ShownName, or through a routine that applies it to each name
// (PageTitleText, TitleWithPath). A name put into a box for the user to edit stays as stored
// (the boxes that hold a name for editing are listed in the check).
//
// The names the data layer reads as StoredName (the page's items, the view position, a file
// looked up by id, the node readers) are held by their type, not by this reading: this check
// keeps the names still held as text (the shared AlbumView and target globals, the rows of the
// show, the scan and the print).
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

// A stored name read through the data layer is a StoredName: it does not turn into a QString,
// so a widget's, a title's or a printed line's text cannot be set from it; the compiler holds
// that. What is left to text is the one way out, raw(): a window file calls it only as often
// as the list in the check allows, each with why (a path, a parameter, a setting, the shared
// state). The places of the window folders of src/ beyond the list, as
// "src/x/File.cpp:12: takes a stored name's characters (raw()) where no listed reason allows it".
QStringList RawNameFaults(const QString &root);
