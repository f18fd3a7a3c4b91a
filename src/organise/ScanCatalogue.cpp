#include "organise/ScanCatalogue.h"

#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "organise/ScanWalker.h"
#include "platform/db/Database.h"
#include "platform/base/PathRules.h"
#include "platform/base/SerialWorker.h"
#include "platform/base/ComposedText.h"

#include <QFileInfo>
#include <QSet>

#include <chrono>

namespace {

constexpr qint16 ErrDuplicateKey = 3022;
// The engine's number for a full disk (SQLITE_FULL).
constexpr qint16 ErrDiskFull = DbErr::GenericBase + 13;
// Folders taken from the walk in one turn (their files, about).
constexpr qsizetype FilesPerTake = 500;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ScanCatalogue::ScanCatalogue(Options options, std::function<void()> progressed)
    : m_options(std::move(options)), m_progressed(std::move(progressed))
{
    m_local.LastPathID = m_options.LastPathID;
}

ScanCatalogue::~ScanCatalogue()
{
    stop();
    wait();
}

void ScanCatalogue::start(ScanWalker &walker)
{
    if (m_worker)
        return;
    m_walker = &walker;
    m_worker = std::make_unique<SerialWorker>(QStringLiteral("scan catalogue"));
    m_worker->submit([this] { run(); });
}

void ScanCatalogue::walkerReady()
{
    {
        std::lock_guard lock(m_mutex);
        m_news = true;
    }
    m_wake.notify_all();
}

void ScanCatalogue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void ScanCatalogue::wait()
{
    if (m_worker)
        m_worker->wait();
}

ScanCatalogue::Progress ScanCatalogue::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void ScanCatalogue::publish(bool finished)
{
    {
        std::lock_guard lock(m_mutex);
        m_progress = m_local;
        m_progress.Finished = finished;
    }
    if (m_progressed)
        m_progressed();
}

void ScanCatalogue::run()
{
    try {
        catalogue();
    } catch (const std::exception &e) {
        // Nothing may leave the thread: the walk stops and the failure is noted.
        noteError(7, QString::fromLocal8Bit(e.what()));
        m_walker->stop();
        m_rows.reset();
        m_db.reset();
        publish(true);
    }
}

void ScanCatalogue::catalogue()
{
    try {
        m_db = Database::open(m_options.DatabasePath, false, false);
        if (m_options.Verdict)
            m_db->holdWritesFor(m_options.Verdict);
        m_rows = std::make_unique<RowAdder>(*m_db);
    } catch (const DbError &e) {
        // Nothing can be added: the walk is stopped and the failure noted.
        noteError(qint16(e.number()), e.description());
        m_walker->stop();
        publish(true);
        return;
    }
    for (;;) {
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            // Rows waiting are written once the oldest has waited long enough, news or not.
            const auto due = std::chrono::milliseconds(
                m_pending ? std::max<qint64>(0, m_options.WriteEveryMs - (nowMs() - m_pendingSince))
                          : m_options.WriteEveryMs);
            m_wake.wait_for(lock, due, [this] { return m_news || m_stop; });
            m_news = false;
            stopping = m_stop;
        }
        if (stopping)
            break;
        // Whether the walk had ended before this take: then the take empties the queue.
        const bool walkEnded = m_walker->finished();
        bool took = false;
        // The folders of the take under way, and how many of them have been catalogued: a
        // failure (the album's lock held by another program past the wait) leaves the rest out,
        // counted and named as the refused files are.
        QList<ScanFolderBatch> batches;
        qsizetype done = 0;
        try {
            for (;;) {
                batches.clear();
                done = 0;
                m_walker->take(batches, FilesPerTake);
                if (batches.isEmpty())
                    break;
                took = true;
                if (!m_pending) {
                    m_db->beginTransaction();
                    m_pending = true;
                    m_pendingRows = 0;
                    m_pendingAdded = 0;
                    m_pendingSince = nowMs();
                }
                bool stopped = false;
                for (const ScanFolderBatch &batch : std::as_const(batches)) {
                    {
                        std::lock_guard lock(m_mutex);
                        stopped = m_stop;
                    }
                    if (stopped)
                        break; // a cancelled scan adds no further folder
                    catalogueFolder(batch);
                    ++done;
                    m_pendingRows += qint32(batch.Files.size());
                }
                done = batches.size();
                if (stopped)
                    break;
                if (m_pendingRows >= m_options.RowsPerWrite || nowMs() - m_pendingSince >= m_options.WriteEveryMs)
                    writeRows();
                publish(false);
            }
        } catch (const DbError &e) {
            // As the database routines' failures: noted, and the walk goes on; the folders of
            // this take that got no rows are left out.
            noteError(qint16(e.number()), e.description());
            for (qsizetype i = done; i < batches.size(); ++i) {
                const ScanFolderBatch &batch = batches.at(i);
                if (batch.Files.isEmpty())
                    continue;
                const QString first = PathRules::join(batch.Folder, batch.Files.first().Name);
                if (e.number() == ErrDiskFull)
                    leaveOutForFullDisk(qint32(batch.Files.size()), first);
                else
                    leaveOut(qint32(batch.Files.size()), first, e.description());
            }
        }
        if (m_pending && nowMs() - m_pendingSince >= m_options.WriteEveryMs)
            writeRows();
        if (!took)
            publish(false);
        if (walkEnded && !m_walker->hasQueued())
            break;
    }
    // What was added stays, a cancelled scan's rows included.
    writeRows();
    m_rows.reset();
    try {
        m_db->close();
    } catch (const DbError &) {
    }
    m_db.reset();
    publish(true);
}

