#include "SoundServer.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <utility>
#include <sys/prctl.h>

SoundServer::~SoundServer()
{
    // A running server outlives this object: it is told to end when the test program ends
    // (its parent-death signal), after the application's end has closed every pipeline. A
    // frozen one would never take that signal: it ends now.
    if (m_frozen)
        stop();
    if (m_server->state() != QProcess::NotRunning) {
        (void)m_server.release();
        return;
    }
}

bool SoundServer::noAutospawn(const QString &folder, QString &error)
{
    QFile clientConf(folder + QStringLiteral("/client.conf"));
    if (!clientConf.open(QIODevice::WriteOnly) || clientConf.write("autospawn = no\n") < 0) {
        error = clientConf.errorString();
        return false;
    }
    clientConf.close();
    qputenv("PULSE_CLIENTCONFIG", clientConf.fileName().toUtf8());
    return true;
}

bool SoundServer::pointNowhere(const QString &folder, QString &error)
{
    if (!noAutospawn(folder, error))
        return false;
    qputenv("PULSE_SERVER", ("unix:" + folder + QStringLiteral("/nowhere/native")).toUtf8());
    return true;
}

bool SoundServer::start(const QString &folder, QString &error)
{
    if (none())
        return pointNowhere(folder, error);
    // Never start a sound server of the user's own.
    if (!noAutospawn(folder, error))
        return false;
    const QString run = folder + QStringLiteral("/run");
    if (!QDir().mkpath(run) || !QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        error = QStringLiteral("cannot make the folder ") + run;
        return false;
    }
    const QString socket = run + QStringLiteral("/native");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    m_server->setProcessEnvironment(env);
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server->start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--log-level=error"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                    // The null output's monitor as an input the devices list (they leave
                    // monitors out): recordings take what the output plays, silence mostly.
                    QStringLiteral("-L"),
                    QStringLiteral("module-remap-source master=null.monitor source_name=null_input"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    if (!m_server->waitForStarted()) {
        error = QStringLiteral("pulseaudio is needed: ") + m_server->errorString();
        return false;
    }
    if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 15000)) {
        error = QStringLiteral("the sound server did not start");
        return false;
    }
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    return true;
}

void SoundServer::stop()
{
    if (m_server->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_server->processId()), SIGTERM);
    if (std::exchange(m_frozen, false))
        ::kill(static_cast<pid_t>(m_server->processId()), SIGCONT); // takes the signal now
    if (!m_server->waitForFinished(5000))
        m_server->kill();
    m_server->waitForFinished();
}

void SoundServer::freeze()
{
    if (m_server->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_server->processId()), SIGSTOP);
    m_frozen = true;
}
