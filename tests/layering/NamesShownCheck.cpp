/*
 * Reads C++ sources as text and returns a line for each fault found; the two checks share no
 * state. The first takes the arguments of calls that set or draw text, blanks what stands inside
 * ShownName and its like, and looks in the rest for a stored name, then in what the locals named
 * there were made of. The second counts the raw() calls in each file of the window folders against
 * the most its table entry allows. Both blank literals first and report places by offsets in that
 * blanked text.
 */
#include "NamesShownCheck.h"
#include "SourceText.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// The fields and globals that hold a stored name or path.
const QRegularExpression &storedName()
{
    // The lookaheads test what follows the name: albumName.isEmpty() and picName == other are
    // passed over, while a bare picName counts. The closing \b keeps a longer identifier such as
    // albumNames from matching, so a new global that holds a name has to be listed in full.
    static const QRegularExpression name(QStringLiteral(
        "\\b(?:AlbumName|SubjectName|PicName|CurAlbumName|CurSubjectName|CurFile|CurPicPath|CurFolder"
        "|TargetAlbum|TargetSubject|TargetPath|albumName|subjectName|picName)\\b"
        // Only read for a test, not shown.
        "(?!\\s*(?:\\.|->)\\s*(?:isEmpty|size|length|count|startsWith|endsWith|compare)\\s*\\()"
        "(?!\\s*[!=]=)"));
    return name;
}

// A row's name field read by its column's name, written as the field itself (the check reads
// code with its literals blanked).
QString withFieldsNamed(QString text)
{
    // The quoted name may stand alone or inside QStringLiteral or QLatin1String; either way
    // field("PicName") becomes field(PicName), which storedName() can match. A column name held in
    // a variable stays as it was.
    static const QRegularExpression field(QStringLiteral(
        "\\bfield\\s*\\(\\s*(?:QStringLiteral|QLatin1String)?\\s*\\(?\\s*\"(AlbumName|SubjectName|PicName)\"\\s*\\)?\\s*\\)"));
    return text.replace(field, QStringLiteral("field(\\1)"));
}

// The text with the arguments of the calls that apply the rule taken out.
QString withoutShownNames(QString text)
{
    static const QRegularExpression rule(QStringLiteral("\\b(?:ShownName|PageTitleText|TitleWithPath|HeaderText)\\s*\\("));
    // The call's own name stays in the text, so each search starts one character past the last
    // match; starting at the match itself would find it for ever.
    for (auto m = rule.match(text); m.hasMatch(); m = rule.match(text, m.capturedStart() + 1)) {
        const QString arguments = argumentsAt(text, m.capturedEnd() - 1);
        // As many blanks go in as characters come out, so the length is kept: in
        // ShownName(albumName) + picName nine blanks replace albumName, and picName is still there
        // to be found.
        text.replace(m.capturedEnd(), arguments.size(), QString(arguments.size(), QLatin1Char(' ')));
    }
    return text;
}

// What the local named id was made of before the place at: its initialiser and whatever was
// added to it with +=, within the code before.
QString madeOf(const QString &code, qsizetype at, const QString &id)
{
    const QString before = code.left(at);
    const QRegularExpression made(QStringLiteral("\\b(?:QString|auto)\\s*&?\\s*\\b%1\\s*=([^;]*);").arg(id));
    qsizetype from = -1;
    QString parts;
    // The last declaration before the call wins, so a local of the same name in an earlier
    // function gives way to the nearer one.
    for (auto m = made.globalMatch(before); m.hasNext();) {
        const auto found = m.next();
        from = found.capturedStart();
        parts = found.captured(1);
    }
    // Without a QString or auto declaration that has an = before the call, nothing is known of the
    // name; the empty text then matches no stored name.
    if (from < 0)
        return QString();
    // Additions count only from that declaration on: QString text = a; text += picName; gives a
    // text that holds both a and picName.
    const QRegularExpression added(QStringLiteral("\\b%1\\s*\\+=([^;]*);").arg(id));
    for (auto m = added.globalMatch(before, from); m.hasNext();)
        parts += QLatin1Char(' ') + m.next().captured(1);
    return parts;
}

