#pragma once

// Holds the sources of a tree to showing names as they stand: every label is made as a
// PlainLabel (never a QLabel itself, nor a class of its own on QLabel), no text format is set to
// Qt's automatic mode or rich text, Qt's message, input and progress boxes get their texts through
// the plain-text helpers, a tool tip is a literal or goes through PlainToolTip, and rich text is
// never turned into plain text without a document of ours (which loads nothing). The helpers'
// own file (src/platform/forms/PlainText.*) is where Qt's classes are met directly.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that break it, as "src/x/File.cpp:12: <what>".
QStringList PlainTextFaults(const QString &root);
