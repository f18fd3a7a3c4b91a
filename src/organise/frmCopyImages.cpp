#include "platform/forms/CutLabel.h"
#include "organise/frmCopyImages.h"
#include "data/AlbumPageModel.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/RowsWithFiles.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "organise/FolderExport.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/forms/PlainText.h"

#include <QCloseEvent>
#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// The folder the user picked or copied to last in this run; the pickers open there.
QString LastPickedFolder;

bool outlineShown()
{
    PhotoPage *page = AlbumPage();
    const QWidget *outline = page ? page->outlineTree(0) : nullptr;
    return outline && outline->isVisible();
}

// The end message's line for files that were links, after a line break; empty when none was.
QString linkedLine(const ExportSkips &skips)
{
    const QString linked = skips.linkedText();
    return linked.isEmpty() ? QString() : QStringLiteral("\r\n") + linked;
}

// The success text when every file was copied; otherwise what failed, never a success. Files
// that were links are named after either.
QString withSkips(const QString &text, const ExportSkips &skips, const QString &shortfall)
{
    // A success says nothing more unless something was left out or came from outside the album
    // folder; a shortfall counts the files copied, as a full disk or a pulled stick leaves them.
    const QString more = skips.text();
    if (skips.complete())
        return text + (more.isEmpty() ? QString() : QStringLiteral("\r\n") + more) + linkedLine(skips);
    return shortfall + QStringLiteral("\r\n") + QStringLiteral("%1 file(s) copied.").arg(skips.Copied)
        + QStringLiteral("\r\n") + more + linkedLine(skips);
}

// Asks the export's questions in the dialog: whether files outside the album folder go too,
// whether files of the same names in the target are written over.
std::function<bool(const QString &)> askOutsideIn(QWidget *dialog)
{
    QPointer<QWidget> owner(dialog);
    return [owner](const QString &question) { return owner && ShowMsg(question, MsgYesNo, owner) == 1; };
}

const QString CopyShortfall = QStringLiteral("Copying photos and movies is not complete.");

// The end message of a copy that ran to its end: nothing copied, or a part, says what was left
// out and why (a protected album first), never a success.
QString copyEndText(const QString &success, const ExportSkips &skips, const QString &shortfall)
{
    const QString left = skips.protectedText();
    if (skips.Copied == 0 && skips.Count == 0 && skips.WrongKind == 0 && skips.OutsideLeft == 0 && skips.Kept.isEmpty())
        return (left.isEmpty() ? QStringLiteral("Nothing was copied: there are no photos or movies to copy.")
                               : QStringLiteral("Nothing was copied: %1.").arg(left))
            + (skips.Leftovers.isEmpty() ? QString() : QStringLiteral("\r\n") + skips.text()) + linkedLine(skips);
    if (left.isEmpty())
        return withSkips(success, skips, shortfall);
    return shortfall + QStringLiteral("\r\n") + left + QStringLiteral(": its photos and movies were not copied.")
        + (skips.text().isEmpty() ? QString() : QStringLiteral("\r\n") + skips.text()) + linkedLine(skips);
}

// A camera card's end message: it counts the files copied, so that a card is never wiped on a
// success that copied less than it held; what was left out is named, never a success; files
// the album held already and the user did not want again are counted apart.
QString cardCopyText(const QString &success, const ExportSkips &skips)
{
    const bool complete = skips.complete() && skips.Unrecorded.isEmpty();
    const QString held = skips.Held == 0
        ? QString()
        : QStringLiteral("\r\n%1 file(s) were in the album already and were not copied again.").arg(skips.Held);
    if (complete && skips.Copied == 0 && skips.Held > 0)
        return QStringLiteral("Nothing was copied: the photos and movies on this card are in the album already.") + held
            + linkedLine(skips);
    const QString copied = QStringLiteral("%1 file(s) copied.").arg(skips.Copied);
    return (complete ? success + QStringLiteral("\r\n") + copied
                     : CopyShortfall + QStringLiteral("\r\n") + copied + QStringLiteral("\r\n") + skips.text())
        + held + linkedLine(skips);
}

} // namespace

