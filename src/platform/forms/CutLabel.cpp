/*
 * Draws a label's text shortened to the room it has now. shownText works the cut out afresh at
 * each call, so painting and the tool tip agree after a change of size, font or text with nothing
 * to refresh. Where nothing is cut, painting is left to the base label.
 */
#include "platform/forms/CutLabel.h"
#include "platform/forms/CutLine.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

CutLabel::CutLabel(QWidget *parent)
    : PlainLabel(parent)
{
}

void CutLabel::setNames(const DisplayText &first, const DisplayText &between, const DisplayText &second)
{
    m_first = first;
    m_between = between;
    m_second = second;
    setText(m_first + m_between + m_second);
}

QRect CutLabel::textRect() const
{
    // The room for the text: the contents less the margin on each side, less the indent on the
    // side the text is aligned to. Contents 200 wide with margin 2 and indent 5, aligned left,
    // leave 200 - 4 - 5 = 191. A negative indent counts as 0, and centred text takes none.
    const int m = margin();
    QRect r = contentsRect().adjusted(m, m, -m, -m);
    const int shift = indent() > 0 ? indent() : 0;
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignLeft)
        r.setLeft(r.left() + shift);
    else if (horizontal & Qt::AlignRight)
        r.setRight(r.right() - shift);
    return r;
}

QString CutLabel::shownText() const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const auto width = [&metrics](const QString &t) { return double(metrics.horizontalAdvance(t)); };
    const double room = std::max(textRect().width(), 0);
    // A text set by setText since the names were given is cut as a whole.
    if (!m_first.isEmpty() && whole == m_first + m_between + m_second)
        return CutNamePair(m_first, m_between, m_second, room, width);
    return CutInMiddle(whole, room, width);
}

bool CutLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && AnswerCutToolTip(this, event, shownText(), text()))
        return true;
    return PlainLabel::event(event);
}

void CutLabel::paintEvent(QPaintEvent *event)
{
    const QString shown = shownText();
    if (shown == text()) {
        PlainLabel::paintEvent(event);
        return;
    }
    // Calls the frame's painting, past the label's own, so that the border is drawn but the whole
    // text is not drawn beneath the cut one.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, textRect(), int(aligned | Qt::TextSingleLine), palette(), isEnabled(), shown,
                          foregroundRole());
}
