#include "platform/Transitions.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace Transitions {

namespace {

constexpr QImage::Format FrameFormat = QImage::Format_RGB32;

int atLeast(int value, int least)
{
    return std::max(value, least);
}

// The moving edge advances in whole steps.
int quantised(double length, int step)
{
    return int(std::floor(length / step)) * step;
}

// A picture at the frame's size: as it is when it has that size, else centred on the background.
QImage onFrame(const QImage &picture, QSize size, const QColor &background)
{
    if (picture.size() == size)
        return picture.convertToFormat(FrameFormat);
    QImage canvas(size, FrameFormat);
    canvas.fill(background);
    if (!picture.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2), picture);
    }
    return canvas;
}

// Blurred copies of a picture at levels 1 .. levels: halved that many times (each from the one
// before) and drawn back at full size with smoothing.
QList<QImage> blurredLevels(const QImage &picture, int levels)
{
    QList<QImage> result;
    QImage small = picture;
    for (int level = 1; level <= levels; ++level) {
        small = small.scaled(atLeast(small.width() / 2, 1), atLeast(small.height() / 2, 1), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        QImage full(picture.size(), FrameFormat);
        QPainter painter(&full);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(full.rect(), small);
        painter.end();
        result.append(full);
    }
    return result;
}

// Copies pixels [x0, x1) of row y from the coming picture.
struct Spans
{
    Spans(QImage &frame, const QImage &to)
        : dst(frame.bits())
        , src(to.constBits())
        , bpl(frame.bytesPerLine())
        , width(frame.width())
    {
    }

    void copy(int y, int x0, int x1) const
    {
        x0 = std::max(x0, 0);
        x1 = std::min(x1, width);
        if (x1 <= x0)
            return;
        const qsizetype at = qsizetype(y) * bpl + qsizetype(x0) * 4;
        std::memcpy(dst + at, src + at, size_t(x1 - x0) * 4);
    }

    uchar *dst;
    const uchar *src;
    qsizetype bpl;
    int width;
};

Edge edgeOf(int direction, QRandomGenerator &random)
{
    switch (direction) {
    case FromLeft:
        return Edge::Left;
    case FromRight:
        return Edge::Right;
    case FromTop:
        return Edge::Top;
    case FromBottom:
        return Edge::Bottom;
    default:
        return static_cast<Edge>(random.bounded(4));
    }
}

Axis axisOf(QRandomGenerator &random)
{
    return random.bounded(2) == 0 ? Axis::Horizontal : Axis::Vertical;
}

} // namespace

// ---- the frames ----------------------------------------------------------------------------

struct Renderers
{
    static QImage wipe(const Prepared &t, double p)
    {
        QImage out = t.m_from.copy();
        const Spans spans(out, t.m_to);
        const int w = out.width();
        const int h = out.height();
        const bool across = t.m_shape.edge == Edge::Left || t.m_shape.edge == Edge::Right;
        const int shown = quantised(p * (across ? w : h), t.m_shape.line);
        switch (t.m_shape.edge) {
        case Edge::Left:
            for (int y = 0; y < h; ++y)
                spans.copy(y, 0, shown);
            break;
        case Edge::Right:
            for (int y = 0; y < h; ++y)
                spans.copy(y, w - shown, w);
            break;
        case Edge::Top:
            for (int y = 0; y < std::min(shown, h); ++y)
                spans.copy(y, 0, w);
            break;
        case Edge::Bottom:
            for (int y = std::max(h - shown, 0); y < h; ++y)
                spans.copy(y, 0, w);
            break;
        }
        return out;
    }

    // The curtains open from the middle outwards.
    static QImage curtain(const Prepared &t, double p)
    {
        QImage out = t.m_from.copy();
        const Spans spans(out, t.m_to);
        const int w = out.width();
        const int h = out.height();
        const int extent = t.m_shape.axis == Axis::Horizontal ? w : h;
        const double half = quantised(p * extent / 2.0, t.m_shape.line);
        const int from = int(std::floor(extent / 2.0 - half));
        const int to = int(std::ceil(extent / 2.0 + half));
        if (t.m_shape.axis == Axis::Horizontal) {
            for (int y = 0; y < h; ++y)
                spans.copy(y, from, to);
        } else {
            for (int y = std::max(from, 0); y < std::min(to, h); ++y)
                spans.copy(y, 0, w);
        }
        return out;
    }

