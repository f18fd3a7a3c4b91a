// The Slideshow and Options menus: auto play and the page delay, voice notes and background
// music, the music folder, colours, the title and file lines, the toolbar, the cell frame and its
// rim, the date format and the outline font.

#include "shell/frmMain.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/Units.h"
#include "platform/base/Rounding.h"
#include "platform/media/VoicePlayer.h"
#include "shell/FormMakers.h"
#include "shell/StartUpSettings.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

// Page delays of Ply_Speed items 0-5, in milliseconds.
const float SlideSpeeds[] = {100, 500, 1000, 2000, 3000, 5000};

// Rim of the cell frame of Opt_f_RimSize items 0-5, in twips.
const qint16 RimSizes[] = {60, 100, 250, 500, 750, 1000};

// Text on a back colour: black on a light one, white on a dark one.
qint32 TextColorOn(qint32 backColor)
{
    // The whole colour number is compared, so its highest byte weighs most: 0x98967F (9999999)
    // still gets white text, 0x989680 gets black. A negative number gets white too.
    return backColor > 9999999 ? 0 : 0xFFFFFF;
}

// Seconds typed for the page delay, when the page timer can run them: at least one whole
// millisecond and no more than it can count.
std::optional<float> PageDelayFromSeconds(const QString &typed)
{
    const std::optional<double> seconds = StartUpConvert::toNumber(typed);
    if (!seconds)
        return std::nullopt;
    const double milliseconds = *seconds * 1000;
    // The upper limit is tested first, so CLng never has to round a value above it. A typed 0.0004
    // makes 0.4 ms, which rounds to 0 and is refused; 0.0006 makes 0.6 ms, which rounds to 1 and
    // passes, and is returned unrounded.
    if (milliseconds > frmMain::MaxPageDelay || CLng(milliseconds) < 1)
        return std::nullopt;
    return float(milliseconds);
}

} // namespace

// Item 0 starts auto play and item 1 stops it; the full-screen show passes the same numbers to the
// hook.
void frmMain::Ply_AutoPlay_Click(int index)
{
    WindowHooks::setAutoPlay(qint16(index));
}

// A negative index only moves the tick: the start passes -5 to tick item 5 and then loads the
// stored delay itself. Item 0 has no such form, so 0 also sets its delay of 100 ms.
void frmMain::SetSlideSpeed(int index)
{
    if (index >= 0 && index <= 5) {
        DslySpeed = SlideSpeeds[index];
    } else if (index == 6) {
        QString answer = QStringLiteral("12");
        // The box returns until the entry is usable or empty. The refused text is offered again as
        // the default, so it can be corrected instead of retyped.
        for (;;) {
            answer = InputBox(QStringLiteral("Please enter the interval in seconds the next picture to be displayed"),
                              QStringLiteral("Specify Other Speed "), answer, this);
            // Nothing typed, or Cancel: the current delay stays.
            if (answer.isEmpty())
                break;
            if (const std::optional<float> delay = PageDelayFromSeconds(answer)) {
                DslySpeed = *delay;
                break;
            }
        }
    }
    const int ticked = index < 0 ? -index : index;
    for (int i = 0; i <= 6; ++i)
        SetTicked(item(QStringLiteral("Ply_Speed"), i), i == ticked);
}

// The tick is the state that gets flipped, and AlbumView.VoiceOn follows it. To switch a saved
// setting on, the start clears the tick first and then calls this.
void frmMain::ToggleVoice()
{
    QAction *voice = item(QStringLiteral("Opt_Voice"));
    if (IsTicked(voice)) {
        SetTicked(voice, false);
        AlbumView.VoiceOn = false;
        // Without a page only the tick and the flag change, since there is no player to close.
        if (PhotoPage *page = AlbumPage())
            page->voicePlayer()->setCommand(QStringLiteral("Close"));
    } else {
        SetTicked(voice, true);
        AlbumView.VoiceOn = true;
        // In auto play the current voice note starts at once.
        PhotoPage *page = AlbumPage();
        if (AlbumView.AutoPlayOn && page) {
            VoicePlayer *player = page->voicePlayer();
            player->setCommand(QStringLiteral("Open"));
            player->setCommand(QStringLiteral("Play"));
        }
    }
}

