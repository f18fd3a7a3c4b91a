#include "organise/FolderExport.h"

#include "platform/forms/PlainText.h"

#include "data/AccessCommon.h"
#include "data/FileKinds.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/Navigator.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/base/InsideFolder.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/Trash.h"
#include "platform/base/WatchedWork.h"
#include "data/RowsWithFiles.h"
#include "data/StepFailure.h"
#include "platform/picture/PictureDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QTimer>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

constexpr int ShownSkipNames = 3;

using SafeWrite::CopyResult;

// Runs the copy on a worker thread; the window's events run meanwhile. Each piece written moves
// the copy on; once it was given up, it writes nothing more and leaves nothing (none when it
// stood still past the limit).
std::optional<CopyResult> copyServingEvents(const QString &source, const QString &target)
{
    const auto write = CopyWrite;
    return ValueServingEvents<CopyResult>([source, target, write] {
        return SafeWrite::copyFile(source, target, [write](QFileDevice &file, const char *data, qint64 size, int &error) {
            if (WorkGivenUp()) {
                error = ECANCELED;
                return false;
            }
            errno = 0;
            const bool written = write ? write(file, data, size, error) : file.write(data, size) == size;
            if (!written && !write)
                error = errno;
            if (written && WorkGivenUp()) {
                error = ECANCELED;
                return false;
            }
            WorkMovesOn();
            return written;
        });
    });
}

// Work run while the window's events are served: the wait's own state, shared with the worker.
struct ServedWork : WatchedWork
{
    std::mutex lock;
    bool done = false;
    QEventLoop *loop = nullptr; // the window's wait, touched under the lock
};

std::atomic_int g_servingLimitMs{DefaultServingLimitMs};

// The folder made inside the target, or "" when it cannot be made or would lie outside it: each
// folder on the way is opened without following a link, so a linked album or subject folder in
// the target never takes the copies (or a new folder) elsewhere.
QString makeInside(const InsideFolder &target, const QString &relative)
{
    if (!PathRules::isInside(target.path(), relative))
        return QString();
    QString why;
    const InsideFolder folder = target.folder(relative, true, why);
    return folder.isValid() ? PathRules::withTrailingSep(folder.path()) : QString();
}

// Whether a file is reached through a link: it is one itself, or, inside the album folder, a
// folder on its way below the album folder is (a received album's links lead anywhere).
bool reachedThroughLink(const InsideFolder &album, const QString &path)
{
    if (QFileInfo(path).isSymLink())
        return true;
    const QString clean = QDir::cleanPath(path);
    if (!album.isValid() || !PathRules::isInside(album.path(), clean))
        return false;
    return !album.firstLink(clean.mid(album.path().size() + 1)).isEmpty();
}

// The first bytes of a movie or sound file in the containers the player reads.
bool mediaSignature(const QByteArray &head)
{
    const auto at = [&head](int offset, const char *bytes, int size) {
        return head.size() >= offset + size && std::memcmp(head.constData() + offset, bytes, size_t(size)) == 0;
    };
    const auto byte = [&head](int offset) { return offset < head.size() ? quint8(head.at(offset)) : 0; };
    for (const char *magic : {"RIFF", "OggS", "fLaC", "MThd", "FORM", ".snd", "#!AMR", "FLV", ".RMF", "MAC ", "wvpk",
                              "MPCK", "MP+", "ID3", "ADIF", "YUV4MPEG2", "DKIF", "nut/", "FWS", "CWS"}) {
        if (at(0, magic, int(std::strlen(magic))))
            return true;
    }
    // MP4, QuickTime, 3GP, M4A: a box name at 4.
    for (const char *box : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
        if (at(4, box, 4))
            return true;
    }
    static const char ebml[] = {'\x1A', '\x45', '\xDF', '\xA3'};          // Matroska, WebM
    static const char asf[] = {'\x30', '\x26', '\xB2', '\x75', '\x8E', '\x66', '\xCF', '\x11'}; // WMV, WMA
    static const char mxf[] = {'\x06', '\x0E', '\x2B', '\x34'};
    if (at(0, ebml, 4) || at(0, asf, 8) || at(0, mxf, 4))
        return true;
    // MPEG program and elementary streams, H.264 streams, DV.
    if (byte(0) == 0 && byte(1) == 0 && (byte(2) == 1 || (byte(2) == 0 && byte(3) == 1)))
        return true;
    if (byte(0) == 0x1F && byte(1) == 0x07 && byte(2) == 0x00)
        return true;
    // MPEG transport streams (with or without the 4 bytes a camera's stream puts before each
    // packet).
    if ((byte(0) == 0x47 && (head.size() <= 188 || byte(188) == 0x47)) || (byte(4) == 0x47 && (head.size() <= 196 || byte(196) == 0x47)))
        return true;
    // MPEG audio frames, AAC in ADTS.
    return byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0;
}

} // namespace

bool ContentFitsName(const QString &path)
{
    const FileKind kind = FileKindOf(FileExtOf(PathRules::fileNamePart(path)));
    if (kind == KindDocument)
        return true;
    if (kind == KindPicture) {
        // A name of a kind the program offers is read by that kind's decoder; any other name
        // only by a decoder that knows the content.
        if (!PictureDecoder::formatForName(path).isEmpty()) {
            PictureDecoder::PictureFile file(path);
            return file.isOpen() && file.reader().canRead();
        }
        if (!QFileInfo(path).isFile())
            return false;
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.canRead();
    }
    const QByteArray head = PathRules::firstBytes(path, 200);
    return !head.isEmpty() && mediaSignature(head);
}

int ServingLimitMs()
{
    return g_servingLimitMs.load();
}

void SetServingLimitMs(int ms)
{
    g_servingLimitMs.store(ms > 0 ? ms : DefaultServingLimitMs);
}

