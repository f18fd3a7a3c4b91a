#pragma once

// The help topics as they are kept in the program's sources: a topic starts with a line
// "@<number> <title>", the lines up to the next topic are its rich text, and lines starting
// with "#" are comments.

#include <QList>
#include <QString>

struct HelpTopic
{
    qint16 number = 0;
    QString title;
    QString text;
};

// The topics in number order; false with a reason when the text is not well formed
// (a line before the first topic, a bad or repeated number, a topic without a title).
bool ParseHelpTopics(const QString &source, QList<HelpTopic> &topics, QString &reason);
