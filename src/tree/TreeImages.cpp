/*
 * Draws the tree pictures in code and keeps the drop mark for a tree. The pictures are painted
 * once into a shared table keyed by image name, and setting a node's image stores the key in the
 * node's data and takes the icon from that table. The drop mark lives as a persistent index in a
 * dynamic property of the tree. Setting it installs a delegate that reads the property at each
 * paint, so changing the mark takes only a new property value and a repaint of the rows concerned.
 */
#include "tree/TreeImages.h"

#include "platform/forms/PlainText.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

constexpr int IconSize = 16;

const char *const DropHighlightProperty = "mnemoraDropHighlight";

// A folder: the album's colour, flat when closed, its front tilted open.
void drawFolder(QPainter &p, bool open)
{
    // Coordinates end in .5 so that a pen one unit wide covers whole pixels; on whole numbers
    // antialiasing would smear each edge over two. The back goes first because the front is
    // painted over it.
    const QColor back(0xd8, 0xa4, 0x2c);
    const QColor front(0xf4, 0xc8, 0x50);
    p.setPen(QPen(QColor(0x80, 0x5a, 0x10), 1));
    p.setBrush(back);
    p.drawRect(QRectF(1.5, 3.5, 13, 10));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    p.setBrush(front);
    if (open) {
        QPainterPath path;
        path.moveTo(3.5, 6.5);
        path.lineTo(15.5, 6.5);
        path.lineTo(13.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(QRectF(1.5, 5.5, 13, 8));
    }
}

// A subject: a book, shut or open; a shared one carries a small green figure.
void drawBook(QPainter &p, bool open, bool shared)
{
    const QColor cover(0x3a, 0x6e, 0xc8);
    p.setPen(QPen(QColor(0x1c, 0x36, 0x70), 1));
    if (open) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 6, 10));
        p.drawRect(QRectF(7.5, 3.5, 6, 10));
        p.setPen(QPen(cover, 1));
        // Gives three text lines a page, at y = 6, 8 and 10.
        for (int y = 6; y <= 11; y += 2) {
            p.drawLine(QPointF(3, y + 0.5), QPointF(6, y + 0.5));
            p.drawLine(QPointF(9, y + 0.5), QPointF(12, y + 0.5));
        }
    } else {
        p.setBrush(cover);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 4.5, 5, 2));
    }
    // Comes last so that the figure lies over the book's lower right corner.
    if (shared) {
        p.setPen(QPen(QColor(0x10, 0x60, 0x20), 1));
        p.setBrush(QColor(0x30, 0xb0, 0x40));
        p.drawEllipse(QRectF(11, 8, 4, 4));
        p.drawRect(QRectF(10.5, 12.5, 5, 3));
    }
}

// A file: a page with a folded corner and a small landscape.
void drawLeaf(QPainter &p)
{
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(3.5, 1.5);
    page.lineTo(10.5, 1.5);
    page.lineTo(13.5, 4.5);
    page.lineTo(13.5, 14.5);
    page.lineTo(3.5, 14.5);
    page.closeSubpath();
    p.drawPath(page);
    // Without a pen the two blocks get no outline and meet exactly at y = 10.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x60, 0xa0, 0xe0));
    p.drawRect(QRectF(5, 7, 7, 3));
    p.setBrush(QColor(0x40, 0x90, 0x40));
    p.drawRect(QRectF(5, 10, 7, 3));
}

// The whole collection: three albums stacked.
void drawCollection(QPainter &p)
{
    const QColor colours[] = {QColor(0xc8, 0x3c, 0x3c), QColor(0x3a, 0x6e, 0xc8), QColor(0x30, 0xa0, 0x40)};
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(colours[i]);
        // The left edges fall at 1.5, 6 and 10.5, so the last album ends at 14.5, inside the 16
        // pixel icon.
        p.drawRect(QRectF(1.5 + i * 4.5, 2.5, 4, 12));
    }
}

void drawArrow(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    QPainterPath path;
    path.moveTo(5, 3);
    path.lineTo(11, 8);
    path.lineTo(5, 13);
    path.closeSubpath();
    p.drawPath(path);
}