// The boxes a name is put in for the user to edit, by file.
bool editedThere(const QString &relative, const QString &receiver)
{
    static const QList<std::pair<QString, QString>> boxes{
        {QStringLiteral("src/organise/frmAlbum.cpp"), QStringLiteral("m_txtAlbum")},     // the album's name
        {QStringLiteral("src/organise/frmAlbum.cpp"), QStringLiteral("m_txtSubject")},   // the subject's name
        {QStringLiteral("src/organise/frmAlbum.cpp"), QStringLiteral("m_txtAlbumPath")}, // the subject's folder
        {QStringLiteral("src/organise/frmAddPhoto_files.cpp"), QStringLiteral("m_txtFileName")}, // the new file's
    };
    // File and receiver must both match, so a box of the same name in another file is still
    // checked.
    return std::any_of(boxes.cbegin(), boxes.cend(),
                       [&](const auto &box) { return box.first == relative && box.second == receiver; });
}

} // namespace

QStringList NamesShownFaults(const QString &root)
{
    QStringList faults;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    // The receiver is optional, so a window's call on itself is read too, with an empty first
    // capture. For m_txtAlbum->setText( the capture is m_txtAlbum, which editedThere() compares.
    static const QRegularExpression sink(QStringLiteral(
        "(?:([\\w.]+)\\s*(?:->|\\.)\\s*)?\\b(setText|setPlainText|setWindowTitle|setTitle|print|drawText)\\s*\\("));
    // A word after a dot or -> is a member and one before a parenthesis is a call; neither is
    // taken for a local.
    static const QRegularExpression local(QStringLiteral("(?<![\\w.>])([a-z]\\w*)\\b(?!\\s*\\()"));
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            faults << path.mid(root.size() + 1) + QStringLiteral(": cannot be read");
            continue;
        }
        // The field names have to be rewritten before the literals are blanked; the other way
        // round the quoted column name would be gone.
        const QString code = codeOnly(withFieldsNamed(QString::fromUtf8(file.readAll())));
        const QString relative = path.mid(root.size() + 1);
        for (auto m = sink.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            if (editedThere(relative, found.captured(1)))
                continue;
            const QString arguments = withoutShownNames(argumentsAt(code, found.capturedEnd() - 1));
            QString seen = storedName().match(arguments).captured();
            if (seen.isEmpty()) {
                // Tried only when the arguments name no stored name themselves. ShownName is taken
                // out of the local's making too, so QString shown = ShownName(picName);
                // setText(shown); passes, while QString shown = picName; is a fault.
                for (auto l = local.globalMatch(arguments); l.hasNext() && seen.isEmpty();) {
                    const QString id = l.next().captured(1);
                    seen = storedName().match(withoutShownNames(madeOf(code, found.capturedStart(), id))).captured();
                }
            }
            // One fault a call, with the first name found. The line is that of the function's
            // name, since the receiver may stand on a line above it.
            if (!seen.isEmpty())
                faults << QStringLiteral("%1:%2: %3 shows %4 without ShownName")
                              .arg(relative)
                              .arg(lineOf(code, found.capturedStart(2)))
                              .arg(found.captured(2), seen);
        }
    }
    return faults;
}

