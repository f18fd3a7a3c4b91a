#pragma once

// The cell's transition view (FX1): it holds the play list of pictures a transition runs
// through and paints the frame it is given; the transitions themselves are pure functions
// that render the frames. Its back colour and border colour are the show's frame colour.

#include <QImage>
#include <QList>
#include <QWidget>

class ShowEffectView : public QWidget
{
    Q_OBJECT

public:
    explicit ShowEffectView(QWidget *parent = nullptr);

    // The play list.
    int ImageCount() const { return int(m_images.size()); }
    void AddImage(const QImage &image);
    QImage image(int index) const { return m_images.value(index); }
    void ClearList();

    // The frame on show (null: the back colour only).
    void setFrame(const QImage &frame);
    QImage frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QImage> m_images;
    QImage m_frame;
};
