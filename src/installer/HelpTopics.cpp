/*
 * Reads the help source in one pass: an "@" line opens a topic, the lines after it gather in a
 * buffer, and finish() moves that buffer into the topic at the next header or at the end. Sorting
 * waits until everything has parsed. After a failure the list may hold the topics read so far, so
 * the return value decides whether it can be used.
 */
#include "installer/HelpTopics.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Drops blank lines at both ends only, keeping those between paragraphs, and empties the buffer
// for the next topic.
void finish(HelpTopic &topic, QStringList &lines)
{
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    topic.text = lines.join(QLatin1Char('\n'));
    lines.clear();
}

} // namespace

bool ParseHelpTopics(const QString &source, QList<HelpTopic> &topics, QString &reason)
{
    // Five digits at most cannot overflow toInt(), and the lazy title leaves out trailing blanks:
    // "@12  Albums " gives 12 and "Albums".
    static const QRegularExpression header(QStringLiteral("^@(\\d{1,5})[ \\t]+(\\S.*?)\\s*$"));
    topics.clear();
    QSet<int> seen;
    QStringList lines;
    bool inTopic = false;
    int lineNo = 0;
    for (const QString &raw : source.split(QLatin1Char('\n'))) {
        ++lineNo;
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Skipped inside a topic too, but already counted, so reported line numbers match the
        // source.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('@'))) {
            const QRegularExpressionMatch m = header.match(line);
            if (!m.hasMatch()) {
                reason = QStringLiteral("Line %1: a topic needs a number and a title").arg(lineNo);
                return false;
            }
            const int number = m.captured(1).toInt();
            // The number is stored as a qint16, while five digits could reach 99999.
            if (number < 1 || number > 32767) {
                reason = QStringLiteral("Line %1: topic number %2 is out of range").arg(lineNo).arg(number);
                return false;
            }
            if (seen.contains(number)) {
                reason = QStringLiteral("Line %1: topic %2 is given twice").arg(lineNo).arg(number);
                return false;
            }
            seen.insert(number);
            // The buffer still belongs to the previous topic and must be handed over before
            // append() changes what last() means.
            if (inTopic)
                finish(topics.last(), lines);
            topics.append({qint16(number), m.captured(2), {}});
            inTopic = true;
            continue;
        }
        if (!inTopic) {
            if (!line.trimmed().isEmpty()) {
                reason = QStringLiteral("Line %1: text before the first topic").arg(lineNo);
                return false;
            }
            continue;
        }
        lines.append(line);
    }
    if (inTopic)
        finish(topics.last(), lines);
    std::sort(topics.begin(), topics.end(),
              [](const HelpTopic &a, const HelpTopic &b) { return a.number < b.number; });
    return true;
}