NodeKey ExportKey(bool nodeMode, const QString &nodeTag)
{
    NodeKey key;
    // The node modes come from a tree popup (the outline's or the explorer's): the node pressed.
    if (nodeMode && (outlineShown() || ExplorerOpen)) {
        ParseNodeKey(nodeTag, key);
        return key;
    }
    const PhotoPos &pos = AlbumView.Pos;
    key.Level = pos.SelLevel == QLatin1String("C") ? QStringLiteral("A") : pos.SelLevel;
    key.AlbumID = pos.SelAlbumID;
    key.SubjectID = key.Level == QLatin1String("A") ? 0 : pos.SelSubjectID;
    return key;
}

// ---- the copy dialog ----------------------------------------------------------------------

frmCopyImages::frmCopyImages(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCopyImages"));
    setWindowTitle(QStringLiteral("Copy Photos/Movies to a Selected Directory"));
    resize(twipsToPixels(QSize(6480, 5400)));

    m_shape1 = Named(new QFrame(this), "Shape1");
    m_shape1->setFrameShape(QFrame::Box);
    Place(m_shape1, 120, 60, 6120, 480);
    m_lblTitle = Named(new CutLabel(this), "lblTitle");
    Place(m_lblTitle, 240, 150, 5880, 300);
    m_lable3 = Named(new PlainLabel(QStringLiteral("Select a Directory to hold the photos and movies:"), this), "Lable3");
    Place(m_lable3, 120, 660, 6120, 255);
    m_lblPath = Named(new PathLabel(QString(), this), "lblPath");
    m_lblPath->setFrameShape(QFrame::Box);
    Place(m_lblPath, 120, 960, 6120, 315);
    m_dirList = Named(new FolderList(this), "dirList");
    Place(m_dirList, 120, 1380, 4200, 2400);
    Place(Named(new PlainLabel(QStringLiteral("Drives:"), this), "Label2"), 120, 3900, 1000, 255);
    m_drvList = Named(new DriveList(this), "drvList");
    Place(m_drvList, 120, 4170, 4200, 315);
    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 4560, 1380, 1680, 420);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    Place(m_cmdHelp, 4560, 1920, 1680, 420);
    m_lblCopy = Named(new PlainLabel(QStringLiteral("Copying"), this), "lblCopy");
    Place(m_lblCopy, 4560, 2520, 1680, 255);
    m_pbar = Named(new QProgressBar(this), "pbar");
    Place(m_pbar, 120, 4620, 6120, 255);
    m_lblFile = Named(new PlainLabel(this), "lblFile");
    Place(m_lblFile, 120, 4950, 6120, 255);
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 200);
    m_shape1->hide();
    m_lblTitle->hide();
    m_lblCopy->hide();
    m_pbar->hide();

    connect(m_drvList, &DriveList::Change, this, [this] { RunGuarded(this, [this] { drvList_Change(); }); });
    connect(m_dirList, &FolderList::Change, this, [this] { m_lblPath->setText(m_dirList->path()); });
    connect(m_dirList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { m_lblPath->setText(m_dirList->entryPath(m_dirList->row(item))); });
    // The path shown follows the highlight, whether a click or the arrow keys moved it.
    connect(m_dirList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_lblPath->setText(m_dirList->entryPath(row));
    });
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { StartCopyImages(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_timer1, &FormTimer::timeout, this, [this] { RunGuarded(this, [this] { Timer1_Timer(); }); });

    // Load.
    DialogOpen = true;
    m_firstActivation = true;
    m_mode = FormMode;
    m_nodeAtLoad = FormMode == DmCopyNode;
    if (FormMode == DmPickFolder) {
        MsgText.clear();
        setWindowTitle(QStringLiteral("Select a Directory"));
        m_pbar->hide();
        m_lblCopy->hide();
        m_lable3->hide();
    } else if (FormMode != DmRemovableDisk) {
        m_shape1->show();
        m_lblTitle->show();
        if (FormMode == DmCopyNode) {
            showNodeTitle();
        } else {
            setNodeTitle(ShownName(StoredName(AlbumView.CurAlbumName)), AlbumView.Pos.SelLevel == QLatin1String("S"),
                         ShownName(StoredName(AlbumView.CurSubjectName)));
        }
    }
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

frmCopyImages::~frmCopyImages()
{
    Form_Unload();
}

void frmCopyImages::showNodeTitle()
{
    m_titleKey = SelNodeKey;
    NodeKey key;
    ParseNodeKey(SelNodeKey, key);
    qint16 err = 0;
    StoredName album, subject;
    QString message;
    GetNodeNames(err, key, album, subject, message);
    if (err != 0)
        SystemMsgBox(message, QCoreApplication::applicationName(), 1, this);
    setNodeTitle(ShownName(album), key.Level == QLatin1String("S"), ShownName(subject));
}

// A long album or subject name is cut in its middle to keep the title on its line, the whole
// title in the tool tip.
void frmCopyImages::setNodeTitle(const DisplayText &album, bool withSubject, const DisplayText &subject)
{
    if (withSubject)
        m_lblTitle->setNames(DisplayText("Copy: ") + album, DisplayText(" - "), subject);
    else
        m_lblTitle->setText(DisplayText("Copy: ") + album);
}

void frmCopyImages::showEvent(QShowEvent *event)
{
    // An instance made earlier (the explorer holds one) shown for a popup's node names that node.
    if (FormMode == DmCopyNode && !m_nodeAtLoad && (m_mode != DmCopyNode || m_titleKey != SelNodeKey)) {
        m_mode = DmCopyNode;
        m_shape1->show();
        m_lblTitle->show();
        showNodeTitle();
    }
    QDialog::showEvent(event);
}

void frmCopyImages::Form_Activate()
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    if (FormMode != DmRemovableDisk) {
        // The list opens where the user picked a folder last, else at the home folder.
        QString start = LastPickedFolder;
        if (start.isEmpty() || !QFileInfo(start).isDir())
            start = QDir::homePath();
        {
            const QSignalBlocker quiet(m_drvList);
            m_drvList->setDrive(start);
        }
        if (!m_dirList->setPath(start)) {
            m_drvList->setDrive(AlbumDir);
            drvList_Change();
        }
        m_lblPath->clear();
        return;
    }
    const QString folder = AbsFromAlbumDir(ParamText);
    m_drvList->setDrive(folder);
    m_dirList->setPath(folder);
    m_lblPath->setText(MakeRelativeToAlbumDir(folder));
    m_timer1->setEnabled(true);
}

