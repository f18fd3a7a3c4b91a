#include "organise/frmScanGraphics.h"

#include "data/AccessCommon.h"
#include "data/AccessPhoto1.h"
#include "data/Commands.h"
#include "data/FormRuntime.h"
#include "data/Global.h"
#include "data/NodeKey.h"
#include "data/Posting.h"
#include "data/SubCommon.h"
#include "data/WindowHooks.h"
#include "organise/ScanWalker.h"
#include "platform/BrowseLists.h"
#include "platform/Database.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"
#include "platform/ModalSeam.h"
#include "platform/PathRules.h"
#include "platform/ScreenPointer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <dirent.h>

namespace {

const QString DefaultAlbum = QStringLiteral("My PC Photos and Movies");

constexpr qint32 FormWidth = 8160;
constexpr TwipRect FirstDriveBox{240, 1560, 1800, 255};
// How long the window adds rows before it lets its events run again (milliseconds).
constexpr qint64 DrainSlice = 50;
// Rows added are written to disk together: once this many are waiting, or once the oldest has
// waited this long (milliseconds), and when the walk ends or stops.
constexpr qint32 RowsPerWrite = 25000;
constexpr qint64 WriteEvery = 1000;
constexpr qint16 ErrDuplicateKey = 3022;

// Whether the folder answers a listing; the reason when it does not.
bool canList(const QString &folder, QString &reason)
{
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    closedir(dir);
    return true;
}

bool outlineShown()
{
    const QWidget *outline = PhotoForm ? PhotoForm->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0")) : nullptr;
    return outline && outline->isVisible();
}

// The nodes of a tree in their order: each node, then its children.
QTreeWidgetItem *findNodeByText(QTreeWidget *tree, const QString &text)
{
    if (!tree)
        return nullptr;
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

    Place(Named(new QLabel(QStringLiteral("Enter the New Album Name to hold the scanned items"), this), "Label2"), 120,
          120, 6000, 255);
    m_txtAlbum = Named(new QLineEdit(this), "txtAlbum");
    Place(m_txtAlbum, 120, 400, 6000, 315);
    m_lblTitle = Named(new QLabel(QStringLiteral("Scanning Drive "), this), "lblTitle");
    Place(m_lblTitle, 120, 1260, 3000, 255);
    auto *box0 = new QCheckBox(QStringLiteral("X:"), this);
    SetTwipGeometry(box0, FirstDriveBox);
    m_chkDrive = new ControlArray<QCheckBox>(QStringLiteral("chkDrive"), box0);
    connect(box0, &QCheckBox::toggled, this, [this] {
        if (!m_busy)
            RunGuarded(this, [this] { chkDrive_Click(0); });
    });

    Place(Named(new QLabel(QStringLiteral("OR only scan the drive and path I specify here:"), this), "Label1"), 120,
          2520, 6000, 255);
    m_txtDir = Named(new QLineEdit(this), "txtDir");
    Place(m_txtDir, 120, 2800, 7900, 315);
    m_drive1 = Named(new DriveList(this), "Drive1");
    Place(m_drive1, 120, 3240, 2400, 315);
    m_dir1 = Named(new FolderList(this), "Dir1");
    Place(m_dir1, 120, 3600, 2400, 2220);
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
    m_optSubDir->setEnabled(false);

    m_lblDir = Named(new QLabel(this), "lblDir");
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
    m_writeTimer = new QTimer(this);
    m_writeTimer->setSingleShot(true);
    connect(m_writeTimer, &QTimer::timeout, this, [this] { writeRows(); });

    connect(m_txtDir, &QLineEdit::textChanged, this, [this] { RunGuarded(this, [this] { txtDir_Change(); }); });
    connect(m_drive1, &DriveList::Change, this, [this] { RunGuarded(this, [this] { Drive1_Change(); }); });
    connect(m_dir1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_txtDir->setText(m_dir1->entryPath(m_dir1->row(item))); });
    // The highlight moved by the keys selects as a click does.
    connect(m_dir1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && m_dir1->hasFocus())
            m_txtDir->setText(m_dir1->entryPath(row));
    });
    connect(m_cmdStart, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ScanPC(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_timer1, &FormTimer::timeout, this, [this] { RunGuarded(this, [this] { Timer1_Timer(); }); });

    // Load.
    DialogOpen = true;
    m_busy = true;
    RetCode = 1;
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
    Form_Unload();
    writeRows();
    m_walker.reset();
    m_rows.reset();
    delete m_chkDrive;
}

