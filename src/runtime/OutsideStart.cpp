/*
 * Builds the absolute path of a helper program, checks that it can be run and starts it as a
 * separate process with the album folder in its environment. An empty window title starts it
 * detached; any other title keeps a QProcess that is registered under that title. Each failure
 * leaves its text in one variable that is shown at the end, so a false result comes only after a
 * message.
 */
#include "runtime/OutsideStart.h"

#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/devices/OutsidePrograms.h"
#include "platform/base/PathRules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

QString &folderOverride()
{
    // Built on first use, so a call made during static initialisation still finds it constructed.
    static QString folder;
    return folder;
}

} // namespace

void SetOutsideProgramFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString OutsideProgramFolder()
{
    // Never the album folder: others may write there.
    return folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
}

QString OutsideProgramPath(const QString &name)
{
    // A relative override is resolved against the current directory: with /opt/app current, the
    // folder tools becomes /opt/app/tools before the name is joined to it.
    return PathRules::join(QFileInfo(OutsideProgramFolder()).absoluteFilePath(), name);
}

bool OutsideProgramPresent(const QString &name)
{
    const QFileInfo info(OutsideProgramPath(name));
    return info.isFile() && info.isExecutable();
}

bool StartOutsideProgram(const QString &name, const QString &windowTitle, const QString &what, QWidget *owner)
{
    const QString program = OutsideProgramPath(name);
    const QFileInfo info(program);
    QString problem;
    if (!info.isFile() || !info.isExecutable()) {
        problem = QStringLiteral("The %1 %2 is not installed.").arg(what, program);
    } else {
        // It runs on its own; the caller does not wait for it. It shows no console.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MNEMORA_ALBUM_DIR"), AlbumDir);
        auto *process = new QProcess(QCoreApplication::instance());
        process->setProgram(program);
        process->setArguments({});
        process->setProcessEnvironment(env);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        if (windowTitle.isEmpty()) {
            // Nothing watches it: it outlives the album program.
            const bool started = process->startDetached();
            // The reason has to be read while the process object still exists.
            const QString reason = process->errorString();
            delete process;
            if (started)
                return true;
            problem = QStringLiteral("The %1 %2 could not be started: %3").arg(what, program, reason);
        } else {
            // Watched while it runs, so that a search for its window sees it.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->start();
            // Blocks the caller until the start succeeds, fails or times out, so only a program
            // that did start is registered.
            if (process->waitForStarted()) {
                OutsidePrograms::registerProgram(windowTitle, process);
                return true;
            }
            problem = QStringLiteral("The %1 %2 could not be started: %3").arg(what, program, process->errorString());
            // A program that fails to start emits no finished signal, so the deleteLater connected
            // above would not run and the object is freed here.
            delete process;
        }
    }
    ShowMsg(problem, MsgOkOnly, owner);
    return false;
}
