/*
 * Builds the dialog that adds or replaces photos and runs its browse lists, source options,
 * preview and closing. The constructor creates and connects the controls, and Form_Activate then
 * arranges them once according to FormMode and the target globals. A new volume moves the folder
 * list, a new folder moves the file list, and a clicked file goes to the preview. The captions of
 * the Open and Cancel buttons double as the dialog's state, so their texts are compared as well as
 * shown. Every way of closing leads to Form_Unload, which acts only the first time.
 */
#include "organise/frmAddPhoto.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "organise/AddPhotoSources.h"
#include "organise/DateCodedNames.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "viewer/CellDisplay.h"
#include "viewer/CellFit.h"
#include "platform/forms/PlainText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>

#include <utility>

namespace {

// These texts are also state: btnCancel_Click and cboFileType_Click compare the button captions
// with them, so buttons must be captioned from these constants only.
const QString Choose = QStringLiteral("Choose");
const QString Copy = QStringLiteral("Copy");
const QString Scan = QStringLiteral("Scan");
const QString Save = QStringLiteral("Save");
const QString Cancel = QStringLiteral("Cancel");
const QString Exit = QStringLiteral("Exit");

// In twips. The preview views sit 20 inside the frame on each side, so they are 1940 wide and 1700
// high.
constexpr qint32 ShapeLeft = 6240, ShapeTop = 2700, ShapeWidth = 1980, ShapeHeight = 1740;

QString systemCaption()
{
    return QCoreApplication::applicationName();
}

// Both modes copy from a card or camera and share the same title, locked options and immediate
// start.
bool removableMode(qint16 mode)
{
    return mode == DmRemovableDisk || mode == DmCameraDownload;
}

} // namespace

// The fixed types come first, then whatever the installed readers and the player take beyond them.
// The "All" entry at index 0 starts empty and is filled last, because it gathers the masks of all
// the others.
QList<AddFileType> BrowseFileTypes()
{
    QList<AddFileType> types{
        {QStringLiteral("All Photos/Movies/Other Media"), QString()},
        {QStringLiteral("JPEG Photos"), QStringLiteral("*.jpg;*.jpeg")},
        {QStringLiteral("Video Files"), QStringLiteral("*.avi;*.mp4;*.m4v;*.mov;*.mkv;*.webm;*.3gp;*.mts")},
        {QStringLiteral("Movies Files"), QStringLiteral("*.mpg;*.mpeg;*.dat;*.ivf;*.vob")},
        {QStringLiteral("Windows Media Audio/Movie"), QStringLiteral("*.asf;*.wm;*.wmx;*.wmp;*.wma;*.wax;*.wmv;*.wvx")},
        {QStringLiteral("MP3, Midi and Real Audio"),
         QStringLiteral("*.mp3;*.ra;*.smi;*.rm;*.mid;*.midi;*.m4a;*.ogg;*.opus;*.flac")},
        {QStringLiteral("CompServe GIF"), QStringLiteral("*.gif")},
        {QStringLiteral("Windows Bitmaps"), QStringLiteral("*.bmp;*.dib;*.rle")},
        {QStringLiteral("Windows ICON & WMF"), QStringLiteral("*.ico;*.wmf")},
        {QStringLiteral("Tiff"), QStringLiteral("*.tif;*.tiff")},
        {QStringLiteral("PCX/DCX/WPG"), QStringLiteral("*.pcx;*.dcx;*.wpg")},
        {QStringLiteral("Kodak PhotoCD/FlashPix"), QStringLiteral("*.pcd;*.fpx")},
        {QStringLiteral("GEM/Ventura IMG"), QStringLiteral("*.img")},
        {QStringLiteral("AutoCad DXF"), QStringLiteral("*.dxf")},
        {QStringLiteral("PNG Images And Targa"), QStringLiteral("*.png;*.tga")},
        {QStringLiteral("FaxMan Images"), QStringLiteral("*.fmf")},
        {QStringLiteral("Encapsulated Postscript"), QStringLiteral("*.eps")},
        {QStringLiteral("Aiff and AU Sound files"), QStringLiteral("*.aif;*.aiff;*.aifc;*.au;*.snd")},
        {QStringLiteral("MS Word/Excel/PowerPoint"), QStringLiteral("*.pps;*.ppt;*.doc;*.xls")},
        // Kinds the program shows and plays that the list above never named; they come after it,
        // so that every type keeps its place in the list.
        {QStringLiteral("WebP Images"), QStringLiteral("*.webp")},
        {QStringLiteral("Wave Sound files"), QStringLiteral("*.wav")},
    };
    // Holds every mask a fixed type already names, so that the catch-all types below list only
    // what is left over.
    QStringList named;
    for (const AddFileType &type : types)
        named << FileList::masks(type.Pattern);
    // The other pictures the program's picture readers take.
    QStringList otherPictures;
    // The result depends on the image plugins installed: "webp" is named already and is dropped,
    // while a format like "svg" would go to "Other Pictures".
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        const QString mask = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (!named.contains(mask, Qt::CaseInsensitive) && !otherPictures.contains(mask))
            otherPictures << mask;
    }
    // Movies and sounds the player takes that no type names (none as the lists stand).
    QStringList otherMedia;
    for (const QString &ext : MovieExtensions() + SoundExtensions()) {
        const QString mask = QStringLiteral("*.") + ext.toLower();
        if (!named.contains(mask, Qt::CaseInsensitive) && !otherMedia.contains(mask))
            otherMedia << mask;
    }
    if (!otherPictures.isEmpty())
        types.append({QStringLiteral("Other Pictures"), otherPictures.join(QLatin1Char(';'))});
    if (!otherMedia.isEmpty())
        types.append({QStringLiteral("Other Movies and Sounds"), otherMedia.join(QLatin1Char(';'))});

    // "All": every mask of the other types once, in the order the list always showed them first.
    QStringList all = FileList::masks(QStringLiteral(
        "*.jpg;*.jpeg;*.avi;*.mpg;*.mpeg;*.vob;*.dat;*.ivf;*.asf;*.wm;*.wmx;*.wmp;*.wma;*.wax;*.wmv;*.wvx;"
        "*.mp3;*.ra;*.smi;*.rm;*.mid;*.gif;*.bmp;*.ico;*.wmf;*.eps;*.tif;*.gif;*.img;*.wpg;*.pcx;*.dcx;*.tga;"
        "*.dxf;*.fmf;*.png;*.pcd;*.fpx;*.aif;*.pps;*.ppt;*.doc;*.xls"));
    // Starts at 1, since entry 0 is the one being filled.
    for (int i = 1; i < types.size(); ++i) {
        for (const QString &mask : FileList::masks(types[i].Pattern)) {
            if (!all.contains(mask, Qt::CaseInsensitive))
                all << mask;
        }
    }
    types[0].Pattern = all.join(QLatin1Char(';'));
    return types;
}

