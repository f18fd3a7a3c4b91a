#pragma once

// Delivering one mail with its attachments: handed to the desktop's mail program through
// xdg-email, or sent straight to a mail server over SMTP. Recipients reach neither route
// unchecked: each must be a plain address, so that no text becomes an option of xdg-email, a
// whole mailto message or a header of its own.

#include <QString>
#include <QStringList>

#include <atomic>

namespace MailDelivery {

struct Message
{
    QString from;           // SMTP route only
    QStringList recipients; // plain addresses, in order (the To header)
    QStringList copies;     // plain addresses of the Cc header (SMTP route only)
    QString subject;
    QString body;           // lines end with CR LF
    QStringList attachments; // absolute paths
};

// Entries of a ";" list, trimmed, empty ones skipped.
QStringList splitAddresses(const QString &list);
// One "@", no blank, control character, ":", "?", "<", ">" or ",", no leading "-".
bool isPlainAddress(const QString &address);
// The first entry that is no plain address; empty when every one is.
QString firstUnplainAddress(const QStringList &addresses);

// ---- the desktop's mail program ------------------------------------------------------------

// Results of sendWithMailProgram besides 0 (handed over).
inline constexpr int MailProgramFailed = 32002;  // the mail program failed (worth one more try)
inline constexpr int MailProgramNotStarted = 32001; // xdg-email missing or crashed
inline constexpr int MailProgramOtherBase = 32010;  // + xdg-email's own exit code (1, 2, 3, 5)

// The arguments given to xdg-email for the message (subject and body left out when empty).
QStringList mailProgramArguments(const Message &message);
// Runs xdg-email (found on PATH) without a shell and waits for it.
int sendWithMailProgram(const Message &message);

// ---- SMTP -------------------------------------------------------------------------------------

struct SmtpServer
{
    QString url;    // smtp://host:port or smtps://host:port
    QString host;
    int port = 0;
    bool loopback = false; // TLS is required to any other server
    bool valid = false;
};

// "host", "host:port" or "smtps://host:port" (also "smtp://host:port"); port 25, or 465 for smtps.
SmtpServer parseServer(const QString &text);

struct SmtpLimits
{
    int connectSeconds = 20;
    int replySeconds = 60; // a server silent this long, or a transfer stalled this long, fails
};

struct SmtpResult
{
    bool sent = false;
    bool loginRefused = false;
    bool cancelled = false;
    QString error;        // what went wrong, with the server's last reply when there was one
};

// The Content-Disposition header line of an attachment with that file name: "attachment" and
// the name quoted when it is short plain ASCII, else encoded as RFC 2231 says (UTF-8,
// percent-encoded, in numbered pieces on folded lines). No line break of the name gets through.
// The pieces hold whole characters (a letter and its marks together where they fit).
QByteArray attachmentDisposition(const QString &fileName);
// The media type of an attachment with its file name as the parameter name=, for readers that
// know no RFC 2231: quoted as it stands when it is short plain ASCII, else as RFC 2047 encoded
// words of whole characters on folded lines.
QByteArray attachmentContentType(const QString &type, const QString &fileName);
// A text from elsewhere (a server's reply) as one short line: line breaks and other control
// characters become blanks, runs of blanks one, and what passes `most` characters is cut ("...").
QString shortLine(const QString &text, int most = 160);

// The media type an attachment is sent as, from its name and content ("image/jpeg",
// "audio/wav"); "application/octet-stream" when nothing better is known.
QString attachmentType(const QString &file);
// A new Message-ID for a mail from that address: "<unique@domain of the address>".
QString newMessageId(const QString &from);

// Sends the message in one MIME mail (Date, Message-ID, From, To, Cc, Subject), to every address
// of To and Cc, attachments streamed from disk. Blocks; run it off the user-interface thread.
// cancel is read while it runs.
SmtpResult sendSmtp(const Message &message, const SmtpServer &server, const QString &login,
                    const QString &password, const SmtpLimits &limits, const std::atomic_bool &cancel);

} // namespace MailDelivery
