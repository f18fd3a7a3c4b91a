#pragma once

// The plain picture of a cell: loads what the decoder of the file name's kind reads (icons,
// GIF, BMP, JPEG ...; see PictureDecoder), decoded on a worker within the time limit, shows it at its own size (the control takes that size) or stretched
// over the control, and hands its picture on to an ImageView. Files Qt cannot read (WMF)
// fail to load like any unreadable file.

#include <QImage>
#include <QWidget>

class ImageView;

class PlainImage : public QWidget
{
    Q_OBJECT

public:
    explicit PlainImage(QWidget *parent = nullptr);

    // Loads a picture file; "" clears it. Returns 0, 53 (no such file) or 481 (not a picture).
    int loadPicture(const QString &path);
    QImage picture() const { return m_picture; }
    // The picture's own size in pixels.
    QSize naturalSize() const { return m_picture.size(); }

    // Off: the control takes the picture's own size. On: the picture fills the control.
    bool stretch() const { return m_stretch; }
    void setStretch(bool on);

    // Gives the picture to a picture view, as the cell display does for GIF and BMP files.
    void handTo(ImageView *view) const;

    QSize sizeHint() const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_stretch = false;
    quint64 m_loads = 0; // bumped by every load: a load overtaken while it read drops its picture
};
