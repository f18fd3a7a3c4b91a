#pragma once

// An unlocked desktop keyring of the test's own, in a temporary home, on the session bus the
// test program was started with (one of its own: dbus-run-session). Started by the test and
// ended by its process id when this is destroyed; the bus outlives the program.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SessionKeyring
{
public:
    explicit SessionKeyring(const QByteArray &busAddress);
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring &) = delete;
    SessionKeyring &operator=(const SessionKeyring &) = delete;

    bool running() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Stops the keyring where it stands (it answers nothing until let go) or lets it go on.
    bool hold(bool held);

private:
    QTemporaryDir m_home;
    qint64 m_keyringPid = 0;
    QString m_error;
};
