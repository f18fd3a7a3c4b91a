/*
 * Asks for the password of a protected album or subject, and sets, changes or removes one.
 * Form_Activate settles the target key and, from the hash found for it, the starting mode; OK
 * leads to CheckAlbumPassword. Checking and hashing run aside with the dialog disabled and go on
 * in callbacks, which write through applyProtection and then bring the run's list in step with
 * UpdatePswdList. The global RetCode carries the result out to ShowPasswordDialog. DialogOpen and
 * the busy pointer are shared with the rest of the program and are put back when the dialog ends.
 */
#include "platform/forms/CutLabel.h"
#include "organise/frmPassword.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumPageModel.h"
#include "data/DataHooks.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/TrimBlanks.h"
#include "platform/forms/PlainText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Goes to UpdatePswdList alone: opening writes nothing to the album, so applyProtection has no use
// for it.
constexpr qint16 ActionOpen = 0;
constexpr int MaxPasswordLength = 15;

void say(const QString &text, QWidget *owner)
{
    SystemMsgBox(text, QCoreApplication::applicationName(), 1, owner);
}


// Whether the album's password rows can be written: not in the screen saver (which opens the
// album read-only), nor in an album opened read-only.
bool albumWritable()
{
    if (ScreenSaverRun || AlbumView.ReadOnlyDB)
        return false;
    try {
        return !PhotoDb().isReadOnly();
    } catch (const DbError &) {
        // A database that cannot answer counts as read-only, so Form_Activate hides the two ticks
        // rather than offer a write.
        return false;
    }
}

// A wrong password typed to remove the protection is said to be wrong, as on opening.
const QString WrongForRemoval = QStringLiteral("The password you entered is wrong: the protection was not removed.");

bool outlineShown()
{
    PhotoPage *page = AlbumPage();
    const QWidget *outline = page ? page->outlineTree(0) : nullptr;
    // isVisible needs the outline's parents to be visible too, so an outline in a hidden window
    // counts as not shown, like a missing page.
    return outline && outline->isVisible();
}


} // namespace

// ---- the password list ----------------------------------------------------------------------

void UpdatePswdList(qint16 action, const NodeKey &key, const QString &password)
{
    AlbumPasswords *list = &RunPasswords();
    if (action == RowAdd) {
        const bool albumLevel = key.Level == QLatin1String("A");
        if (albumLevel) {
            // A password on the album takes the place of each entry the run holds for it, those of
            // its subjects included. The walk starts at the end because removeAt shifts the
            // entries behind it: after a removal at 1, entry 0 is next and has not moved.
            for (int i = list->count() - 1; i >= 0; --i)
                if (list->at(i).AlbumID == key.AlbumID)
                    list->removeAt(i);
        }
        AlbumPassword entry;
        entry.AlbumID = key.AlbumID;
        // SubjectID 0 marks an album-level entry, whatever subject the key names.
        entry.SubjectID = albumLevel ? 0 : key.SubjectID;
        entry.Hash = password;
        // Setting a password does not open what it protects: it is closed from now, and the
        // program's own steps (the next page, auto play, the show) pass it by without asking,
        // as after a cancelled question; a click on it asks.
        entry.RunState = AlbumPassword::Refused;
        list->append(entry);
        DataHooks::PasswordsChanged(true);
        return;
    }
    // Delete, update and open need an existing entry; a key without one leaves the list as it is.
    const int i = list->indexOf(key);
    if (i < 0)
        return;
    if (action == RowDelete) {
        list->removeAt(i);
    } else if (AlbumPassword *entry = list->entryFor(key)) {
        if (action == RowUpdate)
            entry->Hash = password;
        // A changed and an opened entry are both marked Given. Only the change replaces the hash,
        // so the empty password passed with ActionOpen is not stored.
        if (action == RowUpdate || action == ActionOpen)
            entry->RunState = AlbumPassword::Given;
    }
}

// ---- the dialog -----------------------------------------------------------------------------

