/*
 * GateFaults reads the .cpp and .h files under the tree's src folder and tests them line by line
 * against a few patterns, each compiled once and kept by a small function above it. Which file a
 * line stands in decides whether a match is a fault: the access layer, the gate's own files and
 * the table of works each excuse certain matches. The test for a private rule of a window's own
 * also looks at the neighbouring lines. Nothing is carried from one file to the next except the
 * growing list of faults.
 */
#include "GateCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// The works the gate permits without asking, and the files that do each.
const QHash<QString, QStringList> &works()
{
    // The paths are compared whole with the path relative to the tree's root, so a file that is
    // moved, renamed or split needs its entry changed with it. A work may have several files, and
    // a file may stand under several works.
    static const QHash<QString, QStringList> files{
        {QStringLiteral("NewAlbum"), {QStringLiteral("src/installer/Installer.cpp")}},
        {QStringLiteral("SchemaUpgrade"), {QStringLiteral("src/data/SchemaUpgrade.cpp")}},
        {QStringLiteral("Compaction"), {QStringLiteral("src/data/Compaction.cpp")}},
        {QStringLiteral("Repair"), {QStringLiteral("src/data/AlbumCheck.cpp")}},
        {QStringLiteral("ClipboardPutBack"), {QStringLiteral("src/data/ClipboardPutBack.cpp")}},
        {QStringLiteral("Export"), {QStringLiteral("src/data/Export.cpp")}},
        {QStringLiteral("Cataloguing"),
         {QStringLiteral("src/organise/frmAddPhoto_files.cpp"), QStringLiteral("src/organise/frmAlbum.cpp"),
          QStringLiteral("src/organise/frmScanGraphics.cpp"), QStringLiteral("src/organise/ScanCatalogue.cpp"),
          QStringLiteral("src/organise/FolderExport.cpp")}},
        {QStringLiteral("Passwords"),
         {QStringLiteral("src/data/AlbumGate.cpp"), QStringLiteral("src/data/Clipboard.cpp"),
          QStringLiteral("src/data/Protection.cpp")}},
    };
    return files;
}

// The gate's own files, which define the works and the permit.
bool gateFile(const QString &relative)
{
    // These two are excused from the tests for the works and for the permit's scope, but not from
    // the test for the authorizer, which excuses the access layer alone.
    return relative == QLatin1String("src/data/AlbumGate.h") || relative == QLatin1String("src/data/AlbumGate.cpp");
}

// The second capture is the value's name: GateWork::Repair captures Repair, while a cast or a
// using-declaration leaves it empty. The caller relies on that difference.
const QRegularExpression &workNamed()
{
    // Any mention of the works' type: a value named, a cast to it, a using-declaration of it.
    static const QRegularExpression re(QStringLiteral("\\bGateWork\\b(\\s*::\\s*(\\w+))?"));
    return re;
}

const QRegularExpression &authorizerSet()
{
    // The word boundaries keep a longer name that merely contains this one from matching.
    static const QRegularExpression re(QStringLiteral("\\bsqlite3_set_authorizer\\b"));
    return re;
}

const QRegularExpression &scopeNamed()
{
    static const QRegularExpression re(QStringLiteral("\\bRowPermitScope\\b"));
    return re;
}

// What is shown of a file kept private by a rule of the window's own: whether its row is
// protected, where the one rule (IsKeptPrivate) asks the file.
const QRegularExpression &privateDoor()
{
    // There is no word boundary in front, so a longer name that ends in one of these matches as
    // well, and decodeAhead may be followed by further letters before its bracket.
    static const QRegularExpression re(QStringLiteral("setPrivateFile\\(|keepPrivately\\(|decodeAhead\\w*\\(|privateFile\\(\\)"));
    return re;
}

const QRegularExpression &ownPrivateRule()
{
    // The open bracket is part of the match, so a bare mention of either name is passed over.
    static const QRegularExpression re(QStringLiteral("\\bIsProtected\\(|\\bIsFileProtected\\("));
    return re;
}

} // namespace

// Faults come file by file in the order the folder iterator gives, and by line within a file. One
// line can yield several, as the tests do not exclude one another.
QStringList GateFaults(const QString &root)
{
    QStringList faults;
    const QDir top(root);
    QDirIterator it(top.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = top.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The closing slash matters: without it a folder whose name merely begins with db would
        // count as the access layer.
        const bool accessLayer = relative.startsWith(QLatin1String("src/platform/db/"));
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            // Whole-line comments may name what the rules forbid, as the gate's documentation has
            // to.
            if (line.trimmed().startsWith(QLatin1String("//")))
                continue;
            const QString at = QStringLiteral("%1:%2: ").arg(relative).arg(i + 1);
            if (!accessLayer && authorizerSet().match(line).hasMatch())
                faults << at + QStringLiteral("sets the engine's check of statements; only the access layer sets it, "
                                              "and every connection keeps it");
            if (!accessLayer && !gateFile(relative) && scopeNamed().match(line).hasMatch())
                faults << at + QStringLiteral("names the permit's scope; only the gate's permit (ChangePermit) opens one");
            if (!gateFile(relative)) {
                // A line can name more than one work, so each mention is looked up for itself.
                QRegularExpressionMatchIterator named = workNamed().globalMatch(line);
                while (named.hasNext()) {
                    const QRegularExpressionMatch m = named.next();
                    const QString work = m.captured(2);
                    // A work the table does not know, or a mention without a value, looks up an
                    // empty list and is a fault in whatever file it stands. GateWork::Repair in
                    // src/data/Export.cpp is one too, since Repair lists only AlbumCheck.cpp.
                    if (!works().value(work).contains(relative))
                        faults << at
                                + (work.isEmpty() ? QStringLiteral("names the gate's own works other than by one of them")
                                                  : QStringLiteral("takes the permit of the work %1, which is not its own; "
                                                                   "a step of the user's asks the gate (OpenForChange)")
                                                        .arg(work));
                }
            }
            // The door and its rule may stand a few lines apart (a call over several lines).
            if (ownPrivateRule().match(line).hasMatch()) {
                bool door = false;
                // The window is three lines either way, cut off at the ends of the file: index 10
                // looks at 7 to 13, index 1 at 0 to 4. It stops at the first door found, so a line
                // gives at most one fault of this sort.
                for (int k = qMax(0, i - 3); k <= qMin(int(lines.size()) - 1, i + 3) && !door; ++k)
                    door = privateDoor().match(lines.at(k)).hasMatch();
                if (door)
                    faults << at + QStringLiteral("keeps a picture private by a rule of its own; ask the one rule "
                                                  "(IsKeptPrivate)");
            }
        }
    }
    return faults;
}
