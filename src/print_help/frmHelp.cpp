/*
 * Shows help topics in a dialog, with a tree of chapters and pages for topics that have one. The
 * constructor builds the controls, then ShowHelpTopic opens the table cursor, fills the tree and
 * shows the topic's text. Clicks, Enter and the arrow keys in the tree all lead to showNode, which
 * stores the choice in the global HelpTopicNo and seeks the same cursor again. Closing, Escape and
 * destruction all reach unload, which does its work once: it lowers the count of viewers, releases
 * the cursor and puts the global DialogOpen back to the value saved at construction.
 */
#include "print_help/frmHelp.h"
#include "platform/forms/ItemViewEnter.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/db/Recordset.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int TagRole = Qt::UserRole;
// Holds the key of the image as text, because a QIcon cannot tell which picture it was made from;
// nodeImage reads it back.
constexpr int ImageRole = Qt::UserRole + 1;

// Design size of the window's inner area, and the smallest it may become, in twips.
constexpr qint32 DesignWidth = 12000;
constexpr qint32 DesignHeight = 8000;
constexpr qint32 MinimumWidth = 7200;
constexpr qint32 MinimumHeight = 4500;

// Returned by reference so that the constructor and unload change the same counter. The main
// window's help items are switched back when it reaches zero.
int &loadedViewers()
{
    static int count = 0;
    return count;
}

// The window's image list: a page, a closed book and an open book, drawn here.
QHash<QString, QIcon> helpImages()
{
    const auto canvas = [] {
        QPixmap pixmap(16, 16);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        return pixmap;
    };
    QHash<QString, QIcon> images;

    QPixmap leaf = canvas();
    {
        // The inner block ends the painter before the finished pixmap is copied into an icon; the
        // two images below keep the same order.
        QPainter p(&leaf);
        p.setPen(QColor(90, 90, 90));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
        p.setPen(QColor(70, 110, 190));
        for (int y = 6; y <= 12; y += 2)
            p.drawLine(5, y, 11, y);
    }
    images.insert(QStringLiteral("leaf"), QIcon(leaf));

    QPixmap closed = canvas();
    {
        QPainter p(&closed);
        p.setPen(QColor(40, 60, 120));
        p.setBrush(QColor(60, 100, 190));
        p.drawRect(3, 1, 10, 13);
        p.setBrush(QColor(235, 230, 210));
        p.drawRect(4, 13, 9, 1);
        p.setPen(QColor(230, 200, 90));
        p.drawLine(5, 4, 11, 4);
    }
    images.insert(QStringLiteral("closed"), QIcon(closed));

    QPixmap open = canvas();
    {
        QPainter p(&open);
        p.setPen(QColor(40, 60, 120));
        p.setBrush(QColor(60, 100, 190));
        p.drawPolygon(QPolygon({QPoint(0, 4), QPoint(8, 6), QPoint(15, 4), QPoint(15, 14), QPoint(8, 15), QPoint(0, 14)}));
        p.setPen(QColor(120, 120, 120));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(1, 3), QPoint(7, 4), QPoint(7, 13), QPoint(1, 12)}));
        p.drawPolygon(QPolygon({QPoint(8, 4), QPoint(14, 3), QPoint(14, 12), QPoint(8, 13)}));
        p.setPen(QColor(70, 110, 190));
        p.drawLine(2, 6, 6, 7);
        p.drawLine(2, 8, 6, 9);
        p.drawLine(9, 7, 13, 6);
        p.drawLine(9, 9, 13, 8);
    }
    images.insert(QStringLiteral("open"), QIcon(open));
    return images;
}

