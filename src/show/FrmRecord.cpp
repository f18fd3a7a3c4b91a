#include "show/FrmRecord.h"

#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/forms/KeyCodes.h"
#include "platform/base/PathRules.h"
#include "platform/base/SystemInfo.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "platform/media/RecordScratch.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>

namespace {

QFont buttonFont()
{
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPointSizeF(9.75);
    return font;
}

// The Stop button's picture: a dark square.
QIcon stopPicture()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawRoundedRect(QRectF(2, 2, 14, 14), 2, 2);
    return QIcon(pixmap);
}

QString templatePath()
{
    return AlbumDir + QStringLiteral("/TEMPLATE.WAV");
}

} // namespace

FrmRecord::FrmRecord(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmRecord"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Recording"));
    setFixedSize(twipsToPixels(QSize(4485, 780)));
    constexpr qint32 ButtonWidth = 4485 / 5;

    QPalette buttonPal = palette();
    buttonPal.setColor(QPalette::Button, bgrToColor(ButtonColor));
    const auto makeButton = [&](const char *name, const QString &caption, qint32 left, qint32 top) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // The row of five shares the window's width and height: a button reaching past the
        // window's edge would be cut there.
        SetTwipGeometry(button, {left, top, ButtonWidth, 780});
        button->setFont(buttonFont());
        button->setPalette(buttonPal);
        button->setAutoFillBackground(true);
        return button;
    };
    m_CommandRecord = makeButton("CommandRecord", QStringLiteral("Record"), 0, 0);
    m_CommandStop = makeButton("CommandStop", QString(), ButtonWidth, 0);
    m_CommandStop->setIcon(stopPicture());
    m_CommandStop->setIconSize(QSize(18, 18));
    m_CommandPlay = makeButton("CommandPlay", QStringLiteral("Play"), 2 * ButtonWidth, 0);
    m_CommandPause = makeButton("CommandPause", QStringLiteral("Pause"), 3 * ButtonWidth, 0);
    m_CommandExit = makeButton("CommandExit", QStringLiteral("Save"), 4 * ButtonWidth, 0);
    // Below the visible area: reached by Escape only. Hidden, so that Tab never takes the focus
    // to a button no one can see.
    m_CommandCancel = makeButton("CommandCancel", QStringLiteral("Cancel"), 0, 1000);
    m_CommandCancel->hide();
    m_CommandPause->setEnabled(false);
    m_CommandStop->setEnabled(false);
    m_CommandExit->installEventFilter(this);
    setTabOrder(m_CommandExit, m_CommandRecord);
    setTabOrder(m_CommandRecord, m_CommandStop);
    setTabOrder(m_CommandStop, m_CommandPlay);
    setTabOrder(m_CommandPlay, m_CommandPause);
    setTabOrder(m_CommandPause, m_CommandCancel);

    m_MMControl1 = new VoicePlayer(this);
    m_MMControl1->setObjectName(QStringLiteral("MMControl1"));

    connect(m_CommandRecord, &QPushButton::clicked, this, &FrmRecord::record);
    connect(m_CommandStop, &QPushButton::clicked, this, &FrmRecord::stop);
    connect(m_CommandPlay, &QPushButton::clicked, this, &FrmRecord::play);
    connect(m_CommandPause, &QPushButton::clicked, this, &FrmRecord::pause);
    connect(m_CommandExit, &QPushButton::clicked, this, &FrmRecord::exitClicked);
    connect(m_CommandCancel, &QPushButton::clicked, this, &FrmRecord::close);
    connect(m_MMControl1, &VoicePlayer::Done, this, &FrmRecord::mmDone);
    connect(m_MMControl1, &VoicePlayer::Saved, this, &FrmRecord::saved);
    connect(m_MMControl1, &VoicePlayer::RecordStopped, this, &FrmRecord::inputLost);

    load();
}

FrmRecord::~FrmRecord()
{
    if (m_saving)
        QGuiApplication::restoreOverrideCursor();
}

void FrmRecord::load()
{
    DialogOpen = true;
    move(twipsToPixels(QPoint(0, 300)));
    // The note belongs to the file selected as the recorder opened, wherever the page goes
    // meanwhile. A note already there, in whatever letter case, is the one replaced.
    m_photoPath = AlbumView.SelFilePath;
    m_voicePath = PathRules::findVoiceNote(m_photoPath);
    if (m_voicePath.isEmpty())
        m_voicePath = PathRules::voiceNotePath(m_photoPath);
    RecordMade = RecordOn = PlayOn = PauseOn = false;
    WindowHooks::closeVoicePlayer();
    // Play before any recording plays the note there is (none: nothing plays).
    m_MMControl1->setFileName(m_voicePath);
    m_MMControl1->setCommand(QStringLiteral("Open"));
    m_CommandExit->setFocus();
    if (VoiceHotkeyMode)
        record();
}

