#pragma once

// The copy dialog: a drive list and a folder list to choose a folder; by FormMode it copies the
// current album or subject there (DmNormal), the node the outline's menu was opened on
// (DmCopyNode), is the program's folder picker (DmPickFolder, the folder in MsgText), or runs a
// camera download by itself (DmRemovableDisk). Closing the window is its cancel.
//
// The CD dialog frmCreateCD builds a distribution folder at a typed path.

#include "runtime/Global.h"
#include "data/NodeKey.h"

#include <QDialog>
#include <QHash>

class CutLabel;
class DisplayText;
class DriveList;
class FolderList;
class FormTimer;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The album or subject an export works on: the node last clicked while the album page's
// outline is shown and the dialog serves the node modes, else the current view position.
NodeKey ExportKey(bool nodeMode, const QString &nodeTag = SelNodeKey);

class frmCopyImages : public QDialog
{
    Q_OBJECT

public:
    explicit frmCopyImages(QWidget *parent = nullptr);
    ~frmCopyImages() override;

    void Form_Activate();
    void StartCopyImages(); // cmdOK
    void cmdHelp_Click();
    void Timer1_Timer();
    bool exportRunning() const { return m_running; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showNodeTitle();
    void setNodeTitle(const DisplayText &album, bool withSubject, const DisplayText &subject);
    QString m_titleKey; // the node the title names
    bool m_nodeAtLoad = false; // made for a node (else an instance held for later)
    void drvList_Change();
    void Form_Unload();
    // The camera download: the card's files brought into the subject, each with its row once
    // it is whole there; what was not is named.
    void copyCard();
    bool askCopyAgain(const QHash<QString, QString> &held, qsizetype cardFiles);
    // The album page goes to the first file a card copy added.
    void showFirstAdded(qint32 photoID, qint32 albumID, qint32 subjectID);

    bool m_firstActivation = true;
    bool m_unloaded = false;
    bool m_running = false;
    qint16 m_mode = 0;
    QFrame *m_shape1 = nullptr;
    CutLabel *m_lblTitle = nullptr;
    QLabel *m_lable3 = nullptr;
    QLabel *m_lblPath = nullptr;
    FolderList *m_dirList = nullptr;
    DriveList *m_drvList = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QLabel *m_lblCopy = nullptr;
    QProgressBar *m_pbar = nullptr;
    QLabel *m_lblFile = nullptr;
    FormTimer *m_timer1 = nullptr;
};

class frmCreateCD : public QDialog
{
    Q_OBJECT

public:
    explicit frmCreateCD(QWidget *parent = nullptr);
    ~frmCreateCD() override;

    void CreateDistributionCD(); // cmdOK
    void cmdHelp_Click();
    bool exportRunning() const { return m_running; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showTitle();
    QString m_titleKey; // the node the title names
    bool m_nodeAtLoad = false; // made for a node (else an instance held for later)
    bool m_running = false;
    bool m_unloaded = false;
    QLabel *m_lblTitle = nullptr;
    QLineEdit *m_txtPath = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QLabel *m_lblCopy = nullptr;
    QProgressBar *m_pbar = nullptr;
    QLabel *m_lblFile = nullptr;
};

// Shows the copy dialog modal (the caller sets FormMode first; DmPickFolder leaves the folder
// in MsgText), owned by the form of opener (the main window when none).
void ShowCopyImages(QWidget *opener);
