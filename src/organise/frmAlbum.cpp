/*
 * Lets the user name an album and subject, choose a source for new files, or pick a subject to
 * delete. The constructor builds and connects the controls, then sets them up by FormMode; the
 * first activation fills the tree. Tree clicks and source changes write the text boxes, and OK
 * runs cmdOK_Click, SaveAlbumChoice and, when nothing stops it, handBack. Input and results travel
 * in shared globals, so FormMode, TargetAlbum and TargetSubject must be set before the form is
 * built. Every way of closing goes through Form_Unload, which acts once.
 */
#include "organise/frmAlbum.h"

#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "runtime/AlbumTreeState.h"
#include "data/Commands.h"
#include "data/ViewPlace.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "organise/frmCopyImages.h"
#include "platform/forms/Forms.h"
#include "platform/base/PathRules.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "platform/forms/PlainText.h"
#include "platform/base/ComposedText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// A multi-line box of limited length, as the form's text boxes are.
void limitLength(QPlainTextEdit *box, int maxLength)
{
    // The box has no length limit of its own, so the text is cut after each change, pasted text
    // included. Signals are blocked while the cut text is written, as setPlainText would otherwise
    // run this handler again; it also moves the cursor to the start, hence the move to the end.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, maxLength] {
        const QString text = box->toPlainText();
        if (text.size() > maxLength) {
            QSignalBlocker quiet(box);
            box->setPlainText(text.left(maxLength));
            box->moveCursor(QTextCursor::End);
        }
    });
}

// The text after the first character up to the end or the next "/": the id of a node tag.
qint32 tagNumber(const QString &text)
{
    // Callers cut the tag first: "A12" comes in as "12" and gives 12.
    return static_cast<qint32>(Val(text));
}

} // namespace

// Makes one folder when its parent is there, and the whole chain of folders when it is not. The
// caller must pass an absolute path; SaveAlbumChoice gets one from AbsFromAlbumDir.
FolderOutcome MakeSubjectFolder(const QString &absolutePath)
{
    // With a trailing separator left on, QFileInfo would give the folder itself as its parent, and
    // the test for a missing level would look at the wrong folder.
    const QString path = PathRules::withoutTrailingSep(absolutePath);
    if (QFileInfo::exists(path))
        return FolderOutcome::Exists;
    const QFileInfo info(path);
    if (!QFileInfo::exists(info.absolutePath())) {
        // Each missing level in turn, from the outermost in; failures are ignored.
        const QStringList parts = path.split(PathRules::Sep);
        // With "/" as the separator, "/a/b/c" grows as "", "/a", "/a/b", "/a/b/c". The empty first
        // part is skipped, and levels that exist are passed over.
        QString sofar;
        for (int i = 0; i < parts.size(); ++i) {
            sofar += (i == 0 ? QString() : QString(PathRules::Sep)) + parts[i];
            if (!sofar.isEmpty() && !QFileInfo::exists(sofar))
                QDir().mkdir(sofar);
        }
        // The loop has dealt with the last level too, so the mkdir below is reached only when the
        // parent exists.
        return FolderOutcome::LevelMissing;
    }
    return QDir().mkdir(path) ? FolderOutcome::Made : FolderOutcome::Invalid;
}

// Applies three tests in turn: no control characters, plain names while the folder is still the
// proposed one, and a relative folder held inside AlbumDir. An absolute folder is not bound to
// AlbumDir.
bool SubjectFolderIsSafe(const QString &folder, const QString &album, const QString &subject)
{
    // Line breaks and tabs count as control characters, and a multi-line box can take them in by
    // pasting.
    for (const QChar c : folder) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // Builds the same text that OptNewDir_Click proposes: album "Trips" and subject "Rome" give
    // "Trips/Rome/" with "/" as the separator. The two must stay alike, or the names would no
    // longer be tested. The separator is added to the folder before comparing, so that deleting
    // the last one does not skip the test.
    const QString proposal = album.trimmed() + PathRules::Sep + subject.trimmed() + PathRules::Sep;
    if (PathRules::withTrailingSep(folder) == proposal
        && !(PathRules::isSafeName(album.trimmed()) && PathRules::isSafeName(subject.trimmed())))
        return false;
    if (!PathRules::isAbsolute(folder) && !PathRules::isInside(AlbumDir, folder))
        return false;
    return true;
}

