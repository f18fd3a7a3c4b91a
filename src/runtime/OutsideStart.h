#pragma once

// Starting the small programs that lie beside the album program (the address importer, the
// label printer): by absolute path, with an argument list and no arguments, never through a
// shell. The album folder goes along in MNEMORA_ALBUM_DIR.

#include <QString>

class QWidget;

// Where the programs are looked for: beside the album program, unless a folder is set here
// (tests point it at a folder of their own; an empty text restores the default).
void SetOutsideProgramFolder(const QString &folder);
QString OutsideProgramFolder();
QString OutsideProgramPath(const QString &name);

// Whether the program name lies in that folder and can be run.
bool OutsideProgramPresent(const QString &name);

// The web-page generator, one of those programs.
inline const char *const WebPageGenerator = "Pagewright";

// Starts the program name on its own. When windowTitle is not empty the program is registered
// under that title at once, so a search for its window sees it until it ends. A program that is
// missing, not executable or that does not start gives a message over owner and false.
bool StartOutsideProgram(const QString &name, const QString &windowTitle, const QString &what, QWidget *owner);
