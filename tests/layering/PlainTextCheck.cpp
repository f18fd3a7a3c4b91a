#include "PlainTextCheck.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// The text with comments and the insides of string and character literals blanked (their
// quotes kept, line breaks kept), so that what is left is code.
QString codeOnly(const QString &text)
{
    QString out = text;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? n : end;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('R') && i + 1 < n && text[i + 1] == QLatin1Char('"')
                   && (i == 0 || !text[i - 1].isLetterOrNumber())) {
            const qsizetype open = text.indexOf(QLatin1Char('('), i + 2);
            if (open < 0)
                break;
            const QString close = QLatin1Char(')') + text.mid(i + 2, open - i - 2) + QLatin1Char('"');
            qsizetype end = text.indexOf(close, open);
            end = end < 0 ? n : end + close.size();
            blank(i + 2, end - 1);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype k = i + 1;
            while (k < n && text[k] != c && text[k] != QLatin1Char('\n')) {
                if (text[k] == QLatin1Char('\\'))
                    ++k;
                ++k;
            }
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The argument list after the opening parenthesis at open, up to its closing one.
QString argumentsAt(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype k = open; k < code.size(); ++k) {
        if (code[k] == QLatin1Char('('))
            ++depth;
        else if (code[k] == QLatin1Char(')') && --depth == 0)
            return code.mid(open + 1, k - open - 1);
    }
    return code.mid(open + 1);
}

// The arguments of a list, split at its top-level commas.
QStringList splitArguments(const QString &list)
{
    QStringList out;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QChar c = list[k];
        if (c == QLatin1Char('(') || c == QLatin1Char('{') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}') || c == QLatin1Char(']'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out << list.mid(from, k - from);
            from = k + 1;
        }
    }
    if (!list.trimmed().isEmpty())
        out << list.mid(from);
    return out;
}

// A tool tip that cannot hold a name: a literal (or none), the helper's result, or the tool tip of
// another widget copied over.
bool safeToolTip(const QString &argument)
{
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

int lineOf(const QString &code, qsizetype at)
{
    return int(code.left(at).count(QLatin1Char('\n'))) + 1;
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
            if (splitArguments(argumentsAt(code, found.capturedEnd() - 1)).size() > 1)
                faults << at(found) + QStringLiteral("gives Qt's progress box its label text; use SetPlainLabelText");
        }
        // Rich text turned into plain text with no document of ours: Qt reads the files it names.
        for (auto m = fragment.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            if (splitArguments(argumentsAt(code, found.capturedEnd() - 1)).size() < 2)
                faults << at(found) + QStringLiteral("reads rich text that loads what it names; use OwnRichText::plainText");
        }
        for (auto m = toolTip.globalMatch(code); m.hasNext();) {
            const auto found = m.next();
            const QStringList arguments = splitArguments(argumentsAt(code, found.capturedEnd() - 1));
            // QToolTip::showText(where, text, ...): the text is the second argument.
            const bool shown = found.captured().startsWith(QLatin1String("QToolTip"));
            const QString argument = arguments.value(shown ? 1 : 0);
            if (!safeToolTip(argument))
                faults << QStringLiteral("%1:%2: shows a tool tip that may hold a name; use PlainToolTip")
                              .arg(relative)
                              .arg(lineOf(code, found.capturedStart()));
        }
    }
    return faults;
}
