#pragma once

// Within one menu, popup or window an access key always acts. Where two items share one (their
// captions keep it as they are), the key acts on one of them: the one that is shown and enabled,
// or the first such in the menu's order or the window's Tab order. Qt by itself only moves the
// highlight between such menu items, or the focus between such buttons, and acts on none.

#include <QChar>

class QAbstractButton;
class QAction;
class QMenu;
class QWidget;

// The access key of a caption ("&File" gives 'F', upper case); a null character when it has none
// ("&&" is an ampersand shown).
QChar AccessKeyOf(const QString &caption);

// The item of menu that key acts on: the first shown and enabled item whose caption has it as
// its access key; nullptr when none.
QAction *AccessKeyItem(const QMenu *menu, QChar key);

// The button of window that Alt+key acts on: the first shown and enabled one, in the window's
// Tab order, whose caption has it as its access key; nullptr when none.
QAbstractButton *AccessKeyButton(QWidget *window, QChar key);

// Makes shared access keys act, in every window of the program. Once per program.
void InstallAccessKeys();
