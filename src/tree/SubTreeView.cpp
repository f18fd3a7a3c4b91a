#include "tree/SubTreeView.h"
#include "data/AlbumPageModel.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/FileKinds.h"
#include "data/NodeLists.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "runtime/OutsideStart.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/TrimBlanks.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "data/AlbumGate.h"

#include "platform/db/Database.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QThreadPool>
#include <QTreeWidgetItem>
#include <QScopeGuard>

#include <atomic>

#include <functional>
#include <memory>
#include <utility>

namespace {

// The hourglass over owner while a fill runs, the normal pointer again on every way out.
class BusyPointer
{
public:
    explicit BusyPointer(QWidget *owner) : m_owner(owner)
    {
        if (m_owner)
            m_owner->setCursor(Qt::WaitCursor);
    }
    ~BusyPointer()
    {
        if (m_owner)
            m_owner->unsetCursor();
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    QPointer<QWidget> m_owner;
};

QString subjectImage(const QVariant &shareFlag)
{
    // A stored True is -1; any non-zero value marks a shared subject.
    return shareFlag.toLongLong() != 0 ? QStringLiteral("ShrClosed") : QStringLiteral("Sclosed");
}

bool isShared(const QTreeWidgetItem *node)
{
    return NodeImage(node).startsWith(QLatin1String("Shr"));
}

QTreeWidgetItem *newNode(const QString &text, const QString &tag, const QString &image)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    if (!tag.isEmpty())
        SetNodeTag(node, tag);
    if (!image.isEmpty())
        SetNodeImage(node, image);
    return node;
}

int column(const QStringList &names, const char *name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant fieldAt(Recordset &rows, int index)
{
    return index < 0 ? QVariant() : rows.field(index);
}

QString decimal(const QVariant &value)
{
    return QString::number(value.toLongLong());
}

// The albums of a list of the collection's rows, each once in the order met, its subjects under
// it; put into no tree yet.
QList<QTreeWidgetItem *> buildAlbums(Recordset &rows)
{
    const QStringList names = rows.fieldNames();
    const int albumName = column(names, "AlbumName");
    const int subjectName = column(names, "SubjectName");
    const int albumID = column(names, "AlbumID");
    const int subjectID = column(names, "SubjectID");
    const int shareFlag = column(names, "ShareFlag");

    QList<QTreeWidgetItem *> albums;
    if (rows.eof() && rows.bof())
        return albums;
    rows.moveFirst();
    qint64 lastAlbum = -1;
    QList<QTreeWidgetItem *> subjects;
    QTreeWidgetItem *album = nullptr;
    for (; !rows.eof(); rows.moveNext()) {
        const qint64 id = fieldAt(rows, albumID).toLongLong();
        if (id != lastAlbum || !album) {
            if (album)
                album->addChildren(subjects);
            subjects.clear();
            album = newNode(fieldAt(rows, albumName).toString(), QStringLiteral("A") + QString::number(id),
                            QStringLiteral("closed"));
            albums.append(album);
            lastAlbum = id;
        }
        const QVariant subject = fieldAt(rows, subjectID);
        if (!subject.isNull()) {
            subjects.append(newNode(fieldAt(rows, subjectName).toString(),
                                    QStringLiteral("S%1/%2").arg(id).arg(subject.toLongLong()),
                                    subjectImage(fieldAt(rows, shareFlag))));
        }
    }
    if (album)
        album->addChildren(subjects);
    return albums;
}

QTreeWidgetItem *collectionRoot()
{
    return newNode(QStringLiteral("All Album Collection"), QStringLiteral("C0/0"), QStringLiteral("Copen"));
}

// The collection's nodes (root, albums, subjects) made from its list; put into no tree yet.
QTreeWidgetItem *buildCollection(Recordset &rows)
{
    QTreeWidgetItem *root = collectionRoot();
    root->addChildren(buildAlbums(rows));
    return root;
}

void putCollection(QTreeWidget *tree, QTreeWidgetItem *root)
{
    SelNodeKey = QStringLiteral("C0/0");
    tree->addTopLevelItem(root);
    root->setExpanded(true);
}

void fillCollection(QTreeWidget *tree, Recordset &rows)
{
    putCollection(tree, buildCollection(rows));
}

void fillSubjects(QTreeWidget *tree, Recordset &rows)
{
    const QStringList names = rows.fieldNames();
    const int subjectName = column(names, "SubjectName");
    const int albumID = column(names, "AlbumID");
    const int subjectID = column(names, "SubjectID");
    const int shareFlag = column(names, "ShareFlag");

    QList<QTreeWidgetItem *> nodes;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        QTreeWidgetItem *subject = newNode(
            fieldAt(rows, subjectName).toString(),
            QStringLiteral("S%1/%2").arg(decimal(fieldAt(rows, albumID)), decimal(fieldAt(rows, subjectID))),
            subjectImage(fieldAt(rows, shareFlag)));
        // The placeholder gives the subject its expand button.
        subject->addChild(new QTreeWidgetItem(QStringList{QStringLiteral(".")}));
        nodes.append(subject);
    }
    tree->addTopLevelItems(nodes);
}

void fillFiles(QTreeWidget *tree, Recordset &rows)
{
    const QStringList names = rows.fieldNames();
    const int albumID = column(names, "AlbumID");
    const int subjectID = column(names, "SubjectID");
    const int picName = column(names, "PicName");
    const int photoID = column(names, "PhotoID");
    const int pathID = column(names, "PathID");
    const int picDate = column(names, "PicDate");
    const int seqNo = column(names, "SeqNo");

    QList<QTreeWidgetItem *> nodes;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        const QString name = fieldAt(rows, picName).toString();
        if (AttachPictureMode) {
            // Only pictures can become a cover picture: sounds, movies and documents are left out.
            const QString ext = FileExtOf(name);
            if (IsSoundFile(ext) || IsMovieFile(ext))
                continue;
        }
        const QString tag = QStringLiteral("P%1/%2/%3/%4")
                                .arg(decimal(fieldAt(rows, albumID)), decimal(fieldAt(rows, subjectID)),
                                     decimal(fieldAt(rows, photoID)), decimal(fieldAt(rows, pathID)));
        nodes.append(newNode(FileNodeText(name, fieldAt(rows, seqNo), fieldAt(rows, picDate)), tag,
                             QStringLiteral("leaf")));
    }
    tree->addTopLevelItems(nodes);
}

