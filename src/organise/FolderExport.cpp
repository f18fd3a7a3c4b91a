#include "organise/FolderExport.h"

#include "platform/forms/PlainText.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/Navigator.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/base/InsideFolder.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "data/RowsWithFiles.h"
#include "platform/picture/PictureDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QTimer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <cerrno>
#include <memory>

namespace {

constexpr int ShownSkipNames = 3;

using SafeWrite::CopyResult;

CopyResult copyNow(const QString &source, const QString &target)
{
    return SafeWrite::copyFile(source, target, CopyWrite);
}

// Runs the copy on a worker thread; the window's events run meanwhile.
CopyResult copyServingEvents(const QString &source, const QString &target)
{
    CopyResult result = CopyResult::Failed;
    RunServingEvents([&result, source, target] { result = copyNow(source, target); });
    return result;
}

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

} // namespace

void RunServingEvents(const std::function<void()> &work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(promise->future());
    promise->start();
    // The caller waits here for the work, so what it hands over lives until the work is done.
    QThreadPool::globalInstance()->start([promise, &work] {
        work();
        promise->finish();
    });
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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
        lines << why + FilesLine(Count, QStringLiteral("could not be copied"), Names);
    }
    if (!Unrecorded.isEmpty())
        lines << FilesLine(Unrecorded.size(), QStringLiteral("were copied but are not in the album"), Unrecorded)
                     + (UnrecordedWhy.isEmpty() ? QString() : QStringLiteral(". ") + UnrecordedWhy);
    return lines.join(QStringLiteral("\r\n"));
}

std::function<bool(QFileDevice &file, const char *data, qint64 size, int &error)> CopyWrite;

bool CopyFileReplacing(const QString &sourceFolder, const QString &sourceFile, const QString &targetFolder,
                       const QString &targetFile, bool *diskFull)
{
    const QString source = PathRules::join(sourceFolder, sourceFile);
    if (!QFileInfo(source).isFile())
        return !QFileInfo::exists(source);
    const CopyResult result = copyServingEvents(source, PathRules::join(targetFolder, targetFile));
    if (diskFull && result == CopyResult::DiskFull)
        *diskFull = true;
    return result == CopyResult::Copied;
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
void dropUncopiedRows(qint16 &ErrNo, const QString &clipKey, const QSet<QString> &copied, QString &ErrMsg)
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
        for (const qint64 row : std::as_const(left))
            PhotoDb().execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE rowid = ?"), {row});
    } catch (const DbError &e) {
        ErrNo = qint16(e.number());
        ErrMsg = e.description();
    }
}

// The distribution's rows: the node's rows through the user's export clipboard, less the
// refused subjects and the files not copied, into the album database of the target.
void exportCopiedRows(qint16 &ErrNo, const NodeKey &key, const QString &T, const QList<qint32> &refused,
                      const QSet<QString> &copied, QString &ErrMsg)
{
    const QString clipKey = AlbumView.UserName + QStringLiteral("_CD");
    ClearClipboard(ErrNo, clipKey, ErrMsg);
    ErrNo = 0;
    CopyOpenRowsToClipboard(ErrNo, clipKey, key, ErrMsg);
    try {
        for (const qint32 subjectID : refused) {
            PhotoDb().execute(QStringLiteral("DELETE FROM CutCopyPhoto WHERE UserName = ? AND SubjectID = ?"),
                              {clipKey, subjectID});
            PhotoDb().execute(QStringLiteral("DELETE FROM CutCopySubjectID WHERE UserName = ? "
                                             "AND (SubjectID = ? OR OldSubjectID = ?)"),
                              {clipKey, subjectID, subjectID});
        }
    } catch (const DbError &e) {
        ErrNo = qint16(e.number());
        ErrMsg = e.description();
    }
    if (ErrNo == 0)
        dropUncopiedRows(ErrNo, clipKey, copied, ErrMsg);
    if (ErrNo == 0)
        ExportClipboard(ErrNo, clipKey, T, ErrMsg);
    if (ErrNo == 0)
        ClearClipboard(ErrNo, clipKey, ErrMsg);
}

