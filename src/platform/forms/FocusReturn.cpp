#include "platform/forms/FocusReturn.h"

#include "platform/forms/WindowManager.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Whether the X server's keyboard focus is on no window that takes keys: none, the pointer's
// root or a screen's root window (where the server puts it when the window that had it goes
// without a window manager), or the window manager's own window (where openbox puts it when it
// finds no window to give it to). Any other window has it (one of a window manager's choice, or
// another program's), and then it stays there.
bool keysWentNowhere()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return true;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return true;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it)) {
        if (it.data->root == focus)
            return true;
    }
    return focus == WindowManagerOwnWindow();
}

// How long a window manager may take to hand the keys on after a window closes. Within that
// time a program without any focused window takes them back; later it is the user's doing.
constexpr int HandOverMs = 250;

bool stillShown(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized();
}

class FocusReturn : public QObject
{
public:
    explicit FocusReturn(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("focusReturn"));
        m_check.setObjectName(QStringLiteral("focusReturnCheck"));
        m_check.setParent(this);
        m_check.setSingleShot(true);
        m_check.setInterval(HandOverMs);
        connect(&m_check, &QTimer::timeout, this, &FocusReturn::giveBack);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::WindowActivate && type != QEvent::Hide && type != QEvent::Show)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow() || widget->windowType() == Qt::ToolTip
            || widget->windowType() == Qt::Popup)
            return false;
        if (type == QEvent::Show) {
            forgetOpener(widget);
            m_openers.push_back({widget, openerOf(widget)});
            // A window that opens while the keys are nowhere (the program's first window, with
            // no window manager to hand them over) takes them.
            if (!QGuiApplication::focusWindow() && keysWentNowhere())
                widget->activateWindow();
            return false;
        }
        forget(widget);
        if (type == QEvent::WindowActivate) {
            // The windows that had the keys, the latest first.
            m_active.insert(m_active.begin(), widget);
            m_check.stop();
            m_closed.clear();
            return false;
        }
        // Hidden. When none of ours had the keys as it went, another program may have them:
        // the check finds out. A second window that goes meanwhile (a dialog after its box)
        // leaves the first one's way back as it is.
        QWindow *keys = QGuiApplication::focusWindow();
        if (keys && keys != widget->windowHandle())
            return false;
        if (!m_check.isActive() || !m_closed)
            m_closed = widget;
        m_check.start();
        return false;
    }

private:
    // The window a window is opened from: its owner, else the one that has the keys.
    QPointer<QWidget> openerOf(QWidget *window) const
    {
        if (QWidget *owner = window->parentWidget())
            return owner->window();
        if (QWindow *handle = window->windowHandle(); handle && handle->transientParent()) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != window && top->windowHandle() == handle->transientParent())
                    return top;
        }
        QWidget *active = QApplication::activeWindow();
        return active != window ? active : nullptr;
    }

    void forget(QWidget *widget)
    {
        m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                      [widget](const QPointer<QWidget> &w) { return !w || w == widget; }),
                       m_active.end());
    }

    void forgetOpener(QWidget *widget)
    {
        m_openers.erase(std::remove_if(m_openers.begin(), m_openers.end(),
                                       [widget](const Opened &o) { return !o.window || o.window == widget; }),
                        m_openers.end());
    }

    QWidget *openerRecorded(const QWidget *window) const
    {
        for (const Opened &o : m_openers)
            if (o.window == window)
                return o.opener;
        return nullptr;
    }

    // The window to give the keys to: up the closed window's openers to the first still shown,
    // else the latest one shown that had them.
    QWidget *wayBack(QWidget *closed) const
    {
        QWidget *at = closed;
        for (int steps = 0; at && steps < 32; ++steps) {
            QWidget *opener = openerRecorded(at);
            if (stillShown(opener))
                return opener;
            at = opener;
        }
        for (const QPointer<QWidget> &window : m_active)
            if (stillShown(window))
                return window;
        return nullptr;
    }

    void giveBack()
    {
        const QPointer<QWidget> closed = m_closed;
        m_closed.clear();
        forgetOpener(nullptr); // those of windows gone
        if (QGuiApplication::focusWindow())
            return; // a window manager, or the program itself, gave the keys to a window
        if (!keysWentNowhere())
            return; // another window has them (a window manager's choice, another program's)
        if (QWidget *target = wayBack(closed))
            target->activateWindow();
    }

    struct Opened
    {
        QPointer<QWidget> window;
        QPointer<QWidget> opener;
    };

    std::vector<QPointer<QWidget>> m_active;
    std::vector<Opened> m_openers;
    QPointer<QWidget> m_closed;
    QTimer m_check;
};

} // namespace

void InstallFocusReturn()
{
    static FocusReturn *keeper = nullptr;
    if (keeper || !qApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    keeper = new FocusReturn(qApp);
    qApp->installEventFilter(keeper);
}
