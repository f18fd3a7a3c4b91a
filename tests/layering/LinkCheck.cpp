/*
 * UndefinedCalls runs nm on a built library and turns its listing into one record for each symbol
 * an object takes from elsewhere. ChangeKindOf sorts such a symbol into a kind of change by the
 * patterns in doors, or into none. LinkFaults then compares the records with the table in both
 * directions: a change the table does not allow is a fault, and so is an entry that names a change
 * its object no longer makes. The kinds are plain words shared by doors and the table, so their
 * spelling has to agree in both.
 */
#include "LinkCheck.h"

#include <QHash>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

// A kind of change, and the functions that make it. Names are matched whole (a C function) or
// from their start (a class's or namespace's functions), so that another class's function of
// the same name is not taken for it.
struct Door
{
    // The word is compared with the kinds of the table's entries; several doors share one kind.
    QString kind;
    // The patterns are anchored at the start. A C function's also ends with $, so rename does not
    // match renameat by accident; most C++ patterns end at the open bracket, whatever the
    // parameters are.
    QRegularExpression symbol;
};

// The order counts where two patterns could match one symbol, because ChangeKindOf takes the
// first. A new way of changing a file or a row needs a line here, or LinkFaults passes over it as
// a call that changes nothing.
const QList<Door> &doors()
{
    // The list is built by a function called on the spot, so the patterns are made once, at the
    // first use, and shared by all later calls.
    static const QList<Door> all = [] {
        const auto door = [](const char *kind, const char *pattern) {
            return Door{QLatin1String(kind), QRegularExpression(QLatin1String(pattern))};
        };
        return QList<Door>{
            // The system's calls, as C, C++ (std::rename is ::rename) and POSIX reach them.
            door("rename", R"(^(rename|renameat|renameat2)$)"),
            door("remove", R"(^(unlink|unlinkat|remove|rmdir)$)"),
            door("write", R"(^(truncate|truncate64|ftruncate|ftruncate64|creat|creat64)$)"),
            // Any system call by its number reaches all of the above.
            door("write", R"(^syscall$)"),
            // The flags or mode decide whether these write: no symbol tells, so they count as an
            // opening that may write.
            door("open", R"(^(open|open64|openat|openat64|__open_2|__open64_2|__openat_2|__openat64_2|fopen|fopen64|freopen|freopen64|fdopen)$)"),
            door("rename", R"(^std::(experimental::)?filesystem::(\w+::)*rename\()"),
            door("remove", R"(^std::(experimental::)?filesystem::(\w+::)*(remove|remove_all)\()"),
            door("write", R"(^std::(experimental::)?filesystem::(\w+::)*(copy|copy_file|resize_file)\()"),
            door("write", R"(^std::basic_(ofstream|fstream)<|^std::basic_filebuf<.*>::open\()"),
            // Qt's files, folders, savers and image writers.
            door("rename", R"(^Q(File|TemporaryFile|Dir)::rename\()"),
            door("remove", R"(^QFile::(remove|moveToTrash)\(|^QDir::(remove|rmdir|rmpath|removeRecursively)\()"),
            door("remove", R"(^QFileSystemModel::(remove|rmdir)\()"),
            door("write", R"(^QFile::(copy|resize|link)\(|^QFileDevice::resize\(|^QSaveFile::|^QImageWriter::)"),
            door("write", R"(^Q(Image|Pixmap|Picture)::save\(|^QTextDocumentWriter::|^QPdfWriter::QPdfWriter\(QString)"),
            door("write", R"(^QPrinter::setOutputFileName\(|^QSettings::QSettings\(QString const&)"),
            // A QFile bound to a name can be opened for writing through QIODevice's virtual
            // open, which no symbol shows: naming the file is the opening.
            door("open", R"(^QFile::(open|setFileName)\(|^QFile::QFile\(QString|^QFileDevice::open\()"),
            // The platform's own file routines.
            door("rename", R"(^SafeWrite::(renameNoReplace|renameInPlace|systemRenameCalls)\()"),
            door("write", R"(^SafeWrite::(File::|writeWhole\(|copyFile\(|copyNoReplace\(|replaceWith\())"),
            door("remove", R"(^Trash::(moveToTrash|putBack)\()"),
            door("write", R"(^InsideFolder::(openFile|makeTemporary|renameHereNoReplace)\()"),
            door("remove", R"(^InsideFolder::removeFile\()"),
            door("write", R"(^(ImageView|PictureSource)::(saveFile|startSaveOver)\()"),
            // The database layer's writing calls: its reads (openQuery, scalar, a prepared
            // statement's scalar) refuse a statement that changes the database, so these are
            // the only ways a row is written.
            door("rows", R"(^Database::(execute|executeScript|handle|vacuumInto|create|copyReadableRows|attach)\()"),
            door("rows", R"(^Recordset::(addNew|edit|setField|update|deleteRow)\(|^(TableCursor|QueryResult)::)"),
            door("rows", R"(^PreparedStatement::(run|exec)\(|^sqlite3_)"),
            door("rows", R"(^DataControl::(AddNew|Edit|setField|Update|Delete)\()"),
            // The data layer's statement routine runs whatever statement it is given.
            door("rows", R"(^ExecuteSQL\()"),
        };
    }();
    return all;
}

