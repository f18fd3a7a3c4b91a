#pragma once

// The scan's walk of one folder tree on a worker thread, so the window never waits on the disk.
// Folders come out in the order the scan catalogues them: a folder's sub-folders (sorted
// ignoring letter case) from the last to the first, each with everything below it, then the
// folder itself with its admitted files. Links are never followed, a folder seen once is never
// entered again, the walk stays on the file system it started on, and what cannot be read is
// passed over.

#include "organise/ScanRules.h"

#include <QDate>
#include <QTime>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

struct ScanFile
{
    QString Name;
    // The file's time stamp in local time when the walk reads dates, else the date its name
    // gives (DateFromCameraName).
    QDate Date;
    QTime Time;
};

// One folder the walk has finished: its admitted files in name order (none for a folder that
// holds no admitted file; it still comes, so the window can show where the walk is).
struct ScanFolderBatch
{
    QString Folder; // absolute, no trailing "/" except the root itself
    QList<ScanFile> Files;
};

class ScanWalker
{
public:
    struct Options
    {
        QString Root;               // the folder to walk
        ScanFolderRules Rules;
        ScanKinds Kinds;
        bool ReadDates = true;      // time stamps of the admitted files, else dates from their names
        QString AlbumDir;           // never entered
        qsizetype MaxQueuedFiles = 20000; // the walk waits while this many files wait for the window
    };

    // ready is called on the worker whenever a folder has been queued and once at the end; it
    // must only hand the news over to the window's thread.
    ScanWalker(Options options, std::function<void()> ready);
    ~ScanWalker(); // stops the walk and waits for the worker

    void start();
    // The walk stops at its next folder; folders already queued stay for take().
    void stop();
    // Waits for the worker to end; only for walks whose folders all fit in the queue.
    void waitFinished();

    // Moves the queued folders into out (up to about maxFiles files; at least one folder).
    void take(QList<ScanFolderBatch> &out, qsizetype maxFiles);
    bool hasQueued() const;
    // The worker has ended (walked everything, stopped, or given up).
    bool finished() const;
    // Why the walk gave up ("Abandoning search..." when memory ran out), else empty.
    QString note() const;

private:
    enum class Step { Continue, Stop, Abandon };
    void run();
    Step walk(const QByteArray &folder);
    bool push(ScanFolderBatch &&batch);

    Options m_options;
    std::function<void()> m_ready;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    QList<ScanFolderBatch> m_queue;
    qsizetype m_queuedFiles = 0;
    bool m_stop = false;
    bool m_finished = false;
    QString m_note;
    // Worker-only state.
    unsigned long m_rootDevice = 0;
    unsigned long m_albumDevice = 0;
    unsigned long m_albumInode = 0;
    bool m_haveAlbum = false;
    QByteArray m_albumPath;
    struct DirId
    {
        unsigned long dev;
        unsigned long ino;
        bool operator==(const DirId &o) const { return dev == o.dev && ino == o.ino; }
    };
    struct DirIdHash
    {
        size_t operator()(const DirId &d) const { return std::hash<unsigned long>()(d.ino * 31 + d.dev); }
    };
    std::unordered_set<DirId, DirIdHash> m_visited;
};
