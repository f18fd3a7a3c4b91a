#include "FileRuleCheck.h"

#include "SourceText.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// A change of a row's file, and the code that makes it.
struct Door
{
    QString kind; // "repoint"
    QRegularExpression code;
    QString what;
};

const QList<Door> &doors()
{
    static const QList<Door> all = [] {
        const auto door = [](const char *kind, const char *pattern, const char *what) {
            return Door{QLatin1String(kind), QRegularExpression(QLatin1String(pattern)), QLatin1String(what)};
        };
        return QList<Door>{
            door("repoint", R"re((?i)\bUPDATE\s+Photo\s+SET\b[^"]*\b(PicName|PathID)\b)re", "repoints a row's file"),
            door("repoint", R"re(\bsetField\s*\(\s*QStringLiteral\s*\(\s*"(PicName|PathID)")re", "repoints a row's file"),
        };
    }();
    return all;
}

// The rule itself: every repoint is its to make.
bool isTheRule(const QString &relative)
{
    static const QStringList own{QStringLiteral("src/data/RowsWithFiles")};
    for (const QString &prefix : own) {
        if (relative.startsWith(prefix))
            return true;
    }
    return false;
}

// The other files that set a row's file, with why no file a row names is changed by it (and the
// rule's question they must hold, where they have one).
struct Other
{
    QStringList kinds;
    const char *why;
    const char *gate = nullptr; // code the file must hold: the rule's question before the change
};

const QHash<QString, Other> &others()
{
    static const QHash<QString, Other> table{
        {QStringLiteral("src/data/AddRows.cpp"), {{"repoint"}, "new rows only (addNew), which the rule's addRow writes"}},
    };
    return table;
}

} // namespace

QStringList FileRuleFaults(const QString &root)
{
    QStringList faults;
    QHash<QString, QSet<QString>> made; // file of the table -> kinds it makes
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        if (isTheRule(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QString code = withoutComments(text);
        const auto other = others().constFind(relative);
        const QStringList lines = code.split(QLatin1Char('\n'));
        for (int line = 0; line < lines.size(); ++line) {
            for (const Door &door : doors()) {
                if (!door.code.match(lines.at(line)).hasMatch())
                    continue;
                if (other != others().cend() && other->kinds.contains(door.kind)) {
                    made[relative].insert(door.kind);
                    if (other->gate && !code.contains(QLatin1String(other->gate)))
                        faults << QStringLiteral("%1:%2: %3 without asking the rule first (%4)")
                                      .arg(relative)
                                      .arg(line + 1)
                                      .arg(door.what, QLatin1String(other->gate));
                    continue;
                }
                faults << QStringLiteral("%1:%2: %3 outside the rule for rows and files (RowsWithFiles)")
                              .arg(relative)
                              .arg(line + 1)
                              .arg(door.what);
            }
        }
    }
    // The table stays true: each file it names still makes each change it is named for.
    if (QFileInfo::exists(root + QStringLiteral("/src/data/RowsWithFiles.h"))) {
        for (auto entry = others().cbegin(); entry != others().cend(); ++entry) {
            if (!QFileInfo::exists(root + QLatin1Char('/') + entry.key()))
                continue;
            for (const QString &kind : entry->kinds) {
                if (!made.value(entry.key()).contains(kind))
                    faults << QStringLiteral("%1: named in the table for \"%2\", which it no longer does").arg(entry.key(), kind);
            }
        }
    }
    return faults;
}
