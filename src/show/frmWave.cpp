#include "show/frmWave.h"

#include "platform/forms/EscapeKey.h"

#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/base/PathRules.h"
#include "platform/base/Units.h"
#include "platform/forms/WindowManager.h"
#include "platform/base/Rounding.h"
#include "show/FileListBox.h"
#include "show/FileOpenDialog.h"
#include "data/FileKinds.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

QPointer<frmWave> g_wave;


struct MenuItem
{
    const char *name;
    const char *caption; // "-" for a separator
    void (frmWave::*handler)();
};

} // namespace

QString frmWave::MusicPattern()
{
    // Every sound the player plays.
    QStringList masks;
    for (const QString &ext : SoundExtensions())
        masks << QStringLiteral("*.") + ext.toLower();
    return masks.join(QLatin1Char(';'));
}

std::function<double(int)> frmWave::RandomDraw = [](int seedSecond) {
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seedSecond));
    const double r = std::generate_canonical<double, 53>(generator);
    return std::min(r, std::nextafter(1.0, 0.0));
};

frmWave::frmWave(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmWave"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Background Music Player"));
    setFixedSize(twipsToPixels(QSize(6315, 1515)));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgrToColor(BackColor));
    setPalette(pal);
    setAutoFillBackground(true);

    // The menu, from its table.
    auto *AL_FILE = menuBar()->addMenu(QStringLiteral("&File"));
    AL_FILE->setObjectName(QStringLiteral("AL_FILE"));
    const MenuItem fileItems[] = {
        {"AI_OPEN", "&Open...", &frmWave::fileOpen},
        {"AI_SEPARATOR", "-", nullptr},
        {"AI_EXIT", "&Exit", &frmWave::fileExit},
    };
    for (const MenuItem &item : fileItems) {
        QAction *action = QLatin1String(item.caption) == QLatin1String("-")
                              ? AL_FILE->addSeparator()
                              : AL_FILE->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        if (item.handler)
            connect(action, &QAction::triggered, this, [this, handler = item.handler] { (this->*handler)(); });
    }
    EscapeChooses(this, AL_FILE->findChild<QAction *>(QStringLiteral("AI_EXIT")));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    m_flstMusic = new FileListBox(client);
    m_flstMusic->setObjectName(QStringLiteral("flstMusic"));
    m_flstMusic->setPattern(MusicPattern());
    m_flstMusic->hide();

    m_CMDialog1 = new FileOpenDialog(this);
    m_CMDialog1->setObjectName(QStringLiteral("CMDialog1"));

    m_Timer1 = new FormTimer(this, QStringLiteral("Timer1"), 50, false);
    connect(m_Timer1, &FormTimer::timeout, this, &frmWave::timer1Tick);

    m_Check_PlayAll = new QCheckBox(client);
    m_Check_PlayAll->setObjectName(QStringLiteral("Check_PlayAll"));
    SetTwipGeometry(m_Check_PlayAll, {360, 120, 255, 255});
    m_Check_PlayAll->setChecked(true);

    m_lblFiles = new PlainLabel(QStringLiteral("Play all the Audio Files"), client);
    m_lblFiles->setObjectName(QStringLiteral("lblFiles"));
    SetTwipGeometry(m_lblFiles, {660, 120, 3600, 255});
    m_lblFiles->setBuddy(m_Check_PlayAll);

    m_MP1 = new MediaView(client);
    m_MP1->setObjectName(QStringLiteral("MP1"));
    SetTwipGeometry(m_MP1, {360, 480, 5535, 375});
    connect(m_MP1, &MediaView::EndOfStream, this, &frmWave::endOfStream);
    connect(m_MP1, &MediaView::cannotPlay, this, &frmWave::cannotPlay);

    OnFormActivate(this, [this] { activate(); });
    load();
}

frmWave::~frmWave()
{
    if (g_wave == this)
        g_wave = nullptr;
}

