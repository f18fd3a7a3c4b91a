/*
 * Lets the user pick volumes or type one folder, then searches them for media files and adds what
 * it finds to an album. The first activation fills the volume boxes; Start, or a timer on a first
 * run, enters ScanPC, which settles the album once and calls scanRoot for one root after another.
 * There a ScanWalker finds files and a ScanCatalogue adds their rows on its own thread, while a
 * nested event loop keeps the window answering. Progress returns through queued calls to
 * showProgress. m_busy mutes control handlers while code changes the controls; m_running marks a
 * scan, and Form_Unload clears it to cancel.
 */
#include "organise/frmScanGraphics.h"

#include "data/AlbumGate.h"
#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "organise/ScanCatalogue.h"
#include "organise/ScanWalker.h"
#include "platform/devices/BrowseLists.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/forms/PlainText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>

namespace {

// Also put back by ScanPC when the name box holds nothing but blanks, so a scan never starts with
// an empty album name.
const QString DefaultAlbum = QStringLiteral("My PC Photos and Movies");

// Positions and sizes here are in twips. The widest controls all end at 8020 (120 + 7900, 2760 +
// 5260, 6600 + 1420), which leaves 140 to the right edge.
constexpr qint32 FormWidth = 8160;
constexpr TwipRect FirstDriveBox{240, 1560, 1800, 255};
// Rows added are written to disk together: once this many are waiting, or once the oldest has
// waited this long (milliseconds), and when the walk ends or stops.
constexpr qint32 RowsPerWrite = 25000;
constexpr qint64 WriteEvery = 1000;

// Whether the folder answers a listing; the reason when it does not.
bool canList(const QString &folder, QString &reason)
{
    // Only the opening is tried, nothing is read. A folder can exist and still refuse this, for
    // want of permission for instance, which is why ScanPC asks here even after FolderExists has
    // said yes.
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // errno has to be read before another library call can overwrite it. On success the
        // caller's reason is left as it was.
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    closedir(dir);
    return true;
}

// A folder typed without its full path: the example is a folder of the user's own.
QString FullPathMessage()
{
    return QStringLiteral("You must include the full path (e.g. %1) ...")
        .arg(PathRules::join(QDir::homePath(), QStringLiteral("Pictures")));
}

// Gives false when there is no album page or the page has no outline tree, so callers need no null
// checks of their own.
bool outlineShown()
{
    PhotoPage *page = AlbumPage();
    const QWidget *outline = page ? page->outlineTree(0) : nullptr;
    return outline && outline->isVisible();
}

// The nodes of a tree in their order: each node, then its children.
QTreeWidgetItem *findNodeByText(QTreeWidget *tree, const QString &text)
{
    if (!tree)
        return nullptr;
    // Used as a stack, so siblings go in last to first and come out in order. With top nodes A
    // (children A1, A2) and B, the visits run A, A1, A2, B. The first node whose whole text
    // matches wins, and case counts.
    QList<QTreeWidgetItem *> pending;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.append(tree->topLevelItem(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem *node = pending.takeLast();
        if (node->text(0) == text)
            return node;
        for (int c = node->childCount() - 1; c >= 0; --c)
            pending.append(node->child(c));
    }
    return nullptr;
}

} // namespace

frmScanGraphics::frmScanGraphics(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScanGraphics"));
    setWindowTitle(QStringLiteral("Scan and catalog the photos and movies in my PC"));
    resize(twipsToPixels(QSize(FormWidth, 7200)));

    Place(Named(new PlainLabel(QStringLiteral("Enter the New Album Name to hold the scanned items"), this), "Label2"), 120,
          120, 6000, 255);
    m_txtAlbum = Named(new QLineEdit(this), "txtAlbum");
    Place(m_txtAlbum, 120, 400, 6000, 315);
    m_lblTitle = Named(new PlainLabel(QStringLiteral("Scanning Drive "), this), "lblTitle");
    Place(m_lblTitle, 120, 1260, 3000, 255);
    auto *box0 = new QCheckBox(QStringLiteral("X:"), this);
    SetTwipGeometry(box0, FirstDriveBox);
    // The box made here is element 0 and serves as the first volume; setUpDrives loads the further
    // ones, each with the same kind of handler.
    m_chkDrive = new ControlArray<QCheckBox>(QStringLiteral("chkDrive"), box0);
    connect(box0, &QCheckBox::toggled, this, [this] {
        if (!m_busy)
            RunGuarded(this, [this] { chkDrive_Click(0); });
    });

    Place(Named(new PlainLabel(QStringLiteral("OR only scan the drive and path I specify here:"), this), "Label1"), 120,
          2520, 6000, 255);
    m_txtDir = Named(new QLineEdit(this), "txtDir");
    Place(m_txtDir, 120, 2800, 7900, 315);
    m_drive1 = Named(new DriveList(this), "Drive1");
    Place(m_drive1, 120, 3240, 2400, 315);
    m_dir1 = Named(new FolderList(this), "Dir1");
    Place(m_dir1, 120, 3600, 2400, 2220);
    // Never shown: it supplies the list of volumes behind the tick boxes, where row i belongs to
    // box i, and finds the volume a folder lies on.
    m_drvList = Named(new DriveList(this), "DrvList");
    m_drvList->hide();

    m_chkDate = Named(new QCheckBox(QStringLiteral("Use File Date (not today's date)"), this), "chkDate");
    m_chkDate->setChecked(true);
    m_chkDat = Named(new QCheckBox(QStringLiteral("Include *.dat file for VCD movies"), this), "chkDat");
    m_chkMsOff = Named(new QCheckBox(QStringLiteral("Include Office files .doc, .xls, .ppt"), this), "chkMsOff");
    m_chkSound = Named(new QCheckBox(QStringLiteral("Include sound file .wav, .mp3, .wma"), this), "chkSound");
    // "&&" shows one ampersand on a check box.
    m_chkWin = Named(new QCheckBox(QStringLiteral("Include Windows && Program Files"), this), "chkWin");
    m_chkICO = Named(new QCheckBox(QStringLiteral("Include .gif .wmf .bmp .pcx .wpg .png"), this), "chkICO");
    // Six boxes at steps of 300 bring this from 3240 to 5040, and the gap of 120 puts the first
    // option at 5160. The fourth then stands at 6060 and ends at 6315, just above the progress
    // label at 6420. Another box or option here would run into that label.
    qint32 top = 3240;
    for (QCheckBox *box : {m_chkDate, m_chkDat, m_chkMsOff, m_chkSound, m_chkWin, m_chkICO}) {
        Place(box, 2760, top, 5260, 255);
        top += 300;
    }
    m_optLastPath = Named(new QRadioButton(QStringLiteral("Use LAST path as subject name"), this), "optLastPath");
    m_optLast2Paths = Named(new QRadioButton(QStringLiteral("Use LAST 2 paths as subject name"), this), "optLast2Paths");
    m_optSubDir = Named(new QRadioButton(QStringLiteral("Use sub-directory as subject name"), this), "optSubDir");
    m_optFullPath = Named(new QRadioButton(QStringLiteral("Use FULL path as subject name"), this), "optFullPath");
    top += 120;
    for (QRadioButton *option : {m_optLastPath, m_optLast2Paths, m_optSubDir, m_optFullPath}) {
        Place(option, 2760, top, 5260, 255);
        top += 300;
    }
    m_optLastPath->setChecked(true);
    // Offered only while a folder is typed; txtDir_Change enables it and unchooseSubDir takes it
    // away again.
    m_optSubDir->setEnabled(false);

    m_lblDir = Named(new PlainLabel(this), "lblDir");
    m_lblDir->setWordWrap(true);
    Place(m_lblDir, 120, 6420, 7900, 540);
    m_cmdStart = Named(new QPushButton(QStringLiteral("&Start"), this), "cmdStart");
    m_cmdStart->setDefault(true);
    Place(m_cmdStart, 6600, 120, 1420, 400);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    Place(m_cmdCancel, 6600, 580, 1420, 400);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    Place(m_cmdHelp, 6600, 1040, 1420, 400);
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 200);

