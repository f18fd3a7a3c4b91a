#pragma once

// The computer-wide picture scan: walks the ticked volumes, or one folder, and catalogues the
// pictures and movies found there into one album, a subject per folder, each file linked where
// it lies. The walk runs on a worker and the rows are added beside it on another; this window
// only shows how far they are and stays answering.

#include "organise/ScanCatalogue.h"
#include "organise/ScanRules.h"
#include "platform/forms/Forms.h"

#include <QDialog>

#include <atomic>
#include <memory>

class DriveList;
class FolderList;
class FormTimer;
class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ScanWalker;
struct ScanFolderBatch;

class frmScanGraphics : public QDialog
{
    Q_OBJECT

public:
    explicit frmScanGraphics(QWidget *parent = nullptr);
    ~frmScanGraphics() override;

    void Form_Activate();
    void ScanPC();        // cmdStart, and Timer1's first-run start
    void cmdCancel_Click();
    void cmdHelp_Click();
    void Timer1_Timer();

    bool scanRunning() const { return m_running; }
    qint32 itemCount() const { return m_count; }
    qint32 leftOutCount() const { return m_leftOut; }
    QString walkNote() const { return m_errText; } // "Abandoning search..." after memory ran out

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpDrives();
    void chkDrive_Click(int index);
    void txtDir_Change();
    void Drive1_Change();
    void chooseOption(QRadioButton *option);
    void unchooseSubDir();
    ScanNaming naming() const;
    bool scanRoot(const QString &root, const QString &volumeRoot, const QString &chosenDir);
    void showProgress();
    void takeProgress(const ScanCatalogue::Progress &progress);
    QString resultLine(const QString &albumName) const;
    QString diskFullLine() const;
    void showResult(const QString &text);
    void Form_Unload();

    bool m_busy = true;
    bool m_boxesMade = false;
    bool m_running = false;
    bool m_unloaded = false;
    bool m_firstActivation = true;
    qint32 m_count = 0;      // rows really stored
    qint32 m_leftOut = 0;    // admitted files that got no row
    QString m_leftOutFirst;  // the first of them, with why
    QString m_diskFullFile;  // the first file left out because the album's disk is full
    qint32 m_countBefore = 0;   // of those, the roots scanned before this one
    qint32 m_leftOutBefore = 0;
    qint32 m_alreadyThere = 0;  // admitted files the album held already, not added again
    qint32 m_alreadyBefore = 0;
    qint32 m_albumID = 0;
    qint32 m_pathID = 0;
    qint16 m_errNo = 0;
    QString m_errText;

    QLineEdit *m_txtAlbum = nullptr;
    QLabel *m_lblTitle = nullptr;
    ControlArray<QCheckBox> *m_chkDrive = nullptr;
    QLineEdit *m_txtDir = nullptr;
    DriveList *m_drive1 = nullptr;
    FolderList *m_dir1 = nullptr;
    DriveList *m_drvList = nullptr;
    QCheckBox *m_chkDate = nullptr;
    QCheckBox *m_chkDat = nullptr;
    QCheckBox *m_chkMsOff = nullptr;
    QCheckBox *m_chkSound = nullptr;
    QCheckBox *m_chkWin = nullptr;
    QCheckBox *m_chkICO = nullptr;
    QRadioButton *m_optLastPath = nullptr;
    QRadioButton *m_optLast2Paths = nullptr;
    QRadioButton *m_optSubDir = nullptr;
    QRadioButton *m_optFullPath = nullptr;
    QLabel *m_lblDir = nullptr;
    QPushButton *m_cmdStart = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    FormTimer *m_timer1 = nullptr;

    // The walk in progress and what the window needs while it runs.
    std::unique_ptr<ScanWalker> m_walker;
    std::unique_ptr<ScanCatalogue> m_catalogue;
    QEventLoop *m_walkLoop = nullptr;
    QString m_chosenDir;
    std::atomic<bool> m_progressPosted{false};
};
