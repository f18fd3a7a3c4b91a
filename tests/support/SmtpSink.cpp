/*
 * Plays a small SMTP server on the local machine that spools each message to a file, and parses
 * such a file back into its parts. Each connection gets a Session whose state decides how the next
 * line is read: as a command, as a step of a login or as message text. m_fault makes the server
 * refuse, delay, fall silent or drop the connection at a chosen point. ReadMail() works on the
 * spooled file alone and undoes the header, file name and body encodings, so the two halves share
 * only the file.
 */
#include "SmtpSink.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QTcpSocket>

#include <memory>

// The dialogue of one connection. The socket is not owned here: it deletes itself once
// disconnected, and the session goes with the handler that holds it.
struct SmtpSink::Session
{
    QTcpSocket *socket = nullptr;
    enum State { Command, AuthPlain, AuthUser, AuthPassword, Data } state = Command;
    QString user;
    Received mail;
    std::unique_ptr<QFile> file;
};

SmtpSink::SmtpSink(const QString &spoolFolder, QObject *parent)
    : QObject(parent)
    , m_spool(spoolFolder)
{
    QDir().mkpath(spoolFolder);
    connect(&m_server, &QTcpServer::newConnection, this, &SmtpSink::accept);
}

bool SmtpSink::listen()
{
    // Port 0 lets the system pick a free port, so address() is of use only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString SmtpSink::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void SmtpSink::accept()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto session = std::make_shared<Session>();
        session->socket = socket;
        // Both are connected before the silent case leaves the loop body, so a connection that is
        // never answered is still cleaned up and reported when it closes.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::disconnected, this, &SmtpSink::connectionClosed);
        if (m_fault == Silent) {
            emit sittingOnReply();
            continue; // holds the connection and never answers
        }
        const auto reply = [socket](const QByteArray &line) { socket->write(line + "\r\n"); };
        reply("220 sink.test ESMTP");
        // The handler's copy of the shared pointer keeps the session alive between reads; it is
        // freed when the socket, and with it this connection, is destroyed.
        connect(socket, &QTcpSocket::readyRead, this, [this, session, reply] {
            QTcpSocket *socket = session->socket;
            const auto loginReply = [this, socket, reply] {
                if (m_fault == RefuseLoginLate) {
                    QPointer<QTcpSocket> later(socket);
                    // The refusal is written later from the event loop, so this handler returns at
                    // once. With the socket as context the timer's call is dropped if the client
                    // hangs up and the socket is deleted first.
                    QTimer::singleShot(m_replyDelay, socket, [later] {
                        if (later)
                            later->write("535 5.7.8 Authentication credentials invalid\r\n");
                    });
                    return;
                }
                reply(m_fault == RefuseLogin ? "535 5.7.8 Authentication credentials invalid"
                                             : "235 2.7.0 Authentication successful");
            };
            // Data arrives in arbitrary chunks: several lines may wait at once, and half a line
            // stays in the socket's buffer until the rest has come.
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine();
                // Checked before any command, so that a message line reading "QUIT" is stored as
                // text and does not end the session.
                if (session->state == Session::Data) {
                    if (line == ".\r\n" || line == ".\n") {
                        session->file->close();
                        // Back to commands before the fault is looked at, so the client may go on
                        // after a refusal or a missing reply.
                        session->state = Session::Command;
                        if (m_fault == SilentAfterData) {
                            emit sittingOnReply();
                            continue; // sits on its reply
                        } else if (m_fault == RefuseMessage) {
                            reply("552 5.3.4 Message size exceeds fixed maximum message size");
                        } else {
                            // Only an accepted message gets here; a refused or unanswered one
                            // leaves its file in the spool but no entry in m_received.
                            m_received.append(session->mail);
                            reply("250 2.0.0 Ok: queued as 1");
                        }
                        continue;
                    }
                    // The first line of the message cuts the connection, before it is written.
                    // abort() closes at once without sending what is still buffered, and the
                    // socket must not be read after it.
                    if (m_fault == DropInData) {
                        socket->abort();
                        return;
                    }
                    // A sender doubles a leading dot so that the line is not taken for the end
                    // mark; "..x" is stored as ".x".
                    if (line.startsWith(".."))
                        line.remove(0, 1);
                    session->file->write(line);
                    continue;
                }
                const QByteArray text = line.trimmed();
                const QByteArray upper = text.toUpper();
                // The credentials may follow the command on its line or come on the next one,
                // after the 334 reply; in the first case the 11 characters of "AUTH PLAIN " are
                // cut off.
                if (session->state == Session::AuthPlain || upper.startsWith("AUTH PLAIN ")) {
                    const QByteArray encoded = session->state == Session::AuthPlain ? text : text.mid(11);
                    session->state = Session::Command;
                    // Decoded, the text is identity, user and password with zero bytes between: an
                    // empty identity, "ann" and "pw" split into "", "ann", "pw", hence the indexes
                    // 1 and 2. value() gives an empty text where a field is missing.
                    const QList<QByteArray> parts = QByteArray::fromBase64(encoded).split('\0');
                    m_users << QString::fromUtf8(parts.value(1));
                    m_passwords << QString::fromUtf8(parts.value(2));
                    loginReply();
                } else if (session->state == Session::AuthUser) {
                    session->user = QString::fromUtf8(QByteArray::fromBase64(text));
                    session->state = Session::AuthPassword;
                    reply("334 UGFzc3dvcmQ6");
                } else if (session->state == Session::AuthPassword) {
                    session->state = Session::Command;
                    // User and password are noted together before the answer, so refused logins
                    // are listed too and the two lists keep the same length.
                    m_users << session->user;
                    m_passwords << QString::fromUtf8(QByteArray::fromBase64(text));
                    loginReply();
                } else if (upper.startsWith("EHLO")) {
                    // A hyphen after the code says that more lines follow; the last line has a
                    // space there, and the client waits for it.
                    reply("250-sink.test");
                    reply("250-AUTH PLAIN LOGIN");
                    reply("250 8BITMIME");
                } else if (upper.startsWith("HELO")) {
                    reply("250 sink.test");
                } else if (upper == "AUTH PLAIN") {
                    session->state = Session::AuthPlain;
                    reply("334 ");
                } else if (upper.startsWith("AUTH LOGIN")) {
                    session->state = Session::AuthUser;
                    reply("334 VXNlcm5hbWU6");
                } else if (upper.startsWith("MAIL FROM:")) {
                    session->mail = Received();
                    session->mail.from = QString::fromUtf8(text.mid(10)).remove(QLatin1Char('<')).remove(QLatin1Char('>')).section(QLatin1Char(' '), 0, 0);
                    reply("250 2.1.0 Ok");
                } else if (upper.startsWith("RCPT TO:")) {
                    if (m_fault == RefuseLongly) {
                        // The reply is over 1000 characters long, to show what the client does
                        // with a very long error text.
                        reply("550 5.7.1 <" + text.mid(8) + ">: Rejected by policy " + QByteArray(1000, 'x') + " end of reply");
                    } else if (m_fault == RefuseRecipient) {
                        reply("550 5.1.1 <" + text.mid(8) + ">: Recipient address rejected: User unknown");
                    } else {
                        session->mail.recipients << QString::fromUtf8(text.mid(8)).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
                        reply("250 2.1.5 Ok");
                    }
                } else if (upper == "DATA") {
                    // The number grows with each DATA command, accepted or not, so no two messages
                    // of one sink share a file.
                    session->mail.file = QDir(m_spool).filePath(QStringLiteral("mail%1.eml").arg(++m_count));
                    session->file = std::make_unique<QFile>(session->mail.file);
                    session->file->open(QIODevice::WriteOnly);
                    session->state = Session::Data;
                    reply("354 End data with <CR><LF>.<CR><LF>");
                } else if (upper == "QUIT") {
                    reply("221 2.0.0 Bye");
                    socket->disconnectFromHost();
                } else if (upper == "RSET" || upper == "NOOP") {
                    reply("250 2.0.0 Ok");
                } else {
                    reply("502 5.5.2 Error: command not recognized");
                }
            }
        });
    }
}

