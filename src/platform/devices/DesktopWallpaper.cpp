/*
 * Turns a picture file and a style number into command lines for the running desktop's own
 * settings tool and runs them one after another. set and clear pick a backend from the session's
 * desktop name and hand runAll a function that builds the commands. Building is kept apart from
 * running: setCommands and clearCommands start no process, and what is started goes through the
 * replaceable runner. Xfce needs an extra step first, because its commands are made from a
 * property listing that has to be read beforehand. savePicture is separate from that path and only
 * writes a bitmap file.
 */
#include "platform/devices/DesktopWallpaper.h"

#include "platform/base/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

namespace DesktopWallpaper {

namespace {

// Blocks the calling thread until the program ends: up to 5 s for the start, 15 s for the run and
// 1 s after a kill, for each command. A failed start, a time-out and a crash all return the
// default Outcome with exit code -1; any other result carries the program's own code.
Outcome runProcess(const Command &command)
{
    QProcess process;
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(5000))
        return {};
    // Closing the input gives a program that reads it an end of file at once, so it does not wait
    // for text until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput())};
}

// gsettings' picture-options for a style.
QString gnomeOption(int style)
{
    switch (style) {
    case Tile:
        return QStringLiteral("wallpaper");
    case Centre:
        return QStringLiteral("centered");
    // Any number other than Tile or Centre counts as stretched, here and in the two mappings
    // below.
    default:
        return QStringLiteral("stretched");
    }
}

// Xfce's image-style: 1 centred, 2 tiled, 3 stretched.
QString xfceStyle(int style)
{
    switch (style) {
    case Tile:
        return QStringLiteral("2");
    case Centre:
        return QStringLiteral("1");
    default:
        return QStringLiteral("3");
    }
}

// Plasma's FillMode: 3 tiled, 6 centred, 0 stretched.
int plasmaFill(int style)
{
    switch (style) {
    case Tile:
        return 3;
    case Centre:
        return 6;
    default:
        return 0;
    }
}

Command gsettings(const QString &schema, const QString &key, const QString &value)
{
    return {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value}};
}

// With --create and a type, xfconf-query also makes a property that does not exist yet, so the
// style can be set where only the image was stored.
Command xfconfSet(const QString &property, const QString &type, const QString &value)
{
    return {QStringLiteral("xfconf-query"),
            {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property,
             QStringLiteral("--create"), QStringLiteral("-t"), type, QStringLiteral("-s"), value}};
}

// A text as a script literal: JSON quoting, so no file name can break out of it.
QString scriptText(const QString &text)
{
    // QJsonDocument takes an array or an object, not a bare string, so the text is wrapped in an
    // array and the brackets are cut off again: ["a"] becomes "a", quotes included. This relies on
    // the compact form, which puts nothing outside the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Wraps body in a loop over all desktops of the shell, with d as the current one. The body must
// consist of complete statements, since the loop's closing brace follows it directly.
// --print-reply makes dbus-send wait for the answer, so an error from the shell shows in the exit
// code.
Command plasmaScript(const QString &body)
{
    const QString script = QStringLiteral("var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; ")
                           + body + QStringLiteral(" }");
    return {QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.kde.plasmashell"),
             QStringLiteral("--type=method_call"), QStringLiteral("/PlasmaShell"),
             QStringLiteral("org.kde.PlasmaShell.evaluateScript"), QStringLiteral("string:") + script}};
}

QString backendName(Backend backend)
{
    switch (backend) {
    case Backend::Gnome:
        return QStringLiteral("GNOME");
    case Backend::Cinnamon:
        return QStringLiteral("Cinnamon");
    case Backend::Mate:
        return QStringLiteral("MATE");
    case Backend::Xfce:
        return QStringLiteral("Xfce");
    case Backend::Kde:
        return QStringLiteral("KDE Plasma");
    case Backend::None:
        break;
    }
    return QString();
}

// Runs the commands in order and stops at the first that fails; those already run are not undone.
// make is called once, with an empty list for every backend but Xfce. error may be null and is
// written only on failure.
bool runAll(Backend backend, const std::function<QList<Command>(const QStringList &)> &make, QString *error)
{
    const QString desktop = currentDesktop();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (backend == Backend::None) {
        return fail(desktop.isEmpty() ? QStringLiteral("No desktop is running, so its wallpaper cannot be set.")
                                      : QStringLiteral("Setting the wallpaper is not supported on the desktop \"%1\".")
                                            .arg(desktop));
    }
    QStringList properties;
    // The listing must come before make, which finds the properties to write in it.
    if (backend == Backend::Xfce) {
        const Outcome listed = runner(xfconfListCommand());
        if (listed.exitCode != 0)
            return fail(QStringLiteral("The wallpaper of the %1 desktop could not be read (xfconf-query).")
                            .arg(backendName(backend)));
        properties = listed.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    for (const Command &command : make(properties)) {
        const Outcome outcome = runner(command);
        if (outcome.exitCode == -1)
            return fail(QStringLiteral("The wallpaper of the %1 desktop cannot be set: %2 is missing.")
                            .arg(backendName(backend), command.program));
        if (outcome.exitCode != 0)
            return fail(QStringLiteral("The wallpaper of the %1 desktop could not be set (%2 failed).")
                            .arg(backendName(backend), command.program));
    }
    return true;
}

} // namespace

std::function<Outcome(const Command &)> runner = runProcess;

