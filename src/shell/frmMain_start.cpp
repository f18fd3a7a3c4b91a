// The main window's load and first activation: the placement, the sound check, the databases,
// the StartUp settings in the menus and globals, and the album page window as the MDI child
// that fills the frame.

#include "shell/frmMain.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/FileKinds.h"
#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/OutsideStart.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Units.h"
#include "platform/picture/ImageView.h"
#include "installer/Installer.h"
#include "shell/MainPlacement.h"
#include "shell/PhotoFormFactory.h"
#include "shell/SoundCheck.h"
#include "shell/StartUpSettings.h"
#include "tree/SubTreeView.h"
#include "viewer/PageSettings.h"
#include "platform/forms/WindowManager.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>

namespace {

// Items hidden in the design that the running program shows.
const char *const ShownAtLoad[] = {"Alb_Import_Adr", "vw_Stretch", "Ply_Opt0", "Slide_Settings",
                                   "br_ImgColor_0", "br_ImgColor_1", "br_ImgColor_2", "Tol31",
                                   "Tol_BkupAdr", "Tol_RestoreAdr"};

QSize screenTwips(const QWidget *window)
{
    const QScreen *screen = window->screen();
    const QSize pixels = screen ? screen->geometry().size() : QSize(1024, 768);
    return QSize(pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height()));
}

bool hasRows(Recordset &cursor)
{
    return !cursor.eof() || cursor.recordCount() > 0;
}

// The page's first picture is read and decoded beside the making of the album page window, the
// larger part of the start: the page then takes it at the size it shows it instead of reading
// the file once it is laid out. The page fills box, so the picture is decoded fitted into it;
// one the start began to read already (the last exit's) is left to go on. Only for pages of one
// to eight pictures fitted to their cells (a thumbnail page reads the shared thumbnails; a
// picture at its actual size is larger than the page).
QString firstPicture()
{
    const PhotoPos &pos = AlbumView.Pos;
    Recordset *photos = PageRows().RsPhoto.get();
    if (!photos || photos->eof() || photos->bof() || pos.VwStyleIdx > 4 || pos.VwFitting == 0)
        return QString();
    const QString picName = photos->field(QStringLiteral("PicName")).toString();
    const QString ext = FileExtOf(picName);
    if (picName.isEmpty() || IsMovieFile(ext) || IsSoundFile(ext))
        return QString();
    qint16 status = 0;
    QString folder;
    QString message;
    GetAlbumPath(status, photos->field(QStringLiteral("PathID")).toInt(), folder, message);
    return status == 0 ? AbsFromAlbumDir(folder) + picName : QString();
}

void decodeFirstPicture(const QSize &box)
{
    const QString picture = firstPicture();
    if (picture.isEmpty())
        ImageView::dropEarly();
    else if (!ImageView::decodingEarly(picture))
        ImageView::decodeEarly(picture, box);
}

// While the start's steps run, the user's input to the main window (its menus, toolbar and
// keys, and their shortcuts) is dropped: the window is half made until the last step. Boxes of
// their own (a message a step shows) take their input as ever.
class StartInputHold : public QObject
{
public:
    explicit StartInputHold(QWidget *main)
        : QObject(main), m_main(main)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
            return inMainWindow(watched);
        default:
            return false;
        }
    }

private:
    bool inMainWindow(QObject *object) const
    {
        if (auto *widget = qobject_cast<QWidget *>(object))
            return widget->window() == m_main;
        // A shortcut goes to its item, which the menus or the toolbar of the window hold.
        for (QObject *o = object; o; o = o->parent()) {
            if (o == m_main)
                return true;
        }
        return false;
    }

    QWidget *m_main;
};

QString albumFile(const char *name)
{
    return PathRules::join(AlbumDir, QLatin1String(name));
}

} // namespace

