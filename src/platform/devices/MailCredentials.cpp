#include "platform/devices/MailCredentials.h"
#include "platform/base/SessionBus.h"

#include <QDataStream>
#include <QEventLoop>
#include <QHash>
#include <QIODevice>

#include <qt6keychain/keychain.h>

namespace MailCredentials {

namespace {

QHash<QString, Login> &sessionLogins()
{
    static QHash<QString, Login> logins;
    return logins;
}

bool keyringReachable()
{
    // Without a session bus no keyring can answer; asking would only wait for a time-out.
    return SessionBusGiven();
}

// Runs a keychain job to its end; true when it succeeded.
bool runJob(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

} // namespace

void dropHeld()
{
    for (Login &login : sessionLogins())
        login.password.fill(QLatin1Char(' '));
    sessionLogins().clear();
}

QString serviceName()
{
    return QStringLiteral("Mnemora82 mail");
}

Login find(const QString &server)
{
    const auto held = sessionLogins().constFind(server);
    if (held != sessionLogins().constEnd())
        return *held;
    Login login;
    if (!keyringReachable())
        return login;
    QKeychain::ReadPasswordJob job(serviceName());
    job.setKey(server);
    if (!runJob(job))
        return login;
    QDataStream in(job.binaryData());
    in >> login.user >> login.password;
    login.found = in.status() == QDataStream::Ok;
    if (login.found)
        sessionLogins().insert(server, login);
    return login;
}

bool keep(const QString &server, const QString &user, const QString &password)
{
    sessionLogins().insert(server, Login{user, password, true});
    if (!keyringReachable())
        return false;
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out << user << password;
    }
    QKeychain::WritePasswordJob job(serviceName());
    job.setKey(server);
    job.setBinaryData(data);
    // Never the plain-text fallback into a settings file.
    job.setInsecureFallback(false);
    return runJob(job);
}

void forget(const QString &server)
{
    sessionLogins().remove(server);
    if (!keyringReachable())
        return;
    QKeychain::DeletePasswordJob job(serviceName());
    job.setKey(server);
    runJob(job);
}

} // namespace MailCredentials
