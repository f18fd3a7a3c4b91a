// The show settings dialog: its controls, its load and the loading of the values, from the
// album window's live values or from the show's section of the settings store.

#include "show/frmSSSettings.h"

#include "data/AlbumGate.h"
#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "show/FileOpenDialog.h"
#include "show/ShowKeys.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>

namespace {

// The section for the two "Settings Same as:" ticks. They cannot live in a show section, because
// they decide which show section is read.
const QString SettingsSection = QStringLiteral("Settings");

// Runs before wireHandlers connects anything, so the first entry becoming the current one while
// the list is filled runs no handler. With typed set, the text shown may match no entry and the
// current index is then -1.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &entries, bool typed)
{
    auto *combo = Named(new QComboBox(parent), name);
    combo->setEditable(typed);
    // A typed text never becomes an entry of the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    return combo;
}

// The fill flag goes with the colour: without it Qt lets a child widget show its parent's
// background instead of painting its own.
void paint(QWidget *control, qint32 bgr)
{
    SetBackColor(control, bgr);
    control->setAutoFillBackground(true);
}

// Seconds as the speed box shows them.
QString secondsText(double seconds)
{
    // Drops trailing zeros, so the text can match an entry of the speed list: 0.5 gives "0.5" and
    // 2.0 gives "2", not "2.0".
    return QString::number(seconds, 'g', 6);
}

} // namespace

// ---- the form -----------------------------------------------------------------------------

frmSSSettings::frmSSSettings(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    // The constructor builds and places the dialog but does not load the show's values; the first
    // activation does that through Form_Activate. Until then OK stays disabled and m_loadedOnce
    // false, so closing this early saves nothing.
    setObjectName(QStringLiteral("frmSSSettings"));
    setWindowTitle(QStringLiteral(" Settings"));
    buildControls();
    // Comes after buildControls, since it connects the controls made there, and since the tick set
    // during building must not run a handler.
    wireHandlers();
    OnFormActivate(this, [this] { Form_Activate(); });

    // Load.
    m_loading = true;
    // DialogOpen and PickerMode are global flags raised here and lowered again in Form_Unload,
    // whichever way the dialog goes.
    DialogOpen = true;
    // Sizes are in twips, 1440 to the inch. At 15 twips a pixel the dialog is 414 by 508 pixels.
    setFixedSize(twipsToPixels(QSize(6210, 7620)));
    for (QWidget *part : {static_cast<QWidget *>(m_XShape2), static_cast<QWidget *>(m_XLabel11),
                          static_cast<QWidget *>(m_chkSameSS), static_cast<QWidget *>(m_chkSameAlbum)})
        part->setVisible(true);
    // Centres on the primary screen. The left and top of the area are added because a screen need
    // not start at 0,0 on a desktop of several screens; 414 pixels wide on a 1920 wide screen
    // starts 753 pixels from its left edge.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    PickerMode = true;
    // With nothing stored both ticks default to on. Their handlers run here but return at once,
    // because m_loading is still true; otherwise each would start a loading before the dialog is
    // shown.
    m_chkSameSS->setChecked(ShowKeys::readInt(SettingsSection, QStringLiteral("SSSameSS"), 1) != 0);
    m_chkSameAlbum->setChecked(ShowKeys::readInt(SettingsSection, QStringLiteral("SSSameAlbum"), 1) != 0);
}

frmSSSettings::~frmSSSettings()
{
    // Covers a dialog destroyed without being closed first. The child controls still exist at this
    // point, as Qt deletes them in the base class destructor, so the unload can still read them.
    // After a normal close this call does nothing.
    Form_Unload();
}

