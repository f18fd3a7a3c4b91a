#pragma once

// The scan's cataloguing on a serial worker of its own, beside the walk: it takes the folders the walk
// has finished and adds their path, subject and file rows through a connection of its own to
// the album database (a connection is only ever used by the thread that opened it). Rows are
// written together, one transaction per batch: once enough are waiting, once the oldest has
// waited long enough, and when the walk ends or the scan stops. The window only reads the
// progress.

#include "organise/ScanRules.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class Database;
class WriteVerdict;
class SerialWorker;
class RowAdder;
class ScanWalker;
struct ScanFolderBatch;

class ScanCatalogue
{
public:
    struct Options
    {
        QString DatabasePath; // the album database, opened anew on the cataloguing thread
        // What the window's connection's writes wait for (the album's check): those of the
        // cataloguing thread's connection wait for it too.
        std::shared_ptr<WriteVerdict> Verdict;
        qint32 AlbumID = 0;
        QString AlbumName;
        ScanNaming Naming = ScanNaming::LastPath;
        QString ChosenDir;    // the folder typed in, with a trailing "/" (for SubDir naming)
        qint32 LastPathID = 0; // the folder number the scan looked up last (a root before)
        qint32 RowsPerWrite = 25000;
        qint64 WriteEveryMs = 1000;
    };

    struct Progress
    {
        QString Folder;         // the folder catalogued last
        qint32 Count = 0;       // rows really stored (or waiting in the open transaction)
        qint32 LeftOut = 0;     // admitted files that got no row
        qint32 AlreadyThere = 0; // admitted files the album holds already (same folder and name)
        QString LeftOutFirst;   // the first of them, with why
        QString DiskFullFile;   // the first file left out because the album's disk is full
        qint32 LastPathID = 0;  // the folder number looked up last
        qint16 ErrNo = 0;       // the last engine failure, noted and passed over
        QString ErrText;
        bool Finished = false;  // the walk is catalogued (or the scan stopped) and all is written
    };

    // progressed is called on the cataloguing thread after each turn and once at the end; it
    // must only hand the news over to the window's thread.
    ScanCatalogue(Options options, std::function<void()> progressed);
    ~ScanCatalogue(); // stops and waits

    // Starts a walker whose ready callback calls walkerReady(); the walker must outlive the
    // cataloguing (stop() and wait() before it goes).
    void start(ScanWalker &walker);
    // The walk's news: folders queued, or its end.
    void walkerReady();
    // Folders not yet taken are left; the one under way is finished and everything added is
    // written.
    void stop();
    void wait();

    Progress progress() const;

private:
    void run();
    void catalogue();
    void catalogueFolder(const ScanFolderBatch &batch);
    bool addScanSubject(QString subject, qint32 &subjectID, qint16 &err, QString &message);
    void leaveOut(qint32 files, const QString &first, const QString &why);
    void noteError(qint16 err, const QString &message);
    QString diskFullReason() const;
    void leaveOutForFullDisk(qint32 files, const QString &first);
    void writeRows();
    void publish(bool finished);

    Options m_options;
    std::function<void()> m_progressed;
    ScanWalker *m_walker = nullptr;
    // Runs the one cataloguing task; the task waits for the walk's news below.
    std::unique_ptr<SerialWorker> m_worker;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_news = false;
    bool m_stop = false;
    Progress m_progress;

    // Cataloguing thread only.
    Progress m_local; // published into m_progress after each turn
    std::shared_ptr<Database> m_db;
    std::unique_ptr<RowAdder> m_rows;
    bool m_pending = false;
    qint32 m_pendingRows = 0;
    qint32 m_pendingAdded = 0;
    QString m_pendingFirst; // the first file whose row waits in the open transaction
    bool m_diskFull = false;
    qint64 m_pendingSince = 0;
    qint32 m_subjectID = 0;
};
