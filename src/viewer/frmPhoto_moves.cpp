// Moves by drag and drop on the album page: a picture shown alone on the page dragged onto a
// subject of the album tree, a subject dragged onto an album, and the drag cue on the cells.

#include "viewer/frmPhoto.h"

#include "data/AlbumPageModel.h"

#include "data/AlbumRows.h"
#include "runtime/AlbumTreeState.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/base/PathRules.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "viewer/OutlineTree.h"
#include "viewer/PhotoInfo.h"

#include <QDrag>
#include <QLabel>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>

std::function<void(QDrag *)> frmPhoto::runCellDrag = [](QDrag *drag) {
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
};

namespace {

const QString NormalCursor = QStringLiteral("Normal02.cur");
const QString DropCursor = QStringLiteral("DropPic.cur");

// Within this many twips of a picture control's bottom or right edge a press works the control's
// scroll bar (shown when the picture is larger than the control) instead of starting a drag.
constexpr float ScrollStrip = 230;

// Follows a cell picture's presses and the drags over it for the window: where the press was
// (the picture's drag starts from it), and a cell picture dragged over or dropped on it.
class CellDragFilter : public QObject
{
public:
    CellDragFilter(frmPhoto *form, ImageView *image)
        : QObject(image)
        , m_form(form)
        , m_image(image)
    {
    }

    QPointF pressTwips;

