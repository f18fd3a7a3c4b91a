#pragma once

// The show settings dialog: which albums the full-screen show plays and from where, its order,
// items per screen, fitting, speed, effect, caption items, notes, sound, wallpaper sync and
// colours, stored in the show's section of the settings store. Over the album window with
// "Album Viewer" ticked it starts from the album's own live values and hands most changes to
// the main window at once (PendingMainAction and the main window's Timer1).
//
// Opened modal by the album program (PickerMode and SlideFromAlbum set) and modeless by the
// screen saver's "/C" (SlideFromAlbum clear, ScreenSaverRun set), where a confirmed OK ends
// the program.

#include "platform/base/StoredName.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class CommonDialog;
class FileOpenDialog;
class ImageView;
class PlainImage;

class frmSSSettings : public QDialog
{
    Q_OBJECT

public:
    // Colours of the form's parts (BGR).
    static constexpr qint32 PanelColor = 0x0080C0FF;  // light orange: the panel, "Seq."
    static constexpr qint32 ColorButtonColor = 0x00C0C0FF; // light pink: the colour and pattern buttons
    static constexpr qint32 ButtonColor = 0x00E0E0E0; // light grey: Help, Cancel, OK
    // Dialog defaults of the two colours.
    static constexpr qint32 DefaultBgColor = 0x00FF8000;
    static constexpr qint32 DefaultFrameColor = 33023;

    // The form's Load.
    explicit frmSSSettings(QWidget *parent = nullptr);
    ~frmSSSettings() override;

    void Form_Activate();
    // Chooses the show section and fills every control.
    void LoadShowSettings();
    // Frame1's caption for the range "C", "A" or "S".
    void ShowIncludeLevel(const QString &level);
    // List index of cobDsplSize for a notes area divisor.
    static qint16 NoteSizeIndex(qint16 area);

    // Buttons; the real clicks call them, tests may too.
    void cmdChange_Click();
    void cmdBGColor_Click();
    void cmdFColor_Click();
    void cmdChgPattern_Click();
    void cmdHelp_Click();
    void cmdCancel_Click();
    void cmdOK_Click();

    // Form state, for the window's users and tests.
    QString showSection() const { return m_showSection; }
    bool loading() const { return m_loading; }
    QString showLevel() const { return m_showLevel; }
    qint32 showBgColor() const { return m_showBgColor; }
    qint32 showFrameColor() const { return m_showFrameColor; }
    QString patternFile() const { return m_patternFile; }
    // The live channel to the album window is open.
    bool liveChannelOpen() const;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void wireHandlers();
    void loadLiveValues();
    // Shows where the show starts (its album, subject and file, names as stored) in the Album,
    // Subject and File lines, each name as it is (ShownName); the names are kept as stored.
    void showPlace(const StoredName &album, const StoredName &subject, const StoredName &file);
    void loadStoredValues();
    void findFirstPhoto();
    void Form_Unload();
    void SaveShowSettings();
    void post(qint16 code);
    bool showPattern(const QString &file);
    void showPatternError();
    bool chooseColor(qint32 &color, QLabel *swatch);
    bool checkSpeed();

    // Local rules and live changes of the controls.
    void chkSameSS_Click();
    void chkSameAlbum_Click();
    void chkStretch_Click(bool ticked);
    void chkStretch2_Click(bool ticked);
    void chkActual_Click(bool ticked);
    void chkEffect_Click();
    void chkDsplNotes_Click();
    void chkVoice_Click();
    void chkBgMusic_Click();
    void cobNo_Click();
    void cobSeq_Click();
    void cobFitting_Click();
    void cobSpeed_Click();
    void cobDsplPos_Click();
    void cobDsplSize_Click();
    void OptFColor_Click(bool selected);
    void OptPattern_Click(bool selected);

    QString m_showSection;
    bool m_loading = true;
    bool m_loadedOnce = false; // the first loading has ended
    bool m_unloaded = false;
    QString m_showLevel;
    qint16 m_showSequence = 0;
    qint16 m_showEffectNo = 0;
    qint32 m_showBgColor = 0;
    qint32 m_showFrameColor = 0;
    QString m_patternFile;

    QGroupBox *m_frame1 = nullptr;
    QLabel *m_lblAlbum = nullptr;
    QLabel *m_lblSubject = nullptr;
    QLabel *m_lblFileName = nullptr;
    StoredName m_placeAlbum; // the names showPlace was given
    StoredName m_placeSubject;
    StoredName m_placeFile;
    QPushButton *m_cmdChange = nullptr;
    QComboBox *m_cobNo = nullptr;
    QComboBox *m_cobSeq = nullptr;
    QCheckBox *m_chkStretch = nullptr;
    QCheckBox *m_chkStretch2 = nullptr;
    QCheckBox *m_chkActual = nullptr;
    QComboBox *m_cobFitting = nullptr;
    QComboBox *m_cobSpeed = nullptr;
    QCheckBox *m_chkEffect = nullptr;
    QComboBox *m_cobEffect = nullptr;
    QCheckBox *m_chkDsplAlbum = nullptr;
    QCheckBox *m_chkDsplFname = nullptr;
    QCheckBox *m_chkDsplDate = nullptr;
    QCheckBox *m_chkDsplSeqNo = nullptr;
    QCheckBox *m_chkDsplNotes = nullptr;
    QLabel *m_lblPos = nullptr;
    QComboBox *m_cobDsplPos = nullptr;
    QLabel *m_lblSize = nullptr;
    QComboBox *m_cobDsplSize = nullptr;
    QCheckBox *m_chkBgMusic = nullptr;
    QCheckBox *m_chkVoice = nullptr;
    QCheckBox *m_chkSynWpaper = nullptr;
    QCheckBox *m_chkDsplyLastPic = nullptr;
    QPushButton *m_cmdBGColor = nullptr;
    QLabel *m_lblBGColor = nullptr;
    QRadioButton *m_OptFColor = nullptr;
    QPushButton *m_cmdFColor = nullptr;
    QLabel *m_lblFColor = nullptr;
    QRadioButton *m_OptPattern = nullptr;
    QPushButton *m_cmdChgPattern = nullptr;
    ImageView *m_SSImage1 = nullptr;
    PlainImage *m_Image2 = nullptr;
    QFrame *m_XShape2 = nullptr;
    QLabel *m_XLabel11 = nullptr;
    QCheckBox *m_chkSameSS = nullptr;
    QCheckBox *m_chkSameAlbum = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdOK = nullptr;
    CommonDialog *m_CmdDialog1 = nullptr;
    FileOpenDialog *m_openDialog = nullptr;
    ImageView *m_Image1 = nullptr;
};
