#pragma once

// The add and replace dialog: files enter an album here. Files of a folder are linked where
// they lie (all listed files, or one), a clipboard picture is pasted, saved under a date-coded
// name and linked; in DmReplaceFile the current photo's file is replaced instead. The opener
// sets FormMode and the add targets; results come back in the shared globals and in the
// command the dialog's unload posts to the album page window.

#include "data/AlbumPageModel.h"
#include "data/RowsWithFiles.h"
#include "platform/base/StepResult.h"
#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

class DriveList;
class FileList;
class FolderList;
class ImageView;
class MediaView;
class PlainImage;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class ScannerSource;

// The browse list's file types (text and pattern, index 0 the union of all others) and the
// save types.
struct AddFileType
{
    QString Text;
    QString Pattern;
};
QList<AddFileType> BrowseFileTypes();
QList<AddFileType> SaveFileTypes();

// Where the dialog's top-left corner goes, in twips: centred on the screen while the explorer
// is open; otherwise 80 twips right of the main window's left edge, 650 twips from the top
// (1100 for a new subject or a tree subject), or at the top when the album page window is too
// low for it.
QPoint AddPhotoPlacement(bool explorerOpen, qint32 mainLeft, qint32 photoFormHeight, qint16 mode,
                         const QSize &screen);

class frmAddPhoto : public QDialog
{
    Q_OBJECT

public:
    static constexpr qint32 FormWidth = 9705;
    static constexpr qint32 FormHeight = 5820;

    // The form's Load.
    explicit frmAddPhoto(QWidget *parent = nullptr);
    ~frmAddPhoto() override;

    // Handlers; the real events call them, tests may too.
    void Form_Activate();
    void btnOpen_Click();
    void btnCancel_Click();
    void cmdDetails_Click();
    void cmdHelp_Click();

    // Gives name a save extension and checks that it is free in TargetPath; false after the
    // message when it is taken (by a file of any letter case) or is no name a file may have.
    bool CheckSaveName(QString &name);
    bool KeepOriginalAsked(const QString &oldPath, QString &name, bool &keep, RowsWithFiles::Outside &outside);
    // The folder's PathID (added when missing) into TargetPathID; 0 after a message on failure.
    qint32 DirPathID(const QString &folder);

    // The camera search: the camera's folder on a removable volume, else the user's answer
    // (retry, a file picked by hand, or exit); RetCode 0 when a folder was located, else 1.
    void FindCamera();
    // Points the lists at the first folder with files under "DCIM" of the removable volumes,
    // the last volume first; RetCode 1 when there is none.
    bool DetectCamera();
    // The scanner control and the number of its sources.
    ScannerSource *scanner() const { return m_scan1; }
    int scannerSources();

