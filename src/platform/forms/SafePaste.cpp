#include "platform/forms/SafePaste.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

bool acceptsRichText(const QWidget *box)
{
    const auto *rich = qobject_cast<const QTextEdit *>(box);
    return rich && rich->acceptRichText();
}

const QMimeData *clipboardData(QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return nullptr;
    return clipboard->mimeData(mode);
}

// The box's own paste of the clipboard, once the rule has let it.
void pasteInto(QWidget *box)
{
    if (!PastesIntoBox(clipboardData(QClipboard::Clipboard), box))
        return;
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->paste();
    else if (auto *rich = qobject_cast<QTextEdit *>(box))
        rich->paste();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        plain->paste();
}

// A box's popup (Qt's own, made as it opens, a child of the box or of its viewport): its Paste
// item asks the rule at the moment it is chosen, as the clipboard may have changed since the
// popup opened.
void guardPopup(QMenu *menu)
{
    QWidget *box = EditableTextBox(menu->parentWidget());
    if (!box)
        return;
    for (QAction *item : menu->actions()) {
        const bool paste = item->objectName() == QLatin1String("edit-paste")
            || item->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText));
        if (!paste || item->property("mnemoraSafePaste").toBool())
            continue;
        item->setProperty("mnemoraSafePaste", true);
        // The box's own paste goes (the box or its private text control receives it); the
        // popup's own handling of its item stays.
        QObject::disconnect(item, &QAction::triggered, box, nullptr);
        for (QObject *part : box->findChildren<QObject *>()) {
            if (part != menu)
                QObject::disconnect(item, &QAction::triggered, part, nullptr);
        }
        QPointer<QWidget> target(box);
        QObject::connect(item, &QAction::triggered, box, [target] {
            if (target)
                pasteInto(target);
        });
        item->setEnabled(PastesIntoBox(clipboardData(QClipboard::Clipboard), box));
    }
}

class PasteGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
                return refused(watched, QClipboard::Clipboard, event);
            break;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the platform keeps one.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
                return refused(watched, QClipboard::Selection, event);
            break;
        case QEvent::Show:
            if (auto *menu = qobject_cast<QMenu *>(watched))
                guardPopup(menu);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Whether the event is a paste into a box that the rule refuses: it is then taken here.
    static bool refused(QObject *watched, QClipboard::Mode mode, QEvent *event)
    {
        if (!watched->isWidgetType())
            return false;
        QWidget *box = EditableTextBox(static_cast<QWidget *>(watched));
        if (!box || PastesIntoBox(clipboardData(mode), box))
            return false;
        event->accept();
        return true;
    }
};

} // namespace

bool PastesIntoBox(const QMimeData *data, const QWidget *box)
{
    if (!data)
        return false;
    const QStringList formats = data->formats();
    if (formats.isEmpty())
        return false;
    if (data->hasText() && !data->text().isEmpty())
        return true;
    return acceptsRichText(box) && data->hasHtml() && !data->html().isEmpty();
}

QWidget *EditableTextBox(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->isReadOnly() ? nullptr : line;
    QWidget *box = widget;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget()); area && area->viewport() == widget)
        box = area;
    if (auto *rich = qobject_cast<QTextEdit *>(box))
        return rich->isReadOnly() ? nullptr : rich;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->isReadOnly() ? nullptr : plain;
    return nullptr;
}

void InstallSafePaste()
{
    static QPointer<PasteGuard> guard;
    if (guard || !qApp)
        return;
    guard = new PasteGuard(qApp);
    qApp->installEventFilter(guard);
}
