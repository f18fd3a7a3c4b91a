#pragma once

// The explorer dialog: the album trees outside the album page window, in four modes chosen by
// the globals its opener sets before making it: Open (choose a level, style, order and notes
// and open the choice in the album page), Explorer (the trees alone), Picker (return a choice
// in PickPos) and the attach-picture picker (a picture becomes the cover of the page's sound
// file). It hosts ExplorerTrees. It links into the screen-saver program too, so it reaches other
// windows only by name or through hooks.

#include "data/Commands.h"
#include "runtime/CommandWindow.h"
#include "platform/base/Units.h"
#include "tree/AlbumTreeView.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class FormTimer;
class ImageView;
class MediaView;
class PlainImage;

// The places Resize gives the controls, in twips, for a form of width x height twips (the
// minimum applied first). Widget-free, so the rules are tested by tables.
struct SelectLayout
{
    qint32 Width = 0;
    qint32 Height = 0;
    TwipRect LeftTree;
    TwipRect RightTree;
    TwipRect Shape;
    qint32 FrameTop = 0;
    qint32 ButtonLeft = 0;
    qint32 EnlargeTop = 0;
    qint32 HelpTop = 0;
    qint32 CancelTop = 0;
    qint32 OkTop = 0;
    qint32 CellLeft = 0;
    qint32 CellTop = 0;
};
// framesRight: where the option boxes below the left tree end; the preview and the buttons
// keep to their right (the boxes widen when their texts need it), the form growing to hold them.
SelectLayout ComputeSelectLayout(qint32 width, qint32 height, qint32 framesRight = 0);

// The drag data of a node dragged from an explorer tree: the tree's index as text.
inline constexpr char ExplorerNodeMime[] = "application/x-mnemora-explorer-node";

class frmSelect : public QDialog, public CommandWindow, public AlbumTreeHandler
{
    Q_OBJECT

public:
    // The form's Load.
    explicit frmSelect(QWidget *parent = nullptr);
    ~frmSelect() override;

    // Handlers; the real events call them, tests may too.
    void Form_Activate();
    void Form_Resize();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdEnlarge_Click();
    void cmdHelp_Click();
    void cobNo_Click();
    void Image1_DblClick();
    // Ticks the level option of SelNodeKey's level; "C" enables nothing more.
    void SetSelection();

    FormTimer *commandTimer() const override { return m_timer1; }
    // An explorer command (an ExplorerCommand) for this window, chosen from a tree popup opened
    // in it: it runs at Timer1's next tick on the node the popup was opened on, and replaces one
    // posted before that has not run yet. Each explorer holds its own.
    void postCommand(qint16 code);
    // The command posted and not yet run, CmdNone for none.
    qint16 pendingCommand() const { return m_command; }

    // The events of tree index (0 left, 1 right). x and y are twips within the tree.
    void tvPhoto_NodeClick(qint16 index, QTreeWidgetItem *node);
    void tvPhoto_Expand(qint16 index, QTreeWidgetItem *node);
    void tvPhoto_Collapse(qint16 index, QTreeWidgetItem *node);
    void tvPhoto_MouseDown(qint16 index, qint16 button, qint16 shift, float x, float y);
    void tvPhoto_KeyDown(qint16 index, qint16 keyCode, qint16 shift);
    // On SelNode(index): remembers its text; cancel refuses the edit.
    void tvPhoto_BeforeLabelEdit(qint16 index, bool &cancel);
    // On SelNode(index): checks and renames; the node shows the new text unless cancel is set.
    void tvPhoto_AfterLabelEdit(qint16 index, bool &cancel, const QString &newText);
    void tvPhoto_OLEStartDrag(qint16 index);
    void tvPhoto_OLECompleteDrag(qint16 index);
    // A drop of a node dragged from the trees: moves a subject to an album or a file to a subject.
    void tvPhoto_OLEDragDrop(qint16 index, float x, float y);
    // A drop of anything else: the system box shows the text of the node under the point.
    void tvPhoto_DragDrop(qint16 index, float x, float y);

    // The trees' events, handed to the handlers above (AlbumTreeHandler). Only Delete reaches
    // the key handler; a drag carries the tree's index (ExplorerNodeMime); the trees take any
    // drop, a node from the trees is moved, anything else named.
    void treeMouseDown(qint16 index, qint16 button, qint16 shift, float x, float y) override;
    void treeKeyDown(qint16 index, int &key, int shift) override;
    void treeNodeClick(qint16 index, QTreeWidgetItem *node) override;
    void treeBeforeLabelEdit(qint16 index, bool &cancel) override;
    void treeAfterLabelEdit(qint16 index, bool &cancel, const QString &text) override;
    QMimeData *treeDragData(qint16 index) override;
    void treeDragEnded(qint16 index) override;
    bool treeTakesDrop(const QMimeData *data) override;
    void treeDrop(qint16 index, const QMimeData *data, QWidget *source, float x, float y) override;

    bool activatePending() const { return m_activatePending; }
    // The form's size in twips (its inner area).
    qint32 widthTwips() const;
    qint32 heightTwips() const;

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Timer1, the explorer's command taker: runs (once) the explorer command posted to this
    // window on the node the popup was opened on. Private: nothing but the window's own timer
    // runs a tree command.
    void RunExplorerCommand();
    void buildControls();
    void Form_Unload();
    bool writeCoverPicture();
    void openInAlbumView(const QString &level, qint32 locatedAlbumID, qint32 locatedSubjectID);
    void setLevelOption(QRadioButton *option);

    bool m_activatePending = true;
    qint16 m_command = CmdNone; // the command posted and not yet run
    bool m_unloaded = false;
    bool m_inResize = false;

    void connectTreeEvents(qint16 index);

    QString m_oldLabel; // OldLabel: the node's text when its label edit started
    AlbumTreeView *m_tree[2] = {nullptr, nullptr};
    QFrame *m_shape = nullptr;
    ImageView *m_image1 = nullptr;
    PlainImage *m_image2 = nullptr;
    MediaView *m_mp1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QGroupBox *m_frame2 = nullptr;
    QComboBox *m_cobNo = nullptr;
    QComboBox *m_cobSeq = nullptr;
    QCheckBox *m_chkPicNote = nullptr;
    QRadioButton *m_optCollection = nullptr;
    QRadioButton *m_optAlbum = nullptr;
    QRadioButton *m_optSubject = nullptr;
    QPushButton *m_cmdEnlarge = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdOK = nullptr;
    FormTimer *m_timer1 = nullptr;
};
