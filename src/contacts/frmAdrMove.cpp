/*
 * Lets the user pick an address folder, and then either moves one contact into it or makes it the
 * folder the address book shows. The constructor settles which of the two, the first activation or
 * showing fills the folder box, and OK hands the choice to MoveAdrOrOpenFolder. A move goes to the
 * database and is reported to the owner by a posted command; opening only sets the text of the
 * owner's folder box. The contact is taken from the global AdrNode when OK is pressed, not when
 * the chooser opens.
 */
#include "contacts/frmAdrMove.h"
#include "contacts/frmAddress.h"

#include "data/AccessAdr.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/db/Recordset.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "platform/forms/PlainText.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

const QString AllFolders = QStringLiteral("All");

} // namespace

// The interval of the owner's command timer is read here as a command number, not as a time, so
// the chooser must be built while that command still stands in it. Without an owner it comes up in
// open mode and is not placed.
frmAdrMove::frmAdrMove(frmAddress *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_owner(owner)
{
    setObjectName(QStringLiteral("frmAdrMove"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(twipsToPixels(QSize(WidthTwips, HeightTwips)));

    m_label1 = new PlainLabel(QStringLiteral("Please choose the address folder:"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    Place(m_label1, 240, 180, 4140, 270);
    m_cobFolder = new QComboBox(this);
    m_cobFolder->setObjectName(QStringLiteral("cobFolder"));
    m_cobFolder->setEditable(true);
    m_cobFolder->setInsertPolicy(QComboBox::NoInsert);
    Place(m_cobFolder, 240, 540, 4140, 330);
    m_cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 1080, 1080, 1320, 360);
    m_cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Place(m_cmdCancel, 2580, 1080, 1320, 360);
    connect(m_cmdOK, &QPushButton::clicked, this, Guarded(this, [this] { MoveAdrOrOpenFolder(); }));
    connect(m_cmdCancel, &QPushButton::clicked, this, Guarded(this, [this] { cmdCancel_Click(); }));
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });

    // Load: the mode by the owner's command timer, then caption and place.
    m_moveMode = m_owner && m_owner->commandTimer()->interval() == AcMoveAddress;
    setWindowTitle(m_moveMode ? QStringLiteral("Move to Another Address Folder") : QStringLiteral("Open Address Folder"));
    if (m_owner) {
        const QRect frame = m_owner->frameGeometry();
        const qint32 left = pixelsToTwips(frame.left()) + 240;
        // The chooser lies half the owner's height below its top when moving, else 1000 twips
        // below it: for an owner at 1500 that is 6000 high, this gives 4500 or 2500.
        const qint32 top = pixelsToTwips(frame.top())
                           + (m_moveMode ? pixelsToTwips(frame.height()) / 2 : 1000);
        move(twipsToPixels(QPoint(left, top)));
    }
    m_adrMoveFirstShow = true;
}

void frmAdrMove::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first activation fills the list; a platform that activates late still finds it full.
    if (m_adrMoveFirstShow)
        RunGuarded(this, [this] { Form_Activate(); });
}

QString frmAdrMove::ownerFolder() const
{
    return m_owner ? m_owner->folderBox()->currentText() : QString();
}

// Fills the folder box once. The flag falls only after a successful read, so after a failed one
// the next showing tries again.
void frmAdrMove::Form_Activate()
{
    if (!m_adrMoveFirstShow)
        return;
    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr folders;
    OpenFolderNames(ErrNo, folders, ErrMsg);
    if (ErrNo != 0) {
        // The chooser closes without a word when the folders cannot be read.
        reject();
        return;
    }
    m_cobFolder->clear();
    for (; folders && !folders->eof(); folders->moveNext()) {
        const QVariant name = folders->field(QStringLiteral("FolderName"));
        m_cobFolder->addItem(name.isNull() ? QString() : name.toString());
    }
    folders.reset();
    m_cobFolder->setCurrentIndex(-1);
    // The box starts on the owner's folder; OK without another choice then finds both names equal
    // and changes nothing.
    m_cobFolder->setEditText(ownerFolder());
    m_adrMoveFirstShow = false;
}

void frmAdrMove::cmdCancel_Click()
{
    reject();
}

void frmAdrMove::MoveAdrOrOpenFolder()
{
    if (!SelectComboItem(m_cobFolder, QStringLiteral("Address Folder"), this))
        return;
    const QString chosen = m_cobFolder->currentText().trimmed();
    const QString shown = ownerFolder().trimmed();
    // Folder names compare without regard to case, as the engine compares them.
    if (chosen.compare(shown, Qt::CaseInsensitive) == 0)
        return;
    if (m_moveMode) {
        // The tag of a contact's leaf is U and its key: U17 gives 17. With no node, or one that is
        // not a contact, there is nothing to move and the chooser closes.
        const QString tag = AdrNode ? NodeTag(AdrNode) : QString();
        if (!tag.startsWith(QLatin1Char('U'))) {
            reject();
            return;
        }
        const qint32 adrID = tag.mid(1).toInt();
        // In the view of all folders the contact leaves its own folder.
        QString from = shown;
        const bool allShown = shown == AllFolders;
        if (allShown) {
            qint16 ErrNo = 0;
            QString ErrMsg;
            RecordsetPtr row;
            // All is a view and not the folder the contact lies in, so that folder is read from
            // the contact's row. A failed read leaves the chooser open, a row that is gone closes
            // it.
            OpenSQLRecordset(ErrNo, QStringLiteral("SELECT FolderName FROM Address WHERE AdrID = ?"), row, ErrMsg,
                             {adrID});
            if (ErrNo != 0) {
                SystemMsgBox(ErrMsg, windowTitle(), 1, this);
                return;
            }
            if (!row || row->eof()) {
                reject();
                return;
            }
            const QVariant own = row->field(0);
            from = own.isNull() ? QString() : own.toString();
            if (chosen.compare(from.trimmed(), Qt::CaseInsensitive) == 0)
                return;
        }
        if (const StepResult moved = MoveAddressToFolder(adrID, from, chosen); moved.failed()) {
            SystemMsgBox(moved.message(), windowTitle(), 1, this);
        } else {
            // The folder saved is the one the address book shows, not the one chosen, and it is
            // saved only after the move has succeeded.
            SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), ownerFolder());
            // The view of all folders still lists the contact: its leaf stays.
            if (!allShown)
                PostAdrCommand(AcRemoveLeaf, m_owner);
        }
    } else if (m_owner) {
        m_owner->folderBox()->setEditText(chosen);
    }
    accept();
}
