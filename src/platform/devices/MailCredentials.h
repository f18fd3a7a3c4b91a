#pragma once

// The login for a mail server: kept in the desktop's keyring under the server's name, never in
// the settings file. Without a keyring (no session bus, or none answering in time) it is held for
// this run only.

#include <QString>

namespace MailCredentials {

struct Login
{
    QString user;
    QString password;
    bool found = false;
    bool keyringSilent = false; // the keyring did not answer in time (in this run, once)
};

// How long a keyring question waits for its answer (the window's events run meanwhile, its input
// waits). A keyring that does not answer in time is not asked again in this run: what is kept
// is then held for this run only. Long enough for the user to unlock the keyring when it asks.
inline constexpr int DefaultAnswerLimitMs = 60000;
int answerLimitMs();
void setAnswerLimitMs(int ms); // tests; 0 or below puts the default back (and asks the keyring again)

// The login kept for the server (this run's first, then the keyring).
Login find(const QString &server);
// Keeps it for the server; true when the keyring holds it, false when only this run does.
bool keep(const QString &server, const QString &user, const QString &password);
// Forgets it everywhere (a refused login).
void forget(const QString &server);

// Lets go of what this run holds, as at the program's end (the keyring keeps its own).
void dropHeld();

// The keyring's service name under which the logins are kept.
QString serviceName();

} // namespace MailCredentials
