/*
 * Supplies awkward names and very long notes to window tests, and checks that a window shows them
 * as plain text. A test takes its rows from here, wraps the name in a HostileName, which watches
 * memory while the window is up, and lets PaintAsShown force the drawing and collect the tooltips.
 * ShowsAsStored and NotLiteral then compare what is drawn with what was stored. Direction controls
 * are the special case: they must be replaced by visible marks inside an isolate, so a plain
 * substring search is not enough for them.
 */
#include "HostileNames.h"

#include "MediaFixtures.h"
#include "ProcessStatus.h"

#include "platform/devices/BrowseLists.h"
#include "platform/forms/OwnRichText.h"
#include "platform/forms/PlainText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// GuardKb is the growth at which the guard thread ends the process. The much lower GrowthKb, with
// StretchMs and CpuMs, goes to the cost measurement in end().
constexpr qint64 GuardKb = 512 * 1024;
constexpr qint64 GrowthKb = 64 * 1024;
constexpr qint64 StretchMs = 1000;
constexpr qint64 CpuMs = 1000;
constexpr int FifoReleaseMs = 5000;

QString withoutBreaks(QString text)
{
    // Labels that wrap a path may put in zero-width spaces as break chances.
    return text.remove(QChar(0x200B));
}

// U+202A to U+202E: the embeddings, the overrides and the character that closes them.
bool embeddingOrOverride(QChar c)
{
    return c.unicode() >= 0x202A && c.unicode() <= 0x202E;
}

// U+2066 to U+2069: the three openers of an isolate and its closing character.
bool isolateControl(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2069;
}

qsizetype directionControls(const QString &text)
{
    return std::count_if(text.cbegin(), text.cend(),
                         [](QChar c) { return embeddingOrOverride(c) || isolateControl(c); });
}

// Whether what is drawn turns no text round: no embedding or override in it, and each mark that
// stands for a control inside an isolate. The marks are counted into marks, the rest of the
// characters (isolates aside) into reading.
bool controlsInert(const QString &drawn, qsizetype &marks, QString &reading)
{
    if (std::any_of(drawn.cbegin(), drawn.cend(), embeddingOrOverride))
        return false;
    int depth = 0;
    for (const QChar c : drawn) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068) {
            ++depth;
        } else if (c.unicode() == 0x2069) {
            // A closing character with nothing open is ignored, so it cannot push the depth below
            // zero and spoil the count for a later isolate.
            depth = std::max(depth - 1, 0);
        } else if (c == DirectionControlMark) {
            // Outside an isolate a mark could still affect the order of the text around it, so one
            // such mark fails the whole string.
            if (depth == 0)
                return false;
            ++marks;
        } else {
            reading += c;
        }
    }
    return true;
}

// The item's text as its view draws it (the view's delegate may show it otherwise than stored).
QString drawnText(const QAbstractItemView *view, const QModelIndex &index)
{
    // Only a QStyledItemDelegate has displayText(); with another delegate the stored value stands
    // for the drawn text.
    const QVariant value = index.data(Qt::DisplayRole);
    if (const auto *delegate = qobject_cast<const QStyledItemDelegate *>(view->itemDelegateForIndex(index)))
        return delegate->displayText(value, view->locale());
    return value.toString();
}

// Searches every column of the item, then its children at any depth.
bool itemHolds(const QTreeWidget *tree, const QTreeWidgetItem *item, const QString &name)
{
    for (int c = 0; c < item->columnCount(); ++c)
        if (ShowsAsStored(drawnText(tree, tree->indexFromItem(item, c)), name))
            return true;
    for (int i = 0; i < item->childCount(); ++i)
        if (itemHolds(tree, item->child(i), name))
            return true;
    return false;
}

} // namespace

void AddHostileNameRows(const QStringList &doors)
{
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("name");
    const std::pair<const char *, QString> names[] = {
        {"bold", QStringLiteral("<b>x</b>")},
        {"link", QStringLiteral("<a href=\"https://example.com/x\">x</a>")},
        {"right-to-left override", QStringLiteral("photo\u202Egpj.exe")},
        {"img fifo", QStringLiteral("<img src=\"%FIFO%\">")},
        // Last: before the mend, it stops the run.
        {"img /dev/zero", QStringLiteral("<img src=\"/dev/zero\">")},
    };
    // Names are the outer loop, so every door is tried with one name before the next, and the
    // /dev/zero rows stay last for all doors.
    for (const auto &[kind, name] : names)
        for (const QString &door : doors)
            QTest::addRow("%s: %s", qPrintable(door), kind) << door << name;
}