// The tree's titles wrapped over as many lines as the tree's width leaves them, so that every
// title reads whole without scrolling sideways: a row is as high as its title needs in the room
// left after the node's indent and image.
class WrappedTitles : public QStyledItemDelegate
{
public:
    explicit WrappedTitles(QTreeView *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // One indentation goes to the root's decoration and one to each ancestor. A page under a
        // chapter under the root loses three, so a viewport of 200 pixels with an indentation of
        // 20 leaves 140.
        int depth = m_tree->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        const int width = std::max(1, m_tree->viewport()->width() - depth * m_tree->indentation());
        // The height of 1 << 20 is just large enough not to limit the text, so that the width
        // alone decides where lines break.
        opt.rect = QRect(0, 0, width, 1 << 20);
        opt.features |= QStyleOptionViewItem::WrapText;
        const QStyle *style = m_tree->style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_tree);
        // The style keeps a margin inside the text's rectangle on each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tree) + 1;
        const int room = std::max(1, text.width() - 2 * margin);
        const QRect needed = opt.fontMetrics.boundingRect(QRect(0, 0, room, 1 << 20),
                                                          Qt::TextWordWrap | Qt::AlignLeft, opt.text);
        const int plain = QStyledItemDelegate::sizeHint(option, index).height();
        const int oneLine = opt.fontMetrics.height();
        // Exchanges one line's height for that of the wrapped text and keeps the padding: a plain
        // row of 20, a line of 16 and a text of 48 give 52. The result does not fall below the
        // plain row.
        return QSize(width, std::max(plain, plain - oneLine + needed.height()));
    }

private:
    // The tree is also the delegate's parent and deletes it, so this pointer stays good for the
    // delegate's lifetime.
    QTreeView *m_tree;
};

// The main window's help items: the guide's Window item enabled while the guide is open, the
// Help menu's items that open it disabled. Nothing without a main window (the screen saver).
void switchMainHelpItems(bool guideOpen)
{
    const MainWindow *main = TheMainWindow();
    if (!main)
        return;
    main->menuItem(MainWindow::Item::GuideWindow)->setEnabled(guideOpen);
    main->menuItem(MainWindow::Item::GuideHelp)->setEnabled(!guideOpen);
    main->menuItem(MainWindow::Item::FeatureHelp)->setEnabled(!guideOpen);
}

} // namespace

frmHelp::frmHelp(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    // Must be saved before ShowHelpTopic sets DialogOpen to true; otherwise unload would put back
    // true whatever the value was before.
    m_dialogOpenBefore = DialogOpen;
    ++loadedViewers();
    buildControls();
    RunGuarded(this, [this] { ShowHelpTopic(); });
    // Comes after ShowHelpTopic, which decides whether the tree is shown and so which layout
    // applies.
    Form_Resize();
}

frmHelp::~frmHelp()
{
    // Does nothing if closing the window has already run it, which is why DialogOpen is set again
    // separately below.
    unload();
    // A modal viewer is released after the modal run has put DialogOpen back as it found it,
    // which was after this window's Load: the Unload's value stands.
    DialogOpen = m_dialogOpenBefore;
}

int frmHelp::loadedCount()
{
    return loadedViewers();
}

