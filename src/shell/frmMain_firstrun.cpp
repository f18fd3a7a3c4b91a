// The first-run installation at the main window's first activation: a new album folder holds
// the installer's marker "Quenby.exe" and no album database. The installer beside the album
// program lays the shipped files and both databases into the folder; the start waits for it
// within a time limit, replaces the marker by a harmless cursor file and adds the installer's
// list of what it laid down to the setup log.
//
// No program is ever started from the album folder (others may write there): the marker only
// says that an installation is due.

#include "shell/frmMain.h"

#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "installer/Installation.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/forms/ScreenPointer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Between two looks at the album folder the start yields to window events for this long.
constexpr int PollIntervalMs = 50;

QString albumPath(const QString &relative)
{
    return PathRules::join(AlbumDir, relative);
}

bool installationDue()
{
    return QFileInfo(albumPath(QLatin1String(Installation::MarkerName))).isFile()
        && !QFileInfo::exists(albumPath(DBName));
}

bool shippedFilesInPlace()
{
    for (const QString &name : Installation::requiredCompletionFiles()) {
        if (!QFileInfo::exists(albumPath(name)))
            return false;
    }
    for (const QString &name : Installation::anyCompletionFiles()) {
        if (QFileInfo::exists(albumPath(name)))
            return true;
    }
    return false;
}

// Yields to window events until the installer ends or the interval has passed.
void yieldFor(QProcess &installer, int ms)
{
    QCoreApplication::processEvents();
    if (installer.state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&installer, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&installer, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

// Why an installer that has ended did not finish its work, in its own words where it gave any.
QString endedReason(QProcess &installer)
{
    if (installer.error() == QProcess::FailedToStart) {
        return QStringLiteral("the installer %1 could not be started (%2)")
            .arg(installer.program(), installer.errorString());
    }
    const QString said = QString::fromLocal8Bit(installer.readAllStandardError()).trimmed();
    if (installer.exitStatus() == QProcess::CrashExit)
        return said.isEmpty() ? QStringLiteral("the installer stopped unexpectedly") : said;
    if (installer.exitCode() != Installation::Done) {
        return said.isEmpty() ? QStringLiteral("the installer ended with code %1").arg(installer.exitCode())
                              : said;
    }
    return said.isEmpty() ? QStringLiteral("the installer ended without laying down the shipped files") : said;
}

// The line of the setup log for one line of the install list, "/" between folder and name.
QString setupLogLine(const QString &line)
{
    const QString folder = QLatin1Char('"') + AlbumDir + QLatin1Char('/');
    if (line.left(7) == QLatin1String("ACTION:"))
        return line.left(19) + folder + line.mid(19);
    return QStringLiteral("ACTION: PrivateFile: ") + folder + line;
}

// Adds the install list to the setup log and removes it. A log that cannot be written keeps
// the list, so that nothing it says is lost.
void appendInstallListToLog()
{
    QFile list(albumPath(QLatin1String(Installation::InstallListName)));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QFile log(albumPath(QLatin1String(Installation::SetupLogName)));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream in(&list);
    in.setEncoding(QStringConverter::Utf8);
    QTextStream out(&log);
    out.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd())
        out << setupLogLine(in.readLine()) << '\n';
    out.flush();
    const bool written = out.status() == QTextStream::Ok && log.error() == QFileDevice::NoError;
    log.close();
    list.close();
    if (written)
        list.remove();
}

// Copies "Normal02.cur" over the marker, through a new file renamed over it.
bool replaceMarker(QString &reason)
{
    const QString marker = albumPath(QLatin1String(Installation::MarkerName));
    const QString source = albumPath(QLatin1String(Installation::MarkerReplacementName));
    const QString part = marker + QStringLiteral(".new");
    QFile::remove(part);
    QFile copy(source);
    if (!copy.copy(part)) {
        reason = QStringLiteral("%1 could not be copied over %2 (%3)")
                     .arg(QLatin1String(Installation::MarkerReplacementName),
                          QLatin1String(Installation::MarkerName), copy.errorString());
        return false;
    }
    if (const QString why = SafeWrite::replaceWith(part, marker); !why.isEmpty()) {
        reason = QStringLiteral("%1 could not be replaced (%2)").arg(QLatin1String(Installation::MarkerName), why);
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace

bool frmMain::InstallOnFirstRun()
{
    if (!installationDue())
        return true;

    const QDeadlineTimer deadline(Installation::timeLimitMs());
    auto installer = std::make_unique<QProcess>();
    installer->setProcessChannelMode(QProcess::SeparateChannels);
    installer->setStandardInputFile(QProcess::nullDevice());
    installer->setStandardOutputFile(QProcess::nullDevice());
    installer->start(Installation::program(), Installation::arguments(AlbumDir));

    QCoreApplication::processEvents();
    SetScreenBusy(true);
    QCoreApplication::processEvents();

    QString reason;
    // Until the shipped files are in place; at once when the installer ends without them.
    while (reason.isEmpty()) {
        const bool ended = installer->state() == QProcess::NotRunning;
        if (shippedFilesInPlace())
            break;
        if (ended)
            reason = endedReason(*installer);
        else if (deadline.hasExpired())
            reason = QStringLiteral("the installation did not finish within %1 seconds")
                         .arg((Installation::timeLimitMs() + 999) / 1000);
        else
            yieldFor(*installer, PollIntervalMs);
    }
    // Then until the installer has ended: it lays the databases down after the shipped files.
    while (reason.isEmpty() && installer->state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            reason = QStringLiteral("the installation did not finish within %1 seconds")
                         .arg((Installation::timeLimitMs() + 999) / 1000);
        } else {
            yieldFor(*installer, PollIntervalMs);
        }
    }
    if (reason.isEmpty() && (installer->exitStatus() != QProcess::NormalExit
                             || installer->exitCode() != Installation::Done))
        reason = endedReason(*installer);
    if (reason.isEmpty() && !QFileInfo::exists(albumPath(DBName)))
        reason = QStringLiteral("the installer ended without laying down the album database");
    if (reason.isEmpty())
        replaceMarker(reason);

    if (!reason.isEmpty()) {
        if (installer->state() != QProcess::NotRunning) {
            installer->kill();
            installer->waitForFinished(5000);
        }
        SetScreenBusy(false);
        SystemMsgBox(QStringLiteral("The album folder %1 could not be prepared for its first use:\n%2\n\n"
                                    "The program ends; the installation is tried again at the next start.")
                         .arg(AlbumDir, reason),
                     windowTitle(), 1, this);
        EndProgram();
        return false;
    }

    appendInstallListToLog();
    SetScreenBusy(false);
    FirstRunScan = true;
    return true;
}
