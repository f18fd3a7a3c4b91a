#pragma once

// Queries and updates of albums, subjects, folders, files, the tree clipboard, exports,
// passwords and product styles.

#include "data/NodeKey.h"
#include "platform/base/StoredName.h"
#include "platform/base/StepResult.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

class ChangePermit;
class PreparedStatement;

// Deleting rows; cut, copy and paste
void DeleteNodeRows(qint16 &ErrNo, NodeKey &key, QString &ErrMsg);
void CopyToClipboard(qint16 &ErrNo, qint16 cutOrCopy, const QString &userName, const NodeKey &source,
                     QString &ErrMsg);
// As a copy, asking nothing: only the rows of albums and subjects open in this run (an export
// that asked for each subject itself, leaving out those still closed).
StepResult CopyOpenRowsToClipboard(const QString &userName, const NodeKey &source);
void ClearClipboard(qint16 &ErrNo, const QString &userName, QString &ErrMsg);
// The export's own clipboard made smaller before it is exported: the rows of the subjects it
// left out, and the file rows (by their row numbers) it did not copy. Throw DbError.
void LeaveOutClipboardSubjects(const QString &userName, const QList<qint32> &subjectIDs);
void LeaveOutClipboardRows(const QString &userName, const QList<qint64> &rowNumbers);
// A copy pastes new rows only for files that are there (a cut's rows, whose sources left the
// album, move whatever they name): rows of files that are gone are left out, and ErrMsg names
// them while ErrNo is 0.
void PasteClipboard(qint16 &ErrNo, const QString &userName, const NodeKey &source,
                    const QString &targetName, const NodeKey &target, QString &newName,
                    qint32 &albumID, qint32 &subjectID, QString &ErrMsg);
void PasteSubjects(qint16 &ErrNo, qint32 targetAlbumID, const QString &targetName,
                   const QString &userName, const QString &sourceLevel, qint32 &albumID,
                   qint32 &subjectID, QString &newName, QString &ErrMsg);
void ResetClipboardIDs(qint16 &ErrNo, const QString &userName, const QString &sourceLevel,
                       QString &ErrMsg);
// An unpasted cut goes back where it came from: its subject (and, with remakeAlbum, the album
// the cut took with it) and its file rows, with their own ids; then the user's clipboard rows
// are cleared. A missing place or a failure keeps the clipboard rows and explains why.
StepResult PutBackClipboard(const QString &userName, bool remakeAlbum);
// While a cut is pending its user's clipboard rows are the only copy of what was cut. A mark
// in the album folder, held by the running program, says so; a mark whose program ended without
// its exit (a crash, a kill, a power cut) is found by the next start.
void MarkCutPending(const QString &userName, bool pending);
// At start: a cut left pending by a run that ended without its exit goes back where it came
// from (its album made again when the cut took it). The value: whether a cut was put back. On a
// failure the result says why, the rows stay on the clipboard and this run holds the mark.
StepValue<bool> PutBackLeftCut(const QString &userName);
void GetPhotoID(qint16 &ErrNo, qint32 albumID, qint32 subjectID, const QString &picName,
                qint32 &photoID, QString &ErrMsg);

// Export to another album folder
// The files of the key's album or subject (all of them for none) that are open in this run.
void OpenFileList(qint16 &ErrNo, const NodeKey &key, RecordsetPtr &result, QString &ErrMsg);
void ExportClipboard(qint16 &ErrNo, const QString &userName, const QString &targetFolder,
                     QString &ErrMsg);

// Folder rows
void GetAlbumPath(qint16 &ErrNo, qint32 pathID, QString &albumPath, QString &ErrMsg);
void GetPathID(qint16 &ErrNo, const QString &folder, qint32 &pathID, QString &ErrMsg);
void GetDefaultPath(qint16 &ErrNo, qint32 albumID, qint32 subjectID, qint32 &pathID,
                    QString &albumPath, QString &ErrMsg);
