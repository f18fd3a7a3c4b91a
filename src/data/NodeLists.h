#pragma once

// Helpers of the node lookups and lists that other routines may share.

#include <QByteArray>
#include <QString>

struct sqlite3;

// The plain text of stored notes (Qt rich text): tags, the head and style blocks dropped,
// entities decoded, a line break at each block or line-break tag. Text that is not rich
// text comes back as it is. Works on the stored UTF-8 bytes, cheap enough for every row.
QByteArray NotesPlainTextUtf8(const QByteArray &stored);
QString NotesPlainText(const QString &stored);

// The one rule by which every search text (the navigator's tests, the lists' SQL tests)
// ignores letter case and the form a letter came in: both sides composed (NFC), lower-cased,
// fully upper-cased, then case-folded, so "Straße" contains "STRASSE" and "Ko" with a combining
// diaeresis and "ln" contains "KÖLN".
QString SearchFold(const QString &text);
// Whether needle occurs in text under that rule.
bool ContainsNoCase(const QString &text, const QString &needle);

// Registers the SQL functions the search lists use on one connection:
//   mn_contains(text, needle)  1 when needle occurs in text, case ignored (NULL text: 0)
//   mn_notes_text(notes)       the plain text of stored notes
//   mn_fold(text)              the text folded by SearchFold (NULL stays NULL), so that
//                              mn_fold(a) LIKE mn_fold(b) ignores the case of every letter
// OpenSearchList does this for the album database itself; others may call it directly.
void RegisterListFunctions(sqlite3 *db);
// Makes sure the album database's connection has them (once per connection).
class Database;
void EnsureListFunctions(Database &db);