// ---- reading a message back -----------------------------------------------------------------

namespace {

// Replaces one encoded word after the other until none is left: "=?UTF-8?B?SGk=?= you" becomes "Hi
// you". Only UTF-8 words in base64 are matched; others stay as they stand.
QString decodeWords(const QByteArray &value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="), QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(value);
    QRegularExpressionMatch match;
    while ((match = word.match(text)).hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(),
                     QString::fromUtf8(QByteArray::fromBase64(match.captured(1).toLatin1())));
    return text;
}

// Turns "=C3=A9" into the two bytes C3 A9 and drops "=" at a line end, which only wraps a long
// line. An "=" followed by anything that is no hex number is kept as it is.
QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() + 1) {
            if (in.mid(i + 1, 2) == "\r\n") {
                i += 2;
                continue;
            }
            bool ok = false;
            const int value = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 2;
                continue;
            }
        }
        out.append(in[i]);
    }
    return out;
}

// Splits headers from body at the first empty line; header names folded to lower case.
void splitPart(const QByteArray &part, QList<QPair<QByteArray, QByteArray>> &headers, QByteArray &body)
{
    // Without an empty line the whole part counts as headers and the body is empty.
    const qsizetype end = part.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? part : part.left(end);
    body = end < 0 ? QByteArray() : part.mid(end + 4);
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
        // An indented line continues the header before it and is added without its indent:
        // "multipart/mixed;" followed by a line with " boundary=x" becomes
        // "multipart/mixed;boundary=x".
        if ((clean.startsWith(' ') || clean.startsWith('\t')) && !headers.isEmpty()) {
            headers.last().second += clean.trimmed();
            continue;
        }
        const qsizetype colon = clean.indexOf(':');
        // Only the first colon divides, so a time such as 10:20 stays whole in the value; lines
        // without a name before a colon are skipped.
        if (colon > 0)
            headers.append({clean.left(colon).toLower(), clean.mid(colon + 1).trimmed()});
    }
}