    connect(m_txtDir, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { txtDir_Change(); }); });
    connect(m_drive1, &DriveList::Change, this, [this] { RunGuarded(this, [this] { Drive1_Change(); }); });
    // Setting the text runs txtDir_Change, so choosing a folder in the list unticks the volumes
    // just as typing one does.
    connect(m_dir1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_txtDir->setText(m_dir1->entryPath(m_dir1->row(item))); });
    // The highlight moved by the keys selects as a click does.
    connect(m_dir1, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row also changes when the list is refilled, and is -1 when nothing is current.
        // Without the focus test, choosing another drive could write a folder the user never
        // picked into the box.
        if (row >= 0 && m_dir1->hasFocus())
            m_txtDir->setText(m_dir1->entryPath(row));
    });
    connect(m_cmdStart, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ScanPC(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });
    EscapePresses(this, m_cmdCancel); // Escape cancels, or leaves after a scan, as the button does
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_timer1, &FormTimer::timeout, this, [this] { RunGuarded(this, [this] { Timer1_Timer(); }); });

    // Load.
    DialogOpen = true;
    // Stays set until the first activation has filled the boxes, so the handlers guarded by it
    // ignore the set-up in between.
    m_busy = true;
    // Stands until ScanPC has an album ready and sets 0, so a dialog closed before that leaves 1
    // behind.
    RetCode = 1;
    // The key is shared with other code. Clearing it makes the AlbumID test in ScanPC depend on
    // what that scan finds in the explorer's tree, not on a key left from earlier use.
    ScanKey.AlbumID = 0;
    ScanKey.Level.clear();
    m_lblDir->clear();
    m_lblDir->show();
    // The home folder's volume stands where drive C stood.
    m_drive1->setDrive(QDir::homePath());
    m_dir1->setPath(m_drive1->drive());
    m_txtAlbum->setText(DefaultAlbum);
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

