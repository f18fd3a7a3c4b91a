#pragma once

// "Contacts and  Address Book": the contacts of one address folder (or of all) as a tree of
// letter groups on the left, the current contact's boxes bound to its Address row on the right,
// with the picture or movie linked to it. A window of its own owned by the main window; shown
// modal by the mail dialog in pick mode, where its exit button hands over the e-mail address.

#include "contacts/AddressSearch.h"
#include "contacts/ContactPicture.h"
#include "runtime/CommandWindow.h"
#include "data/NodeKey.h"
#include "tree/AddressTreeOwner.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class DataControl;
class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Whether the address window, having lost the focus, takes it back: only from another window
// of this program (nowActive), never while a modal box or a popup is up, nor from a window of
// another program (nowActive none), which the user went to on purpose.
bool AddressTakesFocusBack(const QWidget *address, const QWidget *nowActive, const QWidget *modal,
                           const QWidget *popup);

class frmAddress : public QWidget, public CommandWindow, public AddressTreeOwner
{
    Q_OBJECT

public:
    static constexpr qint32 WidthTwips = 11640;
    static constexpr qint32 HeightTwips = 8490;

    // The form's Load.
    explicit frmAddress(QWidget *owner = nullptr);
    ~frmAddress() override;

    // What the tree popup, the posters and the move dialog reach: Timer1 (its Interval the
    // command), tvAddress and cobFolder.
    FormTimer *commandTimer() const override { return m_timer1; }
    QTreeWidget *addressTree() const override { return m_tvAddress; }
    QComboBox *folderBox() const { return m_cobFolder; }

    // Routines and handlers; the real events call them, tests may too.
    void Form_Activate();
    void LoadAdrList();
    void BuildAdrTree();
    void ShowCurrentAddress();
    void Data1_Validate(int action, bool &save);
    void cobFolder_Click();
    void vwSort_Click(int index);
    void tvAddress_NodeClick(QTreeWidgetItem *node);
    void tvAddress_MouseDown(Qt::MouseButton button, QTreeWidgetItem *node, int xTwips, int yTwips);
    void cmdHelp_Click();
    // The search (its own file).
    void ToggleAdrSearch();
    void cobSrchFld_Click();
    void cobSrchValue_Click();
    void msSrchOn_Click();
    void msSrchOff_Click();
    bool searchOn() const;
    // The search the list on screen was found by (none when it lists the whole folder).
    const AddressSearch &shownSearch() const { return m_shownSearch; }
    void StartAdrEdit();
    void cNew_Click();
    void SaveAddress();
    void cDelete_Click();
    void cmdExit_Click();
    void ShowLinkPhoto(qint32 photoID);
    void LinkAddressPhoto();
    void cmdEnlarge_Click();
    void cmdOpen_Click();
    void Timer1_Timer();
    // Before the window or the contact is left with an edit pending: saves it, or drops a
    // contact without a name (an untouched new one at once, others when the user agrees).
    // False when the user stays with the edit.
    bool SaveBeforeLeaving();

    DataControl *data1() const { return m_data1; }
    qint32 targetAdrID() const { return m_targetAdrID; }
    qint32 leafSelMode() const { return m_leafSelMode; }
    qint16 adrRecState() const { return m_adrRecState; }
    qint32 shownPhotoID() const { return m_shownPhotoID; }
    bool firstShow() const { return m_adrFirstShow; }
    // The ticked vwSort item that decides the order (the highest ticked; 0 when none is).
    int sortIndex() const;

    // The folder commands (frmAddress_commands.cpp).
    void RunAdrCommand();
    void NewAdrFolder();
    void mfRename_Click();
    void mfOpen_Click();
    void emMove_Click();
    void mfImport_Click();
    void WaitForAdrImport();
    void PrintMailingLabels();
    // The tree's label edit: the start returns false when the edit is cancelled; the end
    // returns false when the new text is refused (the node keeps its old text).
    bool tvAddress_BeforeLabelEdit(QTreeWidgetItem *node);
    bool tvAddress_AfterLabelEdit(QTreeWidgetItem *node, const QString &newText);
    QString oldFolderName() const { return m_oldFolderName; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void buildMenus(QMenuBar *bar);
    QLineEdit *boundBox(const QString &name, const QString &column, int limit, const QString &label, int x, int y,
                        int width);
    bool dateDMY() const;
    QString dateText(const QDate &date) const;
    QDate parseDateText(const QString &text) const;
    void setEditState(bool editing);
    bool typedBesideNames() const;
    void discardEdit();
    void setWinAdrEnabled(bool on);
    QTreeWidgetItem *leafOf(qint32 adrID) const;
    QString shownFolder() const;
    void Form_QueryUnload();
    void Form_Unload();
    void connectSearch();
    void colourSearch(qint32 bgr);
    QString searchItem() const;
    void installFolderCommands();
    bool folderListed(const QString &name, const QString &except = QString()) const;

    // Window members.
    bool m_adrFirstShow = true;
    QString m_adrFilter;
    QVariantList m_adrFilterParams; // the values the search condition binds
    AddressSearch m_adrSearch;      // the search the condition was made of
    AddressSearch m_shownSearch;    // the search of the list on screen
    qint32 m_targetAdrID = 0;
    qint32 m_leafSelMode = 0;
    qint16 m_adrRecState = 0;
    QString m_oldFolderName;
    qint32 m_shownPhotoID = 0;
    NodeKey m_linkKey;
    QString m_newDateText; // the date a new contact started with
    bool m_unloaded = false;
    bool m_queryUnloaded = false;

    QMenuBar *m_menuBar = nullptr;
    QWidget *m_body = nullptr;
    QComboBox *m_cobFolder = nullptr;
    QPushButton *m_cmdNewFolder = nullptr;
    QPushButton *m_cNew2 = nullptr;
    QTreeWidget *m_tvAddress = nullptr;
    QFrame *m_picture1 = nullptr;
    QList<QLineEdit *> m_boxes;
    QLineEdit *m_tFName = nullptr;
    QLineEdit *m_tLName = nullptr;
    QLineEdit *m_tCompany = nullptr;
    QLineEdit *m_tID = nullptr;
    QLineEdit *m_tEmail = nullptr;
    QLineEdit *m_tDate = nullptr;
    QTextEdit *m_tNotes = nullptr;
    QCheckBox *m_tAlbumLink = nullptr;
    QLabel *m_lblAlbum = nullptr;
    QLabel *m_lblPhotoID = nullptr;
    PictureBox m_preview;
    QLabel *m_lAlbum = nullptr;
    QLabel *m_lSubject = nullptr;
    QLabel *m_lFileName = nullptr;
    QLabel *m_lnkAlbum = nullptr;
    QLabel *m_lnkSubject = nullptr;
    QLabel *m_lnkFileName = nullptr;
    QPushButton *m_cmdOpen = nullptr;
    QPushButton *m_cmdEnlarge = nullptr;
    DataControl *m_data1 = nullptr;
    QPushButton *m_cmdSrch = nullptr;
    QComboBox *m_cobSrchFld = nullptr;
    QComboBox *m_cobSrchValue = nullptr;
    QPushButton *m_cNew = nullptr;
    QPushButton *m_cUpdate = nullptr;
    QPushButton *m_cDelete = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdExit = nullptr;
    FormTimer *m_timer1 = nullptr;
    FormTimer *m_timer2 = nullptr;
    QAction *m_vwSort[3] = {};
    QAction *m_mfDelete = nullptr;
    QMenu *m_mFile = nullptr;
};
