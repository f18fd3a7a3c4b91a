/*
 * Finds where the sources under src/ could let Qt read a name as markup. Each file is blanked to
 * bare code, so a class named in a comment or a string is not taken for a use of it. Plain pattern
 * rules run first, where a match alone is the fault. Then come three searches that need the
 * arguments of the call: progress boxes and rich text fragments are judged by how many they have,
 * tool tips by what the text argument is made of.
 */
#include "PlainTextCheck.h"
#include "SourceText.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// A tool tip that cannot hold a name: a literal (or none), the helper's result, or the tool tip of
// another widget copied over.
bool safeToolTip(const QString &argument)
{
    // The argument comes from blanked code, where "Open" has become a pair of quotes with four
    // spaces between, so a literal is matched as quotes around blanks. The whole argument has to
    // fit: a literal joined to a variable does not. The dot must match line breaks too, because a
    // PlainToolTip call may run over several lines.
    static const QRegularExpression safe(QStringLiteral(
        "^\\s*(?:"
        "(?:QStringLiteral|QLatin1String|tr|QString::fromUtf8|QString::fromLatin1)\\s*\\(\\s*\"\\s*\"\\s*\\)" // a literal
        "|\"\\s*\""                                                    // a bare literal
        "|QString\\s*\\(\\s*\\)"                                       // none
        "|PlainToolTip\\s*\\(.*"                                       // the helper
        "|[\\w.]+\\s*->\\s*toolTip\\s*\\(\\s*\\)"                      // another widget's tool tip
        ")\\s*$"),
        QRegularExpression::DotMatchesEverythingOption);
    return safe.match(argument).hasMatch();
}

struct Rule
{
    QRegularExpression pattern;
    const char *fault;
};

const QList<Rule> &rules()
{
    // The QLabel rules share the work so that one use is reported once. "new QLabel(this)" is
    // passed over by the first, whose lookahead refuses a parenthesis, and caught by the second;
    // "new QLabel;" is caught by the first alone. The second also refuses a <, > or : just before
    // the name, which leaves casts to the class alone and QLabel::QLabel to its own rule.
    static const QList<Rule> all{
        {QRegularExpression(QStringLiteral("\\bnew\\s+QLabel\\b(?!\\s*\\()")), "makes a QLabel; make a PlainLabel"},
        {QRegularExpression(QStringLiteral("(?<![\\w<:>])QLabel\\s*\\(")), "makes a QLabel; make a PlainLabel"},
        {QRegularExpression(QStringLiteral("\\bQLabel\\s+\\w+\\s*[({;]")), "makes a QLabel; make a PlainLabel"},
        {QRegularExpression(QStringLiteral("\\bQLabel::QLabel\\b")), "makes a QLabel; make a PlainLabel"},
        {QRegularExpression(QStringLiteral("\\b(?:public|protected|private)\\s+QLabel\\b")),
         "builds on QLabel; build on PlainLabel"},
        {QRegularExpression(QStringLiteral("(?:std::)?make_unique\\s*<\\s*QLabel\\s*>")), "makes a QLabel; make a PlainLabel"},
        {QRegularExpression(QStringLiteral("setTextFormat\\s*\\(\\s*Qt::(?:AutoText|RichText|MarkdownText)")),
         "reads a label's text as markup"},
        {QRegularExpression(QStringLiteral("QMessageBox::(?:information|question|warning|critical|about)\\s*\\(")),
         "shows Qt's message box; use PlainMessageBox"},
        {QRegularExpression(QStringLiteral("(?:new\\s+QMessageBox\\b|\\bQMessageBox\\s+\\w+\\s*[({;]|make_unique\\s*<\\s*QMessageBox\\s*>)")),
         "makes a QMessageBox; use PlainMessageBox"},
        {QRegularExpression(QStringLiteral("QInputDialog::get\\w+\\s*\\(")),
         "asks through Qt's input box with its label in automatic mode; use SetPlainLabelText"},
        {QRegularExpression(QStringLiteral("\\bsetLabelText\\s*\\(")), "sets a box's label; use SetPlainLabelText"},
    };
    return all;
}


} // namespace

QStringList PlainTextFaults(const QString &root)
{
    QStringList faults;
    const QString src = root + QStringLiteral("/src");
    QDirIterator it(src, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    // The helpers have to use the very classes the rules forbid, so their two files are skipped
    // before they are opened.
    static const QRegularExpression helperFile(QStringLiteral("/src/platform/forms/PlainText\\.(?:h|cpp)$"));
    static const QRegularExpression toolTip(QStringLiteral("(?:\\bsetToolTip|QToolTip::showText)\\s*\\("));
    static const QRegularExpression progress(QStringLiteral(
        "(?:\\bnew\\s+QProgressDialog|\\bQProgressDialog\\s+\\w+|make_unique\\s*<\\s*QProgressDialog\\s*>)\\s*\\("));
    static const QRegularExpression fragment(QStringLiteral("QTextDocumentFragment::fromHtml\\s*\\("));
    for (const QString &path : files) {
        if (helperFile.match(path).hasMatch())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Reported rather than passed over, so that an unreadable file cannot make the tree
            // look as if it keeps the rule.
            faults << path.mid(root.size() + 1) + QStringLiteral(": cannot be read");
            continue;
        }
        const QString code = codeOnly(QString::fromUtf8(file.readAll()));
        const QString relative = path.mid(root.size() + 1);
        for (const Rule &rule : rules()) {
            for (auto m = rule.pattern.globalMatch(code); m.hasNext();) {
                const auto found = m.next();
                faults << QStringLiteral("%1:%2: %3").arg(relative).arg(lineOf(code, found.capturedStart()))
                              .arg(QLatin1String(rule.fault));
            }
        }
        const auto at = [&](const QRegularExpressionMatch &found) {
            return QStringLiteral("%1:%2: ").arg(relative).arg(lineOf(code, found.capturedStart()));
        };
        // A progress box made with its label text: Qt's label reads it in automatic mode.
        for (auto m = progress.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            // The match ends with the opening parenthesis, which is where argumentsAt must start.
            // A box given only its parent has one argument and passes; one given a label, a cancel
            // text and a range has four and is a fault.
            if (splitArguments(argumentsAt(code, found.capturedEnd() - 1)).size() > 1)
                faults << at(found) + QStringLiteral("gives Qt's progress box its label text; use SetPlainLabelText");
        }
        // Rich text turned into plain text with no document of ours: Qt reads the files it names.
        for (auto m = fragment.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            // The second argument is the document that answers for the resources the text names; a
            // call with the text alone has none.
            if (splitArguments(argumentsAt(code, found.capturedEnd() - 1)).size() < 2)
                faults << at(found) + QStringLiteral("reads rich text that loads what it names; use OwnRichText::plainText");
        }
        for (auto m = toolTip.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            const QStringList arguments = splitArguments(argumentsAt(code, found.capturedEnd() - 1));
            // QToolTip::showText(where, text, ...): the text is the second argument.
            const bool shown = found.captured().startsWith(QLatin1String("QToolTip"));
            // When the call has too few arguments, value gives an empty string, which fits no
            // accepted form and so is a fault. For QToolTip::showText(pos, PlainToolTip(name))
            // index 1 picks the helper's call, which passes.
            const QString argument = arguments.value(shown ? 1 : 0);
            if (!safeToolTip(argument))
                faults << QStringLiteral("%1:%2: shows a tool tip that may hold a name; use PlainToolTip")
                              .arg(relative)
                              .arg(lineOf(code, found.capturedStart()));
        }
    }
    // The faults run file by file and, within a file, rule by rule, so their line numbers need not
    // rise.
    return faults;
}