// The signals are connected before the set-up at the end, so the setChecked and setText calls
// there already run the handlers. Controls that the handlers touch must therefore exist by then.
frmAlbum::frmAlbum(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlbum"));
    setWindowTitle(QStringLiteral("Selecting Album"));
    // Sizes are in twips, 1440 to the inch: at 96 dpi, 9000 by 6300 comes to 600 by 420 pixels.
    resize(twipsToPixels(QSize(9000, 6300)));

    m_label4 = Named(new PlainLabel(QStringLiteral("Please enter a new Album and subject name. You man copy the existing "
                                               "names by clicking the album and subject in the tree"),
                                this),
                     "Label4");
    m_label4->setWordWrap(true);
    Place(m_label4, 120, 60, 8760, 480);
    m_tvAlbum = Named(new QTreeWidget(this), "tvAlbum");
    m_tvAlbum->setHeaderHidden(true);
    ShowNamesAsTheyAre(m_tvAlbum);
    Place(m_tvAlbum, 120, 600, 3600, 3960);
    Place(Named(new PlainLabel(QStringLiteral("Album"), this), "Label1"), 3840, 600, 1000, 255);
    m_txtAlbum = Named(new QLineEdit(this), "txtAlbum");
    Place(m_txtAlbum, 4920, 570, 3960, 315);
    Place(Named(new PlainLabel(QStringLiteral("Subject"), this), "Label3"), 3840, 1020, 1000, 255);
    m_txtSubject = Named(new QPlainTextEdit(this), "txtSubject");
    // Tab moves to the next control here instead of going into the name.
    m_txtSubject->setTabChangesFocus(true);
    Place(m_txtSubject, 4920, 990, 3960, 480);

    m_shape1 = Named(new QFrame(this), "Shape1");
    m_shape1->setFrameShape(QFrame::Box);
    Place(m_shape1, 3840, 1560, 5040, 1080);
    m_optOldDir = Named(new QRadioButton(QStringLiteral("Use photos and movies in your PC"), this), "OptOldDir");
    Place(m_optOldDir, 3960, 1620, 4800, 300);
    m_optRDisk = Named(new QRadioButton(QStringLiteral("Download from DIGITAL CAMERA"), this), "optRDisk");
    Place(m_optRDisk, 3960, 1950, 4800, 300);
    m_optNewDir = Named(new QRadioButton(QStringLiteral("Copy from the Clipboard or scanner"), this), "OptNewDir");
    Place(m_optNewDir, 3960, 2280, 4800, 300);

    m_lblAlbumPath = Named(new PlainLabel(QStringLiteral("Directory path"), this), "lblAlbumPath");
    Place(m_lblAlbumPath, 3840, 2760, 5040, 255);
    m_txtAlbumPath = Named(new QPlainTextEdit(this), "txtAlbumPath");
    m_txtAlbumPath->setTabChangesFocus(true);
    m_txtAlbumPath->installEventFilter(this);
    m_txtAlbumPath->setEnabled(false);
    limitLength(m_txtAlbumPath, 128);
    Place(m_txtAlbumPath, 3840, 3030, 3840, 600);
    m_cmdBr = Named(new QPushButton(QStringLiteral("Browse"), this), "cmdBr");
    Place(m_cmdBr, 7800, 3030, 1080, 375);
    m_chkAddLater = Named(
        new QCheckBox(QStringLiteral("Create an empty Album + Subject and let me add photos and movies later"), this),
        "chkAddLater");
    Place(m_chkAddLater, 120, 4680, 8760, 300);
    m_chkAddLater->hide();
    m_shape1->hide();

    m_cmdOK = Named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 3840, 5220, 1560, 420);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    Place(m_cmdCancel, 5580, 5220, 1560, 420);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    Place(m_cmdHelp, 7320, 5220, 1560, 420);

    // Code and user changes run the same rules.
    connect(m_optOldDir, &QRadioButton::toggled, this, [this](bool on) {
        // toggled also fires for the button that is switched off; without this test one choice
        // would run the rules of two sources.
        if (on)
            RunGuarded(this, [this] { OptOldDir_Chosen(); });
    });
    connect(m_optRDisk, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RunGuarded(this, [this] { optRDisk_Chosen(); });
    });
    connect(m_optNewDir, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RunGuarded(this, [this] {
                // The mode is put back here and not in OptNewDir_Click, because optRDisk_Chosen
                // calls that method too, just after switching to DmRemovableDisk.
                leaveCameraMode();
                OptNewDir_Click();
            });
    });
    connect(m_txtAlbum, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { nameChanged(); }); });
    connect(m_txtSubject, &QPlainTextEdit::textChanged, this, [this] { RunGuarded(this, [this] { nameChanged(); }); });
    m_txtAlbum->installEventFilter(this);
    m_txtSubject->installEventFilter(this);
    connect(m_tvAlbum, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { RunGuarded(this, [this, node] { tvAlbum_NodeClick(node); }); });
    connect(m_tvAlbum, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *node) {
        // The tag tells the kind of node: "C" begins the collection, a tag without "/" is an
        // album, and the rest are subjects. The collection's own tag is "C0/0", so its letter is
        // tested before the "/".
        const QString tag = NodeTag(node);
        if (tag.startsWith(QLatin1Char('C')))
            SetNodeImage(node, QStringLiteral("Copen"));
        else if (!tag.contains(QLatin1Char('/')))
            SetNodeImage(node, QStringLiteral("open"));
    });
    connect(m_tvAlbum, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) {
        const QString tag = NodeTag(node);
        if (tag.startsWith(QLatin1Char('C')))
            node->setExpanded(true); // the collection stays open
        else if (!tag.contains(QLatin1Char('/')))
            SetNodeImage(node, QStringLiteral("closed"));
    });
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdOK_Click(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_cmdBr, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdBr_Click(); }); });

    // Set-up.
    DialogOpen = true;
    // Stays 1 until cmdOK_Click has run to its end.
    RetCode = 1;
    m_txtAlbum->setEnabled(true);
    m_optOldDir->hide();
    m_optNewDir->hide();
    TargetDir.clear();
    // A preset album is the normal mode with the album box filled in. It has to be turned into
    // DmNormal before the switch, which has no case for it.
    if (FormMode == DmPresetAlbum) {
        m_txtAlbum->setText(TargetAlbum);
        FormMode = DmNormal;
    }
    const auto showOptions = [this] {
        m_optOldDir->show();
        m_optNewDir->show();
        m_shape1->show();
    };
    switch (FormMode) {
    case DmNormal:
        setWindowTitle(QStringLiteral("Create New Album or New Subject"));
        m_label4->setText(QStringLiteral("Please enter the new Album and subject name ")
                          + QStringLiteral("(or get template names by clicking a line in the album window)"));
        showOptions();
        m_optOldDir->setChecked(true);
        break;
    case DmNewSubject:
        setWindowTitle(QStringLiteral("Create New Album or New Subject"));
        m_label4->setText(TargetAlbum.isEmpty() ? QStringLiteral("Please enter the Album and subject name:")
                                                : QStringLiteral("Please enter the subject name:"));
        showOptions();
        // Form_Activate does not fill a hidden tree, so SaveAlbumChoice finds no match in this
        // mode and relies on the TargetAlbumID set by the caller.
        m_tvAlbum->hide();
        m_optOldDir->setChecked(true);
        m_txtAlbum->setText(TargetAlbum);
        m_txtSubject->setPlainText(TargetSubject);
        m_top = 1100;
        break;
    case DmDeleteAlbum:
        // With both boxes disabled, the names to delete can come only from a click in the tree.
        m_txtAlbum->setEnabled(false);
        m_txtSubject->setEnabled(false);
        setWindowTitle(QStringLiteral("Deleting Album/Subject"));
        m_label4->setText(
            QStringLiteral("Please select album/subject to be deleted by clicking a line in the album window)"));
        m_txtAlbumPath->hide();
        m_lblAlbumPath->hide();
        m_optRDisk->hide();
        m_cmdBr->hide();
        break;
    case DmCameraDownload:
        // Both names go in before the camera option is checked: its handler runs at once and needs
        // a subject to build the folder proposal. Form_Activate later presses OK for this mode
        // without waiting for the user.
        m_txtAlbum->setText(QStringLiteral("My digital camera"));
        m_txtSubject->setPlainText(QDate::currentDate().toString(QStringLiteral("yyyy MM dd")));
        showOptions();
        m_optOldDir->setChecked(true);
        m_optRDisk->setChecked(true);
        break;
    default:
        break;
    }
    m_firstActivation = true;
    // Assumed cancelled from the start; only handBack clears it, so every other way out counts as
    // a cancel.
    DlgCancelled = true;
    // Taken after the set-up, so that it holds the preset name; cmdOK_Click compares against it.
    m_albumAtOpening = m_txtAlbum->text();
    if (PickerMode)
        m_cmdBr->hide();
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