// Whether a recording can be made; says why not.
bool FrmRecord::recordingAllowed()
{
    if (m_photoPath.isEmpty() || m_voicePath.compare(m_photoPath, Qt::CaseInsensitive) == 0) {
        ShowMsg(QStringLiteral("This file is a wave sound itself: its voice note would be saved over it, "
                               "so no voice note can be recorded for it."),
                MsgOkOnly, this);
        return false;
    }
    if (!QFile::exists(templatePath())) {
        ShowMsg(QStringLiteral("The recording template \"TEMPLATE.WAV\" is missing from the album folder, "
                               "so nothing can be recorded."),
                MsgOkOnly, this);
        return false;
    }
    if (QMediaDevices::audioInputs().isEmpty()) {
        ShowMsg(QStringLiteral("No sound input device was found, so nothing can be recorded."), MsgOkOnly, this);
        return false;
    }
    return true;
}

// A fresh copy of the template in the scratch file: every recording starts from it.
bool FrmRecord::copyTemplate(QString &error)
{
    if (!m_scratch) {
        const QString folder = TempDir.isEmpty() ? PrivateTempDir() : TempDir;
        auto scratch = std::make_unique<QTemporaryFile>(PathRules::join(folder, QStringLiteral("TMP-XXXXXX.WAV")));
        if (!scratch->open()) {
            error = scratch->errorString();
            return false;
        }
        scratch->close();
        m_scratch = std::move(scratch);
    }
    return LayRecordingScratch(templatePath(), m_scratch->fileName(), error);
}

void FrmRecord::record()
{
    if (RecordOn) {
        if (PauseOn)
            pause(); // resumes
        return;
    }
    if (!recordingAllowed())
        return;
    QString error;
    if (!copyTemplate(error)) {
        ShowMsg(QStringLiteral("The recording cannot start, its scratch file cannot be written: ") + error,
                MsgOkOnly, this);
        return;
    }
    RecordMade = true;
    m_CommandPause->setEnabled(true);
    m_CommandStop->setEnabled(true);
    m_CommandPlay->setEnabled(false);
    RecordOn = true;
    m_MMControl1->setCommand(QStringLiteral("Close"));
    m_MMControl1->setFileName(m_scratch->fileName());
    m_MMControl1->setCommand(QStringLiteral("Open"));
    m_MMControl1->setRecordMode(VoicePlayer::RecordOverwrite);
    // Back to the start: the control takes it at once (its player seeks in order on its worker).
    m_MMControl1->setCommand(QStringLiteral("Prev"));
    m_MMControl1->setCommand(QStringLiteral("Record"));
    if (m_MMControl1->error() != VoicePlayer::NoError) {
        // Nothing was recorded: the take is the template's silence, not worth saving.
        const QString message = m_MMControl1->errorMessage();
        stop();
        RecordMade = false;
        ShowMsg(QStringLiteral("The recording cannot start: ") + message, MsgOkOnly, this);
        return;
    }
    m_CommandPlay->setEnabled(false);
    m_CommandRecord->setText(QStringLiteral("Rec on"));
}

void FrmRecord::play()
{
    if (PlayOn) {
        if (PauseOn)
            pause(); // resumes
        return;
    }
    m_CommandPause->setEnabled(true);
    m_CommandStop->setEnabled(true);
    PlayOn = true;
    m_MMControl1->setCommand(QStringLiteral("Prev"));
    m_MMControl1->setCommand(QStringLiteral("Play"));
    if (m_MMControl1->error() != VoicePlayer::NoError) {
        // Nothing is open to play (no voice note beside the file): it plays nothing and the
        // window stays at rest, as after Stop.
        stop();
        return;
    }
    m_CommandRecord->setEnabled(false);
    m_CommandPlay->setText(QStringLiteral("Play on"));
}