bool RunServingEvents(std::function<void()> work)
{
    if (!QCoreApplication::instance()) {
        work();
        return true;
    }
    auto served = std::make_shared<ServedWork>();
    served->movedAt.store(WatchedWork::nowMs());
    QThreadPool::globalInstance()->start([served, work = std::move(work)] {
        {
            const WatchedWork::Scope watched(served.get());
            work();
        }
        std::lock_guard<std::mutex> lock(served->lock);
        served->done = true;
        if (served->loop)
            QMetaObject::invokeMethod(served->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(served->lock);
        if (served->done)
            return true;
        served->loop = &loop;
    }
    // The wait ends when the work has stood still past the limit.
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop, served] {
        if (WatchedWork::nowMs() - served->movedAt.load() > ServingLimitMs())
            loop.quit();
    });
    look.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::lock_guard<std::mutex> lock(served->lock);
    served->loop = nullptr;
    if (served->done)
        return true;
    served->givenUp.store(true);
    return false;
}

bool TakenWithinLimit(const QString &path, QDate &date, QTime &time)
{
    struct Moment
    {
        QDate date;
        QTime time;
        bool taken = false;
    };
    auto moment = std::make_shared<Moment>();
    if (PictureDecoder::runWithinLimit(
            [path, moment] { moment->taken = GetTakenDateTime(path, moment->date, moment->time); })) {
        date = moment->date;
        time = moment->time;
        return moment->taken;
    }
    GetFileDateTime(QString(), date, time);
    return false;
}

void ExportSkips::add(const QString &name)
{
    ++Count;
    Every << name;
    if (Names.size() < ShownSkipNames)
        Names << name;
}

void ExportSkips::addLinked(const QString &name)
{
    ++Linked;
    if (LinkedNames.size() < ShownSkipNames)
        LinkedNames << name;
}

void ExportSkips::addFromOutside(const QString &place)
{
    ++FromOutside;
    if (FromOutsidePlaces.size() < ShownSkipNames)
        FromOutsidePlaces << place;
}

void ExportSkips::addOutsideLeft(const QString &place)
{
    ++OutsideLeft;
    if (OutsideLeftPlaces.size() < ShownSkipNames)
        OutsideLeftPlaces << place;
}

void ExportSkips::addWrongKind(const QString &name)
{
    ++WrongKind;
    if (WrongKindNames.size() < ShownSkipNames)
        WrongKindNames << name;
}

QString FilesLine(qsizetype count, const QString &said, const QStringList &names)
{
    const QStringList shown = names.mid(0, ShownSkipNames);
    return QStringLiteral("%1 file(s) %2: %3%4")
        .arg(count)
        .arg(said, shown.join(QStringLiteral(", ")), count > shown.size() ? QStringLiteral(", ...") : QString());
}

QString ExportSkips::linkedText() const
{
    if (Linked == 0)
        return QString();
    return FilesLine(Linked, QStringLiteral("were links to files elsewhere: their contents were copied, not the links"),
                     LinkedNames);
}

QString ExportSkips::protectedText() const
{
    if (Protected.isEmpty())
        return QString();
    const QStringList shown = Protected.mid(0, ShownSkipNames);
    const QString names = shown.join(QStringLiteral(", ")) + (Protected.size() > shown.size() ? QStringLiteral(", ...") : QString());
    return Protected.size() == 1 ? QStringLiteral("%1 is protected and its password was not given").arg(names)
                                 : QStringLiteral("%1 are protected and their passwords were not given").arg(names);
}

QString ExportSkips::text() const
{
    QStringList lines;
    if (Count > 0) {
        QString why;
        if (!FullDisk.isEmpty())
            why += QStringLiteral("The disk holding %1 is full. ").arg(FullDisk);
        if (!Gone.isEmpty())
            why += QStringLiteral("The disk holding %1 went away (it may have been removed). ").arg(Gone);
        if (!Stalled.isEmpty())
            why += QStringLiteral("The copy stopped at %1: its disk did not answer for %2 seconds (it may have been "
                                  "removed, or a network folder stopped answering). ")
                       .arg(Stalled)
                       .arg(std::max(ServingLimitMs() / 1000, 1));
        lines << why + FilesLine(Count, QStringLiteral("could not be copied"), Names);
    }
    if (!Unrecorded.isEmpty())
        lines << FilesLine(Unrecorded.size(), QStringLiteral("were copied but are not in the album"), Unrecorded)
                     + (UnrecordedWhy.isEmpty() ? QString() : QStringLiteral(". ") + UnrecordedWhy);
    if (WrongKind > 0)
        lines << FilesLine(WrongKind, QStringLiteral("were left out: their contents are not the picture, movie or sound "
                                                     "their names say"),
                           WrongKindNames);
    if (OutsideLeft > 0)
        lines << FilesLine(OutsideLeft, QStringLiteral("outside the album folder were left out"), OutsideLeftPlaces);
    if (FromOutside > 0)
        lines << FilesLine(FromOutside, QStringLiteral("were copied from outside the album folder"), FromOutsidePlaces);
    if (!Kept.isEmpty())
        lines << FilesLine(Kept.size(), QStringLiteral("already in the target folder were left as they were, and the "
                                                       "files of those names were not copied"),
                           Kept);
    if (!Replaced.isEmpty())
        lines << FilesLine(Replaced.size(), QStringLiteral("in the target folder were written over: the old ones are in "
                                                           "the Trash"),
                           Replaced);
    if (!Leftovers.isEmpty())
        lines << FilesLine(Leftovers.size(), QStringLiteral("in the target folder are half-written copies that an earlier "
                                                            "copy, stopped before its end, left there; they were left as "
                                                            "they are and may be deleted"),
                           Leftovers);
    return lines.join(QStringLiteral("\r\n"));
}

std::function<bool(QFileDevice &file, const char *data, qint64 size, int &error)> CopyWrite;