frmScanGraphics::~frmScanGraphics()
{
    // Stops the workers before they are released, and does no harm if the dialog was already
    // closed.
    Form_Unload();
    m_catalogue.reset();
    m_walker.reset();
    // The array object was created without a parent, so Qt does not delete it along with the
    // dialog's children.
    delete m_chkDrive;
}

// ---- the drive boxes ------------------------------------------------------------------------

void frmScanGraphics::Form_Activate()
{
    // A window is activated again whenever it regains the focus, for example after a message box.
    // Running the set-up again would tick volumes the user had unticked.
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    setUpDrives();
    // Cleared while m_busy is still set; otherwise txtDir_Change could answer the empty box by
    // setting up the drives a second time.
    m_txtDir->clear();
    m_busy = false;
    if (!FirstRunScan)
        return;
    // Only the home folder's volume is scanned on the first run.
    const QString home = m_drvList->volumeOf(QDir::homePath());
    // Unticking under this flag keeps chkDrive_Click from running for each box.
    m_busy = true;
    for (int i : m_chkDrive->indexes()) {
        QCheckBox *box = m_chkDrive->at(i);
        if (box->text() != home)
            box->setChecked(false);
    }
    m_busy = false;
    // Any answer but 1 closes the dialog with nothing scanned.
    if (ShowMsg(QStringLiteral("The program is ready to scan your PC for the photos and movies, ")
                    + QStringLiteral("and create albums automatically. Please press Yes to continue or No to cancel "
                                     "the scan."),
                MsgYesNo, this)
        != 1) {
        reject();
        return;
    }
    // The scan is started by the timer and not from here, so that the activation handler can
    // return first; ScanPC does not come back until the scan is over.
    m_timer1->setEnabled(true);
}

