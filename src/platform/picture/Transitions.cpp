#include "platform/picture/Transitions.h"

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

// Packed 32-bit pixels: red and blue share one word, green goes apart, so a channel never
// carries into the next.
inline quint32 mixThreeToOne(quint32 a, quint32 b)
{
    const quint32 rb = (((a & 0x00FF00FFu) * 3 + (b & 0x00FF00FFu)) >> 2) & 0x00FF00FFu;
    const quint32 g = (((a & 0x0000FF00u) * 3 + (b & 0x0000FF00u)) >> 2) & 0x0000FF00u;
    return 0xFF000000u | rb | g;
}

inline quint32 average4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    const quint32 rb =
        (((a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u) >> 2)
        & 0x00FF00FFu;
    const quint32 g =
        (((a & 0x0000FF00u) + (b & 0x0000FF00u) + (c & 0x0000FF00u) + (d & 0x0000FF00u) + 0x00000200u) >> 2)
        & 0x0000FF00u;
    return 0xFF000000u | rb | g;
}

const quint32 *row32(const QImage &image, int y)
{
    return reinterpret_cast<const quint32 *>(image.constScanLine(y));
}

quint32 *row32(QImage &image, int y)
{
    return reinterpret_cast<quint32 *>(image.scanLine(y));
}

// Half the size, each pixel the mean of a 2x2 block (an odd last row or column repeats).
QImage halved(const QImage &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    QImage out(atLeast((w + 1) / 2, 1), atLeast((h + 1) / 2, 1), FrameFormat);
    for (int y = 0; y < out.height(); ++y) {
        const quint32 *r0 = row32(picture, std::min(2 * y, h - 1));
        const quint32 *r1 = row32(picture, std::min(2 * y + 1, h - 1));
        quint32 *dst = row32(out, y);
        for (int x = 0; x < out.width(); ++x) {
            const int x0 = std::min(2 * x, w - 1);
            const int x1 = std::min(2 * x + 1, w - 1);
            dst[x] = average4(r0[x0], r0[x1], r1[x0], r1[x1]);
        }
    }
    return out;
}

// A picture made twice as large (linear: each new pixel 3:1 between its two nearest on each
// axis), cut to `size` (at most twice the picture's).
QImage doubled(const QImage &picture, QSize size)
{
    const int sw = picture.width();
    const int sh = picture.height();
    QImage wide(size.width(), sh, FrameFormat);
    for (int y = 0; y < sh; ++y) {
        const quint32 *src = row32(picture, y);
        quint32 *dst = row32(wide, y);
        for (int x = 0; x < size.width(); ++x) {
            const int i = std::min(x >> 1, sw - 1);
            const int n = (x & 1) ? std::min(i + 1, sw - 1) : std::max(i - 1, 0);
            dst[x] = mixThreeToOne(src[i], src[n]);
        }
    }
    QImage out(size, FrameFormat);
    for (int y = 0; y < size.height(); ++y) {
        const int i = std::min(y >> 1, sh - 1);
        const int n = (y & 1) ? std::min(i + 1, sh - 1) : std::max(i - 1, 0);
        const quint32 *near = row32(wide, i);
        const quint32 *far = row32(wide, n);
        quint32 *dst = row32(out, y);
        for (int x = 0; x < size.width(); ++x)
            dst[x] = mixThreeToOne(near[x], far[x]);
    }
    return out;
}

// Blurred copies of a picture at levels 1 .. levels, kept at half the picture's size: level n
// is the picture halved n times and drawn back (linear) to half size. Each halving is made from
// the one before, so the work is little more than one pass over the picture.
QList<QImage> blurredLevels(const QImage &picture, int levels)
{
    QList<QImage> result;
    QList<QImage> chain{halved(picture)};
    result.append(chain.first());
    for (int level = 2; level <= levels; ++level) {
        chain.append(halved(chain.last()));
        QImage back = chain.last();
        for (int i = int(chain.size()) - 2; i >= 0; --i)
            back = doubled(back, chain.at(i).size());
        result.append(back);
    }
    return result;
}