// This list serves twice: CheckedLibraries starts with it, and LinkFaults words a fault
// differently for a library in it. It gives such a library no extra rights and no extra ban; a
// window's object is allowed by the table like any other.
const QStringList &windowLibraries()
{
    static const QStringList all{QStringLiteral("mnemora_runtime"),    QStringLiteral("mnemora_tree"),
                                 QStringLiteral("mnemora_viewer"),     QStringLiteral("mnemora_show"),
                                 QStringLiteral("mnemora_organise"),   QStringLiteral("mnemora_contacts"),
                                 QStringLiteral("mnemora_print_help"), QStringLiteral("mnemora_shell"),
                                 QStringLiteral("mnemora_saver")};
    return all;
}

// The objects that may make changes, with the kinds they make and why; after: a call the
// object must also make, the question the change follows.
struct Allowed
{
    // The kinds must be exactly those the object makes. One too few makes its calls faults, one
    // too many is reported as a change it no longer makes.
    QStringList kinds;
    const char *why;
    // Null means that no question is required. Otherwise this is the start of a symbol with its
    // open bracket, so that a longer name beginning the same way does not answer for it.
    const char *after = nullptr;
};

// A key is the library's name, a slash and the object's name, as LinkFaults puts them together
// from a record. Renaming a source file or moving it to another library changes the key, and the
// entry has to follow.
const QHash<QString, Allowed> &table()
{
    // An entry lists its kinds first, then the reason, then the required call where there is one;
    // left out, that call stays null.
    static const QHash<QString, Allowed> all{
        // The data layer.
        {QStringLiteral("mnemora_data/AccessAdr.cpp.o"), {{"rows"}, "the named statement routine (ExecuteSQL) the data steps run"}},
        {QStringLiteral("mnemora_data/AccessCommon.cpp.o"),
         {{"remove", "rename", "rows", "open"}, "the album databases laid down, and the probe of a writable album folder"}},
        {QStringLiteral("mnemora_data/AddRows.cpp.o"), {{"rows"}, "new rows only, which the rule's addRow writes"}},
        {QStringLiteral("mnemora_data/AddressBackup.cpp.o"),
         {{"remove", "rename", "rows", "write", "open"}, "the address book's backups"}},
        {QStringLiteral("mnemora_data/AddressRows.cpp.o"), {{"rows"}, "the address book's folders"}},
        {QStringLiteral("mnemora_data/AlbumCheck.cpp.o"),
         {{"remove", "rename", "rows", "write", "open"},
          "the repaired copy of a damaged album database, and its kept log"}},
        {QStringLiteral("mnemora_data/AlbumGate.cpp.o"),
         {{"rows"}, "the gate: a received album's plain passwords hashed, and its SQL test on the connection"}},
        {QStringLiteral("mnemora_data/Clipboard.cpp.o"), {{"rows"}, "the clipboard's steps, which ask the gate"}},
        {QStringLiteral("mnemora_data/ClipboardLeaveOut.cpp.o"),
         {{"rows"}, "the export's own clipboard rows, left out of what it exports"}},
        {QStringLiteral("mnemora_data/ClipboardPutBack.cpp.o"), {{"rows"}, "a cut put back where it came from"}},
        {QStringLiteral("mnemora_data/Compaction.cpp.o"),
         {{"remove", "rows", "write", "open"},
          "the album databases compacted at the exit: a copy beside each, checked, then put in its place"}},
        {QStringLiteral("mnemora_data/Export.cpp.o"), {{"remove", "rows", "write"}, "the distribution's own album database"}},
        {QStringLiteral("mnemora_data/FolderRows.cpp.o"), {{"rows"}, "a folder's stored form, for every row naming it"}},
        {QStringLiteral("mnemora_data/NodeLists.cpp.o"), {{"rows"}, "the SQL functions the lists' statements call"}},
        {QStringLiteral("mnemora_data/PageItemSteps.cpp.o"), {{"rows"}, "a page item's row delete, a step that asks the gate"}},
        {QStringLiteral("mnemora_data/PhotoLookup.cpp.o"), {{"rows"}, "the link to a contact noted on the row its picture names"}},
        {QStringLiteral("mnemora_data/PhotoDetailsRow.cpp.o"), {{"rows"}, "Details, a step that asks the gate"}},
        {QStringLiteral("mnemora_data/Protection.cpp.o"), {{"rows"}, "a new password, a step that asks the gate"}},
        {QStringLiteral("mnemora_data/ProtectionRows.cpp.o"), {{"rows"}, "the password rows that follow a step that asked"}},
        {QStringLiteral("mnemora_data/RenameFileCalls.cpp.o"), {{"rename"}, "the rule's rename, as the system makes it"}},
        {QStringLiteral("mnemora_data/RenameMove.cpp.o"), {{"rows"}, "rename and move, steps that ask the gate"}},
        {QStringLiteral("mnemora_data/RowsWithFiles.cpp.o"), {{"remove", "open"}, "the rule for rows and files"}},
        {QStringLiteral("mnemora_data/RowsWithFilesRename.cpp.o"), {{"rows", "write", "rename"}, "the rule's rename"}},
        {QStringLiteral("mnemora_data/RowsWithFilesReplace.cpp.o"),
         {{"remove", "rows", "write"}, "the rule's replace and repoint, and a pasted picture's new row"}},
        {QStringLiteral("mnemora_data/SchemaUpgrade.cpp.o"), {{"rows"}, "the schema"}},
        // The installer, beside the data layer.
        {QStringLiteral("mnemora_installer/Installer.cpp.o"),
         {{"remove", "rename", "rows", "write", "open"},
          "the program's installed files (each made beside under a temporary name, then given its own) and the "
          "new album's databases"}},
        {QStringLiteral("mnemora_installer/Installation.cpp.o"),
         {{"open"}, "the installer's marker, made as a new empty file in a new album folder"}},
        // The platform.
        {QStringLiteral("mnemora_platform_base/DiskPriority.cpp.o"),
         {{"write"}, "the thread's disk priority (ioprio_set, which has no C function)"}},
        {QStringLiteral("mnemora_platform_base/FileLock.cpp.o"),
         {{"open", "remove"}, "the lock file beside a database, removed by the holder that made it while it holds it alone"}},
        {QStringLiteral("mnemora_platform_base/InsideFolder.cpp.o"),
         {{"remove", "rename", "open"}, "writes inside a folder, reached without a link"}},
        {QStringLiteral("mnemora_platform_base/PathRules.cpp.o"), {{"open"}, "reads a file's first bytes"}},
        {QStringLiteral("mnemora_platform_base/SafeWrite.cpp.o"),
         {{"remove", "rename", "open"}, "the safe write: a file written whole beside its place, then renamed into it"}},
        {QStringLiteral("mnemora_platform_base/Settings.cpp.o"), {{"open"}, "the settings file's lock"}},
        {QStringLiteral("mnemora_platform_base/Trash.cpp.o"), {{"remove", "rename", "open"}, "the trash and its info files"}},
        {QStringLiteral("mnemora_platform_db/DatabaseFile.cpp.o"),
         {{"remove", "open"},
          "a database file opened without a link (its header read first), and a new one removed when the engine cannot "
          "open it"}},
        {QStringLiteral("mnemora_media/MediaStreaming.cpp.o"), {{"open"}, "reads the system's processor count"}},
        {QStringLiteral("mnemora_media/RecordScratch.cpp.o"),
         {{"open"}, "the recorder's own scratch file (a temporary file it made), laid from the shipped template"}},
        {QStringLiteral("mnemora_media/VoicePlayer.cpp.o"), {{"write"}, "the voice note recorded (no row names it)"}},
        {QStringLiteral("mnemora_media/WaveFile.cpp.o"), {{"open", "write"}, "the recorder's wave file"}},
        {QStringLiteral("mnemora_platform_devices/DesktopWallpaper.cpp.o"),
         {{"write"}, "the desktop wallpaper's own picture (never a protected album's)"}},
        {QStringLiteral("mnemora_platform_devices/ExternalDocs.cpp.o"), {{"open"}, "reads a document handed to another program"}},
        {QStringLiteral("mnemora_platform_devices/MailPicture.cpp.o"),
         {{"remove", "write"}, "the mail's own copy of a picture, in the folder the mail made for it"}},
        {QStringLiteral("mnemora_platform_devices/PrinterDevice.cpp.o"), {{"write"}, "the printed PDF"}},
        {QStringLiteral("mnemora_platform_forms/DataControl.cpp.o"),
         {{"rows"}, "the data-bound controls' rows (the address book's own database)"}},
        {QStringLiteral("mnemora_platform_picture/FirstPictureCopy.cpp.o"),
         {{"remove", "write", "open"}, "the start's first picture kept in the user's cache folder (no row names it)"}},
        {QStringLiteral("mnemora_platform_picture/ImageView.cpp.o"),
         {{"write"}, "the picture view's saves, handed to the picture saver where its caller says"}},
        {QStringLiteral("mnemora_platform_picture/PictureDecoder.cpp.o"), {{"open"}, "reads a picture, opened without following a link"}},
        {QStringLiteral("mnemora_platform_picture/PictureSource.cpp.o"),
         {{"write", "open"}, "the picture saver, writing where its caller says (a caller the rule answered)"}},
        {QStringLiteral("mnemora_platform_picture/ThumbnailCache.cpp.o"),
         {{"remove", "rename", "write", "open"}, "the thumbnail cache's files"}},
        // Windows, each for a file the user asked for or the program's own.
        {QStringLiteral("mnemora_contacts/AddressImport.cpp.o"),
         {{"rows", "open"}, "addresses imported from a file the user chose into the address book's own database"}},
        {QStringLiteral("mnemora_contacts/frmAddress.cpp.o"),
         {{"rows"}, "the address book's rows in its own database, through its data-bound control"}},
        {QStringLiteral("mnemora_contacts/frmDiary.cpp.o"), {{"rows"}, "the diary's own rows (no photo, subject or album row)"}},
        {QStringLiteral("mnemora_organise/FolderExport.cpp.o"),
         {{"write", "remove"},
          "copies into the export's folders the user chose, opened inside the target without a link; a file of the "
          "target written over only after the question naming it, put in the Trash first (and back when its copy "
          "fails)"}},
        {QStringLiteral("mnemora_organise/frmAddPhoto_files.cpp.o"),
         {{"write"}, "the pasted picture, written where the rule's ReplaceItemFile says or as a new file under a free name",
          "ReplaceItemFile("}},
        {QStringLiteral("mnemora_shell/frmMain_firstrun.cpp.o"),
         {{"remove", "write", "open"}, "the first start's list and mark, inside the album folder"}},
        {QStringLiteral("mnemora_shell/PrivateAlbum.cpp.o"),
         {{"open"}, "the album folder opened without following a link to make it its user's alone"}},
        {QStringLiteral("mnemora_tree/frmSelect.cpp.o"),
         {{"write"}, "a sound file's cover picture the user asked for, a new companion file written whole (SafeWrite)"}},
        {QStringLiteral("mnemora_viewer/PageCommands.cpp.o"),
         {{"write"}, "a picture edit saved over its file, once the rule answered for it", "RowsWithFiles::mayWriteOver("}},
    };
    return all;
}

} // namespace