void frmMain::RestoreMainWindow()
{
    m_fFirstTimeMDI = true;
    m_activatePending = true;

    const QSize screen = screenTwips(this);
    const TwipRect design = pixelsToTwips(frameGeometry());
    const MainPlacement place = PlaceMainWindow(screen, ReadSavedPlacement(float(design.Top), screen));
    if (!place.KeepDesign) {
        if (place.Maximized) {
            // Only a window manager maximises a window: without one the window takes the
            // screen's free area itself, the room the page's controls are laid out for.
            if (!WindowManagerPresent() && QWidget::screen())
                setGeometry(QWidget::screen()->availableGeometry());
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            // Top, Left, Width and Height are the frame's, as the window was designed.
            const QSize frameExtra = frameGeometry().size() - size();
            move(twipsToPixels(roundHalfEven(place.Left)), twipsToPixels(roundHalfEven(place.Top)));
            resize(twipsToPixels(roundHalfEven(place.Width)) - frameExtra.width(),
                   twipsToPixels(roundHalfEven(place.Height)) - frameExtra.height());
        }
    }

    WaveOutPresent = true;
    if (!SoundOutputPresent()) {
        WaveOutPresent = false;
        AlbumView.VoiceOn = false;
        AlbumView.MusicOn = false;
        item(QStringLiteral("Edit_Voice"))->setEnabled(false);
        item(QStringLiteral("Opt_Voice"))->setEnabled(false);
        item(QStringLiteral("Opt_Music"))->setEnabled(false);
        ToolbarButton(m_toolbar, 8)->setVisible(false);
    }

    // Help editing is not offered, so the help database opens read-only.
    item(QStringLiteral("Hlp_Edit"))->setVisible(false);
    for (const char *name : ShownAtLoad)
        item(QLatin1String(name))->setVisible(true);
    setWindowTitle(QStringLiteral("Vantrel Mnemora V8.2"));
    // The generator is one of our programs, beside this one: never one in the album folder.
    if (!OutsideProgramPresent(QLatin1String(WebPageGenerator)))
        ToolbarButton(m_toolbar, 14)->setVisible(false);
}

void frmMain::FitPhotoWindow()
{
    if (!m_fFirstTimeMDI && PhotoForm) {
        auto *sub = qobject_cast<QMdiSubWindow *>(PhotoForm->parentWidget());
        if (sub && sub->mdiArea() == m_mdi) {
            const QSize inner = m_mdi->viewport()->size();
            sub->setGeometry(0, 0, inner.width(), inner.height());
        }
    }
    if (NonClientHeight == 0)
        NonClientHeight = float(pixelsToTwips(frameGeometry().height() - m_mdi->height()));
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize)
        FitPhotoWindow();
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::FirstActivate()
{
    if (!m_fFirstTimeMDI || !m_activatePending)
        return;
    m_activatePending = false;
    CDTargetPath.clear();

    if (!InstallOnFirstRun())
        return;

    SalesMode = FileExists(albumFile("Sales.ctl"));
    TestMode = FileExists(albumFile("Test.ctl"));

    // A help database the album folder lost (the album itself there) is laid down again from
    // the topics the program carries; one that cannot be leaves the help saying why.
    if (QFileInfo(PathRules::join(AlbumDir, DBName)).isFile()) {
        QString unused;
        (void)RestoreHelpDatabase(AlbumDir, unused);
    }
    OpenDatabases(RetCode, ErrText);
    if (RetCode != 0 && RetCode != 3380) {
        SystemMsgBox(ErrText, windowTitle(), 1, this);
        EndProgram();
        return;
    }
    // Said once, here: otherwise every later change fails without a word why. A damaged album
    // says so itself, with the offer of a repaired copy (here when its check has already
    // ended, otherwise when it ends).
    if (!ReportAlbumCheck(this) && AlbumView.ReadOnlyDB) {
        ShowMsg(QStringLiteral("The album database can only be read, not changed: %1\n\n"
                               "The album is shown, but nothing can be added, changed or deleted until "
                               "the album folder and its databases can be written.")
                    .arg(ReadOnlyReason),
                MsgOkOnly, this);
    }

    putBackLeftCut();
    // The outline's albums and subjects are read and made on a worker while the windows are.
    PrepareCollectionTree();

    // The rest at the next turns of the event loop; the window takes no input until it has run.
    m_startStep = StartStep::Position;
    if (!m_startInputHold)
        m_startInputHold = new StartInputHold(this);
    m_startTimer->tickSoon();
}

bool frmMain::startPending() const
{
    return m_startStep != StartStep::Done;
}

void frmMain::runStartStep()
{
    m_startTimer->setEnabled(false);
    const StartStep step = m_startStep;
    // A step that fails (an engine error ends at the window's guard) leaves the start there,
    // and the window takes its input again.
    m_startStep = StartStep::Done;
    const auto after = qScopeGuard([this] {
        if (m_startStep != StartStep::Done) {
            m_startTimer->tickSoon();
            return;
        }
        delete m_startInputHold;
        m_startInputHold = nullptr;
    });
    switch (step) {
    case StartStep::Position:
        if (startAtSavedPosition())
            m_startStep = StartStep::PageWindow;
        break;
    case StartStep::PageWindow:
        makePageWindow();
        m_startStep = StartStep::ShowPage;
        break;
    case StartStep::ShowPage:
        showPageWindow();
        break;
    case StartStep::Done:
        break;
    }
}