    static QImage mosaic(const Prepared &t, double p)
    {
        QImage out = t.m_from.copy();
        const Spans spans(out, t.m_to);
        const int w = out.width();
        const int h = out.height();
        const int tile = t.m_shape.tile;
        const int columns = (w + tile - 1) / tile;
        const QList<int> &rank = *t.m_tileRank;
        const int turned = int(std::floor(p * rank.size()));
        for (int y = 0; y < h; ++y) {
            const int *row = rank.constData() + qsizetype(y / tile) * columns;
            int c = 0;
            while (c < columns) {
                if (row[c] >= turned) {
                    ++c;
                    continue;
                }
                // A run of turned tiles is one copy.
                const int first = c;
                while (c < columns && row[c] < turned)
                    ++c;
                spans.copy(y, first * tile, c * tile);
            }
        }
        return out;
    }

    // A grid of shapes, each growing from its cell's centre until it covers the cell.
    static QImage shapes(const Prepared &t, double p)
    {
        QImage out = t.m_from.copy();
        const Spans spans(out, t.m_to);
        const int w = out.width();
        const int h = out.height();
        const int columns = t.m_shape.columns;
        const int rows = t.m_shape.rows;
        const double cw = double(w) / columns;
        const double ch = double(h) / rows;
        double reach = 0;
        switch (t.m_shape.shape) {
        case Shape::Circle:
            reach = std::hypot(cw / 2, ch / 2);
            break;
        case Shape::Diamond:
            reach = cw / 2 + ch / 2;
            break;
        case Shape::Square:
            reach = 1; // a rectangle of the cell's own ratio, growing to the cell
            break;
        }
        const double r = p * reach;
        for (int y = 0; y < h; ++y) {
            const int j = std::min(int(y / ch), rows - 1);
            const double dy = std::abs(y + 0.5 - (j + 0.5) * ch);
            double half = -1;
            switch (t.m_shape.shape) {
            case Shape::Circle:
                if (dy <= r)
                    half = std::sqrt(r * r - dy * dy);
                break;
            case Shape::Diamond:
                half = r - dy;
                break;
            case Shape::Square:
                if (dy <= r * ch / 2)
                    half = r * cw / 2;
                break;
            }
            if (half < 0)
                continue;
            for (int i = 0; i < columns; ++i) {
                const double cx = (i + 0.5) * cw;
                const int left = int(std::ceil(i * cw));
                const int right = i + 1 == columns ? w : int(std::ceil((i + 1) * cw));
                spans.copy(y, std::max(left, int(std::lround(cx - half))), std::min(right, int(std::lround(cx + half))));
            }
        }
        return out;
    }

    // Each stripe opens from its top (or left) edge.
    static QImage blinds(const Prepared &t, double p)
    {
        QImage out = t.m_from.copy();
        const Spans spans(out, t.m_to);
        const int w = out.width();
        const int h = out.height();
        const bool bands = t.m_shape.axis == Axis::Horizontal;
        const int extent = bands ? h : w;
        const int stripe = atLeast((extent + t.m_shape.stripes - 1) / t.m_shape.stripes, 1);
        const int open = quantised(p * stripe, t.m_shape.line);
        if (bands) {
            for (int y = 0; y < h; ++y) {
                if (y % stripe < open)
                    spans.copy(y, 0, w);
            }
        } else {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; x += stripe)
                    spans.copy(y, x, std::min(x + open, x + stripe));
            }
        }
        return out;
    }

    // Both pictures blur towards the middle of the transition and sharpen after it, while the
    // coming one fades in.
    static QImage blur(const Prepared &t, double p)
    {
        const int levels = int(t.m_fromBlurred.size());
        const int level = std::clamp(int(std::lround(std::sin(M_PI * p) * levels)), 0, levels);
        const QImage &a = level == 0 ? t.m_from : t.m_fromBlurred.at(level - 1);
        const QImage &b = level == 0 ? t.m_to : t.m_toBlurred.at(level - 1);
        QImage out(t.m_to.size(), FrameFormat);
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, a);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(p);
        painter.drawImage(0, 0, b);
        return out;
    }

    static QImage none(const Prepared &t, double)
    {
        return t.m_to;
    }
};

// ---- the table -----------------------------------------------------------------------------