bool CopyFileReplacing(const QString &sourceFolder, const QString &sourceFile, const QString &targetFolder,
                       const QString &targetFile, bool *diskFull, bool *stalled)
{
    const QString source = PathRules::join(sourceFolder, sourceFile);
    if (!QFileInfo(source).isFile())
        return !QFileInfo::exists(source);
    const std::optional<CopyResult> result = copyServingEvents(source, PathRules::join(targetFolder, targetFile));
    if (!result) {
        if (stalled)
            *stalled = true;
        return false;
    }
    if (diskFull && *result == CopyResult::DiskFull)
        *diskFull = true;
    return *result == CopyResult::Copied;
}

namespace ViewerPackage {

namespace {
QString g_program;
int g_timeLimitMs = DefaultTimeLimitMs;
} // namespace

std::function<bool(const QString &, QString &)> unpack = runUnpacker;

void restoreDefault()
{
    unpack = runUnpacker;
}

QString program()
{
    return g_program.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/Quenby2") : g_program;
}

void setProgram(const QString &path)
{
    g_program = path;
}

void setTimeLimitMs(int ms)
{
    g_timeLimitMs = ms > 0 ? ms : DefaultTimeLimitMs;
}

bool runUnpacker(const QString &folder, QString &reason)
{
    const QString unpacker = program();
    if (!QFileInfo(unpacker).isExecutable()) {
        reason = QStringLiteral("The viewer package program %1 is missing").arg(unpacker);
        return false;
    }
    // The tunes are laid last; one that appears now tells that the package is down.
    QStringList markers;
    for (const char *tune : {"MUSIC/TODAY.MID", "MUSIC/ROMANCE.MID"}) {
        const QString path = folder + QLatin1String(tune);
        if (!QFileInfo::exists(path))
            markers << path;
    }
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(50);
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        for (const QString &marker : markers) {
            if (QFileInfo::exists(marker))
                loop.quit();
        }
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    process.start(unpacker, {QStringLiteral("-d"), QStringLiteral("-over=all")});
    watch.start();
    limit.start(g_timeLimitMs);
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    watch.stop();
    limit.stop();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (QFileInfo::exists(folder + DBName))
        return true;
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    reason = QStringLiteral("The album database was not laid into %1: %2")
                 .arg(folder, timedOut ? QStringLiteral("the viewer package program did not finish in time")
                              : !said.isEmpty() ? said
                                                : process.errorString());
    return false;
}

} // namespace ViewerPackage

