#pragma once

// Pasting into a text box takes text and nothing else. A clipboard that holds nothing (no owner,
// or an owner offering no format at all) or only what a text box cannot show (a picture, files)
// pastes as nothing, by every way a user pastes: Ctrl+V, Shift+Insert, the middle button's
// paste of the selection and the box's own popup. Qt's multi-line boxes, handed a clipboard with
// no format at all, end the program inside their rich-text paste; the rule is kept here once,
// for every single- and multi-line box of every window, rather than box by box.

class QMimeData;
class QWidget;

// Whether data holds anything box pastes: text that is not empty, or for a box that takes
// rich text, a page of it. A null data pastes nothing.
bool PastesIntoBox(const QMimeData *data, const QWidget *box);

// The text box that widget is, or whose viewport it is (the widget a multi-line box's mouse
// events arrive at); nullptr for any other widget, and for a box that cannot be edited.
QWidget *EditableTextBox(QWidget *widget);

// Keeps the rule in every window of the program. Once per program.
void InstallSafePaste();
