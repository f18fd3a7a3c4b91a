#include "data/NodeKey.h"

#include "data/TextsAndPaths.h"

#include <cmath>
#include <limits>

namespace {

// The leading decimal number of a text (leading blanks skipped, an optional sign and
// fraction), 0 when the text does not begin with one, rounded to the nearest 32-bit integer
// (halves to even) and kept within its range.
qint32 valueOf(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        double scale = 0.1;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            value += (text.at(i).unicode() - '0') * scale;
            scale /= 10;
            ++i;
        }
    }
    if (negative)
        value = -value;
    value = std::nearbyint(value); // the default rounding mode rounds halves to even
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

} // namespace

void ParseNodeKey(const QString &tag, NodeKey &key)
{
    key.Level = LeftText(tag, 1);
    const qsizetype p1 = tag.indexOf(QLatin1Char('/'));
    if (p1 < 0) {
        key.AlbumID = valueOf(tag.mid(1));
        key.SubjectID = -1;
        key.PhotoID = -1;
        return;
    }
    key.AlbumID = valueOf(tag.mid(1, p1 - 1));
    const qsizetype p2 = tag.indexOf(QLatin1Char('/'), p1 + 1);
    if (p2 < 0) {
        key.SubjectID = valueOf(tag.mid(p1 + 1));
        key.PhotoID = -1;
        return;
    }
    key.SubjectID = valueOf(tag.mid(p1 + 1, p2 - p1 - 1));
    const qsizetype p3 = tag.indexOf(QLatin1Char('/'), p2 + 1);
    if (p3 < 0) {
        // Not a tag form of ours; read what is there and leave PathID as the caller set it.
        key.PhotoID = valueOf(tag.mid(p2 + 1));
        return;
    }
    key.PhotoID = valueOf(tag.mid(p2 + 1, p3 - p2 - 1));
    key.PathID = valueOf(tag.mid(p3 + 1));
}
