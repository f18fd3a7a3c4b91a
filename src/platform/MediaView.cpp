#include "platform/MediaView.h"

#include "platform/KeyCodes.h"
#include "platform/MediaWait.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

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
        if (frame.isNull())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QSize size = frame.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }

private:
    MediaView *m_owner;
};

// The play and pause icons are made once per run and shared by every player: a page of
// players would otherwise render them again for each cell and each page step.
static const QIcon &playerIcon(const QStyle *style, bool pause)
{
    static const QIcon play = style->standardIcon(QStyle::SP_MediaPlay);
    static const QIcon paused = style->standardIcon(QStyle::SP_MediaPause);
    return pause ? paused : play;
}

MediaView::MediaView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_area = new FrameArea(this);
    m_area->installEventFilter(this);

    m_strip = new QWidget(this);
    m_playButton = new QToolButton(m_strip);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setFocusPolicy(Qt::NoFocus);
    m_playButton->setIcon(playerIcon(style(), false));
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
        if (m_audio)
            m_audio->setVolume(percent / 100.0);
    });
}

MediaView::~MediaView()
{
    // The player, its sink and its output go before any member or child of the view does.
    retirePlayer(true);
}

void MediaView::createPlayer()
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    m_audio->setVolume(linearVolume(m_volume));
    m_audio->setMuted(m_mute);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaView::onFrame);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaView::onStatus);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaView::onError);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaView::onStateChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaView::updateStrip);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaView::updateStrip);
}

void MediaView::retirePlayer(bool now)
{
    if (!m_player)
        return;
    QMediaPlayer *player = std::exchange(m_player, nullptr);
    QVideoSink *sink = std::exchange(m_sink, nullptr);
    QAudioOutput *audio = std::exchange(m_audio, nullptr);
    // Nothing of the old player reaches this view any more, whatever its threads still deliver.
    player->disconnect(this);
    sink->disconnect(this);
    audio->disconnect(this);
    player->stop();
    if (now) {
        delete player;
        delete sink;
        delete audio;
    } else {
        // Its pipeline may still be busy: it is torn down once the event loop runs again,
        // the player first, as it uses the sink and the output.
        player->deleteLater();
        sink->deleteLater();
        audio->deleteLater();
    }
}

void MediaView::setFileName(const QString &path)
{
    retirePlayer(false);
    ++m_load;
    m_retried = false;
    m_failed = false;
    m_errorText.clear();
    m_fileName = path;
    m_frame = QImage();
    m_sourceSize = QSize();
    m_area->update();
    if (path.isEmpty()) {
        onStateChanged();
        updateStrip();
        return;
    }
    // Opening a FIFO or a device can block for good: only regular files go to the player.
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_failed = true;
        m_errorText = info.exists() ? QStringLiteral("Not a regular file: ") + path
                                    : QStringLiteral("The file cannot be found: ") + path;
        onStateChanged();
        updateStrip();
        return;
    }
    startPlayer();
    waitForLoad();
    updateStrip();
}

void MediaView::startPlayer()
{
    createPlayer();
    // Without an output device the sound goes nowhere; the file still plays to its end.
    m_player->setAudioOutput(m_audio);
    m_player->setSource(QUrl::fromLocalFile(m_fileName));
    m_player->play();
}

// The first movie a program plays on an X display can fail in its first second inside the
// media backend, though the file is sound; a fresh player plays it. A file that fails again,
// or fails later on, is reported.
bool MediaView::mayRetry() const
{
    return !m_retried && m_player && !m_fileName.isEmpty() && m_player->position() <= kRetryWithinMs;
}

void MediaView::restart()
{
    m_retried = true;
    m_failed = false;
    m_errorText.clear();
    retirePlayer(false);
    startPlayer();
}