void GetOrAddPathID(qint16 &ErrNo, const QString &folder, qint32 &pathID, QString &ErrMsg);
void SetDefaultPathIfEmpty(qint16 &ErrNo, const NodeKey &subjectKey, qint32 photoID, QString &ErrMsg);
// Folder texts as the user sees them: values are bound, so apostrophes are not doubled.
void ChangeAlbumPath(qint16 &ErrNo, const NodeKey &key, const QString &newFolder,
                     const QString &oldFolder, QString &ErrMsg);

// Adding albums, subjects and files; sequence numbers
// The one rule for an album or subject name, wherever it is typed or added: not empty, at most
// 64 characters, no "/" or "\" (the names make folder names), no control character. kind is
// "Album" or "Subject".
// How much of the rule applies: all of it to a new name; to the name of an album or subject
// already in the file only "not empty" and the length (an older one may carry a name the rule
// would refuse today); to a file's new name only "not empty" (the file name rule follows).
// Windows that say a blank name in words of their own ask with NotEmpty. Success when the name
// can be used; a refusal is numbered DbRefused, a name too long for its column 3163 (as the
// engine numbers a text too long for its field).
enum class NameRule { New, Kept, NotEmpty };
StepResult CheckNodeName(const QString &kind, const QString &name, NameRule rule = NameRule::New);
// Album and subject names are stored, and looked for, composed (ComposedText.h). Each adds
// rows under the permit of the step it serves (AlbumGate.h).
void AddAlbum(qint16 &ErrNo, const QString &albumName, qint32 &albumID, QString &ErrMsg, const ChangePermit &permit);
void AddSubject(qint16 &ErrNo, qint32 albumID, const QString &albumName, const QString &subjectName,
                qint32 defaultPathID, qint32 &subjectID, QString &ErrMsg, const ChangePermit &permit);
void PhotoTable(qint16 &ErrNo, qint16 action, RecordsetPtr &cursor, qint32 &photoID, qint32 albumID,
                const QString &subjectID, const QString &picName, const QDate &picDate,
                const QTime &picTime, qint32 pathID, const QString &picDesc, qint32 linkAdrID,
                QString &ErrMsg, const ChangePermit &permit);
void NextSeqNo(qint16 &ErrNo, qint32 &seqNo, QString &ErrMsg);

// A long run of additions (a scan of the computer): folder numbers, subjects, blocks of
// sequence numbers and file rows, by the rules of GetOrAddPathID, AddSubject, NextSeqNo and
// PhotoTable, each statement prepared once for the run. GetOrAddPathID and AddSubject run
// through one of their own.
// One new file row for RowAdder::addPhotos.
struct NewPhotoRow
{
    QString PicName;
    QDate PicDate;
    QTime PicTime;
};

class RowAdder
{
public:
    // Rows one statement adds at most.
    static constexpr int RowsPerStatement = 64;

    // On the album database of the window's thread; addSubject sets SubjectExisted.
    RowAdder();
    // On a connection of its own (another thread's): nothing global is touched, and
    // subjectExisted() tells what addSubject found.
    explicit RowAdder(Database &db);
    ~RowAdder();
    RowAdder(const RowAdder &) = delete;
    RowAdder &operator=(const RowAdder &) = delete;