// The node at the same place in the order of another tree's nodes.
QTreeWidgetItem *nodeAtSamePlace(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!tree || !node)
        return nullptr;
    if (node->treeWidget() == tree)
        return node;
    const QList<QTreeWidgetItem *> own = TreeNodes(node->treeWidget());
    const qsizetype place = own.indexOf(node);
    const QList<QTreeWidgetItem *> there = TreeNodes(tree);
    return place >= 0 && place < there.size() ? there.at(place) : nullptr;
}

void markSelected(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (tree && node && node->treeWidget() == tree)
        tree->setCurrentItem(node);
}

// The right tree's nodes go with every refill: its current node, held by pointer, goes too.
void refillRightTree(AlbumTreeState &state, const QString &tag)
{
    FillChildTree(tag, state.Tree[1], FormOf(state.Tree[1]));
    state.SelNode[1] = nullptr;
}

// Bumped at every refill of a tree, so that a fill on its way knows whether the tree has been
// filled otherwise since.
const char *const FillSerialProperty = "mnemoraFillSerial";

int fillSerial(const QTreeWidget *tree)
{
    return tree->property(FillSerialProperty).toInt();
}

// The tag of the node whose children a tree lists (FillChildTree); none once it is emptied or
// filled otherwise.
const char *const ListedTagProperty = "mnemoraListedTag";

void clearTree(QTreeWidget *tree)
{
    if (!tree)
        return;
    tree->setProperty(FillSerialProperty, fillSerial(tree) + 1);
    tree->setProperty(ListedTagProperty, QVariant());
    tree->clear();
    tree->viewport()->update();
}

void clickAlbum(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node, const QString &tag)
{
    for (QTreeWidgetItem *each : TreeNodes(state.Tree[0])) {
        const QString level = NodeTag(each).left(1);
        if (level == QLatin1String("S")) {
            SetNodeImage(each, isShared(each) ? QStringLiteral("ShrClosed") : QStringLiteral("Sclosed"));
        } else if (level == QLatin1String("A")) {
            if (!each->isExpanded() || each->childCount() == 0)
                SetNodeImage(each, QStringLiteral("closed"));
        }
    }
    SetNodeImage(node, QStringLiteral("open"));
    if (index < 0)
        return;
    refillRightTree(state, tag);
    ClearPreview(state.Preview);
}

void clickSubject(AlbumTreeState &state, qint16 index, qint16 t, const QString &tag)
{
    if (index != -2) {
        QTreeWidget *left = state.Tree[0];
        for (QTreeWidgetItem *each : TreeNodes(left)) {
            const QString eachTag = NodeTag(each);
            if (eachTag == tag) {
                markSelected(left, each);
                SetNodeImage(each, isShared(each) ? QStringLiteral("ShrOpen") : QStringLiteral("Sopen"));
                SetDropHighlight(left, nullptr);
                markSelected(left, each);
            } else if (eachTag.startsWith(QLatin1Char('S'))) {
                SetNodeImage(each, isShared(each) ? QStringLiteral("ShrClosed") : QStringLiteral("Sclosed"));
            }
        }
    }
    if (t == 1) {
        state.LastKey[0].clear();
        state.LastKey[1].clear();
    }
    if (index < 0 && index != -2)
        return;
    refillRightTree(state, tag);
    if (index < 0)
        return;
    ClearPreview(state.Preview);
    state.LastKey[1].clear();
}

