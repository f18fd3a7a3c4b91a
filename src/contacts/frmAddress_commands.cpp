// The address book's folder commands: the command channel on Timer1, new folder, rename (by
// the menu and by editing the root's label in the tree), delete, the folder chooser in its two
// modes, the wait for the address importer on Timer2 and the mailing labels.

#include "contacts/frmAddress.h"
#include "contacts/frmAdrMove.h"

#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/OutsideStart.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "tree/SubTreeView.h"
#include "platform/base/ComposedText.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

const QString AllFolders = QStringLiteral("All");
const QString ImporterTitle = QStringLiteral("Import Address");
const QString ImportFolder = QStringLiteral("Outlook Express");
const QString FolderTakenText = QStringLiteral("The new Folder you just entered is already existed ...");

// The tree's own label editor, asking the window whether an edit may start and whether the
// typed text is taken; names are shown as they are stored.
class FolderLabelDelegate : public PlainNameDelegate
{
public:
    FolderLabelDelegate(frmAddress *form, QTreeWidget *tree) : PlainNameDelegate(tree), m_form(form), m_tree(tree) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTreeWidgetItem *node = m_tree->itemFromIndex(index);
        bool start = false;
        RunGuarded(m_form, [&] { start = m_form->tvAddress_BeforeLabelEdit(node); });
        return start ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // A box shown while the text is judged takes the focus from the editor, which would
        // hand the same text in again.
        if (m_judging)
            return;
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            return;
        const QString text = line->text();
        QTreeWidgetItem *node = m_tree->itemFromIndex(index);
        bool taken = false;
        m_judging = true;
        RunGuarded(m_form, [&] { taken = m_form->tvAddress_AfterLabelEdit(node, text); });
        m_judging = false;
        if (taken)
            model->setData(index, text, Qt::EditRole);
    }

private:
    frmAddress *m_form;
    QTreeWidget *m_tree;
    mutable bool m_judging = false;
};

} // namespace

void frmAddress::installFolderCommands()
{
    m_tvAddress->setItemDelegate(new FolderLabelDelegate(this, m_tvAddress));
    m_tvAddress->setEditTriggers(QAbstractItemView::EditKeyPressed);

    auto menu = [this](const char *name, std::function<void()> handler) {
        auto *item = qobject_cast<QAction *>(FindControl(this, QLatin1String(name)));
        OnMenuClick(item, [this, handler = std::move(handler)] { RunGuarded(this, handler); });
    };
    connect(m_cmdNewFolder, &QPushButton::clicked, this, Guarded(this, [this] { NewAdrFolder(); }));
    menu("mfNew", [this] { NewAdrFolder(); });
    menu("mfOpen", [this] { mfOpen_Click(); });
    menu("mfRename", [this] { mfRename_Click(); });
    menu("mfDelete", [this] { PostAdrCommand(AcDeleteFolder, this); });
    menu("mfImport", [this] { mfImport_Click(); });
    menu("mfPrint", [this] { PrintMailingLabels(); });
    menu("mpLabels", [this] { PrintMailingLabels(); });
    menu("emMove", [this] { emMove_Click(); });
    connect(m_timer2, &FormTimer::timeout, this, Guarded(this, [this] { WaitForAdrImport(); }));
}

bool frmAddress::folderListed(const QString &name, const QString &except) const
{
    // Names that differ only in letter case name one folder.
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_cobFolder->count(); ++i) {
        const QString entry = m_cobFolder->itemText(i).trimmed();
        if (!except.isEmpty() && entry.compare(except, Qt::CaseInsensitive) == 0)
            continue;
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---- the command channel ------------------------------------------------------------------

void frmAddress::RunAdrCommand()
{
    const int code = m_timer1->interval();
    m_timer1->setEnabled(false);
    switch (static_cast<AdrCommand>(code)) {
    case AcReload:
        m_adrFirstShow = true;
        Form_Activate();
        break;
    case AcRemoveLeaf:
        cDelete_Click();
        break;
    case AcNewFolder:
        NewAdrFolder();
        break;
    case AcMoveAddress: {
        // Only a contact's leaf of this window can move.
        if (!AdrNode || AdrNode->treeWidget() != m_tvAddress || !NodeTag(AdrNode).startsWith(QLatin1Char('U')))
            break;
        QPointer<frmAdrMove> chooser = new frmAdrMove(this);
        ShowModal(chooser, nullptr);
        delete chooser.data();
        break;
    }
    case AcOpenFolder: {
        const QString old = m_cobFolder->currentText();
        QPointer<frmAdrMove> chooser = new frmAdrMove(this);
        ShowModal(chooser, nullptr);
        delete chooser.data();
        if (m_cobFolder->currentText() != old)
            cobFolder_Click();
        break;
    }
    case AcDeleteFolder: {
        if (ShowMsg(QStringLiteral("Are you sure to this address Folder?"), MsgYesNo, this) != 1)
            break;
        if (const StepResult deleted = DeleteAddressFolder(m_cobFolder->currentText().trimmed()); deleted.failed()) {
            SystemMsgBox(deleted.message(), windowTitle(), 1, this);
            break;
        }
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), AllFolders);
        m_timer1->setEnabled(true);
        break;
    }
    }
    // Idle again with the reload code; a command posted meanwhile (the chooser's leaf removal)
    // keeps its own code and runs next.
    if (!m_timer1->isEnabled() || m_timer1->interval() == code)
        m_timer1->setInterval(AcReload);
}