void frmCopyImages::drvList_Change()
{
    if (!m_dirList->setPath(m_drvList->drive())) {
        SystemMsgBox(QStringLiteral("Drive is Not Ready"), QCoreApplication::applicationName(), 1, this);
        QSignalBlocker quiet(m_drvList);
        m_drvList->setDrive(m_dirList->path());
        return;
    }
    m_lblPath->setText(m_dirList->path());
}

void frmCopyImages::Timer1_Timer()
{
    m_timer1->setEnabled(false);
    StartCopyImages();
}

void frmCopyImages::StartCopyImages()
{
    if (m_running)
        return;
    if (FormMode == DmPickFolder) {
        QString folder = m_lblPath->text().trimmed();
        if (folder.size() > 1)
            folder = PathRules::withoutTrailingSep(folder);
        MsgText = folder;
        if (!folder.isEmpty())
            LastPickedFolder = folder;
        accept();
        return;
    }
    const QString path = m_lblPath->text().trimmed();
    m_lblPath->setText(path);
    if (path.isEmpty()) {
        ShowMsg(QStringLiteral("You must choose a folder to hold the images"), MsgOkOnly, this);
        return;
    }
    if (FormMode == DmRemovableDisk) {
        copyCard();
        return;
    }
    if (ShowMsg(QStringLiteral("Are you sure to copy images to ") + path + QStringLiteral(" ?"), MsgYesNo, this) != 1)
        return;
    // The node the dialog was opened for: the outline may have been refilled meanwhile.
    const NodeKey key = ExportKey(FormMode == DmCopyNode, m_titleKey);
    LastPickedFolder = AbsFromAlbumDir(path);

    ExportSkips skips;
    StepResult copied;
    {
        // One export at a time: OK is off and closing is refused while it runs.
        m_running = true;
        m_cmdOK->setEnabled(false);
        WaitCursor wait;
        m_lblCopy->show();
        m_pbar->show();
        copied = ExportToFolder(key, path, m_pbar, false, m_lblFile, &skips, askOutsideIn(this));
        m_running = false;
        m_cmdOK->setEnabled(true);
    }
    if (copied.ok()) {
        ShowMsg(copyEndText(QStringLiteral("Copying photos and movies Successfully."), skips, CopyShortfall), MsgOkOnly,
                this);
        accept();
        return;
    }
    FormMode = DmNormal;
    // What was left out before the failure is named with it.
    const QString &why = copied.message();
    ShowMsg(skips.text().isEmpty() ? why : why + QStringLiteral("\r\n") + skips.text(), MsgOkOnly, this);
}