HostileName::HostileName(const QString &pattern)
    : m_text(pattern)
{
    // The pipe lives in this object's own folder, so its path is known only now and replaces the
    // placeholder from the row.
    if (pattern.contains(QLatin1String("%FIFO%"))) {
        const QString fifo = m_dir.filePath(QStringLiteral("pipe"));
        m_fifo = std::make_unique<FifoFixture>(fifo, FifoReleaseMs);
        m_text.replace(QLatin1String("%FIFO%"), fifo);
    }
    // Read before the thread starts, so growth is counted from the state before the name is shown.
    const qint64 base = ProcessStatusValue("VmRSS:");
    const QByteArray named = m_text.toUtf8();
    // The thread gets its own copy of the name as bytes, ready to print without touching m_text.
    m_guard = std::thread([this, base, named] {
        while (!m_guardDone) {
            const qint64 now = ProcessStatusValue("VmRSS:");
            // A base of zero or less means there is no usable reading, and the guard then never
            // fires. With a base of 100000 kB it fires above 624288 kB.
            if (base > 0 && now - base > GuardKb) {
                std::fprintf(stderr, "FAIL! memory grew from %lld kB to %lld kB while the name %s was shown\n",
                             (long long)base, (long long)now, named.constData());
                std::fflush(stderr);
                // Ends the process at once from this thread, without destructors or exit handlers,
                // because the main thread may be stuck in the drawing that eats the memory.
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

HostileName::~HostileName()
{
    // Set before join(), which would otherwise wait for ever. The thread notices it after its
    // current sleep, about 20 ms at most.
    m_guardDone = true;
    if (m_guard.joinable())
        m_guard.join();
}

void HostileName::begin()
{
    m_cost.begin();
}

QString HostileName::end()
{
    return m_cost.end(StretchMs, CpuMs, GrowthKb);
}

QString HugeNote(const QString &kind, qsizetype bytes)
{
    const QString sentence = QStringLiteral("Low tide at the north end of the bay, the long walk back along the dunes.");
    QString note;
    // The loops stop at the first piece that reaches bytes, so the note may run over by less than
    // one piece; the spare 200 characters hold that and the closing tag. The text is ASCII, so
    // characters and UTF-8 bytes are equal in number.
    note.reserve(bytes + 200);
    if (kind == QLatin1String("plain")) {
        while (note.size() < bytes)
            note += sentence + QLatin1Char('\n');
    } else if (kind == QLatin1String("rich")) {
        // mid(8) drops "Low tide", which the bold tag has already supplied.
        while (note.size() < bytes)
            note += QStringLiteral("<p><b>Low tide</b>") + sentence.mid(8) + QStringLiteral("</p>\n");
    } else {
        // Any other kind lands here: one paragraph that holds the whole note, so its layout cannot
        // be split by paragraph.
        note = QStringLiteral("<p><b>Low tide</b>");
        while (note.size() < bytes)
            note += sentence.mid(8) + QLatin1Char(' ');
        note += QStringLiteral("</p>");
    }
    return note;
}

void AddHugeNoteRows()
{
    QTest::addColumn<QString>("kind");
    // These texts are also the kinds HugeNote compares with; the third matches neither of its
    // tests and takes the last branch.
    for (const char *kind : {"plain", "rich", "rich, one paragraph"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

QStringList PaintAsShown(QWidget *window)
{
    QStringList tips;
    // The results are dropped: asking for the sizes makes each label lay out its text, hidden
    // labels included, as a layout would.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        label->sizeHint();
        label->minimumSizeHint();
        if (label->width() > 0)
            label->heightForWidth(label->width());
    }
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren() leaves out the window itself, which may have a tooltip too.
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        // A PathLabel is asked even when its toolTip() is empty; other widgets only when they have
        // one.
        if (!w->isVisible() || (w->toolTip().isEmpty() && !w->inherits("PathLabel")))
            continue;
        const QPoint at = w->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        // Qt shows tooltips in a private top-level label class, so the tip can only be recognised
        // by its class name.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *tip = qobject_cast<QLabel *>(top);
            if (!tip || !top->inherits("QTipLabel") || !top->isVisible())
                continue;
            tip->grab();
            // The same choice QLabel makes when it draws: AutoText counts as rich when the text
            // looks like markup. Rich tips are reduced to the text a reader sees.
            const bool rich = tip->textFormat() == Qt::RichText
                || (tip->textFormat() == Qt::AutoText && Qt::mightBeRichText(tip->text()));
            tips << (rich ? OwnRichText::plainText(tip->text()) : tip->text());
        }
        QToolTip::hideText();
    }
    window->grab();
    return tips;
}

bool ShowsAsStored(const QString &shown, const QString &text)
{
    const QString drawn = withoutBreaks(shown);
    const qsizetype controls = directionControls(text);
    // Without direction controls in the stored text, finding it unchanged is enough.
    if (controls == 0)
        return drawn.contains(text);
    qsizetype marks = 0;
    QString reading;
    if (!controlsInert(drawn, marks, reading))
        return false;
    // For "photo", U+202E, "gpj.exe" the wanted text is "photogpj.exe" with at least one mark.
    // More marks are accepted, since the name may be drawn inside a longer text that has its own.
    QString wanted = text;
    wanted.removeIf([](QChar c) { return embeddingOrOverride(c) || isolateControl(c); });
    return marks >= controls && reading.contains(wanted);
}

bool ShowsAsStored(const QStringList &shown, const QString &text)
{
    return std::any_of(shown.cbegin(), shown.cend(), [&text](const QString &one) { return ShowsAsStored(one, text); });
}

// Returns an empty string when the widget shows the name literally, else a sentence for the test's
// failure message.
QString NotLiteral(const QWidget *widget, const QString &name)
{
    if (!widget)
        return QStringLiteral("no widget");
    const auto missing = [&](const QString &shown) {
        return QStringLiteral("%1 shows \"%2\"").arg(widget->objectName(), shown);
    };
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        const QString text = withoutBreaks(label->text());
        if (const auto *path = qobject_cast<const PathLabel *>(widget)) {
            // A path label holds the whole path and draws it cut in the middle when it is wide.
            qsizetype marks = 0;
            QString reading;
            // The full text must hold the name unchanged. The drawn text may have lost part of it
            // to the cut, so it is checked only for its direction controls.
            if (!text.contains(name))
                return missing(text);
            if (directionControls(name) > 0 && !controlsInert(path->shownText(), marks, reading))
                return missing(path->shownText());
        } else if (!ShowsAsStored(text, name)) {
            return missing(text);
        }
        // AutoText fails too, even if this name looks plain, because another name could then be
        // read as markup.
        if (label->textFormat() != Qt::PlainText)
            return QStringLiteral("%1 reads its text \"%2\" as markup").arg(label->objectName(), text);
        return QString();
    }
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return ShowsAsStored(line->text(), name) ? QString() : missing(line->text());
    if (const auto *box = qobject_cast<const QPlainTextEdit *>(widget))
        return ShowsAsStored(box->toPlainText(), name) ? QString() : missing(box->toPlainText());
    if (const auto *box = qobject_cast<const QTextEdit *>(widget))
        return ShowsAsStored(box->toPlainText(), name) ? QString() : missing(box->toPlainText());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        QString shown = button->text();
        // A doubled ampersand is how a button stores a literal one: "A&&B" is drawn as "A&B".
        shown.replace(QLatin1String("&&"), QLatin1String("&"));
        return ShowsAsStored(shown, name) ? QString() : missing(button->text());
    }
    if (const auto *tree = qobject_cast<const QTreeWidget *>(widget)) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (itemHolds(tree, tree->topLevelItem(i), name))
                return QString();
        return QStringLiteral("no item of %1 holds the name").arg(tree->objectName());
    }
    if (const auto *list = qobject_cast<const QListWidget *>(widget)) {
        for (int i = 0; i < list->count(); ++i)
            if (ShowsAsStored(drawnText(list, list->model()->index(i, 0)), name))
                return QString();
        return QStringLiteral("no item of %1 holds the name").arg(list->objectName());
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        // The box draws its current item's text itself; its list draws each item by its view.
        if (ShowsAsStored(combo->currentText(), name))
            return QString();
        for (int i = 0; i < combo->count(); ++i)
            if (ShowsAsStored(drawnText(combo->view(), combo->model()->index(i, 0)), name))
                return QString();
        return QStringLiteral("no item of %1 holds the name").arg(combo->objectName());
    }
    // Comes last, so a top-level widget of a kind handled above is judged by its contents, not by
    // its title.
    if (widget->isWindow())
        return ShowsAsStored(widget->windowTitle(), name) ? QString() : missing(widget->windowTitle());
    return QStringLiteral("%1 is no widget that shows text").arg(widget->objectName());
}