void frmSSSettings::buildControls()
{
    // The dialog takes the system's tooltip colour as its background, converted to the BGR form
    // used by the other colours here.
    const QColor tip = QGuiApplication::palette().color(QPalette::ToolTipBase);
    const qint32 tipColor = colorToBgr(tip);
    paint(this, tipColor);
    // The form's small type, as its fixed layout was measured in.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);

    // Range and start point.
    m_frame1 = Named(new QGroupBox(QStringLiteral("Include Photos and Movie For "), this), "Frame1");
    SetTwipGeometry(m_frame1, {120, 60, 5970, 1110});
    SetTwipGeometry(Named(new PlainLabel(QStringLiteral("Album"), m_frame1), "Label1"), {120, 300, 900, 255});
    SetTwipGeometry(Named(new PlainLabel(QStringLiteral("Subject"), m_frame1), "Label2"), {120, 555, 900, 255});
    SetTwipGeometry(Named(new PlainLabel(QStringLiteral("Next One"), m_frame1), "Label5"), {120, 810, 900, 255});
    m_lblAlbum = Named(new PlainLabel(m_frame1), "lblAlbum");
    SetTwipGeometry(m_lblAlbum, {1080, 300, 3600, 255});
    m_lblSubject = Named(new PlainLabel(m_frame1), "lblSubject");
    SetTwipGeometry(m_lblSubject, {1080, 555, 3600, 255});
    m_lblFileName = Named(new PlainLabel(m_frame1), "lblFileName");
    SetTwipGeometry(m_lblFileName, {1080, 810, 3600, 255});
    m_cmdChange = Named(new QPushButton(QStringLiteral("Change"), m_frame1), "cmdChange");
    SetTwipGeometry(m_cmdChange, {4800, 420, 1020, 420});

    // Display properties.
    auto *frame4 = Named(new QGroupBox(QStringLiteral("Photo and Movie Display Properties"), this), "Frame4");
    SetTwipGeometry(frame4, {120, 1230, 5970, 1770});
    SetTwipGeometry(Named(new PlainLabel(QStringLiteral("Item(s) per screen"), frame4), "Label6"), {120, 330, 1500, 255});
    // The position in this list is the value that is stored and shared with the album window
    // (VwStyleIdx), so entries must not be reordered. Index 0 to 4 are fixed counts, 5 to 9 are
    // sizes based on the thumbnail.
    m_cobNo = makeCombo(frame4, "cobNo",
                        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"),
                         QStringLiteral("8"), QStringLiteral("Thumbnail Size"), QStringLiteral("1.5 x Thumbnail Size"),
                         QStringLiteral("2 x Thumbnail Size"), QStringLiteral("2.5 x Thumbnail Size"),
                         QStringLiteral("3 x Thumbnail Size")},
                        true);
    SetTwipGeometry(m_cobNo, {1680, 270, 2100, 345});
    auto *label9 = Named(new PlainLabel(QStringLiteral("Seq."), frame4), "Label9");
    SetTwipGeometry(label9, {3870, 315, 420, 285});
    paint(label9, PanelColor);
    // The index is the stored sequence number and also picks the item of the main window's sort
    // menu, so the order of the entries matters.
    m_cobSeq = makeCombo(frame4, "cobSeq",
                         {QStringLiteral("Picture name"), QStringLiteral("Date created"), QStringLiteral("Sequence No.")},
                         true);
    SetTwipGeometry(m_cobSeq, {4320, 270, 1530, 345});
    m_chkStretch = Named(new QCheckBox(QStringLiteral("Stretch to cover the whole window"), frame4), "chkStretch");
    SetTwipGeometry(m_chkStretch, {120, 690, 5700, 285});
    m_chkStretch2 =
        Named(new QCheckBox(QStringLiteral("Stretch in a window to maintain aspect ratio"), frame4), "chkStretch2");
    SetTwipGeometry(m_chkStretch2, {120, 990, 5700, 285});
    m_chkActual = Named(new QCheckBox(QStringLiteral("Display in actual size"), frame4), "chkActual");
    SetTwipGeometry(m_chkActual, {120, 1335, 2400, 285});
    // cobFitting_Click adds the index to MaBestFit to get the action code, so "Best Fitting" must
    // stay first and "No Fitting" second.
    m_cobFitting = makeCombo(frame4, "cobFitting", {QStringLiteral("Best Fitting"), QStringLiteral("No Fitting")}, true);
    SetTwipGeometry(m_cobFitting, {2580, 1290, 1800, 345});

    // Speed and effects.
    auto *frame6 = Named(new QGroupBox(QStringLiteral("Display Speed in Second"), this), "Frame6");
    SetTwipGeometry(frame6, {120, 3060, 2400, 720});
    // Gives fifteen entries, "0.5" and then "1" to "14". Another speed can be typed; checkSpeed
    // tests it when OK is pressed.
    QStringList speeds{QStringLiteral("0.5")};
    for (int s = 1; s <= 14; ++s)
        speeds.append(QString::number(s));
    m_cobSpeed = makeCombo(frame6, "cobSpeed", speeds, true);
    SetTwipGeometry(m_cobSpeed, {120, 285, 2130, 345});
    auto *frame5 = Named(new QGroupBox(QStringLiteral("Special Display Effects"), this), "Frame5");
    SetTwipGeometry(frame5, {2640, 3060, 3450, 720});
    m_chkEffect = Named(new QCheckBox(QStringLiteral("Enable "), frame5), "chkEffect");
    SetTwipGeometry(m_chkEffect, {120, 315, 990, 285});
    m_cobEffect = makeCombo(frame5, "cobEffect",
                            {QStringLiteral("Random effects"), QStringLiteral("Wipe"), QStringLiteral("Curtains"),
                             QStringLiteral("Mosaic"), QStringLiteral("Shapes"), QStringLiteral("Blinds"),
                             QStringLiteral("Blur")},
                            true);
    SetTwipGeometry(m_cobEffect, {1140, 285, 2190, 345});

    // Caption items, notes, sound and more.
    m_chkDsplAlbum = Named(new QCheckBox(QStringLiteral("Dispaly Album/Subject"), this), "chkDsplAlbum");
    SetTwipGeometry(m_chkDsplAlbum, {120, 3870, 2280, 285});
    m_chkDsplFname = Named(new QCheckBox(QStringLiteral("File Name"), this), "chkDsplFname");
    SetTwipGeometry(m_chkDsplFname, {2460, 3870, 1200, 285});
    m_chkDsplDate = Named(new QCheckBox(QStringLiteral("Date"), this), "chkDsplDate");
    SetTwipGeometry(m_chkDsplDate, {3720, 3870, 900, 285});
    m_chkDsplSeqNo = Named(new QCheckBox(QStringLiteral("SeqNo"), this), "chkDsplSeqNo");
    SetTwipGeometry(m_chkDsplSeqNo, {4680, 3870, 1200, 285});
    m_chkDsplNotes = Named(new QCheckBox(QStringLiteral("Display Notes"), this), "chkDsplNotes");
    SetTwipGeometry(m_chkDsplNotes, {120, 4215, 1680, 285});
    m_lblPos = Named(new PlainLabel(QStringLiteral("Position"), this), "lblPos");
    SetTwipGeometry(m_lblPos, {1830, 4230, 600, 255});
    // The settings store this index counted from 0, while AlbumView.NotesPos counts the same four
    // places from 1.
    m_cobDsplPos = makeCombo(this, "cobDsplPos",
                             {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                              QStringLiteral("Bottom")},
                             false);
    SetTwipGeometry(m_cobDsplPos, {2430, 4185, 1020, 345});
    m_lblSize = Named(new PlainLabel(QStringLiteral("Size"), this), "lblSize");
    SetTwipGeometry(m_lblSize, {3510, 4230, 420, 255});
    m_cobDsplSize = makeCombo(this, "cobDsplSize", {}, false);
    // Each entry carries its divisor as item data, because index and divisor differ: "1/8 Image
    // Size" is index 4 with divisor 8. NoteSizeIndex holds the way back, so a change to this table
    // needs the same change there.
    const std::pair<const char *, int> sizes[] = {
        {"1/2 Image Size", 2}, {"1/3 Image Size", 3}, {"1/4 Image Size", 4}, {"1/5 Image Size", 5}, {"1/8 Image Size", 8}};
    for (const auto &[text, divisor] : sizes)
        m_cobDsplSize->addItem(QString::fromLatin1(text), divisor);
    SetTwipGeometry(m_cobDsplSize, {3960, 4185, 1890, 345});
    m_chkBgMusic = Named(new QCheckBox(QStringLiteral("Enable background music"), this), "chkBgMusic");
    SetTwipGeometry(m_chkBgMusic, {120, 4590, 2760, 285});
    m_chkVoice = Named(new QCheckBox(QStringLiteral("Enable pre-recorded voice"), this), "chkVoice");
    SetTwipGeometry(m_chkVoice, {3000, 4590, 3090, 285});
    m_chkSynWpaper = Named(new QCheckBox(QStringLiteral("Synchronize desktop wallpaper"), this), "chkSynWpaper");
    SetTwipGeometry(m_chkSynWpaper, {120, 4890, 2880, 285});
    m_chkDsplyLastPic =
        Named(new QCheckBox(QStringLiteral("Display image from last stop point"), this), "chkDsplyLastPic");
    SetTwipGeometry(m_chkDsplyLastPic, {3000, 4890, 3090, 285});

    // Colours and the frame pattern, in their box.
    auto *colours = Named(new QFrame(this), "fraColors");
    colours->setFrameShape(QFrame::Box);
    SetTwipGeometry(colours, {120, 5250, 5970, 1170});
    SetTwipGeometry(Named(new PlainLabel(QStringLiteral("Background Color"), colours), "Label10"), {120, 135, 1800, 255});
    const auto colourButton = [&](const char *name, qint32 top) {
        auto *button = Named(new QPushButton(QStringLiteral("Change"), colours), name);
        SetTwipGeometry(button, {1980, top, 900, 330});
        paint(button, ColorButtonColor);
        return button;
    };
    const auto swatch = [&](const char *name, qint32 top) {
        auto *label = Named(new PlainLabel(colours), name);
        label->setFrameShape(QFrame::Box);
        SetTwipGeometry(label, {3000, top, 900, 330});
        // The swatch has no colour of its own yet. LoadShowSettings sets one with SetBackColor,
        // and it shows because the label fills its background.
        label->setAutoFillBackground(true);
        return label;
    };
    m_cmdBGColor = colourButton("cmdBGColor", 90);
    m_lblBGColor = swatch("lblBGColor", 90);
    m_OptFColor = Named(new QRadioButton(QStringLiteral("Frame Color, or"), colours), "OptFColor");
    SetTwipGeometry(m_OptFColor, {120, 465, 1800, 285});
    m_cmdFColor = colourButton("cmdFColor", 435);
    // Both this button and the pattern one start disabled; selecting the matching radio button
    // enables its own and disables the other.
    m_cmdFColor->setEnabled(false);
    m_lblFColor = swatch("lblFColor", 435);
    m_OptPattern = Named(new QRadioButton(QStringLiteral("Frame Pattern file"), colours), "OptPattern");
    SetTwipGeometry(m_OptPattern, {120, 810, 1800, 285});
    m_cmdChgPattern = colourButton("cmdChgPattern", 780);
    m_cmdChgPattern->setEnabled(false);
    m_SSImage1 = Named(new ImageView(colours), "SSImage1");
    m_SSImage1->setDisplayMode(2);
    SetTwipGeometry(m_SSImage1, {4020, 90, 1830, 1020});
    // Never shown: showPattern loads a GIF pattern into it and then hands the picture to
    // m_SSImage1.
    m_Image2 = Named(new PlainImage(colours), "Image2");
    m_Image2->hide();

    // "Settings Same as:".
    m_XShape2 = Named(new QFrame(this), "XShape2");
    m_XShape2->setFrameShape(QFrame::Box);
    SetTwipGeometry(m_XShape2, {120, 6540, 5970, 450});
    paint(m_XShape2, PanelColor);
    m_XLabel11 = Named(new PlainLabel(QStringLiteral("Settings Same as:"), this), "XLabel11");
    SetTwipGeometry(m_XLabel11, {240, 6630, 1560, 285});
    paint(m_XLabel11, PanelColor);
    m_chkSameSS = Named(new QCheckBox(QStringLiteral("Screen Saver"), this), "chkSameSS");
    SetTwipGeometry(m_chkSameSS, {1920, 6615, 1800, 300});
    paint(m_chkSameSS, PanelColor);
    m_chkSameAlbum = Named(new QCheckBox(QStringLiteral("Album Viewer"), this), "chkSameAlbum");
    SetTwipGeometry(m_chkSameAlbum, {3900, 6615, 1800, 300});
    paint(m_chkSameAlbum, PanelColor);
    // Just a starting state; the constructor replaces it with the stored tick.
    m_chkSameAlbum->setChecked(true);

    // Buttons.
    const auto button = [&](const char *name, const QString &caption, qint32 left) {
        auto *b = Named(new QPushButton(caption, this), name);
        SetTwipGeometry(b, {left, 7095, 1200, 405});
        paint(b, ButtonColor);
        return b;
    };
    m_cmdHelp = button("cmdHelp", QStringLiteral("Help"), 120);
    m_cmdCancel = button("cmdCancel", QStringLiteral("Cancel"), 3600);
    m_cmdOK = button("cmdOK", QStringLiteral("OK"), 4890);
    // The disabled state means more than it shows. Before the first loading ends it keeps the live
    // channel closed, so filling the controls posts nothing to the album window; after that, a
    // disabled OK tells Form_Unload that the dialog was confirmed.
    m_cmdOK->setEnabled(false);
    m_cmdOK->setAutoDefault(false);
    m_cmdCancel->setAutoDefault(false);
    m_cmdHelp->setAutoDefault(false);

    // Invisible helpers.
    m_CmdDialog1 = new CommonDialog(this, QStringLiteral("CmdDialog1"));
    m_openDialog = new FileOpenDialog(this);
    m_openDialog->setObjectName(QStringLiteral("CmdDialog1Open"));
    // Hidden and without a picture: it is the control of known size, 1500 twips square, that
    // LoadShowSettings passes to measureTwipsPerPixel.
    m_Image1 = Named(new ImageView(this), "Image1");
    SetTwipGeometry(m_Image1, {0, 0, 1500, 1500});
    m_Image1->hide();
}

