#include "SessionKeyring.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

SessionKeyring::SessionKeyring()
{
    m_oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QString busProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busProgram.isEmpty() || keyringProgram.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data", "config", "cache", "run"}) {
        QDir(m_home.path()).mkpath(QLatin1String(folder));
    }
    QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));

    m_bus.setProcessEnvironment(env);
    m_bus.start(busProgram, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_bus.waitForStarted()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    QByteArray address;
    while (!address.contains('\n') && m_bus.waitForReadyRead(10000))
        address += m_bus.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty()) {
        m_error = QStringLiteral("the session bus gave no address");
        return;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    // The starter returns once the keyring serves the bus; the keyring itself lives on.
    QProcess starter;
    starter.setProcessEnvironment(env);
    // The keyring writes on after the starter has gone: into no pipe that closes under it.
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    starter.start(keyringProgram, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    starter.write("test-unlock");
    starter.closeWriteChannel();
    if (!starter.waitForFinished(20000) || starter.exitCode() != 0) {
        m_error = QStringLiteral("the keyring did not start");
        return;
    }
    // Its process id, from the bus, to end it by.
    QProcess ask;
    ask.setProcessEnvironment(env);
    ask.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                           QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                           QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                                           QStringLiteral("string:org.freedesktop.secrets")});
    ask.waitForFinished(20000);
    const QByteArray reply = ask.readAllStandardOutput();
    const qsizetype at = reply.indexOf("uint32 ");
    m_keyringPid = at < 0 ? 0 : reply.mid(at + 7).trimmed().toLongLong();
    if (m_keyringPid <= 0) {
        m_error = QStringLiteral("the keyring is not on the bus: ") + QString::fromUtf8(reply + ask.readAllStandardError());
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

SessionKeyring::~SessionKeyring()
{
    if (m_keyringPid > 0)
        ::kill(pid_t(m_keyringPid), SIGTERM);
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000)) {
            m_bus.kill();
            m_bus.waitForFinished(5000);
        }
    }
    if (m_oldAddress.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_oldAddress);
}
