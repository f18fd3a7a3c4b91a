#include "platform/media/MediaView.h"

#include "platform/forms/KeyCodes.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/ProgressWatch.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

// The picture area: the last frame, scaled into the area keeping its ratio, on black. Without a
// frame (a sound) it paints nothing, so the sound's picture under the player stays in sight.
class MediaView::FrameArea : public QWidget
{
public:
    explicit FrameArea(MediaView *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QImage &frame = m_owner->m_frame;
        const QString &note = m_owner->m_soundNote;
        if (frame.isNull() && note.isEmpty())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!frame.isNull()) {
            const QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame);
        }
        if (!note.isEmpty()) {
            // A band along the bottom as high as the words take at this width (a narrow cell
            // wraps them to more lines), the words on it as plain text.
            const QRect words = fontMetrics().boundingRect(QRect(0, 0, std::max(width() - 12, 1), height()),
                                                          Qt::AlignCenter | Qt::TextWordWrap, note);
            const int lines = words.height() + 8;
            const QRect band(0, std::max(0, height() - lines), width(), std::min(lines, height()));
            painter.fillRect(band, QColor(0, 0, 0, 170));
            painter.setPen(Qt::white);
            painter.drawText(band.adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap, note);
        }
    }

private:
    MediaView *m_owner;
};

// The play and pause icons are made once per run and shared by every player: a page of
// players would otherwise render them again for each cell and each page step.
// Each looked up in the icon theme once, when first shown: the lookup costs milliseconds, and
// every cell of a page has a player, hidden while the cell shows a picture.
static const QIcon &playerIcon(const QStyle *style, bool pause)
{
    if (pause) {
        static const QIcon paused = style->standardIcon(QStyle::SP_MediaPause);
        return paused;
    }
    static const QIcon play = style->standardIcon(QStyle::SP_MediaPlay);
    return play;
}

MediaView::MediaView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_area = new FrameArea(this);
    m_area->setObjectName(QStringLiteral("pictureArea"));
    m_area->installEventFilter(this);

    m_strip = new QWidget(this);
    m_playButton = new QToolButton(m_strip);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setFocusPolicy(Qt::NoFocus);
    m_position = new QSlider(Qt::Horizontal, m_strip);
    m_position->setObjectName(QStringLiteral("positionSlider"));
    m_position->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider = new QSlider(Qt::Horizontal, m_strip);
    m_volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setValue(100);
    m_volumeSlider->setMaximumWidth(70);

    auto *stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(2, 0, 2, 0);
    stripLayout->setSpacing(4);
    stripLayout->addWidget(m_playButton);
    stripLayout->addWidget(m_position, 1);
    stripLayout->addWidget(m_volumeSlider);

    m_watch = new ProgressWatch(this, [this] {
        ProgressWatch::Reading reading;
        if (!m_player || m_failed || m_fileName.isEmpty())
            return reading;
        const MediaPlayer::Status status = m_player->status();
        // A file whose pipeline the worker has not begun yet waits for the program, not for
        // the file: the count starts once its build has begun.
        reading.playing = m_player->begun() && m_player->state() == MediaPlayer::State::Playing
                          && status != MediaPlayer::Status::Ended && status != MediaPlayer::Status::Failed;
        reading.position = m_player->position();
        reading.arrivals = m_player->arrivals();
        return reading;
    });
    connect(m_watch, &ProgressWatch::stood, this, &MediaView::playerStood);
    // A file that stands while it plays through the sound server may wait on a server that
    // stopped answering: it is asked, and one that does not answer is a sound output lost.
    connect(m_watch, &ProgressWatch::doubted, this, [this] {
        if (m_player)
            m_player->checkSoundOutput();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_strip);

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (PlayState() == 2)
            Pause();
        else
            Play();
    });
    connect(m_position, &QSlider::sliderMoved, this, [this](int ms) {
        if (m_player)
            m_player->setPosition(ms);
    });
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int percent) {
        if (m_updatingStrip)
            return;
        m_volume = volumeFromLinear(percent / 100.0);
        if (m_player)
            m_player->setVolume(percent / 100.0);
    });
}

