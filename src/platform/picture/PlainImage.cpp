/*
 * Keeps one picture, which loading replaces and painting, the size hint and the hand-over read. A
 * load empties it first, so a failed one leaves the control blank. Stretching decides whether the
 * control follows the picture's size or the picture the control's.
 */
#include "platform/picture/PlainImage.h"

#include "platform/picture/ImageView.h"
#include "platform/picture/PictureDecoder.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

PlainImage::PlainImage(QWidget *parent)
    : QWidget(parent)
{
}

int PlainImage::loadPicture(const QString &path)
{
    m_picture = QImage();
    // Counted before the early returns, so clearing or a missing file also overtakes a decode
    // still running.
    const quint64 load = ++m_loads;
    if (path.isEmpty()) {
        update();
        return 0;
    }
    if (!QFileInfo(path).isFile()) {
        update();
        return ImageView::FileNotFound;
    }
    // Decoded on a worker by the decoder of the name's kind while the window's events run; past
    // the time limit it counts as no picture. A newer load made meanwhile keeps its own picture.
    QPointer<PlainImage> self(this);
    const QImage image = PictureDecoder::readUprightWithinLimit(path).value_or(QImage());
    // Events ran during the decode and may have deleted this widget: touch no member before this
    // check.
    if (!self)
        return ImageView::InvalidPicture;
    // If load 2 began during load 1, load 1 finds m_loads at 2, drops its image and reports on the
    // picture now held.
    if (load != m_loads)
        return m_picture.isNull() ? ImageView::InvalidPicture : 0;
    if (image.isNull()) {
        update();
        return ImageView::InvalidPicture;
    }
    m_picture = image;
    if (!m_stretch)
        resize(m_picture.size());
    update();
    return 0;
}

void PlainImage::setStretch(bool on)
{
    m_stretch = on;
    if (!m_stretch && !m_picture.isNull())
        resize(m_picture.size());
    update();
}

void PlainImage::handTo(ImageView *view) const
{
    if (view)
        view->setPicture(m_picture);
}

QSize PlainImage::sizeHint() const
{
    return m_picture.isNull() ? QSize(32, 32) : m_picture.size();
}

void PlainImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    if (m_stretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    } else {
        painter.drawImage(QPoint(0, 0), m_picture);
    }
}

void PlainImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release here even when the pointer has left since the press; that is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Click();
    QWidget::mouseReleaseEvent(event);
}
