/*
 * Finds the places in src/ where code runs events inside a call: nested event loops,
 * processEvents, modal progress boxes and sendPostedEvents. A first walk gathers the names of the
 * event loops declared anywhere in the tree; a second sorts each file's matches into three lists
 * of offsets and holds them to the table. In a file without an entry each place is a fault with
 * its line; in a listed file the three counts must equal the entry's, and a fault gives the counts
 * and how the wait ends.
 */
#include "NestedWaitCheck.h"

#include "SourceText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// What one listed file may hold, as places counted in its text, not as runs. The table fills the
// fields by position, so a new one belongs at the end, as posted does: entries that leave it out
// get 0.
struct Allowed
{
    int loops = 0; // nested event loops run
    int turns = 0; // processEvents calls, and progress boxes made modal (setValue turns the events)
    const char *bound; // how each of them ends
    int posted = 0; // deliveries of what was posted (sendPostedEvents)
};

// The files that may wait inside a call, and what ends each of their waits.
const QHash<QString, Allowed> &allowed()
{
    // The key is the path relative to the root, with forward slashes. FolderExport.cpp with {2, 2,
    // ...} must have exactly two loops and two turns, and no sendPostedEvents.
    static const QHash<QString, Allowed> files{
        {QStringLiteral("src/platform/forms/Forms.cpp"), {1, 0, "a form shown modally: its answer, or the form going"}},
        {QStringLiteral("src/platform/forms/FormTimer.cpp"),
         {1, 0, "WaitKeepingWindow: its caller's limit (a write's wait for the album check: verdictWaitLimitMs)"}},
        {QStringLiteral("src/platform/picture/PictureDecoder.cpp"), {1, 0, "the readers' time limit (timeLimitMs)"}},
        {QStringLiteral("src/platform/devices/MailCredentials.cpp"), {1, 0, "the keyring's answer limit (answerLimitMs)"}},
        {QStringLiteral("src/platform/devices/ScannerSource.cpp"),
         {1, 0, "the scanner list: the helper's limit, past which it is killed"}},
        {QStringLiteral("src/organise/FolderExport.cpp"),
         {2, 2, "work that stood still past ServingLimitMs; the viewer package's time limit; a turn per file"}},
        {QStringLiteral("src/organise/frmScanGraphics.cpp"), {1, 0, "the scan's walk: its end or the user's Cancel"}},
        {QStringLiteral("src/show/SlidePicture.cpp"), {1, 0, "the readers' time limit (timeLimitMs)"}},
        {QStringLiteral("src/shell/frmMain_firstrun.cpp"), {1, 1, "the installation's time limit (timeLimitMs)"}},
        {QStringLiteral("src/contacts/frmSendMail.cpp"),
         {1, 2, "the mail server's reply limits and the user's Cancel, behind a window-modal busy box"}},
        {QStringLiteral("src/tree/frmSelect.cpp"), {0, 2, "one turn of what waits, no wait"}},
        {QStringLiteral("src/organise/frmAddPhoto_files.cpp"),
         {0, 3, "one turn between batches, and the add's window-modal progress box at each step, no wait"}},
        {QStringLiteral("src/data/AlbumCheck.cpp"),
         {0, 0, "the repaired copy's message, once its worker ended (WaitForRepairedCopies: tests only)", 1}},
        {QStringLiteral("src/screensaver/SSMain.cpp"),
         {0, 0, "deferred deletes only, at the exit: destructors, no input, timer or posted call", 2}},
    };
    return files;
}

const QRegularExpression &turn()
{
    static const QRegularExpression re(QStringLiteral("\\bprocessEvents\\s*\\("));
    return re;
}

// A QEventLoop made by name ("QEventLoop loop", "QEventLoop *wait = ...").
const QRegularExpression &loopName()
{
    // The lookahead passes over a class name in a return type: QEventLoop *Form::wait() would
    // otherwise give Form as a loop's name.
    static const QRegularExpression re(QStringLiteral("\\bQEventLoop\\s*\\*?\\s*(\\w+)\\b(?!\\s*::)"));
    return re;
}

// A delivery of what was posted, run inside the call.
const QRegularExpression &delivery()
{
    static const QRegularExpression re(QStringLiteral("\\bsendPostedEvents\\s*\\("));
    return re;
}

// A progress box made modal: each setValue then runs the waiting events.
const QRegularExpression &modalBox()
{
    // The two usual ways to make a box modal. They stand in for its setValue calls, so a box
    // counts once for each such line, however often its value is set.
    static const QRegularExpression re(
        QStringLiteral("\\bsetWindowModality\\s*\\(\\s*Qt::(WindowModal|ApplicationModal)\\s*\\)|\\bsetModal\\s*\\(\\s*true\\s*\\)"));
    return re;
}

