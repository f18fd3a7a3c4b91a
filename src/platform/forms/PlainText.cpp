#include "platform/forms/PlainText.h"

#include <QInputDialog>
#include <QProgressDialog>
#include <QTextDocument>

PlainLabel::PlainLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
    // The format first: a text given to a label in Qt's automatic mode is read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString PlainToolTip(const QString &text)
{
    // A tool tip is read as rich text exactly when it looks like markup; such a text is escaped,
    // so the tip's rich text holds nothing but the text itself.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

QString PlainTitle(const QString &text)
{
    QString title = text;
    return title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

QString PlainCaption(const QString &text)
{
    QString caption = text;
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void SetPlainLabelText(QInputDialog &box, const QString &text)
{
    // The box makes its label with the first text given: an empty one, made plain, then the text.
    if (!box.findChild<QLabel *>())
        box.setLabelText(QString());
    for (QLabel *label : box.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label->setTextFormat(Qt::PlainText);
    box.setLabelText(text);
}

void SetPlainLabelText(QProgressDialog &box, const QString &text)
{
    if (!qobject_cast<PlainLabel *>(box.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly)))
        box.setLabel(new PlainLabel(&box));
    box.setLabelText(text);
}

QString PlainInputText(QWidget *owner, const QString &title, const QString &prompt, QLineEdit::EchoMode echo,
                       const QString &text, bool *ok)
{
    QInputDialog box(owner);
    box.setWindowTitle(PlainTitle(title));
    SetPlainLabelText(box, prompt);
    box.setTextEchoMode(echo);
    box.setTextValue(text);
    const bool accepted = box.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? box.textValue() : QString();
}

QMessageBox::StandardButton PlainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                            const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, PlainTitle(caption), QString(), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    return QMessageBox::StandardButton(box.exec());
}
