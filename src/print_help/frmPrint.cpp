/*
 * Runs the photo print dialog: it lays out the controls, restores and stores the user's choices,
 * and shows a small page with the picture at the place and size the choices give it. The
 * constructor builds the controls and then runs Form_Load, which replays the stored choices
 * through the same reactions a click would run. A reaction that changes the start picture or the
 * paper goes to LoadPreview, which reads picture and printer page again; one that changes only the
 * scale goes to RefreshPreview, which places the picture already loaded. Loading holds back
 * refreshes until the stored choices are all in, and m_checking keeps a box's check from starting
 * another. Whichever way the dialog ends, unload runs its work once.
 */
#include "print_help/frmPrint.h"

#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/picture/PlainImage.h"
#include "platform/devices/PrinterDevice.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "print_help/HelpViewer.h"
#include "print_help/PrintDialog.h"
#include "print_help/PrintJob.h"
#include "print_help/PrintLayout.h"
#include "print_help/PrintPreview.h"
#include "platform/forms/PlainText.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <algorithm>

namespace PrintDialogHooks {
// Called by bOK_Click with the dialog itself, and by default starts PrintPhotos. It can be
// replaced from outside; an empty function makes OK do nothing.
std::function<void(frmPrint &dialog)> printPhotos = [](frmPrint &dialog) { PrintPhotos(dialog); };
} // namespace PrintDialogHooks

