/*
 * Walks a folder tree and turns each entry into one line of text, so that two states of the tree
 * can be compared as plain string lists. Paths are relative to root, so equal trees in different
 * places give equal lists.
 */
#include "FolderSnapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QStringList FolderSnapshot(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = QDir(root).relativeFilePath(path);
        // Must come first: isDir() and isFile() follow a link and would report its target's kind.
        if (info.isSymLink()) {
            out << QStringLiteral("link %1 -> %2").arg(relative, info.symLinkTarget());
        } else if (info.isDir()) {
            out << QStringLiteral("folder %1").arg(relative);
        } else if (info.isFile()) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            out << QStringLiteral("file %1 %2 %3").arg(relative).arg(info.size()).arg(QString::fromLatin1(hash.result().toHex()));
        } else {
            out << QStringLiteral("other %1").arg(relative);
        }
    }
    // QDirIterator promises no order, so unsorted lists of the same tree could differ.
    out.sort();
    return out;
}