MediaView::~MediaView()
{
    // The player is cut off before any member or child of the view goes.
    retirePlayer();
}

// Sounds get a player without a video branch: a picture inside a sound file (an album cover)
// is not shown as a movie.
static bool isSoundFile(const QString &path)
{
    static const QStringList sounds{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("mid"),
                                    QStringLiteral("midi"), QStringLiteral("rmi"), QStringLiteral("m4a"),
                                    QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
                                    QStringLiteral("flac"), QStringLiteral("aac"), QStringLiteral("wma"),
                                    QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("au"),
                                    QStringLiteral("snd")};
    return sounds.contains(QFileInfo(path).suffix().toLower());
}

void MediaView::retirePlayer()
{
    // Nothing of the old pipeline reaches this view any more; it is torn down on the media worker.
    if (m_player)
        std::exchange(m_player, nullptr)->retire(this);
}

void MediaView::setFileName(const QString &path)
{
    retirePlayer();
    m_failed = false;
    m_silent = false;
    m_errorText.clear();
    m_loading = false;
    m_fileName = path;
    m_frame = QImage();
    if (!m_sourceSize.isEmpty()) {
        m_sourceSize = QSize();
        emit sourceSizeChanged();
    }
    m_area->update();
    m_watch->stop();
    if (path.isEmpty()) {
        onStateChanged();
        updateStrip();
        return;
    }
    // The player itself refuses what is not a regular file (a FIFO or a device can block for
    // good), on its worker: the window's thread does not ask the disk. Nothing waits here: the
    // player's reports come through the event loop.
    m_loading = true;
    startPlayer();
    updateStrip();
}

void MediaView::startPlayer()
{
    // The box goes in with the file: the worker may build the pipeline, and have its first frame
    // scaled, before this thread gets to say anything more.
    m_player = new MediaPlayer(m_fileName,
                               isSoundFile(m_fileName) ? MediaPlayer::Content::Sound : MediaPlayer::Content::Movie,
                               frameBox(), this);
    m_player->setVolume(linearVolume(m_volume));
    m_player->setMuted(m_mute);
    connect(m_player, &MediaPlayer::frameReady, this, &MediaView::onFrame);
    connect(m_player, &MediaPlayer::sourceSizeChanged, this, &MediaView::onSourceSize);
    connect(m_player, &MediaPlayer::statusChanged, this, &MediaView::onStatus);
    connect(m_player, &MediaPlayer::stateChanged, this, &MediaView::onStateChanged);
    connect(m_player, &MediaPlayer::positionChanged, this, &MediaView::updateStrip);
    connect(m_player, &MediaPlayer::durationChanged, this, &MediaView::updateStrip);
    connect(m_player, &MediaPlayer::durationChanged, this, &MediaView::durationChanged);
    connect(m_player, &MediaPlayer::soundLost, this, &MediaView::onSoundLost);
    connect(m_player, &MediaPlayer::playsSilently, this, &MediaView::saySoundLost);
    m_player->play();
    m_watch->restart();
}

namespace {

bool g_soundLossSaid = false; // window's thread

} // namespace

QString MediaView::soundLostWords()
{
    return QStringLiteral("The sound has stopped: the sound output (the sound server) went away. Movies and sounds "
                          "play on without sound.");
}

void MediaView::forgetSoundLossSaid()
{
    g_soundLossSaid = false;
}

// The sound output failed under the file (the sound server went away): the file is not one
// that cannot be played. A player of its own takes it on from where it stood, without sound,
// and the first view of the run it happens to says so over its picture for a while.
void MediaView::onSoundLost()
{
    if (!m_player || m_failed)
        return;
    const qint64 at = m_player->position();
    const bool playing = m_player->state() == MediaPlayer::State::Playing;
    retirePlayer();
    startPlayer();
    if (at > 0)
        m_player->setPosition(at);
    if (!playing)
        m_player->pause();
    saySoundLost();
}

