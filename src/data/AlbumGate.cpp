#include "data/AlbumGate.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PasswordHash.h"
#include "platform/base/PathRules.h"
#include "platform/base/SerialWorker.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QSet>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace {

NodeKey keyOf(qint32 albumID, qint32 subjectID)
{
    NodeKey key;
    key.Level = subjectID > 0 ? QStringLiteral("S") : QStringLiteral("A");
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    return key;
}

// The album database open now, "" when none is.
QString openAlbumPath()
{
    try {
        return PhotoDb().path();
    } catch (const DbError &) {
        return QString();
    }
}

// The list as it stands, read first when nothing has read it or it was read from another album.
AlbumPasswords &loadedList()
{
    AlbumPasswords &list = PageModel().passwords();
    if (!list.loaded() || (!list.source().isEmpty() && list.source() != openAlbumPath())) {
        // Unread, the list keeps everything protected closed (readable()).
        (void)ReadRunPasswords();
    }
    return list;
}

// Whether the list could be read: a list that could not be keeps everything protected closed.
bool readable()
{
    return PageModel().passwords().loaded();
}

const AlbumPassword *entryOf(qint32 albumID, qint32 subjectID)
{
    return loadedList().entryFor(keyOf(albumID, subjectID));
}

bool openEntry(const AlbumPassword *entry)
{
    return !entry || entry->Hash.isEmpty() || entry->RunState == AlbumPassword::Given;
}

// --- plain passwords of a received album, hashed off the window's thread ----------------------

// The album's rows rewritten, and the list's entries, once the hash of a plain password is made.
struct PlainHashed
{
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    QString Plain;
    QString Hash;
};

class Hashing
{
public:
    static Hashing &instance()
    {
        static Hashing hashing;
        return hashing;
    }

    void send(const AlbumPassword &entry, bool writeBack)
    {
        if (!QCoreApplication::instance())
            return;
        if (!m_worker) {
            m_worker = std::make_unique<SerialWorker>(QStringLiteral("album passwords"));
            m_receiver = new QObject(QCoreApplication::instance());
            // The program's end waits for the one under way at most, never for the rest.
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             m_receiver, [] { Hashing::instance().stop(); });
        }
        const PlainHashed item{entry.AlbumID, entry.SubjectID, entry.Hash, QString()};
        const quint64 round = m_round;
        m_worker->submit<PlainHashed>(
            m_receiver,
            [item] {
                PlainHashed done = item;
                done.Hash = PasswordHash::hash(item.Plain);
                return done;
            },
            [round, writeBack](PlainHashed done) { Hashing::instance().take(round, writeBack, done); });
    }

    // A new reading of the list: what was sent for the old one is dropped.
    void forget()
    {
        ++m_round;
        if (m_worker)
            m_worker->cancel();
    }

    void stop()
    {
        forget();
        m_worker.reset();
    }

    void wait()
    {
        if (!m_worker)
            return;
        m_worker->wait();
    }

private:
    void take(quint64 round, bool writeBack, const PlainHashed &done)
    {
        if (round != m_round)
            return;
        AlbumPasswords &list = PageModel().passwords();
        for (int i = 0; i < list.count(); ++i) {
            AlbumPassword &entry = list.entry(i);
            if (entry.AlbumID == done.AlbumID && entry.SubjectID == done.SubjectID && entry.Hash == done.Plain)
                entry.Hash = done.Hash;
        }
        if (!writeBack)
            return;
        try {
            // Only a row that still holds the same plain password: one changed meanwhile stays.
            const ChangePermit permit = PermitForOwnWork(GateWork::Passwords);
            PhotoDb().execute(QStringLiteral("UPDATE ProtectedAlbumSubject SET Password = ? "
                                             "WHERE AlbumID = ? AND SubjectID = ? AND Password = ?"),
                              {done.Hash, done.AlbumID, done.SubjectID, done.Plain});
        } catch (const DbError &) {
            // The row keeps its plain password; the next run hashes it again.
        }
    }

    std::unique_ptr<SerialWorker> m_worker;
    QPointer<QObject> m_receiver;
    quint64 m_round = 0;
};

// --- the SQL test of open rows ------------------------------------------------------------------

void sqlOpen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const qint32 albumID = qint32(sqlite3_value_int64(argv[0]));
    const qint32 subjectID = qint32(sqlite3_value_int64(argv[1]));
    // The list was read before the statement ran (OpenRowsSql); an unread list opens nothing.
    const AlbumPasswords &list = PageModel().passwords();
    bool open = false;
    if (list.loaded())
        open = openEntry(list.entryFor(keyOf(albumID, subjectID)));
    sqlite3_result_int(ctx, open ? 1 : 0);
}

