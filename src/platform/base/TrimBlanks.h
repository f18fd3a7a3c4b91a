#pragma once

// Trimming as the program always trimmed its texts: blanks (spaces) only, so tabs, line ends
// and other white space at the ends stay.

#include <QString>

QString TrimBlanks(const QString &text);
