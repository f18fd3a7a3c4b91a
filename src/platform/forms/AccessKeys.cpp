#include "platform/forms/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcutEvent>

namespace {

// How many items of menu, shown or not, have key as their access key: Qt counts them all.
int itemsWithKey(const QMenu *menu, QChar key)
{
    int count = 0;
    for (const QAction *item : menu->actions())
        if (!item->isSeparator() && AccessKeyOf(item->text()) == key)
            ++count;
    return count;
}

// The access key a key press stands for in a menu (the letter alone or with Alt), else null.
QChar pressedKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier && modifiers != Qt::ShiftModifier)
        return QChar();
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isLetterOrNumber())
        return text.at(0).toUpper();
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QChar(key);
    return QChar();
}

class SharedKeys : public QObject
{
public:
    explicit SharedKeys(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("accessKeys"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *menu = qobject_cast<QMenu *>(watched);
            if (!menu || !menu->isVisible())
                return false;
            const QChar key = pressedKey(static_cast<QKeyEvent *>(event));
            if (key.isNull() || itemsWithKey(menu, key) < 2)
                return false; // Qt acts on the one item itself
            QAction *item = AccessKeyItem(menu, key);
            if (!item)
                return true; // none of them can act
            // As the user would: the item highlighted, then Enter (a submenu opens, an item
            // is chosen and the menus close).
            menu->setActiveAction(item);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
            return true;
        }
        if (event->type() == QEvent::Shortcut) {
            auto *shortcut = static_cast<QShortcutEvent *>(event);
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!shortcut->isAmbiguous() || !widget || shortcut->key().count() != 1)
                return false;
            const QKeyCombination pressed = shortcut->key()[0];
            if (pressed.keyboardModifiers() != Qt::AltModifier)
                return false;
            const int code = pressed.key();
            if (!((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9)))
                return false;
            QAbstractButton *button = AccessKeyButton(widget->window(), QChar(code));
            if (!button)
                return false;
            button->animateClick();
            return true;
        }
        return false;
    }
};

} // namespace

QChar AccessKeyOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

QAction *AccessKeyItem(const QMenu *menu, QChar key)
{
    if (!menu)
        return nullptr;
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && item->isVisible() && item->isEnabled() && AccessKeyOf(item->text()) == key)
            return item;
    return nullptr;
}

QAbstractButton *AccessKeyButton(QWidget *window, QChar key)
{
    if (!window)
        return nullptr;
    // The window's Tab order: its focus chain, from the window round to itself.
    QWidget *at = window;
    for (int guard = 0; guard < 10000; ++guard) {
        at = at->nextInFocusChain();
        if (!at || at == window)
            break;
        auto *button = qobject_cast<QAbstractButton *>(at);
        if (button && button->window() == window && button->isVisibleTo(window) && button->isEnabled()
            && AccessKeyOf(button->text()) == key)
            return button;
    }
    return nullptr;
}

void InstallAccessKeys()
{
    static QPointer<SharedKeys> keys;
    if (keys || !qApp)
        return;
    keys = new SharedKeys(qApp);
    qApp->installEventFilter(keys);
}
