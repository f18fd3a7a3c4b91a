#pragma once

// The desktop's wallpaper, set and removed through the desktop's own tools: gsettings for
// GNOME and its kin (Cinnamon, MATE, Unity, Budgie), xfconf-query for Xfce, the Plasma shell's
// script call over D-Bus for KDE. Other desktops are not supported. Programs run with argument
// lists, never through a shell; tests replace the runner.

#include <QString>
#include <QStringList>

#include <functional>

class QImage;

namespace DesktopWallpaper {

enum class Backend { None, Gnome, Cinnamon, Mate, Xfce, Kde };

// Styles: 1 tile, 2 centre, 3 stretched over the screen.
enum Style { Tile = 1, Centre = 2, Stretch = 3 };

struct Command
{
    QString program;
    QStringList arguments;
    friend bool operator==(const Command &, const Command &) = default;
};

// What a run gave: the exit code (-1 when the program could not start) and its output.
struct Outcome
{
    int exitCode = -1;
    QString output;
};

// Runs one command and waits for it.
extern std::function<Outcome(const Command &)> runner;

// The backend for a value of XDG_CURRENT_DESKTOP (a ":"-separated list, any letter case).
Backend backendFor(const QString &currentDesktop);
// The desktop's name as the session gives it ("" when none).
QString currentDesktop();

// The commands that set file (an absolute path) in the style. Xfce's need the property list
// of its channel first (xfconfProperties, one per line, as "xfconf-query -l" prints them).
QList<Command> setCommands(Backend backend, const QString &file, int style,
                           const QStringList &xfconfProperties = {});
QList<Command> clearCommands(Backend backend, const QStringList &xfconfProperties = {});
// The listing that Xfce's commands are made from.
Command xfconfListCommand();

// Writes the wallpaper's own picture file (a bitmap) whole at path, its folder made when
// missing; false when the picture is empty or the file could not be written.
bool savePicture(const QImage &picture, const QString &path);

// Sets or removes the wallpaper of the running desktop; false with error set when the desktop
// is not supported, a tool is missing or one fails.
bool set(const QString &file, int style, QString *error = nullptr);
bool clear(QString *error = nullptr);

} // namespace DesktopWallpaper