// An empty result goes with a message in error, if the caller passed one; error may be null. It is
// not cleared on success, so the caller should pass an empty string.
QList<LinkedCall> UndefinedCalls(const QString &nm, const QString &library, const QString &archive, QString *error)
{
    QProcess run;
    // The option -C writes C++ names in readable form, which the patterns in doors need: they look
    // for QFile::rename( and not for its encoded symbol. The option -u lists only symbols the
    // object does not define itself, so a function that is defined and called within one object
    // does not appear.
    run.start(nm, {QStringLiteral("-C"), QStringLiteral("-u"), archive});
    // The limit is 120000 milliseconds, two minutes. The wait also fails when nm cannot be
    // started, and the two further tests catch a crash and an exit code other than 0, so that a
    // partial listing is not taken for a whole one.
    if (!run.waitForFinished(120000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 could not read %2: %3").arg(nm, archive, QString::fromLocal8Bit(run.readAllStandardError()));
        // This ends an nm that is still running after the time limit; for one that has already
        // ended it does nothing.
        run.kill();
        return {};
    }
    QList<LinkedCall> calls;
    // The name is kept from line to line, since nm gives it once, above the symbols of that
    // object.
    QString object;
    const QList<QByteArray> lines = run.readAllStandardOutput().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        // Empty lines stand between the objects in nm's listing.
        if (line.trimmed().isEmpty())
            continue;
        // "Object.cpp.o:" opens each object's list; its symbols follow as "   U name".
        if (!line.startsWith(QLatin1Char(' ')) && line.endsWith(QLatin1Char(':'))) {
            // The colon is dropped, so "Export.cpp.o:" becomes "Export.cpp.o", the form the
            // table's keys use.
            object = line.chopped(1);
            continue;
        }
        // A single object file is listed without its name.
        if (object.isEmpty())
            object = archive.section(QLatin1Char('/'), -1);
        const QString entry = line.trimmed();
        // The mark and the space after it are cut off: "U QFile::remove()" is recorded as
        // "QFile::remove()". The patterns match from the start of the symbol and would miss it
        // with the mark in front.
        if (entry.startsWith(QLatin1String("U ")))
            calls << LinkedCall{library, object, entry.mid(2).trimmed()};
    }
    // A library that calls nothing outside itself is more likely a wrong path or an empty archive
    // than a true result, so it is reported; otherwise LinkFaults would have no records of it and
    // would pass over its entries in the table.
    if (calls.isEmpty() && error)
        *error = QStringLiteral("%1 shows no call of %2").arg(nm, archive);
    return calls;
}