void registerGateFunction(sqlite3 *db)
{
    // Not deterministic: what is open changes as passwords are given. Direct calls only, never
    // from a view or trigger an album may carry.
    sqlite3_create_function_v2(db, "mn_open", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, sqlOpen, nullptr,
                               nullptr, nullptr);
}

void ensureGateFunction(Database &db)
{
    static bool hooked = false;
    static QSet<sqlite3 *> known;
    if (!hooked) {
        hooked = true;
        Database::addConnectionHook(registerGateFunction);
    }
    sqlite3 *handle = db.handle();
    if (known.contains(handle))
        return;
    known.insert(handle);
    sqlite3_stmt *probe = nullptr;
    const bool present = sqlite3_prepare_v2(handle, "SELECT mn_open(0, 0)", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!present)
        registerGateFunction(handle);
}

} // namespace

bool IsProtected(qint32 albumID, qint32 subjectID)
{
    const AlbumPassword *entry = entryOf(albumID, subjectID);
    if (!readable())
        return true;
    return entry && !entry->Hash.isEmpty();
}

bool IsOpenInRun(qint32 albumID, qint32 subjectID)
{
    const AlbumPassword *entry = entryOf(albumID, subjectID);
    if (!readable())
        return false;
    return openEntry(entry);
}

bool IsRefusedInRun(qint32 albumID, qint32 subjectID)
{
    const AlbumPassword *entry = entryOf(albumID, subjectID);
    return entry && entry->RunState == AlbumPassword::Refused;
}

bool AnyProtection()
{
    const AlbumPasswords &list = loadedList();
    return !list.loaded() || !list.isEmpty();
}

bool AnyClosed()
{
    const AlbumPasswords &list = loadedList();
    if (!list.loaded())
        return true;
    for (int i = 0; i < list.count(); ++i) {
        if (!openEntry(&list.at(i)))
            return true;
    }
    return false;
}

bool OpenOrAsk(qint32 albumID, qint32 subjectID, GateAsk ask, const QString &level)
{
    if (IsOpenInRun(albumID, subjectID))
        return true;
    if (ask == GateAsk::NoAsk || !readable() || AskingNobody())
        return false;
    if (ask == GateAsk::AskUnlessRefused && IsRefusedInRun(albumID, subjectID))
        return false;
    // The password dialog reads the album and subject from SelNodeKey while it is up.
    const QString entryKey = SelNodeKey;
    SelNodeKey = level + QStringLiteral("%1/%2").arg(albumID).arg(qMax(subjectID, 0));
    const int answer = DataHooks::showPasswordDialog();
    SelNodeKey = entryKey;
    RetCode = 0;
    // The dialog marks the entry given; whatever it answered, the list decides.
    const bool open = answer == 0 && IsOpenInRun(albumID, subjectID);
    if (!open) {
        if (AlbumPassword *entry = RunPasswords().entryFor(keyOf(albumID, subjectID));
            entry && entry->RunState != AlbumPassword::Given)
            entry->RunState = AlbumPassword::Refused;
    }
    return open;
}

namespace {

// The first album or subject of the scope that stays closed after asking by ask: its subject id
// (0 the album), or -1 when every one is open.
qint32 firstClosedOf(qint32 albumID, qint32 subjectID, bool wholeAlbum, GateAsk ask)
{
    if (!AnyClosed())
        return -1;
    if (subjectID > 0)
        return OpenOrAsk(albumID, subjectID, ask) ? -1 : subjectID;
    if (!OpenOrAsk(albumID, 0, ask, QStringLiteral("A")))
        return 0;
    if (!wholeAlbum)
        return -1;
    // The album's subjects that hold a password of their own, as the list read them.
    QList<qint32> guarded;
    const AlbumPasswords &list = RunPasswords();
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i).AlbumID == albumID && list.at(i).SubjectID > 0)
            guarded << list.at(i).SubjectID;
    }
    for (const qint32 subject : std::as_const(guarded)) {
        if (!OpenOrAsk(albumID, subject, ask))
            return subject;
    }
    return -1;
}

} // namespace

bool OpenScopeOrAsk(qint32 albumID, qint32 subjectID, GateAsk ask)
{
    return firstClosedOf(albumID, subjectID, true, ask) < 0;
}

ChangePermit ChangeAnswer::permit() const
{
    if (failed())
        throw DbError(DbRefused, message(), detail());
    return ChangePermit();
}

ChangePermit PermitForOwnWork(GateWork work)
{
    Q_UNUSED(work);
    return ChangePermit();
}