frmAlbum::~frmAlbum()
{
    // Does nothing if done() or closeEvent() has already run it.
    Form_Unload();
    // The modal runtime puts back the flag it found, which this form's own Load had set.
    DialogOpen = false;
}

void frmAlbum::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The modal runtime centres forms on their owner; this one keeps its own place.
    if (!m_placed) {
        // Placed at the first show only, so a later show keeps the position the user has moved it
        // to.
        m_placed = true;
        const qint32 mainLeft = MainForm ? pixelsToTwips(MainForm->frameGeometry().left()) : 0;
        // Both offsets are twips: 80 to the right of the main window's left edge, and m_top down
        // from the top of the screen. Without a main window the left edge counts as 0.
        move(twipsToPixels(QPoint(mainLeft + 80, m_top)));
    }
}

QString frmAlbum::subjectText() const
{
    return m_txtSubject->toPlainText();
}

void frmAlbum::Form_Activate()
{
    // The form is activated again whenever a message box over it closes; filling the tree then
    // would lose the user's selection.
    if (!m_firstActivation)
        return;
    // isHidden() asks whether the tree was hidden on purpose, which the constructor does only for
    // DmNewSubject.
    if (!m_tvAlbum->isHidden()) {
        FillTree(m_tvAlbum, QStringLiteral("AS"), QString(), this);
        // The first album of all is made under the collection too.
        AddCollectionRoot(m_tvAlbum);
        if (m_txtAlbum->isEnabled())
            m_txtAlbum->setFocus();
        // Comes second so that it wins: with an album already given, typing starts at the subject.
        if (!m_txtAlbum->text().isEmpty() && m_txtSubject->isEnabled())
            m_txtSubject->setFocus();
    } else if (TargetAlbum.isEmpty()) {
        m_txtAlbum->setFocus();
    } else {
        m_txtSubject->setFocus();
    }
    // Cleared before the OK below, since a message box shown from there activates the form again
    // on closing and would start a second run.
    m_firstActivation = false;
    if (FormMode == DmCameraDownload)
        cmdOK_Click();
}