void frmMain::ToggleBackgroundMusic()
{
    QAction *music = item(QStringLiteral("Opt_Music"));
    // Switching off needs no folder. Switching on with a missing folder changes nothing, so the
    // tick stays clear and the flag keeps its value.
    if (IsTicked(music)) {
        SetTicked(music, false);
        AlbumView.MusicOn = false;
        WindowHooks::unloadMusicWindow();
    } else if (FolderExists(AlbumView.BgMusicDir)) {
        SetTicked(music, true);
        AlbumView.MusicOn = true;
        WindowHooks::showMusicWindow();
        // The main window takes the activation back after the music window has been shown.
        activateWindow();
    }
}

void frmMain::Opt_MusicDir_Click()
{
    // The mode has to be set before the form opens, because the form is shared. Its answer comes
    // back in MsgText, and an empty one leaves folder and music as they were.
    FormMode = DmPickFolder;
    ShowFormModal(QStringLiteral("frmCopyImages"), this);
    if (MsgText.isEmpty())
        return;
    AlbumView.BgMusicDir = MsgText;
    StartUp::BgMusicDir.write(AlbumView.BgMusicDir);
    if (AlbumView.MusicOn) {
        // Off, then on again from the new folder.
        ToggleBackgroundMusic();
        // If the new folder does not exist, this second call does nothing and the music stays off.
        ToggleBackgroundMusic();
    }
}

void frmMain::br_ImgColor_Click(int index)
{
    // Choosing the ticked item again would only cost a new layout of the page.
    if (IsTicked(item(QStringLiteral("br_ImgColor"), index)))
        return;
    AlbumView.ImgColorMode = qint16(index);
    for (int i = 0; i <= 2; ++i)
        SetTicked(item(QStringLiteral("br_ImgColor"), i), i == index);
    RequestRelayout();
}

void frmMain::Opt_BGcolor_Click()
{
    // Both colour commands share this dialog, so each loads its own colour and flag before showing
    // it; otherwise it would open on the other command's colour.
    m_cmdDialog1->setColor(AlbumView.BColor);
    m_cmdDialog1->setFlags(CommonDialog::ColorStartOnValue);
    m_cmdDialog1->ShowColor();
    AlbumView.BColor = m_cmdDialog1->color();
    ApplyBackColor();
}

void frmMain::Opt_Frame_Color_Click()
{
    m_cmdDialog1->setColor(AlbumView.FrameColor);
    m_cmdDialog1->setFlags(CommonDialog::ColorStartOnValue);
    m_cmdDialog1->ShowColor();
    AlbumView.FrameColor = m_cmdDialog1->color();
    ApplyFrameColor();
}

// The start calls this as well, once the page window exists; before that there is nothing to
// colour and the stored value waits in AlbumView.BColor.
void frmMain::ApplyBackColor()
{
    PhotoPage *page = AlbumPage();
    if (!page)
        return;
    SetBackColor(PhotoForm, AlbumView.BColor);
    const qint32 text = TextColorOn(AlbumView.BColor);
    QLabel *title = page->titleLine();
    QLineEdit *fileName = page->fileLine();
    QComboBox *order = page->fileOrderBox();
    SetForeColor(title, text);
    SetForeColor(fileName, text);
    SetForeColor(order, text);
    SetBackColor(order, AlbumView.BColor);
    SetBackColor(fileName, AlbumView.BColor);
}