void frmScanGraphics::setUpDrives()
{
    // Callers may have the flag set already, as Form_Activate does, so the earlier value is put
    // back at the end and not simply false.
    const bool wasBusy = m_busy;
    m_busy = true;
    m_drvList->refresh();
    const int perRow = DriveBoxesPerRow(FormWidth, FirstDriveBox);
    const int count = m_drvList->count();
    for (int i = 0; i < count; ++i) {
        QCheckBox *box = m_chkDrive->at(i);
        // Boxes from an earlier call are used again. Only a new one is connected, since connecting
        // an old one twice would run its handler twice for each click.
        if (!box) {
            box = m_chkDrive->load(i);
            connect(box, &QCheckBox::toggled, this, [this, i] {
                if (!m_busy)
                    RunGuarded(this, [this, i] { chkDrive_Click(i); });
            });
        }
        SetTwipGeometry(box, DriveBoxRect(i, perRow, FirstDriveBox));
        const QString drive = m_drvList->itemText(i);
        // The box shows the volume's path as it stands and keeps it whole for the scan.
        box->setText(PlainCaption(drive));
        box->setToolTip(PlainToolTip(drive));
        box->setProperty("drive", drive);
        // Every volume that can be reached starts ticked, whatever the user had chosen before. As
        // m_busy is set, chkDrive_Click does not run and canList is not asked until the user ticks
        // a box or the scan begins.
        box->setChecked(FolderExists(drive));
        box->show();
    }
    // Volumes gone since the last look lose their boxes' ticks.
    for (int i : m_chkDrive->indexes()) {
        if (i >= count) {
            m_chkDrive->at(i)->setChecked(false);
            m_chkDrive->at(i)->hide();
        }
    }
    m_boxesMade = true;
    m_busy = wasBusy;
}

// Runs for the user's own clicks only. Touching a volume box drops the typed folder and the naming
// option that depends on it, since volumes and a typed folder exclude each other.
void frmScanGraphics::chkDrive_Click(int index)
{
    QCheckBox *box = m_chkDrive->at(index);
    if (!box)
        return;
    const QString drive = box->property("drive").toString();
    // Covers both the unticking below, which would call this method again, and the clearing of the
    // folder box, which would make txtDir_Change tick all the volumes anew.
    m_busy = true;
    m_drvList->setDrive(drive);
    QString reason;
    if (box->isChecked() && !canList(drive, reason)) {
        SystemMsgBox(reason, QCoreApplication::applicationName(), 1, this);
        box->setChecked(false);
    }
    m_txtDir->clear();
    chooseOption(m_optLastPath);
    unchooseSubDir();
    m_busy = false;
}

void frmScanGraphics::txtDir_Change()
{
    if (m_busy)
        return;
    // A typed folder replaces the volumes, so their ticks go at the first character. Emptying the
    // box takes the other path: the naming falls back to the last path and setUpDrives ticks the
    // reachable volumes again.
    if (!m_txtDir->text().isEmpty()) {
        m_busy = true;
        for (int i : m_chkDrive->indexes())
            m_chkDrive->at(i)->setChecked(false);
        m_busy = false;
        m_optSubDir->setEnabled(true);
        return;
    }
    unchooseSubDir();
    chooseOption(m_optLastPath);
    setUpDrives();
}

void frmScanGraphics::Drive1_Change()
{
    if (!m_dir1->setPath(m_drive1->drive())) {
        QString reason;
        // Called only for the system's reason; setPath has already shown that the folder cannot be
        // listed.
        canList(m_drive1->drive(), reason);
        SystemMsgBox(reason, QCoreApplication::applicationName(), 1, this);
    }
}

void frmScanGraphics::chooseOption(QRadioButton *option)
{
    option->setChecked(true);
}

// Leaves the group with no option chosen if this one was, so txtDir_Change chooses another
// straight after. naming() would read an empty group as LastPath.
void frmScanGraphics::unchooseSubDir()
{
    if (m_optSubDir->isChecked()) {
        // A lone option button cannot be unchosen while the group keeps one chosen.
        m_optSubDir->setAutoExclusive(false);
        m_optSubDir->setChecked(false);
        m_optSubDir->setAutoExclusive(true);
    }
    m_optSubDir->setEnabled(false);
}

ScanNaming frmScanGraphics::naming() const
{
    if (m_optLast2Paths->isChecked())
        return ScanNaming::Last2Paths;
    if (m_optSubDir->isChecked())
        return ScanNaming::SubDir;
    if (m_optFullPath->isChecked())
        return ScanNaming::FullPath;
    // Covers the LAST path option and also the case where no option is chosen.
    return ScanNaming::LastPath;
}

// ---- the scan -------------------------------------------------------------------------------

void frmScanGraphics::Timer1_Timer()
{
    // Switched off first, because the scan runs an event loop of its own in which the timer would
    // go off again.
    m_timer1->setEnabled(false);
    ScanPC();
}