// The symbol has to be in nm's readable form. QFile::rename(QString const&) fails the C pattern,
// which allows nothing after the name, then matches the one for Qt's files and gives "rename". An
// empty result means that the call changes nothing the check knows of.
QString ChangeKindOf(const QString &symbol)
{
    for (const Door &door : doors()) {
        if (door.symbol.match(symbol).hasMatch())
            return door.kind;
    }
    return {};
}

// The names must be the ones the table's keys begin with, because the records carry them and
// LinkFaults joins them with the object's name. A library left out here has no records when a
// caller goes by this list, and its entries in the table are then not examined.
QStringList CheckedLibraries()
{
    return windowLibraries()
        + QStringList{QStringLiteral("mnemora_data"),          QStringLiteral("mnemora_installer"),
                      QStringLiteral("mnemora_platform_base"), QStringLiteral("mnemora_platform_db"),
                      QStringLiteral("mnemora_platform_forms"), QStringLiteral("mnemora_platform_metadata"),
                      QStringLiteral("mnemora_platform_picture"), QStringLiteral("mnemora_media"),
                      QStringLiteral("mnemora_platform_devices")};
}

// The whole name is compared, so mnemora_platform_forms is no window library although it deals
// with forms.
bool IsWindowLibrary(const QString &library)
{
    return windowLibraries().contains(library);
}

