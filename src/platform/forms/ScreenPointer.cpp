/*
 * Pushes and pops entries on Qt's application-wide stack of override cursors. Two flags let the
 * busy and hidden states hold one entry each, while every WaitCursor adds its own. A restore takes
 * off the top entry.
 */
#include "platform/forms/ScreenPointer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QWindow>

namespace {
bool g_busy = false;
}

void SetScreenBusy(bool busy)
{
    if (busy == g_busy)
        return;
    g_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

bool ScreenBusy()
{
    return g_busy;
}

void PreparePointerShapes()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QWindow window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.resize(1, 1);
    // Makes the native window without showing it, so the cursors set below have one to act on.
    window.create();
    for (const Qt::CursorShape shape : {Qt::ArrowCursor, Qt::WaitCursor})
        window.setCursor(shape);
}

namespace {
bool g_pointerHidden = false;
}

void SetPointerShown(bool shown)
{
    // The flag has the opposite sense: shown true with hidden false is already the state asked
    // for.
    if (shown != g_pointerHidden)
        return;
    g_pointerHidden = !shown;
    if (g_pointerHidden)
        QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QApplication::restoreOverrideCursor();
}

bool PointerShown()
{
    return !g_pointerHidden;
}

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    release();
}

void WaitCursor::release()
{
    // After an early release the destructor pops nothing.
    if (m_on)
        QGuiApplication::restoreOverrideCursor();
    m_on = false;
}
