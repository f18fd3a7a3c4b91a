/*
 * Starts a gnome-keyring-daemon with a throwaway home on the bus it is given, unlocks it, and asks
 * the bus for the process id behind org.freedesktop.secrets. The constructor does all of this and
 * blocks meanwhile; a failure throws nothing but leaves a text in m_error, which running() tests.
 * The process id is what hold() and the destructor send signals to, so both do nothing while it is
 * 0.
 */
#include "SessionKeyring.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>

SessionKeyring::SessionKeyring(const QByteArray &busAddress)
{
    const QString keyringProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (busAddress.isEmpty()) {
        m_error = QStringLiteral("no session bus of the test's own (run it under dbus-run-session)");
        return;
    }
    if (keyringProgram.isEmpty() || gdbus.isEmpty()) {
        m_error = QStringLiteral("gnome-keyring-daemon or gdbus is not installed");
        return;
    }
    // A copy: the folders and the bus address set below reach the child processes, while the test
    // program's own environment stays as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data", "config", "cache", "run"})
        QDir(m_home.path()).mkpath(QLatin1String(folder));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(m_home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));

    // The starter returns once the keyring runs; the keyring itself lives on.
    QProcess starter;
    starter.setProcessEnvironment(env);
    // The keyring writes on after the starter has gone: into no pipe that closes under it.
    starter.setStandardOutputFile(QProcess::nullDevice());
    starter.setStandardErrorFile(QProcess::nullDevice());
    starter.start(keyringProgram, {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    starter.write("test-unlock");
    // The daemon reads the unlock password up to the end of its input, so it goes on once this
    // side is closed.
    starter.closeWriteChannel();
    if (!starter.waitForFinished(20000) || starter.exitCode() != 0) {
        m_error = QStringLiteral("the keyring did not start");
        return;
    }
    // It may still be taking its name on the bus: wait for it there, then ask for its process id.
    QProcess wait;
    wait.setProcessEnvironment(env);
    wait.start(gdbus, {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                       QStringLiteral("20"), QStringLiteral("org.freedesktop.secrets")});
    // The outcome is not looked at here: without an owner of the name, the call below brings no
    // "uint32 " and the id stays 0.
    wait.waitForFinished(30000);
    QProcess ask;
    ask.setProcessEnvironment(env);
    ask.start(gdbus, {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                      QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                      QStringLiteral("org.freedesktop.secrets")});
    ask.waitForFinished(20000);
    // "(uint32 1234,)"
    const QByteArray reply = ask.readAllStandardOutput();
    const qsizetype at = reply.indexOf("uint32 ");
    // In "(uint32 1234,)" the match is at 1, so mid(8) gives "1234,)" and the part before the
    // comma 1234.
    m_keyringPid = at < 0 ? 0 : reply.mid(at + 7).split(',').value(0).trimmed().toLongLong();
    if (m_keyringPid <= 0)
        m_error = QStringLiteral("the keyring is not on the bus: ") + QString::fromUtf8(reply + ask.readAllStandardError());
}

SessionKeyring::~SessionKeyring()
{
    // kill() with id 0 would signal the test's own process group.
    if (m_keyringPid > 0) {
        ::kill(pid_t(m_keyringPid), SIGCONT); // a stopped process takes no SIGTERM
        ::kill(pid_t(m_keyringPid), SIGTERM);
    }
}

// True means that the signal was sent. The id is tested first, for the same reason as in the
// destructor.
bool SessionKeyring::hold(bool held)
{
    return m_keyringPid > 0 && ::kill(pid_t(m_keyringPid), held ? SIGSTOP : SIGCONT) == 0;
}