bool frmMain::startAtSavedPosition()
{
    SetScreenBusy(true);
    applyStartUpSettings();
    WindowHooks::setFitMenu(AlbumView.Pos.VwFitting);

    // The navigator on the saved selection.
    PhotoPos &pos = AlbumView.Pos;
    const StepResult opened = get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (opened.failed()) {
        SetScreenBusy(false);
        ShowMsg(opened.message(), MsgOkOnly, this);
        EndProgram();
        return false;
    }
    const bool photos = PageRows().RsPhoto && hasRows(*PageRows().RsPhoto);
    if (photos)
        SetDisplaySequence(pos.VwSequence);
    // Positioned in a protected album whose question was cancelled, the saved scope shows
    // nothing: the page starts at the collection's first open file instead of empty (when there
    // is one).
    const bool firstOpen = photos && AnyClosed() && pos.SelAlbumID > 0
        && !IsOpenInRun(pos.SelAlbumID, qMax(pos.SelSubjectID, 0)) && startAtFirstOpenFile();

    PageModel().openIn(pos.AlbumName.raw(), pos.SubjectName.raw());
    if (PageRows().RsPhoto && !PageRows().RsPhoto->eof() && PageRows().RsAlbum) {
        // The scope's first row; the first open file stands where the walk found it.
        if (!firstOpen) {
            PageRows().RsPhoto->moveFirst();
            PageRows().RsAlbum->moveFirst();
        }
        PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
        PageRows().BmPhotoPage = PageRows().BmPhoto;
        PageRows().BmAlbum = PageRows().RsAlbum->bookmark();
        PageRows().BmAlbumPage = PageRows().BmAlbum;
    }

    decodeFirstPicture(m_mdi->viewport()->size());

    // Item 5 is ticked without setting the delay; the stored delay replaces whatever was set.
    SetSlideSpeed(DslySpeedIdx == 5 ? -5 : DslySpeedIdx);
    DslySpeed = StartUp::DslySpeed.read();
    return true;
}

void frmMain::makePageWindow()
{
    // The album page window, an MDI child filling the frame.
    AlbumView.ImgColorMode = 2;
    AlbumView.SelCell = -1;
    // The page's first layout, made as it is first sized, is the saved style's.
    PresetPageLayout();
    QWidget *page = NewPhotoForm();
    QMdiSubWindow *sub = m_mdi->addSubWindow(page, Qt::FramelessWindowHint);
    sub->setObjectName(QStringLiteral("frmPhotoWindow"));
    PhotoForm = page;
    m_fFirstTimeMDI = false;
    PendingMainAction = MaBusy;
    FitPhotoWindow();
    PendingMainAction = 0;
}

void frmMain::showPageWindow()
{
    QWidget *page = PhotoForm;
    auto *sub = page ? qobject_cast<QMdiSubWindow *>(page->parentWidget()) : nullptr;
    if (!sub)
        return;
    for (int i = 0; i <= 3; ++i)
        ToggleShowOption(i);
    if (IsTicked(item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 3))) {
        ApplyFrameColor();
        SetRimSize(AlbumView.RimSizeIdx);
    }
    SetTicked(item(QStringLiteral("Opt_Font")), !StartUp::LFont.read());
    Opt_Font_Click();
    SetScreenBusy(false);

    QAction *music = item(QStringLiteral("Opt_Music"));
    if (IsTicked(music)) {
        SetTicked(music, false);
        ToggleBackgroundMusic();
    }
    QAction *voice = item(QStringLiteral("Opt_Voice"));
    if (IsTicked(voice)) {
        SetTicked(voice, false);
        ToggleVoice();
    }

    sub->show();
    ApplyBackColor();
    // The page's first-show state: its first tick asks for the saved display style (code 13).
    if (PhotoPage *album = PageOf(page)) {
        FormTimer *first = album->pageTimer(PhotoPage::Timer::PageStep);
        first->setInterval(60);
        // Its tick comes at once: the user waits for the first picture.
        if (first->isEnabled())
            first->tickSoon();
    }
}

