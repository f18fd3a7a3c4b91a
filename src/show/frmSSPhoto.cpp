/*
 * Builds the show window's controls, sets its timer going and gathers keys, clicks and closing
 * into a few entry points. The constructor makes cell 0 and the single controls, connects them and
 * ends with LoadShow; the first showing or activation then covers the screen and starts Timer1,
 * whose timeouts run ShowNextItem. Input from the window, the cells and the text boxes meets in
 * input, which keeps the key in ShowKey for the input routine. Captions and notes boxes wait in
 * pending members while a cell's transition is starting. Unload and closeEvent share m_unloaded,
 * so EndShow runs once whichever comes first.
 */
#include "show/frmSSPhoto.h"

#include "platform/picture/DecodedCache.h"

#include "runtime/FormRuntime.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/CutLine.h"
#include "platform/picture/EffectView.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/KeyCodes.h"
#include "platform/media/MediaView.h"
#include "platform/forms/OwnRichText.h"
#include "platform/picture/PlainImage.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowHooks.h"
#include "show/ShowSound.h"
#include "platform/forms/PlainText.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QTextEdit>
#include <QTimer>

namespace {

// How soon an end asked from inside the tick's routine is tried again (milliseconds).
constexpr int UnloadRetryMs = 20;

// Design colours, the system's colour numbers.
constexpr qint32 DesignBackColor = 0xC0C000;
constexpr qint32 White = 0xFFFFFF;
constexpr qint32 Black = 0;

// A caption-style text box: borderless, centred, white bold on black.
QLineEdit *captionBox(QWidget *parent, const char *name)
{
    // A long caption is cut in its middle, whole in its tool tip.
    auto *box = new CutLine(parent);
    box->setObjectName(QLatin1String(name));
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    QFont font = box->font();
    font.setPointSizeF(9.75);
    font.setBold(true);
    box->setFont(font);
    SetBackColor(box, Black);
    SetForeColor(box, White);
    box->hide();
    return box;
}

// The explicit hide() matters: Qt shows a child together with its parent unless the child was
// hidden by a call of its own.
template <typename T>
T *hiddenMember0(QWidget *parent)
{
    T *control = new T(parent);
    control->hide();
    return control;
}

// Serves cell 0 only. Frames of further cells come from the factory given in the constructor,
// which sets just the frame style; LayoutShowScreen hides and places them.
QFrame *frameShape(QWidget *parent)
{
    auto *shape = new QFrame(parent);
    shape->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape->setLineWidth(1);
    SetBackColor(shape, White);
    SetBorderColor(shape, White);
    shape->hide();
    return shape;
}

QTextEdit *notesBox(QWidget *parent)
{
    auto *box = new OwnTextEdit(parent);
    box->setReadOnly(true);
    box->setFrameStyle(QFrame::NoFrame);
    box->setGeometry(twipsToPixels(TwipRect{0, 0, 30, 30}));
    box->hide();
    return box;
}

} // namespace