void frmScanGraphics::ScanPC()
{
    // The nested event loop in scanRoot still delivers clicks and key presses, so a second start
    // could arrive while the first is on the stack.
    if (m_running)
        return;
    WaitCursor wait;
    // For mistakes in the typed folder: the dialog stays open, Start works again and the focus
    // returns to the box. Other failures throw, and the handler at the end closes the dialog. The
    // wait cursor is released before the message shows.
    const auto folderMessage = [this, &wait](const QString &text) {
        wait.release();
        m_running = false;
        ShowMsg(text, MsgOkOnly, this);
        m_txtDir->setFocus();
        m_cmdStart->setEnabled(true);
    };
    try {
        if (m_txtAlbum->text().trimmed().isEmpty())
            m_txtAlbum->setText(DefaultAlbum);
        const QString albumName = m_txtAlbum->text();
        ScanAlbumName = albumName;
        // Opened from the explorer: the album is found in the explorer's tree.
        if (QWidget *opener = FormOf(parentWidget()); opener && opener->objectName() == QLatin1String("frmSelect")) {
            QTreeWidget *tree = ExplorerTrees.Tree[0];
            if (QTreeWidgetItem *node = findNodeByText(tree, albumName)) {
                // Fills ScanKey with the found album's key, and an AlbumID above 0 there is what
                // later makes the scan refill that album. When no node has the name, the ID stays
                // 0 and a new album is added.
                ParseNodeKey(NodeTag(node), ScanKey);
                tree->setCurrentItem(node);
                ExplorerTrees.SelNode[0] = node;
            }
        }
        // If trimming changes the text, txtDir_Change runs. A box of blanks only thus becomes
        // empty, and the volumes are ticked again before the loop below looks at them.
        m_txtDir->setText(m_txtDir->text().trimmed());
        const QString folderText = m_txtDir->text();
        // Only folderMessage enables the button again, so a dialog that has completed a scan
        // cannot start another.
        m_cmdStart->setEnabled(false);
        m_running = true;

        bool albumResolved = false;
        const int drives = m_drvList->count();
        // At least one round is made even when the list has no volumes, so that a typed folder is
        // still scanned. With a typed folder the first round is also the last, because of the
        // break at the bottom.
        for (int i = 0; i < qMax(drives, 1); ++i) {
            QString root;
            QString volume;
            if (i == 0 && !folderText.isEmpty()) {
                const QString folder = PathRules::withTrailingSep(folderText);
                if (!PathRules::isAbsolute(folder)) {
                    folderMessage(FullPathMessage());
                    return;
                }
                if (!FolderExists(folder)) {
                    folderMessage(QStringLiteral("The input drive + path is invalid, please specify the correct one ..."));
                    return;
                }
                m_drvList->setDrive(folder);
                volume = m_drvList->volumeOf(folder);
                root = folder;
                m_chosenDir = folder;
            } else {
                QCheckBox *box = m_chkDrive->at(i);
                if (i >= drives || !box || !box->isChecked())
                    continue;
                root = box->property("drive").toString();
                volume = root;
                m_drvList->setDrive(root);
                m_chosenDir.clear();
            }
            QString reason;
            // Asked before the album is touched: if the first root cannot be listed, no album has
            // been emptied or added yet.
            if (!canList(root, reason))
                throw std::runtime_error(reason.toStdString());

            // Done once, at the first usable root. Doing it for each root would delete the rows
            // just added from the root before.
            if (!albumResolved) {
                albumResolved = true;
                qint16 err = 0;
                QString message;
                if (ScanKey.AlbumID > 0) {
                    // Over the explorer the album is filled anew: its rows go, its row stays.
                    m_albumID = ScanKey.AlbumID;
                    NodeKey key = ScanKey;
                    key.Level = QStringLiteral("A");
                    key.AlbumID = -m_albumID;
                    DeleteNodeRows(err, key, message);
                    ScanKey.AlbumID = m_albumID;
                } else {
                    AddAlbum(err, albumName, m_albumID, message, PermitForOwnWork(GateWork::Cataloguing));
                    if (err != 0)
                        throw std::runtime_error(message.toStdString());
                    ScanKey.AlbumID = m_albumID;
                }
                RetCode = 0;
            }

            scanRoot(root, volume, m_chosenDir);
            // Form_Unload has run inside scanRoot's event loop, so the result must not be shown on
            // a closed dialog.
            if (!m_running)
                return; // cancelled: the window has closed
            if (!folderText.isEmpty())
                break;
        }

        wait.release();
        m_running = false;
        showResult(resultLine(albumName));
        m_cmdStart->setDefault(false);
        m_cmdCancel->setDefault(true);
        // The caption is also the state: cmdCancel_Click compares it with this very text to tell a
        // finished scan from a cancelled one, so the two must change together.
        m_cmdCancel->setText(QStringLiteral("&Exit"));
        m_cmdCancel->show();
        AlbumView.SearchOn = false;
        TargetAlbum = QStringLiteral("#@@@@#") + albumName;
        if (FirstRunScan) {
            QString found;
            if (!m_diskFullFile.isEmpty()) {
                found = diskFullLine() + QStringLiteral(" ") + QString::number(m_count)
                        + QStringLiteral(" item(s) added, ") + QString::number(m_leftOut)
                        + QStringLiteral(" file(s) left out. ");
            } else {
                found = QString::number(m_count) + QStringLiteral(" items found in your computer. ");
                if (m_leftOut > 0)
                    found += QString::number(m_leftOut) + QStringLiteral(" file(s) left out: ") + m_leftOutFirst
                             + QStringLiteral(". ");
            }
            ShowMsg(QStringLiteral("Scanning is completed. ") + found
                        + QStringLiteral("Please press OK to review the album 'My PC Photos and Movies'"),
                    MsgOkOnly, this);
            cmdCancel_Click();
        }
    } catch (const std::exception &e) {
        wait.release();
        m_running = false;
        // An error that arrives after the dialog was closed is dropped, with no message and no
        // second closing.
        if (m_unloaded)
            return;
        ShowMsg(QString::fromStdString(e.what()) + QStringLiteral("(there may be no floppy or CD in the drive)"),
                MsgOkOnly, this);
        reject();
    }
}