// The names of every event loop declared in the tree (a member in a header, run in its class's
// sources).
QSet<QString> loopNamesOf(const QDir &top)
{
    // One set for the whole tree, so a name declared as a loop in one file counts as a loop in the
    // others too; a distinctive name keeps an unrelated exec from being counted.
    QSet<QString> names;
    QDirIterator it(top.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        for (auto m = loopName().globalMatch(code); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (name != QLatin1String("ProcessEventsFlags") && name != QLatin1String("ProcessEventsFlag"))
                names << name;
        }
    }
    return names;
}

// An exec call on a QEventLoop made on the spot, as QEventLoop().exec(), which leaves the capture
// empty, or on a named receiver, which is captured. A named receiver may be anything with an exec,
// such as a menu or a query, so the caller still has to sort out the loops.
const QRegularExpression &execCall()
{
    static const QRegularExpression re(
        QStringLiteral("(?:\\bQEventLoop\\s*(?:\\(\\s*\\)|\\{\\s*\\})|\\b(\\w+))\\s*(?:\\.|->)\\s*exec\\s*\\("));
    return re;
}

} // namespace

QStringList NestedWaitFaults(const QString &root)
{
    QStringList faults;
    const QDir top(root);
    // Gathered before the walk below, since a source may be read before the header that declares
    // its loop.
    const QSet<QString> declared = loopNamesOf(top);
    QDirIterator it(top.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = top.relativeFilePath(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        const QSet<QString> &loops = declared;
        QList<qsizetype> loopPlaces;
        for (auto m = execCall().globalMatch(code); m.hasNext();) {
            const QRegularExpressionMatch call = m.next();
            const QString receiver = call.captured(1);
            // A loop is one made on the spot, one whose name was declared, or one with "loop" in
            // its name. The last takes in what the declaration pattern does not match, such as a
            // parameter QEventLoop &loop.
            if (receiver.isEmpty() || loops.contains(receiver) || receiver.contains(QLatin1String("loop"), Qt::CaseInsensitive))
                loopPlaces << call.capturedStart();
        }
        QList<qsizetype> turnPlaces;
        for (auto m = turn().globalMatch(code); m.hasNext();)
            turnPlaces << m.next().capturedStart();
        // Only a progress box turns the events in setValue, so modality set in a file that never
        // names QProgressDialog is not counted.
        if (code.contains(QLatin1String("QProgressDialog"))) {
            for (auto m = modalBox().globalMatch(code); m.hasNext();)
                turnPlaces << m.next().capturedStart();
        }
        QList<qsizetype> postedPlaces;
        for (auto m = delivery().globalMatch(code); m.hasNext();)
            postedPlaces << m.next().capturedStart();
        // allowed() returns a reference to one static table, which is what lets this iterator be
        // compared with constEnd() from another call.
        const auto listed = allowed().constFind(relative);
        if (listed == allowed().constEnd()) {
            for (qsizetype at : std::as_const(loopPlaces))
                faults << QStringLiteral("%1:%2: runs an event loop inside a call; wait by a signal or a form timer's "
                                         "step, or name the file and the end of its wait in the table")
                              .arg(relative)
                              .arg(lineOf(code, at));
            for (qsizetype at : std::as_const(turnPlaces))
                faults << QStringLiteral("%1:%2: runs the waiting events inside a call (processEvents); wait by a "
                                         "signal or a form timer's step, or name the file in the table")
                              .arg(relative)
                              .arg(lineOf(code, at));
            for (qsizetype at : std::as_const(postedPlaces))
                faults << QStringLiteral("%1:%2: delivers posted events inside a call (sendPostedEvents); let them "
                                         "come at the next turn of the event loop, or name the file in the table")
                              .arg(relative)
                              .arg(lineOf(code, at));
            // listed is the end iterator here and must not be read, so the comparisons below are
            // for listed files only.
            continue;
        }
        // The counts must be equal, not merely within the limit: AlbumCheck.cpp lists 1, so 0 is a
        // fault as well as 2. Whoever takes a wait out lowers the entry too, and no unused
        // allowance stays behind.
        if (postedPlaces.size() != listed->posted)
            faults << QStringLiteral("%1: calls sendPostedEvents %2 time(s), the table allows %3 (%4)")
                          .arg(relative)
                          .arg(postedPlaces.size())
                          .arg(listed->posted)
                          .arg(QLatin1String(listed->bound));
        if (loopPlaces.size() != listed->loops)
            faults << QStringLiteral("%1: runs %2 event loop(s) inside a call, the table allows %3 (%4)")
                          .arg(relative)
                          .arg(loopPlaces.size())
                          .arg(listed->loops)
                          .arg(QLatin1String(listed->bound));
        // The number includes the modal progress boxes as well as the processEvents calls, so an
        // entry's turns has to be the sum of both.
        if (turnPlaces.size() != listed->turns)
            faults << QStringLiteral("%1: calls processEvents %2 time(s), the table allows %3 (%4)")
                          .arg(relative)
                          .arg(turnPlaces.size())
                          .arg(listed->turns)
                          .arg(QLatin1String(listed->bound));
    }
    return faults;
}
