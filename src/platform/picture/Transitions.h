#pragma once

// The show's transition effects as pure functions: each renders one frame from the picture
// going (`from`), the picture coming (`to`) and the progress from 0 to 1. Equal inputs and an
// equal seed give equal frames. The frame has the size of `to`; a `from` of another size lies
// centred on the background colour.
//
// The effect, direction and modifier numbers are those of the effect list the show fills
// (AddImage); what the steps mean for each effect is given by one table in Transitions.cpp.
// Work that does not change with the progress (blurred copies, the order of the tiles) is done
// once per transition by prepare().

#include <QColor>
#include <QImage>
#include <QList>

#include <memory>

namespace Transitions {

// Effect numbers.
enum Effect : int { NoEffect = 0, Wipe = 1, Curtain = 2, Mosaic = 3, Blur = 4, Shapes = 5, Blinds = 6 };
// Direction numbers used by the show.
enum Direction : int { AnyDirection = 0, All = 1, FromLeft = 2, FromRight = 3, FromTop = 4, FromBottom = 5, In = 6 };
// Modifier numbers used by the show.
enum Modifier : int { AnyModifier = 0, InPlacePushOut = 3, Rectangular = 5 };

// What AddImage and the indexed Step1, Step2 and Direction hand over, and the seed of every
// random choice of the transition.
struct EffectParams
{
    int effect = Wipe;
    int direction = AnyDirection;
    int modifier = AnyModifier;
    int step1 = 0;
    int step2 = 0;
    quint32 seed = 0;
    QColor background = Qt::black;
};

// The edges and shapes an effect can take.
enum class Edge { Left, Right, Top, Bottom };
enum class Axis { Horizontal, Vertical }; // Horizontal: the opening or the stripes run left to right
enum class Shape { Circle, Diamond, Square };

// An effect's own parameters, made from the arguments by the table.
struct EffectShape
{
    Edge edge = Edge::Left;   // Wipe: the edge the new picture comes in from
    Axis axis = Axis::Horizontal; // Curtain, Blinds
    int line = 1;             // Wipe, Curtain, Blinds: the moving edge advances in steps of this many pixels
    int tile = 20;            // Mosaic: side of a tile in pixels
    int stripes = 10;         // Blinds: number of stripes
    int columns = 4;          // Shapes: shapes across and down
    int rows = 4;
    Shape shape = Shape::Circle;
    int levels = 5;           // Blur: blur levels at the middle of the transition
};

// True for the six effect numbers.
bool isEffect(int effect);

// The table: an effect's parameters from the arguments (random choices drawn from the seed).
EffectShape shapeOf(const EffectParams &params);

// A transition made ready: both pictures at the frame's size and the effect's fixed work.
class Prepared
{
public:
    Prepared() = default;
    QSize size() const { return m_to.size(); }
    int effect() const { return m_params.effect; }

private:
    friend Prepared prepare(const QImage &from, const QImage &to, const EffectParams &params);
    friend QImage frame(const Prepared &prepared, double progress);
    friend struct Renderers;

    EffectParams m_params;
    EffectShape m_shape;
    QImage m_from;                 // at the size of m_to, 32-bit
    QImage m_to;
    // Blur: levels 1 .. levels at half the frame's size (drawn back doubled).
    QList<QImage> m_fromBlurred;
    QList<QImage> m_toBlurred;
    std::shared_ptr<const QList<int>> m_tileRank; // Mosaic: the step at which each tile turns
    // The frames are drawn into two pictures made once per transition, each taken again as
    // soon as the frame drawn into it has been let go: a transition makes no new memory for
    // its frames. Frames of one transition are drawn by one thread at a time.
    struct Canvases
    {
        QImage frame[2];
        // The progress each frame canvas was last drawn at (-1: never). The coming picture only
        // gains ground as the progress grows, except in Blur: a canvas drawn at an earlier
        // progress already holds the going picture wherever the coming one is not yet, so it is
        // brought forward by drawing the coming one alone.
        double drawnAt[2] = {-1, -1};
        QImage spare; // while both are held
        QImage half;  // Blur: the blend at half size
    };
    std::shared_ptr<Canvases> m_canvases;
};

Prepared prepare(const QImage &from, const QImage &to, const EffectParams &params);
// The frame at progress (clamped to 0..1): 0 gives `from` (on the frame's size), 1 gives `to`.
QImage frame(const Prepared &prepared, double progress);
// Both steps at once.
QImage frame(const QImage &from, const QImage &to, double progress, const EffectParams &params);

} // namespace Transitions
