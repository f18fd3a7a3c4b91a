#pragma once

// A mail server on 127.0.0.1 for tests: speaks enough SMTP (EHLO, AUTH PLAIN and LOGIN, MAIL,
// RCPT, DATA, QUIT) to take a mail, and writes each message to a file of its own in a folder,
// never keeping it in memory. A fault makes it refuse the login, a recipient or the message,
// drop the connection in DATA, or say nothing at all; a long refusal refuses the recipient with
// a reply line of over 1,000 characters.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

class SmtpSink : public QObject
{
    Q_OBJECT

public:
    // RefuseLoginLate refuses the login after replyDelay (as servers that slow down guessing
    // do); SilentAfterData takes the message and never answers its end.
    enum Fault { NoFault, RefuseLogin, RefuseRecipient, RefuseMessage, DropInData, Silent, RefuseLongly,
                 RefuseLoginLate, SilentAfterData };

    struct Received
    {
        QString from;
        QStringList recipients;
        QString file; // the message as it arrived (dot-stuffing undone)
    };

    explicit SmtpSink(const QString &spoolFolder, QObject *parent = nullptr);
    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString address() const; // "127.0.0.1:<port>"

    void setFault(Fault fault) { m_fault = fault; }
    void setReplyDelay(int ms) { m_replyDelay = ms; }
    const QList<Received> &received() const { return m_received; }
    // Logins offered, as "user" and "password".
    QStringList users() const { return m_users; }
    QStringList passwords() const { return m_passwords; }

signals:
    // A client's connection has ended (the client closed or cut it).
    void connectionClosed();
    // The sink has begun to sit on a reply it will never give (Silent, SilentAfterData).
    void sittingOnReply();

private:
    struct Session;
    void accept();

    QString m_spool;
    QTcpServer m_server;
    Fault m_fault = NoFault;
    int m_replyDelay = 0;
    QList<Received> m_received;
    QStringList m_users;
    QStringList m_passwords;
    int m_count = 0;
};

// A MIME message read back: its headers, the text part and each attachment decoded.
struct MailParts
{
    QString subject; // decoded
    QString to;
    QString cc;
    QString from;
    QString date;
    QString messageId;
    QStringList headerNames; // every header of the message, lower case, in order
    QString text;    // decoded text part
    QStringList names; // each attachment's file name, decoded (quoted, RFC 2231 or encoded words)
    // Each attachment's RFC 2231 continuations (filename*0*, filename*1*, ...), each decoded by
    // itself to its bytes, as a reader that takes them one at a time does; empty when the name
    // is not in pieces.
    QList<QList<QByteArray>> nameContinuations;
    QStringList typeNames; // each attachment's name= of its Content-Type, decoded; null without one
    QStringList types;
    QStringList partHeaderNames; // every header of every part, lower case // each attachment's media type ("image/jpeg"), without parameters
    QList<QByteArray> files;
};
MailParts ReadMail(const QString &file);