// Starts the first loading. Both flags are tested because m_loading is true again while a later
// loading runs, when one of the "Same as" ticks is changed; m_loadedOnce turns an activation at
// that moment away.
void frmSSSettings::Form_Activate()
{
    // Later activations (after the picker, the colour dialog, the help window) change nothing.
    if (!m_loading || m_loadedOnce)
        return;
    m_loading = false;
    LoadShowSettings();
}

// ---- loading the values ---------------------------------------------------------------------

namespace {

// Shows text in a combo without running its handler; the list entry of that text, when there
// is one, becomes the current one, so a later choice of another entry is a change.
void setComboText(QComboBox *combo, const QString &text)
{
    // The order below matters too: choosing an index rewrites the edit text, so the text is set
    // last. A speed of "2.5" has no entry, which gives index -1 with "2.5" still showing in the
    // box.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    if (combo->isEditable())
        combo->setEditText(text);
}

// Selects an entry as a user would (the handler runs when the selection changes); an index
// outside the list takes fallback.
void selectEntry(QComboBox *combo, int index, int fallback)
{
    // The fallback itself is not checked, so it has to be a valid index of the list. A notes
    // position of 0, for example, arrives here as -1 and takes the fallback.
    if (index < 0 || index >= combo->count())
        index = fallback;
    combo->setCurrentIndex(index);
}

} // namespace

