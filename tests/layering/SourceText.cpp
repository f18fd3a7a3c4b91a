/*
 * Blanks comments and literals in C++ text with a single pass from left to right, and offers small
 * helpers that work on positions in the result. Blanking puts spaces in place and never removes a
 * character, so a position in the blanked text is the same position in the source. The argument
 * helpers count brackets and expect text from codeOnly, since a bracket inside a literal would
 * upset the count.
 */
#include "SourceText.h"

namespace {

// The text with comments blanked, and the insides of literals too when literals is set.
QString blanked(const QString &text, bool literals)
{
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The bound at n matters: a backslash as the last character of an open literal carries the end
    // one past the text.
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('R') && i + 1 < n && text[i + 1] == QLatin1Char('"')
                   && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            // A raw literal ends only at its own delimiter: R"re(a)re" closes at )re", and quotes
            // or backslashes inside mean nothing.
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            if (literals)
                blank(i + 2, end - 1);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype k = i + 1;
            // A quote left open ends with its line, unless a backslash stands last on it.
            while (k < n && text[k] != c && text[k] != QLatin1Char('\n')) {
                if (text[k] == QLatin1Char('\\'))
                    ++k;
                ++k;
            }
            if (literals)
                blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

QString codeOnly(const QString &text)
{
    return blanked(text, true);
}

QString withoutComments(const QString &text)
{
    return blanked(text, false);
}

QString argumentsAt(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        if (code[k] == QLatin1Char('('))
            ++depth;
        else if (code[k] == QLatin1Char(')') && --depth == 0)
            return code.mid(open + 1, k - open - 1);
    }
    return code.mid(open + 1);
}

QStringList splitArguments(const QString &list)
{
    QStringList out;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QChar c = list[k];
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out << list.mid(from, k - from);
            from = k + 1;
        }
    }
    // An empty or blank list gives no arguments, so f() counts as none. Pieces keep the spaces
    // around them.
    if (!list.trimmed().isEmpty())
        out << list.mid(from);
    return out;
}

int lineOf(const QString &code, qsizetype at)
{
    return int(code.left(at).count(QLatin1Char('\n'))) + 1;
}
