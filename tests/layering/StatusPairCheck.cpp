/*
 * Finds the functions defined under src/ that report through a status and a message passed in by
 * reference, and compares them with a fixed list of those allowed to. users does the reading: it
 * takes every name followed by a parenthesis, keeps those with a body after the closing one, and
 * tests their parameters. StatusPairUsers gives all that it finds, listed or not. StatusPairFaults
 * works both ways: a function that is not on the list is a fault, and so is a list entry that no
 * function answers to any more.
 */
#include "StatusPairCheck.h"

#include "SourceText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// These reasons reach the reader only through the fault for a list entry that has gone out of use.
const QString kNamed = QStringLiteral("an album data routine whose name, argument order and statuses the windows "
                                      "calling it rely on");
const QString kHelper = QStringLiteral("a private helper that carries the pair of its routine to the reporting point");

// The functions that keep the pair, and why.
const QHash<QString, QString> &kept()
{
    // A key is the path from the root, one space, and the name just as the definition writes it,
    // with any Class:: before it. It must match the key users builds letter for letter, so
    // renaming or moving a listed function gives two faults: the new key is not listed and the old
    // one is not found. Overloads in one file share a key, so one entry covers them all.
    static const QHash<QString, QString> list{
        {QStringLiteral("src/data/AccessAdr.cpp ExecuteSQL"), kNamed},
        {QStringLiteral("src/data/AccessAdr.cpp GetDayPhotos"), kNamed},
        {QStringLiteral("src/data/AccessAdr.cpp OpenSQLRecordset"), kNamed},
        {QStringLiteral("src/data/AccessCommon.cpp CloseDatabases"), kNamed},
        {QStringLiteral("src/data/AccessCommon.cpp CloseRecordset"), kNamed},
        {QStringLiteral("src/data/AccessCommon.cpp OpenDatabases"), kNamed},
        {QStringLiteral("src/data/AccessCommon.cpp OpenTable"), kNamed},
        {QStringLiteral("src/data/AccessCommon.cpp SetDbError"), kHelper},
        {QStringLiteral("src/data/AccessCommon.cpp lookBeforeOpening"), kHelper},
        {QStringLiteral("src/data/AddRows.cpp AddAlbum"), kNamed},
        {QStringLiteral("src/data/AddRows.cpp AddSubject"), kNamed},
        {QStringLiteral("src/data/AddRows.cpp NextSeqNo"), kNamed},
        {QStringLiteral("src/data/AddRows.cpp PhotoTable"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp AddFolderName"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp AdrFolderIsEmpty"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp DeleteAdrFolder"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp MoveAdrToFolder"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp OpenFolderNames"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp QueryAdrField"), kNamed},
        {QStringLiteral("src/data/AddressRows.cpp RenameAdrFolder"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp ClearClipboard"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp CopyToClipboard"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp DeleteNodeRows"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp PasteClipboard"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp PasteSubjects"), kNamed},
        {QStringLiteral("src/data/Clipboard.cpp ResetClipboardIDs"), kNamed},
        {QStringLiteral("src/data/Export.cpp ExportClipboard"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp ChangeAlbumPath"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp GetAlbumPath"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp GetDefaultPath"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp GetOrAddPathID"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp GetPathID"), kNamed},
        {QStringLiteral("src/data/FolderRows.cpp SetDefaultPathIfEmpty"), kNamed},
        {QStringLiteral("src/data/NodeLists.cpp GetNodeNames"), kNamed},
        {QStringLiteral("src/data/NodeLists.cpp GetPhotoID"), kNamed},
        {QStringLiteral("src/data/NodeLists.cpp LocatePhoto"), kNamed},
        {QStringLiteral("src/data/NodeLists.cpp OpenFileList"), kNamed},
        {QStringLiteral("src/data/NodeLists.cpp OpenSearchList"), kNamed},
        {QStringLiteral("src/data/Protection.cpp AddStyleLines"), kNamed},
        {QStringLiteral("src/data/Protection.cpp OpenProductStyle"), kNamed},
        {QStringLiteral("src/data/Protection.cpp OpenProtectedList"), kNamed},
        {QStringLiteral("src/data/Protection.cpp SaveProductStyle"), kNamed},
        {QStringLiteral("src/data/Protection.cpp SetProtection"), kNamed},
        {QStringLiteral("src/data/SchemaUpgrade.cpp UpgradeSchema"), kNamed},
        {QStringLiteral("src/data/SchemaUpgrade.cpp addPriceColumns"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp backFill"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockDue"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockIDs"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockPagewright"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockProtection"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockSales"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp blockSharedFolders"), kHelper},
        {QStringLiteral("src/data/SchemaUpgrade.cpp exec"), kHelper},
        {QStringLiteral("src/organise/FolderExport.cpp CopyPhotosToFolder"), kNamed},
    };
    return list;
}

// A name and the opening parenthesis after it.
const QRegularExpression &head()
{
    // The name is taken with its qualifiers, so a member defined outside its class is keyed as
    // Class::name. The match ends on the parenthesis, whose position the caller needs.
    static const QRegularExpression re(QStringLiteral("\\b([A-Za-z_]\\w*(?:::~?[A-Za-z_]\\w*)*)\\s*\\("));
    return re;
}

// The status first and the message last, whatever their names.
const QRegularExpression &statusFirst()
{
    // Tested against one parameter with its spaces already reduced. The anchors demand a plain
    // reference with a name and nothing more, so a qint16 passed by value does not fit.
    static const QRegularExpression re(QStringLiteral("^qint16\\s*&\\s*\\w+$"));
    return re;
}

const QRegularExpression &messageLast()
{
    // A last parameter such as "const QString &title" does not fit, because the type has to come
    // first; it is an input, not a message handed back.
    static const QRegularExpression re(QStringLiteral("^QString\\s*&\\s*\\w+$"));
    return re;
}

// Either of the pair by its own name, wherever it stands.
const QRegularExpression &namedPair()
{
    // This one is searched for in the whole parameter list, so a single parameter is enough: "int
    // id, qint16 &ErrNo" counts although it has no message.
    static const QRegularExpression re(
        QStringLiteral("\\bqint16\\s*&\\s*(ErrNo|RetCode)\\b|\\bQString\\s*&\\s*(ErrMsg|ErrText)\\b"));
    return re;
}

bool isKeyword(const QString &name)
{
    // "if (ready) {" has the same shape as a definition, a name, a parenthesis and then a brace,
    // so these words have to be turned away by name.
    static const QSet<QString> words{QStringLiteral("if"),     QStringLiteral("for"),   QStringLiteral("while"),
                                     QStringLiteral("switch"), QStringLiteral("catch"), QStringLiteral("return"),
                                     QStringLiteral("sizeof"), QStringLiteral("decltype")};
    return words.contains(name);
}

// Whether a body follows the closing parenthesis at close: a definition, not a call.
bool bodyFollows(const QString &code, qsizetype close)
{
    // The match must begin exactly at close. ") const {" is a definition; ");" is a declaration or
    // a call, and fails.
    static const QRegularExpression rest(QStringLiteral("\\G\\)\\s*(?:(?:const|override|final|noexcept)\\s*)*\\{"));
    return rest.match(code, close, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

// One definition found to take the pair: its key in the form the list uses, and the line its name
// stands on.
struct User
{
    QString key;
    int line = 0;
};

// Gives the definitions in the order the directory walk meets them, which is not fixed, so both
// callers sort what they make of it. A function defined in two overloads appears twice.
QList<User> users(const QString &root)
{
    QList<User> found;
    const QDir top(root);
    QDirIterator it(top.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = top.relativeFilePath(path);
        QFile file(path);
        // A file that cannot be opened adds nothing here, so any list entries for it will show up
        // as no longer taking the pair.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        auto match = head().globalMatch(code);
        while (match.hasNext()) {
            const QRegularExpressionMatch m = match.next();
            const QString name = m.captured(1);
            if (isKeyword(name))
                continue;
            const qsizetype open = m.capturedEnd() - 1;
            const QString list = argumentsAt(code, open);
            // The list is returned without its parentheses, so its length leads from the opening
            // one to the closing one. If none closes, the position is the end of the code and no
            // body is found.
            if (!bodyFollows(code, open + 1 + list.size()))
                continue;
            QStringList params = splitArguments(list);
            // Parameters may be spread over lines; reducing their spaces lets the anchored
            // patterns fit.
            for (QString &p : params)
                p = p.simplified();
            // With "qint16 &st, int id, QString &msg" the first and last of three parameters fit,
            // so it counts by shape, whatever the names. The check for two or more comes first
            // because first() and last() must not be called on an empty list.
            const bool pair = (params.size() >= 2 && statusFirst().match(params.first()).hasMatch()
                               && messageLast().match(params.last()).hasMatch())
                || namedPair().match(list).hasMatch();
            if (pair)
                found.append({relative + QLatin1Char(' ') + name, lineOf(code, m.capturedStart(1))});
        }
    }
    return found;
}

} // namespace

QStringList StatusPairUsers(const QString &root)
{
    QStringList keys;
    for (const User &u : users(root)) {
        // Overloads share a key and are given once.
        if (!keys.contains(u.key))
            keys << u.key;
    }
    keys.sort();
    return keys;
}

QStringList StatusPairFaults(const QString &root)
{
    QStringList faults;
    QSet<QString> seen;
    for (const User &u : users(root)) {
        // Noted before the list is asked, because the second loop needs the listed functions that
        // were found as well.
        seen.insert(u.key);
        if (kept().contains(u.key))
            continue;
        // The first space parts path from name, so this relies on paths without spaces:
        // "src/data/AddRows.cpp AddAlbum" gives the file and then AddAlbum.
        const qsizetype space = u.key.indexOf(QLatin1Char(' '));
        faults << QStringLiteral("%1:%2: %3 reports through a status and a message passed in; return a StepResult "
                                 "(platform/base/StepResult.h) instead")
                      .arg(u.key.left(space))
                      .arg(u.line)
                      .arg(u.key.mid(space + 1));
    }
    // The other direction: whatever is listed but was not met in the walk is reported, which keeps
    // the list from outliving the functions it excuses.
    for (auto it = kept().cbegin(); it != kept().cend(); ++it) {
        if (!seen.contains(it.key()))
            faults << it.key() + QStringLiteral(": listed as keeping the status and message (") + it.value()
                    + QStringLiteral("), but no longer takes them; take it off the list");
    }
    faults.sort();
    return faults;
}
