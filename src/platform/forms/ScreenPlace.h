#pragma once

// Where popups and modal windows go on the screen: from their real frame, on the visible part
// of their owner, inside the owner's screen.

#include <QMargins>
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

// The frame the window system puts around window: its own once it has one; before that, that
// of another framed window of the program (its owner's first), at least a thin border on each
// side; the estimate of a title bar and borders where a window manager runs and no window is
// framed yet; none without a window manager.
QMargins ExpectedFrameMargins(const QWidget *window);

// The width a window needs for a title bar that shows title whole: the text in bold type of
// the program's font, with room for the window's icon and its buttons.
int TitleBarWidth(const QString &title, const QWidget *window);

// A title of prefix and a path (as it is: ShownName) that the title bar of the window, at its
// width, shows whole: the path's folders cut in their middle ("…") as far as needed, then its
// file name. A long path so no longer widens its window to the screen's width.
QString TitleWithPath(const QString &prefix, const QString &path, const QWidget *window);

// Makes a top-level window fit the screen it opens on (that screen's free area): no larger than
// it with its frame, wide enough for its whole title where a window manager shows one, and, when
// place is set, moved just enough that its whole frame lies on it. Full-screen, maximised,
// frameless-covering and popup windows are left alone.
void FitWindowToScreen(QWidget *window, bool place = true);

// Lays body, the part of a form (below its menu bar) that holds the form's controls at fixed
// places, in a frameless area that fills the window below body's top and scrolls when the window
// is kept smaller than its design to fit a small screen (FitWindowToScreen): every control stays
// reachable, and one the keys move the focus to is scrolled into view. At the design's size
// nothing scrolls. Call it once the body's controls are placed.
void ScrollBodyWhenCut(QWidget *body);