namespace {

// Form_Load reads and unload writes under this one section name, so both must keep using it or the
// stored choices are not found again.
const QString Section = QStringLiteral("Print");

// The designed place of the preview page, twips.
constexpr TwipRect DesignedFrame1{3480, 2880, 3255, 3360};

// Names and places a control and hands the same pointer back, so creation, naming and placing fit
// in one expression. The place is in twips and counts from the control's parent, so a button
// inside a group box is measured from that box.
template <typename T>
T *placed(T *control, const char *name, const TwipRect &twips)
{
    control->setObjectName(QLatin1String(name));
    SetTwipGeometry(control, twips);
    return control;
}

// The stored form of the check boxes. Form_Load reads these back as numbers and tests for
// non-zero, so the text must stay numeric.
QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The stored form of cobCurrent and LandScape, which Form_Load reads back with storedTruth.
QString truth(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// A stored "True"/"False" or number.
bool storedTruth(const QString &text)
{
    // " TRUE ", "1" and "-1" count as true; "0", an empty text and a word such as "yes" count as
    // false.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return IsNumericText(t) && NumericValue(t) != 0;
}

// A stored index of an option array, or the default when it names no element.
int storedIndex(const QString &text, int count, int fallback)
{
    if (!IsNumericText(text))
        return fallback;
    // Rounding comes before the range check: with a count of 4, "3" gives 3, while "3.5" rounds to
    // 4, names no element and gives the fallback. A caller can therefore index its array with the
    // result unchecked.
    const qint32 index = roundHalfEven(NumericValue(text));
    return index >= 0 && index < count ? index : fallback;
}

void systemMessage(const QString &text, QWidget *owner)
{
    SystemMsgBox(text, QCoreApplication::applicationName(), 1, owner);
}

} // namespace

frmPrint::frmPrint(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print Photo"));
    // Fixed single border: a title and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // At 15 twips to the pixel this is a window of 457 by 420 pixels.
    setFixedSize(twipsToPixels(QSize(6855, 6300)));
    // The controls must exist before Form_Load, which sets and reads nearly all of them. Since
    // Form_Load runs inside the constructor, a missing printer is reported before the creator gets
    // the dialog back.
    buildControls();
    Form_Load();
}

frmPrint::~frmPrint()
{
    // Covers a dialog that is destroyed without having been closed; after a normal close unload
    // returns at once.
    unload();
}

// Creates the controls with their starting values first and connects the signals last. With that
// order the setChecked and setCurrentIndex calls here start no reaction, which would already reach
// for the printer and the album.
void frmPrint::buildControls()
{
    auto *lblSize = placed(new PlainLabel(QStringLiteral("No. of photos printed per page"), this), "lblSize",
                           {120, 120, 3240, 240});
    Q_UNUSED(lblSize);
    m_cobSize = placed(new QComboBox(this), "cobSize", {120, 360, 3240, 315});
    m_cobSize->addItems({QStringLiteral("1 Photo "), QStringLiteral("2 Photos"), QStringLiteral("4 Photos"),
                         QStringLiteral("6 Photos"), QStringLiteral("8 Photos"), QStringLiteral("Thumbnail size "),
                         QStringLiteral("1.5 x thumbnail size "), QStringLiteral("2.0 x thumbnail size "),
                         QStringLiteral("2.5 x thumbnail size "), QStringLiteral("3 x thumbnail size ")});
    // Adding items to an empty combo box selects the first one by itself. Going back to -1 makes a
    // later setCurrentIndex(0) a real change, so its signal comes and cobSize_Click runs.
    m_cobSize->setCurrentIndex(-1);

    placed(new PlainLabel(QStringLiteral("No. of pages to print"), this), "lblPage", {120, 780, 2000, 240});
    m_cobPage = placed(new QComboBox(this), "cobPage", {2160, 735, 1200, 315});
    m_cobPage->setEditable(true);
    m_cobPage->setInsertPolicy(QComboBox::NoInsert);
    m_cobPage->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                         QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("All")});
    m_cobPage->setCurrentIndex(-1);

    m_chkHeader = placed(new QCheckBox(QStringLiteral("With album/subject as header"), this), "chkHeader",
                         {120, 1140, 3240, 255});
    m_cobHdrJust = placed(new QComboBox(this), "cobHdrJust", {360, 1420, 1500, 315});
    m_cobHdrJust->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")});
    m_chkBind = placed(new QCheckBox(QStringLiteral("With Binding area"), this), "chkBind", {120, 1820, 3240, 255});
    m_chkLeft2Right = placed(new QCheckBox(QStringLiteral("Print from Left to Right"), this), "chkLeft2Right",
                             {120, 2100, 3240, 255});
    m_chkLeft2Right->setChecked(true);
    m_chkTop2Bot = placed(new QCheckBox(QStringLiteral("Print from Top to Bottom"), this), "chkTop2Bot",
                          {120, 2380, 3240, 255});

    // Radio buttons exclude each other only among children of the same parent. Each set therefore
    // has its own group box; placed directly on the dialog, the sets would become one single
    // choice.
    auto *fraStart = placed(new QGroupBox(QStringLiteral("Print photo starting from"), this), "fraStart",
                            {120, 2700, 3240, 840});
    m_optCurrent = placed(new QRadioButton(QStringLiteral("Currently selected one"), fraStart), "optCurrent",
                          {120, 240, 3000, 255});
    m_optFirst = placed(new QRadioButton(QStringLiteral("First one in main screen"), fraStart), "optFirst",
                        {120, 520, 3000, 255});
    m_optCurrent->setChecked(true);

    auto *fraNotes = placed(new QGroupBox(QStringLiteral("Print Notes"), this), "fraNotes", {120, 3600, 3240, 1500});
    m_optNote[0] = placed(new QRadioButton(QStringLiteral("None"), fraNotes), "optNote_0", {120, 240, 3000, 255});
    m_optNote[1] = placed(new QRadioButton(QStringLiteral("At the bottom"), fraNotes), "optNote_1",
                          {120, 500, 3000, 255});
    m_optNote[2] = placed(new QRadioButton(QStringLiteral("At the right"), fraNotes), "optNote_2",
                          {120, 760, 1400, 255});
    m_txtWper = placed(new QLineEdit(QStringLiteral("30"), fraNotes), "txtWper", {1560, 740, 540, 285});
    placed(new PlainLabel(QStringLiteral("% space"), fraNotes), "lblWper", {2160, 770, 960, 240});
    m_cmdFont = placed(new QPushButton(QStringLiteral("Change Font"), fraNotes), "cmdFont", {120, 1080, 1320, 330});
    m_lblFont = placed(new PlainLabel(fraNotes), "lblFont", {1500, 1120, 1680, 255});

    auto *fraPage = placed(new QGroupBox(QStringLiteral("Print Page Option"), this), "fraPage",
                           {120, 5160, 3240, 600});
    m_optPortrait = placed(new QRadioButton(QStringLiteral("Portrait"), fraPage), "optPortrait",
                           {120, 260, 1400, 255});
    m_optLandscape = placed(new QRadioButton(QStringLiteral("Landscape"), fraPage), "optLandscape",
                            {1620, 260, 1500, 255});

    m_frame2 = placed(new QGroupBox(QStringLiteral(" Scales"), this), "Frame2", {3480, 120, 3255, 1800});
    m_optScale[0] = placed(new QRadioButton(QStringLiteral("Fit to Page/Window"), m_frame2), "optScale_0",
                           {120, 240, 3000, 255});
    m_optScale[1] = placed(new QRadioButton(QStringLiteral("Don't Scale"), m_frame2), "optScale_1",
                           {120, 500, 3000, 255});
    m_optScale[2] = placed(new QRadioButton(QStringLiteral("Scale"), m_frame2), "optScale_2", {120, 780, 900, 255});
    m_txtScale = placed(new QLineEdit(QStringLiteral("100"), m_frame2), "txtScale", {1020, 760, 660, 285});
    m_txtScale->setEnabled(false);
    placed(new PlainLabel(QStringLiteral("%"), m_frame2), "lblPercent", {1720, 790, 200, 240});
    m_cmdRefresh = placed(new QPushButton(QStringLiteral("Refresh"), m_frame2), "cmdRefresh", {2040, 740, 1080, 330});
    m_optScale[3] = placed(new QRadioButton(QStringLiteral("Print size in inches ="), m_frame2), "optScale_3",
                           {120, 1060, 3000, 255});
    m_txtInWH[0] = placed(new QLineEdit(m_frame2), "txtInWH_0", {120, 1380, 780, 285});
    placed(new PlainLabel(QStringLiteral("X"), m_frame2), "lblX", {960, 1410, 200, 240});
    m_txtInWH[1] = placed(new QLineEdit(m_frame2), "txtInWH_1", {1200, 1380, 780, 285});
    m_txtInWH[0]->setPlaceholderText(QStringLiteral("width"));
    m_txtInWH[1]->setPlaceholderText(QStringLiteral("height"));
    m_cmdRefresh2 = placed(new QPushButton(QStringLiteral("Refresh"), m_frame2), "cmdRefresh2",
                           {2040, 1360, 1080, 330});
    m_optScale[0]->setChecked(true);

    m_bOK = placed(new QPushButton(QStringLiteral("OK"), this), "bOK", {3480, 2160, 1000, 375});
    // OK stays hidden until Form_Load has got past the printer check, so without a printer there
    // is no button to start printing with. RefreshPreview also looks at this to decide whether OK
    // may take the focus.
    m_bOK->hide();
    // Enter on any control but Cancel prints, once OK is shown; without a default of its own the
    // dialog kept Cancel, which has the keys first, as the button Enter presses.
    m_bOK->setDefault(true);
    m_bCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), "bCancel", {4608, 2160, 1000, 375});
    m_cmdHelp = placed(new QPushButton(QStringLiteral("Help"), this), "cmdHelp", {5735, 2160, 1000, 375});

    m_frame1 = placed(new QFrame(this), "Frame1", DesignedFrame1);
    m_frame1->setFrameShape(QFrame::Box);
    m_frame1->setAutoFillBackground(true);
    QPalette page = m_frame1->palette();
    page.setColor(QPalette::Window, Qt::white);
    m_frame1->setPalette(page);
    m_image1 = placed(new ImageView(m_frame1), "Image1", {120, 120, 600, 600});
    // The places of page and picture are kept in twips beside the widgets. The preview
    // calculations read these values and not the widget geometry, which has been rounded to
    // pixels.
    m_frameTwips = DesignedFrame1;
    m_imageTwips = QRectF(120, 120, 600, 600);

    m_txtNotes = placed(new OwnTextEdit(this), "txtNotes", {0, 0, 600, 300});
    m_txtNotes->hide();
    m_vbImage1 = placed(new PlainImage(this), "VBImage1", {0, 0, 300, 300});
    m_vbImage1->hide();

    // An index of -1 means that the selection was cleared, not that something was chosen, so no
    // reaction runs.
    connect(m_cobSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cobSize_Click();
    });
    connect(m_cobPage, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            cobPage_Check();
    });
    connect(m_chkLeft2Right, &QCheckBox::toggled, this, [this] { chkLeft2Right_Click(); });
    // The print direction goes into the grid that printedSize computes. Checking chkLeft2Right
    // needs no refresh of its own: it clears a checked chkTop2Bot, whose signal then lands here.
    connect(m_chkTop2Bot, &QCheckBox::toggled, this, [this] {
        chkTop2Bot_Click();
        showPrintedInches();
    });
    // The header and the binding margin change the room a picture prints in.
    connect(m_chkHeader, &QCheckBox::toggled, this, [this] { showPrintedInches(); });
    connect(m_chkBind, &QCheckBox::toggled, this, [this] { showPrintedInches(); });
    // A new choice toggles two buttons, the old one off and the new one on. Reacting only to the
    // one going on runs the reaction once per choice.
    const auto onChosen = [this](QRadioButton *option, std::function<void()> reaction) {
        connect(option, &QRadioButton::toggled, this, [reaction = std::move(reaction)](bool on) {
            if (on)
                reaction();
        });
    };
    onChosen(m_optCurrent, [this] { optCurrent_Click(); });
    onChosen(m_optFirst, [this] { optFirst_Click(); });
    onChosen(m_optPortrait, [this] { optPortrait_Click(); });
    onChosen(m_optLandscape, [this] { optLandscape_Click(); });
    for (int i = 0; i < 3; ++i)
        onChosen(m_optNote[i], [this, i] { optNote_Click(i); });
    for (int i = 0; i < 4; ++i)
        onChosen(m_optScale[i], [this, i] { optScale_Click(i); });
    connect(m_cmdFont, &QPushButton::clicked, this, [this] { cmdFont_Click(); });
    connect(m_cmdRefresh2, &QPushButton::clicked, this, [this] { cmdRefresh2_Click(); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(m_bCancel, &QPushButton::clicked, this, [this] { bCancel_Click(); });
    connect(m_bOK, &QPushButton::clicked, this, [this] { bOK_Click(); });
    // cmdRefresh has no action of its own: taking the focus from txtScale runs that box's check.
    m_cobPage->installEventFilter(this);
    m_txtWper->installEventFilter(this);
    m_txtScale->installEventFilter(this);
}

// Selects an option and makes sure its reaction runs. A plain setChecked on an option that is
// already on emits nothing, so Form_Load would skip the reaction whenever the stored choice equals
// the starting one, as with optCurrent.
void frmPrint::choose(QRadioButton *option)
{
    if (option->isChecked()) {
        // Already chosen: no toggle comes, the reaction runs all the same.
        emit option->toggled(true);
        return;
    }
    option->setChecked(true);
}

// Gives the index of the chosen scale option, or 0 when none is checked, so the result can be used
// as an index into m_optScale.
int frmPrint::scaleChoice() const
{
    for (int i = 3; i >= 0; --i) {
        if (m_optScale[i]->isChecked())
            return i;
    }
    return 0;
}

// Unlike scaleChoice, this tells "nothing chosen yet" apart by -1. None of the notes options is
// checked before Form_Load picks one, and printedSize turns the -1 into 0.
int frmPrint::notesChoice() const
{
    for (int i = 2; i >= 0; --i) {
        if (m_optNote[i]->isChecked())
            return i;
    }
    return -1;
}

// ---- Load and Unload -------------------------------------------------------------------------

void frmPrint::Form_Load()
{
    // Brings the dialog to its stored state in a fixed order: album values, first preview and
    // printer check, stored choices, and one refresh at the end. The reactions run along the way,
    // but RefreshPreview and showPrintedInches return at once while Loading is true.
    DialogOpen = true;
    Loading = true;
    if (PhotoForm)
        CentreOnOwner(this, PhotoForm);
    // LoadPreview fits the page into PreviewBox, so the box must be set before the first preview
    // is loaded.
    PreviewBox = DesignedFrame1;
    StartCell = 0;
    m_cobPage->setCurrentIndex(0);
    const int style = AlbumView.Pos.VwStyleIdx;
    // This runs cobSize_Click, which sets PhotosPerSheet and, for the thumbnail sizes,
    // PrintThumbStep from the list position. The assignments below must follow it, so that the
    // album's own values win.
    m_cobSize->setCurrentIndex(style >= 0 && style < m_cobSize->count() ? style : 0);
    PhotosPerSheet = AlbumView.Pos.GridPerPage;
    PrintThumbStep = qint16(roundHalfEven(AlbumView.Pos.ThumbStepX));
    CellsOnPage = AlbumView.PicsPerPage;

    LoadPreview();
    if (RetCode != 0) {
        // No printer was found. OK stays hidden, Loading is left true so that later refreshes
        // return at once, and m_loadStopped keeps unload from writing the starting values over the
        // stored choices.
        m_loadStopped = true;
        return;
    }
    // With several pictures on a page the scale options are not offered, the same rule that
    // cobSize_Click applies for sizes other than one photo.
    if (CellsOnPage > 1)
        m_frame2->hide();
    m_bOK->show();

    m_chkHeader->setChecked(NumericValue(GetSetting(Section, QStringLiteral("chkHeader"), QStringLiteral("0"))) != 0);
    m_chkBind->setChecked(NumericValue(GetSetting(Section, QStringLiteral("chkBind"), QStringLiteral("0"))) != 0);
    m_chkLeft2Right->setChecked(NumericValue(GetSetting(Section, QStringLiteral("chkL2R"), QStringLiteral("1"))) != 0);
    // Set after chkLeft2Right on purpose: if both are stored as 1, checking this one clears the
    // other, so top to bottom wins. Both may also stay off.
    m_chkTop2Bot->setChecked(NumericValue(GetSetting(Section, QStringLiteral("chkT2B"), QStringLiteral("0"))) != 0);

    m_cobHdrJust->setCurrentText(GetSetting(Section, QStringLiteral("cobHdrJust"), QStringLiteral("Left")));
    // An entry that is not found gives a negative index, and the box then keeps the selection it
    // has.
    const qint16 just = FindComboItem(m_cobHdrJust);
    if (just >= 0)
        m_cobHdrJust->setCurrentIndex(just);

    if (storedTruth(GetSetting(Section, QStringLiteral("cobCurrent"), QStringLiteral("True"))))
        choose(m_optCurrent);
    else
        choose(m_optFirst);

    // This comes before the notes choice below, and optNote_Click selects ScaleFit for notes at
    // the bottom or at the right. A stored scale therefore lasts only together with notes set to
    // None.
    choose(m_optScale[storedIndex(GetSetting(Section, QStringLiteral("optScale"), QStringLiteral("0")), 4, 0)]);

    m_txtInWH[0]->setText(GetSetting(Section, QStringLiteral("txtInWH0"), QStringLiteral("-1")));
    m_txtInWH[1]->setText(GetSetting(Section, QStringLiteral("txtInWH1"), QStringLiteral("-1")));
    // An inch text that is no number counts as not set.
    if (NumericValue(m_txtInWH[0]->text(), -1) == -1 || NumericValue(m_txtInWH[1]->text(), -1) == -1)
        choose(m_optScale[ScaleFit]);

    choose(m_optNote[storedIndex(GetSetting(Section, QStringLiteral("NotesIdx"), QStringLiteral("1")), 3, 1)]);

    m_txtScale->setText(GetSetting(Section, QStringLiteral("txtScale"), QStringLiteral("100")));
    m_txtWper->setText(GetSetting(Section, QStringLiteral("NotesSpace"), QStringLiteral("30")));
    m_lblFont->setText(GetSetting(Section, QStringLiteral("NotesFont"), QStringLiteral("Arial / 10")));

    const QString font = m_lblFont->text();
    // The label holds name and size in one text. "Arial / 10" is cut at 5, giving "Arial" on the
    // left and, three characters further on, "10". Without the separator the font falls back to
    // Arial 10; a size that is no number leaves NotesFontSize as it was.
    const qsizetype cut = font.indexOf(QLatin1String(" / "));
    if (cut < 0) {
        NotesFontName = QStringLiteral("Arial");
        NotesFontSize = 10;
        m_lblFont->setText(QStringLiteral("Arial"));
    } else {
        NotesFontName = font.left(cut);
        const QString size = font.mid(cut + 3);
        if (IsNumericText(size))
            NotesFontSize = qint16(roundHalfEven(NumericValue(size)));
    }

    if (storedTruth(GetSetting(Section, QStringLiteral("LandScape"), QStringLiteral("True"))))
        choose(m_optLandscape);
    else
        choose(m_optPortrait);
    // The printer counts 1 as portrait and 2 as landscape, the same values the two orientation
    // reactions set.
    Printer().setOrientation(m_optLandscape->isChecked() ? 2 : 1);

    // Loading must be off before the refresh, which would otherwise return at once, and the
    // picture shows only after it has its final place.
    Loading = false;
    RefreshPreview();
    m_image1->show();
}

void frmPrint::unload()
{
    // The destructor, done and closeEvent all come here, often one after another for the same
    // close. The flag lets the settings be written and unloaded() be emitted once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    // After a Load that found no printer the boxes never took the stored choices: those stay.
    if (!m_loadStopped) {
        // One write of the section, on the settings worker: closing never waits on the disk.
        const int notes = m_optNote[2]->isChecked() ? 2 : m_optNote[1]->isChecked() ? 1 : 0;
        SaveSettings(Section, {
            {QStringLiteral("chkHeader"), bit(m_chkHeader->isChecked())},
            {QStringLiteral("chkBind"), bit(m_chkBind->isChecked())},
            {QStringLiteral("chkL2R"), bit(m_chkLeft2Right->isChecked())},
            {QStringLiteral("chkT2B"), bit(m_chkTop2Bot->isChecked())},
            {QStringLiteral("cobHdrJust"), m_cobHdrJust->currentText()},
            {QStringLiteral("NotesIdx"), QString::number(notes)},
            {QStringLiteral("NotesSpace"), m_txtWper->text()},
            {QStringLiteral("NotesFont"), m_lblFont->text()},
            {QStringLiteral("LandScape"), truth(m_optLandscape->isChecked())},
            {QStringLiteral("cobCurrent"), truth(m_optCurrent->isChecked())},
            {QStringLiteral("optScale"), QString::number(scaleChoice())},
            {QStringLiteral("txtScale"), m_txtScale->text()},
            {QStringLiteral("txtInWH0"), m_txtInWH[0]->text()},
            {QStringLiteral("txtInWH1"), m_txtInWH[1]->text()},
        });
    }
    SetScreenBusy(false);
    if (PhotoForm)
        PhotoForm->unsetCursor();
    DialogOpen = false;
    emit unloaded();
}

void frmPrint::done(int result)
{
    // The base class finishes the dialog first, so its result is already set when unload emits
    // unloaded().
    QDialog::done(result);
    unload();
    if (testAttribute(Qt::WA_DeleteOnClose) && !isModal())
        deleteLater();
}

void frmPrint::closeEvent(QCloseEvent *event)
{
    // The base class may refuse the close, and then the dialog goes on and must not unload. When
    // it accepts, it has usually gone through done already and the call below does nothing.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        unload();
}

// ---- the preview ----------------------------------------------------------------------------

void frmPrint::LoadPreview()
{
    RetCode = 0;
    m_image1->hide();
    m_image1->setPicture(QImage());

    // Only the picture's header is read here; the hidden view decodes it on a worker at the size
    // it finally shows.
    const QSize shown = twipsToPixels(QSize(PreviewBox.Width, PreviewBox.Height));
    const ImageView::PrintSource source = CellPicture(PhotoForm, StartCell, shown);
    m_image1->setSource(source);
    // The size from the picture's header is preferred, since the view may hold a smaller decoded
    // copy. Only when the header gave none does the view's own size count.
    m_previewPixels = source.pixelSize.isValid() ? source.pixelSize : m_image1->pixelSize();
    const int wpx = m_previewPixels.width();
    const int hpx = m_previewPixels.height();

    Printer().refresh();
    // Setting the scale mode is the test for a printer: it throws when none can be used. It also
    // has to come before the page is measured, because the divisions below expect twips.
    try {
        Printer().setScaleMode(1);
    } catch (const PrinterError &) {
        RetCode = 2;
        ShowMsg(QStringLiteral("Printer is not setup, please add a printer to your system ..."), MsgOkOnly, this);
        return;
    }
    // Twips to inches, 1440 to the inch: a printable width of 11520 twips gives 8.
    const double pw = Printer().scaleWidth() / 1440;
    const double ph = Printer().scaleHeight() / 1440;

    // The page is shaped from PreviewBox each time and not from the last frame, so switching
    // between portrait and landscape does not shrink it step by step.
    m_frameTwips = ShapePreviewFrame(PreviewBox, pw, ph);
    SetTwipGeometry(m_frame1, m_frameTwips);
    m_image1->setDisplayMode(2);
    const QSizeF fit = FitPreviewPicture(m_frameTwips.Width, m_frameTwips.Height, wpx, hpx, TwipsPerPixel > 0 ? TwipsPerPixel : 15);
    m_imageTwips = QRectF(m_imageTwips.topLeft(), fit);
    SetTwipGeometry(m_image1, {roundHalfEven(m_imageTwips.left()), roundHalfEven(m_imageTwips.top()),
                               roundHalfEven(fit.width()), roundHalfEven(fit.height())});
    // Kept for RefreshPreview, which hands the fitted size to ComputePreview on each later change
    // of scale.
    PreviewFitWidth = fit.width();
    PreviewFitHeight = fit.height();
    // Placed before it shows, so it decodes once, at its final size; while the dialog loads it
    // stays hidden until the Load's last refresh has placed it.
    RefreshPreview();
    if (!Loading)
        m_image1->show();
}

QImage frmPrint::previewPicture() const
{
    return m_image1->shownImage();
}

// Puts a picture of possibly different proportions into the present page. The page frame stays,
// but the fitted size is worked out again from the new pixel size, because the old one belongs to
// the former shape. A null image means that only the size changes.
void frmPrint::previewPrinted(const QSize &pixels, const QImage &printed)
{
    m_previewPixels = pixels;
    if (!printed.isNull())
        m_image1->setPicture(printed);
    else
        m_image1->holdShownPixels(); // the new shape rescales what is on show: no file is read again
    // Fitted into the page as the preview's first picture was.
    const QSizeF fit = FitPreviewPicture(m_frameTwips.Width, m_frameTwips.Height, pixels.width(), pixels.height(),
                                         TwipsPerPixel > 0 ? TwipsPerPixel : 15);
    PreviewFitWidth = fit.width();
    PreviewFitHeight = fit.height();
    RefreshPreview();
}

void frmPrint::applyEnables()
{
    const int mode = scaleChoice();
    m_txtScale->setEnabled(mode == ScalePercent);
    m_cmdRefresh->setVisible(mode == ScalePercent);
    m_txtInWH[0]->setEnabled(mode == ScaleInches);
    m_txtInWH[1]->setEnabled(mode == ScaleInches);
    m_cmdRefresh2->setVisible(mode == ScaleInches);
}

void frmPrint::RefreshPreview()
{
    // The zoom matters only to an unstretched picture and is set with the picture's new place
    // below: set to 100 here first, it would have the view decode the whole picture.
    if (Loading)
        return;

    PreviewInput in;
    in.scaleMode = scaleChoice();
    in.frameWidth = m_frameTwips.Width;
    in.frameHeight = m_frameTwips.Height;
    in.pageWidth = Printer().scaleWidth();
    in.pageHeight = Printer().scaleHeight();
    in.pixelWidth = m_previewPixels.width();
    in.pixelHeight = m_previewPixels.height();
    in.twipsPerPixel = TwipsPerPixel > 0 ? TwipsPerPixel : 15;
    in.fitWidth = PreviewFitWidth;
    in.fitHeight = PreviewFitHeight;
    in.scaleText = m_txtScale->text();
    in.inchWidthText = m_txtInWH[0]->text();
    in.inchHeightText = m_txtInWH[1]->text();
    in.width = m_imageTwips.width();
    in.height = m_imageTwips.height();
    // The size the picture will have on paper, empty when it cannot be told.
    const QSizeF printed = printedSize();
    in.printedWidth = printed.width();
    in.printedHeight = printed.height();
    const PreviewResult out = ComputePreview(in);

    m_txtScale->setText(out.scaleText);
    // The enabled boxes follow the choice also when the refresh stops, so a wrong percentage
    // can be put right.
    applyEnables();
    // A percentage that is no number ends the refresh here, so the inch boxes and the picture keep
    // what they showed before.
    if (out.scaleNotNumeric) {
        systemMessage(QStringLiteral("Please enter the Scale %"), this);
        return;
    }
    if (out.inchesWritten) {
        m_txtInWH[0]->setText(out.inchWidthText);
        m_txtInWH[1]->setText(out.inchHeightText);
    }
    if (out.pictureChanged) {
        if (out.stretched) {
            m_image1->setDisplayMode(2);
        } else {
            // The view may hold fewer pixels than the picture has (decoded at its printed size):
            // the zoom is of the pixels it holds. Set before the mode, so that no decode at the
            // old zoom starts.
            double zoom = out.zoom;
            // A picture 4000 pixels wide of which the view holds 1000, shown at a zoom of 20,
            // needs 20 * 4000 / 1000 = 80 to appear at the same size.
            if (m_image1->pixelWidth() > 0 && m_previewPixels.width() > 0)
                zoom = out.zoom * m_previewPixels.width() / m_image1->pixelWidth();
            m_image1->setZoom(roundHalfEven(zoom));
            m_image1->setDisplayMode(0);
        }
        // Keeps the unrounded place, because its width and height go into the next calculation;
        // only the widget gets rounded numbers.
        m_imageTwips = QRectF(out.left, out.top, out.width, out.height);
        SetTwipGeometry(m_image1, {roundHalfEven(out.left), roundHalfEven(out.top), roundHalfEven(out.width),
                                   roundHalfEven(out.height)});
        // However small, the picture keeps a pixel each way.
        m_image1->resize(std::max(1, m_image1->width()), std::max(1, m_image1->height()));
        m_image1->Refresh();
    }
    // During a check the focus must stay where the user moved it or where the check sends it back
    // to, so OK takes it only outside of one.
    if (!m_bOK->isHidden() && !m_checking)
        m_bOK->setFocus();
}

// Works out how large the start cell's picture will print, in twips, by going through the same
// layout steps of grid, notes and placing with the present choices. The result is empty without a
// printer, without a known picture size, or when a needed percentage is no number.
QSizeF frmPrint::printedSize() const
{
    PrinterDevice &printer = Printer();
    if (!printer.hasPrinter() || !m_previewPixels.isValid() || m_previewPixels.isEmpty())
        return QSizeF();
    using namespace PrintLayout;
    const int mode = scaleChoice();
    const int notesPlace = std::max(notesChoice(), 0);
    PictureInput in;
    in.sizeIndex = m_cobSize->currentIndex();
    in.scaleMode = mode;
    in.notesPlace = notesPlace;
    // The percentage is read only where it can matter: not for a single photo at ScaleNone, not
    // for the sizes after the second, and not at ScaleFit. In those cases a wrong text in the box
    // does not stop the calculation.
    if (!(in.sizeIndex == 0 && mode == ScaleNone) && !(in.sizeIndex > 1 || mode == ScaleFit)) {
        if (!IsNumericText(m_txtScale->text().trimmed()))
            return QSizeF();
        in.scalePercent = float(NumericValue(m_txtScale->text()));
    }
    const double tpp = TwipsPerPixel > 0 ? TwipsPerPixel : 15;
    // Natural size is one screen pixel per picture pixel: at 15 twips, 800 pixels become 12000
    // twips, or about 8.3 inches.
    in.naturalWidth = float(m_previewPixels.width() * tpp);
    in.naturalHeight = float(m_previewPixels.height() * tpp);

    // The notes of the start cell, in the notes font.
    QString notes;
    // Without an album page or a notes box for the cell the text stays empty, and the layout goes
    // on as for a picture without notes.
    PhotoPage *page = AlbumPage();
    if (const QTextEdit *box = page ? page->cellNotes(StartCell) : nullptr) {
        // No more than a box shows: a page holds far less.
        notes = box->property("Tag").toString().left(OwnRichText::ShownNoteLimit);
        if (Qt::mightBeRichText(notes))
            notes = OwnRichText::plainText(notes);
    }
    // Measuring the notes switches the shared printer to the notes font. Each return below puts
    // this name and size back, so a new way out must do so too.
    const QString fontName = printer.fontName();
    const double fontSize = printer.fontSize();
    try {
        GridInput grid;
        grid.scaleWidth = float(printer.scaleWidth());
        grid.scaleHeight = float(printer.scaleHeight());
        grid.margin = Margin(m_chkBind->isChecked());
        grid.header = m_chkHeader->isChecked() ? HeaderHeight(printer, AlbumView.CurAlbumName) : 0;
        grid.photosPerSheet = PhotosPerSheet;
        grid.thumbStep = PrintThumbStep;
        grid.orientation = printer.orientation();
        grid.topToBottom = m_chkTop2Bot->isChecked();
        const Grid cells = ComputeGrid(grid);

        printer.setFontName(NotesFontName);
        if (NotesFontSize > 0)
            printer.setFontSize(NotesFontSize);
        MeasureNotes(printer, notes, in);
        // The width share counts only for notes at the right that really have text, so a wrong
        // share is no hindrance elsewhere.
        if (notesPlace == NotesRight && in.hasNotes) {
            if (!IsNumericText(m_txtWper->text().trimmed())) {
                printer.setFontName(fontName);
                printer.setFontSize(fontSize);
                return QSizeF();
            }
            in.notesPercent = float(NumericValue(m_txtWper->text()));
        }
        const PicturePlace place = PlacePicture(cells, 0, in);
        printer.setFontName(fontName);
        printer.setFontSize(fontSize);
        return QSizeF(place.drawnWidth, place.drawnHeight);
    } catch (const PrinterError &) {
        printer.setFontName(fontName);
        printer.setFontSize(fontSize);
        return QSizeF();
    }
}

void frmPrint::showPrintedInches()
{
    // At ScaleInches the two boxes hold what the user typed and must not be overwritten. In the
    // other modes they only report the printed size.
    if (Loading || m_loadStopped || scaleChoice() == ScaleInches)
        return;
    const QSizeF printed = printedSize();
    if (printed.isEmpty())
        return;
    // 8640 twips are shown as "6.00". An empty size returned above, so the last numbers stay in
    // place.
    m_txtInWH[0]->setText(QString::number(printed.width() / 1440, 'f', 2));
    m_txtInWH[1]->setText(QString::number(printed.height() / 1440, 'f', 2));
}

// ---- reactions --------------------------------------------------------------------------------

void frmPrint::cobSize_Click()
{
    // Turns the chosen size into the scale options and the numbers the grid is built from. Only a
    // single photo can be scaled freely; the other sizes hide the scale frame and are fitted.
    if (!SelectComboItem(m_cobSize, m_cobSize->currentText(), this))
        return;
    const int index = m_cobSize->currentIndex();
    if (index == 0) {
        m_frame2->show();
        m_txtScale->setText(QStringLiteral("100"));
        choose(m_optScale[ScaleNone]);
    } else {
        m_frame2->hide();
        m_txtScale->setText(QStringLiteral("100"));
        choose(m_optScale[ScaleFit]);
    }
    // The first five entries are counts per page, so entry 3 gives 6 photos. The thumbnail entries
    // set the count to -1 and a step instead: entry 5 gives step 1, entry 7 gives step 3.
    static constexpr qint16 perSheet[5] = {1, 2, 4, 6, 8};
    if (index < 5) {
        PhotosPerSheet = perSheet[index];
    } else {
        // The plain thumbnail size prints without notes.
        if (index == 5)
            choose(m_optNote[0]);
        PhotosPerSheet = -1;
        PrintThumbStep = qint16(index - 4);
    }
    // The choose above has already refreshed, but with the old count. printedSize reads
    // PhotosPerSheet and PrintThumbStep, so the preview has to follow once more after they are
    // set.
    RefreshPreview();
}

void frmPrint::cobPage_Check()
{
    if (m_checking)
        return;
    // The message box takes the focus away from cobPage, which would start this check again while
    // it still runs.
    m_checking = true;
    const QString text = m_cobPage->currentText().trimmed();
    m_cobPage->setEditText(text);
    // Accepts a number or "all" in any case. A wrong entry brings only the message and stays in
    // the box, so whoever reads pagesText must still expect it.
    if (text.compare(QLatin1String("ALL"), Qt::CaseInsensitive) != 0 && !IsNumericText(text))
        ShowMsg(QStringLiteral("The page must be numeric or 'All'"), MsgOkOnly, this);
    m_checking = false;
}

void frmPrint::chkLeft2Right_Click()
{
    // The two directions exclude each other, but unchecking one does not check the other. Only the
    // checked side acts, so the pair of signals ends after one round.
    if (m_chkLeft2Right->isChecked())
        m_chkTop2Bot->setChecked(false);
}

void frmPrint::chkTop2Bot_Click()
{
    if (m_chkTop2Bot->isChecked())
        m_chkLeft2Right->setChecked(false);
}

void frmPrint::optCurrent_Click()
{
    // A negative selected cell means that none is selected, and the first cell is used.
    StartCell = AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    LoadPreview();
}

void frmPrint::optFirst_Click()
{
    StartCell = 0;
    LoadPreview();
}

void frmPrint::optPortrait_Click()
{
    // The orientation must be set before the preview loads, since LoadPreview measures the
    // printer's page.
    Printer().setOrientation(1);
    LoadPreview();
}

void frmPrint::optLandscape_Click()
{
    Printer().setOrientation(2);
    LoadPreview();
}

void frmPrint::optNote_Click(int index)
{
    // The share box is usable only for notes at the right. It is switched off first, so the other
    // two places need no line of their own.
    m_txtWper->setEnabled(false);
    if (index == 0) {
        m_cmdFont->hide();
        m_lblFont->hide();
        showPrintedInches();
        return;
    }
    m_cmdFont->show();
    m_lblFont->show();
    // Notes share the room with the picture, so the picture is fitted again. With None the chosen
    // scale stays as it is.
    choose(m_optScale[ScaleFit]);
    if (index == 2)
        m_txtWper->setEnabled(true);
}

void frmPrint::optScale_Click(int)
{
    RefreshPreview();
}

void frmPrint::txtWper_LostFocus()
{
    if (m_checking)
        return;
    m_checking = true;
    const QString text = m_txtWper->text().trimmed();
    m_txtWper->setText(text);
    // The limits apply to the rounded value: 19.5 rounds to 20 and passes, 19.4 becomes 19 and is
    // refused, and 60.5 rounds to the even 60 and passes.
    const bool good = IsNumericText(text) && roundHalfEven(NumericValue(text)) >= 20
                      && roundHalfEven(NumericValue(text)) <= 60;
    if (!good) {
        systemMessage(QStringLiteral("txtWper must be numeric and >= 20% and <= 60%"), this);
        // The focus goes back while m_checking is still on, so the focus events this causes start
        // no further check.
        m_txtWper->setFocus();
    } else {
        showPrintedInches();
    }
    m_checking = false;
}

void frmPrint::txtScale_LostFocus()
{
    if (m_checking)
        return;
    m_checking = true;
    const QString text = m_txtScale->text().trimmed();
    // Zero and negative percentages are refused like a text that is no number.
    if (IsNumericText(text) && NumericValue(text) > 0) {
        RefreshPreview();
    } else {
        systemMessage(QStringLiteral("Scale must be numeric, please enter it again"), this);
        RefreshPreview();
        // This comes after the refresh, so that the box to be corrected ends up with the focus.
        m_txtScale->setFocus();
    }
    m_checking = false;
}

void frmPrint::cmdFont_Click()
{
    const MainWindow *main = TheMainWindow();
    CommonDialog *dialog = main ? main->commonDialog() : nullptr;
    // Stands in when there is no main window or it has no dialog. It is declared outside the
    // condition because the pointer may refer to it until the end of the method.
    CommonDialog own(this, QStringLiteral("cmdDialog1"));
    if (!dialog)
        dialog = &own;
    dialog->setFlags(3);
    dialog->setFontName(NotesFontName);
    dialog->setFontSize(NotesFontSize);
    if (!dialog->ShowFont())
        return;
    NotesFontName = dialog->fontName();
    NotesFontSize = qint16(roundHalfEven(dialog->fontSize()));
    // The same "name / size" form that unload stores and Form_Load takes apart; a different
    // separator would make the stored font unreadable.
    m_lblFont->setText(NotesFontName + QStringLiteral(" / ") + QString::number(NotesFontSize));
    showPrintedInches();
}

void frmPrint::cmdRefresh2_Click()
{
    RefreshPreview();
}

void frmPrint::cmdHelp_Click()
{
    // The topic has to be chosen before the help opens, as the call below returns only after the
    // help is closed.
    HelpTopicNo = 406;
    ShowHelpModal(this);
}

void frmPrint::bCancel_Click()
{
    close();
}

void frmPrint::bOK_Click()
{
    // Calling an empty std::function throws, hence the test.
    if (PrintDialogHooks::printPhotos)
        PrintDialogHooks::printPhotos(*this);
}

bool frmPrint::eventFilter(QObject *watched, QEvent *event)
{
    // Runs a box's check when the focus really leaves it. The event is only watched and then
    // passed on, so the box still handles it itself. While a check runs, focus changes caused by
    // its own message are ignored.
    if (event->type() == QEvent::FocusOut && !m_checking) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A box over the dialog or a popup takes the focus only for a while.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_txtWper)
                txtWper_LostFocus();
            else if (watched == m_txtScale)
                txtScale_LostFocus();
            else if (watched == m_cobPage)
                cobPage_Check();
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmPrint::bindingMarginChosen() const
{
    return m_chkBind->isChecked();
}

bool frmPrint::headerChosen() const
{
    return m_chkHeader->isChecked();
}

QString frmPrint::tidyHeaderJustification()
{
    // Trims the text and selects the matching entry again. The box is not editable, so a text that
    // matches no entry leaves the selection unchanged, while the trimmed text is still returned.
    const QString justification = m_cobHdrJust->currentText().trimmed();
    m_cobHdrJust->setCurrentText(justification);
    return justification;
}

int frmPrint::sizeChoice() const
{
    // The position in the size list, where 0 to 4 are counts per page and 5 upwards thumbnail
    // sizes; -1 when nothing is selected.
    return m_cobSize->currentIndex();
}

QString frmPrint::notesShareText() const
{
    // The text as it stands in the box, not checked here to be a number or within the 20 to 60
    // limits.
    return m_txtWper->text();
}

bool frmPrint::portraitChosen() const
{
    return m_optPortrait->isChecked();
}

bool frmPrint::firstCellChosen() const
{
    return m_optFirst->isChecked();
}

bool frmPrint::topToBottomChosen() const
{
    return m_chkTop2Bot->isChecked();
}

QString frmPrint::pagesText() const
{
    // May be a number, "All" in any case, or a wrong entry that cobPage_Check has only reported.
    return m_cobPage->currentText();
}

QString frmPrint::scaleText() const
{
    return m_txtScale->text();
}

void frmPrint::lockChoicesWhilePrinting()
{
    // Goes through all children, including those inside the group boxes, and disables whatever
    // could change a choice. Cancel is left out so that the user can still press it. Nothing here
    // switches the controls on again.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w == m_bCancel)
            continue;
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w))
            w->setEnabled(false);
    }
}
