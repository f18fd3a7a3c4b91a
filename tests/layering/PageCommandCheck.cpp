/*
 * Searches the .cpp and .h files under src/ by regular expression and gathers one line of text for
 * each place that goes round the page's queue. Each file is read once and blanked twice: one copy
 * loses comments and the insides of literals, the other only comments, because the timer's quoted
 * name has to stay readable. Both copies keep the length and line breaks of the text, so a
 * position found in either gives the right line. What a file may do depends on its path: the
 * poster, the taker, the page window's files and the listed namers each have their own allowance.
 */
#include "PageCommandCheck.h"

#include "SourceText.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

// Paths are compared from the root down with forward slashes, so moving either file means changing
// its name here and, for the poster, in timerNamers as well.
const QLatin1String Poster("src/runtime/Posting.cpp");
const QLatin1String Taking("src/viewer/PageCommands.cpp");

// The page window's own files (frmPhoto*) and its commands' (PageCommands*), whose command timer
// is their member.
bool pageWindowFile(const QString &relative)
{
    return relative.startsWith(QLatin1String("src/viewer/frmPhoto")) || relative.startsWith(QLatin1String("src/viewer/PageCommands"));
}

QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QLatin1String(text));
}

// The body of PageCommands::takeNext in code, from its opening brace to its closing one;
// {-1, -1} when the code defines none.
std::pair<qsizetype, qsizetype> takingBody(const QString &code)
{
    static const QRegularExpression head = pattern(R"re(\bPageCommands\s*::\s*takeNext\s*\(\s*\)\s*\{)re");
    const auto found = head.match(code);
    if (!found.hasMatch())
        return {-1, -1};
    // The pattern ends with the opening brace, so the last matched character is that brace and the
    // count below starts from it.
    const qsizetype open = found.capturedEnd() - 1;
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        if (code[k] == QLatin1Char('{'))
            ++depth;
        else if (code[k] == QLatin1Char('}') && --depth == 0)
            return {open, k};
    }
    // With no closing brace found, the rest of the file counts as the body.
    return {open, code.size()};
}

// Whether the name at `at` is made there (a local, a parameter or a member declared with a type
// before it), rather than a place set.
bool madeThere(const QString &code, qsizetype at)
{
    static const QRegularExpression type =
        pattern(R"re(\b(?:qint16|qint32|int|short|auto|ViewerCommand)\s*[&*]?\s*$)re");
    // Looks at no more than 64 characters before the name, and the type must end right where the
    // name begins. In "qint16 code = VcNext" the text before code ends in "qint16 ", so it is a
    // local; in "m_code = VcNext" no type stands there. The smaller of at and 64 keeps the piece
    // from running past the name near the start of the file.
    return type.match(code.mid(qMax<qsizetype>(0, at - 64), qMin<qsizetype>(at, 64))).hasMatch();
}

// The statement around a place: from the end of the one before to its own ';'.
QString statementAt(const QString &code, qsizetype at)
{
    // An opening brace does not stop the walk back, so the first statement of a block brings the
    // block's heading with it.
    qsizetype from = at;
    while (from > 0 && code[from - 1] != QLatin1Char(';') && code[from - 1] != QLatin1Char('}'))
        --from;
    qsizetype to = code.indexOf(QLatin1Char(';'), at);
    return code.mid(from, (to < 0 ? code.size() : to) - from);
}

bool startsATimer(const QString &statement)
{
    // Switching a timer off, as in setEnabled(false), does not count as starting it.
    static const QRegularExpression start = pattern(R"re(\bsetEnabled\s*\(\s*true\b|\bstart\s*\(|\btickSoon\s*\()re");
    return start.match(statement).hasMatch();
}

// The files that name the page's command timer by its job, and why (none of them starts it but
// the poster).
const QHash<QString, const char *> &timerNamers()
{
    // Only the keys are looked up; the reasons are there for the reader. Being listed lets a file
    // name the timer, not start it.
    static const QHash<QString, const char *> table{
        {QStringLiteral("src/runtime/Posting.cpp"), "the poster: starts it once the command is queued"},
        {QStringLiteral("src/data/PhotoPage.h"), "the names of the page's timers"},
        {QStringLiteral("src/viewer/frmPhoto_page.cpp"), "the page window's accessor of its timers"},
        {QStringLiteral("src/shell/frmMain_exit.cpp"), "stops the page's timers at the exit"},
    };
    return table;
}

} // namespace