// Records of several libraries can be passed together, in any order, as everything is gathered by
// object before the table is gone through. Pass whole as true only when the records cover all the
// objects of each library in them; otherwise an object that was merely not read would be reported
// as no longer built.
QStringList LinkFaults(const QList<LinkedCall> &calls, bool whole)
{
    QStringList faults;
    QSet<QString> read;                 // libraries whose objects were read
    QHash<QString, QSet<QString>> made; // object -> kinds it makes
    // All symbols of an object are kept here, not just those that make a change, because the
    // question an entry requires is itself no change.
    QHash<QString, QSet<QString>> called;
    for (const LinkedCall &call : calls) {
        read.insert(call.library);
        const QString object = call.library + QLatin1Char('/') + call.object;
        // This has to come before the kind is tested: the calls that have no kind leave the loop
        // there, and the required question is among them.
        called[object].insert(call.symbol);
        const QString kind = ChangeKindOf(call.symbol);
        if (kind.isEmpty())
            continue;
        // The database layer is the row interface: its calls of the engine are its own.
        if (kind == QLatin1String("rows") && call.library == QLatin1String("mnemora_platform_db"))
            continue;
        // The kind is noted whether or not it is allowed, so the second loop sees what the object
        // really does. The database layer's row calls have left the loop by now, which is why its
        // entry in the table names no rows.
        made[object].insert(kind);
        // An object without an entry is allowed nothing. One with an entry is held to its kinds:
        // mnemora_data/Export.cpp.o has remove, rows and write, so a call of rename from it is a
        // fault.
        const auto allowed = table().constFind(object);
        if (allowed != table().cend() && allowed->kinds.contains(kind))
            continue;
        // Each offending record gives its own line, so an object can appear several times, once
        // for each symbol. All four values are put in by a single call of arg, so a percent sign
        // in a symbol is not taken for a place to fill.
        faults << QStringLiteral("%1: %2 by %3%4")
                      .arg(object, kind, call.symbol,
                           IsWindowLibrary(call.library)
                               ? QStringLiteral(" in a window library; call a data or platform step that makes it")
                               : QStringLiteral(" in an object the table does not name for it"));
    }
    // The other direction keeps the table from allowing more than the code needs: a permission
    // left behind would let the change come back unnoticed.
    for (auto entry = table().cbegin(); entry != table().cend(); ++entry) {
        // The part before the first slash is the library: mnemora_data for
        // mnemora_data/Export.cpp.o.
        const QString library = entry.key().section(QLatin1Char('/'), 0, 0);
        // A library without records was not looked at, so nothing can be said of its entries. This
        // lets a caller check one library at a time.
        if (!read.contains(library))
            continue;
        // An object is known only by its records, so one that is missing here was either not built
        // or not passed in; whole tells the two apart. Leaving the loop at this point also spares
        // it one line for each of its kinds.
        if (!called.contains(entry.key())) {
            if (whole)
                faults << QStringLiteral("%1: named in the table, and no longer built").arg(entry.key());
            continue;
        }
        for (const QString &kind : entry->kinds) {
            if (!made.value(entry.key()).contains(kind))
                faults << QStringLiteral("%1: named in the table for \"%2\", which it no longer makes").arg(entry.key(), kind);
        }
        // The question is required only of an object that makes some change. PageCommands.cpp.o
        // makes a write, so RowsWithFiles::mayWriteOver( has to be among its symbols.
        if (entry->after && !made.value(entry.key()).isEmpty()) {
            const QString after = QLatin1String(entry->after);
            bool asks = false;
            // The start is compared because the symbol goes on with its parameters, which the
            // table leaves out; one match is enough.
            for (const QString &symbol : called.value(entry.key()))
                asks = asks || symbol.startsWith(after);
            if (!asks)
                faults << QStringLiteral("%1: makes its change without calling %2 first").arg(entry.key(), after);
        }
    }
    return faults;
}