ChangeAnswer OpenForChange(qint32 albumID, qint32 subjectID, bool wholeAlbum)
{
    const qint32 closed = firstClosedOf(albumID, subjectID, wholeAlbum, GateAsk::Ask);
    if (closed < 0)
        return ChangeAnswer(StepResult::success());
    NodeKey key = keyOf(albumID, closed);
    StoredName albumName;
    StoredName subjectName;
    qint16 errNo = 0;
    QString errMsg;
    GetNodeNames(errNo, key, albumName, subjectName, errMsg);
    const QString name = closed > 0 && !subjectName.isEmpty()
        ? QStringLiteral("The subject \"%1\" of album \"%2\"").arg(ShownName(subjectName).text(), ShownName(albumName).text())
        : (albumName.isEmpty() ? QStringLiteral("The album") : QStringLiteral("The album \"%1\"").arg(ShownName(albumName).text()));
    return ChangeAnswer(StepResult::failure(
        name + QStringLiteral(" is protected and its password was not given: nothing was changed."), QString(), DbRefused));
}

ChangeAnswer OpenPhotoForChange(qint32 photoID)
{
    if (!AnyClosed())
        return ChangeAnswer(StepResult::success());
    qint32 albumID = 0;
    qint32 subjectID = 0;
    try {
        const RecordsetPtr row =
            PhotoDb().openQuery(QStringLiteral("SELECT AlbumID, SubjectID FROM Photo WHERE PhotoID = ?"), {photoID});
        if (row->eof())
            return ChangeAnswer(StepResult::success());
        albumID = row->field(0).toInt();
        subjectID = row->field(1).toInt();
    } catch (const DbError &e) {
        return ChangeAnswer(
            StepResult::failure(QStringLiteral("Nothing was changed: the photo's album cannot be read."), e.text()));
    }
    return OpenForChange(albumID, subjectID);
}

void RereadRunPasswords(const QList<CarriedProtection> &carried)
{
    QList<bool> given;
    for (const CarriedProtection &c : carried)
        given << PageModel().passwords().givenInRun(keyOf(c.FromAlbumID, c.FromSubjectID));
    // Unread, the list keeps everything protected closed.
    (void)ReadRunPasswords();
    AlbumPasswords &list = PageModel().passwords();
    for (qsizetype i = 0; i < carried.size(); ++i) {
        if (!given.at(i))
            continue;
        const CarriedProtection &c = carried.at(i);
        AlbumPassword *entry = list.entryFor(keyOf(c.ToAlbumID, c.ToSubjectID));
        // Only the carried row itself: an album password over it keeps its own state.
        if (entry && entry->AlbumID == c.ToAlbumID && entry->SubjectID == c.ToSubjectID)
            entry->RunState = AlbumPassword::Given;
    }
}

namespace {

// Calls each(albumID, subjectID) for every row naming the file by its stored folder and name;
// false when the rows cannot be read. With no album open no row names any file.
bool forRowsOfFile(const QString &storedFolder, const QString &picName,
                   const std::function<void(qint32, qint32)> &each)
{
    if (openAlbumPath().isEmpty())
        return true;
    // A whole path given as the name names its own folder.
    QString folder = storedFolder.trimmed();
    QString name = picName;
    if (folder.isEmpty() && name.contains(PathRules::Sep)) {
        folder = PathRules::folderPart(name);
        name = PathRules::fileNamePart(name);
    }
    try {
        const QString wanted = QDir::cleanPath(AbsFromAlbumDir(folder));
        const RecordsetPtr rows = PhotoDb().openQuery(
            QStringLiteral("SELECT P.AlbumID, P.SubjectID, coalesce(F.AlbumPath, '') FROM Photo P "
                           "LEFT JOIN PathID F ON P.PathID = F.PathID WHERE P.PicName = ?"),
            {name});
        for (; !rows->eof(); rows->moveNext()) {
            // Folders compare as the paths they name: stored relative or whole, with or without
            // their last separator.
            if (QDir::cleanPath(AbsFromAlbumDir(rows->field(2).toString().trimmed())) != wanted)
                continue;
            each(rows->field(0).toInt(), rows->field(1).toInt());
        }
    } catch (const DbError &) {
        return false;
    }
    return true;
}

} // namespace

bool IsFileOpenInRun(const QString &storedFolder, const QString &picName)
{
    if (!AnyClosed())
        return true;
    bool anyOpen = false;
    bool anyClosed = false;
    const bool read = forRowsOfFile(storedFolder, picName, [&](qint32 albumID, qint32 subjectID) {
        if (IsOpenInRun(albumID, subjectID))
            anyOpen = true;
        else
            anyClosed = true;
    });
    return read && (anyOpen || !anyClosed);
}

