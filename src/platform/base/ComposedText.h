#pragma once

// One normal form for every text that is stored, compared or searched: composed (Unicode NFC).
// "Köln" typed on a keyboard is one letter "ö"; the same name read from a vCard, a CSV file or
// a folder made on another system may come as "o" followed by a combining diaeresis. Both look
// alike and must be one name: stored alike, found by the same search, equal in a comparison.
// File names and paths are never changed: they must go on naming the files on disk.

#include <QString>

// The text in its composed form (NFC). A text that is composed already comes back as it is.
QString ComposedText(const QString &text);
