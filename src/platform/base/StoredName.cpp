#include "platform/base/StoredName.h"

#include <algorithm>

namespace {

// Left-to-right and right-to-left embeddings and overrides and their pop (U+202A to U+202E).
bool embeddingOrOverride(char16_t c)
{
    return c >= 0x202A && c <= 0x202E;
}

// Those, the isolates and their pop (U+2066 to U+2069), and the invisible marks that act as a
// letter of one direction (U+200E, U+200F, U+061C): a name's own text never needs them, and
// unseen they can turn what follows.
bool directionControl(char16_t c)
{
    return embeddingOrOverride(c) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Whether a name holds anything that can move text round it or in it: a right-to-left letter
// or number, or a direction control.
bool turnsText(const QString &name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = name.at(i).unicode();
        if (unit < 0x0590 && unit != 0x061C)
            continue; // nothing below Hebrew runs right to left
        if (directionControl(unit))
            return true;
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < n && name.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, name.at(++i).unicode());
        const QChar::Direction direction = QChar::direction(code);
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
            return true;
    }
    return false;
}

} // namespace

QString ShownName(const QString &stored)
{
    // A control character (a line break, a tab) would break the name's line: shown as its mark.
    QString name = stored;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = c.unicode() < 0x20 ? QChar(0x2400 + c.unicode()) : c.unicode() == 0x7F ? QChar(0x2421) : DirectionControlMark;
        else if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = QChar(0x2424);
    }
    if (!turnsText(name))
        return name;
    QString shown;
    shown.reserve(name.size() + 2);
    shown += FirstStrongIsolate;
    for (const QChar c : std::as_const(name))
        shown += directionControl(c.unicode()) ? DirectionControlMark : c;
    shown += PopDirectionalIsolate;
    return shown;
}

DisplayText ShownName(const StoredName &name)
{
    return DisplayText(ShownName(name.raw()), 0);
}

QString ShownText(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return embeddingOrOverride(c.unicode()); }))
        return text;
    // Each run of non-blank characters that holds such a control is set apart like a name, its
    // controls shown as marks; the rest stays as it is.
    QString shown;
    shown.reserve(text.size() + 8);
    const qsizetype n = text.size();
    for (qsizetype from = 0; from < n;) {
        qsizetype to = from;
        const bool blank = text.at(from).isSpace();
        while (to < n && text.at(to).isSpace() == blank)
            ++to;
        const QStringView run = QStringView(text).mid(from, to - from);
        if (!blank && std::any_of(run.cbegin(), run.cend(), [](QChar c) { return embeddingOrOverride(c.unicode()); })) {
            shown += FirstStrongIsolate;
            for (const QChar c : run)
                shown += embeddingOrOverride(c.unicode()) ? DirectionControlMark : c;
            shown += PopDirectionalIsolate;
        } else {
            shown += run;
        }
        from = to;
    }
    return shown;
}