// Takes the first header of that name. The stored names are lower case, so name must be too; a
// missing header and an empty one look alike.
QByteArray headerOf(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &header : headers) {
        if (header.first == name)
            return header.second;
    }
    return QByteArray();
}

// The parameters of a header value (name -> value, names lower case, quotes taken off), split
// at ";" outside quotes.
QMap<QByteArray, QByteArray> headerParameters(const QByteArray &disposition)
{
    // Parameters split at ";" outside quotes.
    QMap<QByteArray, QByteArray> parameters;
    QList<QByteArray> items;
    QByteArray item;
    bool quoted = false;
    for (qsizetype i = 0; i < disposition.size(); ++i) {
        const char c = disposition.at(i);
        // Inside quotes a backslash makes the next character plain text, so an escaped quote
        // neither ends the quoted text nor loses its place in the value.
        if (quoted && c == '\\' && i + 1 < disposition.size()) {
            item += disposition.at(++i);
            continue;
        }
        // The quote itself stays in the item, to be taken off below. For attachment;
        // filename="a;b.jpg" the items are "attachment", skipped for want of an "=", and the file
        // name with its semicolon whole.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            items.append(item);
            item.clear();
            continue;
        }
        item += c;
    }
    items.append(item);
    for (const QByteArray &entry : std::as_const(items)) {
        const qsizetype equals = entry.indexOf('=');
        if (equals < 0)
            continue;
        QByteArray value = entry.mid(equals + 1).trimmed();
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        parameters.insert(entry.left(equals).trimmed().toLower(), value);
    }
    return parameters;
}

// charset'language'text: the text after the second quote.
QByteArray afterLanguage(const QByteArray &value)
{
    // UTF-8''b%C3%A9.jpg gives b%C3%A9.jpg, still percent-encoded; a value without two quotes
    // comes back unchanged.
    const qsizetype first = value.indexOf('\'');
    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    return second < 0 ? value : value.mid(second + 1);
}

// The RFC 2231 continuations of a file name, each decoded by itself.
QList<QByteArray> nameContinuations(const QByteArray &disposition)
{
    const QMap<QByteArray, QByteArray> parameters = headerParameters(disposition);
    QList<QByteArray> pieces;
    // Pieces are numbered from 0 and the first missing number ends the list, so a plain filename
    // gives an empty one. A trailing "*" marks a percent-encoded piece, and only piece 0 carries
    // the charset.
    for (int i = 0;; ++i) {
        const QByteArray key = "filename*" + QByteArray::number(i);
        if (parameters.contains(key + '*'))
            pieces << QByteArray::fromPercentEncoding(i == 0 ? afterLanguage(parameters.value(key + '*'))
                                                             : parameters.value(key + '*'));
        else if (parameters.contains(key))
            pieces << parameters.value(key);
        else
            return pieces;
    }
}