// ---- tree --------------------------------------------------------------------------------

void frmAlbum::tvAlbum_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const QString tag = NodeTag(node);
    // Tested first because this tag contains "/" and would otherwise be taken for a subject.
    if (tag == QLatin1String("C0/0")) {
        m_txtAlbum->clear();
        m_txtSubject->clear();
    } else if (!tag.contains(QLatin1Char('/'))) {
        m_txtAlbum->setText(node->text(0));
        m_txtSubject->clear();
    } else {
        // A subject node shows only its own name; the album name is that of its parent.
        m_txtAlbum->setText(node->parent() ? node->parent()->text(0) : QString());
        m_txtSubject->setPlainText(node->text(0));
    }
    // Changing the boxes renews the folder proposal through nameChanged only for m_optNewDir, so
    // the camera option is renewed here.
    if (m_optRDisk->isChecked())
        optRDisk_Chosen();
}

// ---- sources and names --------------------------------------------------------------------

// Picking another source after the camera puts the mode back: the add dialog would otherwise
// open for the camera although the user chose files on the PC.
void frmAlbum::leaveCameraMode()
{
    // -1 means the camera option has not switched the mode, and FormMode is left alone. Resetting
    // to -1 keeps a second call from putting an old mode back.
    if (m_modeBeforeCamera >= 0) {
        FormMode = static_cast<qint16>(m_modeBeforeCamera);
        m_modeBeforeCamera = -1;
    }
}

