#pragma once

// The voice-note recorder "Recording": records a spoken note for the selected file
// (SelFilePath) into a scratch copy of the recording template, plays it back, and saves it as
// the file's voice note (PathRules::voiceNotePath, or the note already there in any letter
// case) on Save, or on closing when the user agrees. In hot-key mode (VoiceHotkeyMode) it
// records as soon as it opens and key V on the Save button saves.

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;
class QTemporaryFile;
class VoicePlayer;

class FrmRecord : public QWidget
{
    Q_OBJECT

public:
    // The constructor is the form's Load.
    explicit FrmRecord(QWidget *parent = nullptr);
    ~FrmRecord() override;

    // Where Save writes the voice note.
    QString voiceNotePath() const { return m_voicePath; }

    // The buttons' back colour, a BGR number.
    static constexpr qint32 ButtonColor = 0x00C0E0FF;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void record();
    void play();
    void pause();
    void stop();
    void exitClicked();
    void mmDone(int notifyCode);
    void inputLost();
    void saveAndClose();
    void saved(int error);
    void setSaving(bool saving);
    bool recordingAllowed();
    bool copyTemplate(QString &error);

    QPushButton *m_CommandRecord = nullptr;
    QPushButton *m_CommandStop = nullptr;
    QPushButton *m_CommandPlay = nullptr;
    QPushButton *m_CommandPause = nullptr;
    QPushButton *m_CommandExit = nullptr;
    QPushButton *m_CommandCancel = nullptr;
    VoicePlayer *m_MMControl1 = nullptr;

    bool RecordMade = false; // a recording was started since the window opened and not saved
    bool RecordOn = false;
    bool PlayOn = false;
    bool PauseOn = false;
    QString m_voicePath;
    QString m_photoPath; // the file the note belongs to, as the recorder opened
    std::unique_ptr<QTemporaryFile> m_scratch; // the take, removed with the window
    bool m_unloaded = false;
    bool m_saving = false; // Save is writing the take
    QList<bool> m_enabledBeforeSave; // the buttons' states when Save began
};

// Opens the recorder for SelFilePath: modal (the Edit menu's item, the details dialog, the
// viewer's key V) or modeless (the toolbar button).
void OpenRecorder(bool modal);