bool frmScanGraphics::scanRoot(const QString &root, const QString &volumeRoot, const QString &chosenDir)
{
    ScanWalker::Options options;
    options.Root = root;
    options.Rules.IncludeSystem = m_chkWin->isChecked();
    options.Rules.TestMode = TestMode;
    options.Rules.VolumeRoot = volumeRoot;
    options.Kinds.Ico = m_chkICO->isChecked();
    options.Kinds.Dat = m_chkDat->isChecked();
    options.Kinds.MsOff = m_chkMsOff->isChecked();
    options.Kinds.Sound = m_chkSound->isChecked();
    options.ReadDates = m_chkDate->isChecked();
    options.AlbumDir = AlbumDir;
    m_chosenDir = chosenDir;

    // The rows are added beside the walk, on a thread and connection of their own; what the
    // window's connection holds of them is written before they start.
    ScanCatalogue::Options catalogue;
    catalogue.DatabasePath = PhotoDb().path();
    catalogue.Verdict = PhotoDb().writeVerdict();
    catalogue.AlbumID = m_albumID;
    catalogue.AlbumName = m_txtAlbum->text();
    catalogue.Naming = naming();
    catalogue.ChosenDir = chosenDir;
    // Carries on from the last path number of the root before, which takeProgress keeps in
    // m_pathID.
    catalogue.LastPathID = m_pathID;
    catalogue.RowsPerWrite = RowsPerWrite;
    catalogue.WriteEveryMs = WriteEvery;
    // Must be false before the new catalogue starts. Left true, it would keep the callback from
    // posting, and the loop below would never hear that the work is finished.
    m_progressPosted = false;
    m_catalogue = std::make_unique<ScanCatalogue>(catalogue, [this] {
        // On the cataloguing thread: wake the window once for everything done meanwhile.
        if (!m_progressPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { showProgress(); }, Qt::QueuedConnection);
    });
    ScanCatalogue *rows = m_catalogue.get();
    // The callback holds a bare pointer to the catalogue, so the catalogue is created first and
    // has to be there for as long as the walker may call it.
    m_walker = std::make_unique<ScanWalker>(options, [rows] { rows->walkerReady(); });

    QEventLoop loop;
    m_walkLoop = &loop;
    m_walker->start();
    m_catalogue->start(*m_walker);
    // Returns when showProgress sees the work finished or Form_Unload quits it. Progress comes as
    // queued calls to this thread, so even a catalogue that finishes before this line is noticed
    // once the loop runs.
    loop.exec();
    // The loop is a local object, so the pointer is cleared before Form_Unload or showProgress
    // could use it after its end.
    m_walkLoop = nullptr;
    // Cancelled: the folder under way is finished and what was added is written.
    m_catalogue->stop();
    // The final figures are read after the thread has ended, so rows written during the stop are
    // counted too.
    m_catalogue->wait();
    m_walker->stop();
    takeProgress(m_catalogue->progress());
    const QString note = m_walker->note();
    // Taken after the catalogue's progress, so a note from the walker replaces an error recorded
    // there.
    if (!note.isEmpty()) {
        m_errNo = 7;
        m_errText = note;
    }
    m_catalogue.reset();
    m_walker.reset();
    return m_running;
}

