#pragma once

// Album, subject and screen-saver passwords are kept as salted PBKDF2-SHA256 hashes in the
// text form "pbkdf2$<iterations>$<salt hex>$<hash hex>", and checked by hashing what is typed.

#include <QString>

#include <functional>

class QObject;

namespace PasswordHash {

// Iterations given to new hashes; the count is kept in each stored text, so older hashes
// with another count still verify.
constexpr int DefaultIterations = 120000;
// The most iterations a stored hash may ask for. A stored text that claims more is damaged (or
// made to freeze the program): it is never run, and matches no password.
constexpr int MaxIterations = 1000000;

QString hash(const QString &password, int iterations = DefaultIterations);
// True when the text has the stored hash form (rather than a password kept as typed).
bool isHash(const QString &stored);
// True when the text is written as a stored hash ("pbkdf2$..."), whole or damaged: such a text
// is never taken for a password kept as typed.
bool hasHashForm(const QString &stored);
// Hashes typed with the stored text's salt and count and compares in constant time.
bool verify(const QString &typed, const QString &stored);

} // namespace PasswordHash

// Whether the typed text is the password of a stored value (a hash, or, in a database that
// could not be rewritten yet, the password as it was once typed). An empty stored value
// protects nothing and matches nothing; nor does a damaged hash.
bool PasswordMatches(const QString &typed, const QString &stored);

// Checks typed against stored as PasswordMatches does, on a worker of its own: a stored hash
// may ask for up to MaxIterations, which holds a thread for seconds, never the window's. done
// gets the verdict on the window's thread while receiver (an object of that thread) lives;
// checks sent one after another are answered in turn. False when it could not be sent (the
// program ending): done is not called.
bool CheckPasswordAside(QObject *receiver, const QString &typed, const QString &stored,
                        std::function<void(bool matches)> done);
