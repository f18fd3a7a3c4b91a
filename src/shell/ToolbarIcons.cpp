#include "shell/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int Size = 32;

const QColor Ink(40, 48, 64);
const QColor Folder(232, 176, 48);
const QColor Paper(250, 250, 244);
const QColor Blue(48, 110, 200);
const QColor Green(40, 150, 70);
const QColor Red(205, 45, 40);

QPen inkPen(qreal width = 2.0)
{
    return QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void folder(QPainter &p, bool open)
{
    p.setPen(inkPen(1.5));
    p.setBrush(Folder.darker(115));
    p.drawRoundedRect(QRectF(3, 8, 24, 19), 2, 2);
    p.drawRect(QRectF(3, 6, 10, 4));
    p.setBrush(Folder);
    if (open) {
        QPolygonF front;
        front << QPointF(7, 13) << QPointF(30, 13) << QPointF(26, 27) << QPointF(3, 27);
        p.drawPolygon(front);
    } else {
        p.drawRoundedRect(QRectF(3, 12, 24, 15), 2, 2);
    }
}

void page(QPainter &p, const QRectF &r)
{
    p.setPen(inkPen(1.5));
    p.setBrush(Paper);
    p.drawRect(r);
}

void lines(QPainter &p, const QRectF &r, int count)
{
    p.setPen(QPen(Ink.lighter(200), 1.5));
    for (int i = 0; i < count; ++i) {
        const qreal y = r.top() + 5 + i * 4.5;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

void plus(QPainter &p, const QPointF &c, qreal arm, const QColor &color)
{
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
}

void arrow(QPainter &p, bool right, const QColor &color)
{
    QPolygonF a;
    if (right)
        a << QPointF(5, 12) << QPointF(16, 12) << QPointF(16, 5) << QPointF(28, 16) << QPointF(16, 27)
          << QPointF(16, 20) << QPointF(5, 20);
    else
        a << QPointF(27, 12) << QPointF(16, 12) << QPointF(16, 5) << QPointF(4, 16) << QPointF(16, 27)
          << QPointF(16, 20) << QPointF(27, 20);
    p.setPen(inkPen(1.5));
    p.setBrush(color);
    p.drawPolygon(a);
}

void draw(QPainter &p, const QString &key)
{
    if (key == QLatin1String("OutlineOn")) {
        folder(p, false);
    } else if (key == QLatin1String("OutlineOff")) {
        folder(p, true);
    } else if (key == QLatin1String("New")) {
        page(p, QRectF(6, 3, 18, 25));
        plus(p, QPointF(23, 22), 5, Green);
    } else if (key == QLatin1String("Add")) {
        p.setPen(inkPen(1.5));
        p.setBrush(QColor(150, 200, 240));
        p.drawRect(QRectF(3, 6, 20, 16));
        p.setBrush(Green.lighter(140));
        p.drawPolygon(QPolygonF() << QPointF(5, 20) << QPointF(11, 12) << QPointF(16, 20));
        plus(p, QPointF(24, 23), 5, Green);
    } else if (key == QLatin1String("Details")) {
        const QRectF r(5, 3, 19, 26);
        page(p, r);
        lines(p, r, 4);
        p.setPen(QPen(Blue, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(29, 9), QPointF(16, 24));
    } else if (key == QLatin1String("Record")) {
        p.setPen(inkPen(1.5));
        p.setBrush(QColor(120, 120, 130));
        p.drawRoundedRect(QRectF(11, 3, 10, 16), 5, 5);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 8, 18, 16), 180 * 16, 180 * 16);
        p.drawLine(QPointF(16, 24), QPointF(16, 29));
        p.setBrush(Red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(26, 6), 4, 4);
    } else if (key == QLatin1String("Update")) {
        p.setPen(QPen(Blue, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Blue);
        p.drawPolygon(QPolygonF() << QPointF(26, 4) << QPointF(28, 14) << QPointF(18, 11));
        p.drawPolygon(QPolygonF() << QPointF(6, 28) << QPointF(4, 18) << QPointF(14, 21));
    } else if (key == QLatin1String("Phone")) {
        p.setPen(inkPen(1.5));
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(3, 6, 26, 20), 3, 3);
        p.setBrush(Blue.lighter(150));
        p.drawEllipse(QRectF(6, 10, 8, 8));
        p.drawChord(QRectF(5, 17, 10, 10), 0, 180 * 16);
        lines(p, QRectF(14, 7, 15, 20), 3);
    } else if (key == QLatin1String("Diary")) {
        page(p, QRectF(4, 6, 24, 22));
        p.setPen(inkPen(1.5));
        p.setBrush(Red);
        p.drawRect(QRectF(4, 6, 24, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(Ink.lighter(200));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawRect(QRectF(7 + col * 5.5, 14.5 + row * 4.3, 3, 2.6));
        p.setPen(inkPen(2));
        p.drawLine(QPointF(10, 3), QPointF(10, 8));
        p.drawLine(QPointF(22, 3), QPointF(22, 8));
    } else if (key == QLatin1String("Share")) {
        p.setPen(inkPen(1.5));
        p.setBrush(Green.lighter(130));
        p.drawEllipse(QPointF(8, 16), 5, 5);
        p.drawEllipse(QPointF(24, 7), 5, 5);
        p.drawEllipse(QPointF(24, 25), 5, 5);
        p.drawLine(QPointF(12, 14), QPointF(20, 9));
        p.drawLine(QPointF(12, 18), QPointF(20, 23));
    } else if (key == QLatin1String("Pagewright")) {
        p.setPen(inkPen(1.5));
        p.setBrush(QColor(150, 200, 240));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(10, 3, 12, 26));
        p.drawLine(QPointF(3, 16), QPointF(29, 16));
        p.drawLine(QPointF(5, 9), QPointF(27, 9));
        p.drawLine(QPointF(5, 23), QPointF(27, 23));
    } else if (key == QLatin1String("Print")) {
        page(p, QRectF(9, 3, 14, 10));
        p.setPen(inkPen(1.5));
        p.setBrush(QColor(170, 170, 180));
        p.drawRoundedRect(QRectF(3, 11, 26, 12), 2, 2);
        page(p, QRectF(9, 19, 14, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        p.drawEllipse(QPointF(25, 15), 1.6, 1.6);
    } else if (key == QLatin1String("Pic No.")) {
        p.setPen(inkPen(1.5));
        p.setBrush(QColor(150, 200, 240));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(4 + col * 13, 4 + row * 13, 11, 11));
    } else if (key == QLatin1String("Play")) {
        p.setPen(inkPen(1.5));
        p.setBrush(Green);
        p.drawPolygon(QPolygonF() << QPointF(8, 4) << QPointF(28, 16) << QPointF(8, 28));
    } else if (key == QLatin1String("Stop")) {
        p.setPen(inkPen(1.5));
        p.setBrush(Red);
        p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2);
    } else if (key == QLatin1String("Prev")) {
        arrow(p, false, Blue);
    } else if (key == QLatin1String("Next")) {
        arrow(p, true, Blue);
    } else if (key == QLatin1String("Search")) {
        p.setPen(QPen(Ink, 3.5));
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QRectF(4, 4, 17, 17));
        p.setPen(QPen(Ink, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 20), QPointF(28, 28));
    } else if (key == QLatin1String("Help")) {
        p.setPen(inkPen(1.5));
        p.setBrush(Blue);
        p.drawEllipse(QRectF(3, 3, 26, 26));
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(20);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    }
}

} // namespace

QIcon ToolbarIcon(const QString &key)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, key);
    }
    return QIcon(pixmap);
}
