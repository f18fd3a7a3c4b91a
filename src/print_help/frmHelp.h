#pragma once

// The help window of both programs: the topic HelpTopicNo of table Help in the help database,
// its title in the caption and its text in a read-only box; for the user guide (190) a tree of
// the guide's chapters and pages beside it, through which the user moves from page to page.
// It reaches the main window only by the names of its items, so it links into the screen-saver
// program too.

#include "print_help/HelpRules.h"

#include <QDialog>
#include <QHash>
#include <QIcon>

#include <memory>

class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class Recordset;

class frmHelp : public QDialog
{
    Q_OBJECT

public:
    // The form's Load (ShowHelpTopic). A modeless viewer is made with Qt::WA_DeleteOnClose.
    explicit frmHelp(QWidget *parent = nullptr);
    ~frmHelp() override;

    // Viewers loaded now, in this program.
    static int loadedCount();

    // Handlers; the real events call them, tests may too.
    void ShowHelpTopic();
    void CloseHelpFolders();
    void tvHelp_NodeClick(QTreeWidgetItem *node);
    // The chapter or page of node shown, where the keys are left.
    void showNode(QTreeWidgetItem *node);
    void tvHelp_Expand(QTreeWidgetItem *node);
    void tvHelp_Collapse(QTreeWidgetItem *node);
    void txtHelp_Click();
    void cmdGuide_Click();
    void cmdPrint_Click();
    void cmdExit_Click();
    void Form_Resize();

    // A node's image key: "leaf", "open" or "closed" (the tag is the node's Qt::UserRole data).
    static QString nodeImage(const QTreeWidgetItem *node);

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void openCursor();
    void buildTree();
    void showTopic(qint16 topic);
    void setNodeImage(QTreeWidgetItem *node, const QString &key);
    void unload();

    QTreeWidget *m_tvHelp = nullptr;
    QTextEdit *m_txtHelp = nullptr;
    QPushButton *m_cmdGuide = nullptr;
    QPushButton *m_cmdPrint = nullptr;
    QPushButton *m_cmdExit = nullptr;
    QHash<QString, QIcon> m_images;
    std::shared_ptr<Recordset> m_help;
    bool m_treeShown = true;
    bool m_unloaded = false;
    bool m_dialogOpenBefore = false;
};