// ---- the drive boxes ------------------------------------------------------------------------

void frmScanGraphics::Form_Activate()
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    setUpDrives();
    m_txtDir->clear();
    m_busy = false;
    if (!FirstRunScan)
        return;
    // Only the home folder's volume is scanned on the first run.
    const QString home = m_drvList->volumeOf(QDir::homePath());
    m_busy = true;
    for (int i : m_chkDrive->indexes()) {
        QCheckBox *box = m_chkDrive->at(i);
        if (box->text() != home)
            box->setChecked(false);
    }
    m_busy = false;
    if (ShowMsg(QStringLiteral("The program is ready to scan your PC for the photos and movies, ")
                    + QStringLiteral("and create albums automatically. Please press Yes to continue or No to cancel "
                                     "the scan."),
                MsgYesNo, this)
        != 1) {
        reject();
        return;
    }
    m_timer1->setEnabled(true);
}

void frmScanGraphics::setUpDrives()
{
    const bool wasBusy = m_busy;
    m_busy = true;
    m_drvList->refresh();
    const int perRow = DriveBoxesPerRow(FormWidth, FirstDriveBox);
    const int count = m_drvList->count();
    for (int i = 0; i < count; ++i) {
        QCheckBox *box = m_chkDrive->at(i);
        if (!box) {
            box = m_chkDrive->load(i);
            connect(box, &QCheckBox::toggled, this, [this, i] {
                if (!m_busy)
                    RunGuarded(this, [this, i] { chkDrive_Click(i); });
            });
        }
        SetTwipGeometry(box, DriveBoxRect(i, perRow, FirstDriveBox));
        const QString drive = m_drvList->itemText(i);
        box->setText(drive);
        box->setToolTip(drive);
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

void frmScanGraphics::chkDrive_Click(int index)
{
    QCheckBox *box = m_chkDrive->at(index);
    if (!box)
        return;
    const QString drive = box->text();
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
        canList(m_drive1->drive(), reason);
        SystemMsgBox(reason, QCoreApplication::applicationName(), 1, this);
    }
}

void frmScanGraphics::chooseOption(QRadioButton *option)
{
    option->setChecked(true);
}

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
    return ScanNaming::LastPath;
}

// ---- the scan -------------------------------------------------------------------------------

void frmScanGraphics::Timer1_Timer()
{
    m_timer1->setEnabled(false);
    ScanPC();
}

void frmScanGraphics::ScanPC()
{
    if (m_running)
        return;
    WaitCursor wait;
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
        if (AlbumView.OwnerForm && AlbumView.OwnerForm->objectName() == QLatin1String("frmSelect")) {
            QTreeWidget *tree = ExplorerTrees.Tree[0];
            if (QTreeWidgetItem *node = findNodeByText(tree, albumName)) {
                ParseNodeKey(NodeTag(node), ScanKey);
                tree->setCurrentItem(node);
                ExplorerTrees.SelNode[0] = node;
            }
        }
        m_txtDir->setText(m_txtDir->text().trimmed());
        const QString folderText = m_txtDir->text();
        m_cmdStart->setEnabled(false);
        m_running = true;

        bool albumResolved = false;
        const int drives = m_drvList->count();
        for (int i = 0; i < qMax(drives, 1); ++i) {
            QString root;
            QString volume;
            if (i == 0 && !folderText.isEmpty()) {
                const QString folder = PathRules::withTrailingSep(folderText);
                if (!PathRules::isAbsolute(folder)) {
                    folderMessage(QStringLiteral("You must include the drive (e.g. c:\\MyAlbum) ..."));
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
                root = box->text();
                volume = root;
                m_drvList->setDrive(root);
                m_chosenDir.clear();
            }
            QString reason;
            if (!canList(root, reason))
                throw std::runtime_error(reason.toStdString());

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
                    AddAlbum(err, albumName, m_albumID, message);
                    if (err != 0)
                        throw std::runtime_error(message.toStdString());
                    ScanKey.AlbumID = m_albumID;
                }
                RetCode = 0;
            }

            scanRoot(root, volume, m_chosenDir);
            if (!m_running)
                return; // cancelled: the window has closed
            if (!folderText.isEmpty())
                break;
        }

        wait.release();
        m_running = false;
        m_lblDir->setText(resultLine(albumName));
        m_cmdStart->setDefault(false);
        m_cmdCancel->setDefault(true);
        m_cmdCancel->setText(QStringLiteral("&Exit"));
        m_cmdCancel->show();
        AlbumView.SearchOn = false;
        TargetAlbum = QStringLiteral("#@@@@#") + albumName;
        if (FirstRunScan) {
            QString leftOut;
            if (m_leftOut > 0)
                leftOut = QString::number(m_leftOut) + QStringLiteral(" file(s) left out: ") + m_leftOutFirst
                          + QStringLiteral(". ");
            ShowMsg(QStringLiteral("Scanning is completed. ") + QString::number(m_count)
                        + QStringLiteral(" items found in your computer. ") + leftOut
                        + QStringLiteral("Please press OK to review the album 'My PC Photos and Movies'"),
                    MsgOkOnly, this);
            cmdCancel_Click();
        }
    } catch (const std::exception &e) {
        wait.release();
        m_running = false;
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

    m_rows = std::make_unique<RowAdder>();
    m_drainPosted = false;

    m_walker = std::make_unique<ScanWalker>(options, [this] {
        // On the worker: wake the window once for everything queued meanwhile.
        if (!m_drainPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { drainWalker(); }, Qt::QueuedConnection);
    });
    QEventLoop loop;
    m_walkLoop = &loop;
    m_walker->start();
    loop.exec();
    m_walkLoop = nullptr;
    const QString note = m_walker->note();
    if (!note.isEmpty()) {
        m_errNo = 7;
        m_errText = note;
    }
    writeRows(); // what was added stays, a cancelled walk's rows included
    m_walker.reset();
    m_rows.reset();
    return m_running;
}

