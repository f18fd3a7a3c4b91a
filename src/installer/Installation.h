#pragma once

// What the album program and the installer agree on: the installer program beside the album
// program, its command line, the marker file that asks for an installation, the files whose
// presence tells that the shipped files are in place, and the installer's list of what it
// laid down.

#include <QString>
#include <QStringList>

namespace Installation {

// The installer's file name beside the album program.
inline constexpr const char *ProgramName = "Quenby";
// Left in a new album folder by the album program: an installation is due while it lies
// there and the album database does not.
inline constexpr const char *MarkerName = "Quenby.exe";
inline constexpr const char *AlbumDatabaseName = "PhotoDB.mdb";
inline constexpr const char *HelpDatabaseName = "PhoHlpDB.MDB";
// One line per item the installer laid down; read and removed by the album program.
inline constexpr const char *InstallListName = "St6unst.txt";
// The album program's setup log, to which the lines of the install list are added.
inline constexpr const char *SetupLogName = "St6unst.log";
// Copied over the marker once the installer has finished.
inline constexpr const char *MarkerReplacementName = "Normal02.cur";

// Leaves the marker in a new album folder, as a new empty file (never over one there); false
// with error set when it cannot be made.
bool placeMarker(const QString &albumDir, QString &error);

// Every one of these must be in the album folder...
QStringList requiredCompletionFiles();
// ...and at least one of these.
QStringList anyCompletionFiles();

// The installer that lies beside the running program.
QString programBesideApplication();
// The installer the album program starts: the one beside it, unless another was set.
QString program();
// Sets the installer program to start (tests start stand-ins); empty restores the one beside
// the album program.
void setProgram(const QString &path);

// How long the album program waits for an installation to finish, in milliseconds (a minute
// unless set; tests shorten it). 0 or less restores the default.
int timeLimitMs();
void setTimeLimitMs(int ms);
inline constexpr int DefaultTimeLimitMs = 60000;
// The installer's arguments for an album folder: "-d", "-over=all", the folder.
QStringList arguments(const QString &albumFolder);

// The installer's exit codes.
enum ExitCode : int {
    Done = 0,
    BadCommandLine = 1,
    Failed = 2,
};

} // namespace Installation