void clickFile(AlbumTreeState &state, QTreeWidgetItem *node, const QString &tag)
{
    NodeKey key;
    ParseNodeKey(tag, key);
    const QString fileName = FileNameOfNode(node->text(0));
    state.Preview.PicName = fileName;
    qint16 err = 0;
    QString folder;
    QString errMsg;
    GetAlbumPath(err, key.PathID, folder, errMsg);
    if (err != 0) {
        ShowMsg(errMsg, MsgOkOnly, FormOf(node->treeWidget()));
        return;
    }
    state.Preview.Folder = folder;
    PageModel().handOver(folder + QStringLiteral("@@@@") + fileName);
    // A protected album's or subject's picture is kept private: ClearPreview forgets it.
    if (state.Preview.ImageView)
        state.Preview.ImageView->setPrivateFile(IsKeptPrivate(key.AlbumID, key.SubjectID, folder, fileName));
    WindowHooks::showCellFile(state.Preview);
}

} // namespace

// ---- filling ----------------------------------------------------------------------------

QString FormatDatePattern(const QDate &date, const QString &pattern)
{
    const QLocale c = QLocale::c();
    QString out;
    qsizetype i = 0;
    auto run = [&](QChar letter) {
        qsizetype n = 0;
        while (i + n < pattern.size() && pattern.at(i + n).toLower() == letter)
            ++n;
        return n;
    };
    while (i < pattern.size()) {
        const QChar ch = pattern.at(i).toLower();
        if (ch == QLatin1Char('d')) {
            const qsizetype n = run(ch);
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += c.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += c.dayName(date.dayOfWeek(), QLocale::LongFormat);
            i += n;
        } else if (ch == QLatin1Char('m')) {
            const qsizetype n = run(ch);
            if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
            else if (n == 3)
                out += c.monthName(date.month(), QLocale::ShortFormat);
            else
                out += c.monthName(date.month(), QLocale::LongFormat);
            i += n;
        } else if (ch == QLatin1Char('y')) {
            const qsizetype n = run(ch);
            if (n <= 2)
                out += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
            else
                out += QString::number(date.year());
            i += n;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

QString FileNodeText(const QString &picName, const QVariant &seqNo, const QVariant &picDate)
{
    const QString framed = QLatin1Char(' ') + picName + QLatin1Char(' ');
    if (ExplorerOpen)
        return framed;
    switch (AlbumView.Pos.VwSequence) {
    case OrderBySeqNo:
        return (seqNo.isNull() ? QString() : seqNo.toString()) + framed;
    case OrderByPicDate: {
        if (picDate.isNull())
            return framed;
        const QDate date = QDate::fromString(picDate.toString().left(10), Qt::ISODate);
        const QString pattern = AlbumView.DateFormat.contains(QLatin1Char('.')) ? AlbumView.DateFormat.left(8)
                                                                               : QStringLiteral("dd/mm/yy");
        return (date.isValid() ? FormatDatePattern(date, pattern) : QString()) + framed;
    }
    default:
        return framed;
    }
}

void FillTree(QTreeWidget *tree, const QString &listType, const QString &where, QWidget *owner,
              const QVariantList &params)
{
    const BusyPointer busy(owner);
    if (!tree)
        return;
    clearTree(tree);

    qint16 err = 0;
    QString errMsg;
    RecordsetPtr rows;
    OpenSearchList(err, rows, listType, where, errMsg, params);
    if (err != 0) {
        ShowMsg(errMsg, MsgOkOnly, owner);
        return;
    }
    try {
        if (rows->eof() && rows->bof())
            return;
        if (listType == QLatin1String("AS"))
            fillCollection(tree, *rows);
        else if (listType == QLatin1String("S"))
            fillSubjects(tree, *rows);
        else if (listType == QLatin1String("P"))
            fillFiles(tree, *rows);
    } catch (const DbError &) {
        // A row that cannot be read ends the fill with the nodes made so far.
    }
    CloseRecordset(err, rows, errMsg);
    if (err != 0)
        ShowMsg(errMsg, MsgOkOnly, owner);
}

// ---- the collection prepared at the start ----------------------------------------------

namespace {

// The collection read and built on a worker while the window that shows it is made. Touched
// on the window's thread only; the worker hands its nodes over by a queued call.
struct PreparedCollection
{
    qint64 serial = 0;  // of the preparation, so that an older one arriving late is dropped
    qint64 changes = 0; // the album connection's changes when the reading began
    bool arrived = false;
    std::unique_ptr<QTreeWidgetItem> root; // arrived and not yet put into a tree
    QPointer<QTreeWidget> waiting;         // a tree to fill on arrival, and then what
    int waitingSerial = 0;
    QPointer<QWidget> waitingOwner;
    std::function<void()> then;
    QPointer<QTreeWidget> holder; // the tree that took it, at its fill serial then
    int holderSerial = 0;
    bool ended = false; // only a fill waiting for it is still served
};

PreparedCollection &prepared()
{
    static PreparedCollection state;
    return state;
}

// Whether the collection read then is the album's as it stands, for a list without a condition.
bool stillTheAlbums(const PreparedCollection &state)
{
    return state.changes >= 0 && state.changes == AlbumChanges() && CollectionListPlain();
}

void takePrepared(QTreeWidget *tree, std::unique_ptr<QTreeWidgetItem> root)
{
    clearTree(tree);
    putCollection(tree, root.release());
    PreparedCollection &state = prepared();
    state.holder = tree;
    state.holderSerial = fillSerial(tree);
}

void arrive(qint64 serial, QTreeWidgetItem *made)
{
    std::unique_ptr<QTreeWidgetItem> root(made);
    PreparedCollection &state = prepared();
    if (serial != state.serial)
        return;
    state.arrived = true;
    QPointer<QTreeWidget> tree = std::exchange(state.waiting, nullptr);
    std::function<void()> then = std::exchange(state.then, nullptr);
    QPointer<QWidget> owner = std::exchange(state.waitingOwner, nullptr);
    // An album closed meanwhile (the program's end) is read no more: the waiting tree stays as
    // it is.
    if (!AlbumView.DbPhoto || !AlbumView.DbPhoto->isOpen())
        return;
    const bool current = root && stillTheAlbums(state);
    if (!tree || fillSerial(tree) != state.waitingSerial) {
        // Nobody waits (any more): a later fill takes it while the album is as it was.
        if (current && !state.ended)
            state.root = std::move(root);
        return;
    }
    if (current)
        takePrepared(tree, std::move(root));
    else
        FillTree(tree, QStringLiteral("AS"), QString(), owner);
    if (then)
        then();
}

} // namespace

void PrepareCollectionTree()
{
    PreparedCollection &state = prepared();
    if (!AlbumView.DbPhoto || !AlbumView.DbPhoto->isOpen() || !CollectionListPlain())
        return;
    // An album read apart from its file (from its bytes in memory: a damaged one, or one on a
    // full disk kept with its log) is read by its own connection on the window's thread: a
    // worker's opening of the file would read something else, and lay side files beside it.
    if (AlbumView.DbPhoto->readsApart()) {
        const qint64 serial = state.serial + 1; // a reading under way arrives for nobody
        state = PreparedCollection();
        state.serial = serial;
        state.changes = -1; // nothing prepared: every fill reads for itself
        return;
    }
    const qint64 serial = state.serial + 1;
    state = PreparedCollection();
    state.serial = serial;
    state.changes = AlbumChanges();
    // The icons are drawn on the window's thread; the worker only shares them.
    TreeIcon(QStringLiteral("closed"));
    const QString path = AlbumView.DbPhoto->path();
    QThreadPool::globalInstance()->start([path, serial] {
        QTreeWidgetItem *root = nullptr;
        try {
            const DatabasePtr db = Database::open(path, false, true);
            RecordsetPtr rows = OpenCollectionList(*db);
            root = rows->eof() && rows->bof() ? nullptr : buildCollection(*rows);
            rows.reset();
            db->close();
        } catch (const DbError &) {
            // The window's thread reads it itself.
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [serial, root] { arrive(serial, root); }, Qt::QueuedConnection);
        else
            delete root;
    });
}

PreparedFill FillTreePrepared(QTreeWidget *tree, QWidget *owner, std::function<void()> then)
{
    PreparedCollection &state = prepared();
    if (!tree || state.serial == 0 || !stillTheAlbums(state))
        return PreparedFill::None;
    if (state.holder == tree && fillSerial(tree) == state.holderSerial && !state.ended)
        return PreparedFill::Filled; // it holds that collection, and the album is as it was
    if (state.root && !state.ended) {
        takePrepared(tree, std::move(state.root));
        return PreparedFill::Filled;
    }
    if (state.arrived)
        return PreparedFill::None;
    clearTree(tree);
    state.waiting = tree;
    state.waitingSerial = fillSerial(tree);
    state.waitingOwner = owner;
    state.then = std::move(then);
    return PreparedFill::Pending;
}

void EndPreparedCollection()
{
    PreparedCollection &state = prepared();
    state.ended = true;
    state.root.reset();
    state.holder = nullptr;
}

// ---- the collection under the search, read aside -----------------------------------------

namespace {

// Subjects read a stretch at a time: a stretch's photos (25,600 at a hundred a subject) cost
// some ten milliseconds, and a newer fill ends the reading at the next stretch.
constexpr int SearchStretch = 256;
// The pieces handed to the window's thread after the first: at most ten a second.
constexpr int SearchPieceMs = 100;

// The reading under way for a tree. Touched on the window's thread only; the worker learns of a
// newer fill, or of the album's close, through its flags.
struct SearchFill
{
    quint64 serial = 0;
    std::shared_ptr<std::atomic<bool>> stop;
    QPointer<QTreeWidget> tree;
    int treeSerial = 0;
    std::function<void(bool whole)> arrived;
};

SearchFill &searchFill()
{
    static SearchFill state;
    return state;
}

// Set once the album connection that stands now is closed: a reading of it ends at its next
// stretch. One flag a connection, held by the connection itself.
std::shared_ptr<std::atomic<bool>> albumClosedFlag()
{
    static std::weak_ptr<Database> album;
    static std::shared_ptr<std::atomic<bool>> closed;
    const DatabasePtr now = AlbumView.DbPhoto;
    if (closed && album.lock() == now)
        return closed;
    album = now;
    closed = std::make_shared<std::atomic<bool>>(false);
    now->holdUntilClosed(std::shared_ptr<void>(nullptr, [flag = closed](void *) { flag->store(true); }));
    return closed;
}

void endSearchFill(SearchFill &fill)
{
    if (fill.stop)
        fill.stop->store(true);
    fill.stop.reset();
    fill.arrived = nullptr;
    fill.tree = nullptr;
}

// A subject's node, by the gate: one closed in this run is listed nowhere.
bool subjectOpen(const QTreeWidgetItem *subject)
{
    NodeKey key;
    ParseNodeKey(NodeTag(subject), key);
    return IsOpenInRun(key.AlbumID, key.SubjectID);
}

// Albums read after those before: an album whose subjects run over two stretches goes on in
// the node made first.
void appendAlbums(QList<QTreeWidgetItem *> &albums, QList<QTreeWidgetItem *> more)
{
    if (!albums.isEmpty() && !more.isEmpty() && NodeTag(albums.last()) == NodeTag(more.first())) {
        QTreeWidgetItem *next = more.takeFirst();
        albums.last()->addChildren(next->takeChildren());
        delete next;
    }
    albums += more;
}

void takeSearchPiece(quint64 serial, const QList<QTreeWidgetItem *> &made, bool last, bool failed)
{
    QList<QTreeWidgetItem *> albums = made;
    const auto dropRest = qScopeGuard([&albums] { qDeleteAll(albums); });
    SearchFill &fill = searchFill();
    if (serial != fill.serial)
        return;
    if (!fill.tree) {
        // The tree has gone with its window: the reading ends.
        endSearchFill(fill);
        return;
    }
    QTreeWidget *tree = fill.tree;
    if (fillSerial(tree) != fill.treeSerial || !AlbumView.DbPhoto || !AlbumView.DbPhoto->isOpen()) {
        // The tree was filled otherwise meanwhile, or the album has gone.
        endSearchFill(fill);
        return;
    }
    std::function<void(bool)> then = fill.arrived;
    if (failed) {
        // The worker could not read it: the window's thread reads it itself, as it would have.
        endSearchFill(fill);
        FillTree(tree, QStringLiteral("AS"), QString(), FormOf(tree));
        if (then)
            then(true);
        return;
    }
    const bool anyClosed = AnyClosed();
    bool added = false;
    while (!albums.isEmpty()) {
        QTreeWidgetItem *album = albums.takeFirst();
        if (anyClosed) {
            for (int i = album->childCount() - 1; i >= 0; --i) {
                if (!subjectOpen(album->child(i)))
                    delete album->takeChild(i);
            }
        }
        if (album->childCount() == 0) {
            delete album;
            continue;
        }
        QTreeWidgetItem *root = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
        if (!root) {
            root = collectionRoot();
            putCollection(tree, root);
        }
        // An album whose subjects run over two stretches goes on in the node already listed.
        QTreeWidgetItem *lastAlbum = root->childCount() > 0 ? root->child(root->childCount() - 1) : nullptr;
        if (lastAlbum && NodeTag(lastAlbum) == NodeTag(album)) {
            lastAlbum->addChildren(album->takeChildren());
            delete album;
        } else {
            root->addChild(album);
        }
        added = true;
    }
    if (last)
        endSearchFill(fill);
    if (then && (added || last))
        then(last);
}

void postSearchPiece(quint64 serial, const QList<QTreeWidgetItem *> &albums, bool last, bool failed)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [serial, albums, last, failed] { takeSearchPiece(serial, albums, last, failed); }, Qt::QueuedConnection);
    else
        qDeleteAll(albums);
}

} // namespace

bool SearchTreeFilling(const QTreeWidget *tree)
{
    const SearchFill &fill = searchFill();
    return tree && fill.tree == tree && fill.stop && fillSerial(tree) == fill.treeSerial;
}

bool FillSearchTreeAside(QTreeWidget *tree, std::function<void(bool whole)> arrived)
{
    if (!tree || !AlbumView.DbPhoto || !AlbumView.DbPhoto->isOpen() || CollectionListPlain())
        return false;
    // An album read apart from its file is read by its own connection only (see
    // PrepareCollectionTree).
    if (AlbumView.DbPhoto->readsApart())
        return false;
    SearchListQuery query;
    try {
        if (!SearchWalksManyPhotos())
            return false;
        EnsureListFunctions(*AlbumView.DbPhoto);
        query = SearchCollectionQuery();
    } catch (const DbError &) {
        return false;
    }
    SearchFill &fill = searchFill();
    endSearchFill(fill);
    clearTree(tree);
    fill.serial += 1;
    fill.stop = std::make_shared<std::atomic<bool>>(false);
    fill.tree = tree;
    fill.treeSerial = fillSerial(tree);
    fill.arrived = std::move(arrived);
    // The icons are drawn on the window's thread; the worker only shares them.
    TreeIcon(QStringLiteral("closed"));
    const QString path = AlbumView.DbPhoto->path();
    const quint64 serial = fill.serial;
    const std::shared_ptr<std::atomic<bool>> stop = fill.stop;
    const std::shared_ptr<std::atomic<bool>> closed = albumClosedFlag();
    QThreadPool::globalInstance()->start([path, query, serial, stop, closed] {
        QList<QTreeWidgetItem *> pending;
        bool sentAny = false;
        QElapsedTimer sinceSent;
        sinceSent.start();
        try {
            const DatabasePtr db = Database::open(path, false, true);
            ReadSearchCollection(*db, query, SearchStretch, [&](Recordset &rows, bool last) {
                if (stop->load() || closed->load())
                    return false;
                appendAlbums(pending, buildAlbums(rows));
                // The first subject found goes at once (the page opens at it); the rest in
                // pieces a tenth of a second apart, each put in, and painted, once.
                if (last || (!pending.isEmpty() && (!sentAny || sinceSent.elapsed() >= SearchPieceMs))) {
                    postSearchPiece(serial, std::exchange(pending, {}), last, false);
                    sentAny = true;
                    sinceSent.restart();
                }
                return true;
            });
            db->close();
        } catch (const DbError &) {
            if (!stop->load() && !closed->load())
                postSearchPiece(serial, {}, true, true);
        }
        qDeleteAll(pending);
    });
    return true;
}

void AddCollectionRoot(QTreeWidget *tree)
{
    if (!tree || tree->topLevelItemCount() > 0)
        return;
    QTreeWidgetItem *root = newNode(QStringLiteral("All Album Collection"), QStringLiteral("C0/0"), QStringLiteral("Copen"));
    tree->addTopLevelItem(root);
    root->setExpanded(true);
}

void FillChildTree(const QString &tag, QTreeWidget *tree, QWidget *owner)
{
    NodeKey key;
    ParseNodeKey(tag, key);
    if (key.Level == QLatin1String("A")) {
        FillTree(tree, QStringLiteral("S"), QStringLiteral(" A.AlbumID = ? "), owner, {key.AlbumID});
    } else if (key.Level == QLatin1String("S")) {
        FillTree(tree, QStringLiteral("P"), QStringLiteral(" A.AlbumID = ? And A.SubjectID = ? "), owner,
                 {key.AlbumID, key.SubjectID});
    } else {
        return;
    }
    if (tree)
        tree->setProperty(ListedTagProperty, tag);
}

QString ListedTag(const QTreeWidget *tree)
{
    return tree ? tree->property(ListedTagProperty).toString() : QString();
}

void EmptyTree(QTreeWidget *tree)
{
    clearTree(tree);
}

// ---- clicks ---------------------------------------------------------------------------

QPoint FormLeftTopTwips(const QWidget *form)
{
    if (!form)
        return QPoint();
    const QWidget *frame = form;
    if (auto *sub = qobject_cast<const QMdiSubWindow *>(form->parentWidget()))
        frame = sub;
    const QPoint pixels = frame->isWindow() ? frame->frameGeometry().topLeft() : frame->pos();
    return QPoint(pixelsToTwips(pixels.x()), pixelsToTwips(pixels.y()));
}

QPoint ControlLeftTopTwips(const QWidget *control)
{
    if (!control)
        return QPoint();
    const QWidget *form = control->parentWidget();
    while (form && !IsForm(form))
        form = form->parentWidget();
    const QPoint pixels = form ? control->mapTo(form, QPoint(0, 0)) : control->pos();
    return QPoint(pixelsToTwips(pixels.x()), pixelsToTwips(pixels.y()));
}

QList<QTreeWidgetItem *> TreeNodes(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> nodes;
    if (!tree)
        return nodes;
    QList<QTreeWidgetItem *> pending;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.append(tree->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem *node = pending.takeLast();
        nodes.append(node);
        for (int c = node->childCount() - 1; c >= 0; --c)
            pending.append(node->child(c));
    }
    return nodes;
}

QTreeWidgetItem *FirstNodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

QTreeWidgetItem *SiblingNode(QTreeWidgetItem *node, int step)
{
    QTreeWidget *tree = node->treeWidget();
    QTreeWidgetItem *parent = node->parent();
    const int at = parent ? parent->indexOfChild(node) : (tree ? tree->indexOfTopLevelItem(node) : -1);
    if (at < 0)
        return nullptr;
    const int other = at + step;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    if (other < 0 || other >= count)
        return nullptr;
    return parent ? parent->child(other) : tree->topLevelItem(other);
}

QString FileNameOfNode(const QString &nodeText)
{
    const qsizetype blank = nodeText.indexOf(QLatin1Char(' '));
    return TrimBlanks(blank < 0 ? QString() : nodeText.mid(blank + 1));
}

QPointF TreeMouseTwips(const QTreeWidget *tree, const QPoint &viewportPixels)
{
    const QPoint inTree = tree->viewport()->mapTo(tree, viewportPixels);
    return QPointF(pixelsToTwips(inTree.x()), pixelsToTwips(inTree.y()));
}

QTreeWidgetItem *TreeHitTest(const QTreeWidget *tree, float x, float y)
{
    if (!tree)
        return nullptr;
    const QPoint inTree(twipsToPixels(roundHalfEven(x)), twipsToPixels(roundHalfEven(y)));
    return tree->itemAt(tree->viewport()->mapFrom(tree, inTree));
}

bool CurrentNodeTwips(QTreeWidget *tree, QPointF &twips)
{
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!node)
        return false;
    tree->scrollToItem(node);
    const QRect label = tree->visualItemRect(node);
    if (!label.isValid())
        return false;
    // Over the label itself, not the middle of a wide row.
    const int text = tree->fontMetrics().horizontalAdvance(node->text(0)) + tree->iconSize().width();
    const QPoint at(label.left() + qMin(label.width(), text) / 2, label.center().y());
    twips = TreeMouseTwips(tree, at);
    return true;
}