namespace {

// The rows of files that the copy left out (a name that cannot be a file name here, an album or
// subject whose folder cannot be made, a file that is gone or failed to copy) leave the
// clipboard before it is exported: a distribution's database lists only the files it holds.
// copied holds "album\nsubject\nfile" of every file copied.
StepResult dropUncopiedRows(const QString &clipKey, const QSet<QString> &copied)
{
    try {
        const RecordsetPtr rows = PhotoDb().openQuery(
            QStringLiteral("SELECT rowid AS RowNo, PicName, AlbumName, SubjectName FROM CutCopyPhoto WHERE UserName = ?"),
            {clipKey});
        QList<qint64> left;
        for (; !rows->eof(); rows->moveNext()) {
            const QString picName = rows->field(QStringLiteral("PicName")).toString();
            const QString album = rows->field(QStringLiteral("AlbumName")).toString().trimmed();
            const QString subject = rows->field(QStringLiteral("SubjectName")).toString().trimmed();
            if (!copied.contains(album + QLatin1Char('\n') + subject + QLatin1Char('\n') + picName))
                left << rows->field(QStringLiteral("RowNo")).toLongLong();
        }
        rows->close();
        LeaveOutClipboardRows(clipKey, left);
    } catch (const DbError &e) {
        return StepResult::failure(e.description(), QString(), e.number());
    }
    return StepResult::success();
}

// The distribution's rows: the node's rows through the user's export clipboard, less the
// refused subjects and the files not copied, into the album database of the target.
StepResult exportCopiedRows(const NodeKey &key, const QString &T, const QList<qint32> &refused,
                            const QSet<QString> &copied)
{
    const QString clipKey = AlbumView.UserName + QStringLiteral("_CD");
    qint16 status = 0;
    QString message;
    // Whatever an earlier export left there goes first; a failure here is met again below.
    ClearClipboard(status, clipKey, message);
    StepResult result = CopyOpenRowsToClipboard(clipKey, key);
    try {
        LeaveOutClipboardSubjects(clipKey, refused);
    } catch (const DbError &e) {
        result = StepResult::failure(e.description(), QString(), e.number());
    }
    if (result.failed())
        return result;
    if (const StepResult dropped = dropUncopiedRows(clipKey, copied); dropped.failed())
        return dropped;
    status = 0;
    ExportClipboard(status, clipKey, T, message);
    if (status == 0)
        ClearClipboard(status, clipKey, message);
    return StatusResult(status, message);
}

// Subjects under a password that is not given are handed out neither as files nor as rows:
// their IDs, and their "album\nsubject" names. A failure when they cannot be read.
// An album's password is asked once, whatever number of its subjects it guards; a subject's own
// password once for that subject. What stays closed is named in skipped.Protected ("Album", or
// "Album - Subject" for a subject's own password). subjects gets the number of subjects listed.
StepResult listRefusedSubjects(const NodeKey &key, QList<qint32> &refused, QSet<QString> &refusedNames,
                               ExportSkips &skipped, int &subjectCount)
{
    subjectCount = 0;
    try {
        const RecordsetPtr subjects = PhotoDb().openQuery(
            QStringLiteral("SELECT AlbumID, SubjectID, AlbumName, SubjectName FROM AlbumSubjectID "
                           "WHERE (? <= 0 OR AlbumID = ?) AND (? <= 0 OR SubjectID = ?)"),
            {key.AlbumID, key.AlbumID, key.SubjectID, key.SubjectID});
        QSet<qint32> albumsAsked;
        for (; !subjects->eof(); subjects->moveNext()) {
            ++subjectCount;
            const qint32 albumID = subjects->field(QStringLiteral("AlbumID")).toInt();
            const qint32 subjectID = subjects->field(QStringLiteral("SubjectID")).toInt();
            if (IsOpenInRun(albumID, subjectID))
                continue;
            const QString albumName = subjects->field(QStringLiteral("AlbumName")).toString().trimmed();
            const QString subjectName = subjects->field(QStringLiteral("SubjectName")).toString().trimmed();
            const bool albumWide = IsProtected(albumID, 0);
            bool open = false;
            if (!albumWide || !albumsAsked.contains(albumID)) {
                open = OpenOrAsk(albumID, subjectID, GateAsk::Ask);
                if (albumWide)
                    albumsAsked.insert(albumID);
            }
            if (open)
                continue;
            refused << subjectID;
            refusedNames << albumName + QLatin1Char('\n') + subjectName;
            const QString named = albumWide ? albumName : albumName + QStringLiteral(" - ") + subjectName;
            if (!skipped.Protected.contains(named))
                skipped.Protected << named;
        }
    } catch (const DbError &e) {
        return StepResult::failure(e.description(), QString(), e.number());
    }
    return StepResult::success();
}

// The viewer package laid into the target folder T unless its album database is there already;
// a failure when it cannot be.
StepResult layViewerPackage(const QString &T)
{
    // The distribution's databases are written where they lie: a link in their place would
    // take the rows into another folder's album, or the package elsewhere.
    for (const QString &name : {DBName, QStringLiteral("PhoHlpDB.MDB")}) {
        if (QFileInfo(T + name).isSymLink())
            return StepResult::failure(InsideFolder::linkMessage(T + name) + QStringLiteral(" Nothing was exported."),
                                       QString(), DbRefused);
    }
    if (!QFileInfo::exists(T + DBName)) {
        QString reason;
        if (!ViewerPackage::unpack(T, reason) || !QFileInfo::exists(T + DBName))
            return StepResult::failure(
                reason.isEmpty() ? QStringLiteral("The album database was not laid into ") + T : reason, QString(), 53);
    }
    return StepResult::success();
}

// What the copy of the listed files shares from row to row.
struct FolderCopy
{
    const InsideFolder &targetFolder;
    const InsideFolder &albumFolder;
    const QString &T;
    const QSet<QString> &refusedNames;
    bool flat = false; // only the rows of TargetDir, each file straight into T
    bool outsideAgreed = false; // files that are not the album's own are copied too
    QProgressBar *progress = nullptr;
    QLabel *fileLabel = nullptr;
    ExportSkips &skipped;
    QSet<QString> copied{}; // "album\nsubject\nfile" of every file copied
    // The files of the target the user agreed to see written over (each goes to the Trash first).
    QSet<QString> replaceAgreed{};
    // The files of the target that hold their source's bytes already: left as they are, as copies.
    QSet<QString> sameAlready{};
    // The subject the last row was of, and its folder in the target ("" when it cannot be made).
    QString album{};
    QString subject{};
    QString subjectFolder{};
    // The folders of the target looked into for what an earlier, stopped copy left there.
    QSet<QString> looked{};
};

// Names what an earlier copy into folder (one the copy writes into), stopped half way, left there
// under a temporary name; looked at once, before this copy writes there, off the window's thread.
void noteLeftovers(FolderCopy &copy, const QString &folder)
{
    if (folder.isEmpty() || copy.looked.contains(folder))
        return;
    copy.looked.insert(folder);
    const std::optional<QStringList> found =
        ValueServingEvents<QStringList>([folder] { return SafeWrite::leftoversIn(folder); });
    if (!found)
        return;
    for (const QString &path : *found)
        copy.skipped.Leftovers << (path.startsWith(copy.T) ? path.mid(copy.T.size()) : path);
}

// The folder in the target a row's file goes into, made when the row's subject differs from the
// last row's; "" when the album or subject name cannot be a folder name or the folder cannot be made.
QString subjectFolderFor(FolderCopy &copy, const QString &albumName, const QString &subjectName)
{
    if (albumName != copy.album || subjectName != copy.subject) {
        copy.album = albumName;
        copy.subject = subjectName;
        copy.subjectFolder.clear();
        if (PathRules::isSafeName(copy.album) && PathRules::isSafeName(copy.subject))
            copy.subjectFolder = makeInside(copy.targetFolder, copy.album + PathRules::Sep + copy.subject);
        noteLeftovers(copy, copy.subjectFolder);
    }
    return copy.subjectFolder;
}

// The voice note, cover picture and movie companion of the file sourceName in the folder source
// (ending with "/"): each found one's path, and its name beside the copy named picName.
QList<std::pair<QString, QString>> companionsOf(const QString &source, const QString &sourceName, const QString &picName)
{
    QList<std::pair<QString, QString>> found;
    const QString sourcePath = source + sourceName;
    const QString oldBase = sourceName.left(sourceName.lastIndexOf(QLatin1Char('.')));
    const QString newBase = picName.left(picName.lastIndexOf(QLatin1Char('.')));
    for (const QString &companion : {PathRules::findVoiceNote(sourcePath), PathRules::findCoverPicture(sourcePath),
                                     PathRules::findVideoCompanion(sourcePath)}) {
        if (companion.isEmpty())
            continue;
        const QString name = PathRules::fileNamePart(companion);
        // Companions of a renamed card file follow its new name.
        found.append({companion, sourceName != picName && name.startsWith(oldBase, Qt::CaseInsensitive)
                                     ? newBase + name.mid(oldBase.size())
                                     : name});
    }
    return found;
}

// Whether a file of the user's (or a link) lies at path, where the copy of source would go; the
// source itself there (a copy into its own folder) is not in its way.
bool inTheWay(const QString &source, const QString &path)
{
    const QFileInfo there(path);
    if (there.isSymLink())
        return true;
    return there.isFile() && there.canonicalFilePath() != QFileInfo(source).canonicalFilePath();
}

// The path of a file of the target as the user is told it: below the target folder.
QString shownInTarget(const FolderCopy &copy, const QString &path)
{
    return path.startsWith(copy.T) ? path.mid(copy.T.size()) : PathRules::fileNamePart(path);
}

// What is to become of the place of a copy.
enum class Way {
    Clear, // nothing of the user's there, or the file there went to the Trash: copy
    Same,  // the file there holds the source's bytes already: it is the copy
    Kept,  // the file there stays (named as kept): no copy
};

// Makes way for the copy of source at path: Clear when nothing of the user's is there, or the
// file there, one the user agreed to see written over, went to the Trash (trashed then says
// where it lies, to be put back if the copy fails).
Way makeWay(FolderCopy &copy, const QString &source, const QString &path, QString &trashed)
{
    trashed.clear();
    if (!inTheWay(source, path))
        return Way::Clear;
    if (copy.sameAlready.contains(path))
        return Way::Same;
    const QString shown = shownInTarget(copy, path);
    if (!copy.replaceAgreed.contains(path)) {
        copy.skipped.Kept << shown;
        return Way::Kept;
    }
    const std::optional<QString> moved = ValueServingEvents<QString>([path] {
        QString error;
        QString into;
        return Trash::moveToTrash(path, error, &into) ? into : QString();
    });
    if (!moved || moved->isEmpty()) {
        copy.skipped.Kept << shown;
        return Way::Kept;
    }
    trashed = *moved;
    copy.skipped.Replaced << shown;
    return Way::Clear;
}

// A copy that failed after the file in its place went to the Trash puts that file back.
void putBackAfterFailure(FolderCopy &copy, const QString &path, const QString &trashed)
{
    if (trashed.isEmpty())
        return;
    QString error;
    if (!QFileInfo::exists(path) && Trash::putBack(trashed, path, error))
        copy.skipped.Replaced.removeOne(shownInTarget(copy, path));
}

// The voice note, cover picture and movie companion of a copied file, beside its copy.
void copyCompanions(FolderCopy &copy, const QString &source, const QString &sourceName, const QString &picName,
                    const QString &into)
{
    for (const auto &[companion, intoName] : companionsOf(source, sourceName, picName)) {
        const QString name = PathRules::fileNamePart(companion);
        const bool own = copy.flat || RowsWithFiles::isAlbumOwn(companion);
        if (!own && !copy.outsideAgreed) {
            copy.skipped.addOutsideLeft(RowsWithFiles::realPlace(companion));
            continue;
        }
        if (!copy.skipped.Stalled.isEmpty()) {
            copy.skipped.add(name);
            continue;
        }
        QString trashed;
        const Way way = makeWay(copy, companion, into + intoName, trashed);
        if (way == Way::Kept)
            continue;
        bool companionFull = false;
        bool stalled = false;
        if (way == Way::Clear && !CopyFileReplacing(source, name, into, intoName, &companionFull, &stalled)) {
            putBackAfterFailure(copy, into + intoName, trashed);
            copy.skipped.add(name);
            if (stalled)
                copy.skipped.Stalled = companion;
            else if (companionFull && copy.skipped.FullDisk.isEmpty())
                copy.skipped.FullDisk = into;
        } else {
            if (reachedThroughLink(copy.albumFolder, source + name))
                copy.skipped.addLinked(name);
            if (!own)
                copy.skipped.addFromOutside(RowsWithFiles::realPlace(companion));
        }
    }
}

// The file of the row the cursor stands on, with its companions, unless its row is left out.
void copyRowFile(FolderCopy &copy, const RecordsetPtr &rows)
{
    const QString albumName = rows->field(QStringLiteral("AlbumName")).toString().trimmed();
    const QString subjectName = rows->field(QStringLiteral("SubjectName")).toString().trimmed();
    const QString storedPath = rows->field(QStringLiteral("AlbumPath")).toString();
    const QString picName = rows->field(QStringLiteral("PicName")).toString();
    if (copy.progress)
        copy.progress->setValue(qMin(copy.progress->value() + 1, copy.progress->maximum()));
    if (copy.flat && storedPath != TargetDir)
        return;
    if (copy.refusedNames.contains(albumName + QLatin1Char('\n') + subjectName))
        return;
    if (!PathRules::isSafeName(picName) || !copy.skipped.Stalled.isEmpty()) {
        copy.skipped.add(picName);
        return;
    }
    QString into = copy.T;
    if (!copy.flat) {
        if (subjectFolderFor(copy, albumName, subjectName).isEmpty()) {
            copy.skipped.add(albumName + PathRules::Sep + subjectName + PathRules::Sep + picName);
            if (!QFileInfo(copy.T).isDir() && copy.skipped.Gone.isEmpty())
                copy.skipped.Gone = copy.T; // the disk the copies go to went away
            return;
        }
        into = copy.subjectFolder;
    }
    const QString source = PathRules::withTrailingSep(
        storedPath.trimmed().isEmpty() ? AlbumDir : AbsFromAlbumDir(storedPath.trimmed()));
    // A card file whose name was taken in the album keeps its own name on the card.
    const QString sourceName = copy.flat ? CameraSourceNames.value(picName, picName) : picName;
    if (copy.fileLabel)
        copy.fileLabel->setText(ShownName(source + sourceName));
    QCoreApplication::processEvents();
    // A received album's rows may name any file: one that is not the album's own goes only
    // when the user agreed, and no file whose content is not of its name's kind goes at all.
    const QString sourcePath = source + sourceName;
    const bool own = copy.flat || RowsWithFiles::isAlbumOwn(sourcePath);
    if (!own && !copy.outsideAgreed) {
        // With its companions that lie outside as well, as the question counted them.
        copy.skipped.addOutsideLeft(RowsWithFiles::realPlace(sourcePath));
        for (const QString &file : {PathRules::findVoiceNote(sourcePath), PathRules::findCoverPicture(sourcePath),
                                    PathRules::findVideoCompanion(sourcePath)}) {
            if (!file.isEmpty() && file != sourcePath && !RowsWithFiles::isAlbumOwn(file))
                copy.skipped.addOutsideLeft(RowsWithFiles::realPlace(file));
        }
        return;
    }
    if (!copy.flat && QFileInfo(sourcePath).isFile()) {
        const std::optional<bool> fits = ValueServingEvents<bool>([sourcePath] { return ContentFitsName(sourcePath); });
        if (!fits) {
            copy.skipped.add(sourceName);
            copy.skipped.Stalled = sourcePath;
            return;
        }
        if (!*fits) {
            copy.skipped.addWrongKind(own ? sourceName : RowsWithFiles::realPlace(sourcePath));
            return;
        }
    }
    if (!QFileInfo(source + sourceName).isFile()) {
        copy.skipped.add(sourceName);
        if (!QFileInfo(into).isDir() && copy.skipped.Gone.isEmpty())
            copy.skipped.Gone = copy.T;
        return;
    }
    QString trashed;
    const Way way = makeWay(copy, sourcePath, into + picName, trashed);
    if (way == Way::Kept)
        return;
    bool full = false;
    bool stalled = false;
    if (way == Way::Clear && !CopyFileReplacing(source, sourceName, into, picName, &full, &stalled)) {
        putBackAfterFailure(copy, into + picName, trashed);
        copy.skipped.add(sourceName);
        if (stalled)
            copy.skipped.Stalled = sourcePath;
        else if (full && copy.skipped.FullDisk.isEmpty())
            copy.skipped.FullDisk = into;
        else if (!QFileInfo(into).isDir() && copy.skipped.Gone.isEmpty())
            copy.skipped.Gone = copy.T; // the disk the copies go to went away
        return;
    }
    ++copy.skipped.Copied;
    copy.skipped.CopiedFrom << sourceName;
    copy.copied.insert(albumName + QLatin1Char('\n') + subjectName + QLatin1Char('\n') + picName);
    // The copy holds the file's contents, never a link; the end message says which were links
    // and which came from outside the album folder.
    if (reachedThroughLink(copy.albumFolder, source + sourceName))
        copy.skipped.addLinked(sourceName);
    if (!own)
        copy.skipped.addFromOutside(RowsWithFiles::realPlace(sourcePath));
    copyCompanions(copy, source, sourceName, picName, into);
}

} // namespace

