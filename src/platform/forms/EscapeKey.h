#pragma once

// Escape in a window with a Cancel, Close or Exit button presses that button, as a person
// expects of every dialog: the window leaves by the button's own rules (what Cancel keeps, asks
// or saves), never around them. A control that uses Escape itself (a label being edited, an
// open list) keeps it. Escape does nothing while the button is hidden or disabled.

class QAbstractButton;
class QWidget;

void EscapePresses(QWidget *window, QAbstractButton *button);
