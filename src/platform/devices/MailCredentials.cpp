#include "platform/devices/MailCredentials.h"
#include "platform/base/SessionBus.h"

#include <QDataStream>
#include <QEventLoop>
#include <QHash>
#include <QIODevice>
#include <QTimer>

#include <atomic>

#include <qt6keychain/keychain.h>

namespace MailCredentials {

namespace {

QHash<QString, Login> &sessionLogins()
{
    static QHash<QString, Login> logins;
    return logins;
}

std::atomic_int g_answerLimitMs{DefaultAnswerLimitMs};
bool g_keyringSilent = false; // the keyring did not answer in this run

bool keyringReachable()
{
    // Without a session bus no keyring can answer; asking would only wait for a time-out. One
    // that did not answer once in this run is not asked again.
    return SessionBusGiven() && !g_keyringSilent;
}

// Runs a keychain job to its end, or until the keyring has not answered within the limit;
// true when it succeeded. data, when given, gets what a read found. The job deletes itself once
// it ends: one the keyring never answers is left to it, the window's wait gone long before.
bool runJob(QKeychain::Job *job, QByteArray *data = nullptr)
{
    job->setAutoDelete(true);
    QEventLoop loop;
    bool ended = false;
    bool ok = false;
    // The loop is the connection's context: an answer after the wait reaches nothing here.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        ended = true;
        ok = done->error() == QKeychain::NoError;
        if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done); read && data)
            *data = read->binaryData();
        loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer); // never before the limit
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    limit.start(g_answerLimitMs.load());
    if (!ended)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended)
        g_keyringSilent = true;
    return ok;
}

} // namespace

int answerLimitMs()
{
    return g_answerLimitMs.load();
}

void setAnswerLimitMs(int ms)
{
    g_answerLimitMs.store(ms > 0 ? ms : DefaultAnswerLimitMs);
    g_keyringSilent = false;
}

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
    login.keyringSilent = g_keyringSilent;
    if (!keyringReachable())
        return login;
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(server);
    QByteArray data;
    const bool read = runJob(job, &data);
    login.keyringSilent = g_keyringSilent;
    if (!read)
        return login;
    QDataStream in(data);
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
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(server);
    job->setBinaryData(data);
    // Never the plain-text fallback into a settings file.
    job->setInsecureFallback(false);
    return runJob(job);
}

void forget(const QString &server)
{
    sessionLogins().remove(server);
    if (!keyringReachable())
        return;
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setKey(server);
    runJob(job);
}

} // namespace MailCredentials
