/*
 * Keeps one shared list of started processes with their window titles; registering appends an
 * entry, and ended ones are pruned only when titles are asked for.
 */
#include "platform/devices/OutsidePrograms.h"

#include <QList>
#include <QPointer>
#include <QProcess>

namespace {

struct Program
{
    QString title;
    // Turns null when the QProcess is deleted elsewhere; the list owns no process.
    QPointer<QProcess> process;
};

QList<Program> &programs()
{
    static QList<Program> list;
    return list;
}

bool running(const Program &p)
{
    return p.process && p.process->state() != QProcess::NotRunning;
}

} // namespace

namespace OutsidePrograms {

void registerProgram(const QString &title, QProcess *process)
{
    if (!process)
        return;
    programs().append({title, process});
}

QStringList titles()
{
    QList<Program> &list = programs();
    list.removeIf([](const Program &p) { return !running(p); });
    QStringList result;
    for (const Program &p : list)
        result.append(p.title);
    return result;
}

} // namespace OutsidePrograms