Backend backendFor(const QString &currentDesktop)
{
    // Upper case here means that the names compared below must be written in upper case too.
    const QStringList names = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (name == QLatin1String("X-CINNAMON") || name == QLatin1String("CINNAMON"))
            return Backend::Cinnamon;
        if (name == QLatin1String("MATE"))
            return Backend::Mate;
        if (name == QLatin1String("XFCE"))
            return Backend::Xfce;
        if (name == QLatin1String("KDE"))
            return Backend::Kde;
    }
    // GNOME names get a second pass so that a more specific name wins wherever it stands:
    // "GNOME:MATE" passes over GNOME in the first loop and gives Mate. An empty value gives no
    // names and so None.
    for (const QString &name : names) {
        if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY") || name == QLatin1String("BUDGIE")
            || name == QLatin1String("GNOME-CLASSIC") || name == QLatin1String("GNOME-FLASHBACK"))
            return Backend::Gnome;
    }
    return Backend::None;
}

QString currentDesktop()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

Command xfconfListCommand()
{
    return {QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}};
}

QList<Command> setCommands(Backend backend, const QString &file, int style, const QStringList &xfconfProperties)
{
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    switch (backend) {
    case Backend::Gnome: {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // The dark variant gets the same picture, so the wallpaper does not depend on the colour
        // scheme.
        return {gsettings(schema, QStringLiteral("picture-uri"), uri),
                gsettings(schema, QStringLiteral("picture-uri-dark"), uri),
                gsettings(schema, QStringLiteral("picture-options"), gnomeOption(style))};
    }
    case Backend::Cinnamon: {
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        return {gsettings(schema, QStringLiteral("picture-uri"), uri),
                gsettings(schema, QStringLiteral("picture-options"), gnomeOption(style))};
    }
    case Backend::Mate: {
        const QString schema = QStringLiteral("org.mate.background");
        return {gsettings(schema, QStringLiteral("picture-filename"), file),
                gsettings(schema, QStringLiteral("picture-options"), gnomeOption(style))};
    }
    case Backend::Xfce: {
        QList<Command> commands;
        for (const QString &property : xfconfProperties) {
            const QString p = property.trimmed();
            // Each property ending in /last-image holds one picture, and its style sits beside it.
            // Cutting the 10 characters of "last-image" keeps the slash: "/a/b/last-image" gives
            // "/a/b/" and then "/a/b/image-style".
            if (p.endsWith(QLatin1String("/last-image"))) {
                commands.append(xfconfSet(p, QStringLiteral("string"), file));
                commands.append(xfconfSet(p.left(p.size() - int(qstrlen("last-image"))) + QStringLiteral("image-style"),
                                          QStringLiteral("int"), xfceStyle(style)));
            }
        }
        return commands;
    }
    case Backend::Kde:
        return {plasmaScript(QStringLiteral("d.wallpaperPlugin = 'org.kde.image'; "
                                            "d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General']; "
                                            "d.writeConfig('Image', %1); d.writeConfig('FillMode', %2);")
                                 .arg(scriptText(uri))
                                 .arg(plasmaFill(style)))};
    case Backend::None:
        break;
    }
    return {};
}

// Turns the picture off without erasing its path: GNOME, Cinnamon and MATE get the option "none",
// Xfce gets style 0 beside each last-image, and Plasma changes to its plain colour plugin.
QList<Command> clearCommands(Backend backend, const QStringList &xfconfProperties)
{
    switch (backend) {
    case Backend::Gnome:
        return {gsettings(QStringLiteral("org.gnome.desktop.background"), QStringLiteral("picture-options"),
                          QStringLiteral("none"))};
    case Backend::Cinnamon:
        return {gsettings(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-options"),
                          QStringLiteral("none"))};
    case Backend::Mate:
        return {gsettings(QStringLiteral("org.mate.background"), QStringLiteral("picture-options"), QStringLiteral("none"))};
    case Backend::Xfce: {
        QList<Command> commands;
        for (const QString &property : xfconfProperties) {
            const QString p = property.trimmed();
            if (p.endsWith(QLatin1String("/last-image")))
                commands.append(xfconfSet(p.left(p.size() - int(qstrlen("last-image"))) + QStringLiteral("image-style"),
                                          QStringLiteral("int"), QStringLiteral("0")));
        }
        return commands;
    }
    case Backend::Kde:
        return {plasmaScript(QStringLiteral("d.wallpaperPlugin = 'org.kde.color';"))};
    case Backend::None:
        break;
    }
    return {};
}

bool savePicture(const QImage &picture, const QString &path)
{
    if (picture.isNull())
        return false;
    // The result is not checked, as a folder that could not be made shows when the file is opened
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SafeWrite::File file(path);
    if (!file.open())
        return false;
    if (!picture.save(&file.device(), "BMP"))
        return false;
    // Reached only once the whole bitmap has been encoded, so a failed save is never committed.
    return file.commit();
}

bool set(const QString &file, int style, QString *error)
{
    const Backend backend = backendFor(currentDesktop());
    // The lambda borrows file, style and backend by reference, which holds because runAll calls it
    // before returning and does not keep it.
    return runAll(backend, [&](const QStringList &properties) { return setCommands(backend, file, style, properties); },
                  error);
}

bool clear(QString *error)
{
    const Backend backend = backendFor(currentDesktop());
    return runAll(backend, [&](const QStringList &properties) { return clearCommands(backend, properties); }, error);
}

} // namespace DesktopWallpaper