void MediaView::waitForLoad()
{
    const quint64 load = m_load;
    m_waiting = true;
    const auto done = qScopeGuard([this] { m_waiting = false; });
    const auto settled = [this, load] {
        // A newer file (or none) took the view while events ran.
        if (m_load != load || m_failed || !m_player)
            return true;
        // The player of this load (a retry may have replaced the first).
        const QMediaPlayer *player = m_player;
        switch (player->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::BufferingMedia:
            // A movie is ready once its first picture is there.
            return !player->hasVideo() || !m_frame.isNull();
        case QMediaPlayer::EndOfMedia:
        case QMediaPlayer::InvalidMedia:
            return true;
        default:
            return false;
        }
    };
    const auto waitOnce = [&] {
        MediaWait wait(m_player, settled);
        wait.wakeOn(this, &MediaView::frameShown);
        wait.wakeOn(this, &MediaView::PlayStateChange);
        return wait.run(kLoadGuardMs);
    };
    bool answered = waitOnce();
    if (answered && m_load == load && m_failed && mayRetry()) {
        restart();
        answered = waitOnce();
    }
    if (!answered && m_load == load && !m_failed && m_player) {
        m_failed = true;
        m_errorText = QStringLiteral("The player did not answer: ") + m_fileName;
        m_player->stop();
        onStateChanged();
    }
}

void MediaView::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_frame = image;
    if (m_sourceSize != frame.size()) {
        m_sourceSize = frame.size();
        applyAutoSize();
    }
    m_area->update();
    emit frameShown();
}

void MediaView::onStatus()
{
    if (!m_player)
        return;
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        updateStrip();
        emit EndOfStream(0);
    } else if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia && !m_failed) {
        if (retryLater())
            return;
        m_failed = true;
        m_errorText = m_player->errorString();
        m_player->stop();
    }
    const QSize resolution = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
    if (resolution.isValid() && m_sourceSize.isEmpty()) {
        m_sourceSize = resolution;
        applyAutoSize();
    }
}

// A failure just after a load that had settled: a fresh start once the event loop runs again
// (the failing player is still reporting). During the load's own wait the wait retries.
bool MediaView::retryLater()
{
    if (m_waiting || !mayRetry())
        return false;
    m_retried = true;
    const quint64 load = m_load;
    QTimer::singleShot(0, this, [this, load] {
        if (m_load == load && !m_failed)
            restart();
    });
    return true;
}

void MediaView::onError()
{
    if (m_failed || retryLater())
        return;
    m_failed = true;
    m_errorText = m_player->errorString();
    m_player->stop();
    onStateChanged();
}

void MediaView::onStateChanged()
{
    if (m_restarting)
        return;
    const int state = PlayState();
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
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState: return 2;
    case QMediaPlayer::PausedState: return 1;
    case QMediaPlayer::StoppedState: return 0;
    }
    return 0;
}

void MediaView::Play()
{
    if (!m_player || m_fileName.isEmpty() || m_failed)
        return;
    // Paused right after its load, still at its start, the GStreamer pipeline often does not
    // run again on play(): it keeps its first frame and never ends. Stopped first, it starts
    // afresh from the start, which loses nothing there; the passing stop is not reported.
    if (m_player->playbackState() == QMediaPlayer::PausedState && m_player->position() == 0) {
        m_restarting = true;
        m_player->stop();
        m_restarting = false;
    }
    m_player->play();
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
    if (m_player && !m_fileName.isEmpty())
        m_player->setPosition(static_cast<qint64>(std::llround(std::max(seconds, 0.0) * 1000.0)));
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
    if (m_audio)
        m_audio->setVolume(linear);
    m_updatingStrip = true;
    m_volumeSlider->setValue(static_cast<int>(std::lround(linear * 100.0)));
    m_updatingStrip = false;
}

double MediaView::outputVolume() const
{
    return m_audio ? m_audio->volume() : linearVolume(m_volume);
}

void MediaView::setMute(bool on)
{
    m_mute = on;
    if (m_audio)
        m_audio->setMuted(on);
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
    emit KeyDown(SystemKeyCode(event), SystemShiftState(event->modifiers()));
    event->accept();
}

bool MediaView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area) {
        switch (event->type()) {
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
