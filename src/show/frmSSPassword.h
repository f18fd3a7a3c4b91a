#pragma once

// The screen-saver password: frmSSPassword ("Change password") sets it, frmSSChkPswd
// ("Window Screen Saver") asks for it before a key or click may end the screen saver's show.
// The setting ScreenSaver/SSUserPswd holds a salted hash of the password as typed; a missing
// key is the empty password. Hashes are made and checked on the password worker, never on the
// window's thread; the dialog stands disabled meanwhile.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class FormTimer;
class frmSSPhoto;

class frmSSPassword : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint32 BackColor = 0x00C0E0FF;

    // The form's Load: centred on the screen, DialogOpen set.
    explicit frmSSPassword(QWidget *parent = nullptr);
    ~frmSSPassword() override;

    void cmdOK_Click();
    void cmdCancel_Click();

    void done(int result) override;

private:
    QLineEdit *m_txtNewPswd = nullptr;
    QLineEdit *m_txtNewPswd2 = nullptr;
    bool m_unloaded = false;
    bool m_hashing = false; // the new password's hash is being made: nothing closes the dialog
};

class frmSSChkPswd : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint32 BackColor = 0x00C0E0FF;
    // Ticks of Timer1 without typing after which the prompt closes by itself (2 minutes).
    static constexpr int IdleTicks = 300;

    // The form's Load: Timer1 at 400 ms, the pointer shown, the stored password read,
    // PasswordOK cleared. show is the show's window whose Timer1 the right password re-arms.
    explicit frmSSChkPswd(frmSSPhoto *show = nullptr, QWidget *parent = nullptr);
    ~frmSSChkPswd() override;

    void cmdOK_Click();
    void cmdCancel_Click();
    void Timer1_Timer();

    void done(int result) override;

private:
    // The verdict on what was typed: the show may end, or the box says the password is wrong.
    void verdict(bool right, const QString &typed);

    QPointer<frmSSPhoto> m_show;
    QLineEdit *m_txtPassword = nullptr;
    FormTimer *m_timer1 = nullptr;
    QString m_stored;
    int m_idle = 0;
    bool m_unloaded = false;
    bool m_checking = false; // the typed password is being checked: nothing closes the prompt
};

// The screen saver's check before a key or click ends its show (the show's hook): with
// AskPassword off the show may end at once; otherwise the prompt opens modal over the show, the
// right password lets the show's next tick end it, Cancel lets it run on. Returns whether the
// show ends now.
bool AskScreenSaverPassword(frmSSPhoto *show);