namespace {

using Shaper = void (*)(EffectShape &shape, const EffectParams &params, QRandomGenerator &random);
using Renderer = QImage (*)(const Prepared &, double);

// What the arguments of the show's effect list mean for each effect.
struct EffectRow
{
    int effect;
    Shaper shaper;
    Renderer renderer;
};

const EffectRow EffectTable[] = {
    // Wipe: direction 2-5 gives the edge, any other a drawn one; Step1 is the line's step in
    // pixels. The modifier (in place / push out) keeps the old picture in place.
    {Wipe,
     [](EffectShape &s, const EffectParams &p, QRandomGenerator &r) {
         s.edge = edgeOf(p.direction, r);
         s.line = atLeast(p.step1, 1);
     },
     &Renderers::wipe},
    // Curtain: a drawn axis; Step1 is the opening's step in pixels.
    {Curtain,
     [](EffectShape &s, const EffectParams &p, QRandomGenerator &r) {
         s.axis = axisOf(r);
         s.line = atLeast(p.step1, 1);
     },
     &Renderers::curtain},
    // Mosaic: tiles of Step1 x 4 pixels turned in a drawn order, all of them (direction All).
    {Mosaic,
     [](EffectShape &s, const EffectParams &p, QRandomGenerator &) { s.tile = atLeast(p.step1 * 4, 2); },
     &Renderers::mosaic},
    // Blur: Step1 levels of blur at the middle (at most 8); Step2 is not used.
    {Blur, [](EffectShape &s, const EffectParams &p, QRandomGenerator &) { s.levels = std::clamp(p.step1, 1, 8); },
     &Renderers::blur},
    // Shapes: Step1 shapes across and Step2 down (1-16 each), of a drawn shape.
    {Shapes,
     [](EffectShape &s, const EffectParams &p, QRandomGenerator &r) {
         s.columns = std::clamp(p.step1, 1, 16);
         s.rows = std::clamp(p.step2, 1, 16);
         s.shape = static_cast<Shape>(r.bounded(3));
     },
     &Renderers::shapes},
    // Blinds: Step2 stripes (at least 2) on a drawn axis, opening in steps of Step1 pixels.
    {Blinds,
     [](EffectShape &s, const EffectParams &p, QRandomGenerator &r) {
         s.axis = axisOf(r);
         s.stripes = atLeast(p.step2, 2);
         s.line = atLeast(p.step1, 1);
     },
     &Renderers::blinds},
};

const EffectRow *rowOf(int effect)
{
    for (const EffectRow &row : EffectTable) {
        if (row.effect == effect)
            return &row;
    }
    return nullptr;
}

} // namespace

bool isEffect(int effect)
{
    return rowOf(effect) != nullptr;
}

EffectShape shapeOf(const EffectParams &params)
{
    EffectShape shape;
    QRandomGenerator random(params.seed);
    if (const EffectRow *row = rowOf(params.effect))
        row->shaper(shape, params, random);
    return shape;
}

Prepared prepare(const QImage &from, const QImage &to, const EffectParams &params)
{
    Prepared t;
    t.m_params = params;
    t.m_shape = shapeOf(params);
    const QSize size = to.isNull() ? from.size() : to.size();
    t.m_to = onFrame(to, size, params.background);
    t.m_from = onFrame(from, size, params.background);
    if (params.effect == Blur) {
        t.m_fromBlurred = blurredLevels(t.m_from, t.m_shape.levels);
        t.m_toBlurred = blurredLevels(t.m_to, t.m_shape.levels);
    }
    if (params.effect == Mosaic) {
        const int tile = t.m_shape.tile;
        const int count = ((size.width() + tile - 1) / tile) * ((size.height() + tile - 1) / tile);
        auto rank = std::make_shared<QList<int>>(count);
        std::iota(rank->begin(), rank->end(), 0);
        QRandomGenerator random(params.seed ^ 0x9e3779b9u);
        for (int i = count - 1; i > 0; --i)
            std::swap((*rank)[i], (*rank)[random.bounded(i + 1)]);
        t.m_tileRank = rank;
    }
    return t;
}

QImage frame(const Prepared &prepared, double progress)
{
    if (progress <= 0)
        return prepared.m_from;
    if (progress >= 1)
        return prepared.m_to;
    const EffectRow *row = rowOf(prepared.m_params.effect);
    return row ? row->renderer(prepared, progress) : Renderers::none(prepared, progress);
}

QImage frame(const QImage &from, const QImage &to, double progress, const EffectParams &params)
{
    return frame(prepare(from, to, params), progress);
}

} // namespace Transitions