void frmScanGraphics::drainWalker()
{
    m_drainPosted = false;
    if (!m_walker)
        return;
    if (!m_running) {
        if (m_walkLoop)
            m_walkLoop->quit();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        while (m_running && clock.elapsed() < DrainSlice) {
            QList<ScanFolderBatch> batches;
            m_walker->take(batches, 500);
            if (batches.isEmpty())
                break;
            if (!m_pending) {
                m_pending = std::make_unique<Transaction>(PhotoDb());
                m_pendingRows = 0;
                m_pendingAdded = 0;
                m_pendingSince.start();
            }
            for (const ScanFolderBatch &batch : std::as_const(batches)) {
                catalogueFolder(batch, m_chosenDir);
                m_pendingRows += qint32(batch.Files.size());
            }
            if (m_pendingRows >= RowsPerWrite || m_pendingSince.elapsed() >= WriteEvery) {
                writeRows();
                break; // a write to disk ends the turn: the window's events come first
            }
        }
    } catch (const DbError &e) {
        // As the database routines' failures: noted, not reported, and the walk goes on.
        m_errNo = qint16(e.number());
        m_errText = e.description();
    }
    if (m_pending && (m_walker->finished() && !m_walker->hasQueued()))
        writeRows();
    if (m_pending && !m_writeTimer->isActive())
        m_writeTimer->start(int(qMax<qint64>(0, WriteEvery - m_pendingSince.elapsed())));
    if (m_walker->hasQueued()) {
        if (!m_drainPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { drainWalker(); }, Qt::QueuedConnection);
    } else if (m_walker->finished() && m_walkLoop) {
        m_walkLoop->quit();
    }
}

void frmScanGraphics::catalogueFolder(const ScanFolderBatch &batch, const QString &chosenDir)
{
    m_lblDir->setText(batch.Folder);
    if (batch.Files.isEmpty())
        return;
    const qint32 files = qint32(batch.Files.size());
    const QString firstFile = PathRules::join(batch.Folder, batch.Files.first().Name);
    QString subject = ScanSubjectName(batch.Folder, naming(), chosenDir, m_pathID);
    qint16 err = 0;
    QString message;
    qint32 pathID = 0;
    m_rows->getOrAddPathID(err, PathRules::withTrailingSep(batch.Folder), pathID, message);
    if (err != 0) {
        m_errNo = err;
        m_errText = message;
        leaveOut(files, firstFile, message);
        return; // without its folder number no row of this folder could be found again
    }
    m_pathID = pathID;
    addScanSubject(subject, m_subjectID, err, message);
    // The folder's sequence numbers as one block, the numbers one addition per file would take.
    qint32 first = 0;
    if (err == 0)
        m_rows->takeSeqNumbers(err, files, first, message);
    if (err != 0) {
        // Rows of this folder would land in another folder's subject, or without their
        // numbers: none is added.
        m_errNo = err;
        m_errText = message;
        leaveOut(files, firstFile, message);
        return;
    }
    for (qint32 i = 0; i < files; ++i) {
        const ScanFile &file = batch.Files.at(i);
        m_rows->addPhoto(err, m_albumID, m_subjectID, file.Name, file.Date, file.Time, m_pathID, first + i, message);
        if (err != 0) {
            // Not stored: the walk goes on, and the end says how many files were left out.
            m_errNo = err;
            m_errText = message;
            leaveOut(1, PathRules::join(batch.Folder, file.Name),
                     err == ErrDuplicateKey ? QStringLiteral("its subject holds a file of that name already") : message);
            continue;
        }
        ++m_count;
        ++m_pendingAdded;
    }
}