void SetTreePopupStates(const AlbumTreeState &state, const QString &tag)
{
    frmDropMenu *menu = DropMenu();
    using Item = frmDropMenu::Item;
    auto set = [menu](Item which, bool on) { menu->item(which)->setEnabled(on); };
    const QString level = tag.left(1);
    // The items follow the node pressed, also after a paste in the explorer: the paste leaves
    // the pasted subject's files listed, and every command stays at hand on every node.
    if (level == QLatin1String("C")) {
        menu->item(Item::Open)->setEnabled(false);
        set(Item::Cut, false);
        set(Item::Copy, false);
        set(Item::Paste, state.ClipMode == -1);
        set(Item::Delete, false);
        set(Item::Rename, false);
        set(Item::SendToFolder, false);
        set(Item::SendToCD, false);
        set(Item::WebPage, false);
        set(Item::NewPhoto, false);
    } else {
        menu->item(Item::Open)->setEnabled(true);
        set(Item::Cut, true);
        set(Item::Copy, true);
        set(Item::Paste, true);
        set(Item::Delete, true);
        set(Item::Rename, true);
        set(Item::NewAlbum, true);
        if (!PickerMode) {
            set(Item::SendToFolder, true);
            set(Item::SendToCD, true);
            set(Item::WebPage, true);
            set(Item::NewPhoto, tag.contains(QLatin1Char('/')));
            if (level == QLatin1String("P"))
                set(Item::SendByMail, true);
        }
    }
    // Offered only where the toolbar offers it too: when the generator is installed.
    menu->item(Item::WebPage)->setVisible(OutsideProgramPresent(QLatin1String(WebPageGenerator)));
}

