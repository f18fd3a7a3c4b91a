#include "platform/devices/MailDelivery.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLibrary>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <memory>
#include <type_traits>

namespace MailDelivery {

QStringList splitAddresses(const QString &list)
{
    QStringList result;
    for (const QString &entry : list.split(QLatin1Char(';'))) {
        const QString address = entry.trimmed();
        if (!address.isEmpty())
            result.append(address);
    }
    return result;
}

bool isPlainAddress(const QString &address)
{
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')) || address.count(QLatin1Char('@')) != 1)
        return false;
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || QStringLiteral(":?<>,").contains(c))
            return false;
    }
    return true;
}

QString firstUnplainAddress(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (!isPlainAddress(address))
            return address;
    }
    return QString();
}

// ---- the desktop's mail program ------------------------------------------------------------

QStringList mailProgramArguments(const Message &message)
{
    QStringList arguments{QStringLiteral("--utf8")};
    // xdg-email refuses an option whose text is empty.
    if (!message.subject.isEmpty())
        arguments << QStringLiteral("--subject") << message.subject;
    if (!message.body.isEmpty())
        arguments << QStringLiteral("--body") << message.body;
    for (const QString &file : message.attachments)
        arguments << QStringLiteral("--attach") << file;
    // Checked plain addresses: none starts with "-" or reads as a mailto message.
    arguments << message.recipients;
    return arguments;
}

int sendWithMailProgram(const Message &message)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return MailProgramNotStarted;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, mailProgramArguments(message));
    if (!process.waitForStarted(-1))
        return MailProgramNotStarted;
    // xdg-email returns once the mail program has the message (or has failed).
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return MailProgramNotStarted;
    switch (process.exitCode()) {
    case 0:
        return 0;
    case 4:
        return MailProgramFailed;
    default:
        return MailProgramOtherBase + process.exitCode();
    }
}

// ---- SMTP -------------------------------------------------------------------------------------

SmtpServer parseServer(const QString &text)
{
    SmtpServer server;
    QString rest = text.trimmed();
    bool implicitTls = false;
    if (rest.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        implicitTls = true;
        rest = rest.mid(8);
    } else if (rest.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    }
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    QString host = rest;
    int port = implicitTls ? 465 : 25;
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0 && !rest.endsWith(QLatin1Char(']')) && rest.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        port = rest.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return server;
        host = rest.left(colon);
    }
    if (host.isEmpty())
        return server;
    // A host name of letters, digits, "-" and "."; no room for a path, user or option.
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return server;
    }
    server.host = host;
    server.port = port;
    const QHostAddress address(host);
    server.loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                      || (!address.isNull() && address.isLoopback());
    server.url = QStringLiteral("%1://%2:%3").arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host).arg(port);
    server.valid = true;
    return server;
}

namespace {

// libcurl is loaded when a mail first goes out over SMTP, not with the program: it and the
// libraries it brings along (TLS, Kerberos, PKCS #11) would otherwise be loaded and relocated at
// every start, before the first picture shows.
struct CurlApi
{
    bool loaded = false;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL *(*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL *) = nullptr;
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...) = nullptr;
    const char *(*easy_strerror)(CURLcode) = nullptr;
    curl_slist *(*slist_append)(curl_slist *, const char *) = nullptr;
    void (*slist_free_all)(curl_slist *) = nullptr;
    curl_mime *(*mime_init)(CURL *) = nullptr;
    curl_mimepart *(*mime_addpart)(curl_mime *) = nullptr;
    CURLcode (*mime_data)(curl_mimepart *, const char *, size_t) = nullptr;
    CURLcode (*mime_type)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_encoder)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_filedata)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_filename)(curl_mimepart *, const char *) = nullptr;
    CURLcode (*mime_headers)(curl_mimepart *, curl_slist *, int) = nullptr;
    void (*mime_free)(curl_mime *) = nullptr;
    CURLM *(*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multi_perform)(CURLM *, int *) = nullptr;
    CURLMsg *(*multi_info_read)(CURLM *, int *) = nullptr;
    CURLMcode (*multi_poll)(CURLM *, curl_waitfd[], unsigned int, int, int *) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM *) = nullptr;

    CurlApi()
    {
        // Never unloaded: its global state lives until the program ends.
        static QLibrary library(QStringLiteral("curl"), 4);
        if (!library.load())
            return;
        bool all = true;
        const auto take = [&all](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            all = all && function;
        };
        take(global_init, "curl_global_init");
        take(global_cleanup, "curl_global_cleanup");
        take(easy_init, "curl_easy_init");
        take(easy_cleanup, "curl_easy_cleanup");
        take(easy_setopt, "curl_easy_setopt");
        take(easy_getinfo, "curl_easy_getinfo");
        take(easy_strerror, "curl_easy_strerror");
        take(slist_append, "curl_slist_append");
        take(slist_free_all, "curl_slist_free_all");
        take(mime_init, "curl_mime_init");
        take(mime_addpart, "curl_mime_addpart");
        take(mime_data, "curl_mime_data");
        take(mime_type, "curl_mime_type");
        take(mime_encoder, "curl_mime_encoder");
        take(mime_filedata, "curl_mime_filedata");
        take(mime_filename, "curl_mime_filename");
        take(mime_headers, "curl_mime_headers");
        take(mime_free, "curl_mime_free");
        take(multi_init, "curl_multi_init");
        take(multi_add_handle, "curl_multi_add_handle");
        take(multi_perform, "curl_multi_perform");
        take(multi_info_read, "curl_multi_info_read");
        take(multi_poll, "curl_multi_poll");
        take(multi_remove_handle, "curl_multi_remove_handle");
        take(multi_cleanup, "curl_multi_cleanup");
        loaded = all && global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
    ~CurlApi()
    {
        if (loaded)
            global_cleanup();
    }
};