// Subjects under a password that is not given are handed out neither as files nor as rows:
// their IDs, and their "album\nsubject" names. False, with ErrNo and ErrMsg set, when they cannot
// be read.
// An album's password is asked once, whatever number of its subjects it guards; a subject's own
// password once for that subject. What stays closed is named in skipped.Protected ("Album", or
// "Album - Subject" for a subject's own password). subjects gets the number of subjects listed.
bool listRefusedSubjects(qint16 &ErrNo, const NodeKey &key, QList<qint32> &refused, QSet<QString> &refusedNames,
                         ExportSkips &skipped, int &subjectCount, QString &ErrMsg)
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
        ErrNo = qint16(e.number());
        ErrMsg = e.description();
        return false;
    }
    return true;
}

// The viewer package laid into the target folder T unless its album database is there already.
// False, with ErrNo and ErrMsg set, when it cannot be.
bool layViewerPackage(qint16 &ErrNo, const QString &T, QString &ErrMsg)
{
    // The distribution's databases are written where they lie: a link in their place would
    // take the rows into another folder's album, or the package elsewhere.
    for (const QString &name : {DBName, QStringLiteral("PhoHlpDB.MDB")}) {
        if (QFileInfo(T + name).isSymLink()) {
            ErrNo = DbRefused;
            ErrMsg = InsideFolder::linkMessage(T + name) + QStringLiteral(" Nothing was exported.");
            return false;
        }
    }
    if (!QFileInfo::exists(T + DBName)) {
        QString reason;
        if (!ViewerPackage::unpack(T, reason) || !QFileInfo::exists(T + DBName)) {
            ErrNo = 53;
            ErrMsg = reason.isEmpty() ? QStringLiteral("The album database was not laid into ") + T : reason;
            return false;
        }
    }
    return true;
}

// What the copy of the listed files shares from row to row.
struct FolderCopy
{
    const InsideFolder &targetFolder;
    const InsideFolder &albumFolder;
    const QString &T;
    const QSet<QString> &refusedNames;
    bool flat = false; // only the rows of TargetDir, each file straight into T
    QProgressBar *progress = nullptr;
    QLabel *fileLabel = nullptr;
    ExportSkips &skipped;
    QSet<QString> copied{}; // "album\nsubject\nfile" of every file copied
    // The subject the last row was of, and its folder in the target ("" when it cannot be made).
    QString album{};
    QString subject{};
    QString subjectFolder{};
};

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
    }
    return copy.subjectFolder;
}