void frmMain::ApplyFrameColor()
{
    PhotoPage *page = AlbumPage();
    if (!page)
        return;
    // A cell may lack its frame or its notes box, so each is tested before it is coloured.
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (QFrame *frame = page->cellFrame(i))
            SetBackColor(frame, AlbumView.FrameColor);
        if (QTextEdit *notes = page->cellNotes(i))
            SetBackColor(notes, AlbumView.FrameColor);
        if (AlbumView.NotesOn)
            WindowHooks::colorNotesText(i, PhotoForm);
    }
    // The locator's border contrasts with the frame colour, not with the page's back colour.
    SetBorderColor(page->locator(), TextColorOn(AlbumView.FrameColor));
}

// The start sets the four ticks to the opposite of the saved settings and then calls this for 0 to
// 3. A toolbar saved as shown starts unticked, so shown becomes true here.
void frmMain::ToggleShowOption(int index)
{
    QAction *option = item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), index);
    const bool shown = !IsTicked(option);
    SetTicked(option, shown);
    switch (index) {
    case 0:
        if (PhotoPage *page = AlbumPage())
            page->titleLine()->setVisible(shown);
        break;
    case 1:
        if (PhotoPage *page = AlbumPage())
            page->fileLine()->setVisible(shown);
        break;
    case 2:
        m_toolbar->setVisible(shown);
        break;
    case 3:
        AlbumView.BFrame = shown;
        // Frame colour and rim size can be chosen only while the frame is shown.
        item(QStringLiteral("Opt_Frame_Color"))->setEnabled(shown);
        item(QStringLiteral("Opt_F_Rim_Size"))->setEnabled(shown);
        break;
    default:
        break;
    }
    // The flag is cleared when the page window is made; until then there is no page to lay out.
    if (!m_fFirstTimeMDI)
        RequestRelayout();
    if (index == 2) {
        // The toolbar is part of the frame around the page: the size popup is placed by it.
        if (layout())
            layout()->activate();
        NonClientHeight = float(pixelsToTwips(frameGeometry().height() - m_mdi->height()));
    }
}

void frmMain::requestRedraw()
{
    // The flag is set before the command is posted, so it is in place whenever the command is
    // handled.
    AlbumView.RedrawNeeded = true;
    PostPageCommand(PageRedisplay);
}

void frmMain::Opt_Date_DMY_Click()
{
    QAction *dmy = item(QStringLiteral("Opt_Date_DMY"));
    SetTicked(dmy, !IsTicked(dmy));
    AlbumView.DateFormat = IsTicked(dmy) ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("mmmm dd, yyyy");
    // The redraw is needed only while the file line, item 1, is shown. During the start just the
    // format is set.
    if (IsTicked(item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 1)) && !m_fFirstTimeMDI)
        requestRedraw();
}

// The layout request is kept out of SetRimSize, so the start can set the rim without asking for
// another layout.
void frmMain::Opt_f_RimSize_Click(int index)
{
    SetRimSize(index);
    RequestRelayout();
}

void frmMain::SetRimSize(int index)
{
    // An index outside the table, such as a bad saved one, leaves ticks, index and rim unchanged.
    // Index 2 gives a rim of 250 twips.
    if (index < 0 || index > 5)
        return;
    for (int i = 0; i <= 5; ++i)
        SetTicked(item(QStringLiteral("Opt_f_RimSize"), i), i == index);
    AlbumView.RimSizeIdx = qint16(index);
    RimSize = RimSizes[index];
}

void frmMain::Opt_Font_Click()
{
    QAction *larger = item(QStringLiteral("Opt_Font"));
    const bool on = !IsTicked(larger);
    SetTicked(larger, on);
    PhotoPage *page = AlbumPage();
    // The tick has already changed here, so without a page the choice shows in the menu but no
    // font is touched.
    if (!page)
        return;
    // Each control's own font is copied and only its weight changed, so family and size stay. The
    // title below changes in size instead.
    const auto bold = [on](QWidget *control) {
        QFont font = control->font();
        font.setBold(on);
        control->setFont(font);
    };
    bold(page->outlineTree(0));
    bold(page->outlineTree(1));
    bold(page->fileLine());
    QLabel *title = page->titleLine();
    QFont font = title->font();
    font.setPointSize(on ? 12 : 10);
    title->setFont(font);
}
