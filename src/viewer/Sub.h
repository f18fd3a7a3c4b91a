#pragma once

// The display style, page layout, fit-mode and order settings turned into the album page's
// layout and the menus' ticks.

#include <QtGlobal>

class QWidget;

// Ticks the display style VwStyleIdx (0 to 9) on the main window and the popup menu and hands
// its cells per page or thumbnail step to SetPageLayout.
void ApplyDisplaySize();

// count > 0: that many cells per page; count 0: thumbnails of steps stepX, stepY (1 to 5).
// Marks a relayout when the layout changed, asks for a redisplay and starts the page timer.
void SetPageLayout(qint16 &count, qint16 &stepX, qint16 &stepY);

// Ticks the main window's item of the fit mode alone; a mode outside 0 to 3 ticks none.
void SetFitMenu(qint16 mode);

// Shows the view's order (VwSequence) in the window's order box cobTVFile.
void SetSeqCombo(QWidget *form);

// Starts (Mode 0) or stops (any other Mode) the album page window's automatic page advance and
// switches the main window's start and stop buttons and items to match.
void SetAutoPlay(qint16 &Mode);

// The main window's toolbar buttons 18/19 and items Ply_AutoPlay(0)/(1) as while auto play or a
// page load runs (running) or idle.
void ShowAutoPlayControls(bool running);

// The page timer's Interval for an auto-play delay: at most 65535 ms, and never one of the
// values that carry the page machine's states (1 to 10 and 60).
qint32 PageDelayInterval(qint64 milliseconds);