// Runs on the first activation and again when a "Same as" tick changes. It picks the section,
// fills the controls from the live or the stored values, settles the start point in PickPos, and
// enables OK at the end. A later run overwrites what the user changed in the dialog since the last
// one.
void frmSSSettings::LoadShowSettings()
{
    // While this is set, selecting a colour or pattern radio button does not open its dialog, and
    // the "Same as" ticks do not start another loading.
    m_loading = true;
    // Without the album window the section is the screen saver's whatever the ticks say, and the
    // first tick is offered under the name "Slide Show". Over the album window the tick chooses
    // between the two sections.
    if (!SlideFromAlbum) {
        m_showSection = QStringLiteral("ScreenSaver");
        TwipsPerPixel = measureTwipsPerPixel(m_Image1);
        m_chkSameSS->setText(QStringLiteral("Slide Show"));
    } else {
        m_showSection = m_chkSameSS->isChecked() ? QStringLiteral("ScreenSaver") : QStringLiteral("SlideShow");
    }
    AlbumView.SSSameAlbum = m_chkSameAlbum->isChecked() ? 1 : 0;
    // The pattern file and its option come from the section even when the other values are taken
    // live from the album.
    m_patternFile = ShowKeys::readText(m_showSection, QStringLiteral("SSPatternFile"), QString());
    m_OptPattern->setChecked(ShowKeys::readBool(m_showSection, QStringLiteral("SSOptPattern"), false));

    if (m_chkSameAlbum->isChecked() && SlideFromAlbum)
        loadLiveValues();
    else
        loadStoredValues();

    // Called directly because a tick that does not change sends no signal: with notes off from the
    // start, the position and size controls would otherwise stay visible.
    chkDsplNotes_Click();
    SetBackColor(m_lblBGColor, m_showBgColor);
    SetBackColor(m_lblFColor, m_showFrameColor);

    // A pattern file that has gone is dropped quietly here, without the error picture, and OK then
    // stores an empty path.
    if (!FileExists(m_patternFile))
        m_patternFile.clear();
    if (!m_patternFile.isEmpty())
        showPattern(m_patternFile);
    // The radio handler enables the matching button and shows the colour swatch; no colour dialog
    // opens, since m_loading is set.
    if (!m_OptPattern->isChecked())
        m_OptFColor->setChecked(true);

    // Goes through the entry's text so that the handler stays silent. Sequence 1 shows "Date
    // created"; a number outside the list has an empty text and selects nothing.
    setComboText(m_cobSeq, m_cobSeq->itemText(m_showSequence));

    // A start point stored in a protected album is none: its names are not shown (and not
    // stored again), as the screen saver passes it by.
    const bool protectedStart =
        !(m_chkSameAlbum->isChecked() && SlideFromAlbum) && ShowKeys::StartPointIsProtected(PickPos.SelAlbumID, PickPos.SelSubjectID);
    // A stored start point counts when it has both an album name and a level. PickPos receives it
    // because SaveShowSettings takes the start point from there, not from the labels.
    if (!protectedStart && !m_placeAlbum.isEmpty() && !m_showLevel.isEmpty()) {
        PickPos.AlbumName = m_placeAlbum;
        PickPos.SubjectName = m_placeSubject;
        PickPos.PicName = m_placeFile;
        PickPos.SelLevel = m_showLevel;
    } else {
        m_showLevel = QStringLiteral("C");
        PickPos.AlbumName.clear();
        PickPos.SelLevel = QStringLiteral("C");
        PickPos.VwSequence = OrderByPicDate;
        // The ids go to -1 so that the protected place is not used again, and the labels are
        // emptied because loadStoredValues has already written its names there.
        if (protectedStart) {
            PickPos.SelAlbumID = -1;
            PickPos.SelSubjectID = -1;
            PickPos.SelPhotoID = -1;
            m_lblAlbum->clear();
            m_lblSubject->clear();
            m_lblFileName->clear();
        }
        findFirstPhoto();
    }

    // The effect, wallpaper and last stop values are read from the section in both cases;
    // loadLiveValues sets none of them. Effect 1, the default, is "Wipe".
    m_showEffectNo = ShowKeys::readInt(m_showSection, QStringLiteral("SSEffectNo"), 1);
    setComboText(m_cobEffect, m_cobEffect->itemText(m_showEffectNo));
    m_chkEffect->setChecked(ShowKeys::readInt(m_showSection, QStringLiteral("SSEffect"), 0) != 0);
    // Called directly for the same reason as the notes handler: an unchanged tick sends no signal,
    // and the effect list would keep its old enabled state.
    chkEffect_Click();
    m_chkSynWpaper->setChecked(ShowKeys::readInt(m_showSection, QStringLiteral("SSSynWpaper"), 0) != 0);
    m_chkDsplyLastPic->setChecked(ShowKeys::readInt(m_showSection, QStringLiteral("SSDsplyLastPic"), 1) != 0);

    ShowIncludeLevel(m_showLevel);
    // Left to the end, because enabling OK can open the live channel and lets a close count as a
    // cancel.
    m_cmdOK->setEnabled(true);
    m_loading = false;
    m_loadedOnce = true;
}

