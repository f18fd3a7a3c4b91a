/*
 * Turns passwords into self-describing texts and checks typed ones against them. The salt and
 * iteration count are stored beside the hash, so a check can repeat the same derivation without
 * outside settings. Parsing goes through one strict function, and a text it refuses is never
 * derived. PasswordMatches chooses between hash and plain comparison, and CheckPasswordAside runs
 * that same decision on a worker shared by all checks.
 */
#include "platform/base/PasswordHash.h"

#include "platform/base/SerialWorker.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <memory>

namespace {

const QString Prefix = QStringLiteral("pbkdf2");
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, HashBytes);
}

// Capitals are refused, as are an empty text and an odd number of digits, which would not make
// whole bytes.
bool isLowerHex(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return !text.isEmpty() && text.size() % 2 == 0;
}

struct Parts
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Fills parts only when the whole text is in order. The salt may have any whole number of bytes,
// but the hash needs exactly 64 digits for its 32 bytes.
bool split(const QString &stored, Parts &parts)
{
    const QStringList fields = stored.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields.at(0) != Prefix)
        return false;
    bool ok = false;
    const int iterations = fields.at(1).toInt(&ok);
    // Checked before any derivation: a count of 1000001 is turned down here and costs no time.
    if (!ok || iterations < 1 || iterations > PasswordHash::MaxIterations)
        return false;
    if (!isLowerHex(fields.at(2)) || !isLowerHex(fields.at(3)) || fields.at(3).size() != 2 * HashBytes)
        return false;
    parts.iterations = iterations;
    // The digits had to be checked first, because fromHex() skips characters that are not hex
    // instead of failing.
    parts.salt = QByteArray::fromHex(fields.at(2).toLatin1());
    parts.hash = QByteArray::fromHex(fields.at(3).toLatin1());
    return true;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered over all bytes without stopping at the first, so the time taken
    // does not show how many leading bytes agree.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

namespace PasswordHash {

QString hash(const QString &password, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // Filled as 32-bit numbers, 16 / 4 = 4 of them, from the system's random source. SaltBytes
    // must stay a multiple of four, or the last bytes would remain unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          SaltBytes / int(sizeof(quint32)));
    const QByteArray key = derive(password, salt, iterations);
    return Prefix + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toHex()) + QLatin1Char('$') + QString::fromLatin1(key.toHex());
}

bool isHash(const QString &stored)
{
    Parts parts;
    return split(stored, parts);
}

bool hasHashForm(const QString &stored)
{
    return stored.startsWith(Prefix + QLatin1Char('$'));
}

bool verify(const QString &typed, const QString &stored)
{
    Parts parts;
    if (!split(stored, parts))
        return false;
    return sameBytes(derive(typed, parts.salt, parts.iterations), parts.hash);
}

} // namespace PasswordHash

bool PasswordMatches(const QString &typed, const QString &stored)
{
    if (stored.isEmpty())
        return false;
    // The form is tested before the plain comparison: otherwise typing a damaged hash text itself
    // would match it.
    if (PasswordHash::hasHashForm(stored))
        return PasswordHash::verify(typed, stored);
    return typed == stored;
}

namespace {

// The checks' worker, made at the first check and ended with the application object (the
// check under way is waited for then, the others dropped).
std::unique_ptr<SerialWorker> &checkWorker()
{
    static std::unique_ptr<SerialWorker> worker;
    return worker;
}

void endCheckWorker()
{
    checkWorker().reset();
}

} // namespace

bool CheckPasswordAside(QObject *receiver, const QString &typed, const QString &stored,
                        std::function<void(bool matches)> done)
{
    if (!QCoreApplication::instance() || !receiver)
        return false;
    std::unique_ptr<SerialWorker> &worker = checkWorker();
    if (!worker) {
        worker = std::make_unique<SerialWorker>(QStringLiteral("password check"));
        // Registered along with the worker, so the worker's end comes while the application object
        // is being destroyed, not later with the static variables.
        qAddPostRoutine(endCheckWorker);
    }
    // The job holds its own copies of both texts, so the caller's strings may go away before the
    // check runs.
    return worker->submit<bool>(
        receiver, [typed, stored] { return PasswordMatches(typed, stored); }, std::move(done));
}