void frmAlbum::OptOldDir_Chosen()
{
    leaveCameraMode();
    m_chkAddLater->hide();
    // Unticked as well as hidden, because cmdOK_Click and SaveAlbumChoice read the tick and not
    // whether the box is visible.
    m_chkAddLater->setChecked(false);
    m_txtAlbumPath->hide();
    m_lblAlbumPath->hide();
    m_cmdBr->hide();
    // Emptied so that handBack returns no folder for this source.
    m_txtAlbumPath->clear();
}

void frmAlbum::optRDisk_Chosen()
{
    // Tree clicks run this again while the option is checked. The test keeps DmRemovableDisk from
    // being stored as the mode to go back to.
    if (FormMode != DmCameraDownload && FormMode != DmRemovableDisk) {
        m_modeBeforeCamera = FormMode;
        FormMode = DmRemovableDisk;
    }
    OptNewDir_Click();
    // Must follow OptNewDir_Click, which shows this box.
    m_chkAddLater->setChecked(false);
    m_chkAddLater->hide();
}

void frmAlbum::OptNewDir_Click()
{
    // Serves both sources that need a folder, and does nothing for files already on the PC.
    if (!m_optNewDir->isChecked() && !m_optRDisk->isChecked())
        return;
    // The subject is the last part of the proposed folder, so without one there is nothing to
    // propose.
    if (CheckNodeName(QStringLiteral("Subject"), subjectText(), NameRule::NotEmpty).failed()) {
        ShowMsg(QStringLiteral("Please enter a subject ..."), MsgOkOnly, this);
        m_txtSubject->setFocus();
        return;
    }
    m_chkAddLater->show();
    m_txtAlbumPath->show();
    m_lblAlbumPath->show();
    if (!PickerMode)
        m_cmdBr->show();
    m_txtAlbumPath->setEnabled(true);
    QFont font = m_lblAlbumPath->font();
    font.setBold(false);
    m_lblAlbumPath->setFont(font);
    m_lblAlbumPath->setText(QStringLiteral("Enter new directory name(eg. MyAlbum)"));
    // Replaces whatever the box holds, a folder typed by hand included. This happens when a name
    // box loses focus with both names filled and, for m_optNewDir, at each change of a name.
    m_txtAlbumPath->setPlainText(m_txtAlbum->text().trimmed() + PathRules::Sep + subjectText().trimmed()
                                 + PathRules::Sep);
}

void frmAlbum::nameChanged()
{
    // The camera option does not follow each keystroke; its proposal is renewed when a name box
    // loses focus or a tree node is clicked.
    if (m_optNewDir->isChecked())
        OptNewDir_Click();
}

bool frmAlbum::eventFilter(QObject *watched, QEvent *event)
{
    // The name and folder boxes wrap long text over lines but take no line break: Enter in
    // them presses OK, the default button, as it does in the album box.
    if (event->type() == QEvent::KeyPress && (watched == m_txtSubject || watched == m_txtAlbumPath)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out so that both Enter keys
        // count. With Shift, Ctrl or Alt held, the key goes on to the box.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_cmdOK->click();
            // Consumes the key, so the box does not add a line break after OK has run.
            return true;
        }
    }
    // Both names must be filled: otherwise moving from the album box to a still empty subject
    // would bring up the message of OptNewDir_Click.
    if (event->type() == QEvent::FocusOut && (watched == m_txtAlbum || watched == m_txtSubject)
        && !m_txtAlbum->text().isEmpty() && !subjectText().isEmpty()
        && (m_optNewDir->isChecked() || m_optRDisk->isChecked())) {
        RunGuarded(this, [this] { OptNewDir_Click(); });
    }
    return QDialog::eventFilter(watched, event);
}

// ---- buttons -------------------------------------------------------------------------------

void frmAlbum::cmdBr_Click()
{
    // The picker form takes its role from FormMode, which is lent to it and put back at the end.
    const qint16 saved = FormMode;
    FormMode = DmPickFolder;
    {
        // The pointer turns null if the picker is destroyed while it runs, and deleting null does
        // nothing.
        QPointer<frmCopyImages> picker = new frmCopyImages(this);
        ShowModal(picker, this);
        delete picker.data();
    }
    // Read at once: a later message box overwrites MsgText.
    const QString folder = MsgText;
    // An empty text leaves the old path in place. Otherwise the subject becomes a folder under the
    // picked one.
    if (!folder.isEmpty())
        m_txtAlbumPath->setPlainText(PathRules::join(folder, subjectText()));
    FormMode = saved;
}