void FrmRecord::pause()
{
    PauseOn = !PauseOn;
    m_MMControl1->setCommand(QStringLiteral("Pause"));
    m_CommandPause->setText(PauseOn ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void FrmRecord::stop()
{
    m_MMControl1->setCommand(QStringLiteral("Stop"));
    m_CommandRecord->setEnabled(true);
    m_CommandPlay->setEnabled(true);
    m_CommandPause->setEnabled(false);
    PauseOn = PlayOn = RecordOn = false;
    m_CommandPause->setText(QStringLiteral("Pause"));
    m_CommandRecord->setText(QStringLiteral("Record"));
    m_CommandPlay->setText(QStringLiteral("Play"));
}

void FrmRecord::mmDone(int)
{
    // Playback has reached its end, or the note could not be opened to play (the control
    // closed): either way the window comes back to rest.
    const int mode = m_MMControl1->mode();
    if (PlayOn && (mode == VoicePlayer::Stopped || mode == VoicePlayer::NotOpen))
        stop();
}

// The sound input went away under the recording: the window comes back to rest and says so. What
// came until then is the take (Save refuses one that holds no sound).
void FrmRecord::inputLost()
{
    if (!RecordOn)
        return;
    stop();
    ShowMsg(QStringLiteral("The recording has stopped: the sound input went away (the sound server stopped, or the "
                           "device was removed)."),
            MsgOkOnly, this);
}

// Writes the take as the voice note, then closes the window; without a take it closes at once.
// The copy runs off the window's thread: meanwhile the buttons are off (a second Save, Cancel or
// a close cannot come in the middle) and the outcome comes to saved().
void FrmRecord::saveAndClose()
{
    if (m_saving)
        return;
    if (!RecordMade) {
        m_MMControl1->setCommand(QStringLiteral("Close"));
        close();
        return;
    }
    stop();
    setSaving(true);
    m_MMControl1->setFileName(m_voicePath);
    m_MMControl1->setCommand(QStringLiteral("Save"));
    if (m_MMControl1->error() != VoicePlayer::NoError)
        saved(m_MMControl1->error()); // refused at once: no Saved comes
}

// The outcome of Save: written, the window closes; not written, it says so and stays with its
// take (the former note stays too).
void FrmRecord::saved(int error)
{
    if (!m_saving)
        return;
    setSaving(false);
    if (error != VoicePlayer::NoError) {
        ShowMsg(QStringLiteral("The voice note could not be saved to \"%1\": %2")
                    .arg(m_voicePath, m_MMControl1->errorMessage()),
                MsgOkOnly, this);
        return;
    }
    m_MMControl1->setCommand(QStringLiteral("Close"));
    RecordMade = false;
    close();
}

void FrmRecord::setSaving(bool saving)
{
    m_saving = saving;
    QPushButton *const buttons[] = {m_CommandRecord, m_CommandStop, m_CommandPlay,
                                    m_CommandPause, m_CommandExit, m_CommandCancel};
    if (saving) {
        m_enabledBeforeSave.clear();
        for (QPushButton *button : buttons) {
            m_enabledBeforeSave.append(button->isEnabled());
            button->setEnabled(false);
        }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return;
    }
    for (qsizetype i = 0; i < m_enabledBeforeSave.size(); ++i)
        buttons[i]->setEnabled(m_enabledBeforeSave.at(i));
    m_CommandExit->setFocus();
    QGuiApplication::restoreOverrideCursor();
}

void FrmRecord::exitClicked()
{
    saveAndClose();
}

bool FrmRecord::eventFilter(QObject *watched, QEvent *event)
{
    // Key V on the Save button saves in hot-key mode, and does nothing otherwise.
    if (watched == m_CommandExit && event->type() == QEvent::KeyPress
        && SystemKeyCode(static_cast<QKeyEvent *>(event)) == 86) {
        if (VoiceHotkeyMode)
            exitClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmRecord::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_CommandCancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_CommandExit->click(); // the default button
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FrmRecord::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    // A close asked for while the take is being written waits for its outcome: the window and
    // its take stay; a written take closes the window then, one not written keeps it open.
    if (m_saving) {
        event->ignore();
        return;
    }
    if (RecordMade) {
        const int answer = ShowMsg(QStringLiteral("Do you want to save the recording before exiting?"), MsgYesNo, this);
        if (answer == 1) {
            event->ignore();
            saveAndClose();
            return;
        }
    }
    m_unloaded = true;
    m_MMControl1->setCommand(QStringLiteral("Close"));
    m_scratch.reset();
    VoiceHotkeyMode = false;
    DialogOpen = false;
    event->accept();
}

void OpenRecorder(bool modal)
{
    QPointer<FrmRecord> form = new FrmRecord;
    if (!modal) {
        form->show();
        return;
    }
    // DialogOpen is the form's own: its Load sets it and its Unload clears it.
    bool shown = false;
    RunModal(form, nullptr, shown);
    // A form the seam answered without showing is unloaded all the same.
    if (form)
        form->close();
}