// The first view of the run whose file plays without sound says so over its picture for a while.
void MediaView::saySoundLost()
{
    if (std::exchange(m_silent, true))
        return; // told for this file already
    if (!g_soundLossSaid) {
        g_soundLossSaid = true;
        m_soundNote = soundLostWords();
        m_area->update();
        QTimer::singleShot(SoundNoteMs, this, [this] {
            m_soundNote.clear();
            m_area->update();
        });
    }
    emit soundLost();
}

// Frames come at the size the picture area draws (GStreamer scales them).
QSize MediaView::frameBox() const
{
    return m_area->size() * m_area->devicePixelRatioF();
}

void MediaView::updateFrameBox()
{
    if (m_player)
        m_player->setFrameBox(frameBox());
}

// The file set last has said it is ready, has ended or failed: told once.
void MediaView::settleLoad()
{
    if (!m_loading)
        return;
    m_loading = false;
    emit loadSettled();
}

void MediaView::onFrame()
{
    if (!m_player)
        return;
    const QImage frame = m_player->frame();
    if (frame.isNull())
        return;
    m_frame = frame;
    m_area->update();
    emit frameShown();
    if (m_player && m_player->status() != MediaPlayer::Status::Loading)
        settleLoad();
}

void MediaView::onSourceSize()
{
    if (!m_player || m_player->sourceSize() == m_sourceSize)
        return;
    m_sourceSize = m_player->sourceSize();
    applyAutoSize();
    emit sourceSizeChanged();
}

void MediaView::onStatus()
{
    if (!m_player)
        return;
    switch (m_player->status()) {
    case MediaPlayer::Status::Ended:
        m_watch->stop();
        updateStrip();
        settleLoad();
        emit EndOfStream(0);
        break;
    case MediaPlayer::Status::Failed:
        m_watch->stop();
        if (!m_failed) {
            m_failed = true;
            m_errorText = m_player->errorString();
            if (m_errorText.isEmpty())
                m_errorText = QStringLiteral("the file cannot be played");
            onStateChanged();
            updateStrip();
            const QString reason = m_errorText;
            const MediaPlayer *player = m_player;
            settleLoad();
            // A slot of the signal above may have given the view another file.
            if (m_player == player)
                emit cannotPlay(reason);
        }
        break;
    case MediaPlayer::Status::Ready:
        updateStrip();
        // A sound is ready now; a movie once its first frame is shown.
        if (!m_player->hasVideo() || !m_frame.isNull())
            settleLoad();
        break;
    case MediaPlayer::Status::Loading:
        updateStrip();
        break;
    }
}

void MediaView::showEvent(QShowEvent *event)
{
    // The button shows the state it came to while the view was hidden.
    m_playButton->setIcon(playerIcon(style(), PlayState() == 2));
    QWidget::showEvent(event);
}

void MediaView::onStateChanged()
{
    const int state = PlayState();
    if (isVisible())
        m_playButton->setIcon(playerIcon(style(), state == 2));
    if (state != m_lastState) {
        const int old = m_lastState;
        m_lastState = state;
        emit PlayStateChange(old, state);
    }
}

int MediaView::PlayState() const
{
    if (!m_player || m_failed || m_fileName.isEmpty())
        return 0;
    switch (m_player->state()) {
    case MediaPlayer::State::Playing: return 2;
    case MediaPlayer::State::Paused: return 1;
    case MediaPlayer::State::Stopped: return 0;
    }
    return 0;
}

void MediaView::Play()
{
    if (m_player && !m_fileName.isEmpty() && !m_failed) {
        m_player->play();
        m_watch->restart();
    }
}

// The file was asked to play and has stood still for the watch's bound: it fails as a file the
// player cannot play would, and its pipeline goes. One that stands at its end (its sound done,
// its last pictures late on a busy machine) has ended: it rests there, paused.
void MediaView::playerStood(const QString &reason)
{
    if (!m_player || m_failed)
        return;
    const qint64 duration = m_player->duration();
    if (duration > 0 && m_player->position() >= duration - AtEndMs) {
        m_player->pause();
        emit EndOfStream(0);
        return;
    }
    m_failed = true;
    m_errorText = reason;
    retirePlayer();
    onStateChanged();
    updateStrip();
    const QString file = m_fileName;
    settleLoad();
    // A slot of the signal above may have given the view another file.
    if (!m_player && m_fileName == file)
        emit cannotPlay(reason);
}