void frmSSSettings::loadLiveValues()
{
    showPlace(StoredName(AlbumView.CurAlbumName), StoredName(AlbumView.CurSubjectName), StoredName(AlbumView.CurFile));
    m_showSequence = AlbumView.Pos.VwSequence;
    m_showLevel = AlbumView.Pos.SelLevel;

    // Maps the album's fitting to three ticks and a list: 2 is stretch, 1 is actual size with
    // "Best Fitting", 3 is stretch with the aspect ratio kept, and other values are actual size
    // with "No Fitting".
    const qint16 fitting = AlbumView.Pos.VwFitting;
    if (fitting == 2) {
        m_chkStretch->setChecked(true);
    } else {
        // Ticked before the list is set, since its handler puts the list back to "Best Fitting".
        // For fitting 3 the tick that follows clears this one again through its own handler.
        m_chkActual->setChecked(true);
        m_cobFitting->setCurrentIndex(fitting == 1 ? 0 : 1);
        if (fitting == 3)
            m_chkStretch2->setChecked(true);
    }

    m_chkBgMusic->setChecked(AlbumView.MusicOn);
    m_chkVoice->setChecked(AlbumView.VoiceOn);
    // The album's delay between pages in seconds, as the show started from the album uses it.
    setComboText(m_cobSpeed, secondsText(DslySpeed / 1000.0));
    m_chkDsplNotes->setChecked(AlbumView.NotesOn);
    if (m_chkDsplNotes->isChecked()) {
        // NotesPos counts from 1, so 1 becomes index 0, "Left"; a value outside the list leaves
        // the current entry. The area is a divisor: 5 becomes index 3, "1/5 Image Size".
        selectEntry(m_cobDsplPos, AlbumView.NotesPos - 1, m_cobDsplPos->currentIndex());
        selectEntry(m_cobDsplSize, NoteSizeIndex(AlbumView.NotesArea), 0);
    }
    m_showBgColor = AlbumView.BColor;
    m_showFrameColor = AlbumView.FrameColor;
    selectEntry(m_cobNo, AlbumView.Pos.VwStyleIdx, 0);

    // The album has two menu ticks where this dialog has four boxes: the first stands for the
    // album and subject names, the second for file name, date and sequence number together.
    const bool names = MainMenuItemTicked(MainWindow::ItemArray::ShowOptions, 0);
    const bool details = MainMenuItemTicked(MainWindow::ItemArray::ShowOptions, 1);
    m_chkDsplAlbum->setChecked(names);
    m_chkDsplFname->setChecked(details);
    m_chkDsplDate->setChecked(details);
    m_chkDsplSeqNo->setChecked(details);
}