void frmAlbum::cmdOK_Click()
{
    // A changed album name no longer belongs to the id the caller handed in. This matters for
    // DmNewSubject, as SaveAlbumChoice clears the id in the other modes anyway.
    if (m_txtAlbum->text() != m_albumAtOpening && !m_albumAtOpening.isEmpty())
        TargetAlbumID = 0;
    // A browsed folder inside the album folder is kept relative to it.
    QString folder = m_txtAlbumPath->toPlainText();
    // With AlbumDir "D:/Album", "D:/Album/Trips/Rome" becomes "Trips/Rome". The separator in the
    // test keeps "D:/Album2/Rome" from matching.
    if (folder == AlbumDir || folder.startsWith(PathRules::withTrailingSep(AlbumDir))) {
        folder = folder.mid(AlbumDir.size());
        if (folder.startsWith(PathRules::Sep))
            folder = folder.mid(1);
        m_txtAlbumPath->setPlainText(folder);
    }
    const bool addLater = m_chkAddLater->isChecked();
    SaveAlbumChoice();
    // Adding later ends in reject(), so the caller sees a cancelled dialog; the rebuild of the
    // outline is therefore asked for here.
    if (addLater && !PickerMode)
        PostViewerCommand(VcRebuildOutline);
    RetCode = 0;
}

