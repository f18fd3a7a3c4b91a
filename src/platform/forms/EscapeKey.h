#pragma once

// Escape in a window with a Cancel, Close or Exit button (or an Exit menu item, in a window
// without such a button) presses that button or chooses that item, as a person expects of every
// window: the window leaves by its own rules (what Cancel keeps, asks or saves), never around
// them. A control that uses Escape itself (a label being edited, an open list) keeps it. Escape
// does nothing while the button or item is hidden or disabled.

class QAbstractButton;
class QAction;
class QWidget;

void EscapePresses(QWidget *window, QAbstractButton *button);
void EscapeChooses(QWidget *window, QAction *item);
