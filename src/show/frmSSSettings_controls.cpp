// The show settings dialog's controls: their local rules, the live changes handed to the
// album window, the buttons, and saving the settings when the dialog closes confirmed.

#include "show/frmSSSettings.h"

#include "data/EndProgram.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/PlainText.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Settings.h"
#include "show/FileOpenDialog.h"
#include "show/ShowKeys.h"
#include "tree/frmSelect.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Used twice in the file dialog's filter: once in the text the user reads and once as the pattern
// list itself.
const QString PatternExtensions =
    QStringLiteral("*.bmp;*.dib;*.rle;*.ico;*.wmf;*.eps;*.tif;*.gif;*.img;*.wpg;*.pcx;*.dcx;*.tga;*.jpg;*.dxf;"
                   "*.fmf;*.png;*.pcd");

// The loading reads these back as numbers and ticks the box for anything but 0.
QString boxValue(const QCheckBox *box)
{
    return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

bool isGif(const QString &file)
{
    // Compares the last three characters without regard to case, so "tile.Gif" counts. showPattern
    // uses the answer to choose its way of loading.
    return file.right(3).compare(QLatin1String("GIF"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Called once, from the constructor; a second call would connect each handler twice. Boxes and
// radio buttons are wired to toggled rather than clicked, so that ticks set by the loading code
// run the same rules as the user's.
void frmSSSettings::wireHandlers()
{
    // The state is read from the box when the handler runs, not taken from the signal.
    const auto onTick = [this](QCheckBox *box, void (frmSSSettings::*handler)(bool)) {
        connect(box, &QCheckBox::toggled, this, Guarded(this, [this, box, handler] { (this->*handler)(box->isChecked()); }));
    };
    const auto onClick = [this](QCheckBox *box, void (frmSSSettings::*handler)()) {
        connect(box, &QCheckBox::toggled, this, Guarded(this, [this, handler] { (this->*handler)(); }));
    };
    // Fires when the current index changes. Choosing the entry that is already current runs
    // nothing, and chkActual_Click has to allow for that.
    const auto onChoice = [this](QComboBox *combo, void (frmSSSettings::*handler)()) {
        connect(combo, &QComboBox::currentIndexChanged, this, Guarded(this, [this, handler] { (this->*handler)(); }));
    };
    const auto onButton = [this](QPushButton *button, void (frmSSSettings::*handler)()) {
        connect(button, &QPushButton::clicked, this, Guarded(this, [this, handler] { (this->*handler)(); }));
    };

    onClick(m_chkSameSS, &frmSSSettings::chkSameSS_Click);
    onClick(m_chkSameAlbum, &frmSSSettings::chkSameAlbum_Click);
    onTick(m_chkStretch, &frmSSSettings::chkStretch_Click);
    onTick(m_chkStretch2, &frmSSSettings::chkStretch2_Click);
    onTick(m_chkActual, &frmSSSettings::chkActual_Click);
    onClick(m_chkEffect, &frmSSSettings::chkEffect_Click);
    onClick(m_chkDsplNotes, &frmSSSettings::chkDsplNotes_Click);
    onClick(m_chkVoice, &frmSSSettings::chkVoice_Click);
    onClick(m_chkBgMusic, &frmSSSettings::chkBgMusic_Click);
    onChoice(m_cobNo, &frmSSSettings::cobNo_Click);
    onChoice(m_cobSeq, &frmSSSettings::cobSeq_Click);
    onChoice(m_cobFitting, &frmSSSettings::cobFitting_Click);
    onChoice(m_cobSpeed, &frmSSSettings::cobSpeed_Click);
    onChoice(m_cobDsplPos, &frmSSSettings::cobDsplPos_Click);
    onChoice(m_cobDsplSize, &frmSSSettings::cobDsplSize_Click);
    // Selecting one radio button deselects the other, so both handlers run; the one for the
    // deselected button returns at once.
    connect(m_OptFColor, &QRadioButton::toggled, this, Guarded(this, [this] { OptFColor_Click(m_OptFColor->isChecked()); }));
    connect(m_OptPattern, &QRadioButton::toggled, this, Guarded(this, [this] { OptPattern_Click(m_OptPattern->isChecked()); }));
    onButton(m_cmdChange, &frmSSSettings::cmdChange_Click);
    onButton(m_cmdBGColor, &frmSSSettings::cmdBGColor_Click);
    onButton(m_cmdFColor, &frmSSSettings::cmdFColor_Click);
    onButton(m_cmdChgPattern, &frmSSSettings::cmdChgPattern_Click);
    onButton(m_cmdHelp, &frmSSSettings::cmdHelp_Click);
    onButton(m_cmdCancel, &frmSSSettings::cmdCancel_Click);
    onButton(m_cmdOK, &frmSSSettings::cmdOK_Click);
}

// ---- the live channel -------------------------------------------------------------------------

bool frmSSSettings::liveChannelOpen() const
{
    // Three conditions: "Album Viewer" ticked, opened over the album, and OK enabled, which is not
    // so during the first loading or after OK was accepted. isEnabledTo leaves out the dialog's
    // own state, so a dialog that is disabled as a whole does not close the channel.
    return m_chkSameAlbum->isChecked() && m_cmdOK->isEnabledTo(const_cast<frmSSSettings *>(this)) && SlideFromAlbum;
}

// The code carries no value. A handler with something to hand over therefore writes it to
// AlbumView, DslySpeed or the menu ticks first and posts afterwards.
void frmSSSettings::post(qint16 code)
{
    // The main window's own Timer1, never the album page's: PostMainAction looks in MainForm.
    PostMainAction(code);
}

// ---- local rules ------------------------------------------------------------------------------

void frmSSSettings::chkSameSS_Click()
{
    // Loads everything again from the section the tick now selects, replacing unsaved changes in
    // the dialog. The test keeps the constructor's own setting of the tick from starting a
    // loading.
    if (!m_loading)
        LoadShowSettings();
}

void frmSSSettings::chkSameAlbum_Click()
{
    // Switches between the album's live values and the stored ones by loading again; the same test
    // applies as for the other tick.
    if (!m_loading)
        LoadShowSettings();
}

void frmSSSettings::chkStretch_Click(bool ticked)
{
    // Unticking does nothing by itself. That also ends the chain when this box is cleared by one
    // of the other two fitting modes.
    if (!ticked)
        return;
    // Stretch, stretch with aspect ratio and actual size exclude each other. Clearing the others
    // runs their handlers, which return at once for an unticked box, so the three do not call each
    // other in a circle.
    m_chkActual->setChecked(false);
    m_chkStretch2->setChecked(false);
    m_cobFitting->setEnabled(false);
    if (liveChannelOpen())
        post(MaStretch);
}

void frmSSSettings::chkStretch2_Click(bool ticked)
{
    if (!ticked)
        return;
    m_chkActual->setChecked(false);
    m_chkStretch->setChecked(false);
    // The fitting list belongs to the actual size mode, which enables it again.
    m_cobFitting->setEnabled(false);
    if (liveChannelOpen())
        post(MaStretchKeepAspect);
}

void frmSSSettings::chkActual_Click(bool ticked)
{
    if (!ticked)
        return;
    m_chkStretch->setChecked(false);
    m_chkStretch2->setChecked(false);
    // Comes before the choice below, which always starts from "Best Fitting". Loading code that
    // wants another fitting has to set it after ticking this box.
    m_cobFitting->setEnabled(true);
    // "Best Fitting" is chosen again even when it shows already: its handler runs either way.
    if (m_cobFitting->currentIndex() == 0)
        cobFitting_Click();
    else
        m_cobFitting->setCurrentIndex(0);
    SelectComboItem(m_cobFitting, QStringLiteral("Display Actual Photo Size"), this);
}

void frmSSSettings::chkEffect_Click()
{
    // The effect has no live action; LoadShowSettings also calls this directly to match the list
    // to the box.
    m_cobEffect->setEnabled(m_chkEffect->isChecked());
}

void frmSSSettings::cobNo_Click()
{
    m_chkEffect->setEnabled(true);
    // Over the album with "Album Viewer" ticked the show takes the album's items per page, as
    // it takes its order and fitting: the choice goes to the album window at once, like theirs.
    const int index = m_cobNo->currentIndex();
    // The last test keeps a choice the album already has from being posted, such as one just
    // loaded from it. The range matches the ten entries of the list.
    if (!liveChannelOpen() || index < 0 || index > 9 || index == AlbumView.Pos.VwStyleIdx)
        return;
    AlbumView.Pos.VwStyleIdx = qint16(index);
    post(MaDisplayStyle);
}

void frmSSSettings::chkDsplNotes_Click()
{
    // The visibility is set with or without the live channel, as LoadShowSettings relies on it for
    // stored values too.
    const bool on = m_chkDsplNotes->isChecked();
    for (QWidget *control : {static_cast<QWidget *>(m_lblPos), static_cast<QWidget *>(m_lblSize),
                             static_cast<QWidget *>(m_cobDsplPos), static_cast<QWidget *>(m_cobDsplSize)})
        control->setVisible(on);
    if (!liveChannelOpen())
        return;
    AlbumView.NotesOn = on;
    post(MaNotes);
    // Choosing the entries the combos show already posts nothing: code 7 stays pending.
    if (AlbumView.NotesPos >= 1 && AlbumView.NotesPos <= m_cobDsplPos->count())
        m_cobDsplPos->setCurrentIndex(AlbumView.NotesPos - 1);
    // An area of 5 selects index 3. If that entry was not current, cobDsplSize_Click runs and
    // posts its own code.
    m_cobDsplSize->setCurrentIndex(NoteSizeIndex(AlbumView.NotesArea));
}

void frmSSSettings::chkVoice_Click()
{
    if (!liveChannelOpen())
        return;
    AlbumView.VoiceOn = m_chkVoice->isChecked();
    post(MaVoice);
}

void frmSSSettings::chkBgMusic_Click()
{
    // Applied by the opener once the dialog has closed.
    if (liveChannelOpen())
        AlbumView.MusicOn = m_chkBgMusic->isChecked();
}

void frmSSSettings::cobSeq_Click()
{
    if (!liveChannelOpen())
        return;
    const int index = m_cobSeq->currentIndex();
    if (index < 0)
        return;
    for (int i : {0, 1}) {
        if (QAction *item = MainMenuItem(MainWindow::ItemArray::SortSequence, i))
            SetTicked(item, false);
    }
    // The order does not travel in an AlbumView field: the tick in the main window's sort menu
    // carries it, so it has to be set before the code is posted.
    if (QAction *item = MainMenuItem(MainWindow::ItemArray::SortSequence, index))
        SetTicked(item, true);
    post(MaSortOrder);
}

void frmSSSettings::cobFitting_Click()
{
    const int index = m_cobFitting->currentIndex();
    if (index < 0 || !liveChannelOpen())
        return;
    // Index 0 posts MaBestFit itself and index 1 the next code, so the two codes must stay next to
    // each other.
    post(qint16(MaBestFit + index));
}

void frmSSSettings::cobSpeed_Click()
{
    const int index = m_cobSpeed->currentIndex();
    if (index < 0 || !liveChannelOpen())
        return;
    // Takes the chosen entry, so a typed speed without an entry (index -1) is not sent live. "0.5"
    // becomes a delay of 500 milliseconds.
    const std::optional<double> seconds = ShowKeys::toNumber(m_cobSpeed->itemText(index));
    if (!seconds)
        return;
    // The album's delay in milliseconds, as the album's speed items count it.
    DslySpeed = float(*seconds * 1000);
    post(MaSlideSpeed);
}

void frmSSSettings::cobDsplPos_Click()
{
    const int index = m_cobDsplPos->currentIndex();
    if (index < 0 || !liveChannelOpen())
        return;
    // The album counts positions from 1: "Right" is index 1 here and position 2 there.
    AlbumView.NotesPos = qint16(index + 1);
    post(MaNotesPosition);
}

void frmSSSettings::cobDsplSize_Click()
{
    const int index = m_cobDsplSize->currentIndex();
    if (index < 0 || !liveChannelOpen())
        return;
    // Passes the divisor from the item data, not the index: "1/8 Image Size" gives 8.
    AlbumView.NotesArea = qint16(m_cobDsplSize->itemData(index).toInt());
    post(MaNotesArea);
}

void frmSSSettings::OptFColor_Click(bool selected)
{
    if (!selected)
        return;
    m_cmdFColor->setEnabled(true);
    m_cmdChgPattern->setEnabled(false);
    m_lblFColor->show();
    m_SSImage1->hide();
    // A user selecting the option is asked for the colour at once. Cancelling that dialog keeps
    // the old colour, and the option stays selected.
    if (!m_loading)
        cmdFColor_Click();
}

void frmSSSettings::OptPattern_Click(bool selected)
{
    if (!selected)
        return;
    m_cmdChgPattern->setEnabled(true);
    m_cmdFColor->setEnabled(false);
    m_lblFColor->hide();
    m_SSImage1->show();
    // As with the colour, the user's choice opens the file dialog at once; if it is cancelled the
    // earlier pattern file stays.
    if (!m_loading)
        cmdChgPattern_Click();
}

// ---- buttons ----------------------------------------------------------------------------------

void frmSSSettings::cmdChange_Click()
{
    // Without the album window this dialog hides while the picker is open, and the picker gets no
    // parent.
    const bool hidden = !SlideFromAlbum;
    if (hidden)
        hide();
    // The pointer turns null if the picker is destroyed while it is shown, so the delete further
    // down is harmless in that case.
    QPointer<frmSelect> picker = new frmSelect(hidden ? nullptr : this);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        picker->move(area.left() + (area.width() - picker->width()) / 2,
                     area.top() + (area.height() - picker->height()) / 2);
    }
    // The picker works on the global PickPos itself, so a copy is needed to put the old start
    // point back.
    const PhotoPos before = PickPos;
    ShowModal(picker, nullptr);
    delete picker.data();

    if (ShowKeys::StartPointIsProtected(PickPos.SelAlbumID, PickPos.SelSubjectID)) {
        // No name of a protected album is shown here or stored in the settings (the screen
        // saver never asks for a password, and would pass it by): the start point stays.
        const StoredName album = PickPos.AlbumName;
        // The album name was copied first, since this line overwrites it and the message still
        // needs it.
        PickPos = before;
        ShowMsg(QStringLiteral("%1 is protected, so the show cannot start there: no name in it is kept in the "
                               "settings. The start point stays as it was.")
                    .arg(ShownName(album)),
                MsgOkOnly, this);
    } else if (!PickPos.SelLevel.isEmpty()) {
        // An empty level leaves the display as it was. The labels are the only thing to update:
        // saving takes the names, ids and level from PickPos.
        ShowIncludeLevel(PickPos.SelLevel);
        showPlace(PickPos.AlbumName, PickPos.SubjectName, PickPos.PicName);
    }
    if (hidden)
        show();
}

bool frmSSSettings::chooseColor(qint32 &color, QLabel *swatch)
{
    // The colour is both input and result. It changes, together with its swatch, only when the
    // dialog is confirmed; with -1 no starting colour is passed on.
    m_CmdDialog1->setFlags(CommonDialog::ColorStartOnValue);
    if (color != -1)
        m_CmdDialog1->setColor(color);
    if (!m_CmdDialog1->ShowColor())
        return false;
    color = m_CmdDialog1->color();
    SetBackColor(swatch, color);
    return true;
}

void frmSSSettings::cmdBGColor_Click()
{
    if (!chooseColor(m_showBgColor, m_lblBGColor))
        return;
    // The chosen colour is kept in the dialog either way and stored by OK; this part only lets the
    // album window show it right away.
    if (liveChannelOpen()) {
        AlbumView.BColor = m_showBgColor;
        post(MaBackColor);
    }
}

void frmSSSettings::cmdFColor_Click()
{
    if (!chooseColor(m_showFrameColor, m_lblFColor))
        return;
    if (liveChannelOpen()) {
        AlbumView.FrameColor = m_showFrameColor;
        post(MaFrameColor);
    }
}

// Returns false when the file failed at once. True can also mean that the picture is still
// loading, and a failure reported later then goes to showPatternError from the callback.
bool frmSSSettings::showPattern(const QString &file)
{
    int error = 0;
    // A GIF is loaded by the hidden m_Image2 and handed over only when that worked; other files
    // are opened by the visible view directly.
    if (isGif(file)) {
        error = m_Image2->loadPicture(file);
        if (error == 0)
            m_Image2->handTo(m_SSImage1);
    } else {
        error = m_SSImage1->setFileName(file);
    }
    if (error == ImageView::Loading) {
        // Its header comes later; the window goes on meanwhile.
        m_SSImage1->afterLoad([this](int loaded) {
            if (loaded != 0)
                showPatternError();
        });
        return true;
    }
    if (error == 0)
        return true;
    showPatternError();
    return false;
}

void frmSSSettings::showPatternError()
{
    m_SSImage1->setFileName(AlbumDir + QStringLiteral("/error.jpg"));
    // With the path cleared, OK stores no pattern file instead of one that cannot be shown.
    m_patternFile.clear();
}

void frmSSSettings::cmdChgPattern_Click()
{
    m_openDialog->setFlags(1);
    m_openDialog->setFileName(QString());
    // The part before the bar is the text shown, the part after it the patterns that select the
    // files.
    m_openDialog->setFilter(QStringLiteral("Pictures (") + PatternExtensions + QStringLiteral(")|") + PatternExtensions);
    m_openDialog->setInitDir(AlbumDir + QStringLiteral("/pattern"));
    m_openDialog->setFileName(m_patternFile);
    // The current folder stays the album folder: the dialog never changes it here.
    if (!m_openDialog->showOpen(this) || m_openDialog->fileName().isEmpty())
        return;
    m_SSImage1->show();
    // Set before the picture is tried, because a failure clears it again; the other way round the
    // bad path would be kept and stored.
    m_patternFile = m_openDialog->fileName();
    showPattern(m_patternFile);
}

void frmSSSettings::cmdHelp_Click()
{
    // The topic is passed through a global, so it is set before the help window is shown.
    HelpTopicNo = 704;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmSSSettings::cmdCancel_Click()
{
    // OK is still enabled here, so the unload saves nothing. Changes already handed to the album
    // window are not taken back by this.
    done(QDialog::Rejected);
}

bool frmSSSettings::checkSpeed()
{
    // A negative or unreadable speed would give the show a tick that never comes.
    const std::optional<double> seconds = ShowKeys::toNumber(m_cobSpeed->currentText().trimmed());
    // Zero is accepted, and so are typed values such as "2.5". After the message the focus goes
    // back to the box so that the user can correct it.
    if (seconds && *seconds >= 0)
        return true;
    ShowMsg(QStringLiteral("Please select a valid Display Speed in Second from the combox box"), MsgOkOnly, this);
    m_cobSpeed->setFocus();
    return false;
}

void frmSSSettings::cmdOK_Click()
{
    // Disabling OK marks the dialog as confirmed for Form_Unload and closes the live channel, so
    // nothing the checks below do to the lists is posted to the album window.
    m_cmdOK->setEnabled(false);
    bool valid = SelectComboItem(m_cobNo, QStringLiteral("Photos/Videos per screen"), this);
    // The check stands before "&& valid" on purpose: it runs even after an earlier one failed, so
    // each list is checked in a single press.
    valid = SelectComboItem(m_cobSeq, QStringLiteral("Display Sequence"), this) && valid;
    valid = SelectComboItem(m_cobFitting, QStringLiteral("Display Actual Photo Size"), this) && valid;
    valid = SelectComboItem(m_cobEffect, QStringLiteral("Special Effect"), this) && valid;
    valid = checkSpeed() && valid;
    if (!valid) {
        // Without this, closing the dialog after a failed check would count as confirmed and save
        // the rejected values.
        m_cmdOK->setEnabled(true);
        return;
    }
    {
        // These keys and the ones the unload saves: one rewrite of the settings, on a worker.
        SettingsBatch once;
        QList<std::pair<QString, QString>> colours;
        // A background colour of -1 or any other negative value is not written, so the stored one
        // stays. The colours and the pattern file are saved here because SaveShowSettings does not
        // write them.
        if (m_showBgColor >= 0)
            colours.append({QStringLiteral("SSBgColor"), QString::number(m_showBgColor)});
        colours.append({QStringLiteral("SSBgFColor"), QString::number(m_showFrameColor)});
        colours.append({QStringLiteral("SSPatternFile"), m_patternFile});
        SaveSettings(m_showSection, colours);
        // Stays inside the batch's block, as it leads through Form_Unload to SaveShowSettings,
        // whose keys belong to the same rewrite.
        done(QDialog::Accepted);
    }
    // The screen saver's own settings window: its program ends once the keys are in the file.
    if (ScreenSaverRun)
        EndProgram(0);
}

// ---- unload -----------------------------------------------------------------------------------

void frmSSSettings::done(int result)
{
    // Unloads first, so the settings are gathered and the global flags lowered before the opener
    // goes on.
    Form_Unload();
    QDialog::done(result);
}

void frmSSSettings::closeEvent(QCloseEvent *event)
{
    // QDialog's own handling can lead on to done and so to a second Form_Unload, which m_unloaded
    // turns away.
    Form_Unload();
    QDialog::closeEvent(event);
}

void frmSSSettings::Form_Unload()
{
    if (m_unloaded)
        return;
    // Set before the saving, and nothing sets it back: a dialog object saves for one opening, so
    // each opening needs a new one.
    m_unloaded = true;
    // Confirmed: OK disabled after a loading has run (a dialog closed before it ever loaded
    // holds nothing to save).
    if (m_loadedOnce && !m_cmdOK->isEnabledTo(this))
        SaveShowSettings();
    // Lowered whether or not anything was saved, to undo what the constructor set.
    PickerMode = false;
    DialogOpen = false;
}

// Gathers the controls into one list of keys for the show's section and writes it in one go. Ticks
// become "1" or "0"; loadStoredValues and LoadShowSettings read the same keys back, so a key
// renamed here has to be renamed there.
void frmSSSettings::SaveShowSettings()
{
    // The screen-saver program reads these keys from the file: they go there in one rewrite, on
    // a worker, as soon as the window has gathered them.
    SettingsBatch once;
    QList<std::pair<QString, QString>> show;
    const auto save = [&show](const char *key, const QString &value) { show.append({QLatin1String(key), value}); };
    const auto number = [](qint64 value) { return QString::number(value); };

    // The start point's names and ids, unless they lie in a protected album (the album's own
    // position, with "Album Viewer" ticked, included): then none.
    const bool live = m_chkSameAlbum->isChecked() && SlideFromAlbum;
    // With live values the album's own position is tested as well as PickPos, because the loading
    // did not check it.
    if (ShowKeys::StartPointIsProtected(PickPos.SelAlbumID, PickPos.SelSubjectID)
        || (live && ShowKeys::StartPointIsProtected(AlbumView.Pos.SelAlbumID, AlbumView.Pos.SelSubjectID))) {
        show.append(ShowKeys::NoStartPoint());
    } else {
        // The settings keep the names as stored.
        save("SSAlbum", PickPos.AlbumName.raw());
        save("SSSubject", PickPos.SubjectName.raw());
        save("SSFileName", PickPos.PicName.raw());
        save("SSAlbumID", number(PickPos.SelAlbumID));
        save("SSSubjectID", number(PickPos.SelSubjectID));
        save("SSPhotoID", number(PickPos.SelPhotoID));
    }
    // The range is stored in either case; it names no album.
    save("SSAlbumLvl", PickPos.SelLevel);
    save("SSDisplaySeq", number(FindComboItem(m_cobSeq)));

    const int sizeIndex = m_cobNo->currentIndex();
    // The index is split over two keys: up to 7 it stands in the first with 0 in the second, above
    // that the first stays 7 and the second holds the rest. Index 9 is saved as 7 and 2, and the
    // loading adds them up.
    save("VwSizeIdx2", number(sizeIndex <= 6 ? sizeIndex : 7));
    save("VwSizeIdx3", number(sizeIndex <= 7 ? 0 : sizeIndex - 7));

    save("SSStretch", boxValue(m_chkStretch));
    save("SSStretch2", boxValue(m_chkStretch2));
    save("SSActual", boxValue(m_chkActual));
    // Stored as text, unlike the effect and the sequence, which are stored as numbers.
    save("SSFitting", m_cobFitting->currentText());
    save("SSEffect", boxValue(m_chkEffect));
    save("SSEffectNo", number(FindComboItem(m_cobEffect)));

    save("SSDsplAlbum", boxValue(m_chkDsplAlbum));
    save("SSDsplFname", boxValue(m_chkDsplFname));
    save("SSDsplNotes", boxValue(m_chkDsplNotes));
    save("SSDsplDate", boxValue(m_chkDsplDate));
    save("SSDsplSeqNo", boxValue(m_chkDsplSeqNo));
    // With notes off these keys are not written, so the position and size stored earlier remain
    // for when notes are turned on again.
    if (m_chkDsplNotes->isChecked()) {
        save("SSDsplSize", number(m_cobDsplSize->currentIndex()));
        save("SSDsplPos", number(m_cobDsplPos->currentIndex()));
        // The divisor goes beside the index: "1/5 Image Size" is saved as 3 in SSDsplSize and 5
        // here.
        save("SSDsplSize2", number(m_cobDsplSize->currentData().toInt()));
    }

    save("SSDsplyLastPic", boxValue(m_chkDsplyLastPic));
    save("SSSynWpaper", boxValue(m_chkSynWpaper));
    save("SSBgMusic", boxValue(m_chkBgMusic));
    save("SSVoice", boxValue(m_chkVoice));
    // The text as shown, so a typed speed outside the list is kept; cmdOK_Click has let it through
    // checkSpeed before.
    save("SSDsplySpeed", m_cobSpeed->currentText());
    // This key holds a word, not a digit, and is read back with readBool.
    save("SSOptPattern", m_OptPattern->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));

    SaveSettings(m_showSection, show);
    // The two "Same as" ticks go to the common section, where the constructor reads them before
    // any show section is chosen.
    SaveSettings(QStringLiteral("Settings"), {{QStringLiteral("SSSameSS"), boxValue(m_chkSameSS)},
                                              {QStringLiteral("SSSameAlbum"), boxValue(m_chkSameAlbum)}});
}
