#pragma once

// A tree node's tag parsed into its ids. Tags: "C0/0", "A<album>", "S<album>/<subject>",
// "P<album>/<subject>/<photo>/<path>" and the cell form "P<album>/<subject>/<photo>/".

#include <QString>

struct NodeKey
{
    QString Level;       // "C", "A", "S", "P"; empty for an empty tag
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    qint32 PhotoID = 0;
    qint32 PathID = 0;
};

// Splits a tag into key; PathID is written only by the four-number forms.
void ParseNodeKey(const QString &tag, NodeKey &key);
