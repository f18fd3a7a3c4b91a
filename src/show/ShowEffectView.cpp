/*
 * Keeps the play list apart from the one frame painted, so only setFrame asks for a repaint.
 */
#include "show/ShowEffectView.h"

#include <QPainter>

ShowEffectView::ShowEffectView(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void ShowEffectView::AddImage(const QImage &image)
{
    m_images.append(image);
}

void ShowEffectView::ClearList()
{
    m_images.clear();
}

void ShowEffectView::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

void ShowEffectView::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    // Stretches the frame to the whole widget, whatever its proportions.
    painter.drawImage(rect(), m_frame);
}