QList<AddFileType> SaveFileTypes()
{
    // Each pattern must end in a dot and three letters, because cboFileType_Click takes its last
    // four characters as the new extension. The position in the list matters too: ListSaveTypes
    // selects by m_saveTypeIndex.
    return {
        {QStringLiteral("JPEG Images JPG"), QStringLiteral("*.jpg")},
        {QStringLiteral("Windows Bitmaps BMP"), QStringLiteral("*.bmp")},
        {QStringLiteral("Tag Images TIF"), QStringLiteral("*.tif")},
        {QStringLiteral("Windows PCX"), QStringLiteral("*.pcx")},
        {QStringLiteral("DCX"), QStringLiteral("*.dcx")},
        {QStringLiteral("PNG"), QStringLiteral("*.png")},
    };
}

// All values are twips. With the explorer open the dialog is centred on the screen; otherwise it
// stands 80 right of the main window's left edge.
QPoint AddPhotoPlacement(bool explorerOpen, qint32 mainLeft, qint32 photoFormHeight, qint16 mode,
                         const QSize &screen)
{
    if (explorerOpen)
        return QPoint((screen.width() - frmAddPhoto::FormWidth) / 2, (screen.height() - frmAddPhoto::FormHeight) / 2);
    qint32 top = 0;
    // Only a page more than 550 twips taller than the dialog pushes it down: at exactly 550 the
    // top stays 0, one twip more gives 650, or 1100 in the two modes named here.
    if (photoFormHeight - frmAddPhoto::FormHeight - 550 > 0)
        top = (mode == DmNewSubject || mode == DmAddToNode) ? 1100 : 650;
    return QPoint(mainLeft + 80, top);
}

// ---- Load -------------------------------------------------------------------------------

