/*
 * Runs the modal input, colour and font boxes through ModalSeam::runForValue, which is given a
 * description of the box and a lambda that opens the Qt dialog. The lambda answers 1 with the
 * chosen value or 0 with an empty one, and the caller turns 0 into an empty text or false. The
 * colour and font boxes start from the control's stored values and write the choice back only
 * after a nonzero answer.
 */
#include "platform/forms/CommonDialog.h"

#include "platform/forms/ModalSeam.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"

#include <QColorDialog>
#include <QFont>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QWidget>

namespace {

QString askLine(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner,
                const QPoint *at)
{
    const ModalValue result = ModalSeam::runForValue(
        {QStringLiteral("input"), title, prompt, 0, nullptr, defaultText}, [&]() {
            QInputDialog box(owner);
            box.setWindowTitle(PlainTitle(title));
            SetPlainLabelText(box, prompt);
            box.setTextValue(defaultText);
            if (at) {
                // Sized first, then placed: the explicit move keeps Qt from placing the box over
                // its owner when exec shows it.
                box.adjustSize();
                box.move(*at);
            }
            if (box.exec() != QDialog::Accepted)
                return ModalValue{0, QVariant()};
            return ModalValue{1, box.textValue()};
        });
    // A cancel and a line left blank both come back as an empty text, so a caller that tests for
    // emptiness sees them alike.
    return result.answer == 0 ? QString() : result.value.toString();
}

} // namespace

QString InputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner)
{
    return askLine(prompt, title, defaultText, owner, nullptr);
}

QString InputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner,
                 const QPoint &at)
{
    return askLine(prompt, title, defaultText, owner, &at);
}

CommonDialog::CommonDialog(QWidget *owner, const QString &name) : QObject(owner)
{
    setObjectName(name);
}

QWidget *CommonDialog::owner() const
{
    // The owner is kept only as the QObject parent, which also deletes this control with its
    // window. Null without an owner; the Qt dialogs then open with no parent.
    return qobject_cast<QWidget *>(parent());
}

bool CommonDialog::ShowColor()
{
    // Without the start flag the dialog opens on black, as the control did.
    const QColor start = (m_flags & ColorStartOnValue) ? bgrToColor(m_color) : QColor(Qt::black);
    const ModalValue result = ModalSeam::runForValue(
        {QStringLiteral("color"), QStringLiteral("Color"), QString(), 0, nullptr, start}, [&]() {
            const QColor chosen = QColorDialog::getColor(start, owner(), QStringLiteral("Color"));
            return chosen.isValid() ? ModalValue{1, chosen} : ModalValue{0, QVariant()};
        });
    if (result.answer == 0)
        return false;
    const QVariant &value = result.value;
    // The answer may be a QColor, which is turned into a BGR number, or a plain int, which is
    // taken as a BGR number as it stands.
    if (value.canConvert<QColor>() && value.typeId() != QMetaType::Int)
        m_color = colorToBgr(value.value<QColor>());
    else
        m_color = value.toInt();
    return true;
}

bool CommonDialog::ShowFont()
{
    QFont start;
    // An empty name or a size of 0 counts as not set and leaves the application's default font in
    // place; setPointSizeF accepts only sizes above 0.
    if (!m_fontName.isEmpty())
        start.setFamily(m_fontName);
    if (m_fontSize > 0)
        start.setPointSizeF(m_fontSize);
    start.setBold(m_fontBold);
    start.setItalic(m_fontItalic);
    const ModalValue result = ModalSeam::runForValue(
        {QStringLiteral("font"), QStringLiteral("Font"), QString(), 0, nullptr, start}, [&]() {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, start, owner(), QStringLiteral("Font"));
            return ok ? ModalValue{1, chosen} : ModalValue{0, QVariant()};
        });
    if (result.answer == 0)
        return false;
    const QFont chosen = result.value.value<QFont>();
    m_fontName = chosen.family();
    m_fontSize = chosen.pointSizeF();
    m_fontBold = chosen.bold();
    m_fontItalic = chosen.italic();
    return true;
}