namespace {

// The real places of the files (and their companions) the rows list that are not the album's
// own, the rows of refused subjects and names no file may have left out.
QStringList outsidePlaces(const RecordsetPtr &rows, const QSet<QString> &refusedNames)
{
    QStringList places;
    for (; !rows->eof(); rows->moveNext()) {
        const QString albumName = rows->field(QStringLiteral("AlbumName")).toString().trimmed();
        const QString subjectName = rows->field(QStringLiteral("SubjectName")).toString().trimmed();
        const QString storedPath = rows->field(QStringLiteral("AlbumPath")).toString().trimmed();
        const QString picName = rows->field(QStringLiteral("PicName")).toString();
        if (refusedNames.contains(albumName + QLatin1Char('\n') + subjectName) || !PathRules::isSafeName(picName))
            continue;
        const QString path = PathRules::join(storedPath.isEmpty() ? AlbumDir : AbsFromAlbumDir(storedPath), picName);
        for (const QString &file : {path, PathRules::findVoiceNote(path), PathRules::findCoverPicture(path),
                                    PathRules::findVideoCompanion(path)}) {
            if (!file.isEmpty() && QFileInfo(file).isFile() && !RowsWithFiles::isAlbumOwn(file)) {
                const QString place = RowsWithFiles::realPlace(file);
                if (!places.contains(place))
                    places << place;
            }
        }
    }
    rows->close();
    return places;
}

// The files of the target that the copies of the listed files and their companions would take
// the place of, by the rules copyRowFile follows: rows of refused subjects, names no file may
// have, folders reached through a link in the target and files outside the album the user left
// out bring none.
QList<std::pair<QString, QString>> filesInTheWay(const RecordsetPtr &rows, const FolderCopy &copy)
{
    QList<std::pair<QString, QString>> paths; // source, file in the target
    QSet<QString> listed;
    for (; !rows->eof(); rows->moveNext()) {
        const QString albumName = rows->field(QStringLiteral("AlbumName")).toString().trimmed();
        const QString subjectName = rows->field(QStringLiteral("SubjectName")).toString().trimmed();
        const QString storedPath = rows->field(QStringLiteral("AlbumPath")).toString();
        const QString picName = rows->field(QStringLiteral("PicName")).toString();
        if ((copy.flat && storedPath != TargetDir) || !PathRules::isSafeName(picName)
            || copy.refusedNames.contains(albumName + QLatin1Char('\n') + subjectName))
            continue;
        QString into = copy.T;
        if (!copy.flat) {
            const QString relative = albumName + PathRules::Sep + subjectName;
            if (!PathRules::isSafeName(albumName) || !PathRules::isSafeName(subjectName)
                || !copy.targetFolder.firstLink(relative).isEmpty())
                continue;
            into = copy.T + relative + PathRules::Sep;
        }
        const QString source = PathRules::withTrailingSep(
            storedPath.trimmed().isEmpty() ? AlbumDir : AbsFromAlbumDir(storedPath.trimmed()));
        const QString sourceName = copy.flat ? CameraSourceNames.value(picName, picName) : picName;
        const QString sourcePath = source + sourceName;
        if (!QFileInfo(sourcePath).isFile() || (!copy.flat && !copy.outsideAgreed && !RowsWithFiles::isAlbumOwn(sourcePath)))
            continue;
        if (inTheWay(sourcePath, into + picName) && !listed.contains(into + picName)) {
            listed.insert(into + picName);
            paths.append({sourcePath, into + picName});
        }
        for (const auto &[companion, intoName] : companionsOf(source, sourceName, picName)) {
            if (!copy.flat && !copy.outsideAgreed && !RowsWithFiles::isAlbumOwn(companion))
                continue;
            if (inTheWay(companion, into + intoName) && !listed.contains(into + intoName)) {
                listed.insert(into + intoName);
                paths.append({companion, into + intoName});
            }
        }
    }
    rows->close();
    return paths;
}

} // namespace