// Members are built in the order the class declares them, and Qt stacks a later child above an
// earlier one. So frame lies lowest and txtNotes highest among cell 0's controls; moving a
// declaration in the header changes what covers what.
frmSSPhoto::frmSSPhoto(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
    , frame(QStringLiteral("frame"), frameShape(this),
            [](QWidget *parent) {
                auto *shape = new QFrame(parent);
                shape->setFrameStyle(QFrame::Box | QFrame::Plain);
                return shape;
            })
    , BgImage(QStringLiteral("BgImage"), hiddenMember0<ImageView>(this))
    , SImage(QStringLiteral("SImage"), hiddenMember0<ImageView>(this))
    , Image2(QStringLiteral("Image2"), hiddenMember0<PlainImage>(this))
    , FX1(QStringLiteral("FX1"), hiddenMember0<EffectView>(this))
    , MP1(QStringLiteral("MP1"), hiddenMember0<MediaView>(this))
    , txtNotes(QStringLiteral("txtNotes"), notesBox(this),
               [](QWidget *parent) {
                   auto *box = new OwnTextEdit(parent);
                   box->setReadOnly(true);
                   box->setFrameStyle(QFrame::NoFrame);
                   return box;
               })
{
    setObjectName(QStringLiteral("frmSSPhoto"));
    // While the show runs, the decoded-picture cache holds only what it may show again.
    m_cacheLimitBefore = DecodedCache::limit();
    // The smaller value wins, so a show can lower the limit but not raise it: a limit of 8 MiB
    // stays 8 MiB, since ShowCacheBytes gives at least 16 MiB.
    DecodedCache::setLimit(std::min(m_cacheLimitBefore, ShowCacheBytes(screen())));
    setWindowState(Qt::WindowFullScreen);
    setBackColor(DesignBackColor);
    SetForeColor(this, White);
    setFocusPolicy(Qt::StrongFocus);

    fileLst1 = hiddenMember0<QListWidget>(this);
    fileLst1->setObjectName(QStringLiteral("fileLst1"));
    lblNotes = captionBox(this, "lblNotes");
    lblNotes->setReadOnly(true);
    txtCursor = captionBox(this, "txtCursor");
    txtCursor->setGeometry(twipsToPixels(TwipRect{0, 0, 120, 240}));
    // Nothing to show: one plain line in the middle of the empty screen.
    lblNoPictures = new PlainLabel(QStringLiteral("No pictures to show"), this);
    lblNoPictures->setObjectName(QStringLiteral("lblNoPictures"));
    lblNoPictures->setAlignment(Qt::AlignCenter);
    QFont lineFont = lblNoPictures->font();
    lineFont.setPointSizeF(16);
    lblNoPictures->setFont(lineFont);
    lblNoPictures->hide();
    lblDamage = new PlainLabel(QString(), this);
    lblDamage->setObjectName(QStringLiteral("lblDamage"));
    lblDamage->setAlignment(Qt::AlignCenter);
    lblDamage->setWordWrap(true);
    lblDamage->setAutoFillBackground(true);
    lblDamage->hide();

    Timer1 = new FormTimer(this, QStringLiteral("Timer1"));
    MMControl1 = new VoicePlayer(this);
    MMControl1->setObjectName(QStringLiteral("MMControl1"));
    MMControl2 = new VoicePlayer(this);
    MMControl2->setObjectName(QStringLiteral("MMControl2"));

    connect(Timer1, &FormTimer::timeout, this, Guarded(this, [this] { ShowNextItem(); }));
    connect(MMControl2, &VoicePlayer::Done, this, [this](int code) { ShowSound::PlayNextBgTrack(this, code); });
    // A text box handles key presses itself, so the window's keyPressEvent would miss them; the
    // filter sees them first.
    for (QWidget *box : {static_cast<QWidget *>(lblNotes), static_cast<QWidget *>(txtCursor)})
        box->installEventFilter(this);
    // Only cell 0 exists yet; LayoutShowScreen wires the others as it loads them.
    wireCell(0);
    OnFormActivate(this, [this] { Form_Activate(); });

    RunGuarded(this, [this] { LoadShow(); });
}

qint64 ShowCacheBytes(const QScreen *screen)
{
    // Counts device pixels at 4 bytes each, for two screens. 3840 x 2160 gives 66,355,200 bytes;
    // 1920 x 1080 gives 16,588,800, just under 16 MiB, so the floor of 16,777,216 applies. The
    // leading 2LL keeps the product in 64 bits.
    const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
    return std::max<qint64>(2LL * size.width() * size.height() * 4, 16LL * 1024 * 1024);
}

frmSSPhoto::~frmSSPhoto()
{
    // The album page's cache comes back with its own limit (what the show kept stays, within it).
    if (m_cacheLimitBefore >= 0)
        DecodedCache::setLimit(m_cacheLimitBefore);
    // The cursors go before the database they read.
    ShowRsPhoto.reset();
    // EndShow resets both cursors too; this covers a window deleted without its end having run.
    ShowRsAlbum.reset();
}

void frmSSPhoto::setBackColor(qint32 bgr)
{
    // The number is kept besides being applied, because LayoutShowScreen colours BgImage with it
    // and compares it with ShowFrameColor.
    m_backColor = bgr;
    SetBackColor(this, bgr);
}

QSize frmSSPhoto::screenTwips() const
{
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all, 800 x 600 pixels still gives the grid a size above zero to work with.
    const QSize pixels = shown ? shown->geometry().size() : QSize(800, 600);
    return QSize(pixelsToTwips(pixels.width()), pixelsToTwips(pixels.height()));
}

void frmSSPhoto::parkPointer(const QPoint &twips)
{
    // Off the screen's edge: the pointer goes to the nearest corner, out of the picture's way.
    QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const QRect area = shown->geometry();
    const QPoint pixels = twipsToPixels(twips);
    // QRect's right() and bottom() are the last pixels inside. On a 1920 x 1080 screen at the
    // origin, a target of (2000, 1200) becomes (1919, 1079).
    QCursor::setPos(shown, QPoint(qBound(area.left(), pixels.x(), area.right()),
                                  qBound(area.top(), pixels.y(), area.bottom())));
}

// ---- activation -------------------------------------------------------------------------

void frmSSPhoto::coverScreen()
{
    // The owner's screen is preferred over the window's own, so the show opens where the album is;
    // without an owner the window's screen counts, then the primary one.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *holder = owner && owner->screen() ? owner->screen() : screen();
    if (!holder)
        holder = QGuiApplication::primaryScreen();
    if (holder) {
        // windowHandle() is null until the native window exists; then the geometry set below is
        // what puts the window on the screen.
        if (windowHandle() && windowHandle()->screen() != holder)
            windowHandle()->setScreen(holder);
        setGeometry(holder->geometry());
    }
    setWindowState(windowState() | Qt::WindowFullScreen);
    raise();
    activateWindow();
    setFocus();
}

void frmSSPhoto::startTick()
{
    // From the album the timer is started whatever ShowTimerStarted says. That flag is no member
    // of this window, so one still set from before cannot hold up a new show. In the screen saver
    // the flag does prevent a second start.
    if (SlideFromAlbum) {
        ShowTimerStarted = true;
        Timer1->setInterval(ShowFirstTickAlbumMs);
        Timer1->setEnabled(true);
    } else if (!ShowTimerStarted) {
        Timer1->setEnabled(false);
        Timer1->setInterval(ShowFirstTickSaverMs);
        Timer1->setEnabled(true);
        ShowTimerStarted = true;
    }
}

void frmSSPhoto::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window, and must not
    // start the show again.
    if (m_shownOnce || event->spontaneous())
        return;
    m_shownOnce = true;
    RunGuarded(this, [this] { StartOnShow(); });
}

