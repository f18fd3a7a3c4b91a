#pragma once

// Where popups and modal windows go on the screen: from their real frame, on the visible part
// of their owner, inside the owner's screen.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner moved just enough that a frame of size box lies inside area: never past
// its right or bottom edge, and never before its left or top edge.
QPoint KeptInside(const QPoint &topLeft, const QSize &box, const QRect &area);

// The part of a window's rectangle that lies on its screen; the whole rectangle when none does.
// A window that stands partly off its screen (or whose place the window system reports late)
// has its popups and boxes placed on what can be seen of it.
QRect VisiblePart(const QRect &window, const QRect &screen);

// The screen holding widget (the primary one without), whole and without the desktop's panels.
QRect ScreenGeometryOf(const QWidget *widget);
QRect AvailableGeometryOf(const QWidget *widget);

// A window's frame, or a child widget's rectangle, in screen coordinates.
QRect FrameOnScreen(const QWidget *widget);
