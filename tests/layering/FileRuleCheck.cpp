#include "FileRuleCheck.h"

#include "SourceText.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// A kind of change to a file or a row's file, and the code that makes it.
struct Door
{
    QString kind; // "rename", "remove", "trash", "write", "repoint"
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
            door("rename", R"re(\bQFile::rename\s*\(|\.rename\s*\()re", "renames a file"),
            door("rename", R"re((^|[^\w.>])::(rename|renameat2?)\s*\()re", "renames a file"),
            door("rename", R"re(\b(renameNoReplace|renameInPlace|renameHereNoReplace|copyNoReplace)\s*\()re",
                 "renames a file"),
            door("remove", R"re(\bQFile::remove\s*\(|\.remove\s*\(\s*\)|\bremoveRecursively\s*\(|\bremoveFile\s*\()re",
                 "removes a file"),
            door("remove", R"re((^|[^\w.>])::(unlink|unlinkat)\s*\()re", "removes a file"),
            door("trash", R"re(\bmoveToTrash\s*\()re", "moves a file to the trash"),
            door("write", R"re(\bSafeWrite::(copyFile|writeWhole|replaceWith|File)\b)re", "writes over a file"),
            door("write", R"re(\b(startSaveOver|saveFile|replaceFile)\s*\()re", "writes a picture over a file"),
            door("repoint", R"re((?i)\bUPDATE\s+Photo\s+SET\b[^"]*\b(PicName|PathID)\b)re", "repoints a row's file"),
            door("repoint", R"re(\bsetField\s*\(\s*QStringLiteral\s*\(\s*"(PicName|PathID)")re", "repoints a row's file"),
        };
    }();
    return all;
}

// The rule itself and the platform's file routines it uses: every change is theirs to make.
bool isTheRule(const QString &relative)
{
    static const QStringList own{QStringLiteral("src/data/RowsWithFiles"),    QStringLiteral("src/platform/base/SafeWrite."),
                                 QStringLiteral("src/platform/base/Trash."),  QStringLiteral("src/platform/base/InsideFolder."),
                                 QStringLiteral("src/data/RenameFileCalls.")};
    for (const QString &prefix : own) {
        if (relative.startsWith(prefix))
            return true;
    }
    return false;
}

// The other files that change files or rows, with the kinds they make and why no file a row
// names is touched (or the rule's gate they ask before they touch one).
struct Other
{
    QStringList kinds;
    const char *why;
    const char *gate = nullptr; // code the file must hold: the rule's question before the change
};

const QHash<QString, Other> &others()
{
    static const QHash<QString, Other> table{
        {QStringLiteral("src/contacts/frmSendMail.cpp"), {{"remove"}, "the mail's own temporary copy of a picture"}},
        {QStringLiteral("src/data/AccessCommon.cpp"),
         {{"rename", "remove"}, "the album databases laid down, and the probe of a writable album folder"}},
        {QStringLiteral("src/data/AddRows.cpp"), {{"repoint"}, "new rows only (addNew), which the rule's addRow writes"}},
        {QStringLiteral("src/data/AddressBackup.cpp"), {{"rename", "remove", "write"}, "the address book's backups"}},
        {QStringLiteral("src/data/AlbumCheck.cpp"),
         {{"rename", "remove", "write"},
          "the repaired copy of a damaged album database, its kept log, and the stamp of an album found sound in "
          "the user's cache folder (no row names it)"}},
        {QStringLiteral("src/data/Export.cpp"), {{"remove", "write"}, "the distribution's own album database"}},
        {QStringLiteral("src/installer/Installer.cpp"), {{"rename", "remove"}, "the program's installed files"}},
        {QStringLiteral("src/organise/FolderExport.cpp"),
         {{"write", "trash"},
          "copies into an export's folders, opened inside the target without a link; a file of the target "
          "written over only after the question naming it, and put in the trash first"}},
        {QStringLiteral("src/organise/frmAddPhoto_files.cpp"),
         {{"write"},
          "the pasted picture: written where the rule's ReplaceItemFile says, or as a new file under a name found free",
          "ReplaceItemFile("}},
        {QStringLiteral("src/platform/db/DatabaseFile.cpp"),
         {{"remove"}, "a new database file made the moment before, when the engine cannot open it"}},
        {QStringLiteral("src/platform/devices/PrinterDevice.cpp"), {{"write"}, "the printed PDF"}},
        {QStringLiteral("src/platform/media/VoicePlayer.cpp"), {{"write"}, "the voice note recorded (no row names it)"}},
        {QStringLiteral("src/platform/picture/FirstPictureCopy.cpp"),
         {{"remove", "write"}, "the start's first picture kept in the user's cache folder (no row names it)"}},
        {QStringLiteral("src/platform/picture/ImageView.cpp"),
         {{"write"}, "the picture saver, writing where its caller says (a caller gated by the rule)"}},
        {QStringLiteral("src/platform/picture/ImageView.h"), {{"write"}, "the picture saver's declarations"}},
        {QStringLiteral("src/platform/picture/PictureSource.cpp"), {{"write"}, "the picture saver's safe write"}},
        {QStringLiteral("src/platform/picture/PictureSource.h"), {{"write"}, "the picture saver's declarations"}},
        {QStringLiteral("src/platform/picture/ThumbnailCache.cpp"), {{"rename", "remove"}, "the thumbnail cache's files"}},
        {QStringLiteral("src/shell/Compaction.cpp"), {{"remove", "write"}, "the album database compacted at the exit"}},
        {QStringLiteral("src/shell/frmMain_firstrun.cpp"), {{"remove", "write"}, "the first start's list and mark"}},
        {QStringLiteral("src/show/Wallpaper.cpp"), {{"write"}, "the desktop wallpaper's own picture"}},
        {QStringLiteral("src/tree/frmSelect.cpp"), {{"write"}, "a sound file's cover picture (a companion no row names)"}},
        {QStringLiteral("src/viewer/frmPhoto_commands.cpp"),
         {{"write"}, "a picture edit saved over its file", "RowsWithFiles::mayWriteOver("}},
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