void frmSSPhoto::StartOnShow()
{
    // A show that ended while it loaded has nothing to start.
    if (m_unloaded || ShowStopping)
        return;
    coverScreen();
    startTick();
    // Tells Form_Activate to leave the album's timer alone; starting it again would begin the
    // first wait anew.
    m_tickStartedOnShow = true;
}

void frmSSPhoto::Form_Activate()
{
    if (FirstActivation) {
        coverScreen();
        if (SlideFromAlbum && !m_tickStartedOnShow)
            startTick();
        FirstActivation = false;
    }
    // In the screen saver a first activation without an earlier showing starts the timer here, as
    // the block above calls startTick only for the album. After either start the flag is set and
    // this is skipped.
    if (!ShowTimerStarted) {
        Timer1->setEnabled(false);
        Timer1->setInterval(ShowFirstTickSaverMs);
        Timer1->setEnabled(true);
        ShowTimerStarted = true;
    }
}

// ---- input ------------------------------------------------------------------------------

void frmSSPhoto::wireCell(int i)
{
    // Call this once for each loaded cell: a second call would connect everything again, and one
    // click would run input twice.
    if (ImageView *view = SImage.at(i)) {
        connect(view, &ImageView::Click, this, [this] { input(-1); });
        connect(view, &ImageView::KeyDown, this, [this](int key, int) { input(key); });
    }
    // Beyond cell 0 a BgImage is loaded only when there is a pattern, so the pointer can be null.
    if (ImageView *view = BgImage.at(i)) {
        connect(view, &ImageView::Click, this, [this] { input(-1); });
        connect(view, &ImageView::KeyDown, this, [this](int key, int) { input(key); });
    }
    if (PlainImage *plain = Image2.at(i))
        connect(plain, &PlainImage::Click, this, [this] { input(-1); });
    if (MediaView *player = MP1.at(i)) {
        connect(player, &MediaView::Click, this, [this] { input(-1); });
        connect(player, &MediaView::KeyDown, this, [this](int key, int) { input(key); });
        connect(player, &MediaView::EndOfStream, this, [this] { ItemPlaying = false; });
        // A file that cannot play counts as finished, or ItemPlaying would stay set with no end of
        // stream to clear it.
        connect(player, &MediaView::cannotPlay, this, [this] { ItemPlaying = false; });
    }
    if (QTextEdit *notes = txtNotes.at(i))
        notes->installEventFilter(this);
    if (EffectView *effect = FX1.at(i)) {
        connect(effect, &EffectView::TransitionStarted, this, [this, i] {
            if (m_captionCell == i)
                setCaption(QString(m_pendingCaption)); // setCaption empties the pending one
            // take() removes the entry before it runs, so each placement runs once; for a cell
            // with nothing waiting it returns an empty function, which tests false.
            if (const std::function<void()> place = m_pendingNotes.take(i))
                place();
        });
    }
}