    bool firstActivation() const { return m_firstActivation; }
    qint16 openingMode() const { return m_openingMode; }
    QPoint placementTwips() const { return m_placement; }
    const PhotoSlot &previewSlot() const { return m_preview; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void SetCaption();
    void ListFileTypes();
    void ListSaveTypes();
    void drvList_Change();
    void dirList_Change();
    void cboFileType_Click();
    void filList_Click(int row);
    void Opt_filebox_Click();
    void Opt_clipboard_Click();
    void Opt_camera_Click();
    void Opt_scanner_Click();
    void cobScanList_Click();
    void StartScan();
    void TakeScannedImage(int status, int error, const QImage &image);
    void ImgPhoto2_Click();
    void ImgPhoto2_DblClick();
    bool previewTurns() const;
    bool locateDrive(const QString &drive);
    void showLocatedFolder(const QString &folder);
    void connectSources();
    void selectOption(QRadioButton *option);
    void setFolderList(const QString &folder);
    void setCaptions(const QString &open, const QString &cancel);
    QString listFolderStored() const;

    // The steps of btnOpen.
    void PastePicture();
    bool SavePicture();
    void LinkFiles(int start, int end);
    // LinkFiles' steps, over the state one run shares (LinkRun). A step's failure ends the run:
    // LinkFiles commits its rows, closes the table and tells the failure (tellLinkFailure).
    struct LinkRun;
    void tellLinkFailure(const LinkRun &run, const StepResult &failure);
    void openAddProgress(LinkRun &run);
    void commitBatch(LinkRun &run);
    // The batch committed, the progress window closed, the table closed, the Open button back.
    void finishLinking(LinkRun &run);
    // Every AddBatch files: the batch committed and the window answers; false when the user stopped.
    bool answerBetweenBatches(LinkRun &run, int index);
    StepResult linkFile(LinkRun &run, int index);
    // Before the first file: the album, the subject and the folder's row found or made; the
    // value says whether the subject holds fileName already.
    StepValue<bool> openFirstTarget(LinkRun &run, const QString &fileName);
    void readFileMoment(const QString &fileName, QDate &date, QTime &time);
    // A replace: the pinned photo's row pointed at the chosen file, and its values taken.
    StepValue<PageItem> takeReplacedItem(LinkRun &run, const QString &fileName);
    // The page's position names the first file linked.
    void notePagePosition(LinkRun &run, qint32 photoID, const QDate &date, const QTime &time);
    void showLinkResult(LinkRun &run);
    void showAddedOnPage(LinkRun &run);
    void Form_Unload();

    // The photo a replace acts on: the album page's current item when the dialog opens (what
    // the page's title, file line and file list named then). The page behind may have moved on
    // by the time the user saves or chooses; the replace finds this item again by its key.
    struct ReplacedPhoto
    {
        bool taken = false; // taken (replacing was the mode at the time)
        PageItem item;
    };
    void pinReplacedPhoto();
    // The pin, taken now when the dialog became a replace after it opened.
    const ReplacedPhoto &replacedPhoto();
    // The replaced item as its row stands now: the page's cells and lines follow it.
    void followReplaced(const PageItem &item);
    ReplacedPhoto m_replaced;

    bool m_firstActivation = true;
    bool m_unloaded = false;
    bool m_dialogOpenBefore = false; // the "a dialog is open" flag as this form found it
    bool m_placed = false;
    qint16 m_openingMode = 0;
    int m_saveTypeIndex = 0;
    QString m_lastAddedPath;
    QString m_savedName; // the name the pasted picture was saved under
    QString m_cardInto;  // the subject's folder a located camera card's files are copied into
    QString m_unlistedTold; // the folder whose unlisted files were last told of
    bool m_firstWhenListed = false; // a located camera folder: highlight its first file when listed
    bool m_openWhenListed = false;  // Open came while the folder was being read: it goes on when listed
    QPoint m_placement;
    PhotoSlot m_preview;

    QFrame *m_shape2 = nullptr;
    QLabel *m_lblMsg = nullptr;
    DriveList *m_drvList = nullptr;
    FolderList *m_dirList = nullptr;
    QLabel *m_lblDirName = nullptr;
    FileList *m_filList = nullptr;
    QLineEdit *m_txtFileName = nullptr;
    QLabel *m_label3 = nullptr;
    QComboBox *m_cboFileType = nullptr;
    QGroupBox *m_frame2 = nullptr;
    QRadioButton *m_optFilebox1 = nullptr;
    QRadioButton *m_optFilebox2 = nullptr;
    QRadioButton *m_optCamera = nullptr;
    QRadioButton *m_optClipboard = nullptr;
    QRadioButton *m_optScanner = nullptr;
    QComboBox *m_cobScanList = nullptr;
    QProgressBar *m_progressBar1 = nullptr;
    QFrame *m_shape1 = nullptr;
    PlainImage *m_imgPhoto = nullptr;
    ImageView *m_imgPhoto2 = nullptr;
    MediaView *m_mp1 = nullptr;
    QPushButton *m_btnOpen = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_cmdDetails = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    ScannerSource *m_scan1 = nullptr;
};