QStringList PageCommandFaults(const QString &root)
{
    static const QRegularExpression oldGlobal = pattern(R"re(\bCmdCode\b)re");
    // A command's code given to a place: a global, a member or a field.
    static const QRegularExpression keptCode = pattern(
        R"re(\b(\w+(?:\s*(?:\.|->)\s*\w+|\s*\[[^\]\n]*\])*)\s*(?<![=!<>+\-*/%&|^])=(?!=)\s*(?:\w+::)?Vc[A-Z]\w*\b)re");
    // One call can fit more than one of these forms: PageModel().post(PostedCommand...) fits the
    // first two. The repeats are dropped at the end.
    static const QList<QRegularExpression> queuePosts{
        pattern(R"re(\bPageModel\s*\(\s*\)\s*(?:\.|->)\s*post\s*\()re"),
        pattern(R"re((?:\.|->)\s*post\s*\(\s*(?:PostedCommand\b|(?:\w+::)?Vc[A-Z]))re"),
        pattern(R"re(\bmodel\s*(?:\.|->)\s*post\s*\()re"),
    };
    static const QRegularExpression timerByJob = pattern(R"re(\bTimer::Commands\b)re");
    static const QRegularExpression timerByName = pattern(R"re("Timer4")re");
    static const QRegularExpression madeTimer = pattern(R"re(\bnew\s+FormTimer\b)re");
    static const QRegularExpression ownTimerStarted =
        pattern(R"re(\bm_timer4\s*->\s*(?:setEnabled\s*\(\s*true\b|start\s*\(|tickSoon\s*\())re");

    QStringList faults;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order, so sorting keeps the report the same from run to run.
    files.sort();
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // A file that cannot be read is a fault itself, so the tree does not pass with a file
            // left unchecked.
            faults << path.mid(root.size() + 1) + QStringLiteral(": cannot be read");
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        const QString code = codeOnly(text);
        const QString literals = withoutComments(text);
        const QString relative = path.mid(root.size() + 1);
        const auto fault = [&](qsizetype at, const QString &what) {
            faults << QStringLiteral("%1:%2: %3").arg(relative).arg(lineOf(code, at)).arg(what);
        };
        // Outside the taker's file, or when takeNext is not found in it, the range stays at -1 and
        // inTaking answers no for every position.
        const auto [bodyFrom, bodyTo] = relative == Taking ? takingBody(code) : std::pair<qsizetype, qsizetype>{-1, -1};
        const auto inTaking = [&](qsizetype at) { return bodyFrom >= 0 && at > bodyFrom && at < bodyTo; };

        const QString beside = QStringLiteral("keeps a page command beside the page model's queue (%1)");
        for (auto m = oldGlobal.globalMatch(code); m.hasNext();)
            fault(m.next().capturedStart(), beside.arg(QStringLiteral("CmdCode")));
        // Comparisons do not match: in "code == VcNext" the first = is followed by another and the
        // second is preceded by one.
        for (auto m = keptCode.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            const QString place = found.captured(1).simplified().remove(QLatin1Char(' '));
            if (madeThere(code, found.capturedStart()))
                continue;
            fault(found.capturedStart(), beside.arg(place));
        }

        if (relative != Poster) {
            for (const QRegularExpression &post : queuePosts) {
                for (auto m = post.globalMatch(code); m.hasNext();)
                    fault(m.next().capturedStart(), QStringLiteral("queues a page command without its poster (PostViewerCommand)"));
            }
        }

        const QString aroundPoster = QStringLiteral("reaches the page's command timer outside its poster (PostViewerCommand)");
        const bool namesTimer = timerNamers().contains(relative);
        for (auto m = timerByJob.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            // The poster may both name and start the timer; the other listed files pass only while
            // the statement around the name starts nothing.
            if (namesTimer && (relative == Poster || !startsATimer(statementAt(code, found.capturedStart()))))
                continue;
            fault(found.capturedStart(), aroundPoster);
        }
        for (auto m = timerByName.globalMatch(literals); m.hasNext();) {
            const auto found = m.next();
            const QString statement = statementAt(literals, found.capturedStart());
            // The statement that makes the timer has to give its name, so it passes in any file.
            // Other uses of the quoted name pass only in the page window's files, and only without
            // a start.
            if (madeTimer.match(statement).hasMatch() || (pageWindowFile(relative) && !startsATimer(statement)))
                continue;
            fault(found.capturedStart(), aroundPoster);
        }
        if (pageWindowFile(relative)) {
            for (auto m = ownTimerStarted.globalMatch(code); m.hasNext();) {
                const auto found = m.next();
                if (!inTaking(found.capturedStart()))
                    fault(found.capturedStart(), aroundPoster);
            }
        }
    }
    faults.removeDuplicates();
    return faults;
}