// The library, loaded and set up once; loaded is false when it is not installed.
const CurlApi &curlApi()
{
    static const CurlApi api;
    return api;
}

struct Transfer
{
    const std::atomic_bool *cancel = nullptr;
    QByteArray lastReply; // the server's last reply line
    QByteArray refusal;   // its last refusal (4xx, 5xx), which says why a mail failed
    QByteArray refusedCommand; // the command it refused (the client may say QUIT after)
    // The last command sent (its first word, upper case), and how far the message went out:
    // what a server that stops answering or cuts the connection had been asked last.
    QByteArray lastCommand;
    bool messageStarted = false; // the server said to go ahead with the message (354)
    std::atomic<curl_off_t> sent{0};
    std::atomic<curl_off_t> toSend{0};
    // The connection's socket while curl has it open, so that a cancel can cut it even while
    // curl waits inside a step of its own (the wait for the reply to a message's end).
    std::mutex socketLock;
    curl_socket_t socket = CURL_SOCKET_BAD;
};

curl_socket_t onOpenSocket(void *data, curlsocktype, struct curl_sockaddr *address)
{
    auto *transfer = static_cast<Transfer *>(data);
    const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD)
        return fd;
    const std::lock_guard<std::mutex> lock(transfer->socketLock);
    transfer->socket = fd;
    return fd;
}

int onCloseSocket(void *data, curl_socket_t fd)
{
    auto *transfer = static_cast<Transfer *>(data);
    {
        const std::lock_guard<std::mutex> lock(transfer->socketLock);
        if (transfer->socket == fd)
            transfer->socket = CURL_SOCKET_BAD;
    }
    return ::close(fd);
}