StepResult ExportToFolder(const NodeKey &key, const QString &target, QProgressBar *progress, bool withViewer,
                          QLabel *fileLabel, ExportSkips *skips, const std::function<bool(const QString &question)> &ask)
{
    ExportSkips ownSkips;
    ExportSkips &skipped = skips ? *skips : ownSkips;

    const QString full = QDir::cleanPath(AbsFromAlbumDir(target.trimmed()));
    QString why;
    const InsideFolder targetFolder =
        target.trimmed().isEmpty() ? InsideFolder() : InsideFolder::open(full, true, why);
    if (!targetFolder.isValid())
        return StepResult::failure(QStringLiteral("Directory name may be invalid, please re-enter"), QString(), 76);
    const QString T = PathRules::withTrailingSep(full);
    const InsideFolder albumFolder = InsideFolder::open(AlbumDir, false, why);
    // A distribution cannot go into the album folder itself: its database is the album's own.
    // Refused before any file is copied there.
    if (withViewer && QFileInfo(full).canonicalFilePath() == QFileInfo(AlbumDir).canonicalFilePath())
        return StepResult::failure(QStringLiteral("The folder %1 is the album folder itself; nothing was exported.").arg(T),
                                   QString(), DbRefused);
    if (progress) {
        progress->setMaximum(200);
        progress->setValue(20);
    }

    QList<qint32> refused;
    QSet<QString> refusedNames;
    int subjectCount = 0;
    if (const StepResult listed = listRefusedSubjects(key, refused, refusedNames, skipped, subjectCount); listed.failed())
        return listed;
    // Every subject is closed: nothing is copied, and nothing (no viewer package) is laid down.
    if (subjectCount > 0 && refused.size() == subjectCount)
        return StepResult::success();
    if (withViewer) {
        if (const StepResult laid = layViewerPackage(T); laid.failed())
            return laid;
    }
    qint16 status = 0;
    QString message;

    RecordsetPtr rows;
    const bool flat = FormMode == DmRemovableDisk;
    // Files that are not the album's own are asked for once, before anything is copied.
    bool outsideAgreed = false;
    if (!flat) {
        OpenFileList(status, key, rows, message);
        if (status != 0)
            return StatusResult(status, message);
        QStringList places;
        try {
            places = outsidePlaces(rows, refusedNames);
        } catch (const DbError &e) {
            return StepResult::failure(e.description(), QString(), e.number());
        }
        if (!places.isEmpty() && ask) {
            outsideAgreed = ask(
                FilesLine(places.size(), QStringLiteral("to be copied lie outside the album folder or are reached "
                                                        "through a link"),
                          places)
                + QStringLiteral("\n\nCopy them too? (No leaves them out.)"));
        }
    }
    FolderCopy copy{targetFolder, albumFolder, T, refusedNames, flat, outsideAgreed, progress, fileLabel, skipped};
    // Files of the same names in the target are the user's: asked for by name before anything is
    // copied, and written over only when agreed, each put in the Trash first.
    OpenFileList(status, key, rows, message);
    if (status != 0)
        return StatusResult(status, message);
    QList<std::pair<QString, QString>> inPlace;
    try {
        inPlace = filesInTheWay(rows, copy);
    } catch (const DbError &e) {
        return StepResult::failure(e.description(), QString(), e.number());
    }
    // One holding its source's bytes already (an earlier copy, or one a stopped export left) is
    // no one's loss: it stays as the copy, unasked. Compared off the window's thread.
    if (!inPlace.isEmpty()) {
        const std::optional<QSet<QString>> same = ValueServingEvents<QSet<QString>>([inPlace] {
            QSet<QString> found;
            for (const auto &[source, there] : inPlace) {
                if (!QFileInfo(there).isSymLink() && QFileInfo(there).size() == QFileInfo(source).size()
                    && RowsWithFiles::sameBytes(source, there))
                    found.insert(there);
            }
            return found;
        });
        if (same)
            copy.sameAlready = *same;
    }
    QStringList taken;
    for (const auto &[source, there] : std::as_const(inPlace)) {
        if (!copy.sameAlready.contains(there))
            taken << there;
    }
    if (!taken.isEmpty() && ask) {
        QStringList shown;
        for (const QString &path : std::as_const(taken))
            shown << shownInTarget(copy, path);
        if (ask(FilesLine(taken.size(), QStringLiteral("of these names are already in %1").arg(T), shown)
                       + QStringLiteral("\n\nReplace them? (Yes puts the files there now in the Trash; No leaves "
                                        "them as they are, and the files of those names are not copied.)"))) {
            copy.replaceAgreed = QSet<QString>(taken.cbegin(), taken.cend());
        }
    }
    OpenFileList(status, key, rows, message);
    if (status != 0)
        return StatusResult(status, message);
    noteLeftovers(copy, T);
    try {
        if (progress) {
            progress->setMaximum(qMax(rows->recordCount(), 1));
            progress->setValue(0);
        }
        // Each row's file shows its progress (copyRowFile).
        for (; !rows->eof(); rows->moveNext())
            copyRowFile(copy, rows);
        rows->close();
    } catch (const DbError &e) {
        return StepResult::failure(e.description() + QStringLiteral(" (the destination may be READ only)"), QString(),
                                   e.number());
    }
    // The rows go in only once their files are there: a copy ended halfway leaves no row
    // without its file in the distribution.
    if (withViewer)
        return exportCopiedRows(key, T, refused, copy.copied);
    return StepResult::success();
}

