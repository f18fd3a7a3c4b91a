/*
 * Draws a line box's text cut to its room while the box has no focus, and hands painting to
 * QLineEdit when it has focus or the text fits. The cut is computed from the current text and
 * width at each call, so no shortened text is stored. AnswerCutToolTip compares the shown and
 * whole texts for any widget; CutLabel uses it too.
 */
#include "platform/forms/CutLine.h"

#include "platform/forms/PlainText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {

// The blank QLineEdit keeps round its text inside the contents rectangle.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;

} // namespace

CutLine::CutLine(QWidget *parent)
    : QLineEdit(parent)
{
}

void CutLine::setTextWithName(const QString &text, qsizetype from, qsizetype length)
{
    // Stored before setText, so that a slot run by its change signal already finds the name's
    // range belonging to the text.
    m_namedText = text;
    m_nameFrom = from;
    m_nameLength = length;
    setText(text);
    // The same text with another name range is cut differently, though setText sees no change, so
    // a repaint is asked for here.
    update();
}

QRect CutLine::textRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // Follows QLineEdit's own layout, so the cut text stands where the whole one would. Contents
    // 100 wide without text margins leave 100 - 2 - 2 = 96.
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    return r.adjusted(HorizontalMargin, VerticalMargin, -HorizontalMargin, -VerticalMargin);
}

QString CutLine::shownText() const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const auto width = [&metrics](const QString &t) { return double(metrics.horizontalAdvance(t)); };
    const double room = std::max(textRect().width(), 0);
    if (whole == m_namedText)
        return CutInMiddle(whole, room, width, m_nameFrom, m_nameLength);
    return CutInMiddle(whole, room, width);
}

bool AnswerCutToolTip(QWidget *widget, QEvent *event, const QString &shown, const QString &whole)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    if (shown != whole) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), PlainToolTip(whole), widget);
        return true;
    }
    if (widget->toolTip().isEmpty()) {
        QToolTip::hideText();
        // Answered though nothing is shown: an unanswered tool tip event goes on to the parent,
        // whose tip would appear over this widget.
        return true;
    }
    return false;
}

bool CutLine::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && AnswerCutToolTip(this, event, shownText(), text()))
        return true;
    return QLineEdit::event(event);
}

void CutLine::paintEvent(QPaintEvent *event)
{
    // With the keys the line is an ordinary line box: its cursor and selection over the whole
    // text.
    const QString shown = hasFocus() ? text() : shownText();
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // QLineEdit's painting is skipped here, so the background and frame must be drawn before the
    // text.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    painter.drawText(textRect(), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}
