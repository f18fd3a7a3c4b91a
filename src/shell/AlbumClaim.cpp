#include "shell/AlbumClaim.h"

#include "runtime/Global.h"
#include "platform/base/FileLock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <map>
#include <memory>

namespace {

constexpr int ConnectWaitMs = 1000;
constexpr int AnswerWaitMs = 2000;
const QByteArray Request = "front\n";
const QByteArray Answer = "done\n";

struct Held
{
    std::unique_ptr<FileLock> lock;
    QPointer<QLocalServer> server;
};

std::map<QString, Held> &heldFolders()
{
    static std::map<QString, Held> held;
    return held;
}

std::function<void()> &bringToFront()
{
    static std::function<void()> routine;
    return routine;
}

void bringMainWindowToFront()
{
    QWidget *window = MainForm;
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// The running program's address, the same for every start of this user on this folder.
QString serverName(const QString &folder)
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QByteArray key = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha1).toHex().left(20);
    return dir + QStringLiteral("/Mnemora82-") + QString::fromLatin1(key);
}

// Answers later starts on this folder until the exit begins.
QLocalServer *answerLaterStarts(const QString &folder)
{
    auto *server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(folder);
    // A socket left by a program that was killed: the folder's lock is ours, so it is nobody's.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        delete server;
        return nullptr;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                // A request is one short line; anything longer is no request of ours.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > Request.size())
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(Request.size() + 1);
                if (line == Request) {
                    if (bringToFront())
                        bringToFront()();
                    else
                        bringMainWindowToFront();
                    socket->write(Answer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return server;
}

// Asks the program holding folder to come to the front; true when it said it did.
bool askRunningProgram(const QString &folder)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(folder));
    if (!socket.waitForConnected(ConnectWaitMs))
        return false;
    socket.write(Request);
    if (!socket.waitForBytesWritten(ConnectWaitMs))
        return false;
    QByteArray reply;
    while (reply.size() < Answer.size() && socket.waitForReadyRead(AnswerWaitMs))
        reply += socket.read(Answer.size() - reply.size());
    return reply == Answer;
}

} // namespace

AlbumClaim ClaimAlbumFolder(const QString &folder, QString &message)
{
    const QString key = QDir::cleanPath(QDir(folder).absolutePath());
    if (heldFolders().count(key))
        return AlbumClaim::Claimed;
    FileLock::Outcome outcome = FileLock::Outcome::Unavailable;
    QString why;
    std::unique_ptr<FileLock> lock = FileLock::take(QDir(key).filePath(QLatin1String(AlbumClaimFileName)),
                                                    FileLock::Mode::Exclusive, 0, true, outcome, why);
    switch (outcome) {
    case FileLock::Outcome::Taken: {
        Held &held = heldFolders()[key];
        held.lock = std::move(lock);
        held.server = answerLaterStarts(key);
        return AlbumClaim::Claimed;
    }
    case FileLock::Outcome::Unavailable:
        // No lock can be had there (a folder nobody may write): the album then opens
        // read-only, as such a folder always does.
        return AlbumClaim::Claimed;
    case FileLock::Outcome::NotAFile:
        // Something that is no file holds the lock's name (a folder, a link): nobody can hold
        // the lock, so a second album program would open the album beside this one. The
        // album counts as in use until the name is a file again.
        message = QStringLiteral("The album in %1 cannot be opened: its lock file %2 is not a regular file (it is a "
                                 "folder, a link, a device or a pipe), so this program cannot make sure that no other "
                                 "album program uses the album at the same time. This one ends. Move %2 away and "
                                 "start the program again.")
                      .arg(QDir::toNativeSeparators(key),
                           QDir::toNativeSeparators(QDir(key).filePath(QLatin1String(AlbumClaimFileName))));
        return AlbumClaim::InUse;
    case FileLock::Outcome::Busy:
        break;
    }
    if (askRunningProgram(key))
        return AlbumClaim::RaisedOther;
    message = QStringLiteral("The album in %1 is in use by another album program, which may be closing. Only one "
                             "album program at a time can use an album folder: this one ends. Start it again when "
                             "the other one has ended.")
                  .arg(QDir::toNativeSeparators(key));
    return AlbumClaim::InUse;
}

void StopAnsweringOtherStarts()
{
    for (auto &[folder, held] : heldFolders()) {
        if (held.server) {
            held.server->close();
            delete held.server.data();
        }
    }
}

void SetBringToFrontRoutine(std::function<void()> routine)
{
    bringToFront() = std::move(routine);
}