void TreeMouseDown(AlbumTreeState &state, QWidget *owner, qint16 index, qint16 button, qint16 shift, float x, float y)
{
    Q_UNUSED(shift);
    const qint16 t = index == -1 ? 0 : index;
    if (t < 0 || t > 1)
        return;
    QTreeWidget *tree = state.Tree[t];
    state.SelNode[t] = TreeHitTest(tree, x, y);
    if (index >= 0 && state.DragTree == -1) {
        SetDropHighlight(tree, nullptr);
        SetDropHighlight(tree, state.SelNode[t]);
    }
    // From here a press that found no node, or anything that fails, ends quietly.
    QTreeWidgetItem *node = state.SelNode[t];
    if (!tree || !node)
        return;
    try {
        markSelected(tree, node);
        state.SuppressClick = 0;
        if (button != 2)
            return;
        state.MenuTree = t;
        SelNodeKey = NodeTag(node);
        const QPoint formTwips = FormLeftTopTwips(owner);
        const QPoint treeTwips = ControlLeftTopTwips(tree);
        const float popupX = float(formTwips.x()) + x + float(treeTwips.x()) + 90;
        const float popupY = float(formTwips.y()) + y + float(treeTwips.y()) + 260 + 90;
        SetTreePopupStates(state, SelNodeKey);
        PopupDropMenu(popupX, popupY, 0, owner);
    } catch (...) {
    }
}