// Cuts the connection once the cancel flag is set: the socket is shut down (never closed here,
// so its number cannot meanwhile belong to another file), and whatever curl waits on ends.
class CancelWatch
{
public:
    explicit CancelWatch(Transfer &transfer)
        : m_thread([this, &transfer] {
            std::unique_lock<std::mutex> lock(m_lock);
            while (!m_finished) {
                if (transfer.cancel->load()) {
                    const std::lock_guard<std::mutex> socket(transfer.socketLock);
                    if (transfer.socket != CURL_SOCKET_BAD)
                        ::shutdown(transfer.socket, SHUT_RDWR);
                    return;
                }
                m_wake.wait_for(lock, std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~CancelWatch()
    {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_finished = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread; // last: starts once the rest is made
};

int onProgress(void *data, curl_off_t, curl_off_t, curl_off_t toSend, curl_off_t sent)
{
    auto *transfer = static_cast<Transfer *>(data);
    transfer->toSend = toSend;
    transfer->sent = sent;
    return transfer->cancel->load() ? 1 : 0;
}

int onDebug(CURL *, curl_infotype type, char *text, size_t size, void *data)
{
    auto *transfer = static_cast<Transfer *>(data);
    if (type == CURLINFO_HEADER_IN) {
        const QByteArray line = QByteArray(text, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            transfer->lastReply = line;
        if (line.startsWith('4') || line.startsWith('5')) {
            transfer->refusal = line;
            transfer->refusedCommand = transfer->lastCommand;
        }
        if (line.startsWith("354") && transfer->lastCommand == "DATA")
            transfer->messageStarted = true;
    } else if (type == CURLINFO_HEADER_OUT) {
        // A command line: only a known verb is kept. The lines of a login that follow AUTH
        // carry the name and password, and count as the login.
        static const QByteArrayList verbs{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT",
                                          "DATA", "QUIT", "RSET", "NOOP"};
        const QByteArray line = QByteArray(text, qsizetype(size)).trimmed();
        const qsizetype blank = line.indexOf(' ');
        const QByteArray verb = (blank < 0 ? line : line.left(blank)).toUpper();
        if (!line.isEmpty()) {
            transfer->lastCommand = verbs.contains(verb) ? verb : QByteArray("AUTH");
            transfer->messageStarted = false;
        }
    }
    return 0;
}

// An SMTP command in words: the greeting, the login, the sender, a recipient; any other, itself.
QString commandInWords(const QByteArray &command)
{
    if (command == "EHLO" || command == "HELO")
        return QStringLiteral("the greeting (%1)").arg(QString::fromLatin1(command));
    if (command == "AUTH")
        return QStringLiteral("the login (AUTH)");
    if (command == "MAIL")
        return QStringLiteral("the sender (MAIL FROM)");
    if (command == "RCPT")
        return QStringLiteral("a recipient (RCPT TO)");
    return QString::fromLatin1(command);
}

// The step after which the server went silent or cut the connection, in words.
QString stepReached(const Transfer &transfer)
{
    const QByteArray &command = transfer.lastCommand;
    if (command.isEmpty())
        return transfer.lastReply.isEmpty() ? QStringLiteral("the connection was made, before its greeting")
                                            : QStringLiteral("its greeting");
    if (command == "DATA" && transfer.messageStarted) {
        const curl_off_t total = transfer.toSend.load();
        if (total > 0 && transfer.sent.load() < total)
            return QStringLiteral("DATA, while the message was being sent");
        return QStringLiteral("DATA, once the whole message was sent (no reply to its end)");
    }
    // DATA before the go-ahead, STARTTLS, QUIT and the rest: the command itself.
    return commandInWords(command);
}

// What the server refused, in words, by the step it answered.
QString refusedStep(const Transfer &transfer)
{
    const QByteArray &command = transfer.refusedCommand;
    if (command.isEmpty())
        return QStringLiteral("the connection");
    if (command == "DATA")
        return QStringLiteral("the message (DATA)");
    return commandInWords(command);
}

// An RFC 2047 word for a header text that is not plain ASCII.
QByteArray encodedWord(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    bool plain = true;
    for (const char c : utf8) {
        if (uchar(c) >= 0x7f || uchar(c) < 0x20)
            plain = false;
    }
    if (plain)
        return utf8;
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

struct SlistDeleter
{
    void operator()(curl_slist *list) const { curlApi().slist_free_all(list); }
};
struct EasyDeleter
{
    void operator()(CURL *curl) const { curlApi().easy_cleanup(curl); }
};
struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curlApi().mime_free(mime); }
};

// How often a waiting transfer looks at the cancel flag.
constexpr int CancelLookMs = 100;

struct MultiDeleter
{
    void operator()(CURLM *multi) const { curlApi().multi_cleanup(multi); }
};

// Runs the transfer, looking at the cancel flag every tenth of a second whatever curl waits for
// (a server sitting on its reply included): a cancel ends it at once, and the connection is
// dropped. The server must be reached within connectSeconds; after that every reply has the
// reply limit, however long the steps before sending take (a server may take its time to refuse
// a login).
CURLcode performCancellable(CURL *c, const std::atomic_bool &cancel, int connectSeconds, bool &cancelled)
{
    std::unique_ptr<CURLM, MultiDeleter> multi(curlApi().multi_init());
    if (!multi || curlApi().multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    QElapsedTimer clock;
    clock.start();
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curlApi().multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_SEND_ERROR;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg *message = curlApi().multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
            break;
        }
        if (cancel.load()) {
            cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_off_t connected = 0;
        curlApi().easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
        if (connected == 0 && clock.elapsed() > qint64(connectSeconds) * 1000) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curlApi().multi_poll(multi.get(), nullptr, 0, CancelLookMs, nullptr);
    }
    curlApi().multi_remove_handle(multi.get(), c);
    return result;
}

curl_slist *append(curl_slist *list, const QByteArray &text)
{
    curl_slist *grown = curlApi().slist_append(list, text.constData());
    return grown ? grown : list;
}

} // namespace

namespace {

// A name that goes into a header as it stands, between quotes: short printable ASCII without
// quote or backslash.
bool plainName(const QByteArray &utf8)
{
    if (utf8.isEmpty() || utf8.size() > 60)
        return false;
    for (const char c : utf8) {
        if (uchar(c) < 0x20 || uchar(c) >= 0x7f || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// The name's characters, each as its UTF-8 bytes, in pieces that are never cut inside a
// character and, where it can be, not between a letter and its marks either: a piece is one
// letter with its marks, or one code point of a letter whose marks would not fit in `most`
// bytes.
QList<QByteArray> characterPieces(const QString &name, qsizetype most)
{
    QList<QByteArray> pieces;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, name);
    qsizetype from = 0;
    for (qsizetype to = letters.toNextBoundary(); to > 0; to = letters.toNextBoundary()) {
        const QString letter = name.mid(from, to - from);
        from = to;
        const QByteArray bytes = letter.toUtf8();
        if (bytes.size() <= most) {
            pieces << bytes;
            continue;
        }
        for (qsizetype i = 0; i < letter.size(); ++i) {
            const qsizetype width = letter.at(i).isHighSurrogate() && i + 1 < letter.size() ? 2 : 1;
            pieces << letter.mid(i, width).toUtf8();
            i += width - 1;
        }
    }
    return pieces;
}

// Pieces joined into runs of at most `most` bytes each (a piece longer than that alone), after
// `encode` made each piece what the run holds.
template<typename Encode>
QList<QByteArray> runsOf(const QList<QByteArray> &pieces, qsizetype most, Encode encode)
{
    QList<QByteArray> runs;
    QByteArray run;
    for (const QByteArray &piece : pieces) {
        const QByteArray encoded = encode(piece);
        if (!run.isEmpty() && run.size() + encoded.size() > most) {
            runs << run;
            run.clear();
        }
        run += encoded;
    }
    if (!run.isEmpty())
        runs << run;
    return runs;
}

} // namespace

QByteArray attachmentDisposition(const QString &fileName)
{
    const QByteArray utf8 = fileName.toUtf8();
    if (plainName(utf8))
        return "Content-Disposition: attachment; filename=\"" + utf8 + '"';
    // Characters other than RFC 2231's attribute characters as %XX, in pieces of at most 60
    // characters each on a folded line of its own. A piece holds whole characters, so a reader
    // that decodes the pieces one by one still reads UTF-8.
    const QList<QByteArray> pieces = runsOf(characterPieces(fileName, 20), 60, [](const QByteArray &character) {
        return character.toPercentEncoding("!#$&+^`|");
    });
    QByteArray header = "Content-Disposition: attachment";
    if (pieces.size() == 1) {
        header += ";\r\n filename*=UTF-8''" + pieces.constFirst();
        return header;
    }
    for (qsizetype i = 0; i < pieces.size(); ++i)
        header += ";\r\n filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces.at(i);
    return header;
}

QByteArray attachmentContentType(const QString &type, const QString &fileName)
{
    const QByteArray utf8 = fileName.toUtf8();
    if (plainName(utf8))
        return type.toUtf8() + "; name=\"" + utf8 + '"';
    // RFC 2047 encoded words of whole characters, at most 45 bytes each (a word of 72
    // characters), each on a folded line of its own.
    const QList<QByteArray> words = runsOf(characterPieces(fileName, 45), 45, [](const QByteArray &character) {
        return character;
    });
    QByteArray value;
    for (const QByteArray &word : words)
        value += (value.isEmpty() ? "" : "\r\n ") + ("=?UTF-8?B?" + word.toBase64() + "?=");
    return type.toUtf8() + ";\r\n name=\"" + value + '"';
}

QString shortLine(const QString &text, int most)
{
    QString line;
    line.reserve(std::min<qsizetype>(text.size(), most + 1));
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                             || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        line += control ? QChar(QLatin1Char(' ')) : c;
    }
    line = line.simplified();
    if (line.size() > most) {
        line.truncate(most - 1);
        if (line.back().isHighSurrogate())
            line.chop(1);
        line += QChar(0x2026); // ...
    }
    return line;
}

QString attachmentType(const QString &file)
{
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(file);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    // The desktop's names with "x-" have a registered one beside them for some kinds
    // ("audio/x-wav" is "audio/wav"): that is the one a receiver knows best.
    const QString name = type.name();
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (name.mid(slash + 1).startsWith(QLatin1String("x-"))) {
        const QString plain = name.left(slash + 1) + name.mid(slash + 3);
        if (type.aliases().contains(plain))
            return plain;
    }
    return name;
}

QString newMessageId(const QString &from)
{
    const qsizetype at = from.lastIndexOf(QLatin1Char('@'));
    QString domain = at >= 0 ? from.mid(at + 1).trimmed() : QString();
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    return QStringLiteral("<%1.%2@%3>")
        .arg(QUuid::createUuid().toString(QUuid::Id128))
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(domain);
}

SmtpResult sendSmtp(const Message &message, const SmtpServer &server, const QString &login,
                    const QString &password, const SmtpLimits &limits, const std::atomic_bool &cancel)
{
    SmtpResult result;
    if (!server.valid) {
        result.error = QStringLiteral("The mail server is not valid.");
        return result;
    }
    if (!curlApi().loaded) {
        result.error = QStringLiteral("The mail cannot be sent over SMTP: the curl library (libcurl4) is not installed.");
        return result;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curlApi().easy_init());
    if (!curl) {
        result.error = QStringLiteral("The mail transfer could not be prepared.");
        return result;
    }
    CURL *c = curl.get();
    Transfer transfer;
    transfer.cancel = &cancel;
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray url = server.url.toUtf8();
    curlApi().easy_setopt(c, CURLOPT_URL, url.constData());
    curlApi().easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Passwords and mail travel encrypted; only a server on this machine may go without.
    curlApi().easy_setopt(c, CURLOPT_USE_SSL, long(server.loopback ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The server is reached within connectSeconds (performCancellable); curl's own limit on
    // its connection phase, which takes in the greeting, the hello, TLS and the login, leaves
    // each of those steps its reply limit.
    curlApi().easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(limits.connectSeconds + 5 * limits.replySeconds));
    curlApi().easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(limits.replySeconds));
    curlApi().easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curlApi().easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(limits.replySeconds));
    curlApi().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curlApi().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curlApi().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curlApi().easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curlApi().easy_setopt(c, CURLOPT_VERBOSE, 1L); // the debug hook keeps the server's replies
    curlApi().easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
    curlApi().easy_setopt(c, CURLOPT_DEBUGDATA, &transfer);
    curlApi().easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curlApi().easy_setopt(c, CURLOPT_OPENSOCKETDATA, &transfer);
    curlApi().easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curlApi().easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &transfer);

    const QByteArray user = login.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (!user.isEmpty()) {
        curlApi().easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curlApi().easy_setopt(c, CURLOPT_PASSWORD, secret.constData());
    }

    const QByteArray from = "<" + message.from.toUtf8() + ">";
    curlApi().easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    for (const QString &to : message.recipients + message.copies)
        recipients.reset(append(recipients.release(), "<" + to.toUtf8() + ">"));
    curlApi().easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    const QString date = QDateTime::currentDateTime().toString(Qt::RFC2822Date);
    headers.reset(append(headers.release(), "Date: " + date.toUtf8()));
    headers.reset(append(headers.release(), "Message-ID: " + newMessageId(message.from).toUtf8()));
    headers.reset(append(headers.release(), "From: " + message.from.toUtf8()));
    headers.reset(append(headers.release(), "To: " + message.recipients.join(QStringLiteral(", ")).toUtf8()));
    if (!message.copies.isEmpty())
        headers.reset(append(headers.release(), "Cc: " + message.copies.join(QStringLiteral(", ")).toUtf8()));
    headers.reset(append(headers.release(), "Subject: " + encodedWord(message.subject)));
    curlApi().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curlApi().mime_init(c));
    curl_mimepart *text = curlApi().mime_addpart(mime.get());
    const QByteArray body = message.body.toUtf8();
    curlApi().mime_data(text, body.constData(), size_t(body.size()));
    curlApi().mime_type(text, "text/plain; charset=UTF-8");
    curlApi().mime_encoder(text, "quoted-printable");
    for (const QString &file : message.attachments) {
        curl_mimepart *part = curlApi().mime_addpart(mime.get());
        // Read from disk while it is sent, never whole into memory.
        const QByteArray path = QFile::encodeName(file);
        if (curlApi().mime_filedata(part, path.constData()) != CURLE_OK) {
            result.error = QStringLiteral("The file %1 cannot be attached.").arg(file);
            return result;
        }
        // The file's name goes only into the disposition made here, encoded: curl would quote it
        // as it stands, line breaks included.
        curlApi().mime_filename(part, nullptr);
        std::unique_ptr<curl_slist, SlistDeleter> partHeaders(
            append(nullptr, attachmentDisposition(QFileInfo(file).fileName())));
        if (!partHeaders || curlApi().mime_headers(part, partHeaders.get(), 1) != CURLE_OK) {
            result.error = QStringLiteral("The file %1 cannot be attached.").arg(file);
            return result;
        }
        partHeaders.release(); // the part owns the list now
        // The name once more in the media type, for readers that know no RFC 2231.
        const QByteArray type = attachmentContentType(attachmentType(file), QFileInfo(file).fileName());
        curlApi().mime_type(part, type.constData());
        curlApi().mime_encoder(part, "base64");
    }
    curlApi().easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    bool cancelled = false;
    CURLcode code = CURLE_OK;
    {
        const CancelWatch watch(transfer);
        code = performCancellable(c, cancel, limits.connectSeconds, cancelled);
    }
    // A transfer cut by the watch ends in a connection error: it was the cancel.
    if (code != CURLE_OK && cancel.load())
        cancelled = true;
    if (code == CURLE_OK && !cancelled) {
        result.sent = true;
        return result;
    }
    result.cancelled = cancelled || code == CURLE_ABORTED_BY_CALLBACK;
    result.loginRefused = code == CURLE_LOGIN_DENIED;
    QString error = QString::fromUtf8(errorText).trimmed();
    if (error.isEmpty())
        error = QString::fromUtf8(curlApi().easy_strerror(code));
    curl_off_t connectedAt = 0;
    curlApi().easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectedAt);
    const bool reached = connectedAt > 0 || !transfer.lastReply.isEmpty();
    const QString host = shortLine(server.host, 80);
    if (code == CURLE_OPERATION_TIMEDOUT && !reached) {
        error = QStringLiteral("The mail server %1 could not be reached within %2 seconds.").arg(host).arg(limits.connectSeconds);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // Silence is no refusal: the server's last words (a go-ahead, say) are not shown as one.
        error = QStringLiteral("The mail server %1 stopped answering after %2: no reply within %3.")
                    .arg(host, stepReached(transfer),
                         limits.replySeconds == 1 ? QStringLiteral("1 second")
                                                  : QStringLiteral("%1 seconds").arg(limits.replySeconds));
    } else if (transfer.refusal.isEmpty() && reached
               && (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING
                   || code == CURLE_PARTIAL_FILE)) {
        error = QStringLiteral("The mail server %1 closed the connection after %2.").arg(host, stepReached(transfer));
    }
    if (result.loginRefused)
        error = QStringLiteral("The mail server refused the login name or password.");
    if (result.cancelled) {
        const curl_off_t total = transfer.toSend.load();
        result.mayHaveArrived = transfer.lastCommand == "DATA" && transfer.messageStarted
                                && (total <= 0 || transfer.sent.load() >= total);
        error = result.mayHaveArrived
            ? QStringLiteral("The mail was cancelled after the whole message had gone to the server %1, before it "
                             "answered: the server may already have it. Sending it again may deliver it twice.")
                  .arg(host)
            : QStringLiteral("The mail was not sent: cancelled.");
    }
    // A refusal leads with what was refused, in words; the server's own words follow as the
    // detail (the library's summary of it, "RCPT failed: 550", says nothing more).
    if (!transfer.refusal.isEmpty() && !result.cancelled && !result.loginRefused)
        error = QStringLiteral("The mail server %1 refused %2.").arg(host, refusedStep(transfer));
    error = shortLine(error);
    // Only a refusal says why the server would not take the mail; any other last reply (a
    // greeting, a go-ahead) would read as one.
    if (!transfer.refusal.isEmpty() && !result.cancelled)
        error += QStringLiteral("\nThe server said: ") + shortLine(QString::fromUtf8(transfer.refusal));
    result.error = error;
    return result;
}

} // namespace MailDelivery
