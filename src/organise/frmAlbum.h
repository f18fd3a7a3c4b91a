#pragma once

// The album and subject dialog: the user names the album and subject new files go to and where
// they come from; for the clipboard/scanner and camera sources it makes the subject folder
// under the album folder and adds the rows at once. In DmDeleteAlbum it deletes one subject's
// rows (never its files). Results come back in the add-target globals; the caller opens the add
// dialog when DlgCancelled is False.

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

// How making a folder went: made, there already, a level of its path missing (each missing
// level is then made from the outermost in), or it cannot be made.
enum class FolderOutcome { Made, Exists, LevelMissing, Invalid };
FolderOutcome MakeSubjectFolder(const QString &absolutePath);

// Whether a folder text may be made for the names: the proposal's names pass the typed-name
// rule and a relative folder stays inside the album folder.
bool SubjectFolderIsSafe(const QString &folder, const QString &album, const QString &subject);

class frmAlbum : public QDialog
{
    Q_OBJECT

public:
    explicit frmAlbum(QWidget *parent = nullptr);
    ~frmAlbum() override;

    void Form_Activate();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void cmdBr_Click();
    void OptNewDir_Click();
    void SaveAlbumChoice();
    void tvAlbum_NodeClick(QTreeWidgetItem *node);

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OptOldDir_Chosen();
    void optRDisk_Chosen();
    void nameChanged();
    void leaveCameraMode();
    void handBack();
    void deleteSubject();
    void Form_Unload();
    QString subjectText() const;

    bool m_firstActivation = true;
    bool m_unloaded = false;
    bool m_placed = false;
    qint32 m_top = 650;
    QString m_albumAtOpening;
    // FormMode before the camera option switched it to DmRemovableDisk (-1: not switched).
    qint32 m_modeBeforeCamera = -1;

    QTreeWidget *m_tvAlbum = nullptr;
    QLineEdit *m_txtAlbum = nullptr;
    QPlainTextEdit *m_txtSubject = nullptr;
    QRadioButton *m_optOldDir = nullptr;
    QRadioButton *m_optRDisk = nullptr;
    QRadioButton *m_optNewDir = nullptr;
    QPlainTextEdit *m_txtAlbumPath = nullptr;
    QLabel *m_lblAlbumPath = nullptr;
    QCheckBox *m_chkAddLater = nullptr;
    QPushButton *m_cmdBr = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QLabel *m_label4 = nullptr;
    QFrame *m_shape1 = nullptr;
};