void frmScanGraphics::takeProgress(const ScanCatalogue::Progress &progress)
{
    // Counts run on from the roots scanned before.
    m_pathID = progress.LastPathID;
    m_count = m_countBefore + progress.Count;
    m_leftOut = m_leftOutBefore + progress.LeftOut;
    m_alreadyThere = m_alreadyBefore + progress.AlreadyThere;
    // Keeps the first file left out over the whole scan: once an earlier root has left one out,
    // later roots no longer change the name.
    if (m_leftOutBefore == 0 && progress.LeftOut > 0)
        m_leftOutFirst = progress.LeftOutFirst;
    if (m_diskFullFile.isEmpty())
        m_diskFullFile = progress.DiskFullFile;
    if (progress.ErrNo != 0) {
        m_errNo = progress.ErrNo;
        m_errText = progress.ErrText;
    }
    // Moves the base up for the next root, so finished progress may be taken only once per root.
    // With 100 items before and 40 here, m_count and the base become 140; taking the same progress
    // again would make it 180.
    if (progress.Finished) {
        m_countBefore = m_count;
        m_leftOutBefore = m_leftOut;
        m_alreadyBefore = m_alreadyThere;
    }
}

void frmScanGraphics::showProgress()
{
    // Cleared before the progress is read. Cleared afterwards, a change falling between the two
    // would post no call, and if that change was the finish, scanRoot would wait for ever.
    m_progressPosted = false;
    // A call queued for one root may be delivered after its catalogue has been released.
    if (!m_catalogue)
        return;
    const ScanCatalogue::Progress progress = m_catalogue->progress();
    if (!progress.Folder.isEmpty())
        m_lblDir->setText(progress.Folder);
    if (!progress.Finished) {
        takeProgress(progress);
    } else if (m_walkLoop) {
        // The finished figures are left for scanRoot to take, as taking them here as well would
        // count this root twice.
        m_walkLoop->quit();
    }
}

namespace {

// A label wraps only between words: a word wider than the label (a long path) gets break
// chances after its separators, and where a piece is still too wide, between its letters, so
// the whole text shows.
QString breakableForWidth(const QString &text, const QFontMetrics &metrics, int width)
{
    static const QRegularExpression words(QStringLiteral("\\S+"));
    QString out;
    qsizetype last = 0;
    for (auto it = words.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch word = it.next();
        out += text.mid(last, word.capturedStart() - last);
        last = word.capturedEnd();
        const QString w = word.captured();
        // Words that fit are copied unchanged, as is the white space between words, so only words
        // that are too wide receive break marks.
        if (metrics.horizontalAdvance(w) <= width) {
            out += w;
            continue;
        }
        QString piece;
        for (const QChar c : w) {
            // With room for six equal letters, "/home/pictures" is cut into "/", "home/", "pictur"
            // and "es", with a zero-width space after each piece but the last. The test for an
            // empty piece lets a single letter wider than the label through without putting a mark
            // before it.
            if (!piece.isEmpty() && metrics.horizontalAdvance(piece + c) > width) {
                out += piece + QChar(0x200B);
                piece.clear();
            }
            piece += c;
            if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('_')) {
                out += piece + QChar(0x200B);
                piece.clear();
            }
        }
        out += piece;
    }
    return out + text.mid(last);
}

} // namespace