namespace {

// The window files that take a stored name's characters (StoredName::raw()), with how many
// times at most and why: each hands the name on as it is stored, never to a widget.
struct RawTaker
{
    const char *file;
    int most;
    const char *why;
};

const RawTaker rawTakers[] = {
    {"src/contacts/ContactPicture.cpp", 2, "the view's current names (AlbumView), kept as stored"},
    {"src/contacts/frmAddress.cpp", 6, "the linked file's path, to load it and to ask whether it is kept private"},
    {"src/contacts/frmDiary.cpp", 6, "the linked file's path, to load it and to ask whether it is kept private"},
    {"src/organise/frmAddPhoto.cpp", 1, "the replaced file's folder as the add's target"},
    {"src/organise/frmAddPhoto_files.cpp", 6,
     "the replaced file's folder and name as paths and targets; its name in the box that edits it"},
    {"src/print_help/PrintJob.cpp", 2, "the printed file's folder and name, to open it"},
    {"src/print_help/PrintPreview.cpp", 2, "the previewed file's folder and name, to open it"},
    {"src/shell/frmMain_exit.cpp", 2, "whether the wallpaper's file is kept private"},
    {"src/shell/frmMain_start.cpp", 2, "the view's current names (AlbumView), kept as stored"},
    {"src/show/Wallpaper.cpp", 2, "whether the file is kept private"},
    {"src/show/frmSSSettings_controls.cpp", 3, "the show's start point, stored in its settings"},
    {"src/tree/TreeEdits.cpp", 4, "a tree item's text (its delegate shows it) and the add's target names"},
    {"src/tree/frmSelect.cpp", 2, "the view's current names (AlbumView), kept as stored"},
    {"src/viewer/PageCommands.cpp", 7, "the item's path (CurPicPath, SelFilePath) and the add's target names"},
    {"src/viewer/frmPhoto_edits.cpp", 1, "the item's path, to open the file"},
    {"src/viewer/frmPhoto_item.cpp", 3, "the cell's path, to load the file; the file list's text found by name"},
    {"src/viewer/frmPhoto_loader.cpp", 9, "the cell's path, to load the file; the page's names kept as stored"},
    {"src/viewer/frmPhoto_moves.cpp", 2, "the moved file's name for the step; the view's current album"},
    {"src/viewer/frmPhoto_outline.cpp", 2, "the view's current names (AlbumView), kept as stored"},
    {"src/viewer/frmPhoto_paging.cpp", 4, "the cell's path, to load the file"},
    {"src/viewer/frmPhoto_popup.cpp", 1, "the file's extension, to tell a sound"},
};

} // namespace

QStringList RawNameFaults(const QString &root)
{
    // Only these folders under src/ are read, so a new window folder is held to the rule once it
    // is added here.
    static const QStringList windows{QStringLiteral("runtime"), QStringLiteral("tree"),       QStringLiteral("viewer"),
                                     QStringLiteral("show"),    QStringLiteral("organise"),   QStringLiteral("contacts"),
                                     QStringLiteral("print_help"), QStringLiteral("shell"),   QStringLiteral("screensaver"),
                                     QStringLiteral("installer")};
    static const QRegularExpression raw(QStringLiteral("(?:\\.|->)\\s*raw\\s*\\(\\s*\\)"));
    QStringList faults;
    for (const QString &folder : windows) {
        QDirIterator it(root + QStringLiteral("/src/") + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                faults << path.mid(root.size() + 1) + QStringLiteral(": cannot be read");
                continue;
            }
            const QString code = codeOnly(QString::fromUtf8(file.readAll()));
            const QString relative = path.mid(root.size() + 1);
            int most = 0;
            for (const RawTaker &taker : rawTakers)
                if (relative == QLatin1String(taker.file))
                    most = taker.most;
            int seen = 0;
            for (auto m = raw.globalMatch(code); m.hasNext();) {
                const auto found = m.next();
                // The count goes by file, not by place: with 3 allowed, the fourth call in the
                // text is reported, even if the one newly added stands above it. A file without an
                // entry has 0 allowed, so its first call is a fault.
                if (++seen > most)
                    faults << QStringLiteral("%1:%2: takes a stored name's characters (raw()) where no listed reason allows it")
                                  .arg(relative)
                                  .arg(lineOf(code, found.capturedStart()));
            }
        }
    }
    return faults;
}
