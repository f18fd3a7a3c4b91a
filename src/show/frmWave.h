#pragma once

// The background-music window "Background Music Player". In the music use (MusicOn when it
// loads) it plays the files of the music folder one after another from a random one, minimised,
// and in between the music file of a photo the album page has loaded (PhotoMusicFile). In the
// player use it is a small audio player whose File > Open picks files.
//
// One instance at a time, made and loaded when first shown, gone once unloaded; the main
// window, its start and the cell loader reach it through the functions at the end.

#include <QMainWindow>
#include <QString>

#include <functional>

class FileListBox;
class FileOpenDialog;
class FormTimer;
class MediaView;
class QAction;
class QCheckBox;
class QLabel;

class frmWave : public QMainWindow
{
    Q_OBJECT

public:
    // Made by LoadWaveForm(); the constructor is the form's Load.
    explicit frmWave(QWidget *parent = nullptr);
    ~frmWave() override;

    // CMDialog1: the file dialog, which the main window points at the music folder.
    FileOpenDialog *fileDialog() const { return m_CMDialog1; }

    // Starts one file: the caption tells it, the player loads and plays it.
    void PlayMusicFile(const QString &path);
    // Moves the music list to a random entry, or to the next one (wrapping to the first), and
    // returns that entry's name; "" for an empty list.
    QString PickMusicFile(bool random);

    // The draw of PickMusicFile: a number in [0, 1) from a generator seeded with the given
    // second of the minute. Tests replace it to choose the draw.
    static std::function<double(int seedSecond)> RandomDraw;

    // The music list's pattern: every sound kind the player plays ("*.mp3;*.wav;...").
    static QString MusicPattern();

    // The window's back colour (light pink), a BGR number.
    static constexpr qint32 BackColor = 0x00C0C0FF;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void load();
    void activate();
    void unload();
    void timer1Tick();
    void endOfStream();
    void cannotPlay(const QString &reason);
    void fileOpen();
    void fileExit();

    FileListBox *m_flstMusic = nullptr;
    FileOpenDialog *m_CMDialog1 = nullptr;
    FormTimer *m_Timer1 = nullptr;
    QCheckBox *m_Check_PlayAll = nullptr;
    QLabel *m_lblFiles = nullptr;
    MediaView *m_MP1 = nullptr;

    QString OpenedFileName; // the file last chosen with File > Open, until the next pick passed it
    bool NothingPlayed = true;
    bool m_unloaded = false;
    // Files that failed one after the other: after a whole round of them the music rests.
    int m_failedInRow = 0;
};

// ---- the window as the rest of the program reaches it ------------------------------------

// The loaded window, or nullptr.
frmWave *LoadedWaveForm();
// The loaded window, loaded first when there is none (its Load runs; it is not shown yet).
frmWave *LoadWaveForm();
// Shows the window modeless, loading it first when needed (in the music use it shows minimised).
void ShowWaveForm();
// Brings the window back from minimised and shows it (the main window's Win_WAV).
void RestoreWaveForm();
// Unloads the window when it is loaded.
void UnloadWaveForm();
// The album page has put a photo's music file into PhotoMusicFile: the window's next tick
// plays it. Nothing when the window is not loaded.
void StartPhotoMusic();
