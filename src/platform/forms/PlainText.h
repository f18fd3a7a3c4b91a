#pragma once

// Text from an album, a file or folder name, a contact, a setting or a mail server is shown as
// it stands, in every widget. Qt reads a text that looks like markup ("<b>", "<img src=...>") as
// rich text in a label, a tool tip or a message box, and its rich text reads every file a tag
// names (a picture of "/dev/zero" or of a pipe) on the window's thread while it lays the text out.
//
// So every label of the program is a PlainLabel, and tool tips, window titles, captions of
// buttons, message boxes and the labels of Qt's own input and progress boxes go through the
// helpers below. Only the notes box and help show rich text, and that loads nothing from
// outside (OwnRichText.h). A test over the sources and every form holds the program to this.

//
// A name also reads as it is stored: names from an album, a subject, a file or a folder are shown
// through ShownName, the display rule (platform/base/StoredName.h), and lists of them through
// PlainNameDelegate, so a name's direction stays within the name and no character in it turns
// the text round ("gpj.exe" reversed by an override never reads as "exe.jpg"). Every text that goes through the helpers below has its embedding and
// override controls shown as marks (ShownText).

#include "platform/base/StoredName.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;
class QInputDialog;
class QProgressDialog;

// A text that holds names (each through ShownName), cut in its middle to room as width measures
// it, an ellipsis in place of what is left out: the part [from, from + length) (a name within the
// line) is cut first, the rest of the text only when the part alone cannot make room. The marks
// that set a name apart stay at its ends, and no character is split in two. A text that fits
// comes back as it is.
QString CutInMiddle(const QString &text, double room, const std::function<double(const QString &)> &width,
                    qsizetype from = 0, qsizetype length = -1);

// Two names shown on one line with words between them ("<album> - <subject>"), each name already
// through ShownName: where the line is wider than room, the names are cut in their middle, each
// to half the room (a short one leaving the rest of its half to the other), the words between
// kept.
QString CutNamePair(const QString &first, const QString &between, const QString &second, double room,
                    const std::function<double(const QString &)> &width);

// Shows the items of a tree, list or combo box by ShownName, the items' own texts untouched (a
// label edit still starts from the stored name). Views that need a delegate of their own derive
// from it.
class PlainNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override;
};

// Gives view a PlainNameDelegate.
void ShowNamesAsTheyAre(QAbstractItemView *view);

// A label whose text is always shown as it stands.
class PlainLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PlainLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
};

// A tool tip that shows text as it stands (a text that looks like markup is escaped).
QString PlainToolTip(const QString &text);

// A window title that shows text as it stands ("[*]" alone is Qt's mark of unsaved changes).
QString PlainTitle(const QString &text);

// The caption of a button, check box or menu item that shows text as it stands ("&" alone marks
// the shortcut key).
QString PlainCaption(const QString &text);

// The label of Qt's input box or progress box, shown as it stands.
void SetPlainLabelText(QInputDialog &box, const QString &text);
void SetPlainLabelText(QProgressDialog &box, const QString &text);

// Qt's box asking for one line of text (as QInputDialog::getText), its title and prompt shown as
// they stand. ok tells whether OK was pressed.
QString PlainInputText(QWidget *owner, const QString &title, const QString &prompt, QLineEdit::EchoMode echo,
                       const QString &text, bool *ok);

// Qt's message box with its caption and text shown as they stand; returns the button pressed.
QMessageBox::StandardButton PlainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