void frmSSSettings::showPlace(const StoredName &album, const StoredName &subject, const StoredName &file)
{
    // Two forms are kept apart: the stored names go on to PickPos and the settings, the ShownName
    // texts go to the labels only.
    m_placeAlbum = album;
    m_placeSubject = subject;
    m_placeFile = file;
    m_lblAlbum->setText(ShownName(album));
    m_lblSubject->setText(ShownName(subject));
    m_lblFileName->setText(ShownName(file));
}

void frmSSSettings::loadStoredValues()
{
    using namespace ShowKeys;
    const QString &s = m_showSection;
    // A box whose tick changes here runs its handler, just as if the user had clicked it.
    const auto tick = [&s](QCheckBox *box, const char *key, qint16 defaultValue) {
        box->setChecked(readInt(s, QLatin1String(key), defaultValue) != 0);
    };

    // The settings keep the names as stored.
    showPlace(StoredName(readText(s, QStringLiteral("SSAlbum"), QString())),
              StoredName(readText(s, QStringLiteral("SSSubject"), QString())),
              StoredName(readText(s, QStringLiteral("SSFileName"), QString())));
    // Read before LoadShowSettings tests the start point, which needs the album and subject ids.
    PickPos.SelAlbumID = readLong(s, QStringLiteral("SSAlbumID"), 0);
    PickPos.SelSubjectID = readLong(s, QStringLiteral("SSSubjectID"), 0);
    PickPos.SelPhotoID = readLong(s, QStringLiteral("SSPhotoID"), 0);
    m_showSequence = readInt(s, QStringLiteral("SSDisplaySeq"), 1);
    // Empty when nothing was stored, which sends LoadShowSettings to the search for the first
    // photo.
    m_showLevel = readText(s, QStringLiteral("SSAlbumLvl"), QString());

    // In this order: each tick runs its rule, so the last ticked box wins.
    tick(m_chkStretch, "SSStretch", 0);
    tick(m_chkStretch2, "SSStretch2", 0);
    tick(m_chkActual, "SSActual", 1);
    // Must follow the actual size tick, whose handler resets this list to "Best Fitting". The
    // fitting is stored as its text, not as an index.
    setComboText(m_cobFitting, readText(s, QStringLiteral("SSFitting"), QStringLiteral("Best Fitting")));
    tick(m_chkBgMusic, "SSBgMusic", 0);
    tick(m_chkVoice, "SSVoice", 0);
    setComboText(m_cobSpeed, readText(s, QStringLiteral("SSDsplySpeed"), QStringLiteral("2")));
    tick(m_chkDsplNotes, "SSDsplNotes", 1);
    tick(m_chkDsplSeqNo, "SSDsplSeqNo", 0);
    // Both values are stored as list indexes: the defaults are "Right" and "1/8 Image Size", whose
    // index 4 is not its divisor.
    selectEntry(m_cobDsplPos, readInt(s, QStringLiteral("SSDsplPos"), 1), 1);
    selectEntry(m_cobDsplSize, readInt(s, QStringLiteral("SSDsplSize"), 4), 4);
    // Adds up the two parts SaveShowSettings splits the index into: 7 and 2 give entry 9, "3 x
    // Thumbnail Size", while 5 and 0 give entry 5.
    selectEntry(m_cobNo, readInt(s, QStringLiteral("VwSizeIdx2"), 0) + readInt(s, QStringLiteral("VwSizeIdx3"), 0), 0);
    const qint16 fitting = FindComboItem(m_cobFitting);
    if (fitting >= 0)
        m_cobFitting->setCurrentIndex(fitting);
    m_showBgColor = readLong(s, QStringLiteral("SSBgColor"), DefaultBgColor);
    m_showFrameColor = readLong(s, QStringLiteral("SSBgFColor"), DefaultFrameColor);
    tick(m_chkDsplAlbum, "SSDsplAlbum", 0);
    tick(m_chkDsplFname, "SSDsplFname", 0);
    tick(m_chkDsplDate, "SSDsplDate", 0);
    tick(m_chkDsplSeqNo, "SSDsplSeqNo", 0);
}