void frmScanGraphics::showResult(const QString &text)
{
    // The width given is a little less than the label's own, allowing for its margins and 4 pixels
    // more, so a piece that just fits the measure also fits the line.
    m_lblDir->setText(breakableForWidth(text, m_lblDir->fontMetrics(), m_lblDir->width() - 2 * m_lblDir->margin() - 4));
    // Every line of the result shows: the label grows to them, and the dialog with it.
    const int needed = m_lblDir->heightForWidth(m_lblDir->width());
    const int extra = needed - m_lblDir->height();
    // The dialog only grows. The label is the lowest control, so a taller one covers nothing.
    if (extra > 0) {
        m_lblDir->resize(m_lblDir->width(), needed);
        resize(width(), height() + extra);
    }
}

QString frmScanGraphics::diskFullLine() const
{
    return QStringLiteral("The disk holding ") + QFileInfo(PhotoDb().path()).absolutePath()
           + QStringLiteral(" is full: ") + m_diskFullFile + QStringLiteral(" could not be added.");
}

QString frmScanGraphics::resultLine(const QString &albumName) const
{
    // Files found again in the album (an earlier scan of the same folders) are not added twice.
    const QString already = m_alreadyThere == 0
        ? QString()
        : QStringLiteral("\n\r") + QString::number(m_alreadyThere)
              + QStringLiteral(" file(s) were in the album already and are not added again");
    // A full disk comes first, because files are then left out for that reason and the plain
    // wording about files left out would hide it. In each form m_count holds only the items added;
    // those already in the album are told apart at the end.
    if (!m_diskFullFile.isEmpty())
        return diskFullLine() + QStringLiteral("\n\r") + QString::number(m_count)
               + QStringLiteral(" item(s) added to album ==>> ") + albumName + QStringLiteral(", ")
               + QString::number(m_leftOut) + QStringLiteral(" file(s) left out") + already;
    if (m_leftOut == 0)
        return QString::number(m_count) + QStringLiteral(" items found in your computer, and ") + QStringLiteral("\n\r")
               + QStringLiteral("they are all added to album ==>> ") + albumName + already;
    return QString::number(m_count) + QStringLiteral(" items found in your computer, and ") + QStringLiteral("\n\r")
           + QStringLiteral("they are added to album ==>> ") + albumName + QStringLiteral("\n\r")
           + QString::number(m_leftOut) + QStringLiteral(" file(s) left out, the first: ") + m_leftOutFirst + already;
}

// ---- leaving --------------------------------------------------------------------------------

void frmScanGraphics::cmdCancel_Click()
{
    if (m_cmdCancel->text() == QLatin1String("&Exit")) {
        // The rebuild is posted only when the outline is on view and the program is not in picker
        // mode.
        if (!PickerMode && outlineShown())
            PostViewerCommand(VcRebuildOutline);
        accept();
        return;
    }
    // Before a scan this just closes the dialog. During one, reject() leads through done() to
    // Form_Unload, which ends the nested loop, and ScanPC then returns without a result.
    reject();
}

void frmScanGraphics::cmdHelp_Click()
{
    HelpTopicNo = 410;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmScanGraphics::done(int result)
{
    // accept() and reject() both arrive here, so the workers are told to stop before the dialog
    // hides, whichever button was used.
    Form_Unload();
    QDialog::done(result);
}

void frmScanGraphics::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmScanGraphics::Form_Unload()
{
    // A walk in progress stops at its next folder; the rows added so far stay.
    m_running = false;
    if (m_catalogue)
        m_catalogue->stop();
    if (m_walker)
        m_walker->stop();
    if (m_walkLoop)
        m_walkLoop->quit();
    // The stops above may be repeated, but the rest runs once. This method is reached from
    // closeEvent, done and the destructor, and a late second pass could otherwise clear DialogOpen
    // after another dialog had set it.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->setEnabled(false);
    DialogOpen = false;
}