void ScanCatalogue::catalogueFolder(const ScanFolderBatch &batch)
{
    m_local.Folder = batch.Folder;
    if (batch.Files.isEmpty())
        return;
    const QString folderFirst = PathRules::join(batch.Folder, batch.Files.first().Name);
    if (m_diskFull) {
        // Nothing more fits: the walk goes on only to count what is left out.
        leaveOutForFullDisk(qint32(batch.Files.size()), folderFirst);
        return;
    }
    QString subject = ScanSubjectName(batch.Folder, m_options.Naming, m_options.ChosenDir, m_local.LastPathID);
    const StepValue<qint32> path = m_rows->getOrAddPathID(PathRules::withTrailingSep(batch.Folder));
    qint16 err = qint16(path.result.number());
    QString message = path.result.message();
    const qint32 pathID = path.value;
    if (err != 0) {
        noteError(err, message);
        if (err == ErrDiskFull)
            leaveOutForFullDisk(qint32(batch.Files.size()), folderFirst);
        else
            leaveOut(qint32(batch.Files.size()), folderFirst, message);
        return; // without its folder number no row of this folder could be found again
    }
    m_local.LastPathID = pathID;
    // A file the album holds already from this folder (an earlier scan of it) is not added
    // again: it is counted as there.
    QList<ScanFile> fresh;
    {
        QSet<QString> known;
        const RecordsetPtr there = m_db->openQuery(
            QStringLiteral("SELECT PicName FROM Photo WHERE AlbumID = ? AND PathID = ?"), {m_options.AlbumID, pathID});
        for (; !there->eof(); there->moveNext())
            known.insert(there->field(0).toString());
        there->close();
        for (const ScanFile &file : batch.Files) {
            if (known.contains(file.Name))
                ++m_local.AlreadyThere;
            else
                fresh.append(file);
        }
    }
    if (fresh.isEmpty())
        return;
    const qint32 files = qint32(fresh.size());
    const QString firstFile = PathRules::join(batch.Folder, fresh.first().Name);
    addScanSubject(subject, m_subjectID, err, message);
    // The folder's sequence numbers as one block, the numbers one addition per file would take.
    qint32 first = 0;
    if (err == 0) {
        const StepValue<qint32> taken = m_rows->takeSeqNumbers(files);
        err = qint16(taken.result.number());
        message = taken.result.message();
        first = taken.value;
    }
    if (err != 0) {
        // Rows of this folder would land in another folder's subject, or without their
        // numbers: none is added.
        noteError(err, message);
        if (err == ErrDiskFull)
            leaveOutForFullDisk(files, firstFile);
        else
            leaveOut(files, firstFile, message);
        return;
    }
    // Rows go in by statements of many; a statement that is refused (two names that differ
    // only in letter case, say) adds nothing, and its rows are then added one by one so only
    // the refused ones are left out.
    NewPhotoRow rows[RowAdder::RowsPerStatement];
    for (qint32 start = 0; start < files; start += RowAdder::RowsPerStatement) {
        const int count = int(qMin<qint32>(RowAdder::RowsPerStatement, files - start));
        for (int i = 0; i < count; ++i) {
            const ScanFile &file = fresh.at(start + i);
            rows[i] = NewPhotoRow{file.Name, file.Date, file.Time};
        }
        const StepResult added = m_rows->addPhotos(m_options.AlbumID, m_subjectID, m_local.LastPathID, first + start,
                                                   rows, count, PermitForOwnWork(GateWork::Cataloguing));
        err = qint16(added.number());
        message = added.message();
        if (err == ErrDiskFull) {
            noteError(err, message);
            leaveOutForFullDisk(files - start, PathRules::join(batch.Folder, rows[0].PicName));
            return;
        }
        if (err == 0) {
            if (m_pendingAdded == 0)
                m_pendingFirst = PathRules::join(batch.Folder, rows[0].PicName);
            m_local.Count += count;
            m_pendingAdded += count;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const StepResult one = m_rows->addPhoto(m_options.AlbumID, m_subjectID, rows[i].PicName, rows[i].PicDate,
                                                    rows[i].PicTime, m_local.LastPathID, first + start + i,
                                                    PermitForOwnWork(GateWork::Cataloguing));
            err = qint16(one.number());
            message = one.message();
            if (err == ErrDiskFull) {
                noteError(err, message);
                leaveOutForFullDisk(files - start - i, PathRules::join(batch.Folder, rows[i].PicName));
                return;
            }
            if (err != 0) {
                // Not stored: the walk goes on, and the end says how many files were left out.
                noteError(err, message);
                leaveOut(1, PathRules::join(batch.Folder, rows[i].PicName),
                         err == ErrDuplicateKey ? QStringLiteral("its subject holds a file of that name already")
                                                : message);
                continue;
            }
            if (m_pendingAdded == 0)
                m_pendingFirst = PathRules::join(batch.Folder, rows[i].PicName);
            ++m_local.Count;
            ++m_pendingAdded;
        }
    }
}

