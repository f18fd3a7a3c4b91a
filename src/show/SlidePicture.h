#pragma once

// Bringing a picture into a show cell with a transition: the picture is decoded once at the
// size it is shown (rescaled to the cell when the show's fit asks for it, else only the part
// the cell shows), the cell's picture view keeps it with its file name, and the cell's
// transition view is placed and plays it in. Nothing is written to disk.
//
// The show decodes the next item's picture ahead, on the thread pool, while the current one
// is on screen; PrepareSlidePicture takes that picture when it was made for the same item,
// file (and its modification time) and size.

#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QRandomGenerator>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Where the transition view lies in the cell (twips), for a picture of pixelHeight x pixelWidth
// as handed to the view: with a pattern behind the pictures (and FitMode not 2) the view takes
// the picture's size on each axis where it is smaller than the cell, else the cell less the
// rim; without one the cell less the rim, or with ResetEffect the picture's size less the rim.
TwipRect EffectPlacement(const PhotoSlot &slot, bool patternShown, qint32 pixelHeight, qint32 pixelWidth,
                         float twipsPerPixel);

// The decisions of one picture, made from the file's header alone.
struct SlidePlan
{
    QString path;           // the file decoded: the picture, or the error picture
    QString ext;            // the last three characters of the name, upper case
    bool error = false;     // the picture cannot be read: the error picture stands in
    bool rescale = false;   // the picture is rescaled to the cell
    TwipRect imageRect;     // rescaled: where the cell's picture view lies
    int displayMode = 0;    // rescaled: the picture view's display mode
    QSize size;             // the picture's pixel size as handed to the view
    QRect clip;             // not rescaled: the part the view shows (null: all of it)
    TwipRect viewRect;      // the transition view's placement
    QDateTime modified;     // the file's modification time
};

SlidePlan PlanSlidePicture(const PhotoSlot &slot, const QString &patternFile, bool bestFit);

// A picture decoded ahead for a show item, and the surface its transition view will play it
// on (the view's size and back colour as the plan places it), composed on the same worker.
struct SlideReady
{
    QImage picture;
    QImage surface; // null where it was not made (a display of 256 colours or fewer)
};
struct SlidePreload
{
    qint32 photoID = 0;
    QString path;
    QSize size;
    QRect clip;
    QDateTime modified;
    QSize surfaceSize;
    qint32 backColor = 0;
    QFuture<SlideReady> picture;
    // Starts the decode when it is being held back (see StartSlidePreload); empty once started.
    std::shared_ptr<std::function<void()>> begin;

    bool pending() const { return picture.isValid(); }
    // Whether the decode waits for the transition of its view to end.
    bool heldBack() const { return begin && *begin; }
    // Starts a decode held back now (the show needs its picture).
    void startNow();
    void drop() { *this = SlidePreload(); }
};

// Starts decoding the picture that slot (filled as the show fills it for its next cell) will
// show, on the thread pool. Files that cannot be read are left to PrepareSlidePicture.
//
// A show holds few full-screen pictures at a time: while the view the picture goes to plays a
// transition (the going and the coming picture, the frames drawn and, for some effects, their
// blurred copies), the decode waits until that transition has ended, or until the show asks for
// the picture, whichever comes first. A 24-megapixel picture's decode at the screen's size needs
// two more full-screen pictures' room for a moment, and beside a transition that made the
// saver's peak. dueInMs is when the show will ask (its next tick; negative: not known): the
// decode waits no later than SlideDecodeAllowanceMs before that, so a fast show's pictures still
// come on time.
constexpr int SlideDecodeAllowanceMs = 600;
void StartSlidePreload(SlidePreload &preload, qint32 photoID, const PhotoSlot &slot, const QString &patternFile,
                       bool bestFit, int dueInMs = -1);

// The effect number of a picture: the slot's own when it has one, else drawn from r in [0, 1)
// as Int(r x 6 + 0.5) with 0 becoming 2 (so 2 comes up 1/4 of the time, 6 1/12).
qint16 SlideEffectNumber(qint16 effectNo, double r);
// The generator of the random effect numbers; tests seed it.
QRandomGenerator &SlideEffectRandom();

// Brings the slot's picture into its transition view. delayBase x 60 is each picture's delay in
// the play list. An effect number outside 1-6 shows the picture at once. A preload for the
// same item (photoID), file and size is taken and dropped; any other preload is dropped.
void PrepareSlidePicture(PhotoSlot &slot, const QString &patternFile, qint16 delayBase, bool bestFit,
                         SlidePreload *preload = nullptr, qint32 photoID = 0);