frmAddPhoto::frmAddPhoto(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddPhoto"));
    setWindowTitle(QStringLiteral("Adding or changing Photos or Movies"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildControls();
    connectSources();
    setFixedSize(twipsToPixels(QSize(FormWidth, FormHeight)));

    // Remembered before the flag is raised, so the destructor can put the outer value back.
    m_dialogOpenBefore = DialogOpen;
    DialogOpen = true;
    // While this is true, drvList_Change ignores the volume list, so setting the lists up does not
    // move the folder.
    m_firstActivation = true;
    // One slot drives three views stacked on the same rectangle. filList_Click fills in the folder
    // and name and hands the slot to ShowCellFile.
    m_preview = PhotoSlot();
    m_preview.PlainImage = m_imgPhoto;
    m_preview.ImageView = m_imgPhoto2;
    m_preview.MediaView = m_mp1;
    m_preview.FitMode = 1;
    m_preview.CellLeft = ShapeLeft + 20;
    m_preview.CellTop = ShapeTop + 20;
    m_preview.CellWidth = ShapeWidth - 40;
    m_preview.CellHeight = ShapeHeight - 40;

    // A missing main window or photo page counts as 0, which places the dialog at its plain
    // offsets.
    const qint32 mainLeft = MainForm ? pixelsToTwips(MainForm->frameGeometry().left()) : 0;
    const qint32 pageHeight = PhotoForm ? pixelsToTwips(PhotoForm->height()) : 0;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize screenTwips = screen ? QSize(pixelsToTwips(screen->geometry().width()),
                                             pixelsToTwips(screen->geometry().height()))
                                     : QSize();
    // Kept as well as applied, because showEvent needs it again once the dialog has been moved by
    // its runtime.
    m_placement = AddPhotoPlacement(ExplorerOpen, mainLeft, pageHeight, FormMode, screenTwips);
    move(twipsToPixels(m_placement));

    // Kept apart because Opt_camera_Click can change FormMode while the dialog is open.
    m_openingMode = FormMode;
    // The dialog counts as cancelled from the start, so closing it untouched reads as a cancel.
    DlgCancelled = true;
    // Pinned now, while the page's current photo is still the one the dialog was opened for.
    if (FormMode == DmReplaceFile)
        pinReplacedPhoto();

    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

void frmAddPhoto::pinReplacedPhoto()
{
    m_replaced = ReplacedPhoto();
    // Set even when the page has no valid current photo, so replacedPhoto() does not pick up a
    // different one later.
    m_replaced.taken = true;
    m_replaced.item = PageModel().current();
}

const frmAddPhoto::ReplacedPhoto &frmAddPhoto::replacedPhoto()
{
    // Covers a dialog that was not opened in replace mode: the first request pins the photo that
    // is current then, and later requests get the same one.
    if (!m_replaced.taken)
        pinReplacedPhoto();
    return m_replaced;
}

// Brings the pinned photo and the page into line with its new row. If the page has moved on and no
// cell shows the photo, the cells are left alone; the page's current photo changes only when it is
// this very one, matched by PhotoID.
void frmAddPhoto::followReplaced(const PageItem &item)
{
    m_replaced.item = item;
    AlbumPageModel &page = PageModel();
    const int cell = page.cellOf(item.PhotoID);
    if (cell >= 0)
        page.setCell(cell, item);
    if (page.current().PhotoID == item.PhotoID)
        page.setCurrent(item, cell);
}

frmAddPhoto::~frmAddPhoto()
{
    // Must run before the flag is restored, because Form_Unload ends by clearing DialogOpen. It
    // does nothing if the dialog was closed in the usual way.
    Form_Unload();
    // The modal runtime puts back the flag it found, which this form's own Load had set: left
    // set, it would keep the camera watch quiet for the rest of the run.
    DialogOpen = m_dialogOpenBefore;
}

void frmAddPhoto::buildControls()
{
    m_shape2 = Named(new QFrame(this), "Shape2");
    m_shape2->setAutoFillBackground(true);
    QPalette white = m_shape2->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_shape2->setPalette(white);
    m_shape2->setFrameShape(QFrame::Box);
    Place(m_shape2, 120, 60, 9360, 660);
    // A child of the white frame, so its position counts from the frame's corner and not from the
    // dialog's.
    m_lblMsg = Named(new PlainLabel(m_shape2), "lblMsg");
    m_lblMsg->setWordWrap(true);
    m_lblMsg->setText(QStringLiteral(
        "Please select the directory where photos and movies reside, pick 'input source', press 'Choose' button to "
        "add them to an album. (you may change the file name)"));
    Place(m_lblMsg, 60, 30, 9240, 600);

    Place(Named(new PlainLabel(QStringLiteral("Drives:"), this), "Label1"), 120, 780, 2900, 240);
    m_drvList = Named(new DriveList(this), "drvList");
    Place(m_drvList, 120, 1020, 2900, 315);
    Place(Named(new PlainLabel(QStringLiteral("Directories:"), this), "Label2"), 120, 1410, 2900, 240);
    m_lblDirName = Named(new PathLabel(QStringLiteral("d:\\"), this), "lblDirName");
    Place(m_lblDirName, 120, 1650, 2900, 240);
    m_dirList = Named(new FolderList(this), "dirList");
    Place(m_dirList, 120, 1920, 2900, 2280);

    Place(Named(new PlainLabel(QStringLiteral("File Name:"), this), "Label4"), 3180, 780, 2900, 240);
    m_txtFileName = Named(new QLineEdit(this), "txtFileName");
    m_txtFileName->setEnabled(false);
    Place(m_txtFileName, 3180, 1020, 2900, 315);
    m_filList = Named(new FileList(this), "filList");
    Place(m_filList, 3180, 1410, 2900, 2790);

    m_label3 = Named(new PlainLabel(QStringLiteral("File types:"), this), "Label3");
    Place(m_label3, 120, 4290, 2900, 240);
    m_cboFileType = Named(new QComboBox(this), "cboFileType");
    Place(m_cboFileType, 120, 4530, 5960, 315);

    m_frame2 = Named(new QGroupBox(QStringLiteral("Input Source"), this), "Frame2");
    Place(m_frame2, 6240, 780, 3240, 1830);
    m_optFilebox1 = Named(new QRadioButton(QStringLiteral("All files in the list box"), m_frame2), "Opt_filebox1");
    m_optFilebox2 = Named(new QRadioButton(QStringLiteral("One file from the list box"), m_frame2), "Opt_filebox2");
    m_optCamera = Named(new QRadioButton(QStringLiteral("USB Digital Camera"), m_frame2), "Opt_camera");
    m_optClipboard = Named(new QRadioButton(QStringLiteral("Clipboard"), m_frame2), "Opt_clipboard");
    m_optScanner = Named(new QRadioButton(QStringLiteral("Scanner"), m_frame2), "Opt_scanner");
    // All five share the group box as parent, so checking one clears the others. They stand 300
    // twips apart, from 270 to 1470.
    QRadioButton *options[] = {m_optFilebox1, m_optFilebox2, m_optCamera, m_optClipboard, m_optScanner};
    for (int i = 0; i < 5; ++i)
        Place(options[i], 120, 270 + 300 * i, 3000, 270);
    // Checked before the signals are connected, so Opt_filebox_Click does not run during
    // construction.
    m_optFilebox1->setChecked(true);
    // Camera and scanner stay off until Form_Activate has settled which sources this mode offers.
    m_optCamera->setEnabled(false);
    m_optScanner->setEnabled(false);
    m_cobScanList = Named(new QComboBox(this), "cobScanList");
    Place(m_cobScanList, 6240, 2340, 3240, 315);
    m_cobScanList->hide();

    m_progressBar1 = Named(new QProgressBar(this), "ProgressBar1");
    Place(m_progressBar1, 120, 4950, 9360, 255);
    m_progressBar1->hide();

    m_shape1 = Named(new QFrame(this), "Shape1");
    m_shape1->setFrameShape(QFrame::Box);
    Place(m_shape1, ShapeLeft, ShapeTop, ShapeWidth, ShapeHeight);
    m_imgPhoto = Named(new PlainImage(this), "ImgPhoto");
    Place(m_imgPhoto, ShapeLeft + 20, ShapeTop + 20, ShapeWidth - 40, ShapeHeight - 40);
    m_imgPhoto->hide();
    m_imgPhoto2 = Named(new ImageView(this), "ImgPhoto2");
    Place(m_imgPhoto2, ShapeLeft + 20, ShapeTop + 20, ShapeWidth - 40, ShapeHeight - 40);
    m_imgPhoto2->hide();
    m_mp1 = Named(new MediaView(this), "MP1");
    Place(m_mp1, ShapeLeft + 20, ShapeTop + 20, ShapeWidth - 40, ShapeHeight - 40);
    m_mp1->hide();

    m_btnOpen = Named(new QPushButton(Choose, this), "btnOpen");
    m_btnOpen->setDefault(true);
    m_btnCancel = Named(new QPushButton(Cancel, this), "btnCancel");
    m_cmdDetails = Named(new QPushButton(QStringLiteral("Details"), this), "cmdDetails");
    m_cmdDetails->hide();
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    // Stacked from the top of the preview frame in steps of 450 twips: 2700, 3150, 3600 and 4050.
    QPushButton *buttons[] = {m_btnOpen, m_btnCancel, m_cmdDetails, m_cmdHelp};
    for (int i = 0; i < 4; ++i)
        Place(buttons[i], 8340, ShapeTop + 450 * i, 1140, 375);

    // The folders and files start at the program folder, which is the current folder.
    m_dirList->setPath(AlbumDir);
    // The lists get their first folder before the connections below, so setting them here runs
    // none of the handlers.
    m_filList->setPath(m_dirList->path());
    m_drvList->setDrive(m_dirList->path());

    connect(m_drvList, &DriveList::Change, this, [this] { RunGuarded(this, [this] { drvList_Change(); }); });
    connect(m_dirList, &FolderList::Change, this, [this] { RunGuarded(this, [this] { dirList_Change(); }); });
    connect(m_filList, &FileList::FileClick, this, [this](int row) { RunGuarded(this, [this, row] { filList_Click(row); }); });
    connect(m_filList, &FileList::Listed, this, [this] {
        // Both wishes wait here until the list is filled. exchange() clears each before acting, so
        // a new listing started by btnOpen_Click does not trigger it again, and the row is chosen
        // first so that Open finds a current file.
        if (std::exchange(m_firstWhenListed, false) && m_filList->fileCount() > 0)
            m_filList->setCurrentRow(0);
        if (std::exchange(m_openWhenListed, false))
            RunGuarded(this, [this] { btnOpen_Click(); });
    });
    // Files the list cannot show are named by number, once for each folder, not passed over.
    connect(m_filList, &FileList::FilesUnlisted, this, [this](int count) {
        if (m_filList->path() == m_unlistedTold)
            return;
        m_unlistedTold = m_filList->path();
        ShowMsg(QStringLiteral("%1 file(s) in the folder %2 cannot be listed or added: their names are not valid "
                               "text (UTF-8). Rename them to add them.")
                    .arg(count)
                    .arg(m_filList->path()),
                MsgOkOnly, this);
    });
    connect(m_cboFileType, &QComboBox::currentIndexChanged, this,
            [this] { RunGuarded(this, [this] { cboFileType_Click(); }); });
    // Enter in the name box makes its text the file list's pattern, so a mask such as "*.png"
    // narrows the list.
    connect(m_txtFileName, &QLineEdit::returnPressed, this, [this] { m_filList->setPattern(m_txtFileName->text()); });
    // toggled also fires for the option that loses its check, so only the one switched on runs its
    // rule.
    for (QRadioButton *option : {m_optFilebox1, m_optFilebox2}) {
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RunGuarded(this, [this] { Opt_filebox_Click(); });
        });
    }
    connect(m_optClipboard, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RunGuarded(this, [this] { Opt_clipboard_Click(); });
    });
    connect(m_optCamera, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RunGuarded(this, [this] { Opt_camera_Click(); });
    });
    connect(m_btnOpen, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOpen_Click(); }); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnCancel_Click(); }); });
    EscapePresses(this, m_btnCancel); // Escape steps back or leaves as the button does
    connect(m_cmdDetails, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdDetails_Click(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
}

void frmAddPhoto::showEvent(QShowEvent *event)
{
    // The modal runtime centres every form on its owner; this one has places of its own.
    if (!m_placed) {
        // Only the first show moves the dialog; if it is hidden and shown again it stays where the
        // user put it.
        m_placed = true;
        move(twipsToPixels(m_placement));
    }
    QDialog::showEvent(event);
}

// ---- first activation -------------------------------------------------------------------

void frmAddPhoto::SetCaption()
{
    if (FormMode == DmReplaceFile) {
        // The topic is stored globally beside the title, ready for when the help form is opened
        // from here.
        HelpTopicNo = 506;
        // The photo whose file is replaced is named: the page may have moved on since.
        const PageItem &replaced = replacedPhoto().item;
        setWindowTitle(replaced.isValid()
                           ? PlainTitle(QStringLiteral("Replacing Photos or Movies: '%1'").arg(ShownName(replaced.PicName)))
                           : QStringLiteral("Replacing Photos or Movies"));
    } else {
        HelpTopicNo = 501;
        setWindowTitle(QStringLiteral("Adding Photos or Movies"));
    }
    // Comes last so that it overrides the titles above. Form_Unload searches the title for
    // "Locate", so that word must survive any rewording.
    if (removableMode(FormMode))
        setWindowTitle(QStringLiteral("Locate the directory for the Removeable Disk"));
}

void frmAddPhoto::Form_Activate()
{
    // The dialog is activated again each time the focus returns to it; the set-up below must not
    // undo what the user has chosen since.
    if (!m_firstActivation)
        return;
    // Ends the activation on ways out that do not set finished, such as an exception: the flag is
    // cleared, so a failed set-up is not repeated at every activation, and the busy pointer is
    // taken off.
    struct EndOfActivation
    {
        frmAddPhoto *form;
        bool finished = false;
        ~EndOfActivation()
        {
            if (!finished) {
                form->m_firstActivation = false;
                SetScreenBusy(false);
            }
        }
    } end{this};

    SetCaption();
    m_lblDirName->setText(m_filList->path());
    // Filling the types selects the first one, which gives the file list its pattern; the name box
    // further down can then show it.
    ListFileTypes();
    m_optFilebox2->setEnabled(true);
    m_optClipboard->setEnabled(true);
    m_optCamera->setEnabled(true);
    m_optScanner->setEnabled(false);
    // Below zero means the question failed and above zero switches the scanner option on; zero
    // leaves it off and goes on.
    const int sources = AddPhotoSources::scannerSourceCount();
    if (sources < 0) {
        // The scanner interface cannot be asked: the next activation starts again.
        end.finished = true;
        SetScreenBusy(false);
        return;
    }
    if (sources > 0)
        m_optScanner->setEnabled(true);
    m_txtFileName->setText(m_filList->pattern());

    // Two steps shared by several modes run after the switch: moving the folder list to
    // TargetPath, then making the volume list follow the folder list. Each mode only says whether
    // it wants them.
    bool driveStep = true;
    bool targetFolderStep = false;
    switch (FormMode) {
    case DmRemovableDisk:
    case DmCameraDownload:
        // Switching all five off does not stop selectOption from choosing the camera by code.
        // Form_Unload later reads the disabled camera option as a sign of this mode.
        for (QRadioButton *option : {m_optFilebox1, m_optFilebox2, m_optCamera, m_optClipboard, m_optScanner})
            option->setEnabled(false);
        selectOption(m_optCamera);
        // Set here as well, because Opt_camera_Click returns before setting it when the search
        // finds no camera.
        m_cardInto = PathRules::join(PathRules::join(AlbumDir, TargetAlbum), TargetSubject);
        PageModel().openInFolder(m_cardInto);
        m_lblMsg->setText(QStringLiteral("Please select the drive letter and directory of the removeable disk that "
                                         "contains the photos/movies. ")
                          + QStringLiteral("Press 'Choose' to copy them to '") + ShownName(TargetAlbum)
                          + QStringLiteral(" - ") + ShownName(TargetSubject) + QStringLiteral("'"));
        driveStep = false;
        break;
    case DmNormal:
    case DmNewSubject:
        // A given TargetDir means the folder is already decided: the volume and folder lists are
        // greyed and locked, both file options are off and the clipboard becomes the source.
        if (!TargetDir.isEmpty()) {
            const QColor scrollBar = palette().color(QPalette::Button);
            for (QWidget *list : std::initializer_list<QWidget *>{m_drvList, m_dirList}) {
                QPalette p = list->palette();
                p.setColor(QPalette::Base, scrollBar);
                p.setColor(QPalette::Button, scrollBar);
                list->setPalette(p);
                list->setEnabled(false);
            }
            setFolderList(AbsFromAlbumDir(TargetDir));
            m_optFilebox1->setEnabled(false);
            m_optFilebox2->setEnabled(false);
            selectOption(m_optClipboard);
            m_lblMsg->setText(QStringLiteral("The next step is to add photos to the album, choose 'Input Source', and "
                                             "copy/Save ")
                              + QStringLiteral("photos to the album/subject from the clipboard, scanner or digit "
                                               "camera."));
        } else if (!m_dirList->setPath(PathRules::join(AlbumDir, QStringLiteral("MyAlbum")))) {
            // Reached when no TargetDir is given and the MyAlbum folder cannot be opened.
            setFolderList(AlbumDir);
        }
        break;
    case DmQuickAdd:
    case DmAddToNode:
        // Must precede the setEnabled calls below: choosing the clipboard switches the file list
        // off, and this mode wants it on.
        selectOption(m_optClipboard);
        setFolderList(AbsFromAlbumDir(AlbumView.CurFolder));
        m_dirList->setEnabled(true);
        m_filList->setEnabled(true);
        targetFolderStep = true;
        break;
    case DmReplaceFile:
        // One photo is replaced by one file, so "All files" is not offered.
        m_optFilebox1->setEnabled(false);
        m_optCamera->setEnabled(false);
        selectOption(m_optFilebox2);
        // Browsing starts in the folder of the pinned photo, even if the page shows another by
        // now.
        TargetPath = m_replaced.item.Folder.raw();
        m_filList->setEnabled(true);
        targetFolderStep = true;
        break;
    default:
        driveStep = false;
        break;
    }
    // An empty target falls back to the album folder. This runs after the switch and so has the
    // last word over a folder set there.
    if (targetFolderStep)
        setFolderList(TargetPath.isEmpty() ? AlbumDir : AbsFromAlbumDir(TargetPath));
    // m_firstActivation is still true, so drvList_Change passes this over and the folder list
    // keeps its place.
    if (driveStep)
        m_drvList->setDrive(m_dirList->path());

    // The activation is closed before btnOpen_Click runs, so that drvList_Change answers again
    // while the copy is under way.
    end.finished = true;
    m_firstActivation = false;
    SetScreenBusy(false);
    RetCode = 1;
    // In the card modes the dialog goes straight on, as if Choose had been pressed.
    if (removableMode(FormMode))
        btnOpen_Click();
}

void frmAddPhoto::setFolderList(const QString &folder)
{
    // setPath reports false when it cannot go to the folder; the album folder is then shown
    // instead.
    if (!m_dirList->setPath(folder))
        m_dirList->setPath(AlbumDir);
}

void frmAddPhoto::ListFileTypes()
{
    {
        // Signals are held back while the box is refilled and set to -1. Selecting index 0
        // afterwards is then a real change, even if 0 was selected before, and runs
        // cboFileType_Click once.
        QSignalBlocker quiet(m_cboFileType);
        m_cboFileType->clear();
        for (const AddFileType &type : BrowseFileTypes())
            m_cboFileType->addItem(type.Text, type.Pattern);
        m_cboFileType->setCurrentIndex(-1);
    }
    m_cboFileType->setCurrentIndex(0);
}

void frmAddPhoto::ListSaveTypes()
{
    {
        // Refilled as in ListFileTypes, but on the type remembered in m_saveTypeIndex. The Open
        // button must already read Save for the handler to change only the extension of the name;
        // with another caption it puts the whole pattern into the name box.
        QSignalBlocker quiet(m_cboFileType);
        m_cboFileType->clear();
        for (const AddFileType &type : SaveFileTypes())
            m_cboFileType->addItem(type.Text, type.Pattern);
        m_cboFileType->setCurrentIndex(-1);
    }
    m_cboFileType->setCurrentIndex(m_saveTypeIndex);
}

// ---- browse lists -----------------------------------------------------------------------

void frmAddPhoto::drvList_Change()
{
    if (m_firstActivation)
        return;
    const QString drive = m_drvList->drive();
    // If the volume cannot be opened, the volume list is set back with its signals blocked, or the
    // correction would call this handler again.
    if (!m_dirList->setPath(drive)) {
        SystemMsgBox(QStringLiteral("Drive is Not Ready"), systemCaption(), 1, this);
        // The folder list stays where it was; so does the volume shown.
        QSignalBlocker quiet(m_drvList);
        m_drvList->setDrive(m_dirList->path());
    }
}

void frmAddPhoto::dirList_Change()
{
    // The number belonged to the folder just left, so it no longer applies.
    TargetPathID = 0;
    // Both waiting wishes are dropped before setPath, because the listing it starts would
    // otherwise carry them out in the new folder.
    m_firstWhenListed = false;
    m_openWhenListed = false; // Open was for the folder left
    m_filList->setPath(m_dirList->path());
    m_lblDirName->setText(m_filList->path());
    m_txtFileName->setText(m_filList->pattern());
}

void frmAddPhoto::cboFileType_Click()
{
    const int index = m_cboFileType->currentIndex();
    // Nothing is selected, as when the box is empty; there is no pattern to apply.
    if (index < 0)
        return;
    const QString pattern = m_cboFileType->itemData(index).toString();
    m_filList->setPattern(pattern);
    // While browsing, the name box shows the pattern. While saving it holds the name of the new
    // file, which must be kept.
    if (m_btnOpen->text() != Save) {
        m_txtFileName->setText(pattern);
        return;
    }
    const QString name = m_txtFileName->text();
    const int dot = name.indexOf(QLatin1Char('.'));
    // The name is cut at its first dot and takes the type's extension: "beach.jpg" with "*.tif"
    // becomes "beach.tif", and "beach" without a dot becomes "beach.tif" too.
    m_txtFileName->setText((dot < 0 ? name : name.left(dot)) + pattern.right(4));
}

void frmAddPhoto::filList_Click(int row)
{
    const QString name = m_filList->fileName(row);
    if (name.isEmpty())
        return;
    SetScreenBusy(true);
    // Clicking a file means the user wants it and not the clipboard, so the one-file option takes
    // over, and its rule resets the captions to Choose and Cancel. "All files" stays chosen if it
    // was.
    if (m_optClipboard->isChecked())
        selectOption(m_optFilebox2);
    m_txtFileName->setText(name);
    m_preview.Folder = PathRules::withTrailingSep(m_filList->path());
    m_preview.PicName = name;
    m_preview.KeepPicture = false;
    ShowCellFile(m_preview);
    SetScreenBusy(false);
}

// ---- source options ---------------------------------------------------------------------

void frmAddPhoto::selectOption(QRadioButton *option)
{
    // Choosing an option runs its rule even when it was chosen already.
    if (option->isChecked())
        emit option->toggled(true);
    else
        option->setChecked(true);
}

void frmAddPhoto::setCaptions(const QString &open, const QString &cancel)
{
    // Both are set together because btnCancel_Click reads them as a pair.
    m_btnOpen->setText(open);
    m_btnCancel->setText(cancel);
}

void frmAddPhoto::Opt_filebox_Click()
{
    m_cobScanList->hide();
    m_filList->setEnabled(true);
    // Also ends a pending save, since the Open button no longer reads Save.
    setCaptions(Choose, Cancel);
}

void frmAddPhoto::Opt_clipboard_Click()
{
    m_cobScanList->hide();
    // The file list is locked while the clipboard is the source; modes that want both switch it on
    // again afterwards.
    m_filList->setEnabled(false);
    // Clears the preview, so a file clicked earlier is not mistaken for the clipboard's picture.
    m_imgPhoto2->setFileName(QString());
    m_btnOpen->setEnabled(true);
    setCaptions(Copy, Exit);
}

void frmAddPhoto::Opt_camera_Click()
{
    RetCode = 0;
    // A search that finds no camera folder leaves the clipboard as the source.
    if (!AddPhotoSources::cameraSearch(this)) {
        selectOption(m_optClipboard);
        return;
    }
    // A camera download keeps its own mode; every other mode becomes a removable-disk copy.
    // SetCaption below depends on this for its title.
    if (FormMode != DmCameraDownload)
        FormMode = DmRemovableDisk;
    // The card's files go to the target subject's folder inside the target album, and the page is
    // opened on that same folder.
    m_cardInto = PathRules::join(PathRules::join(AlbumDir, TargetAlbum), TargetSubject);
    PageModel().openInFolder(m_cardInto);
    SetCaption();
}

// ---- buttons ----------------------------------------------------------------------------

void frmAddPhoto::btnCancel_Click()
{
    // The first press while a picture waits to be saved only discards it and steps back. The
    // caption is then Exit, so the next press leaves the dialog.
    if (m_btnCancel->text() == Cancel && m_btnOpen->text() == Save) {
        m_btnCancel->setText(Exit);
        m_imgPhoto->loadPicture(QString());
        m_imgPhoto2->setFileName(QString());
        // Back to the caption of the source the picture came from: Copy for the clipboard,
        // otherwise Scan.
        m_btnOpen->setText(m_optClipboard->isChecked() ? Copy : Scan);
        DlgCancelled = true;
        return;
    }
    // reject() goes through done(), so Form_Unload runs on this way out as well.
    reject();
}

void frmAddPhoto::cmdDetails_Click()
{
    PhotoPage *page = AlbumPage();
    const QLineEdit *fileName = page ? page->fileLine() : nullptr;
    // Without a page, a file line or a name in it there is no photo to describe, and the press
    // does nothing.
    if (!fileName || fileName->text().isEmpty())
        return;
    // The photo and album rows are moved back to the page's bookmarks before the details form
    // opens, because browsing may have left them elsewhere. Each is moved only if both the rows
    // and a bookmark exist.
    if (PageRows().RsPhoto && PageRows().BmPhoto)
        PageRows().RsPhoto->setBookmark(*PageRows().BmPhoto);
    if (PageRows().RsAlbum && PageRows().BmAlbum)
        PageRows().RsAlbum->setBookmark(*PageRows().BmAlbum);
    WindowHooks::showForm(QStringLiteral("frmPhotoDetails"), this);
}

void frmAddPhoto::cmdHelp_Click()
{
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// ---- unload -----------------------------------------------------------------------------

void frmAddPhoto::done(int result)
{
    // Accepting and rejecting both pass here. The unload comes first, so the globals are settled
    // before the dialog reports its result.
    Form_Unload();
    QDialog::done(result);
}

void frmAddPhoto::closeEvent(QCloseEvent *event)
{
    // QDialog's own handling may call reject() and so done(); the flag in Form_Unload keeps the
    // second call from doing anything.
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmAddPhoto::Form_Unload()
{
    if (m_unloaded)
        return;
    // Set at once, so a nested call during the work below returns immediately.
    m_unloaded = true;
    // A disabled camera option together with a "Locate" title marks the card modes set up by
    // Form_Activate; both of them leave as DmRemovableDisk.
    if (!m_optCamera->isEnabled() && windowTitle().contains(QLatin1String("Locate")))
        FormMode = DmRemovableDisk;
    // A picker has no viewer selection to refresh, so nothing is posted for it.
    if (!PickerMode) {
        PhotoPage *page = AlbumPage();
        const QWidget *outline = page ? page->outlineTree(0) : nullptr;
        const bool outlineShown = outline && outline->isVisible();
        // The outline is rebuilt only when it is visible and the explorer is open; in every other
        // case, including a missing page, the viewer only reselects.
        PostViewerCommand(outlineShown && ExplorerOpen ? VcRebuildOutline : VcReselect);
    }
    // Cleared for the normal close; the destructor afterwards puts back the value found when the
    // dialog was created.
    DialogOpen = false;
}