bool frmMain::startAtFirstOpenFile()
{
    PhotoPos &pos = AlbumView.Pos;
    const PhotoPos saved = pos;
    pos.SelLevel = QStringLiteral("C");
    pos.AlbumName.clear();
    pos.SubjectName.clear();
    pos.SelAlbumID = 0;
    pos.SelSubjectID = 0;
    pos.SelPhotoID = -1;
    StepResult moved = get_PhotoRecFiltered(NavClose, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (moved.ok())
        moved = get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (moved.ok())
        moved = get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    Recordset *photo = PageRows().RsPhoto.get();
    Recordset *subject = PageRows().RsAlbum.get();
    if (moved.failed() || !photo || !subject || photo->eof() || subject->eof()
        || !IsOpenInRun(photo->field(QStringLiteral("AlbumID")).toInt(), photo->field(QStringLiteral("SubjectID")).toInt())) {
        // Nothing open anywhere: the saved scope stays, its page empty.
        pos = saved;
        return false;
    }
    pos.SelAlbumID = photo->field(QStringLiteral("AlbumID")).toInt();
    pos.SelSubjectID = photo->field(QStringLiteral("SubjectID")).toInt();
    pos.SelPhotoID = photo->field(QStringLiteral("PhotoID")).toInt();
    pos.AlbumName = StoredName::fromField(subject->field(QStringLiteral("AlbumName")));
    pos.SubjectName = StoredName::fromField(subject->field(QStringLiteral("SubjectName")));
    pos.PicName = StoredName::fromField(photo->field(QStringLiteral("PicName")));
    pos.PosValid = true;
    return true;
}

// A cut that a run ending without its exit left on the clipboard goes home before anything
// can copy over it. When it cannot, the outline holds it as its own pending cut, so the next
// copy or the exit tries again and nothing is lost.
void frmMain::putBackLeftCut()
{
    if (AlbumView.ReadOnlyDB)
        return;
    const StepResult back = PutBackLeftCut(AlbumView.UserName).result;
    if (back.ok())
        return;
    OutlineTrees.CutPending = true;
    OutlineTrees.CutTookAlbum = true;
    OutlineTrees.ClipTree = -1;
    ShowMsg(back.message(), MsgOkOnly, this);
}

void frmMain::applyStartUpSettings()
{
    using namespace StartUp;
    // Toggle idiom: the tick set inverted from the setting, then the item's handler flips it
    // back and applies it.
    QAction *dmy = item(QStringLiteral("Opt_Date_DMY"));
    SetTicked(dmy, !DateDMY.read());
    Opt_Date_DMY_Click();

    SetTicked(item(QStringLiteral("Opt_Music")), BMusic.read() && FolderExists(AlbumView.BgMusicDir));
    SetTicked(item(QStringLiteral("Opt_Voice")), PVoice.read());

    AlbumView.BColor = BColor.read();
    AlbumView.NotesOn = NotesOn.read();
    AlbumView.NotesPos = NotesPos.read();
    AlbumView.NotesArea = NotesArea.read();
    AlbumView.NotesFName = NotesFName.read();
    AlbumView.NotesFSize = NotesFSize.read();
    AlbumView.NotesFSType = NotesFSType.read();
    ::DslySpeedIdx = StartUp::DslySpeedIdx.read();
    AlbumView.XMargin = xMargin.read();

    SetTicked(item(QStringLiteral("Vw_Note_None")), !AlbumView.NotesOn);
    SetTicked(item(QStringLiteral("Vw_Note_Yes")), AlbumView.NotesOn);
    if (AlbumView.NotesPos == 0)
        AlbumView.NotesPos = 2;
    if (AlbumView.NotesArea == 0)
        AlbumView.NotesArea = 8;
    SetTicked(item(QStringLiteral("Vw_Note_Pos"), AlbumView.NotesPos), true);
    SetTicked(item(QStringLiteral("Vw_Note_Size"), AlbumView.NotesArea), true);
    SetTicked(item(QStringLiteral("br_ImgColor"), 2), true);

    // Applied, each inverted back, once the album page window exists.
    const bool shown[] = {BShowAlbumName.read(), BShowSubjectName.read(), BShowToolbar.read(), StartUp::BFrame.read()};
    for (int i = 0; i <= 3; ++i)
        SetTicked(item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), i), !shown[i]);

    AlbumView.FrameColor = FrameColor.read();
    AlbumView.RimSizeIdx = RimSizeIdx.read();
    PhotoPos &pos = AlbumView.Pos;
    pos.VwStyleIdx = ReadVwStyleIdx();
    pos.VwSequence = VwSequence.read();
    pos.SelAlbumID = SelAlbumID.read();
    pos.SelSubjectID = SelSubjectID.read();
    pos.SelPhotoID = SelPhotoID.read();
    pos.SelLevel = SelLevel.read();
    pos.VwFitting = VwFitting.read();
    AlbumView.ResumeVideoPos = -float(VideoStartPos.read());
    AlbumView.VideoStartVol = VideoStartVol.read();
    AlbumView.VideoStartIdx = VideoStartIdx.read();
    AlbumView.VideoZoomIdx = VideoZoomIdx.read();
}