// Opens the records for PickPos, steps to the first photo, shows its place and closes again. With
// no photo found the labels stay as they are, and a failure ends in a message while the loading
// goes on.
void frmSSSettings::findFirstPhoto()
{
    // Only to name the first file: a protected album on the way is passed by without asking.
    const AskNobody quiet;
    // Cursors of its own: the album window's stay where they are.
    RecordsetPtr rsAlbum;
    RecordsetPtr rsPhoto;
    StepResult moved;
    try {
        moved = get_PhotoRecFiltered(NavOpen, PickPos, rsAlbum, rsPhoto);
        if (moved.ok()) {
            moved = get_PhotoRecFiltered(NavFirst, PickPos, rsAlbum, rsPhoto);
            // Both cursors must exist and stand on a record before their fields are read; an album
            // set without photos is not an error.
            if (moved.ok() && rsAlbum && rsPhoto && !rsAlbum->eof() && !rsPhoto->eof()) {
                showPlace(StoredName::fromField(rsAlbum->field(QStringLiteral("AlbumName"))),
                          StoredName::fromField(rsAlbum->field(QStringLiteral("SubjectName"))),
                          StoredName::fromField(rsPhoto->field(QStringLiteral("PicName"))));
            }
            if (moved.ok())
                moved = get_PhotoRecFiltered(NavClose, PickPos, rsAlbum, rsPhoto);
        }
    } catch (const DbError &error) {
        // Turns a database exception into the same kind of result as a failed step, so one message
        // below serves both.
        moved = StepResult::failure(error.description(), QString(), error.number());
    }
    if (moved.failed())
        ShowMsg(moved.message(), MsgOkOnly, this);
}

void frmSSSettings::ShowIncludeLevel(const QString &level)
{
    // The default covers "S" and also an empty or unknown level.
    QString range = QStringLiteral("THIS SUBJECT ONLY");
    if (level == QLatin1String("C"))
        range = QStringLiteral("ALL ALBUMS");
    else if (level == QLatin1String("A"))
        range = QStringLiteral("THIS ALBUM ONLY");
    m_frame1->setTitle(QStringLiteral("Include photos/videos for ") + range);
}

qint16 frmSSSettings::NoteSizeIndex(qint16 area)
{
    // Must agree with the divisors in buildControls. Divisor 2 and unlisted ones such as 7 both
    // give index 0, "1/2 Image Size".
    switch (area) {
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 8:
        return 4;
    default:
        return 0;
    }
}