// A picture of `size` with every page of it touched, so that drawing into it later finds the
// memory there.
QImage madeReady(QSize size)
{
    QImage image(size, FrameFormat);
    image.fill(Qt::black);
    return image;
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
    // A canvas of the transition that no frame still holds (a new picture when both are held),
    // and which of the two it is (-1: the spare).
    static QImage &canvas(const Prepared &t, int *which = nullptr)
    {
        for (int i = 0; i < 2; ++i) {
            if (t.m_canvases->frame[i].isDetached()) {
                if (which)
                    *which = i;
                return t.m_canvases->frame[i];
            }
        }
        if (which)
            *which = -1;
        t.m_canvases->spare = QImage(t.m_to.size(), FrameFormat);
        return t.m_canvases->spare;
    }

    // A free canvas holding the going picture wherever the coming one is not at progress p, to
    // draw the coming one over. A canvas last drawn at an earlier progress of this transition
    // holds it already (the coming picture only gains ground); any other gets the going picture
    // whole. Drawn into through this reference, which the canvas alone holds; the frame handed
    // out is a copy of it.
    static QImage &startFrame(const Prepared &t, double p)
    {
        int which = -1;
        QImage &out = canvas(t, &which);
        double *drawnAt = which >= 0 ? &t.m_canvases->drawnAt[which] : nullptr;
        if (!drawnAt || *drawnAt < 0 || *drawnAt > p)
            std::memcpy(out.bits(), t.m_from.constBits(), size_t(out.sizeInBytes()));
        if (drawnAt)
            *drawnAt = p;
        return out;
    }

    static QImage wipe(const Prepared &t, double p)
    {
        QImage &out = startFrame(t, p);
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
        QImage &out = startFrame(t, p);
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
        QImage &out = startFrame(t, p);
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
        QImage &out = startFrame(t, p);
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
        QImage &out = startFrame(t, p);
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
    // coming one fades in. The blurred levels are blended at half size and each pixel drawn
    // twice across and down (as blurred as they are, a doubled pixel does not show): little more
    // work than a plain cross-fade.
    static QImage blur(const Prepared &t, double p)
    {
        const int levels = int(t.m_fromBlurred.size());
        const int level = std::clamp(int(std::lround(std::sin(M_PI * p) * levels)), 0, levels);
        const QImage &a = level == 0 ? t.m_from : t.m_fromBlurred.at(level - 1);
        const QImage &b = level == 0 ? t.m_to : t.m_toBlurred.at(level - 1);
        QImage &out = canvas(t);
        const bool half = a.size() != out.size();
        QImage &target = half ? t.m_canvases->half : out;
        {
            QPainter painter(&target);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, a);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(p);
            painter.drawImage(0, 0, b);
        }
        if (half) {
            const int w = out.width();
            const int hw = target.width();
            for (int y = 0; y < out.height(); ++y) {
                quint32 *dst = row32(out, y);
                if (y & 1) {
                    std::memcpy(dst, row32(out, y - 1), size_t(w) * 4);
                    continue;
                }
                const quint32 *src = row32(std::as_const(target), std::min(y >> 1, target.height() - 1));
                int x = 0;
                for (int i = 0; i < hw && x + 1 < w; ++i, x += 2) {
                    dst[x] = src[i];
                    dst[x + 1] = src[i];
                }
                if (x < w)
                    dst[x] = src[std::min(x >> 1, hw - 1)];
            }
        }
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
    t.m_canvases = std::make_shared<Prepared::Canvases>();
    if (isEffect(params.effect) && !size.isEmpty()) {
        for (QImage &c : t.m_canvases->frame)
            c = madeReady(size);
    }
    if (params.effect == Blur) {
        t.m_fromBlurred = blurredLevels(t.m_from, t.m_shape.levels);
        t.m_toBlurred = blurredLevels(t.m_to, t.m_shape.levels);
        if (!t.m_fromBlurred.isEmpty())
            t.m_canvases->half = madeReady(t.m_fromBlurred.first().size());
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
