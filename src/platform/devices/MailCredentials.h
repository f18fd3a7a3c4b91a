#pragma once

// The login for a mail server: kept in the desktop's keyring under the server's name, never in
// the settings file. Without a keyring (no session bus, or none answering) it is held for this
// run only.

#include <QString>

namespace MailCredentials {

struct Login
{
    QString user;
    QString password;
    bool found = false;
};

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
