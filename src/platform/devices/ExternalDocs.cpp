#include "platform/devices/ExternalDocs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

struct State
{
    QList<qint64> groups; // every group we started and have not ended, oldest first
    qint64 current = 0;   // the group of the current document
};

State &state()
{
    static State s;
    return s;
}

// A member that is only a zombie no longer runs; PID 1 of a container may never reap it.
bool groupAlive(qint64 group)
{
    if (group <= 0)
        return false;
    if (::kill(static_cast<pid_t>(-group), 0) != 0)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid pgrp ..." ; comm may hold blanks and parentheses.
        const int close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3)
            continue;
        if (fields.at(2).toLongLong() == group && fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

void endGroup(qint64 group)
{
    if (!groupAlive(group))
        return;
    ::kill(static_cast<pid_t>(-group), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (groupAlive(group) && clock.elapsed() < 3000)
        QThread::msleep(10);
    if (groupAlive(group))
        ::kill(static_cast<pid_t>(-group), SIGKILL);
}

void forget(qint64 group)
{
    State &s = state();
    s.groups.removeAll(group);
    if (s.current == group)
        s.current = 0;
}

} // namespace

namespace ExternalDocs {

QString openerProgram()
{
    return QStringLiteral("xdg-open");
}

QStringList openerArguments(const QString &path)
{
    return {QFileInfo(path).absoluteFilePath()};
}

qint64 open(const QString &path)
{
    if (path.isEmpty())
        return 0;
    auto *process = new QProcess;
    process->setProgram(openerProgram());
    process->setArguments(openerArguments(path));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Its own group, so that closing reaches the program the opener starts and nothing else.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted() || process->processId() <= 0) {
        delete process;
        return 0;
    }
    const qint64 pid = process->processId();
    State &s = state();
    // The opener goes as soon as it has ended; its group may live on in the program it started.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    s.groups.append(pid);
    s.current = pid;
    return pid;
}

bool isOpen()
{
    return groupAlive(state().current);
}

void close()
{
    const qint64 group = state().current;
    if (group <= 0)
        return;
    endGroup(group);
    forget(group);
}

void closeAll()
{
    const QList<qint64> groups = state().groups;
    for (qint64 group : groups) {
        endGroup(group);
        forget(group);
    }
}

bool KillProcess(qint64 pid)
{
    if (pid <= 0 || !state().groups.contains(pid))
        return false;
    endGroup(pid);
    forget(pid);
    return true;
}

void registerStarted(qint64 pid)
{
    if (pid > 0 && !state().groups.contains(pid))
        state().groups.append(pid);
}

} // namespace ExternalDocs