void CopyPhotosToFolder(qint16 &ErrNo, const NodeKey &key, const QString &target, QProgressBar *progress,
                        bool withViewer, QLabel *fileLabel, QString &ErrMsg, ExportSkips *skips,
                        const std::function<bool(const QString &question)> &ask)
{
    const StepResult exported = ExportToFolder(key, target, progress, withViewer, fileLabel, skips, ask);
    ErrNo = qint16(exported.number());
    if (exported.failed())
        ErrMsg = exported.message();
}



namespace {

// What the card copy knows of the file in hand.
struct CardFile
{
    QString sourceName; // as the card holds it
    QString name;       // in the album
    QDate date;
    QTime time;
};

// A file of the name and bytes lying in the folder with no row naming it: the copy of an
// earlier run that ended before its row was written. Its path, or "".
QString unrecordedCopy(const QString &source, const QString &into, const QString &name)
{
    const QString there = PathRules::findBeside(PathRules::join(into, name), name);
    if (there.isEmpty() || !RowsWithFiles::sameBytes(source, there))
        return QString();
    const StepValue<int> named = RowsWithFiles::rowsNaming(there);
    return named.ok() && named.value == 0 ? there : QString();
}

} // namespace

QList<qint32> CopyCardIntoSubject(const CardCopy &card, QProgressBar *progress, QLabel *fileLabel, ExportSkips &skips)
{
    QList<qint32> added;
    if (progress) {
        progress->setMaximum(qMax(int(card.Files.size()), 1));
        progress->setValue(0);
    }
    const QString from = PathRules::withTrailingSep(card.Card);
    const QString into = PathRules::withTrailingSep(card.Into);
    // The subject's folder, made when missing (no link on the way is followed).
    QString why;
    if (!InsideFolder::open(card.Into, true, why).isValid()) {
        for (const QString &name : card.Files)
            skips.add(name);
        skips.UnrecordedWhy = why;
        return added;
    }
    for (const QString &sourceName : card.Files) {
        if (progress)
            progress->setValue(qMin(progress->value() + 1, progress->maximum()));
        const QString source = from + sourceName;
        if (fileLabel)
            fileLabel->setText(source);
        QCoreApplication::processEvents();
        CardFile file{sourceName, sourceName, {}, {}};
        if (!PathRules::isSafeName(sourceName) || !skips.Stalled.isEmpty()) {
            skips.add(sourceName);
            continue;
        }
        if (!QFileInfo(source).isFile()) {
            // The card went away (or the file with it): named as such.
            skips.add(sourceName);
            if (!QFileInfo(card.Card).isDir() || QDir(card.Card).isEmpty())
                skips.Gone = card.Card;
            continue;
        }
        // The date of the card's file: a copy's own time is the moment it was made.
        using Moment = std::pair<QDate, QTime>;
        const std::optional<Moment> taken = ValueServingEvents<Moment>([source] {
            Moment moment;
            TakenWithinLimit(source, moment.first, moment.second);
            return moment;
        });
        std::optional<QString> adopted;
        if (taken)
            adopted = ValueServingEvents<QString>([source, into, sourceName] { return unrecordedCopy(source, into, sourceName); });
        if (!adopted) {
            // The card stopped answering: nothing more is read from it.
            skips.add(sourceName);
            skips.Stalled = source;
            continue;
        }
        file.date = taken->first;
        file.time = taken->second;
        if (!adopted->isEmpty()) {
            file.name = PathRules::fileNamePart(*adopted);
        } else {
            file.name = RowsWithFiles::freeName(sourceName, card.AlbumID, card.SubjectID, into);
            bool full = false;
            bool stalled = false;
            if (!CopyFileReplacing(from, sourceName, into, file.name, &full, &stalled)) {
                skips.add(sourceName);
                if (stalled)
                    skips.Stalled = source;
                else if (full && skips.FullDisk.isEmpty())
                    skips.FullDisk = into;
                else if (!QFileInfo(source).isFile() && skips.Gone.isEmpty())
                    skips.Gone = card.Card;
                continue;
            }
        }
        // Its row only now that the file is whole in its place.
        const StepValue<qint32> row = RowsWithFiles::addRow(
            {card.AlbumID, card.SubjectID, card.PathID, card.Into, file.name, file.date, file.time},
            PermitForOwnWork(GateWork::Cataloguing));
        if (!row.ok()) {
            skips.Unrecorded << file.name;
            if (skips.UnrecordedWhy.isEmpty())
                skips.UnrecordedWhy = row.result.message();
            continue;
        }
        added << row.value;
        ++skips.Copied;
        skips.CopiedFrom << sourceName;
        const QString sourcePath = source;
        // Companion files of the card's file follow it under its new name.
        const QString oldBase = sourceName.left(sourceName.lastIndexOf(QLatin1Char('.')));
        const QString newBase = file.name.left(file.name.lastIndexOf(QLatin1Char('.')));
        for (const QString &companion : {PathRules::findVoiceNote(sourcePath), PathRules::findCoverPicture(sourcePath),
                                         PathRules::findVideoCompanion(sourcePath)}) {
            if (companion.isEmpty() || companion == sourcePath)
                continue;
            const QString name = PathRules::fileNamePart(companion);
            const QString intoName = name.startsWith(oldBase, Qt::CaseInsensitive) ? newBase + name.mid(oldBase.size()) : name;
            bool companionFull = false;
            bool stalled = false;
            if (!skips.Stalled.isEmpty() || !CopyFileReplacing(from, name, into, intoName, &companionFull, &stalled)) {
                skips.add(name);
                if (stalled)
                    skips.Stalled = companion;
                else if (companionFull && skips.FullDisk.isEmpty())
                    skips.FullDisk = into;
            }
        }
    }
    return added;
}
