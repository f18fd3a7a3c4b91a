#pragma once

// The rules of the computer-wide picture scan that need no window: which files are catalogued,
// which folders are entered, how a folder names its subject, the date a camera wrote into a
// file's name, and where the drive boxes go.

#include "platform/base/Units.h"

#include <QDate>
#include <QString>
#include <QTime>

// The file kinds the scan admits beyond the pictures it always takes.
struct ScanKinds
{
    bool Ico = false;   // chkICO: WMF, BMP, GIF, ICO
    bool Dat = false;   // chkDat: DAT movies
    bool MsOff = false; // chkMsOff: Office documents (with Sound)
    bool Sound = false; // chkSound: sounds and the other documents
};

// Whether a file of that name is catalogued. Only the last four characters count as its
// extension (less a leading "."), so a two-letter extension never matches.
bool ScanAdmits(const QString &fileName, const ScanKinds &kinds);

// Which sub-folders a walk enters.
struct ScanFolderRules
{
    bool IncludeSystem = false; // chkWin: system and hidden folders as well
    bool TestMode = false;      // the developer's folders are left out too
    QString VolumeRoot;         // the mount point of the walked volume
};

// A sub-folder (absolute path) is entered unless it is one of the system's own folders (the
// volume's usr, etc, var, opt, boot, srv, snap, bin, sbin, lib*), hidden (a name starting with
// "."), or, in test mode, one of the developer's folders at the volume's top, each unless
// IncludeSystem is set. The album folder, links and other file systems are the walk's business.
bool ScanEntersFolder(const QString &folder, const ScanFolderRules &rules);

enum class ScanNaming { LastPath, Last2Paths, SubDir, FullPath };

// The subject a folder's files go to. folder: absolute, no trailing "/" except the root
// itself; chosenDir: the folder typed in txtDir with a trailing "/" (for SubDir); lastPathID:
// the folder number the scan looked up last. A name over 64 characters is cut to 58, "_" and
// lastPathID; then every "/" becomes "_".
QString ScanSubjectName(const QString &folder, ScanNaming naming, const QString &chosenDir, qint32 lastPathID);

// The date and time a camera-style 8.3 name carries; today and now when it carries none.
void DateFromCameraName(const QString &fileName, QDate &date, QTime &time);

// The drive boxes: how many fit in a row of a dialog formWidth wide, the first box at
// first.Left; and where box index goes (all in twips).
int DriveBoxesPerRow(qint32 formWidth, const TwipRect &first);
TwipRect DriveBoxRect(int index, int perRow, const TwipRect &first);
