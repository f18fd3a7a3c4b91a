#pragma once

// Removable volumes for the camera watch: the folders where the desktop mounts cards and
// cameras (/media/<user>, /run/media/<user>, /mnt), each volume a sub-folder of one of them.

#include <QString>
#include <QStringList>

namespace Volumes {

// The folders that hold removable volumes on this machine, in the order they are searched.
QStringList defaultRoots();
// Where readyVolumes() looks instead of the default roots; tests hand in their own folders. An
// empty list puts the machine's own back.
void setRoots(const QStringList &roots);

// Ready volumes under `roots`, in path order (roots in the order given, volumes by name
// within a root). A volume is ready when its folder can be listed and holds files (a card is
// whatever file system it was mounted as, a memory one too; a kernel interface mounted there
// is none); with `mountPointsOnly` it must also be a mounted file system of its own (an empty
// mount folder is not ready). The camera watch and the drive lists both offer these.
QStringList readyVolumes(const QStringList &roots, bool mountPointsOnly);
QStringList readyVolumes(); // the roots set, else the default ones; mount points only

// The camera's picture folder of a volume: its "DCIM" folder in any letter case, or "".
QString cameraFolder(const QString &volume);

// What kind of file system holds path. Kernel interfaces (proc, sysfs, devpts, cgroup, debugfs
// and the like) hold no files of anyone's; every other one (a disk's, a card's, a memory or
// image file system) holds files.
enum class FileSystemKind { Volume, KernelInterface };
FileSystemKind fileSystemKind(const QString &path);
// A kernel interface: never listed as a volume, never walked.
bool isPseudoFileSystem(const QString &path);

} // namespace Volumes
