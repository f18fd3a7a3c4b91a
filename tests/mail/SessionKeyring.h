#pragma once

// A session bus and an unlocked desktop keyring of the test's own, in a temporary home: started
// by the test, reachable through DBUS_SESSION_BUS_ADDRESS while it lives, and both ended by
// their process ids when it is destroyed.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SessionKeyring
{
public:
    SessionKeyring();
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring &) = delete;
    SessionKeyring &operator=(const SessionKeyring &) = delete;

    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    qint64 m_keyringPid = 0;
    QString m_error;
    QByteArray m_oldAddress;
};
