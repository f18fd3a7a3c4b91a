#pragma once

// Every wait on a player ends: a file asked to play whose position has not moved, and from which
// no frame or sample has been read, decoded or shown, for StillChecks looks in a row (one a
// second) is told once, with why in plain words ("the player did not start", or where it
// stopped). A busy machine makes the wait longer only while frames or samples still come.
//
// The looks run on a form timer named "ProgressWatch", a child of the watch's parent. A new
// start (a file set, play or a seek asked) begins the count again; a file paused, ended or
// failed is not watched.

#include <QObject>
#include <QString>

#include <functional>

class FormTimer;

class ProgressWatch : public QObject
{
    Q_OBJECT

public:
    // What the watch reads at each look.
    struct Reading
    {
        bool playing = false; // play is asked and the file has neither ended nor failed
        qint64 position = 0;  // ms
        quint64 arrivals = 0; // frames and samples read, decoded or shown so far
    };

    static constexpr int CheckMs = 1000;
    static constexpr int StillChecks = 10;
    // Looks in a row after which the file's standing is doubted (told once a standing).
    static constexpr int DoubtChecks = 3;

    ProgressWatch(QObject *parent, std::function<Reading()> read);

    // The file starts (again) from where it stands: the count begins anew.
    void restart();
    // Nothing to watch any more (no file, or it was told).
    void stop();

signals:
    // The file has stood still for DoubtChecks looks: what it waits on may be asked meanwhile.
    void doubted();
    void stood(const QString &reason);

private:
    void look();

    std::function<Reading()> m_read;
    FormTimer *m_timer = nullptr;
    int m_still = 0;
    bool m_fresh = true;      // no look since the start
    bool m_moved = false;     // the position has moved since the start
    qint64 m_startPosition = 0;
    qint64 m_lastPosition = 0;
    quint64 m_lastArrivals = 0;
};

// "the player did not start", or "the player stopped at m:ss" for a file that had moved.
QString StoodStillReason(bool moved, qint64 positionMs);