// Every folder gets a subject of its own, so none of its files meets a name another folder
// left in that subject. A name already used takes "_" and the id of the subject that holds it,
// and again while the name so made is in use too; a name that would grow too long is cut first.
bool ScanCatalogue::addScanSubject(QString subject, qint32 &subjectID, qint16 &err, QString &message)
{
    constexpr qsizetype NameWidth = 64;
    // Stored composed, whatever form the folder's name came in.
    subject = ComposedText(subject);
    const QString base = subject;
    QStringList tried;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const StepValue<qint32> added = m_rows->addSubject(m_options.AlbumID, m_options.AlbumName, subject,
                                                           m_local.LastPathID, PermitForOwnWork(GateWork::Cataloguing));
        err = qint16(added.result.number());
        message = added.result.message();
        if (added.ok())
            subjectID = added.value;
        if (err != 0 || !m_rows->subjectExisted())
            return err == 0;
        tried << subject.toCaseFolded();
        QString suffix = QLatin1Char('_') + QString::number(subjectID);
        QString next = base.left(NameWidth - suffix.size()) + suffix;
        // A chain of names that comes back on itself numbers on from the last attempt.
        for (int n = attempt + 2; tried.contains(next.toCaseFolded()); ++n) {
            suffix = QLatin1Char('_') + QString::number(subjectID) + QLatin1Char('_') + QString::number(n);
            next = base.left(NameWidth - suffix.size()) + suffix;
        }
        subject = next;
    }
    err = ErrDuplicateKey;
    message = QStringLiteral("no free subject name for ") + base;
    return false;
}

void ScanCatalogue::leaveOut(qint32 files, const QString &first, const QString &why)
{
    if (m_local.LeftOut == 0)
        m_local.LeftOutFirst = first + QStringLiteral(" (") + why + QLatin1Char(')');
    m_local.LeftOut += files;
}

QString ScanCatalogue::diskFullReason() const
{
    return QStringLiteral("the disk holding ") + QFileInfo(m_options.DatabasePath).absolutePath()
           + QStringLiteral(" is full");
}

// The album's disk is full: the engine may have dropped the whole open transaction with the
// failed statement, so its rows are given up at once (rolled back, counted as left out, the
// first of them named) rather than half kept; what was written before stays. Every later folder
// is only counted.
void ScanCatalogue::leaveOutForFullDisk(qint32 files, const QString &first)
{
    const bool wasFull = m_diskFull;
    m_diskFull = true;
    if (m_pending) {
        m_pending = false;
        try {
            if (m_db->inTransaction())
                m_db->rollback();
        } catch (const DbError &) {
        }
        if (m_pendingAdded > 0) {
            m_local.Count -= m_pendingAdded;
            if (!wasFull)
                m_local.DiskFullFile = m_pendingFirst;
            leaveOut(m_pendingAdded, m_pendingFirst, diskFullReason());
        }
        m_pendingAdded = 0;
    }
    if (files <= 0)
        return;
    if (m_local.DiskFullFile.isEmpty())
        m_local.DiskFullFile = first;
    leaveOut(files, first, diskFullReason());
}

void ScanCatalogue::noteError(qint16 err, const QString &message)
{
    m_local.ErrNo = err;
    m_local.ErrText = message;
}

void ScanCatalogue::writeRows()
{
    if (!m_pending)
        return;
    m_pending = false;
    const qint32 added = m_pendingAdded;
    m_pendingAdded = 0;
    try {
        m_db->commit();
    } catch (const DbError &e) {
        // Noted, and the rows that were not written are counted as left out, not as added.
        noteError(qint16(e.number()), e.description());
        try {
            if (m_db->inTransaction())
                m_db->rollback();
        } catch (const DbError &) {
        }
        m_local.Count -= added;
        if (e.number() == ErrDiskFull) {
            m_diskFull = true;
            if (m_local.DiskFullFile.isEmpty())
                m_local.DiskFullFile = m_pendingFirst;
            leaveOut(added, m_pendingFirst, diskFullReason());
        } else {
            leaveOut(added, m_pendingFirst.isEmpty() ? QStringLiteral("the rows of this write") : m_pendingFirst,
                     e.description());
        }
    }
}