void frmHelp::buildControls()
{
    setWindowTitle(QStringLiteral("Help"));
    setSizeGripEnabled(true);
    resize(twipsToPixels(QSize(DesignWidth, DesignHeight)));
    setMinimumSize(twipsToPixels(QSize(MinimumWidth, MinimumHeight)));
    m_images = helpImages();

    m_tvHelp = Named(new QTreeWidget(this), "tvHelp");
    m_tvHelp->setHeaderHidden(true);
    m_tvHelp->setColumnCount(1);
    m_tvHelp->setRootIsDecorated(true);
    // Titles are read whole: the column is the tree's width, and a title wider than that goes
    // on over more lines.
    m_tvHelp->header()->setStretchLastSection(true);
    m_tvHelp->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tvHelp->setTextElideMode(Qt::ElideNone);
    m_tvHelp->setWordWrap(true);
    m_tvHelp->setUniformRowHeights(false);
    m_tvHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tvHelp->setItemDelegate(new WrappedTitles(m_tvHelp));
    m_tvHelp->viewport()->installEventFilter(this);
    SetTwipGeometry(m_tvHelp, TwipRect{60, 60, 2900, 6800});

    m_txtHelp = Named(new OwnTextEdit(this), "txtHelp");
    m_txtHelp->setReadOnly(true);
    // QTextEdit has no signal for a click, and its mouse events go to the viewport, so eventFilter
    // watches that.
    m_txtHelp->viewport()->installEventFilter(this);
    SetTwipGeometry(m_txtHelp, TwipRect{3080, 60, 8680, 6800});

    m_cmdGuide = Named(new QPushButton(QStringLiteral("User Guide"), this), "cmdGuide");
    SetTwipGeometry(m_cmdGuide, TwipRect{60, 6980, 1215, 375});
    m_cmdGuide->hide();
    m_cmdPrint = Named(new QPushButton(QStringLiteral("Print"), this), "cmdPrint");
    SetTwipGeometry(m_cmdPrint, TwipRect{9210, 6980, 1215, 375});
    m_cmdExit = Named(new QPushButton(QStringLiteral("Exit"), this), "cmdExit");
    SetTwipGeometry(m_cmdExit, TwipRect{10605, 6980, 1215, 375});
    // Push buttons in a QDialog start as autoDefault, and one with the focus would take Enter for
    // itself. With this off, Enter on Print or User Guide falls to Exit, the default button.
    for (QPushButton *button : {m_cmdGuide, m_cmdPrint, m_cmdExit})
        button->setAutoDefault(false);
    m_cmdExit->setDefault(true);

    connect(m_cmdGuide, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdGuide_Click(); }); });
    connect(m_cmdPrint, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdPrint_Click(); }); });
    connect(m_cmdExit, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdExit_Click(); }); });
    connect(m_tvHelp, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) {
        RunGuarded(this, [this, node] { tvHelp_NodeClick(node); });
    });
    // Enter opens the chapter as a click does; the arrows show each chapter they reach, the
    // keys staying in the tree.
    OpenItemsOnEnter(m_tvHelp);
    connect(m_tvHelp, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *node) {
        RunGuarded(this, [this, node] { tvHelp_NodeClick(node); });
    });
    // node is null when the tree is emptied. The focus test leaves out changes made while the user
    // is elsewhere, and the mouse test leaves a press to itemClicked, which would otherwise show
    // the same page a second time.
    connect(m_tvHelp, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (node && m_tvHelp->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton)
            RunGuarded(this, [this, node] { showNode(node); });
    });
    connect(m_tvHelp, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) { tvHelp_Expand(node); });
    connect(m_tvHelp, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) { tvHelp_Collapse(node); });
}

// Closes the earlier cursor first, as ShowHelpTopic may run again from cmdGuide_Click. Without a
// help database m_help stays empty, and buildTree and showTopic test for that.
void frmHelp::openCursor()
{
    if (m_help) {
        m_help->close();
        m_help.reset();
    }
    if (!AlbumView.DbHelp)
        return;
    std::shared_ptr<Recordset> help = AlbumView.DbHelp->openTable(QStringLiteral("Help"));
    help->setIndex(QStringLiteral("Help"));
    m_help = std::move(help);
}

void frmHelp::ShowHelpTopic()
{
    DialogOpen = true;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_cmdGuide->hide();
    openCursor();
    if (!HelpTopicHasTree(HelpTopicNo)) {
        m_tvHelp->hide();
        m_treeShown = false;
        m_cmdGuide->show();
    } else {
        if (!PickerMode)
            switchMainHelpItems(true);
        buildTree();
    }
    // Has to follow buildTree, which leaves the shared cursor at the end of the table; showTopic
    // seeks the topic's row anew.
    showTopic(HelpTopicNo);
}

// Makes nodes from the row of HelpTopicNo to the end of the table in one pass, so it relies on a
// parent's row coming before those of its children. For the rows root, page, chapter, page the
// first page hangs under the root and the second under the chapter. If the topic has no row, the
// tree stays empty.
void frmHelp::buildTree()
{
    m_tvHelp->clear();
    if (!m_help)
        return;
    m_help->seek(SeekOp::Eq, {HelpTopicNo});
    if (m_help->noMatch())
        return;
    QTreeWidgetItem *root = nullptr;
    QTreeWidgetItem *chapter = nullptr;
    for (; !m_help->eof(); m_help->moveNext()) {
        const qint16 number = qint16(m_help->field(QStringLiteral("HelpNo")).toInt());
        const QString title = m_help->field(QStringLiteral("HelpTopic")).toString();
        const HelpNodeKind kind = HelpNodeKindOf(number);
        // Pages before the guide's first chapter hang under its root.
        QTreeWidgetItem *parent = kind == HelpNodeKind::Page && chapter ? chapter : root;
        if (kind == HelpNodeKind::Root)
            parent = nullptr;
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tvHelp);
        node->setText(0, title);
        node->setData(0, TagRole, HelpNodeTag(number));
        switch (kind) {
        case HelpNodeKind::Root:
            root = node;
            setNodeImage(node, QStringLiteral("open"));
            break;
        case HelpNodeKind::Chapter:
            chapter = node;
            setNodeImage(node, QStringLiteral("closed"));
            break;
        case HelpNodeKind::Page:
            setNodeImage(node, QStringLiteral("leaf"));
            break;
        }
    }
    // Opens the first level, so the chapters are in view while their pages stay folded.
    if (root)
        root->setExpanded(true);
}