void frmWave::load()
{
    // Beside the main window's left edge, above the bottom of its height. This window's own
    // height is its designed one: its frame is not known before it is shown.
    if (MainForm) {
        const QRect main = MainForm->frameGeometry();
        const qint32 left = pixelsToTwips(main.x());
        const qint32 top = pixelsToTwips(main.height()) - pixelsToTwips(height()) - 650;
        move(twipsToPixels(QPoint(left, top)));
    }
    // The item is the only way back to a minimised window where no window manager offers one:
    // shown as well as enabled while the window is loaded.
    if (QAction *winWav = MainMenuItem(MainWindow::Item::MusicPlayer)) {
        winWav->setVisible(true);
        winWav->setEnabled(true);
    }
    OpenedFileName.clear();
    NothingPlayed = true;
    if (!AlbumView.MusicOn)
        return;

    // Music use: minimised, the check box ticked but out of sight.
    m_Check_PlayAll->hide();
    m_lblFiles->hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    QString folder = PathRules::withTrailingSep(AlbumView.BgMusicDir);
    if (folder.isEmpty() || !FolderExists(folder))
        folder = AlbumDir + QStringLiteral("/MUSIC/");
    // A folder that cannot be listed leaves the list empty: the first tick ends the music.
    m_flstMusic->setPath(folder);
    m_flstMusic->setListIndex(0);
    m_Timer1->setInterval(500);
    m_Timer1->setEnabled(true);
}