    // Each returns its result, with the statuses and messages of the routines it follows as the
    // failure's number and message. The folder's PathID (0 on a failure).
    StepValue<qint32> getOrAddPathID(const QString &folder);
    // The subject's SubjectID, found or made (0 on a failure).
    StepValue<qint32> addSubject(qint32 albumID, const QString &albumName, const QString &subjectName,
                                 qint32 defaultPathID, const ChangePermit &permit);
    // count sequence numbers in a row, the value the first: the numbers count calls of
    // NextSeqNo would hand out.
    StepValue<qint32> takeSeqNumbers(qint32 count);
    // One file row; PicDesc empty, no linked address.
    StepResult addPhoto(qint32 albumID, qint32 subjectID, const QString &picName, const QDate &picDate,
                        const QTime &picTime, qint32 pathID, qint32 seqNo, const ChangePermit &permit);
    // Up to RowsPerStatement file rows in one statement, numbered firstSeqNo on: all are added,
    // or (a failure) none; the caller then adds them one by one to learn which is refused.
    StepResult addPhotos(qint32 albumID, qint32 subjectID, qint32 pathID, qint32 firstSeqNo, const NewPhotoRow *rows,
                         int count, const ChangePermit &permit);
    // Whether the last addSubject found the subject there already.
    bool subjectExisted() const { return m_subjectExisted; }

private:
    Database &db();
    // Prepares the statement on its first use.
    PreparedStatement &statement(std::unique_ptr<PreparedStatement> &kept, const QString &sql);
    qint32 findPath(const QString &folder);

    std::unique_ptr<PreparedStatement> m_findPath;
    std::unique_ptr<PreparedStatement> m_addPath;
    std::unique_ptr<PreparedStatement> m_findSubject;
    std::unique_ptr<PreparedStatement> m_addSubject;
    std::unique_ptr<PreparedStatement> m_readSeq;
    std::unique_ptr<PreparedStatement> m_moveSeq;
    std::unique_ptr<PreparedStatement> m_addPhoto;
    std::unique_ptr<PreparedStatement> m_addPhotos[RowsPerStatement + 1]; // by row count
    Database *m_db = nullptr; // null: the album database
    bool m_subjectExisted = false;
};

// Renaming and moving. A file that is not the album's own is renamed only when askOutside,
// given the question that names its place, says yes (none given: it keeps its name).
// A refusal's number is DbRefused, or the name rule's (CheckNodeName); an engine error keeps its
// own (DbErr::DuplicateKey for a name taken by a neighbour, said in plain words).
StepResult RenameNode(const NodeKey &key, const QString &newName,
                      const std::function<bool(const QString &question)> &askOutside = {});
StepResult MoveNode(const NodeKey &source, const QString &picName, const NodeKey &target,
                    const QString &targetAlbumName);

// Locating a node key; names and lists
void LocatePhoto(qint16 &ErrNo, NodeKey &key, StoredName &albumName, StoredName &subjectName,
                 StoredName &picName, QDate &picDate, QTime &picTime, QString &ErrMsg);
void GetNodeNames(qint16 &ErrNo, const NodeKey &key, StoredName &albumName, StoredName &subjectName,
                  QString &ErrMsg);
// extraCondition is SQL on the query's table names with "?" placeholders for extraParams.
// The files ("P") and an album's subjects ("S") listed are those open in this run (AlbumGate.h);
// the collection ("AS") names every album and subject (with the search on, those with a match:
// the page asks for a closed one's password before it shows any of it).
void OpenSearchList(qint16 &ErrNo, RecordsetPtr &result, const QString &listType,
                    const QString &extraCondition, QString &ErrMsg,
                    const QVariantList &extraParams = {});