// Moves the shared cursor to the topic and fills caption and text from that row. Without a cursor
// the reason in HelpUnusable is shown, or an empty page if there is no reason.
void frmHelp::showTopic(qint16 topic)
{
    if (m_help)
        m_help->seek(SeekOp::Eq, {topic});
    if (!m_help && !AlbumView.HelpUnusable.isEmpty()) {
        // No help database to read (missing or damaged): the page says so.
        setWindowTitle(QStringLiteral("Help"));
        m_txtHelp->setPlainText(QStringLiteral("The help cannot be shown: %1").arg(AlbumView.HelpUnusable));
        return;
    }
    if (!m_help || m_help->noMatch()) {
        // A topic without a row shows an empty page.
        setWindowTitle(QStringLiteral("Help"));
        m_txtHelp->clear();
        return;
    }
    setWindowTitle(PlainTitle(QStringLiteral("Help - ") + m_help->field(QStringLiteral("HelpTopic")).toString()));
    const QString text = m_help->field(QStringLiteral("HelpText")).toString();
    // Plain text must not go through setHtml, which would run its lines together.
    if (Qt::mightBeRichText(text))
        m_txtHelp->setHtml(text);
    else
        m_txtHelp->setPlainText(text);
}

// Sets key and icon together so that nodeImage agrees with what the tree draws.
void frmHelp::setNodeImage(QTreeWidgetItem *node, const QString &key)
{
    node->setData(0, ImageRole, key);
    node->setIcon(0, m_images.value(key));
}

QString frmHelp::nodeImage(const QTreeWidgetItem *node)
{
    return node->data(0, ImageRole).toString();
}

// Changes images, not the tree's state: a branch that is expanded stays expanded.
void frmHelp::CloseHelpFolders()
{
    QTreeWidgetItemIterator it(m_tvHelp);
    if (*it)
        ++it; // the root keeps its image
    for (; *it; ++it) {
        if (HelpTagFollowsPage((*it)->data(0, TagRole).toString()))
            setNodeImage(*it, QStringLiteral("closed"));
    }
}

// Used for a click and for Enter: the focus moves to the text so that the keys scroll it. The
// arrow keys call showNode directly and stay in the tree.
void frmHelp::tvHelp_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    showNode(node);
    m_txtHelp->setFocus();
}

void frmHelp::showNode(QTreeWidgetItem *node)
{
    // Closing comes first; done after the image is set below, it would close the chosen node
    // again.
    CloseHelpFolders();
    setCursor(Qt::WaitCursor);
    const QString tag = node->data(0, TagRole).toString();
    if (HelpTagFollowsPage(tag))
        setNodeImage(node, QStringLiteral("open"));
    // The global is kept in step because Form_Resize passes it to the layout.
    HelpTopicNo = HelpTopicOfTag(tag);
    showTopic(HelpTopicNo);
    unsetCursor();
}

void frmHelp::tvHelp_Expand(QTreeWidgetItem *node)
{
    // Nodes whose tag does not begin with B keep their image when expanded or collapsed.
    if (node->data(0, TagRole).toString().startsWith(QLatin1Char('B')))
        setNodeImage(node, QStringLiteral("open"));
}

void frmHelp::tvHelp_Collapse(QTreeWidgetItem *node)
{
    if (node->data(0, TagRole).toString().startsWith(QLatin1Char('B')))
        setNodeImage(node, QStringLiteral("closed"));
}

void frmHelp::txtHelp_Click()
{
    m_cmdExit->setFocus();
}

void frmHelp::cmdGuide_Click()
{
    // The topic and m_treeShown are set before Form_Resize, which reads both. ShowHelpTopic clears
    // m_treeShown for a topic without a tree but does not set it, so that happens here.
    HelpTopicNo = 190;
    m_tvHelp->show();
    m_treeShown = true;
    Form_Resize();
    ShowHelpTopic();
}