// The voice note, cover picture and movie companion of a copied file, beside its copy.
void copyCompanions(FolderCopy &copy, const QString &source, const QString &sourceName, const QString &picName,
                    const QString &into)
{
    const QString sourcePath = source + sourceName;
    const QString oldBase = sourceName.left(sourceName.lastIndexOf(QLatin1Char('.')));
    const QString newBase = picName.left(picName.lastIndexOf(QLatin1Char('.')));
    for (const QString &companion : {PathRules::findVoiceNote(sourcePath), PathRules::findCoverPicture(sourcePath),
                                     PathRules::findVideoCompanion(sourcePath)}) {
        if (companion.isEmpty())
            continue;
        const QString name = PathRules::fileNamePart(companion);
        // Companions of a renamed card file follow its new name.
        const QString intoName = sourceName != picName && name.startsWith(oldBase, Qt::CaseInsensitive)
            ? newBase + name.mid(oldBase.size())
            : name;
        bool companionFull = false;
        if (!CopyFileReplacing(source, name, into, intoName, &companionFull)) {
            copy.skipped.add(name);
            if (companionFull && copy.skipped.FullDisk.isEmpty())
                copy.skipped.FullDisk = into;
        } else if (reachedThroughLink(copy.albumFolder, source + name)) {
            copy.skipped.addLinked(name);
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
    if (!PathRules::isSafeName(picName)) {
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
    bool full = false;
    if (!QFileInfo(source + sourceName).isFile() || !CopyFileReplacing(source, sourceName, into, picName, &full)) {
        copy.skipped.add(sourceName);
        if (full && copy.skipped.FullDisk.isEmpty())
            copy.skipped.FullDisk = into;
        else if (!QFileInfo(into).isDir() && copy.skipped.Gone.isEmpty())
            copy.skipped.Gone = copy.T; // the disk the copies go to went away
        return;
    }
    ++copy.skipped.Copied;
    copy.skipped.CopiedFrom << sourceName;
    copy.copied.insert(albumName + QLatin1Char('\n') + subjectName + QLatin1Char('\n') + picName);
    // The copy holds the file's contents, never a link; the end message says which were links.
    if (reachedThroughLink(copy.albumFolder, source + sourceName))
        copy.skipped.addLinked(sourceName);
    copyCompanions(copy, source, sourceName, picName, into);
}

} // namespace

void CopyPhotosToFolder(qint16 &ErrNo, const NodeKey &key, const QString &target, QProgressBar *progress,
                        bool withViewer, QLabel *fileLabel, QString &ErrMsg, ExportSkips *skips)
{
    ErrNo = 0;
    ExportSkips ownSkips;
    ExportSkips &skipped = skips ? *skips : ownSkips;

    const QString full = QDir::cleanPath(AbsFromAlbumDir(target.trimmed()));
    QString why;
    const InsideFolder targetFolder =
        target.trimmed().isEmpty() ? InsideFolder() : InsideFolder::open(full, true, why);
    if (!targetFolder.isValid()) {
        ErrNo = 76;
        ErrMsg = QStringLiteral("Directory name may be invalid, please re-enter");
        return;
    }
    const QString T = PathRules::withTrailingSep(full);
    const InsideFolder albumFolder = InsideFolder::open(AlbumDir, false, why);
    // A distribution cannot go into the album folder itself: its database is the album's own.
    // Refused before any file is copied there.
    if (withViewer && QFileInfo(full).canonicalFilePath() == QFileInfo(AlbumDir).canonicalFilePath()) {
        ErrNo = DbRefused;
        ErrMsg = QStringLiteral("The folder %1 is the album folder itself; nothing was exported.").arg(T);
        return;
    }
    if (progress) {
        progress->setMaximum(200);
        progress->setValue(20);
    }

    QList<qint32> refused;
    QSet<QString> refusedNames;
    int subjectCount = 0;
    if (!listRefusedSubjects(ErrNo, key, refused, refusedNames, skipped, subjectCount, ErrMsg))
        return;
    // Every subject is closed: nothing is copied, and nothing (no viewer package) is laid down.
    if (subjectCount > 0 && refused.size() == subjectCount)
        return;
    if (withViewer && !layViewerPackage(ErrNo, T, ErrMsg))
        return;

    RecordsetPtr rows;
    OpenFileList(ErrNo, key, rows, ErrMsg);
    if (ErrNo != 0)
        return;
    FolderCopy copy{targetFolder, albumFolder, T, refusedNames, FormMode == DmRemovableDisk, progress, fileLabel,
                    skipped};
    try {
        if (progress) {
            progress->setMaximum(qMax(rows->recordCount(), 1));
            progress->setValue(0);
        }
        QCoreApplication::processEvents();
        for (; !rows->eof(); rows->moveNext())
            copyRowFile(copy, rows);
        rows->close();
    } catch (const DbError &e) {
        ErrNo = qint16(e.number());
        ErrMsg = e.description() + QStringLiteral(" (the destination may be READ only)");
    }
    // The rows go in only once their files are there: a copy ended halfway leaves no row
    // without its file in the distribution.
    if (ErrNo == 0 && withViewer)
        exportCopiedRows(ErrNo, key, T, refused, copy.copied, ErrMsg);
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
        if (!PathRules::isSafeName(sourceName)) {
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
        RunServingEvents([&file, source] { TakenWithinLimit(source, file.date, file.time); });
        QString adopted;
        RunServingEvents([&adopted, source, into, sourceName] { adopted = unrecordedCopy(source, into, sourceName); });
        if (!adopted.isEmpty()) {
            file.name = PathRules::fileNamePart(adopted);
        } else {
            file.name = RowsWithFiles::freeName(sourceName, card.AlbumID, card.SubjectID, into);
            bool full = false;
            if (!CopyFileReplacing(from, sourceName, into, file.name, &full)) {
                skips.add(sourceName);
                if (full && skips.FullDisk.isEmpty())
                    skips.FullDisk = into;
                else if (!QFileInfo(source).isFile() && skips.Gone.isEmpty())
                    skips.Gone = card.Card;
                continue;
            }
        }
        // Its row only now that the file is whole in its place.
        const StepValue<qint32> row = RowsWithFiles::addRow(
            {card.AlbumID, card.SubjectID, card.PathID, card.Into, file.name, file.date, file.time});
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
            if (!CopyFileReplacing(from, name, into, intoName, &companionFull)) {
                skips.add(name);
                if (companionFull && skips.FullDisk.isEmpty())
                    skips.FullDisk = into;
            }
        }
    }
    return added;
}