// Whether the search finds any open album or subject, as the collection ("AS") would list one:
// the walk stops at the first subject with a match, so a match near the start is found as soon
// in a large album as in a small one. A failure says what OpenSearchList's would.
StepValue<bool> SearchFindsAny();
// The collection ("AS" without a condition) as OpenSearchList lists it while no search is on
// (CollectionListPlain), read through db: a connection of a worker's own, which reads it while
// the window's thread goes on. Throws DbError.
bool CollectionListPlain();
RecordsetPtr OpenCollectionList(Database &db);
// The collection under the search as it stands ("AS" while a search is on), for a reader of a
// worker's own: its statement lists, in the collection's order, the albums and subjects from one
// (album name, subject name) to another, both included, that hold a match (its first four "?"
// are those two names and then the other two, followed by params). Built on the window's thread.
// The test of rows open in this run is not in it: the reader's caller asks the gate of each row
// it hands on (IsOpenInRun), as the window's thread alone can.
struct SearchListQuery
{
    QString sql;
    QVariantList params;
};
SearchListQuery SearchCollectionQuery();
// Whether a list under the search may walk so many photos (the album's highest photo number,
// told at once, above SearchManyPhotos) that the window's thread leaves it to a worker: below
// it the whole walk takes a few milliseconds, less than handing it over. Throws DbError.
constexpr qint64 SearchManyPhotos = 20000;
bool SearchWalksManyPhotos();
// Reads it through db (a connection of the worker's own) a stretch of `stretch` subjects at a
// time, in the collection's order: each stretch's rows (OpenSearchList's "AS" columns, none
// when no subject of the stretch holds a match) go to piece, with whether it is the last;
// the reading stops where piece returns false. A subject's photos are read only in its
// stretch, so one stretch costs the same in a large album as in a small one. Throws DbError.
void ReadSearchCollection(Database &db, const SearchListQuery &query, int stretch,
                          const std::function<bool(Recordset &rows, bool last)> &piece);
// Rows changed through the album's connection since it opened (-1 while it is closed): what a
// worker read from the album stands while it has not moved.
qint64 AlbumChanges();

// Protected albums and product styles
// Reads the password rows as they are stored (hashes, or a received album's text as typed).
void OpenProtectedList(qint16 &ErrNo, RecordsetPtr &result, QString &ErrMsg, const ChangePermit &permit);
// password: the typed text (stored as a salted hash) or a hash from PasswordHash::hash (stored
// as it is, so a caller can put the same value into its list); "" protects nothing.
void SetProtection(qint16 &ErrNo, qint16 action, const NodeKey &key, const QString &password,
                   QString &ErrMsg);
// The style lines are written through db (a worker's own connection to the album), or the
// album's own connection when none is given.
void SaveProductStyle(qint16 &ErrNo, qint32 photoID, const QString &sizeText,
                      const QString &colourText, const QString &weightText, QString &ErrMsg,
                      Database *db = nullptr);
void AddStyleLines(qint16 &ErrNo, qint32 photoID, qint16 styleID, const QString &text,
                   QString &ErrMsg, Database *db = nullptr);
void OpenProductStyle(qint16 &ErrNo, qint32 photoID, RecordsetPtr &result, QString &ErrMsg);

// Address folders and the address search. Folder names are bound values, so any name works,
// apostrophes included. A rename and a delete each change both tables or neither. The steps
// return their result; the named routines beside them give its number and message as their
// status and message.
StepResult RenameAddressFolder(const QString &oldName, const QString &newName);
StepResult DeleteAddressFolder(const QString &folder);
StepResult MoveAddressToFolder(qint32 adrID, const QString &fromFolder, const QString &toFolder);
void RenameAdrFolder(qint16 &ErrNo, const QString &oldName, const QString &newName, QString &ErrMsg);
void DeleteAdrFolder(qint16 &ErrNo, const QString &folder, QString &ErrMsg);
void AdrFolderIsEmpty(qint16 &ErrNo, const QString &folder, bool &isEmpty, QString &ErrMsg);
void MoveAdrToFolder(qint16 &ErrNo, qint32 adrID, const QString &fromFolder, const QString &toFolder,
                     QString &ErrMsg);
// The distinct values of one search field of Address (column FldValue), or with "*" the whole
// rows of a folder. field is one of the search's items or their expressions ("FirstName + ' ' +
// LastName", "Company", ..., "WebSite" for HomePage) or "*"; anything else is refused with an
// error and runs nothing. where is "" or a condition written by the caller ("Where FolderName
// = ?") whose values come in params.
void QueryAdrField(qint16 &ErrNo, const QString &field, const QString &where, RecordsetPtr &result,
                   QString &ErrMsg, const QVariantList &params = {});