void frmAlbum::SaveAlbumChoice()
{
    // Checks the names, looks them up in the tree, then adds or deletes by mode. A refusal shows a
    // message and returns with the dialog still open; the paths that go through end in handBack or
    // reject().
    const qint16 mode = FormMode;
    // Outside DmNewSubject the id comes from the tree search below; 0 afterwards means that the
    // album is new.
    if (mode != DmNewSubject)
        TargetAlbumID = 0;
    // Relative folders are made under the album folder; the process's folder stays as it is.
    // Trimmed in place; a box whose text does not change runs no change rule.
    m_txtAlbum->setText(m_txtAlbum->text().trimmed());
    if (subjectText() != subjectText().trimmed())
        m_txtSubject->setPlainText(subjectText().trimmed());
    if (m_txtAlbumPath->toPlainText() != m_txtAlbumPath->toPlainText().trimmed())
        m_txtAlbumPath->setPlainText(m_txtAlbumPath->toPlainText().trimmed());
    // Read after the names are trimmed: with m_optNewDir a trimmed name runs nameChanged, which
    // writes the folder box anew.
    TargetPath = m_txtAlbumPath->toPlainText();
    const QString album = ComposedText(m_txtAlbum->text());
    const QString subject = ComposedText(subjectText());
    if (CheckNodeName(QStringLiteral("Album"), album, NameRule::NotEmpty).failed()
        || CheckNodeName(QStringLiteral("Subject"), subject, NameRule::NotEmpty).failed()) {
        QApplication::beep();
        ShowMsg(QStringLiteral("ALBUM or SUBJECT name must be entered ... "), MsgOkOnly, this);
        if (m_txtAlbum->isEnabled())
            m_txtAlbum->setFocus();
        return;
    }

    bool found = false;
    QString albumText;
    // The iterator visits an album before its subjects, so albumText holds the parent's name when
    // a subject is reached. An album match alone already sets TargetAlbumID, which lets a new
    // subject join an existing album.
    for (QTreeWidgetItemIterator it(m_tvAlbum); *it && !found; ++it) {
        const QString tag = NodeTag(*it);
        const QString text = (*it)->text(0);
        if (tag.startsWith(QLatin1Char('A')) && text == album)
            TargetAlbumID = tagNumber(tag.mid(1));
        if (!tag.contains(QLatin1Char('/'))) {
            albumText = text.trimmed();
        } else if (tag.startsWith(QLatin1Char('S')) && text.trimmed() == subject && albumText == album) {
            // The subject's id stands after the "/": a tag ending in "/17" gives 17.
            TargetSubjectID = tagNumber(tag.mid(tag.indexOf(QLatin1Char('/')) + 1));
            found = true;
        }
    }

    if (mode == DmNormal || mode == DmNewSubject || mode == DmRemovableDisk || mode == DmCameraDownload) {
        // A camera download may go to an existing pair, since its preset names stay the same for a
        // whole day.
        if (found && mode != DmCameraDownload) {
            // Named: the user sees which pair is taken.
            ShowMsg(QStringLiteral("The album name and subject you entered, \"%1\" - \"%2\", already exist")
                        .arg(ShownName(album), ShownName(subject)),
                    MsgOkOnly, this);
            m_txtAlbum->setFocus();
            return;
        }
        // Typed names follow the one rule of album and subject names, with its message; an
        // album taken from the tree keeps the name it has.
        StepResult named;
        if (TargetAlbumID == 0)
            named = CheckNodeName(QStringLiteral("Album"), album);
        const bool albumFault = named.failed();
        if (!albumFault && !found)
            named = CheckNodeName(QStringLiteral("Subject"), subject);
        if (named.failed()) {
            ShowMsg(named.message(), MsgOkOnly, this);
            if (albumFault && m_txtAlbum->isEnabled())
                m_txtAlbum->setFocus();
            else
                m_txtSubject->setFocus();
            return;
        }
        const bool newDir = m_optNewDir->isChecked();
        // For files already on the PC nothing is made or stored here; the names are only handed
        // back.
        if (newDir || m_optRDisk->isChecked()) {
            QString folder = TargetPath;
            const int colon = folder.indexOf(QLatin1Char(':'));
            // A drive letter has its colon at index 1 and keeps it. A first colon further on comes
            // from a name, and then all colons go: "Trip: Rome/Day 1/" has it at index 4 and
            // becomes "Trip Rome/Day 1/".
            if (colon > 1) {
                folder.remove(QLatin1Char(':'));
                m_txtAlbumPath->setPlainText(folder);
                TargetPath = folder;
            }
            // Typed names become folders: they must be plain names, and a relative folder must
            // stay inside the album folder.
            if (!SubjectFolderIsSafe(folder, album, subject)) {
                ShowMsg(QStringLiteral("Directory name is invalid, please re-enter"), MsgOkOnly, this);
                return;
            }
            switch (MakeSubjectFolder(AbsFromAlbumDir(folder))) {
            case FolderOutcome::Made:
            case FolderOutcome::LevelMissing:
                break;
            case FolderOutcome::Exists:
                // A folder that exists is refused only for a new directory; a camera download may
                // add to it.
                if (newDir) {
                    ShowMsg(QStringLiteral("Directory already exists, please re-enter"), MsgOkOnly, this);
                    return;
                }
                break;
            case FolderOutcome::Invalid:
                if (newDir) {
                    ShowMsg(QStringLiteral("Directory name is invalid, please re-enter"), MsgOkOnly, this);
                    return;
                }
                break;
            }

            qint16 err = 0;
            QString message;
            // Cleared so that 0 after the lookup means the path has no id yet and must be added.
            TargetPathID = 0;
            GetPathID(err, TargetPath, TargetPathID, message);
            // Each step runs only while err is 0, and the subject comes last because its row needs
            // the ids of both album and path.
            if (err == 0 && TargetAlbumID == 0)
                AddAlbum(err, album, TargetAlbumID, message, PermitForOwnWork(GateWork::Cataloguing));
            if (err == 0 && TargetPathID == 0)
                GetOrAddPathID(err, TargetPath, TargetPathID, message);
            if (err == 0)
                AddSubject(err, TargetAlbumID, album, subject, TargetPathID, TargetSubjectID, message,
                           PermitForOwnWork(GateWork::Cataloguing));
            if (err != 0)
                ShowMsg(message, MsgOkOnly, this);
            ParamText = TargetPath;
            // The rows are stored by now. Leaving through reject() keeps DlgCancelled set, so the
            // caller does not open the add dialog.
            if (m_chkAddLater->isChecked()) {
                TargetAlbum = album;
                TargetSubject = subject;
                reject();
                return;
            }
        }
    } else if (mode == DmDeleteAlbum) {
        const int answer = ShowMsg(QStringLiteral("Are you sure to delete album '") + album
                                       + QStringLiteral("' and subject '") + subject + QStringLiteral("' ?"),
                                   MsgYesNo, this);
        if (answer == 1 && found) {
            deleteSubject();
            // deleteSubject closes the dialog itself when no subject is left; handBack would then
            // turn that into an accepted choice.
            if (m_unloaded)
                return;
        }
    }
    handBack();
}

