#pragma once

// Removable volumes for the camera watch: the folders where the desktop mounts cards and
// cameras (/media/<user>, /run/media/<user>, /mnt), each volume a sub-folder of one of them.

#include <QString>
#include <QStringList>

namespace Volumes {

// The folders that hold removable volumes on this machine, in the order they are searched.
QStringList defaultRoots();

// Ready volumes under `roots`, in path order (roots in the order given, volumes by name
// within a root). A volume is ready when its folder can be listed; with `mountPointsOnly`
// it must also be a mounted file system of its own (an empty mount folder is not ready).
QStringList readyVolumes(const QStringList &roots, bool mountPointsOnly);
QStringList readyVolumes(); // the default roots, mount points only

// The camera's picture folder of a volume: its "DCIM" folder in any letter case, or "".
QString cameraFolder(const QString &volume);

// What kind of file system holds path. Kernel interfaces (proc, sysfs, devpts, cgroup, debugfs
// and the like) hold no files of anyone's; memory and image file systems (tmpfs, devtmpfs,
// ramfs, squashfs images) hold files but are no volume of the machine's own.
enum class FileSystemKind { Volume, MemoryOrImage, KernelInterface };
FileSystemKind fileSystemKind(const QString &path);
// Either of the two that are never listed as a volume.
bool isPseudoFileSystem(const QString &path);

} // namespace Volumes