bool IsKeptPrivate(qint32 albumID, qint32 subjectID, const QString &storedFolder, const QString &picName)
{
    if (!AnyProtection())
        return false;
    if (albumID > 0 && IsProtected(albumID, subjectID))
        return true;
    if (openAlbumPath().isEmpty())
        return false;
    // A whole path given as the name names its own folder.
    QString folder = storedFolder.trimmed();
    QString name = picName;
    if (folder.isEmpty() && name.contains(PathRules::Sep)) {
        folder = PathRules::folderPart(name);
        name = PathRules::fileNamePart(name);
    }
    const QString wanted = QDir::cleanPath(AbsFromAlbumDir(folder));
    // The rows of the protected albums and subjects only (few), each found by its index.
    const AlbumPasswords &list = RunPasswords();
    try {
        for (int i = 0; i < list.count(); ++i) {
            const AlbumPassword &entry = list.at(i);
            if (entry.Hash.isEmpty())
                continue;
            const RecordsetPtr rows = PhotoDb().openQuery(
                QStringLiteral("SELECT coalesce(F.AlbumPath, '') FROM Photo P LEFT JOIN PathID F ON P.PathID = F.PathID "
                               "WHERE P.AlbumID = ? AND (? = 0 OR P.SubjectID = ?) AND P.PicName = ?"),
                {entry.AlbumID, entry.SubjectID, entry.SubjectID, name});
            for (; !rows->eof(); rows->moveNext()) {
                // Folders compare as the paths they name: stored relative or whole, with or
                // without their last separator.
                if (QDir::cleanPath(AbsFromAlbumDir(rows->field(0).toString().trimmed())) == wanted)
                    return true;
            }
        }
    } catch (const DbError &) {
        return true;
    }
    return !list.loaded();
}

qint32 PrivateScopeSubject(qint32 albumID, qint32 subjectID)
{
    return IsProtected(albumID, 0) ? 0 : subjectID;
}

QString OpenRowsSql(const QString &albumColumn, const QString &subjectColumn)
{
    if (!AnyClosed())
        return QStringLiteral("1");
    try {
        ensureGateFunction(PhotoDb());
    } catch (const DbError &) {
        return QStringLiteral("0");
    }
    return QStringLiteral("mn_open(%1, %2)").arg(albumColumn, subjectColumn);
}

AlbumPasswords &RunPasswords()
{
    return loadedList();
}

StepResult ReadRunPasswords()
{
    AlbumPasswords &list = PageModel().passwords();
    const QString album = openAlbumPath();
    // What was given or cancelled in this run holds for a row of the same album read again
    // unchanged.
    AlbumPasswords before;
    if (list.source().isEmpty() || list.source() == album)
        before = list;
    Hashing::instance().forget();
    const StepResult filled = FillPswdList(list, PermitForOwnWork(GateWork::Passwords));
    if (filled.failed())
        return filled;
    list.setSource(album);
    for (int i = 0; i < list.count(); ++i) {
        AlbumPassword &entry = list.entry(i);
        for (int k = 0; k < before.count(); ++k) {
            const AlbumPassword &was = before.at(k);
            if (was.AlbumID == entry.AlbumID && was.SubjectID == entry.SubjectID && was.Hash == entry.Hash)
                entry.RunState = was.RunState;
        }
    }
    bool writeBack = false;
    try {
        writeBack = !PhotoDb().isReadOnly() && !AlbumView.ReadOnlyDB;
    } catch (const DbError &) {
    }
    for (int i = 0; i < list.count(); ++i) {
        const AlbumPassword &entry = list.at(i);
        if (!entry.Hash.isEmpty() && !PasswordHash::hasHashForm(entry.Hash))
            Hashing::instance().send(entry, writeBack);
    }
    return StepResult::success();
}

void WaitForPasswordHashing()
{
    Hashing::instance().wait();
}

namespace {

int &askNobodyDepth()
{
    static int depth = 0;
    return depth;
}

} // namespace

AskNobody::AskNobody()
{
    ++askNobodyDepth();
}

AskNobody::~AskNobody()
{
    --askNobodyDepth();
}

bool AskingNobody()
{
    return askNobodyDepth() > 0;
}

bool PassClosedUnasked(qint32 albumID, qint32 subjectID)
{
    if (IsOpenInRun(albumID, subjectID))
        return false;
    AlbumPassword *entry = RunPasswords().entryFor(keyOf(albumID, subjectID));
    if (entry && entry->RunState != AlbumPassword::Refused) {
        entry->RunState = AlbumPassword::Refused;
        qInfo("A protected album or subject (album %d, subject %d) was passed by: its password is not asked here.",
              int(entry->AlbumID), int(entry->SubjectID));
    }
    return true;
}
