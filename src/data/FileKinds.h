#pragma once

// The kind of an album file, decided by its upper-case extension alone (as FileExtOf gives it).

#include <QString>
#include <QStringList>

enum FileKind : qint16 {
    KindPicture = 0,   // anything not listed, an empty extension included
    KindMovie = 1,
    KindSound = 2,
    KindDocument = 3,  // opened in its own program
};

bool IsMovieFile(const QString &ext);
bool IsSoundFile(const QString &ext);  // also true for every document extension
bool IsDocFile(const QString &ext);
FileKind FileKindOf(const QString &ext);

// The extensions (upper case, without the dot) the program plays as movies, and as sounds
// (documents not among them).
QStringList MovieExtensions();
QStringList SoundExtensions();