// The arrow is the fallback, which is how "lt" gets its picture. A key added to TreeImageKeys
// without a branch here is drawn as an arrow too.
QIcon drawIcon(const QString &key)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("closed") || key == QLatin1String("open"))
        drawFolder(p, key == QLatin1String("open"));
    else if (key == QLatin1String("Sclosed") || key == QLatin1String("Sopen"))
        drawBook(p, key == QLatin1String("Sopen"), false);
    else if (key == QLatin1String("ShrClosed") || key == QLatin1String("ShrOpen"))
        drawBook(p, key == QLatin1String("ShrOpen"), true);
    else if (key == QLatin1String("leaf"))
        drawLeaf(p);
    else if (key == QLatin1String("Copen"))
        drawCollection(p);
    else
        drawArrow(p);
    // The painter must let go of the pixmap before the icon takes a copy of it.
    p.end();
    return QIcon(pixmap);
}

const QHash<QString, QIcon> &icons()
{
    // Built on the first call and kept until the program ends. Pixmaps need the GUI application
    // object, so no icon may be asked for before that exists.
    static const QHash<QString, QIcon> map = [] {
        QHash<QString, QIcon> made;
        for (const QString &key : TreeImageKeys())
            made.insert(key, drawIcon(key));
        return made;
    }();
    return map;
}

// A tree that never had a mark lacks the property, and the result is then an invalid index.
QPersistentModelIndex highlightedIndex(const QTreeWidget *tree)
{
    return tree->property(DropHighlightProperty).value<QPersistentModelIndex>();
}

// Paints the drop mark under the item: a light fill framed by a dashed line, which the
// selection's own colour does not hide.
class DropHighlightDelegate : public PlainNameDelegate
{
public:
    explicit DropHighlightDelegate(QTreeWidget *tree) : PlainNameDelegate(tree), m_tree(tree) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPersistentModelIndex marked = highlightedIndex(m_tree);
        if (marked.isValid() && marked == index) {
            painter->save();
            painter->fillRect(option.rect, QColor(0xcc, 0xe4, 0xff));
            painter->setPen(QPen(QColor(0x1a, 0x5f, 0xb4), 1, Qt::DashLine));
            // An outline one pixel wide reaches one pixel past its rectangle at the right and
            // bottom. For a row of 100 by 20 the rectangle is cut to 99 by 19, so the frame stays
            // within the area that gets repainted.
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
        // The item is painted over the mark, so its text and icon stay readable.
        PlainNameDelegate::paint(painter, option, index);
    }

private:
    QTreeWidget *m_tree;
};

} // namespace

QStringList TreeImageKeys()
{
    return {QStringLiteral("Sclosed"), QStringLiteral("Sopen"),   QStringLiteral("leaf"),
            QStringLiteral("open"),    QStringLiteral("closed"),  QStringLiteral("Copen"),
            QStringLiteral("ShrClosed"), QStringLiteral("ShrOpen"), QStringLiteral("lt")};
}

QIcon TreeIcon(const QString &key)
{
    return icons().value(key);
}

void SetNodeImage(QTreeWidgetItem *node, const QString &key)
{
    if (!node)
        return;
    // An empty key stores an invalid value, and the lookup below then yields a null icon, which
    // clears the picture.
    node->setData(0, NodeImageRole, key.isEmpty() ? QVariant() : QVariant(key));
    node->setIcon(0, TreeIcon(key));
}

QString NodeImage(const QTreeWidgetItem *node)
{
    return node ? node->data(0, NodeImageRole).toString() : QString();
}

void SetDropHighlight(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!tree)
        return;
    // The delegate is installed at the first call for a tree and replaces whichever one the tree
    // had. Later calls find it by its type and keep it.
    if (!dynamic_cast<DropHighlightDelegate *>(tree->itemDelegate()))
        tree->setItemDelegate(new DropHighlightDelegate(tree));
    // Read before the property is overwritten, since the old row must be repainted as well to lose
    // its frame.
    const QPersistentModelIndex before = highlightedIndex(tree);
    QPersistentModelIndex now;
    // A null node, or one that belongs to another tree, leaves the index invalid, and this removes
    // the mark.
    if (node && node->treeWidget() == tree)
        now = QPersistentModelIndex(tree->indexFromItem(node));
    tree->setProperty(DropHighlightProperty, QVariant::fromValue(now));
    if (before.isValid())
        tree->viewport()->update(tree->visualRect(before));
    if (now.isValid())
        tree->viewport()->update(tree->visualRect(now));
}

QTreeWidgetItem *DropHighlight(const QTreeWidget *tree)
{
    if (!tree)
        return nullptr;
    // The model invalidates a persistent index when its row is removed, so a deleted node gives
    // nullptr here, not a dangling pointer.
    const QPersistentModelIndex marked = highlightedIndex(tree);
    return marked.isValid() ? tree->itemFromIndex(marked) : nullptr;
}