void frmCopyImages::copyCard()
{
    // The card's folder (as the add dialog's list held it), its files, and the subject's folder
    // they go into.
    const QString card = AbsFromAlbumDir(TargetDir);
    QStringList files = CameraCardFiles;
    CameraCardFiles.clear();
    CameraSourceNames.clear();
    const QString folder = AbsFromAlbumDir(ParamText);
    const QString copiedInto = StripAlbumDir(MakeRelativeToAlbumDir(folder));
    const NodeKey key = ExportKey(false);
    const qint32 albumID = TargetAlbumID > 0 ? TargetAlbumID : key.AlbumID;
    const qint32 subjectID = TargetSubjectID > 0 ? TargetSubjectID : key.SubjectID;

    ExportSkips skips;
    QList<qint32> added;
    qint16 ErrNo = 0;
    QString ErrMsg;
    {
        m_running = true;
        m_cmdOK->setEnabled(false);
        WaitCursor wait;
        m_lblCopy->show();
        m_pbar->show();
        // A card copied before (the same names, the same bytes in the album) is copied again
        // only when the user says so.
        m_lblFile->setText(QStringLiteral("Looking for the card's files in the album ..."));
        const std::optional<StepValue<QHash<QString, QString>>> held =
            ValueServingEvents<StepValue<QHash<QString, QString>>>(
                [card, files] { return RowsWithFiles::heldAlready(card, files); });
        if (!held) {
            // The card stopped answering while its files were read: nothing is copied.
            m_running = false;
            m_cmdOK->setEnabled(true);
            FormMode = DmNormal;
            ShowMsg(QStringLiteral("The card %1 did not answer for %2 seconds (it may have been removed). Nothing was "
                                   "copied from it.")
                        .arg(card)
                        .arg(std::max(ServingLimitMs() / 1000, 1)),
                    MsgOkOnly, this);
            return;
        }
        // A card that went away while the album was looked at is asked nothing: the files the
        // album holds are counted as such, and the copy names the card that went.
        const bool cardThere = QFileInfo(card).isDir() && !QDir(card).isEmpty();
        if (held->ok() && !held->value.isEmpty() && (!cardThere || !askCopyAgain(held->value, files.size()))) {
            skips.Held = int(held->value.size());
            QStringList others;
            for (const QString &name : std::as_const(files)) {
                if (!held->value.contains(name))
                    others << name;
            }
            files = others;
        }
        // The rows can only point at a folder that has its own row: a subject made by Add has
        // none yet.
        qint32 pathID = 0;
        GetOrAddPathID(ErrNo, copiedInto, pathID, ErrMsg);
        if (ErrNo == 0)
            added = CopyCardIntoSubject({card, files, folder, albumID, subjectID, pathID}, m_pbar, m_lblFile, skips);
        m_running = false;
        m_cmdOK->setEnabled(true);
    }
    FormMode = DmNormal;
    if (ErrNo != 0) {
        ShowMsg(RowsWithFiles::albumWriteText(ErrNo, ErrMsg) + QStringLiteral(" Nothing was copied from the card.")
                    + QStringLiteral("\r\n(") + ErrMsg + QLatin1Char(')'),
                MsgOkOnly, this);
        return;
    }
    const QString success = CameraImport ? QStringLiteral("Copying photos and movies to your PC successfully. They are "
                                                          "under '")
                                               + TargetSubject + QStringLiteral("' in album '") + TargetAlbum
                                               + QStringLiteral("'.")
                                         : QStringLiteral("Copying photos and movies Successfully.");
    ShowMsg(cardCopyText(success, skips), MsgOkOnly, this);
    if (added.isEmpty() && (skips.Count > 0 || !skips.Unrecorded.isEmpty()))
        return; // nothing came in: the dialog stays open with what was said
    if (!added.isEmpty())
        showFirstAdded(added.first(), albumID, subjectID);
    StartDir = AlbumDir;
    PageModel().openInFolder(MakeRelativeToAlbumDir(folder));
    PostViewerCommand(VcRefreshInfo);
    accept();
}

