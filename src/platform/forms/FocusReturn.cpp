#include "platform/forms/FocusReturn.h"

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

// Whether the X server's keyboard focus is on no window: none, the pointer's root or a screen's
// root window, where the server puts it when the window that had it goes without a window
// manager. Any other window has it (one of a window manager's choice, or another program's),
// and then it stays there.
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
    return false;
}

// How long a window manager may take to hand the keys on after a window closes. Within that
// time a program without any focused window takes them back; later it is the user's doing.
constexpr int HandOverMs = 250;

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
        if (type != QEvent::WindowActivate && type != QEvent::Hide)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow())
            return false;
        forget(widget);
        if (type == QEvent::WindowActivate) {
            // The windows that had the keys, the latest first.
            m_active.insert(m_active.begin(), widget);
            m_check.stop();
        } else if (widget->windowHandle() && widget->windowHandle() == QGuiApplication::focusWindow()) {
            // Only a window that had the keys as it went hands them back: when none of ours had
            // them, another program has the keyboard, and it keeps it.
            m_check.start();
        }
        return false;
    }

private:
    void forget(QWidget *widget)
    {
        m_active.erase(std::remove_if(m_active.begin(), m_active.end(),
                                      [widget](const QPointer<QWidget> &w) { return !w || w == widget; }),
                       m_active.end());
    }

    void giveBack()
    {
        if (QGuiApplication::focusWindow())
            return; // a window manager, or the program itself, gave the keys to a window
        if (!keysWentNowhere())
            return; // another window has them (a window manager's choice, another program's)
        for (const QPointer<QWidget> &window : m_active) {
            if (window && window->isVisible() && !window->isMinimized()) {
                window->activateWindow();
                return;
            }
        }
    }

    std::vector<QPointer<QWidget>> m_active;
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
