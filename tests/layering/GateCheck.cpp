#include "GateCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

// The files that write the album's rows, and why each may: it asks the gate itself ("asks"), or
// what it writes touches no row of a closed album.
const QHash<QString, QString> &writers()
{
    static const QHash<QString, QString> files{
        {QStringLiteral("src/data/RenameMove.cpp"), QStringLiteral("asks")},
        {QStringLiteral("src/data/Clipboard.cpp"), QStringLiteral("asks")},
        {QStringLiteral("src/data/PageItemSteps.cpp"), QStringLiteral("asks")},
        {QStringLiteral("src/data/PhotoDetailsRow.cpp"), QStringLiteral("asks")},
        {QStringLiteral("src/data/Protection.cpp"), QStringLiteral("asks")},
        // The password rows that follow a step that asked (its caller's transaction).
        {QStringLiteral("src/data/ProtectionRows.cpp"), QStringLiteral("the steps that asked")},
        // A received album's plain passwords rewritten as their hashes.
        {QStringLiteral("src/data/AlbumGate.cpp"), QStringLiteral("the gate itself")},
        // New rows of files added to a subject the user chose.
        {QStringLiteral("src/data/AddRows.cpp"), QStringLiteral("new rows only")},
        // A cut put back where it came from, with its own ids.
        {QStringLiteral("src/data/ClipboardPutBack.cpp"), QStringLiteral("the user's own cut back")},
        // The export's own database, a copy of rows the export asked for.
        {QStringLiteral("src/data/Export.cpp"), QStringLiteral("another database")},
        // A folder's stored form changed for every row that names it; names and notes stay.
        {QStringLiteral("src/data/FolderRows.cpp"), QStringLiteral("stored folders only")},
        // The link to a contact noted on the row a contact's picture names.
        {QStringLiteral("src/data/PhotoLookup.cpp"), QStringLiteral("a contact's link only")},
        {QStringLiteral("src/data/SchemaUpgrade.cpp"), QStringLiteral("the schema")},
    };
    return files;
}

const QRegularExpression &rowWrite()
{
    static const QRegularExpression re(
        QStringLiteral("(UPDATE|DELETE\\s+FROM|INSERT\\s+(OR\\s+\\w+\\s+)?INTO|REPLACE\\s+INTO)\\s+"
                       "(Photo|AlbumSubjectID|AlbumID|ProtectedAlbumSubject)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A cursor opened on one of the tables, then edited, added to or deleted from.
const QRegularExpression &cursorWrite()
{
    static const QRegularExpression re(QStringLiteral("(->|\\.)(edit|addNew|deleteRow)\\(\\)"));
    return re;
}

const QRegularExpression &cursorOnRows()
{
    static const QRegularExpression re(
        QStringLiteral("open(Table|Cursor)?\\w*\\([^;]*\"(Photo|AlbumSubjectID|AlbumID)\""));
    return re;
}

// The password rows read around the gate.
const QRegularExpression &protectionRead()
{
    static const QRegularExpression re(QStringLiteral("\\bProtectedAlbumSubject\\b"));
    return re;
}

// What is shown of a file kept private by a rule of the window's own: whether its row is
// protected, where the one rule (IsKeptPrivate) asks the file.
const QRegularExpression &privateDoor()
{
    static const QRegularExpression re(QStringLiteral("setPrivateFile\\(|keepPrivately\\(|decodeAhead\\w*\\(|privateFile\\(\\)"));
    return re;
}

const QRegularExpression &ownPrivateRule()
{
    static const QRegularExpression re(QStringLiteral("\\bIsProtected\\(|\\bIsFileProtected\\("));
    return re;
}

// The data layer's files that keep the password rows: the gate, the dialog's rows, the rows
// that follow a step, the schema and the export's copy of them.
bool keepsPasswordRows(const QString &relative)
{
    static const QStringList files{QStringLiteral("src/data/AlbumGate.cpp"), QStringLiteral("src/data/AlbumGate.h"),
                                   QStringLiteral("src/data/Protection.cpp"), QStringLiteral("src/data/ProtectionRows.cpp"),
                                   QStringLiteral("src/data/ProtectionRows.h"), QStringLiteral("src/data/SchemaUpgrade.cpp"),
                                   QStringLiteral("src/data/Export.cpp")};
    return files.contains(relative);
}

const QRegularExpression &asksGate()
{
    static const QRegularExpression re(QStringLiteral("\\bOpen(Photo)?ForChange\\("));
    return re;
}

} // namespace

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
        const bool cursorRows = cursorOnRows().match(text).hasMatch();
        const QStringList lines = text.split(QLatin1Char('\n'));
        QStringList found;
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            const bool comment = line.trimmed().startsWith(QLatin1String("//"));
            if (!keepsPasswordRows(relative) && !comment && protectionRead().match(line).hasMatch())
                faults << QStringLiteral("%1:%2: reads the password rows around the gate; ask it (IsOpenInRun, "
                                         "OpenOrAsk, IsKeptPrivate)")
                              .arg(relative)
                              .arg(i + 1);
            // The door and its rule may stand a few lines apart (a call over several lines).
            if (!comment && ownPrivateRule().match(line).hasMatch()) {
                bool door = false;
                for (int k = qMax(0, i - 3); k <= qMin(int(lines.size()) - 1, i + 3) && !door; ++k)
                    door = privateDoor().match(lines.at(k)).hasMatch();
                if (door)
                    faults << QStringLiteral("%1:%2: keeps a picture private by a rule of its own; ask the one rule "
                                             "(IsKeptPrivate)")
                                  .arg(relative)
                                  .arg(i + 1);
            }
            if (rowWrite().match(line).hasMatch() || (cursorRows && cursorWrite().match(line).hasMatch()))
                found << QStringLiteral("%1:%2").arg(relative).arg(i + 1);
        }
        if (found.isEmpty())
            continue;
        const QString why = writers().value(relative);
        if (why.isEmpty()) {
            for (const QString &place : found)
                faults << place + QStringLiteral(": writes the album's rows outside the data layer's steps; "
                                                 "write them in a step that asks the gate (OpenForChange)");
        } else if (why == QLatin1String("asks") && !asksGate().match(text).hasMatch()) {
            faults << found.first() + QStringLiteral(": a step that changes the album's rows and never asks the gate "
                                                     "(OpenForChange)");
        }
    }
    return faults;
}
