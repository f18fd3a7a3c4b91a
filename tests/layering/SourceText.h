#pragma once

// Reading C++ sources for the checks over them: code without comments and literals, the
// arguments of a call, line numbers.

#include <QString>
#include <QStringList>

// The text with comments and the insides of string and character literals blanked (their
// quotes kept, line breaks kept), so that what is left is code.
QString codeOnly(const QString &text);

// The text with comments blanked (line breaks kept); literals stay as they are, for the SQL in
// them.
QString withoutComments(const QString &text);

// The argument list after the opening parenthesis at open, up to its closing one.
QString argumentsAt(const QString &code, qsizetype open);

// The arguments of a list, split at its top-level commas.
QStringList splitArguments(const QString &list);

// The line (from 1) of a place in the text.
int lineOf(const QString &code, qsizetype at);