void frmAlbum::deleteSubject()
{
    RecordsetPtr &rsAlbum = PageRows().RsAlbum;
    // Worked out before the deletion, while the current row can still be compared. The tests run
    // left to right, so fields are read only from an open recordset that stands on a row.
    const bool onIt = rsAlbum && rsAlbum->isOpen() && !rsAlbum->eof() && !rsAlbum->bof()
                      && rsAlbum->field(QStringLiteral("AlbumID")).toInt() == TargetAlbumID
                      && rsAlbum->field(QStringLiteral("SubjectID")).toInt() == TargetSubjectID;
    qint16 err = 0;
    QString message;
    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = TargetAlbumID;
    key.SubjectID = TargetSubjectID;
    DeleteNodeRows(err, key, message);
    if (err != 0)
        ShowMsg(message, MsgOkOnly, this);
    // The viewer stands on another subject, so its place needs no change.
    if (!onIt)
        return;
    // Moves on to the next subject, or back to the last one if the deleted subject was at the end.
    // Being off the rows even after that means none remain.
    rsAlbum->moveNext();
    if (rsAlbum->eof())
        rsAlbum->moveLast();
    if (rsAlbum->eof() || rsAlbum->bof()) {
        // Nothing left to show: the view forgets the deleted subject (a later add must not go
        // there), the page shows the empty collection, and the dialog closes handing nothing back.
        ForgetViewPlace();
        PostViewerCommand(VcNothingLeft);
        reject();
        return;
    }
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName::fromField(rsAlbum->field(QStringLiteral("AlbumName")));
    pos.SubjectName = StoredName::fromField(rsAlbum->field(QStringLiteral("SubjectName")));
    if (err != 0)
        return;
    // Loads the photos of the subject now current, starting at the first.
    const StepResult shown = get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (shown.failed()) {
        ShowMsg(shown.message(), MsgOkOnly, this);
        return;
    }
    AlbumView.SelCell = 0;
    // Page start and current photo both take the first photo, and the album bookmarks follow in
    // the same way, so the view restarts at the top.
    PageRows().BmPhotoPage = PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().BmAlbum = rsAlbum->bookmark();
    WindowHooks::applyDisplaySize();
}

void frmAlbum::handBack()
{
    QString folder = m_txtAlbumPath->toPlainText();
    // TargetPath ends in a separator and TargetDir is the same without it: "Trips/Rome" is handed
    // back as "Trips/Rome/" and "Trips/Rome". An empty folder stays empty in both.
    if (!folder.isEmpty() && !folder.endsWith(PathRules::Sep))
        folder += PathRules::Sep;
    m_txtAlbumPath->setPlainText(folder);
    TargetPath = folder;
    TargetDir = folder.left(folder.size() - 1);
    TargetAlbum = ComposedText(m_txtAlbum->text());
    TargetSubject = ComposedText(subjectText());
    // Set before accept(), so the caller finds it cleared when the modal run returns.
    DlgCancelled = false;
    accept();
}

void frmAlbum::cmdCancel_Click()
{
    DlgCancelled = true;
    reject();
}

void frmAlbum::cmdHelp_Click()
{
    HelpTopicNo = FormMode == DmDeleteAlbum ? 403 : 401;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// ---- unload --------------------------------------------------------------------------------

void frmAlbum::done(int result)
{
    // accept() and reject() both come through here, so OK, Cancel and Escape all unload the form.
    Form_Unload();
    QDialog::done(result);
}

void frmAlbum::closeEvent(QCloseEvent *event)
{
    // QDialog may turn a close into reject(), which reaches done() and a second unload; the guard
    // in Form_Unload makes that harmless.
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmAlbum::Form_Unload()
{
    if (m_unloaded)
        return;
    // SaveAlbumChoice also reads this flag to learn that deleteSubject has closed the dialog.
    m_unloaded = true;
    DialogOpen = false;
}