// There is one pending caption for the whole window. If cell 3 asks while cell 2's caption still
// waits, cell 3's replaces it, and the start of cell 2's transition then leaves the line alone.
void frmSSPhoto::showCaptionWith(const QString &caption, int cell)
{
    const EffectView *effect = cell >= 0 ? FX1.at(cell) : nullptr;
    if (effect && effect->isStarting()) {
        m_pendingCaption = caption;
        m_captionCell = cell;
        return;
    }
    setCaption(caption);
}

void frmSSPhoto::placeNotesWith(int cell, std::function<void()> place)
{
    // A placement still waiting for this cell belongs to an earlier item and would otherwise run
    // after the new one.
    m_pendingNotes.remove(cell);
    const EffectView *effect = cell >= 0 ? FX1.at(cell) : nullptr;
    if (effect && effect->isStarting())
        m_pendingNotes.insert(cell, std::move(place));
    else
        place();
}

void frmSSPhoto::setCaption(const QString &caption)
{
    // Whatever was waiting is dropped first, so a transition that starts later cannot put an older
    // caption over this one.
    m_captionCell = -1;
    m_pendingCaption.clear();
    if (caption != lblNotes->text()) {
        lblNotes->setText(caption);
        // repaint() draws at once, where update() would wait for the event loop.
        lblNotes->repaint();
    }
}

void frmSSPhoto::input(int keyCode)
{
    // A click passes -1 and leaves ShowKey as it is. HandleShowInput sets ShowKey to -1 after an
    // album command, so the next click is not taken for the previous key.
    if (keyCode >= 0)
        ShowKey = qint16(keyCode);
    RunGuarded(this, [this] { ShowHooks::handleShowInput(this); });
}

void frmSSPhoto::keyPressEvent(QKeyEvent *event)
{
    // HandleShowInput compares system codes, 188 for the comma for instance, where Qt's own number
    // is 44.
    input(SystemKeyCode(event));
}

void frmSSPhoto::mousePressEvent(QMouseEvent *)
{
    input(-1);
}

bool frmSSPhoto::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        input(SystemKeyCode(static_cast<QKeyEvent *>(event)));
        if (watched == txtCursor && !ShowStopping)
            txtCursor->clear();
        // Returning true keeps the key from the box, which would otherwise type, scroll or move
        // its cursor.
        return true;
    }
    // The notes boxes take keys only; the caption line and the cursor sink take clicks too.
    if (event->type() == QEvent::MouseButtonRelease && (watched == lblNotes || watched == txtCursor)) {
        input(-1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSSPhoto::StopForInput()
{
    StartPaused = false;
    Timer1->setEnabled(false);
}

// ---- unload -----------------------------------------------------------------------------

void frmSSPhoto::Unload()
{
    if (m_inRoutine > 0) {
        // Asked from inside the tick's routine (a key or a stop signal let in by the cell
        // display): the routine stops at its next step, and the end follows once it has
        // returned, so it never goes on with its window gone.
        ShowStopping = true;
        // Several requests during one routine share a single timer. The flag is cleared before the
        // retry, so if the routine is still running Unload posts another, every 20 ms until
        // m_inRoutine is back to zero.
        if (!m_unloadPosted) {
            m_unloadPosted = true;
            QTimer::singleShot(UnloadRetryMs, this, [this] {
                m_unloadPosted = false;
                Unload();
            });
        }
        return;
    }
    if (!m_unloaded) {
        // Set before EndShow runs, so that a close or second Unload arriving meanwhile does not
        // run the end again; the close() below finds it set too.
        m_unloaded = true;
        RunGuarded(this, [this] { EndShow(); });
    }
    close();
}

void frmSSPhoto::closeEvent(QCloseEvent *event)
{
    // A close that did not come through Unload still gets its EndShow here.
    if (!m_unloaded) {
        m_unloaded = true;
        RunGuarded(this, [this] { EndShow(); });
    }
    event->accept();
}
