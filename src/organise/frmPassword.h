#pragma once

// The album password dialog: protects an album or a subject with a password of the user's own
// (Set), asks for it before a protected album or subject is shown (Open), and changes or
// removes it. Passwords are kept as hashes: in table ProtectedAlbumSubject and in the page
// model's passwords of the run (AlbumPasswords, RunPasswords()), each entry marked given
// once opened or changed in this run.
//
// RetCode is 0 when the target was opened or its password set, changed or removed, else 1.

#include "data/NodeKey.h"

#include <QDialog>

#include <functional>

class CutLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmPassword : public QDialog
{
    Q_OBJECT

public:
    // prompt: opened by the navigator's question for the album or subject that SelNodeKey
    // names (rather than by the menus' "Set and Unset Password Protection").
    explicit frmPassword(QWidget *parent = nullptr, bool prompt = false);
    ~frmPassword() override;

    void Form_Activate();
    void CheckAlbumPassword(); // cmdOK
    void cmdCancel_Click();

    const NodeKey &target() const { return m_key; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chkRemove_Click(bool ticked);
    void chkChange_Click(bool ticked);
    void selectMode(int index); // -1 deselects both option buttons
    void Form_Unload();
    // Checks typed against the stored password on a worker, the dialog disabled until the
    // verdict; then(right) runs on the window's thread while the dialog lives.
    void checkAside(const QString &typed, std::function<void(bool right)> then);
    // The new password's hash made on the password worker, the dialog standing disabled meanwhile.
    void hashAside(const QString &typed, std::function<void(const QString &hash)> then);
    // Writes the protection's change (RowAdd, RowUpdate or RowDelete) and closes the dialog.
    void applyProtection(qint16 action, const QString &stored);

    bool m_prompt = false;
    bool m_firstActivation = true;
    bool m_unloaded = false;
    bool m_opened = false;
    bool m_savedBusy = false;
    bool m_pointerSaved = false;
    bool m_checking = false; // a typed password is being checked on a worker
    NodeKey m_key;
    QString m_stored; // the hash found for the target, "" when none

    CutLabel *m_lblTitle = nullptr;
    QLabel *m_lblMsg = nullptr;
    QLabel *m_lblPswd[3] = {};
    QLineEdit *m_txtPswd[3] = {};
    QCheckBox *m_chkRemove = nullptr;
    QCheckBox *m_chkChange = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QRadioButton *m_optPswd[2] = {};
    QString m_nodeTag; // SelNodeKey when the dialog was made
};

// Brings the passwords of the run in step after a successful action on key: 0 opened,
// 8 (RowAdd) set, 9 (RowUpdate) changed, 10 (RowDelete) removed. password is the stored hash.
void UpdatePswdList(qint16 action, const NodeKey &key, const QString &password);

// Shows the dialog modal over PhotoForm and returns RetCode.
int ShowPasswordDialog(bool prompt);

// Plugs the navigator's question into WindowHooks::showPasswordDialog (both programs).
void InstallPasswordDialog();