void frmWave::activate()
{
    if (!NothingPlayed)
        return;
    const QString caption = windowTitle();
    if (caption.contains(QLatin1String("MP3")))
        m_lblFiles->setText(QStringLiteral("Play All MP3 Files"));
    else if (caption.contains(QLatin1String("MID")))
        m_lblFiles->setText(QStringLiteral("Play All MIDI Files"));
    if (AlbumView.MusicOn)
        return;
    // The window given the keys gives them to its first control: the window itself acts on no
    // key (Space, the arrows) but Tab.
    for (QWidget *control = nextInFocusChain(); control && control != this; control = control->nextInFocusChain()) {
        if (control->window() == this && control->isVisibleTo(this) && control->isEnabled()
            && (control->focusPolicy() & Qt::TabFocus)) {
            control->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
    setFocus(Qt::ActiveWindowFocusReason);
}

void frmWave::PlayMusicFile(const QString &path)
{
    setWindowTitle(PlainTitle(QStringLiteral("Playing ") + path));
    m_MP1->setFileName(path);
    if (NothingPlayed) {
        // The first file is loaded afresh, as the player needed it.
        m_MP1->Stop();
        m_MP1->setFileName(QString());
        m_MP1->setFileName(path);
        NothingPlayed = false;
    }
    m_MP1->Play();
}

QString frmWave::PickMusicFile(bool random)
{
    const int count = m_flstMusic->listCount();
    if (random) {
        const int second = QTime::currentTime().second();
        if (count == 0)
            return QString();
        const double r = RandomDraw(second);
        m_flstMusic->setListIndex(CInt((count - 1) * r));
    } else {
        const int next = m_flstMusic->listIndex() + 1;
        m_flstMusic->setListIndex(next < count ? next : 0);
    }
    return m_flstMusic->entry(m_flstMusic->listIndex());
}

void frmWave::timer1Tick()
{
    m_Timer1->setEnabled(false);

    // A photo's music file comes first, unless it is the one playing.
    if (!PhotoMusicFile.isEmpty()) {
        if (m_MP1->PlayState() != 2 || m_MP1->fileName() != PhotoMusicFile) {
            const QString file = PhotoMusicFile;
            PlayMusicFile(file);
            PhotoMusicFile.clear();
        }
        return;
    }
    if (!AlbumView.MusicOn && !m_Check_PlayAll->isChecked())
        return;

    // The first file is random; the one after a file chosen by File > Open is random but never
    // that file; every other one is the next of the list.
    QString s;
    if (!OpenedFileName.isEmpty() || NothingPlayed)
        s = PickMusicFile(true);
    if (!OpenedFileName.isEmpty()) {
        if (s == OpenedFileName)
            s = PickMusicFile(false);
        OpenedFileName.clear();
    } else if (!NothingPlayed) {
        s = PickMusicFile(false);
    }

    if (!s.isEmpty()) {
        if (IsSoundFile(FileExtOf(s)))
            PlayMusicFile(PathRules::join(m_flstMusic->path(), s));
        else
            m_Timer1->setEnabled(true);
        return;
    }
    // Nothing to play: the music ends.
    if (QAction *optMusic = MainMenuItem(MainWindow::Item::BackgroundMusic))
        optMusic->setEnabled(true);
    close();
}

// A file the player cannot play, or one the player gave up because it stood still (a sound
// server that stopped answering), gives way to the next file as its end would, the title saying
// so meanwhile; after a whole round of files that failed the music rests, and the title says why.
void frmWave::cannotPlay(const QString &reason)
{
    const QString file = PathRules::fileNamePart(m_MP1->fileName());
    ++m_failedInRow;
    if (!m_Check_PlayAll->isChecked() || m_failedInRow >= std::max(m_flstMusic->listCount(), 1)) {
        setWindowTitle(PlainTitle(QStringLiteral("No music plays: %1 cannot be played (%2)").arg(file, reason)));
        return;
    }
    setWindowTitle(PlainTitle(QStringLiteral("Cannot play %1 (%2)").arg(file, reason)));
    m_Timer1->setEnabled(true);
}

void frmWave::endOfStream()
{
    m_failedInRow = 0;
    // The next file starts the moment one ends, not at the timer's next count: the tick runs
    // now (the view lets the ended player go by a later delete, so a new file may be set from
    // its end report).
    if (m_Check_PlayAll->isChecked())
        timer1Tick();
}

void frmWave::fileOpen()
{
    m_CMDialog1->setFilterIndex(1);
    m_CMDialog1->setFlags(4097); // read-only box ticked, the file must exist
    m_CMDialog1->setCancelError(true);
    m_CMDialog1->setFileName(QString());
    if (!m_CMDialog1->showOpen(this))
        return;
    const QString chosen = m_CMDialog1->fileName();
    OpenedFileName = PathRules::fileNamePart(chosen);
    PlayMusicFile(chosen);
    // The chosen file's folder becomes the list, at a random entry.
    m_flstMusic->setPath(PathRules::folderPart(chosen));
    m_flstMusic->setListIndex(0);
    PickMusicFile(true);
}

void frmWave::fileExit()
{
    close();
}

void frmWave::unload()
{
    m_unloaded = true;
    if (g_wave == this)
        g_wave = nullptr;
    m_Timer1->setEnabled(false);
    if (AlbumView.MusicOn) {
        if (QAction *optMusic = MainMenuItem(MainWindow::Item::BackgroundMusic))
            optMusic->setChecked(false);
        AlbumView.MusicOn = false;
        m_MP1->Stop();
        m_MP1->setFileName(QString());
    }
    if (QAction *winWav = MainMenuItem(MainWindow::Item::MusicPlayer)) {
        winWav->setEnabled(false);
        winWav->setVisible(false);
    }
}

void frmWave::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        unload();
    event->accept();
}

// ---- the window as the rest of the program reaches it ------------------------------------

frmWave *LoadedWaveForm()
{
    return g_wave;
}

frmWave *LoadWaveForm()
{
    if (!g_wave)
        g_wave = new frmWave;
    return g_wave;
}

void ShowWaveForm()
{
    frmWave *wave = LoadWaveForm();
    // The music use keeps the window minimised, out of sight. Without a window manager nothing
    // minimises a window and it would lie over the album page: it plays unshown instead, until
    // Win_WAV brings it up.
    if (AlbumView.MusicOn && wave->isMinimized() && !WindowManagerPresent())
        return;
    wave->show();
}

void RestoreWaveForm()
{
    frmWave *wave = LoadWaveForm();
    wave->setWindowState(wave->windowState() & ~Qt::WindowMinimized);
    wave->show();
    wave->raise();
    wave->activateWindow();
}

void UnloadWaveForm()
{
    if (frmWave *wave = LoadedWaveForm())
        wave->close();
}

void StartPhotoMusic()
{
    if (frmWave *wave = LoadedWaveForm())
        Control<FormTimer>(wave, QStringLiteral("Timer1"))->setEnabled(true);
}