// The album (subject 0) or subject a node's tag opens: -1 for the collection and other tags.
static qint32 gateSubject(const QString &tag, NodeKey &key)
{
    ParseNodeKey(tag, key);
    if (key.Level == QLatin1String("A"))
        return 0;
    if (key.Level == QLatin1String("S") || key.Level == QLatin1String("P"))
        return key.SubjectID;
    return -1;
}

void ShowNodeClosed(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node)
{
    const qint16 t = index < 0 ? 0 : index;
    const QString tag = NodeTag(node);
    state.LastKey[t].clear();
    if (tag.startsWith(QLatin1Char('A'))) {
        SetNodeImage(node, QStringLiteral("closed"));
    } else if (tag.startsWith(QLatin1Char('S'))) {
        for (QTreeWidgetItem *each : TreeNodes(state.Tree[0])) {
            if (NodeTag(each) == tag)
                SetNodeImage(each, isShared(each) ? QStringLiteral("ShrClosed") : QStringLiteral("Sclosed"));
        }
    }
    if (index >= 0 && !tag.startsWith(QLatin1Char('P'))) {
        clearTree(state.Tree[1]);
        state.SelNode[1] = nullptr;
        state.LastKey[1].clear();
    }
    ClearPreview(state.Preview);
    state.Preview.PicName.clear();
    state.Preview.Folder.clear();
    PageModel().handOver(QString());
}

