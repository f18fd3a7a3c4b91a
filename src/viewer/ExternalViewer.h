#pragma once

// Documents shown in their own programs: one document is open at a time (OpenDocPath); showing
// another one ends the first one's program. Only programs this program started are ever ended,
// each by SIGTERM first so that it can ask to save (ExternalDocs).
//
// Document types fall into groups, one per kind of program (presentations, streaming media,
// word processing, spreadsheets); closing by a path ends the open document's program only when
// that path's group is the open document's, and an extension of no group matches any.

#include <QString>

enum DocGroup : qint16 {
    DocGroupNone = 0,     // any other extension: matches every group
    DocGroupPresentation, // "PPT", "PPS"
    DocGroupStreaming,    // "RM", "RA", "SMI"
    DocGroupText,         // "DOC"
    DocGroupSpreadsheet,  // "XLS"
};

// The group of an upper-case extension, as FileExtOf gives it.
DocGroup DocGroupOf(const QString &ext);

// Opens the document in the program the desktop associates with it and remembers it in
// OpenDocPath; the same path again does nothing; another remembered document is closed first.
// The screen-saver program opens nothing: an unattended show must not start programs.
void OpenExternalFile(const QString &path);

// Ends the program of the remembered document when path's group matches it, and forgets the
// document either way. Nothing happens when no document is remembered.
void CloseExternalFile(const QString &path);

// True while the program of the remembered (or last) document is running and ext's group
// matches its document's.
bool IsExternalViewerOpen(const QString &ext);

// Ends a process this program started (an opener, or a program registered with ExternalDocs);
// any other process id is left alone. The id arrives as a floating-point value.
void KillProcess(double processId);
