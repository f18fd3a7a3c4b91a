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
#include "platform/base/InsideFolder.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/forms/ScreenPointer.h"
#include "runtime/ShowMsg.h"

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
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Between two looks at the album folder the start yields to window events for this long.
constexpr int PollIntervalMs = 50;

QString albumPath(const QString &relative)
{
    return PathRules::join(AlbumDir, relative);
}

// Anything at the name, a link whether or not it leads anywhere: such a name is someone's.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool installationDue()
{
    return QFileInfo(albumPath(QLatin1String(Installation::MarkerName))).isFile() && !present(albumPath(DBName));
}

// A database name that is a link leading nowhere: the album cannot be opened, and no new
// album is laid down in its place. The message naming it, or empty.
QString danglingDatabaseLink()
{
    for (const QString &name : {DBName, QString::fromLatin1(Installation::HelpDatabaseName)}) {
        const QString path = albumPath(name);
        const QFileInfo info(path);
        if (info.isSymLink() && !info.exists()) {
            return QStringLiteral("The database %1 is a link to %2, which does not exist, so the album cannot be "
                                  "opened. The link was left as it is: put the database back where the link points, "
                                  "or move the link away to start a new album in this folder.")
                .arg(path, info.symLinkTarget());
        }
    }
    return QString();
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
// the list, so that nothing it says is lost. Both are opened without following a link (the
// album folder may have come from someone else): a link in their place is named, and nothing is
// read or written through it. Empty text, or the message.
QString appendInstallListToLog()
{
    QString why;
    const InsideFolder folder = InsideFolder::open(AlbumDir, false, why);
    if (!folder.isValid())
        return why;
    const QString listName = QLatin1String(Installation::InstallListName);
    if (folder.kindOf(listName) == InsideFolder::Kind::Missing)
        return QString();
    QFile list;
    const int listFd = folder.openFile(listName, O_RDONLY, why);
    if (listFd < 0 || !list.open(listFd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        if (listFd >= 0)
            ::close(listFd);
        return QStringLiteral("The list of installed items was not added to the setup log: %1").arg(why);
    }
    QFile log;
    const int logFd = folder.openFile(QLatin1String(Installation::SetupLogName), O_WRONLY | O_APPEND | O_CREAT, why);
    if (logFd < 0 || !log.open(logFd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                               QFileDevice::AutoCloseHandle)) {
        if (logFd >= 0)
            ::close(logFd);
        return QStringLiteral("The list of installed items stays in %1: %2").arg(folder.pathOf(listName), why);
    }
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
        folder.removeFile(listName);
    return QString();
}

// Copies "Normal02.cur" over the marker, through a new file renamed over it. The cursor is read
// without following a link, and a link in the marker's place is replaced, never written through.
bool replaceMarker(QString &reason)
{
    const QString marker = albumPath(QLatin1String(Installation::MarkerName));
    const QString sourceName = QLatin1String(Installation::MarkerReplacementName);
    QString why;
    const InsideFolder folder = InsideFolder::open(AlbumDir, false, why);
    const int fd = folder.isValid() ? folder.openFile(sourceName, O_RDONLY, why) : -1;
    QFile source;
    if (fd < 0 || !source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        reason = QStringLiteral("%1 could not be copied over %2 (%3)")
                     .arg(sourceName, QLatin1String(Installation::MarkerName), why);
        return false;
    }
    // A cursor file is small; anything far larger is no cursor of ours.
    constexpr qint64 MostBytes = 1 << 20;
    const QByteArray bytes = source.read(MostBytes + 1);
    if (bytes.size() > MostBytes) {
        reason = QStringLiteral("%1 is too large to be the installer's cursor file").arg(folder.pathOf(sourceName));
        return false;
    }
    if (const QString failed = SafeWrite::writeWhole(marker, bytes); !failed.isEmpty()) {
        reason = QStringLiteral("%1 could not be replaced (%2)").arg(QLatin1String(Installation::MarkerName), failed);
        return false;
    }
    return true;
}

} // namespace

bool frmMain::InstallOnFirstRun()
{
    if (const QString dangling = danglingDatabaseLink(); !dangling.isEmpty()) {
        SystemMsgBox(dangling, windowTitle(), 1, this);
        EndProgram();
        return false;
    }
    if (!installationDue())
        return true;

    const QDeadlineTimer deadline(Installation::timeLimitMs());
    auto installer = std::make_unique<QProcess>();
    installer->setProcessChannelMode(QProcess::SeparateChannels);
    installer->setStandardInputFile(QProcess::nullDevice());
    installer->setStandardOutputFile(QProcess::nullDevice());
    installer->start(Installation::program(), Installation::arguments(AlbumDir));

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

    const QString logged = appendInstallListToLog();
    SetScreenBusy(false);
    if (!logged.isEmpty())
        ShowMsg(logged, MsgOkOnly, this);
    FirstRunScan = true;
    return true;
}