// Every folder gets a subject of its own, so none of its files meets a name another folder
// left in that subject. A name already used takes "_" and the id of the subject that holds it,
// and again while the name so made is in use too; a name that would grow too long is cut first.
bool frmScanGraphics::addScanSubject(QString subject, qint32 &subjectID, qint16 &err, QString &message)
{
    constexpr qsizetype NameWidth = 64;
    const QString albumName = m_txtAlbum->text();
    const QString base = subject;
    QStringList tried;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        m_rows->addSubject(err, m_albumID, albumName, subject, m_pathID, subjectID, message);
        if (err != 0 || !SubjectExisted)
            return err == 0;
        tried << subject.toCaseFolded();
        QString suffix = QLatin1Char('_') + QString::number(subjectID);
        QString next = base.left(NameWidth - suffix.size()) + suffix;
        // A chain of names that comes back on itself numbers on from the last attempt.
        for (int n = attempt + 2; tried.contains(next.toCaseFolded()); ++n) {
            suffix = QLatin1Char('_') + QString::number(subjectID) + QLatin1Char('_') + QString::number(n);
            next = base.left(NameWidth - suffix.size()) + suffix;
        }
        subject = next;
    }
    err = ErrDuplicateKey;
    message = QStringLiteral("no free subject name for ") + base;
    return false;
}

void frmScanGraphics::leaveOut(qint32 files, const QString &first, const QString &why)
{
    if (m_leftOut == 0)
        m_leftOutFirst = first + QStringLiteral(" (") + why + QLatin1Char(')');
    m_leftOut += files;
}

QString frmScanGraphics::resultLine(const QString &albumName) const
{
    if (m_leftOut == 0)
        return QString::number(m_count) + QStringLiteral(" items found in your computer, and ") + QStringLiteral("\n\r")
               + QStringLiteral("they are all added to album ==>> ") + albumName;
    return QString::number(m_count) + QStringLiteral(" items found in your computer, and ") + QStringLiteral("\n\r")
           + QStringLiteral("they are added to album ==>> ") + albumName + QStringLiteral("\n\r")
           + QString::number(m_leftOut) + QStringLiteral(" file(s) left out, the first: ") + m_leftOutFirst;
}

void frmScanGraphics::writeRows()
{
    m_writeTimer->stop();
    if (!m_pending)
        return;
    const std::unique_ptr<Transaction> pending = std::move(m_pending);
    const qint32 added = m_pendingAdded;
    m_pendingAdded = 0;
    try {
        pending->commit();
    } catch (const DbError &e) {
        // Noted, and the rows that were not written are counted as left out, not as added.
        m_errNo = qint16(e.number());
        m_errText = e.description();
        m_count -= added;
        leaveOut(added, QStringLiteral("the rows of this write"), e.description());
    }
}

// ---- leaving --------------------------------------------------------------------------------

void frmScanGraphics::cmdCancel_Click()
{
    if (m_cmdCancel->text() == QLatin1String("&Exit")) {
        if (!PickerMode && outlineShown())
            PostViewerCommand(VcRebuildOutline);
        accept();
        return;
    }
    reject();
}

void frmScanGraphics::cmdHelp_Click()
{
    HelpTopicNo = 410;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmScanGraphics::done(int result)
{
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
    if (m_walker)
        m_walker->stop();
    if (m_walkLoop)
        m_walkLoop->quit();
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->setEnabled(false);
    DialogOpen = false;
}
