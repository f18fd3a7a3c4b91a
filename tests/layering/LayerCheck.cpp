/*
 * LayerFaults reads the layer table, finds the library that owns each source file by its folder,
 * and compares the owner of every quoted include that has a folder in its path with the libraries
 * the file's own library reaches. The table gives direct links only; reachOf follows them to the
 * end, and LayerFaults keeps each library's result so that it is worked out once. ReachOf answers
 * the same question for a single library, through the same table reader and the same walk.
 */
#include "LayerCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// One line of the table. The links are the direct ones as written and may name something that has
// no line of its own, such as a Qt module.
struct Layer
{
    QString folder;
    QStringList links;
};

// Every library a library reaches through its links, itself included.
QSet<QString> reachOf(const QString &name, const QHash<QString, Layer> &layers)
{
    // A name is marked as seen before it is queued, so libraries that link each other in a circle
    // do not keep the walk going. With a linking b and b linking c, the result for a is a, b and
    // c.
    QSet<QString> seen{name};
    QStringList open{name};
    while (!open.isEmpty()) {
        const QString current = open.takeLast();
        // A name without a line gives an empty Layer here, so it is in the result but leads no
        // further.
        for (const QString &next : layers.value(current).links) {
            if (!seen.contains(next)) {
                seen.insert(next);
                open.append(next);
            }
        }
    }
    return seen;
}

// The library whose folder holds the file: its own folder, else the nearest folder above it
// that is a library's (a program's main beside or below its library). Empty when none is.
QString ownerOf(const QString &relativeFile, const QHash<QString, QString> &byFolder)
{
    // The nearest folder wins: for src/a/b/c/File.cpp it tries src/a/b/c, then src/a/b, then
    // src/a, then src. A library nested inside another's folder therefore keeps its own files.
    QString folder = QFileInfo(relativeFile).path();
    while (!folder.isEmpty() && folder != QLatin1String(".")) {
        const auto it = byFolder.constFind(folder);
        if (it != byFolder.constEnd())
            return *it;
        const int cut = folder.lastIndexOf(QLatin1Char('/'));
        // When no slash is left the folder becomes empty, which ends the loop.
        folder = cut < 0 ? QString() : folder.left(cut);
    }
    return QString();
}

// Reads the layer table into layers; the fault, or empty.
QString readTable(const QString &table, QHash<QString, Layer> &layers)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("no layer table at ") + table;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.size() < 2)
            return QStringLiteral("layer table line without a folder: ") + line;
        const QString name = words.takeFirst();
        // The folder has to be spelled as QFileInfo's path gives it, or ownerOf would miss it;
        // cleaning drops a closing slash and a leading "./".
        const QString folder = QDir::cleanPath(words.takeFirst());
        layers.insert(name, {folder, words});
    }
    // A table without libraries would leave every file without an owner and so pass everything; it
    // is reported as a fault instead.
    if (layers.isEmpty())
        return QStringLiteral("empty layer table ") + table;
    return QString();
}

} // namespace

QStringList ReachOf(const QString &table, const QString &library)
{
    QHash<QString, Layer> layers;
    if (!readTable(table, layers).isEmpty() || !layers.contains(library))
        return {};
    // A set has no fixed order, so the names are sorted to give the same answer on each run.
    QStringList reached = reachOf(library, layers).values();
    reached.sort();
    return reached;
}

QStringList LayerFaults(const QString &root, const QString &table)
{
    QHash<QString, Layer> layers;
    // Without the table nothing can be judged, so its fault is returned alone.
    if (const QString fault = readTable(table, layers); !fault.isEmpty())
        return {fault};
    QHash<QString, QString> byFolder;
    for (auto layer = layers.cbegin(); layer != layers.cend(); ++layer)
        byFolder.insert(layer->folder, layer.key());

    const QDir base(root);
    const QString src = base.filePath(QStringLiteral("src"));
    // Paths in includes count from src/, as the libraries' include folder does.
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+/[^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QHash<QString, QSet<QString>> reach;
    QStringList faults;
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    // Sorting first makes the faults come in the same order whatever order the file system lists
    // the files in.
    files.sort();
    for (const QString &path : files) {
        const QString relative = base.relativeFilePath(path);
        const QString owner = ownerOf(relative, byFolder);
        // A file outside every library's folder is held to no layer.
        if (owner.isEmpty())
            continue;
        if (!reach.contains(owner))
            reach.insert(owner, reachOf(owner, layers));
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            faults.append(relative + QStringLiteral(": unreadable"));
            continue;
        }
        const QString text = QString::fromUtf8(source.readAll());
        auto matches = include.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const QString target = m.captured(1);
            const QString targetFile = QStringLiteral("src/") + target;
            // Generated headers (forms, moc) are no layer's.
            if (!QFileInfo::exists(base.filePath(targetFile)))
                continue;
            // The target's owner is found by the same folder rule as the including file's. A
            // library's own headers pass because its reach includes itself, and a header that no
            // library owns passes as well.
            const QString targetOwner = ownerOf(targetFile, byFolder);
            if (targetOwner.isEmpty() || reach.value(owner).contains(targetOwner))
                continue;
            const int line = int(text.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            faults.append(QStringLiteral("%1:%2: includes %3 (%4), which %5 does not link")
                              .arg(relative)
                              .arg(line)
                              .arg(target, targetOwner, owner));
        }
    }
    return faults;
}