bool TreeNodeClick(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node, GateAsk ask)
{
    const qint16 t = index < 0 ? 0 : index;
    QTreeWidget *tree = state.Tree[t];
    const QString tag = NodeTag(node);
    markSelected(tree, nodeAtSamePlace(tree, node));
    state.SelNode[t] = node;
    SelNodeKey = tag;
    if (state.SuppressClick != 0) {
        state.SuppressClick = 0;
        return true;
    }
    if (index != -2 && tag == state.LastKey[t])
        return true;
    SetDropHighlight(tree, nullptr);
    state.LastKey[t] = tag;

    // Nothing of a closed album or subject is listed or previewed: the user's click asks for
    // its password first; the forced click of the outline comes after the outline asked.
    NodeKey gateKey;
    const qint32 gateSubjectID = gateSubject(tag, gateKey);
    if (gateSubjectID >= 0 && !OpenOrAsk(gateKey.AlbumID, gateSubjectID, index < 0 ? GateAsk::NoAsk : ask)) {
        ShowNodeClosed(state, index, node);
        return false;
    }

    const QString level = tag.left(1);
    if (level == QLatin1String("C")) {
        if (index < 0)
            return true;
        clearTree(state.Tree[1]);
        state.SelNode[1] = nullptr;
    } else if (level == QLatin1String("A")) {
        clickAlbum(state, index, node, tag);
    } else if (level == QLatin1String("S")) {
        clickSubject(state, index, t, tag);
    } else if (level == QLatin1String("P")) {
        clickFile(state, node, tag);
    }
    return true;
}

void SelectNodeByKey(const QString &tag, AlbumTreeState &state, qint16 index)
{
    if (index < 0 || index > 1)
        return;
    if (QTreeWidgetItem *node = FirstNodeTagged(state.Tree[index], tag)) {
        state.SuppressClick = 0;
        TreeNodeClick(state, index, node);
    }
}

void ClearPreview(PhotoSlot &preview)
{
    if (preview.ImageView) {
        preview.ImageView->setFileName(QString());
        preview.ImageView->setProperty("Tag", QString());
        // What memory kept of a protected picture shown there goes with it.
        if (preview.ImageView->privateFile()) {
            preview.ImageView->setPrivateFile(false);
            ImageView::forgetPrivate();
        }
    }
    if (preview.PlainImage) {
        preview.PlainImage->loadPicture(QString());
        preview.PlainImage->setProperty("Tag", QString());
    }
    if (preview.MediaView) {
        preview.MediaView->setFileName(QString());
        preview.MediaView->hide();
    }
}