// The file name of a Content-Disposition value: filename="..." (encoded words decoded), or the
// RFC 2231 forms filename*=charset''%XX... and filename*0*=..., filename*1*=...; null without one.
QString dispositionFileName(const QByteArray &disposition)
{
    const QMap<QByteArray, QByteArray> parameters = headerParameters(disposition);
    // The forms are tried in order: the encoded single value, then the numbered pieces, and the
    // plain filename last.
    if (parameters.contains("filename*"))
        return QString::fromUtf8(QByteArray::fromPercentEncoding(afterLanguage(parameters.value("filename*"))));
    if (parameters.contains("filename*0*") || parameters.contains("filename*0")) {
        // Joined as bytes and read as UTF-8 only at the end, since a character may be cut between
        // pieces: %C3 in one and %A9 in the next make one letter.
        QByteArray joined;
        for (int i = 0;; ++i) {
            const QByteArray key = "filename*" + QByteArray::number(i);
            if (parameters.contains(key + '*')) {
                QByteArray piece = parameters.value(key + '*');
                if (i == 0)
                    piece = afterLanguage(piece);
                joined += QByteArray::fromPercentEncoding(piece);
            } else if (parameters.contains(key)) {
                joined += parameters.value(key);
            } else {
                break;
            }
        }
        return QString::fromUtf8(joined);
    }
    if (parameters.contains("filename"))
        return decodeWords(parameters.value("filename"));
    return QString();
}

} // namespace

// Reads the top headers first, then walks the parts from one boundary marker to the next. A file
// that cannot be opened gives an empty result, and a message without a boundary only its headers.
MailParts ReadMail(const QString &path)
{
    MailParts mail;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return mail;
    const QByteArray all = file.readAll();
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    splitPart(all, headers, body);
    mail.subject = decodeWords(headerOf(headers, "subject"));
    mail.to = QString::fromUtf8(headerOf(headers, "to"));
    mail.cc = QString::fromUtf8(headerOf(headers, "cc"));
    mail.from = QString::fromUtf8(headerOf(headers, "from"));
    mail.date = QString::fromUtf8(headerOf(headers, "date"));
    mail.messageId = QString::fromUtf8(headerOf(headers, "message-id"));
    for (const auto &header : std::as_const(headers))
        mail.headerNames << QString::fromLatin1(header.first);
    const QByteArray type = headerOf(headers, "content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return mail;
    QByteArray boundary = type.mid(at + 9);
    // For "abc" in quotes the closing quote is at index 4, so 3 characters are taken from index 1.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray marker = "--" + boundary;
    qsizetype from = body.indexOf(marker);
    while (from >= 0) {
        from += marker.size();
        // Two hyphens right after the marker make it the closing one.
        if (body.mid(from, 2) == "--")
            break;
        from += 2; // CR LF
        // The line break before a marker belongs to the marker, so it is searched along with it
        // and stays out of the content. A part with no marker after it is not reported.
        qsizetype next = body.indexOf("\r\n" + marker, from);
        if (next < 0)
            break;
        QList<QPair<QByteArray, QByteArray>> partHeaders;
        QByteArray content;
        splitPart(body.mid(from, next - from), partHeaders, content);
        const QByteArray encoding = headerOf(partHeaders, "content-transfer-encoding").toLower();
        QByteArray decoded = encoding == "base64" ? QByteArray::fromBase64(content)
                             : encoding == "quoted-printable" ? decodeQuotedPrintable(content)
                                                              : content;
        for (const auto &header : std::as_const(partHeaders))
            mail.partHeaderNames << QString::fromLatin1(header.first);
        const QByteArray disposition = headerOf(partHeaders, "content-disposition");
        const QString name = dispositionFileName(disposition);
        // A null name means the part is no attachment; its content is taken as the message text,
        // and a later part of this kind replaces an earlier one.
        if (!name.isNull()) {
            mail.names << name;
            mail.nameContinuations << nameContinuations(disposition);
            const QMap<QByteArray, QByteArray> typeParameters = headerParameters(headerOf(partHeaders, "content-type"));
            // A null text stands in for a missing name, so that names, nameContinuations,
            // typeNames, types and files keep one entry per attachment at the same index.
            mail.typeNames << (typeParameters.contains("name") ? decodeWords(typeParameters.value("name")) : QString());
            mail.types << QString::fromLatin1(headerOf(partHeaders, "content-type").split(';').first().trimmed().toLower());
            mail.files << decoded;
        } else {
            mail.text = QString::fromUtf8(decoded);
        }
        // Steps over the line break, so that from stands on the next marker as the loop expects.
        from = next + 2;
    }
    return mail;
}
