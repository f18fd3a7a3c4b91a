#pragma once

// The transition view of a show cell: a play list of pictures, each with the effect that brings
// it in, and a surface that paints the frames the transition functions (Transitions.h) render.
// Play returns at once: the transition's fixed work is done on the thread pool, and from then
// a timer at the screen's rate runs the progress over GlobalDelay milliseconds. A Play while a transition runs starts from the frame on screen; the first one
// starts from the back colour. Colours are the system's colour numbers, placement is in twips.

#include "platform/picture/Transitions.h"
#include "platform/base/Units.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class EffectView : public QWidget
{
    Q_OBJECT

public:
    explicit EffectView(QWidget *parent = nullptr);

    // ---- the play list ----
    // A picture file, named below BaseDir (or by its whole path).
    void AddImage(const QString &name, int effect = 0, int direction = 0, int modifier = 0, int step1 = 0,
                  int step2 = 0, int delay = 0);
    // A picture in memory (a picture rescaled for the cell).
    void AddImage(const QImage &picture, int effect = 0, int direction = 0, int modifier = 0, int step1 = 0,
                  int step2 = 0, int delay = 0);
    void ClearList();
    int ImageCount() const { return int(m_items.size()); }

    // The file an item names ("" for a picture in memory), and whether it is held in memory.
    QString imageName(int index) const;
    bool imageInMemory(int index) const;
    // The pixels of a named file decoded elsewhere (at the size shown); LoadImage then reads
    // nothing itself.
    void setDecodedImage(int index, const QImage &picture);

    // Indexed properties of the items.
    int Effect(int index) const;
    int Step1(int index) const;
    void setStep1(int index, int value);
    int Step2(int index) const;
    void setStep2(int index, int value);
    int Direction(int index) const;
    void setDirection(int index, int value);
    int Delay(int index) const;

    QString BaseDir() const { return m_baseDir; }
    void setBaseDir(const QString &folder) { m_baseDir = folder; }
    bool BorderVisible() const { return m_borderVisible; }
    void setBorderVisible(bool on);
    // Play the list over and over (the show plays one picture at a time).
    bool Continuous() const { return m_continuous; }
    void setContinuous(bool on) { m_continuous = on; }
    // Length of one transition, ms.
    int GlobalDelay() const { return m_globalDelay; }
    void setGlobalDelay(int ms) { m_globalDelay = ms; }

    // Makes item index ready to play: its picture on a surface of the view's size, centred on
    // the back colour (a picture larger than the view shows its middle). False when the
    // picture cannot be read. A surface made ahead for the item is taken as it is.
    bool LoadImage(int index);
    // The surface LoadImage makes of a picture, for a view of `surface` pixels (empty: the
    // picture's own size) with back colour `back`. Runs on any thread.
    static QImage composeSurface(const QImage &picture, QSize surface, const QColor &back);
    // A surface composed ahead (on a worker) for item index; LoadImage takes it when it has the
    // view's size at the time.
    void setPreparedSurface(int index, const QImage &surface);
    // Surfaces LoadImage composed on the window's thread so far (tests).
    static int uiThreadSurfaces();
    // Starts the transition to item index (loading it first when needed) and returns at once.
    void Play(int index);

    // ---- the surface ----
    qint32 BackColor() const;
    void setBackColor(qint32 bgr);
    qint32 BorderColor() const;
    void setBorderColor(qint32 bgr);

    // Placement in twips; each side reads back as it was set.
    TwipRect placement() const { return m_placement; }
    void setPlacement(const TwipRect &twips);

    // The transition: its progress (0-1), and whether it still runs. Setting the progress
    // paints that frame; 1 ends the transition on the coming picture.
    double progress() const { return m_progress; }
    void setProgress(double progress);
    bool isPlaying() const { return m_timer.isActive(); }
    // A transition has been asked for and its first frame is not on screen yet (its fixed work
    // is still under way on the thread pool).
    bool isStarting() const { return m_preparing.isValid(); }
    // The frame on screen (null before the first Play).
    QImage frame() const { return m_frame; }
    // The seed of the next transition's random choices (drawn anew for each Play unless set).
    void setNextSeed(quint32 seed);

signals:
    // A transition's fixed work is done and its frames start: what belongs with the coming
    // picture (the show's caption) changes now.
    void TransitionStarted();
    // A transition reached its end.
    void PlayDone();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Item
    {
        QString name;
        QImage picture;  // the picture in memory, or a named file's decoded pixels
        QImage surface;  // the picture on its surface, composed ahead
        bool inMemory = false;
        Transitions::EffectParams params;
        int delay = 0;
    };

    Item *item(int index);
    const Item *item(int index) const;
    void advance();
    void takePrepared(); // waits for the preparation under way
    QSize surfaceSize() const;
    // What the window shows at area (the view's parent's co-ordinates) without this view: its
    // back colour, pattern and frames.
    QImage backdrop(const QRect &area);
    // A transition that covered both the going picture's place and the coming one's ends on
    // the coming one's.
    void settleOnTarget();

    QList<Item> m_items;
    QString m_baseDir;
    bool m_borderVisible = true;
    bool m_continuous = false;
    int m_globalDelay = 1000;
    TwipRect m_placement;

    QImage m_loaded;      // the item made ready by LoadImage
    int m_loadedIndex = -1;
    Transitions::Prepared m_transition;
    QFuture<Transitions::Prepared> m_preparing;
    QImage m_frame;
    // Where the frame on screen stands (the parent's co-ordinates), and, while a transition
    // covers both the going picture's place and the coming one's, the coming one's place.
    QRect m_shownRect;
    QRect m_targetRect;
    double m_progress = 1;
    bool m_seedSet = false;
    quint32 m_seed = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