// ---- new, rename ---------------------------------------------------------------------------

void frmAddress::NewAdrFolder()
{
    const QString name = ComposedText(InputBox(QStringLiteral("Please enter the new Address Folder name: "),
                                               QStringLiteral("Create New Address Folder"), QString(), this)
                                          .trimmed());
    if (name.isEmpty())
        return;
    if (folderListed(name)) {
        ShowMsg(FolderTakenText, MsgOkOnly, this);
        return;
    }
    qint16 ErrNo = 0;
    QString ErrMsg;
    AddFolderName(ErrNo, name, ErrMsg);
    if (ErrNo != 0) {
        ShowMsg(ErrMsg, MsgOkOnly, this);
        return;
    }
    {
        const QSignalBlocker block(m_cobFolder);
        m_cobFolder->addItem(name);
        m_cobFolder->setCurrentIndex(m_cobFolder->count() - 1);
    }
    LoadAdrList();
    cNew_Click();
    ShowMsg(QStringLiteral("The new folder was created. Please continue to add address ..."), MsgOkOnly, this);
}

void frmAddress::mfRename_Click()
{
    if (shownFolder() == AllFolders)
        return;
    const QString name = InputBox(QStringLiteral("Please enter the Address Folder name to be renamed: "),
                                  QStringLiteral("Rename Address Folder"), QString(), this)
                             .trimmed();
    if (name.isEmpty())
        return;
    QTreeWidgetItem *root = m_tvAddress->topLevelItem(0);
    if (!root)
        return;
    AdrNode = root;
    m_oldFolderName = root->text(0);
    if (tvAddress_AfterLabelEdit(root, name))
        root->setText(0, name);
}

bool frmAddress::tvAddress_BeforeLabelEdit(QTreeWidgetItem *node)
{
    if (!node)
        return false;
    AdrNode = node;
    m_oldFolderName = node->text(0).trimmed();
    return NodeTag(node).isEmpty() && !node->parent() && shownFolder() != AllFolders;
}

bool frmAddress::tvAddress_AfterLabelEdit(QTreeWidgetItem *node, const QString &newText)
{
    if (!node || node->parent() || !NodeTag(node).isEmpty())
        return false;
    const QString name = ComposedText(newText.trimmed());
    if (name == AllFolders || name.isEmpty()) {
        ShowMsg(QStringLiteral("The name of the folder cannot be SPACE or 'All'"), MsgOkOnly, this);
        return false;
    }
    const QString old = m_oldFolderName.trimmed();
    if (name == old)
        return true;
    // Another folder of that name (letter case aside) would make two rows of one folder.
    if (folderListed(name, old)) {
        ShowMsg(FolderTakenText, MsgOkOnly, this);
        return false;
    }
    if (const StepResult renamed = RenameAddressFolder(old, name); renamed.failed()) {
        ShowMsg(renamed.message(), MsgOkOnly, this);
        return false;
    }
    {
        const QSignalBlocker block(m_cobFolder);
        for (int i = 0; i < m_cobFolder->count(); ++i) {
            if (m_cobFolder->itemText(i).trimmed() == old) {
                m_cobFolder->setItemText(i, ComposedText(newText));
                m_cobFolder->setCurrentIndex(i);
                break;
            }
        }
        m_cobFolder->setEditText(ComposedText(newText));
    }
    m_oldFolderName = name;
    return true;
}

// ---- open, move ---------------------------------------------------------------------------

void frmAddress::mfOpen_Click()
{
    PostAdrCommand(AcOpenFolder, this);
}

void frmAddress::emMove_Click()
{
    // Only with a contact chosen in this window's tree.
    if (!AdrNode || AdrNode->treeWidget() != m_tvAddress || !NodeTag(AdrNode).startsWith(QLatin1Char('U')))
        return;
    PostAdrCommand(AcMoveAddress, this);
}

// ---- the importer and the labels ---------------------------------------------------------

void frmAddress::mfImport_Click()
{
    if (StartOutsideProgram(QStringLiteral("Kindlist"), ImporterTitle, QStringLiteral("address importer"), this))
        m_timer2->setEnabled(true);
}

void frmAddress::WaitForAdrImport()
{
    if (IsWindowTitleOpen(this, ImporterTitle))
        return;
    m_timer2->setEnabled(false);
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), ImportFolder);
    PostAdrCommand(AcReload, this);
}

void frmAddress::PrintMailingLabels()
{
    const int sort = IsTicked(m_vwSort[2]) ? 2 : IsTicked(m_vwSort[1]) ? 1 : 0;
    // The label printer prints what it finds in the settings: the folder and the search of the
    // list on screen now, not the folder kept when the window last closed.
    HandLabelRun(shownFolder(), sort, m_shownSearch);
    StartOutsideProgram(QStringLiteral("Tagmill"), QString(), QStringLiteral("label printer"), this);
}