frmPassword::frmPassword(QWidget *parent, bool prompt)
    : QDialog(parent)
    , m_prompt(prompt)
{
    setObjectName(QStringLiteral("frmPassword"));
    setWindowTitle(QStringLiteral("Password Protection"));
    resize(twipsToPixels(QSize(6240, 3720)));

    m_lblTitle = Named(new CutLabel(this), QStringLiteral("lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    QFont bold = m_lblTitle->font();
    bold.setBold(true);
    m_lblTitle->setFont(bold);
    Place(m_lblTitle, 120, 120, 6000, 300);
    m_lblMsg = Named(new PlainLabel(this), QStringLiteral("lblMsg"));
    m_lblMsg->setWordWrap(true);
    m_lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Place(m_lblMsg, 120, 480, 6000, 1020);

    // Index 0 takes the password to open or remove with, or the new one when setting or changing;
    // index 1 confirms a new one; index 2 takes the old one for a change. CheckAlbumPassword and
    // the tick handlers rely on this order.
    static const char *const captions[3] = {"Password", "Confirmed Password", "Old Password"};
    for (int i = 0; i < 3; ++i) {
        m_lblPswd[i] = Named(new PlainLabel(QLatin1String(captions[i]), this), QStringLiteral("lblPswd_%1").arg(i));
        Place(m_lblPswd[i], 120, 1620 + i * 420, 1920, 300);
        m_txtPswd[i] = Named(new QLineEdit(this), QStringLiteral("txtPswd_%1").arg(i));
        m_txtPswd[i]->setEchoMode(QLineEdit::Password);
        m_txtPswd[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
        // The limit is the same for the three boxes, so a password that could be set can also be
        // typed in full to confirm, open or change it.
        m_txtPswd[i]->setMaxLength(MaxPasswordLength);
        SetTwipGeometry(m_txtPswd[i], TwipRect{2100, 1590 + i * 420, 1800, 345});
    }
    m_chkRemove = Named(new QCheckBox(QStringLiteral("Remove Password"), this), QStringLiteral("chkRemove"));
    Place(m_chkRemove, 4080, 1620, 2040, 300);
    m_chkChange = Named(new QCheckBox(QStringLiteral("Change Password"), this), QStringLiteral("chkChange"));
    Place(m_chkChange, 4080, 2040, 2040, 300);
    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 1680, 3000, 1200, 420);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    Place(m_cmdCancel, 3240, 3000, 1200, 420);
    static const char *const modes[2] = {"Open", "Set"};
    for (int i = 0; i < 2; ++i) {
        // The option buttons stay hidden and only hold the mode that CheckAlbumPassword reads: 0
        // open, 1 set, neither for remove or change.
        m_optPswd[i] = Named(new QRadioButton(QLatin1String(modes[i]), this), QStringLiteral("optPswd_%1").arg(i));
        m_optPswd[i]->setAutoExclusive(false); // both may be deselected
        m_optPswd[i]->hide();
    }
    // At design time only the password box, its label and the two ticks are shown.
    for (int i = 1; i < 3; ++i) {
        m_lblPswd[i]->hide();
        m_txtPswd[i]->hide();
    }

    // toggled also fires when code changes a tick, so a handler runs with false when the other one
    // clears its box.
    connect(m_chkRemove, &QCheckBox::toggled, this,
            [this](bool ticked) { RunGuarded(this, [this, ticked] { chkRemove_Click(ticked); }); });
    connect(m_chkChange, &QCheckBox::toggled, this,
            [this](bool ticked) { RunGuarded(this, [this, ticked] { chkChange_Click(ticked); }); });
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { CheckAlbumPassword(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });

    // Load.
    DialogOpen = true;
    m_firstActivation = true;
    // A cancelled or closed dialog leaves this at 1; only an accepted password or a written change
    // sets 0.
    RetCode = 1;
    // The node the dialog is opened for, as it stands now: the outline may be refilled before
    // the window is activated.
    m_nodeTag = SelNodeKey;
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

// A form deleted without being closed still clears its boxes and puts the shared state back. The
// child widgets are alive here, as the base destructor deletes them later.
frmPassword::~frmPassword()
{
    Form_Unload();
}

// An index that matches neither button, such as -1, clears both. This works only with
// auto-exclusion off, since Qt refuses to clear the checked button of an exclusive group.
void frmPassword::selectMode(int index)
{
    for (int i = 0; i < 2; ++i)
        m_optPswd[i]->setChecked(i == index);
}

// Runs at each activation, but once a run has got to its end, later ones only see to the pointer
// and the window. Coming back from a message box therefore does not undo what the user ticked.
void frmPassword::Form_Activate()
{
    // The busy state is read once, before the dialog turns it off. A later reading would save the
    // dialog's own value, and Form_Unload would put that back.
    if (!m_pointerSaved) {
        m_savedBusy = ScreenBusy();
        m_pointerSaved = true;
    }
    SetScreenBusy(false);
    activateWindow();
    if (!m_firstActivation)
        return;

    StoredName albumName;
    StoredName subjectName;
    const bool show = ScreenSaverRun || SlideFromAlbum;
    if (show)
        setWindowTitle(QStringLiteral("Screen Saver = ") + windowTitle());
    if (m_prompt) {
        // The navigator names the album or subject it asks for in SelNodeKey; the window's
        // current names belong to another file.
        ParseNodeKey(SelNodeKey, m_key);
        m_key.Level = QStringLiteral("S");
        qint16 err = 0;
        QString message;
        GetNodeNames(err, m_key, albumName, subjectName, message);
        if (err != 0) {
            say(message, this);
            return;
        }
    } else if (show) {
        m_key.AlbumID = PickPos.SelAlbumID;
        m_key.SubjectID = PickPos.SelSubjectID;
        m_key.Level = QStringLiteral("S"); // "A" when the entry found is album-level
        albumName = PickPos.AlbumName;
        subjectName = PickPos.SubjectName;
    } else if (!outlineShown() && !ExplorerOpen) {
        // With neither outline nor explorer open, the target is the page's own position, and the
        // current names belong to it.
        m_key.Level = AlbumView.Pos.SelLevel;
        m_key.AlbumID = AlbumView.Pos.SelAlbumID;
        m_key.SubjectID = AlbumView.Pos.SelSubjectID;
        albumName = StoredName(AlbumView.CurAlbumName);
        subjectName = StoredName(AlbumView.CurSubjectName);
    } else {
        // The node last clicked or right-clicked in the outline or the explorer; its own names,
        // as the page may show another album or subject.
        ParseNodeKey(m_nodeTag, m_key);
        albumName = StoredName(AlbumView.CurAlbumName);
        subjectName = StoredName(AlbumView.CurSubjectName);
        if (AlbumView.SearchOn || m_key.Level == QLatin1String("A") || m_key.Level == QLatin1String("S")) {
            qint16 err = 0;
            QString message;
            GetNodeNames(err, m_key, albumName, subjectName, message);
            if (err != 0) {
                say(message, this);
                return;
            }
        }
    }

    m_lblTitle->setText(ShownName(albumName));
    // The level is tested only after this call, which can turn it to "A" for an album-level entry.
    // An empty result means no protection, and that alone chooses the Set mode.
    m_stored = FindAlbumPassword(m_key, m_opened);
    if (m_key.Level == QLatin1String("S"))
        m_lblTitle->setNames(ShownName(albumName), DisplayText(" - "), ShownName(subjectName));
    const QString level = m_key.Level == QLatin1String("A") ? QStringLiteral("ALBUM") : QStringLiteral("SUBJECT");
    const QString breaks = QStringLiteral("\r\n\r\n");
    QString msg;
    if (m_stored.isEmpty()) {
        m_lblPswd[1]->show();
        m_txtPswd[1]->show();
        selectMode(1);
        msg = QStringLiteral("To protect this Album or Subject");
        m_chkRemove->hide();
        m_chkChange->hide();
    } else if (m_opened) {
        msg = QStringLiteral("The Authentication has been done at the ") + level + QStringLiteral(" level. ");
        if (albumWritable())
            msg += breaks + QStringLiteral("You may change or remove the password by checking the box below: ");
        // No password is needed to pass here, so the first box goes; ticking Remove or Change
        // brings it back.
        m_txtPswd[0]->hide();
        m_lblPswd[0]->hide();
        selectMode(0);
    } else {
        msg = QStringLiteral("The protection is at the ") + level + QStringLiteral(" level. ") + breaks
              + QStringLiteral("To Open this Album/Subject");
        selectMode(0);
    }
    // An unprotected target gets "To protect this Album or Subject, please enter the password
    // below:". The text for an opened one is already complete.
    if (!m_opened)
        msg += QStringLiteral(", please enter the password below:");
    // An album that can only be read (the screen saver's, one opened read-only) keeps its
    // passwords: nothing is offered that would fail there.
    if (!albumWritable()) {
        m_chkRemove->hide();
        m_chkChange->hide();
    }
    m_lblMsg->setText(msg);
    m_firstActivation = false;
    if (m_txtPswd[0]->isVisibleTo(this))
        m_txtPswd[0]->setFocus();
}

// Prepares a removal but removes nothing: a password already typed is checked at once so that a
// wrong one is told early, and the protection goes only on OK.
void frmPassword::chkRemove_Click(bool ticked)
{
    if (!ticked)
        return;
    m_txtPswd[0]->show();
    m_lblPswd[0]->show();
    // Clearing this tick runs chkChange_Click(false), which hides the confirm and old password
    // boxes.
    m_chkChange->setChecked(false);
    selectMode(-1);
    const QString removeText = QStringLiteral("To remove the protection, please enter the password ...");
    const QString typed = m_txtPswd[0]->text();
    if (typed.isEmpty()) {
        say(removeText, this);
        m_txtPswd[0]->setFocus();
        return;
    }
    checkAside(typed, [this](bool right) {
        if (!right)
            say(WrongForRemoval, this);
        m_txtPswd[0]->setFocus();
    });
}

void frmPassword::chkChange_Click(bool ticked)
{
    if (!ticked) {
        for (int i = 1; i < 3; ++i) {
            m_txtPswd[i]->hide();
            m_lblPswd[i]->hide();
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_txtPswd[i]->show();
        m_lblPswd[i]->show();
    }
    m_chkRemove->setChecked(false);
    selectMode(-1);
    m_txtPswd[0]->clear();
    m_txtPswd[1]->clear();
    say(QStringLiteral("To change the password, please enter the passwords ..."), this);
    m_txtPswd[0]->setFocus();
}

// Handles OK in the order open, no mode, remove, then set or change; a tick wins over the option
// buttons. checkAside and hashAside finish in their callbacks, so code placed after them cannot
// count on the verdict.
void frmPassword::CheckAlbumPassword()
{
    const QString mandatory = QStringLiteral("The password is a mandatory field ...");
    m_txtPswd[0]->setText(TrimBlanks(m_txtPswd[0]->text()));
    const QString typed = m_txtPswd[0]->text();
    const bool removeTicked = m_chkRemove->isChecked();
    const bool changeTicked = m_chkChange->isChecked();

    if (m_optPswd[0]->isChecked() && !removeTicked && !changeTicked) {
        // Given earlier in the run: there is nothing to check, and RetCode stays 1.
        if (m_opened) {
            accept();
            return;
        }
        if (typed.isEmpty()) {
            say(mandatory, this);
            m_txtPswd[0]->setFocus();
            return;
        }
        if (PasswordHash::hasHashForm(m_stored) && !PasswordHash::isHash(m_stored)) {
            // Never run: a count beyond any the program writes would hold the window for long.
            say(QStringLiteral("The password stored for %1 is damaged and cannot be checked: %1 stays closed.")
                    .arg(m_lblTitle->text()),
                this);
            m_txtPswd[0]->clear();
            reject();
            return;
        }
        checkAside(typed, [this](bool right) {
            if (!right) {
                say(QStringLiteral("The password you entered is invalid ..."), this);
                m_txtPswd[0]->clear();
                m_txtPswd[0]->setFocus();
                return;
            }
            // The entry is marked before the dialog closes, so a caller that gets 0 finds the
            // target already opened in the run's list.
            UpdatePswdList(ActionOpen, m_key, QString());
            RetCode = 0;
            accept();
        });
        return;
    }

    // Reached, for one, when a tick was set and cleared again: the tick handlers leave no mode
    // behind, so nothing changes and RetCode stays 1.
    if (!m_optPswd[1]->isChecked() && !removeTicked && !changeTicked) {
        accept(); // no mode left
        return;
    }

    qint16 action = RowAdd;
    QString stored; // what goes into the table and the list
    if (removeTicked) {
        if (typed.isEmpty()) {
            say(mandatory, this);
            m_txtPswd[0]->setFocus();
            return;
        }
        // Checked here even if chkRemove_Click has done so: the text can have changed since, and
        // that verdict was told but not kept.
        checkAside(typed, [this](bool right) {
            if (!right) {
                say(WrongForRemoval, this);
                m_txtPswd[0]->setFocus();
                return;
            }
            applyProtection(RowDelete, QString());
        });
        return;
    } else {
        // Trimmed like the first box, or blanks around one of them would make equal passwords
        // differ.
        m_txtPswd[1]->setText(TrimBlanks(m_txtPswd[1]->text()));
        const QString confirmed = m_txtPswd[1]->text();
        if (confirmed.isEmpty() || typed.isEmpty()) {
            say(mandatory, this);
            m_txtPswd[confirmed.isEmpty() ? 1 : 0]->setFocus();
            return;
        }
        if (confirmed != typed) {
            say(QStringLiteral("The password and the confirmed password are not the same ..."), this);
            m_txtPswd[0]->clear();
            m_txtPswd[1]->clear();
            m_txtPswd[0]->setFocus();
            return;
        }
        // The old password is checked before the new one is hashed, so a wrong one costs no
        // hashing and writes nothing. The callback holds its own copy of typed, as this method has
        // returned by then.
        if (changeTicked) {
            checkAside(m_txtPswd[2]->text(), [this, typed](bool right) {
                if (!right) {
                    say(QStringLiteral("The old password you entered is invalid ..."), this);
                    m_txtPswd[2]->setFocus();
                    return;
                }
                hashAside(typed, [this](const QString &hash) { applyProtection(RowUpdate, hash); });
            });
            return;
        }
        hashAside(typed, [this, action](const QString &hash) { applyProtection(action, hash); });
        return;
    }
    applyProtection(action, stored);
}

// Changes the run's list only after the write to the album has worked, so a failed write does not
// set the two apart. A failure is told and closes the dialog with RetCode still 1.
void frmPassword::applyProtection(qint16 action, const QString &stored)
{
    qint16 err = 0;
    QString message;
    SetProtection(err, action, m_key, stored, message);
    if (err != 0) {
        say(message, this);
        accept();
        return;
    }
    UpdatePswdList(action, m_key, stored);
    RetCode = 0;
    accept();
}

// The order in the callback matters: m_checking is cleared first, because done() and closeEvent()
// refuse while it is set and then() may close the dialog; the dialog is enabled next, because a
// disabled box takes no focus.
void frmPassword::checkAside(const QString &typed, std::function<void(bool right)> then)
{
    // The dialog stands disabled meanwhile: no OK, Cancel, Esc or close until the verdict.
    m_checking = true;
    setEnabled(false);
    const bool sent = CheckPasswordAside(this, typed, m_stored, [this, then = std::move(then)](bool right) {
        m_checking = false;
        setEnabled(true);
        RunGuarded(this, [&then, right] { then(right); });
    });
    if (!sent) {
        // The program is ending: nothing is opened or changed.
        m_checking = false;
        setEnabled(true);
        reject();
    }
}

void frmPassword::hashAside(const QString &typed, std::function<void(const QString &hash)> then)
{
    // As a check: the dialog stands disabled until the new password's hash is made.
    m_checking = true;
    setEnabled(false);
    const bool sent = HashPasswordAside(this, typed, [this, then = std::move(then)](const QString &hash) {
        m_checking = false;
        setEnabled(true);
        RunGuarded(this, [&then, &hash] { then(hash); });
    });
    if (!sent) {
        m_checking = false;
        setEnabled(true);
        reject();
    }
}

void frmPassword::cmdCancel_Click()
{
    reject();
}

void frmPassword::done(int result)
{
    // Nothing closes the dialog while a password is being checked.
    if (m_checking)
        return;
    Form_Unload();
    QDialog::done(result);
}

void frmPassword::closeEvent(QCloseEvent *event)
{
    // A close event counts as accepted unless it is refused, so returning without ignore() would
    // let the window go.
    if (m_checking) {
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}

// done(), closeEvent() and the destructor can all come here for one form, so m_unloaded lets the
// work run once. A second run could put back an outdated busy state.
void frmPassword::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    for (QLineEdit *box : m_txtPswd)
        box->clear();
    if (m_pointerSaved)
        SetScreenBusy(m_savedBusy);
    DialogOpen = false;
}

// ---- opening ----------------------------------------------------------------------------------

int ShowPasswordDialog(bool prompt)
{
    QWidget *owner = PhotoForm ? PhotoForm.data() : MainForm.data();
    const bool openBefore = DialogOpen; // the form raises it as it is made
    // If the owner is deleted during the modal loop it takes the form with it; the QPointer is
    // then null, and deleting null does nothing.
    QPointer<frmPassword> form = new frmPassword(owner, prompt);
    ShowModal(form, owner);
    delete form.data();
    // Form_Unload has set the flag to false. Putting the earlier value back keeps it true when
    // this dialog was opened over another one.
    DialogOpen = openBefore;
    return RetCode;
}

void InstallPasswordDialog()
{
    WindowHooks::showPasswordDialog = [] { return ShowPasswordDialog(true); };
}