void MediaView::Pause()
{
    if (m_player && !m_fileName.isEmpty() && !m_failed)
        m_player->pause();
}

void MediaView::Stop()
{
    if (m_player)
        m_player->stop();
}

double MediaView::currentPosition() const
{
    return m_player && !m_fileName.isEmpty() ? m_player->position() / 1000.0 : 0.0;
}

void MediaView::setCurrentPosition(double seconds)
{
    if (m_player && !m_fileName.isEmpty()) {
        m_player->setPosition(static_cast<qint64>(std::llround(std::max(seconds, 0.0) * 1000.0)));
        m_watch->restart();
    }
}

double MediaView::duration() const
{
    return m_player && !m_fileName.isEmpty() ? m_player->duration() / 1000.0 : 0.0;
}

double MediaView::linearVolume(int volume)
{
    volume = std::clamp(volume, -10000, 0);
    return std::pow(10.0, volume / 2000.0);
}

int MediaView::volumeFromLinear(double linear)
{
    if (linear <= 0.0)
        return -10000;
    return std::clamp(static_cast<int>(std::lround(2000.0 * std::log10(linear))), -10000, 0);
}

void MediaView::setVolume(int volume)
{
    m_volume = std::clamp(volume, -10000, 0);
    const double linear = linearVolume(m_volume);
    if (m_player)
        m_player->setVolume(linear);
    m_updatingStrip = true;
    m_volumeSlider->setValue(static_cast<int>(std::lround(linear * 100.0)));
    m_updatingStrip = false;
}

double MediaView::outputVolume() const
{
    return m_player ? m_player->volume() : linearVolume(m_volume);
}

void MediaView::setMute(bool on)
{
    m_mute = on;
    if (m_player)
        m_player->setMuted(on);
}

void MediaView::setAutoSize(bool on)
{
    m_autoSize = on;
    applyAutoSize();
}

void MediaView::applyAutoSize()
{
    if (!m_autoSize || m_sourceSize.isEmpty())
        return;
    const int strip = m_strip->isVisible() || !isVisible() ? m_strip->sizeHint().height() : 0;
    resize(m_sourceSize.width(), m_sourceSize.height() + (m_strip->isHidden() ? 0 : strip));
}

bool MediaView::showControls() const
{
    return !m_strip->isHidden();
}

void MediaView::setShowControls(bool on)
{
    m_strip->setHidden(!on);
    applyAutoSize();
}

void MediaView::updateStrip()
{
    m_updatingStrip = true;
    const qint64 total = m_player && !m_fileName.isEmpty() ? m_player->duration() : 0;
    m_position->setRange(0, static_cast<int>(std::min<qint64>(total, INT_MAX)));
    if (!m_position->isSliderDown())
        m_position->setValue(m_player ? static_cast<int>(std::min<qint64>(m_player->position(), INT_MAX)) : 0);
    m_updatingStrip = false;
    onStateChanged();
}

void MediaView::keyPressEvent(QKeyEvent *event)
{
    // A window that takes the player's keys (the album page, the show) gets them all; in any
    // other window the keys are the window's own, so Escape closes a dialog whose preview
    // player has the focus, but for Space, which presses the strip's play button as on any
    // button with the keys (the player is one Tab stop, its strip's buttons none).
    if (!isSignalConnected(QMetaMethod::fromSignal(&MediaView::KeyDown))) {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && m_strip->isVisible()
            && m_playButton->isEnabled()) {
            m_playButton->click();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    emit KeyDown(SystemKeyCode(event), SystemShiftState(event->modifiers()));
    event->accept();
}

bool MediaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area) {
        switch (event->type()) {
        case QEvent::Resize:
            updateFrameBox();
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            setFocus(Qt::MouseFocusReason);
            emit MouseDown(SystemMouseButton(mouse->button()), SystemShiftState(mouse->modifiers()),
                           mouse->position().x(), mouse->position().y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_area->rect().contains(mouse->position().toPoint()))
                emit Click(SystemMouseButton(mouse->button()));
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            emit DblClick(SystemMouseButton(mouse->button()));
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