void frmHelp::cmdPrint_Click()
{
    PrinterDevice &printer = Printer();
    try {
        printer.setScaleMode(1);
        const QImage picture = grab().toImage();
        // The window's pixels at the screen's twips per pixel, made smaller to fit the page.
        const double twipsPerPixel = TwipsPerPixel > 0 ? TwipsPerPixel : 15.0;
        double width = picture.width() * twipsPerPixel;
        double height = picture.height() * twipsPerPixel;
        // The 1.0 keeps a small window from being enlarged. 800 × 600 pixels at 15 twips make
        // 12000 × 9000; on a page 10800 wide and 15000 high fit is 0.9, and the picture prints at
        // 10800 × 8100.
        const double fit = std::min({1.0, printer.scaleWidth() / width, printer.scaleHeight() / height});
        printer.paintPicture(picture, 0, 0, width * fit, height * fit);
        printer.endDoc();
        printer.finishRun();
    } catch (const PrinterError &) {
        // Drops the unfinished document before the message waits for the user.
        printer.killDoc();
        SystemMsgBox(QStringLiteral("There may be problem in your printer or printer settings, please check"),
                     QCoreApplication::applicationName(), 1, this);
    }
}

void frmHelp::cmdExit_Click()
{
    close();
}

void frmHelp::Form_Resize()
{
    if (isMinimized())
        return;
    HelpLayoutInput in;
    in.Width = pixelsToTwips(width());
    in.Height = pixelsToTwips(height());
    in.TreeVisible = m_treeShown;
    in.Topic = HelpTopicNo;
    // The widths and heights of the controls go in as they are now; the buttons are afterwards
    // moved but not resized.
    in.TreeWidth = pixelsToTwips(m_tvHelp->width());
    in.ExitWidth = pixelsToTwips(m_cmdExit->width());
    in.ExitHeight = pixelsToTwips(m_cmdExit->height());
    in.PrintWidth = pixelsToTwips(m_cmdPrint->width());
    const HelpLayout layout = ComputeHelpLayout(in);
    SetTwipGeometry(m_tvHelp, layout.Tree);
    SetTwipGeometry(m_txtHelp, layout.Text);
    m_cmdExit->move(twipsToPixels(QPoint(layout.ExitLeft, layout.ButtonTop)));
    m_cmdPrint->move(twipsToPixels(QPoint(layout.PrintLeft, layout.ButtonTop)));
    m_cmdGuide->move(m_cmdGuide->x(), twipsToPixels(layout.ButtonTop));
    m_txtHelp->setFocus();
}

void frmHelp::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

// Watches the two viewports. The tree's new layout is queued so that it runs after the resize has
// been handled, when the title delegate reads the new width.
bool frmHelp::eventFilter(QObject *watched, QEvent *event)
{
    // A tree of another width wraps its titles anew.
    if (watched == m_tvHelp->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(m_tvHelp, &QTreeWidget::doItemsLayout, Qt::QueuedConnection);
    if (watched == m_txtHelp->viewport()
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick))
        txtHelp_Click();
    // Both events still go on to their widget, so selecting text with the mouse keeps working.
    return QDialog::eventFilter(watched, event);
}

// Escape reaches this without a closeEvent, so unload is called here too. deleteLater waits for
// the event loop, so the object outlives the handlers now running.
void frmHelp::done(int result)
{
    QDialog::done(result);
    unload();
    // Escape only hides a dialog: a modeless viewer goes as if closed.
    if (testAttribute(Qt::WA_DeleteOnClose) && !isModal())
        deleteLater();
}

void frmHelp::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // A close that was refused leaves the viewer loaded, with its cursor and its place in the
    // count.
    if (event->isAccepted())
        unload();
}

void frmHelp::unload()
{
    // One close can come here twice, since QDialog's closeEvent rejects a visible dialog and so
    // runs done; a second pass would lower the count again.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Lowered before the test below, so that zero means no other viewer is left.
    --loadedViewers();
    // Another viewer still open (the guide beside a dialog's help) keeps the items as they are.
    if (!ScreenSaverRun && loadedViewers() == 0)
        switchMainHelpItems(false);
    if (m_help) {
        m_help->close();
        m_help.reset();
    }
    // False, unless the viewer was opened over a dialog that is still open.
    DialogOpen = m_dialogOpenBefore;
}