bool frmCopyImages::askCopyAgain(const QHash<QString, QString> &held, qsizetype cardFiles)
{
    // Where one of them lies in the album, so the user can look.
    const QString example = held.cbegin().value();
    const QString text = held.size() == cardFiles
        ? QStringLiteral("All %1 photos and movies on this card are in the album already (for example %2).\r\n"
                         "Copy them again?")
              .arg(held.size())
              .arg(example)
        : QStringLiteral("%1 of the %2 photos and movies on this card are in the album already (for example %3).\r\n"
                         "Copy them again? No copies only the other %4.")
              .arg(held.size())
              .arg(cardFiles)
              .arg(example)
              .arg(cardFiles - held.size());
    return ShowMsg(text, MsgYesNo, this) == 1;
}

void frmCopyImages::showFirstAdded(qint32 photoID, qint32 albumID, qint32 subjectID)
{
    try {
        const RecordsetPtr row = PhotoDb().openQuery(
            QStringLiteral("SELECT P.PicName, P.PicDate, P.PicTime, S.AlbumName, S.SubjectName FROM Photo P "
                           "JOIN AlbumSubjectID S ON S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID "
                           "WHERE P.PhotoID = ?"),
            {photoID});
        if (row->eof())
            return;
        PhotoPos &pos = AlbumView.Pos;
        pos.SelAlbumID = albumID;
        pos.SelSubjectID = subjectID;
        pos.SelPhotoID = photoID;
        pos.SelLevel = QStringLiteral("S");
        pos.PicNote = false;
        pos.PosValid = true;
        pos.PicName = StoredName::fromField(row->field(0));
        pos.PicDate = row->field(1).toDate();
        pos.PicTime = row->field(2).toTime();
        pos.AlbumName = StoredName::fromField(row->field(3));
        pos.SubjectName = StoredName::fromField(row->field(4));
    } catch (const DbError &) {
        // The page finds its place again when the dialog's command runs.
    }
}

void frmCopyImages::cmdHelp_Click()
{
    HelpTopicNo = 92;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmCopyImages::done(int result)
{
    if (m_running)
        return;
    Form_Unload();
    QDialog::done(result);
}

void frmCopyImages::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmCopyImages::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_timer1->setEnabled(false);
    FormMode = DmNormal;
    DialogOpen = false;
}

void ShowCopyImages(QWidget *opener)
{
    QWidget *owner = opener ? FormOf(opener) : MainForm.data();
    const bool openBefore = DialogOpen; // the form raises it as it is made
    QPointer<frmCopyImages> form = new frmCopyImages(owner);
    ShowModal(form, owner);
    delete form.data();
    DialogOpen = openBefore;
}

// ---- the CD dialog ------------------------------------------------------------------------

frmCreateCD::frmCreateCD(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCreateCD"));
    setWindowTitle(QStringLiteral("Install Photos and Movies + Album Viewer to a CD"));
    resize(twipsToPixels(QSize(6480, 4200)));

    auto *shape2 = Named(new QFrame(this), "Shape2");
    shape2->setFrameShape(QFrame::Box);
    Place(shape2, 120, 60, 6120, 480);
    m_lblTitle = Named(new CutLabel(this), "lblTitle");
    Place(m_lblTitle, 240, 150, 5880, 300);
    auto *shape1 = Named(new QFrame(this), "Shape1");
    shape1->setFrameShape(QFrame::Box);
    Place(shape1, 120, 660, 6120, 540);
    auto *label1 = Named(new PlainLabel(QStringLiteral("This function works on your own CD burning software (Click Help "
                                                   "buttonfor more information)"),
                                    shape1),
                         "Label1");
    label1->setWordWrap(true);
    Place(label1, 60, 30, 6000, 480);
    auto *label3 = Named(new PlainLabel(QStringLiteral("Type the path name to hold the Distribution of the Photos and "
                                                   "Movies. When finished, copy the Distribution manually to the CD-R "
                                                   "using your CD burning software"),
                                    this),
                         "label3");
    label3->setWordWrap(true);
    Place(label3, 120, 1320, 6120, 720);
    m_txtPath = Named(new QLineEdit(this), "txtPath");
    Place(m_txtPath, 120, 2100, 6120, 315);
    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 2880, 2580, 1560, 420);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    Place(m_cmdHelp, 4680, 2580, 1560, 420);
    m_lblCopy = Named(new PlainLabel(QStringLiteral("Copying"), this), "lblCopy");
    Place(m_lblCopy, 120, 2640, 1560, 255);
    m_pbar = Named(new QProgressBar(this), "pbar");
    Place(m_pbar, 120, 3180, 6120, 255);
    m_lblFile = Named(new PlainLabel(this), "lblFile");
    Place(m_lblFile, 120, 3540, 6120, 255);
    m_lblCopy->hide();
    m_pbar->hide();

    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { CreateDistributionCD(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });

    // Load.
    DialogOpen = true;
    m_nodeAtLoad = FormMode == DmCDNode;
    showTitle();
    m_txtPath->setText(QDir::homePath() + QStringLiteral("/V8.2/CD01"));
}