    int cell() const
    {
        for (int i : m_form->Image1().indexes()) {
            if (m_form->Image1().at(i) == m_image)
                return i;
        }
        return -1;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *press = static_cast<QMouseEvent *>(event);
            const QPoint inControl = m_image->viewport()->mapTo(m_image, press->position().toPoint());
            pressTwips = QPointF(pixelsToTwips(inControl.x()), pixelsToTwips(inControl.y()));
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *over = static_cast<QDragMoveEvent *>(event);
            if (!over->mimeData() || !over->mimeData()->hasFormat(QLatin1String(CellPictureMime)))
                return false;
            over->acceptProposedAction();
            const QPoint inControl = m_image->viewport()->mapTo(m_image, over->position().toPoint());
            const int index = cell();
            if (index >= 0)
                RunGuarded(m_form, [this, index, inControl] {
                    m_form->Image1_DragOver(index, float(pixelsToTwips(inControl.x())),
                                            float(pixelsToTwips(inControl.y())));
                });
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData() || !drop->mimeData()->hasFormat(QLatin1String(CellPictureMime)))
                return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            const int index = cell();
            if (index >= 0)
                RunGuarded(m_form, [this, index] { m_form->Image1_DragDrop(index); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    frmPhoto *m_form;
    ImageView *m_image;
};

} // namespace

void frmPhoto::wireCellDrag(ImageView *image)
{
    auto *filter = new CellDragFilter(this, image);
    image->setAcceptDrops(true);
    image->viewport()->setAcceptDrops(true);
    image->viewport()->installEventFilter(filter);
    connect(image, &ImageView::DragStarted, this, [this, filter] {
        const int cell = filter->cell();
        if (cell >= 0)
            RunGuarded(this, [this, cell, filter] {
                Image1_StartDrag(cell, float(filter->pressTwips.x()), float(filter->pressTwips.y()));
            });
    });
}

void frmPhoto::setDragIcon(int cell, const QString &cursorFile)
{
    if (!m_image1->isLoaded(cell))
        return;
    ImageView *image = m_image1->at(cell);
    image->setProperty("DragIcon", cursorFile);
    if (m_cellDrag && m_cellDrag->source() == image) {
        const QPixmap cursor(PathRules::join(AlbumDir, cursorFile));
        m_cellDrag->setDragCursor(cursor, Qt::MoveAction);
        m_cellDrag->setDragCursor(cursor, Qt::CopyAction);
    }
}

// ---- the cells' drag --------------------------------------------------------------------

void frmPhoto::Image1_StartDrag(int cell, float x, float y)
{
    // The drag begins over its own picture.
    Image1_DragOver(cell, x, y);
    ImageView *image = m_image1->at(cell);
    if (!image || image->DragMode() != 1 || AlbumView.PicsPerPage != 1 || m_tree[0]->isHidden())
        return;
    auto *data = new QMimeData;
    const QString tag = image->property("Tag").toString();
    data->setData(QLatin1String(CellPictureMime), tag.toUtf8());
    data->setText(tag);
    auto *drag = new QDrag(image);
    drag->setMimeData(data);
    const QPixmap cursor(PathRules::join(AlbumDir, NormalCursor));
    drag->setDragCursor(cursor, Qt::MoveAction);
    drag->setDragCursor(cursor, Qt::CopyAction);
    image->setProperty("DragIcon", NormalCursor);
    m_cellDrag = drag;
    runCellDrag(drag);
}

void frmPhoto::Image1_DragOver(int cell, float x, float y)
{
    if (AlbumView.PicsPerPage != 1 || m_tree[0]->isHidden()) {
        SelectCell(cell);
        return;
    }
    if (cell == DragIconCell)
        return;
    DragIconCell = qint16(cell);
    SelectCell(cell);
    ImageView *image = m_image1->at(cell);
    if (!image)
        return;
    const float width = float(pixelsToTwips(image->width()));
    const float height = float(pixelsToTwips(image->height()));
    const bool wider = float(image->pixelWidth()) * TwipsPerPixel > width;
    const bool taller = float(image->pixelHeight()) * TwipsPerPixel > height;
    if (image->DragMode() == 1 && !m_tree[0]->isHidden() && AlbumView.Pos.VwFitting == 0
        && ((wider && height - y < ScrollStrip) || (taller && width - x < ScrollStrip))) {
        // The press works the picture's scroll bar; the next click makes it draggable again.
        image->setDragMode(0);
        return;
    }
    Control<FormTimer>(this, QStringLiteral("Timer3"))->setEnabled(true);
}

void frmPhoto::ShowDropCursor()
{
    Control<FormTimer>(this, QStringLiteral("Timer3"))->setEnabled(false);
    DragActive = true;
    if (DragIconCell >= 0)
        setDragIcon(DragIconCell, DropCursor);
}

void frmPhoto::Image1_DragDrop(int cell)
{
    PageModel().handOver(QString());
    DragActive = false;
    setDragIcon(cell, NormalCursor);
    if (DragIconCell >= 0 && DragIconCell != cell)
        setDragIcon(DragIconCell, NormalCursor);
    DragIconCell = -1;
    Control<FormTimer>(this, QStringLiteral("Timer3"))->setEnabled(false);
}

// ---- the moves --------------------------------------------------------------------------

void frmPhoto::MovePicture(int treeIndex, QWidget *source, float x, float y)
{
    if (!source)
        return;
    const QString sourceTag = source->property("Tag").toString();
    NodeKey src;
    ParseNodeKey(sourceTag, src);
    NodeKey target;
    if (x == -1 && y == -1) {
        ParseNodeKey(LastDropTag, target);
        if (src.AlbumID == target.AlbumID && src.SubjectID == target.SubjectID) {
            ShowMsg(QStringLiteral("Cannot move image to the same subject ..."), MsgOkOnly, this);
            return;
        }
    } else {
        // A picture dropped on the file list moves nothing.
        if (treeIndex != 0)
            return;
        QTreeWidgetItem *node = TreeHitTest(m_tree[0], x, y);
        if (!node)
            return;
        ParseNodeKey(NodeTag(node), target);
        LastDropText = QStringLiteral("subject ") + node->text(0) + QStringLiteral(" in album ")
            + (node->parent() ? node->parent()->text(0) : QString());
        LastDropTag = NodeTag(node);
    }
    if (target.Level == QLatin1String("A") || target.Level == QLatin1String("C")) {
        ShowMsg(QStringLiteral("This file can only moved to a subject"), MsgOkOnly, this);
        return;
    }
    // The moves below walk on from the cursor's row: it must be the dragged picture's own, found
    // by its key, not the one a failed selection or the loader left it on.
    const int sourceCell = PageModel().cellOf(src.PhotoID);
    const PageItem item = sourceCell >= 0 ? PageModel().cell(sourceCell) : PageItem::fromRow(src.PhotoID);
    QString why;
    if (!AlbumPageModel::reach(item, why)) {
        ShowMsg(QStringLiteral("The picture cannot be moved now: its row cannot be read (%1). Please try again.").arg(why),
                MsgOkOnly, this);
        return;
    }
    const QString file = item.PicName.raw();
    // The target's own changes (an empty subject taking the file's folder) are the move's,
    // made only once its gate let it through.
    NavResult = NavOk;

    PhotoPos &pos = AlbumView.Pos;
    const auto nav = [this, &pos](qint16 action) {
        keepNavOutcome(get_PhotoRecFiltered(action, pos, PageRows().RsAlbum, PageRows().RsPhoto));
    };
    if (NavResult == NavOk)
        nav(NavNext);
    StepResult moved;
    if (NavResult == NavAtEnd) {
        // The picture was the last of the view: the page shows from the new last one.
        nav(NavLast);
        moved = MoveNode(src, file, target, QString());
        if (moved.ok())
            nav(NavLast);
    } else if (NavResult == NavOk) {
        moved = MoveNode(src, file, target, QString());
        if (moved.ok()) {
            nav(NavPrevious);
            if (NavResult == NavAtStart)
                nav(NavNext);
        }
    }

    if (moved.failed()) {
        ShowMsg(moved.text(), MsgOkOnly, this);
    } else if (NavResult == NavAtEnd) {
        OpenOutlineItem(QStringLiteral("S") + sourceTag.mid(1));
    } else if (NavResult != NavOk) {
        ShowMsg(NavErrText, MsgOkOnly, this);
    } else {
        PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbum = PageRows().RsAlbum->bookmark();
        AlbumView.RedrawNeeded = false;
        DragActive = false;
        WindowHooks::applyDisplaySize();
        // The file list no longer holds the moved file.
        reselect();
    }
}

void frmPhoto::MoveOutlineNode(int index, float x, float y)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = TreeHitTest(m_tree[index], x, y);
    QTreeWidgetItem *dragged = OutlineTrees.SelNode[0];
    // From here an error ends the handler silently.
    if (!node || !dragged || !IsNodeInTree(m_tree[0], dragged))
        return;
    const QString draggedTag = NodeTag(dragged);
    if (NodeTag(node) == draggedTag)
        return;
    NodeKey src;
    NodeKey target;
    ParseNodeKey(draggedTag, src);
    ParseNodeKey(NodeTag(node), target);
    if (src.Level == QLatin1String("C")) {
        ShowMsg(QStringLiteral("Collection cannot be moved."), MsgOkOnly, this);
        return;
    }
    if (src.Level == QLatin1String("A")) {
        ShowMsg(QStringLiteral("Album canot be moved."), MsgOkOnly, this);
        return;
    }
    if (src.Level == QLatin1String("S") && target.Level != QLatin1String("A")) {
        ShowMsg(QStringLiteral("A Subject cann only be moved to an Album."), MsgOkOnly, this);
        return;
    }
    const StepResult moved = MoveNode(src, dragged->text(0).trimmed(), target, node->text(0).trimmed());
    if (moved.failed()) {
        ShowMsg(moved.text(), MsgOkOnly, this);
        return;
    }
    OutlineTrees.MenuTree = 0;
    CopyNodeInto(OutlineTrees, dragged, node, 0, 0);
    OutlineTrees.SelNode[0] = nullptr;
    delete dragged;
    followMovedSubject(src, target);
}

// The subject's rows now sort under the other album: the cursors are opened again and the page
// is shown again from its first file, titled with the album it is in now.
void frmPhoto::followMovedSubject(const NodeKey &source, const NodeKey &target)
{
    PhotoPos &pos = AlbumView.Pos;
    if (pos.SelAlbumID != source.AlbumID || pos.SelSubjectID != source.SubjectID || !AlbumView.DbPhoto)
        return;
    StoredName albumName;
    try {
        Database &db = *AlbumView.DbPhoto;
        albumName = StoredName::fromField(
            db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {target.AlbumID}));
        NodeKey first;
        if (m_image1->isLoaded(0))
            ParseNodeKey(m_image1->at(0)->property("Tag").toString(), first);
        if (first.PhotoID > 0 && first.SubjectID == source.SubjectID) {
            const QVariant name =
                db.scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {first.PhotoID});
            if (name.isValid() && !name.isNull()) {
                pos.SelPhotoID = first.PhotoID;
                pos.PicName = StoredName::fromField(name);
            }
        }
    } catch (const DbError &) {
        return;
    }
    if (albumName.isEmpty())
        return;
    pos.SelAlbumID = target.AlbumID;
    pos.AlbumName = albumName;
    PageModel().openIn(albumName.raw(), AlbumView.CurSubjectName);
    ShowPageTitle(m_lblTitle, albumName, pos.SubjectName);
    // A failure with words is shown by the step itself.
    (void)GotoPhotoRec(AlbumView, true);
}
