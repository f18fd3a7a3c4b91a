// The album page's two outline trees (0 the albums and subjects, 1 the open subject's files) as
// their window handles them: presses, keys and label edits go to the outline's handlers, a label
// edit reaching the node only through the window's check after the editor has closed; a node
// dragged from the album tree is moved by MoveOutlineNode (never by the view's own item move),
// and a cell picture dropped on a tree is the picture move.

#include "viewer/frmPhoto.h"

#include "runtime/AlbumTreeState.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "viewer/OutlineTree.h"

#include <QMimeData>
#include <QTreeWidget>

void frmPhoto::treeMouseDown(qint16 index, qint16 button, qint16 shift, float x, float y)
{
    tvPhoto_MouseDown(index, button, shift, x, y);
}

void frmPhoto::treeKeyDown(qint16 index, int &key, int shift)
{
    tvPhoto_KeyDown(index, key, shift);
}

void frmPhoto::treeBeforeLabelEdit(qint16 index, bool &cancel)
{
    tvPhoto_BeforeLabelEdit(index, cancel);
}

void frmPhoto::treeAfterLabelEdit(qint16 index, bool &cancel, const QString &text)
{
    tvPhoto_AfterLabelEdit(index, cancel, text);
}

QMimeData *frmPhoto::treeDragData(qint16 index)
{
    QTreeWidgetItem *node = OutlineTrees.SelNode[index];
    if (!node || !IsNodeInTree(m_tree[index], node))
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QLatin1String(OutlineNodeMime), NodeTag(node).toUtf8());
    data->setText(node->text(0).trimmed());
    return data;
}

bool frmPhoto::treeTakesDrop(const QMimeData *data)
{
    return data
        && (data->hasFormat(QLatin1String(CellPictureMime)) || data->hasFormat(QLatin1String(OutlineNodeMime)));
}

void frmPhoto::treeDrop(qint16 index, const QMimeData *data, QWidget *source, float x, float y)
{
    if (data->hasFormat(QLatin1String(CellPictureMime))) {
        RunGuarded(this, [this, index, source, x, y] { MovePicture(index, source, x, y); });
        return;
    }
    try {
        MoveOutlineNode(index, x, y);
    } catch (...) {
        // Refusals are shown by the handler; any other failure ends the drop silently.
    }
}