frmCreateCD::~frmCreateCD()
{
    DialogOpen = false;
}

void frmCreateCD::showTitle()
{
    // A title not made for a node never stands for one.
    m_titleKey = FormMode == DmCDNode ? SelNodeKey : QStringLiteral("\n");
    NodeKey key;
    ParseNodeKey(SelNodeKey, key);
    StoredName album;
    StoredName subject;
    if (FormMode == DmCDNode) {
        // The node's own names: a subject without files names itself, not one with files.
        qint16 err = 0;
        QString message;
        GetNodeNames(err, key, album, subject, message);
        if (key.Level != QLatin1String("S"))
            subject.clear();
    } else {
        album = StoredName(AlbumView.CurAlbumName);
        if (key.Level == QLatin1String("S"))
            subject = StoredName(AlbumView.CurSubjectName);
    }
    m_lblTitle->setText(DisplayText("Install: ") + ShownName(album)
                        + (key.Level == QLatin1String("S") ? DisplayText(" - ") + ShownName(subject) : DisplayText()));
}

void frmCreateCD::showEvent(QShowEvent *event)
{
    // An instance made earlier (the explorer holds one) shown for a popup's node names that node.
    if (FormMode == DmCDNode && !m_nodeAtLoad && m_titleKey != SelNodeKey)
        showTitle();
    QDialog::showEvent(event);
}

void frmCreateCD::CreateDistributionCD()
{
    if (m_running)
        return;
    if (m_txtPath->text().trimmed().isEmpty()) {
        SystemMsgBox(QStringLiteral("Please enter the drive letter or the destination path name"),
                     QCoreApplication::applicationName(), 1, this);
        m_txtPath->setFocus();
        return;
    }
    m_txtPath->setText(m_txtPath->text().trimmed());
    const NodeKey key = ExportKey(FormMode == DmCDNode, m_titleKey);
    ExportSkips skips;
    StepResult exported;
    {
        m_running = true;
        m_cmdOK->setEnabled(false);
        WaitCursor wait;
        m_lblCopy->show();
        m_pbar->show();
        exported = ExportToFolder(key, m_txtPath->text(), m_pbar, true, m_lblFile, &skips, askOutsideIn(this));
        m_running = false;
        m_cmdOK->setEnabled(true);
    }
    if (exported.failed()) {
        // What was left out before the failure is named with it.
        const QString &why = exported.message();
        ShowMsg(skips.text().isEmpty() ? why : why + QStringLiteral("\r\n") + skips.text(), MsgOkOnly, this);
        return;
    }
    // Never "successfully" above a list of files left out, or for nothing.
    if (skips.Copied == 0 || !skips.Protected.isEmpty()) {
        ShowMsg(copyEndText(QString(), skips,
                            QStringLiteral("The Distribution CD is not complete: not every photo or movie could be "
                                           "copied.")),
                MsgOkOnly, this);
        if (skips.Copied == 0)
            return;
        accept();
        return;
    }
    const QString done = skips.complete()
                             ? QStringLiteral("Distribution CD has been created successfully ... \r\n\r\n")
                             : QStringLiteral("Distribution CD has been created, without the files listed at the end. "
                                              "Their rows were left out of its album too.\r\n\r\n");
    ShowMsg(withSkips(done
                          + QStringLiteral("Repeat this process to copy other Albums or subjects. ")
                          + QStringLiteral("When copying is done, exit this Album program and execute the CD Wizard "
                                           "to burn the CD before you send it out."),
                      skips,
                      QStringLiteral("The Distribution CD is not complete: not every photo or movie could be "
                                     "copied.")),
            MsgOkOnly, this);
    accept();
}

void frmCreateCD::cmdHelp_Click()
{
    HelpTopicNo = 91;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmCreateCD::done(int result)
{
    if (m_running)
        return;
    if (!m_unloaded) {
        m_unloaded = true;
        DialogOpen = false;
    }
    QDialog::done(result);
}

void frmCreateCD::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
