#pragma once

// "Email Photo / Movie": sends the file in CurPicPath, with its voice note, as a mail whose text
// carries the file's album, subject and notes. A picture may go at another size as a scaled JPEG
// copy named after it, in a folder of the dialog's own. Delivery: handed to the desktop's mail program
// (xdg-email), or sent to a mail server over SMTP. The fields are remembered in the settings
// section "Email" with the last ten recipients.

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTemporaryDir;
class QTextEdit;

class frmSendMail : public QDialog
{
    Q_OBJECT

public:
    // The form's Load (LoadMailSettings).
    explicit frmSendMail(QWidget *owner = nullptr);
    ~frmSendMail() override;

    // Routines and handlers; the real events call them, tests may too.
    void Form_Activate();
    void ComposeMailBody();
    void MakeMailPicture();
    void PreviewMailPicture();
    void PickMailAddress();
    void SendPhotoMail();
    void cmdHelp_Click();

    QString mailPicPath() const { return m_mailPicPath; }
    QString appliedSize() const { return m_appliedSize; }
    // The message text as it is sent: lines end with CR LF.
    QString mailBody() const;
    // The attachments as SendPhotoMail gives them (absolute paths).
    QStringList attachments() const;
    bool unloaded() const { return m_unloaded; }

    // Seconds the SMTP route waits to reach a server and for a silent one (tests shorten them).
    static void setSmtpTimeouts(int connectSeconds, int replySeconds);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void LoadMailSettings();
    void OptOutlook_Click(bool selected);
    void optOfficeOutlook_Click(bool selected);
    void cobSize_Click();
    QString voiceNotePath() const;
    bool SendSmtpMail(const QStringList &recipients, const QStringList &copies);
    // Why the desktop's mail program did not take the mail (sendWithMailProgram's code), and what
    // to set up.
    QString mailProgramMissingText(int code) const;
    void storeSettings();
    void storeRecentList();
    void Form_Unload();

    QString m_mailPicPath;
    QString m_appliedSize;
    bool m_mailFirstShow = true;
    bool m_unloaded = false;
    bool m_handedOver = false; // xdg-email had the scaled copy: it must outlive the dialog
    std::unique_ptr<QTemporaryDir> m_copyFolder;

    QRadioButton *m_optOutlook = nullptr;
    QRadioButton *m_optOfficeOutlook = nullptr;
    QRadioButton *m_optSMTP = nullptr;
    QComboBox *m_cobTo = nullptr;
    QPushButton *m_cmdAdr = nullptr;
    QLabel *m_lblCC = nullptr;
    QLineEdit *m_txtCC = nullptr;
    QLabel *m_lblFrom = nullptr;
    QLineEdit *m_txtFrom = nullptr;
    QLabel *m_lblSmtp = nullptr;
    QLineEdit *m_txtSmtp = nullptr;
    QLineEdit *m_txtSubject = nullptr;
    QTextEdit *m_txtMessage = nullptr;
    QComboBox *m_cobSize = nullptr;
    QLabel *m_label7 = nullptr;
    QPushButton *m_cmdPreview = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdSend = nullptr;
    QCheckBox *m_chkNoPic = nullptr;
};

// Shows the mail dialog modal over owner for CurPicPath (MailPhotoID set by the caller), once
// more when it closed asking for a retry; FormMode is DmNormal afterwards.
void ShowMailDialog(QWidget *owner);

// Registers "frmSendMail" by its form name and plugs ShowMailDialog into WindowHooks.
void InstallMailDialog(const std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)> &registerMaker);
