/*
 * Fills, checks and applies the album view's search filter from a dialog of ticked criteria.
 * Opening the dialog copies the stored settings into AlbumView.Filter and from there into the
 * boxes, and each tick shows or hides its own boxes. Find goes the other way, from the boxes to
 * the filter and the settings, then tries the filter and closes only when something matches. The
 * form is loaded once, in the constructor, and unloaded once by whichever way out comes first, so
 * one instance serves one showing. RetCode and DialogOpen are shared globals that tell the rest of
 * the program how the dialog stands.
 */
#include "organise/frmSearch.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/base/DateSerial.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/SettingValues.h"
#include "platform/base/Settings.h"
#include "platform/base/TrimBlanks.h"
#include "platform/forms/PlainText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {

// Loading and saving both go through this section, so a filter saved by one Find is what the next
// dialog opens with.
const QString Section = QStringLiteral("StartUp");

void say(const QString &text, QWidget *owner)
{
    SystemMsgBox(text, QCoreApplication::applicationName(), 1, owner);
}

// Writes the same words that readBool takes as its default, so a saved flag reads back unchanged.
QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A missing key reads as "False", and a text that converts to no truth value also gives false, so
// a damaged setting leaves its criterion unticked.
bool readBool(const QString &key)
{
    const QString text = GetSetting(Section, key, QStringLiteral("False"));
    return SettingValues::toBoolean(text, SettingValues::toNumber(text)).value_or(false);
}

// A missing, unreadable or out-of-range number gives 0, which numberText then shows as an empty
// box.
qint32 readNumber(const QString &key)
{
    return SettingValues::toInt32(SettingValues::toNumber(GetSetting(Section, key, QStringLiteral("0")))).value_or(0);
}

// Stored as "YYYY-MM-DD"; a text that does not read as a date gives today.
QDate storedDate(const QString &key)
{
    const QDate date = QDate::fromString(GetSetting(Section, key), Qt::ISODate);
    return date.isValid() ? date : QDate::currentDate();
}

// The leading number of a sequence box, to the nearest whole number (halves to the even one);
// beyond the range of the field it is held at the field's end.
qint32 sequenceNumber(const QString &text)
{
    const double number = Val(text);
    // NaN has to be caught first: it compares false with everything, so the last line would
    // otherwise turn it into the field's maximum.
    if (std::isnan(number))
        return 0;
    if (const auto whole = SettingValues::toInt32(number))
        return *whole;
    // Only numbers that do not fit get this far. For example 3000000000 becomes 2147483647, so an
    // oversized To number still works as an upper limit.
    return number < 0 ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
}

// Accepts an optional sign and one to nine digits with blanks around them, and leaves value
// untouched when it refuses.
bool wholeNumber(const QString &text, int &value)
{
    // Nine digits at most keep the conversion below from overflowing: 999999999 fits in an int,
    // while some ten-digit numbers do not.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d{1,9}\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    value = text.trimmed().toInt();
    return true;
}

// Zero stands for no number given and is shown as an empty box.
QString numberText(qint32 value)
{
    return value == 0 ? QString() : QString::number(value);
}

} // namespace

// Only the switches are cleared. The texts, dates and numbers stay in the filter, and the stored
// settings are not touched here.
void ClearSearch()
{
    AlbumView.SearchOn = false;
    SearchFilter &f = AlbumView.Filter;
    f.F_DateOn = false;
    f.F_NotesOn = false;
    f.F_PicNameOn = false;
    f.F_AlbNameOn = false;
    f.F_SeqNoOn = false;
}

frmSearch::frmSearch(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Find Photos and Movies "));
    // Sizes are in twips, 1440 to the inch, so the window is 5.25 by 3.125 inches. The positions
    // below fit the same scale: the wide text boxes end at 3000 + 4320 = 7320, leaving 240 on the
    // right as on the left.
    resize(twipsToPixels(QSize(7560, 4500)));

    m_chkAlbName = Named(new QCheckBox(QStringLiteral("Album or Subject Name "), this), QStringLiteral("chkAlbName"));
    Place(m_chkAlbName, 240, 240, 2640, 315);
    m_txtAlbNameStr = Named(new QLineEdit(this), QStringLiteral("txtAlbNameStr"));
    Place(m_txtAlbNameStr, 3000, 210, 4320, 345);
    m_chkPicName = Named(new QCheckBox(QStringLiteral("Photo and Movie Name "), this), QStringLiteral("chkPicName"));
    Place(m_chkPicName, 240, 720, 2640, 315);
    m_txtPicNameStr = Named(new QLineEdit(this), QStringLiteral("txtPicNameStr"));
    Place(m_txtPicNameStr, 3000, 690, 4320, 345);
    m_chkNotes = Named(new QCheckBox(QStringLiteral("Photo and Movie Notes"), this), QStringLiteral("chkNotes"));
    Place(m_chkNotes, 240, 1200, 2640, 315);
    m_txtNoteStr = Named(new QLineEdit(this), QStringLiteral("txtNoteStr"));
    Place(m_txtNoteStr, 3000, 1170, 4320, 345);

    m_chkSeqNo = Named(new QCheckBox(QStringLiteral("Photo Sequence No."), this), QStringLiteral("chkSeqNo"));
    Place(m_chkSeqNo, 240, 1680, 2640, 315);
    m_label9 = Named(new PlainLabel(QStringLiteral("From Seq No"), this), QStringLiteral("Label9"));
    Place(m_label9, 3000, 1710, 1260, 285);
    m_txtSeqNo[0] = Named(new QLineEdit(this), QStringLiteral("txtSeqNo_0"));
    Place(m_txtSeqNo[0], 4260, 1650, 780, 345);
    m_label10 = Named(new PlainLabel(QStringLiteral("To Seq. No."), this), QStringLiteral("Label10"));
    Place(m_label10, 5160, 1710, 1260, 285);
    m_txtSeqNo[1] = Named(new QLineEdit(this), QStringLiteral("txtSeqNo_1"));
    Place(m_txtSeqNo[1], 6420, 1650, 900, 345);

    m_chkDate = Named(new QCheckBox(QStringLiteral("Photo and Movie Date"), this), QStringLiteral("chkDate"));
    Place(m_chkDate, 240, 2460, 2640, 315);
    // The first two captions name the rows and the last three head the columns. The order matters,
    // as the Place calls below pick the labels by index.
    static const char *const captions[5] = {"From Date", "To Date", "yyyy", "mm", "dd"};
    for (int i = 0; i < 5; ++i)
        m_dateLabels[i] = Named(new PlainLabel(QLatin1String(captions[i]), this), QStringLiteral("Label%1").arg(i + 1));
    Place(m_dateLabels[0], 3000, 2490, 1080, 285);
    Place(m_dateLabels[1], 3000, 2910, 1080, 285);
    Place(m_dateLabels[2], 4080, 2160, 720, 285);
    Place(m_dateLabels[3], 4920, 2160, 480, 285);
    Place(m_dateLabels[4], 5520, 2160, 480, 285);
    // Row 0 holds the From date and row 1 the To date, an order that Form_Load and readDate rely
    // on. The tops come to 2430 and 2850, each 60 above its row label at 2490 and 2910.
    for (int row = 0; row < 2; ++row) {
        const qint32 top = 2430 + row * 420;
        m_txtY[row] = Named(new QLineEdit(this), QStringLiteral("txtY_%1").arg(row));
        Place(m_txtY[row], 4080, top, 720, 345);
        m_txtM[row] = Named(new QLineEdit(this), QStringLiteral("txtM_%1").arg(row));
        Place(m_txtM[row], 4920, top, 480, 345);
        m_txtD[row] = Named(new QLineEdit(this), QStringLiteral("txtD_%1").arg(row));
        Place(m_txtD[row], 5520, top, 480, 345);
    }

    m_cmdOK = Named(new QPushButton(QStringLiteral("&Find"), this), QStringLiteral("cmdOK"));
    // Enter in one of the text boxes therefore starts the search.
    m_cmdOK->setDefault(true);
    Place(m_cmdOK, 240, 3660, 1560, 420);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), QStringLiteral("cmdCancel"));
    Place(m_cmdCancel, 1920, 3660, 1560, 420);
    m_cmdSearchOff = Named(new QPushButton(QStringLiteral("&Turn Search OFF"), this), QStringLiteral("cmdSearchOff"));
    Place(m_cmdSearchOff, 3600, 3660, 1800, 420);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("cmdHelp"));
    Place(m_cmdHelp, 5520, 3660, 1800, 420);

    connect(m_chkDate, &QCheckBox::toggled, this, [this] { RunGuarded(this, [this] { chkDate_Click(); }); });
    connect(m_chkSeqNo, &QCheckBox::toggled, this, [this] { RunGuarded(this, [this] { chkSeqNo_Click(); }); });
    connect(m_chkNotes, &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { textCriterion_Click(m_chkNotes, m_txtNoteStr); }); });
    connect(m_chkPicName, &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { textCriterion_Click(m_chkPicName, m_txtPicNameStr); }); });
    connect(m_chkAlbName, &QCheckBox::toggled, this,
            [this] { RunGuarded(this, [this] { textCriterion_Click(m_chkAlbName, m_txtAlbNameStr); }); });
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { ApplySearchFilter(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });
    connect(m_cmdSearchOff, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdSearchOff_Click(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });

    // Must come last, since it writes to the boxes and runs the click rules, which use the
    // controls created above.
    Form_Load();
}

// Covers a dialog destroyed without having been closed; after a normal close the call does
// nothing.
frmSearch::~frmSearch()
{
    Form_Unload();
}

void frmSearch::showEvent(QShowEvent *event)
{
    // Centred on the screen.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        // The frame is centred, title bar and borders included, because move() takes the frame's
        // top left corner and not that of the inner area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

// Overwrites the shared filter with the stored criteria before the user has chosen anything. If
// the search is off when the dialog goes, Form_Unload takes the loaded flags out again.
void frmSearch::Form_Load()
{
    DialogOpen = true;
    SearchFilter &f = AlbumView.Filter;
    f.F_Sdate = storedDate(QStringLiteral("F_Sdate"));
    f.F_Edate = storedDate(QStringLiteral("F_Edate"));
    f.F_NoteStr = GetSetting(Section, QStringLiteral("F_NoteStr"));
    f.F_PicNameStr = GetSetting(Section, QStringLiteral("F_PicNameStr"));
    f.F_AlbNameStr = GetSetting(Section, QStringLiteral("F_AlbNameStr"));
    f.F_DateOn = readBool(QStringLiteral("F_DateOn"));
    f.F_NotesOn = readBool(QStringLiteral("F_NotesOn"));
    f.F_PicNameOn = readBool(QStringLiteral("F_PicNameOn"));
    f.F_AlbNameOn = readBool(QStringLiteral("F_AlbNameOn"));
    f.F_SeqNoOn = readBool(QStringLiteral("F_SeqNoOn"));
    f.F_SSeqNo = readNumber(QStringLiteral("F_SSeqNo"));
    f.F_ESeqNo = readNumber(QStringLiteral("F_ESeqNo"));

    const QDate dates[2] = {f.F_Sdate, f.F_Edate};
    for (int row = 0; row < 2; ++row) {
        m_txtY[row]->setText(QString::number(dates[row].year()));
        m_txtM[row]->setText(QString::number(dates[row].month()));
        m_txtD[row]->setText(QString::number(dates[row].day()));
    }
    m_txtSeqNo[0]->setText(numberText(f.F_SSeqNo));
    m_txtSeqNo[1]->setText(numberText(f.F_ESeqNo));
    m_txtNoteStr->setText(f.F_NoteStr);
    m_txtPicNameStr->setText(f.F_PicNameStr);
    m_txtAlbNameStr->setText(f.F_AlbNameStr);

    // Each tick set from its flag, then its click rule run whichever way it stands.
    m_chkDate->setChecked(f.F_DateOn);
    // Called directly because toggled is emitted only on a change: a box that starts unticked and
    // stays so would leave its fields visible. When the tick did change, the rule runs twice,
    // which does no harm.
    chkDate_Click();
    m_chkNotes->setChecked(f.F_NotesOn);
    textCriterion_Click(m_chkNotes, m_txtNoteStr);
    m_chkPicName->setChecked(f.F_PicNameOn);
    textCriterion_Click(m_chkPicName, m_txtPicNameStr);
    m_chkAlbName->setChecked(f.F_AlbNameOn);
    textCriterion_Click(m_chkAlbName, m_txtAlbNameStr);
    m_chkSeqNo->setChecked(f.F_SeqNoOn);
    chkSeqNo_Click();

    // The result counts as cancelled from the start. Only a successful Find or Turn Search OFF
    // sets it to 0, so the other ways of closing need not touch it.
    RetCode = 1;
}

// Hiding the boxes leaves their text alone, so ticking again brings the typed date back.
void frmSearch::chkDate_Click()
{
    const bool shown = m_chkDate->isChecked();
    for (int row = 0; row < 2; ++row) {
        m_txtY[row]->setVisible(shown);
        m_txtM[row]->setVisible(shown);
        m_txtD[row]->setVisible(shown);
    }
    for (QLabel *label : m_dateLabels)
        label->setVisible(shown);
}

void frmSearch::chkSeqNo_Click()
{
    const bool shown = m_chkSeqNo->isChecked();
    m_txtSeqNo[0]->setVisible(shown);
    m_txtSeqNo[1]->setVisible(shown);
    m_label9->setVisible(shown);
    m_label10->setVisible(shown);
}

// Shared by the notes, picture name and album name criteria, each of which has a single text box.
void frmSearch::textCriterion_Click(QCheckBox *tick, QLineEdit *text)
{
    text->setVisible(tick->isChecked());
}

// Also returns false when the three numbers give no valid date. In that case date has already been
// overwritten, so callers pass a local copy and not the filter's own field.
bool frmSearch::readDate(int row, QDate &date) const
{
    int year = 0;
    int month = 0;
    int day = 0;
    if (!wholeNumber(m_txtY[row]->text(), year) || !wholeNumber(m_txtM[row]->text(), month)
        || !wholeNumber(m_txtD[row]->text(), day))
        return false;
    date = DateSerial(year, month, day);
    return date.isValid();
}

// Works in a fixed order: tidy the texts, check the ranges, change the filter, save it, try it. A
// refused range returns before the filter changes, while a search that finds nothing is undone by
// ClearSearch after the settings were saved.
void frmSearch::ApplySearchFilter()
{
    // The trimmed text goes back into the box, so the user sees exactly what will be searched for
    // and stored.
    m_txtNoteStr->setText(TrimBlanks(m_txtNoteStr->text()));
    m_txtPicNameStr->setText(TrimBlanks(m_txtPicNameStr->text()));
    m_txtAlbNameStr->setText(TrimBlanks(m_txtAlbNameStr->text()));

    // Both ranges are read and checked before anything changes: a refused range leaves the
    // filter and the search switch as they were.
    SearchFilter &f = AlbumView.Filter;
    const bool dateTicked = m_chkDate->isChecked();
    const bool seqTicked = m_chkSeqNo->isChecked();
    // An unticked range keeps the values the filter already has. What stands in its hidden boxes
    // is neither checked nor taken over.
    QDate from = f.F_Sdate;
    QDate to = f.F_Edate;
    if (dateTicked) {
        // A date that cannot be read is refused in the same way as a reversed range. Equal dates
        // pass, which gives a search of a single day.
        if (!readDate(0, from) || !readDate(1, to) || from > to) {
            say(QStringLiteral("The From date is later than the To date, please re-enter ..."), this);
            return;
        }
    }
    qint32 seqFrom = f.F_SSeqNo;
    qint32 seqTo = f.F_ESeqNo;
    if (seqTicked) {
        seqFrom = sequenceNumber(m_txtSeqNo[0]->text());
        seqTo = sequenceNumber(m_txtSeqNo[1]->text());
        // Equal numbers pass: from 12 to 12 looks for one sequence number.
        if (seqFrom > seqTo) {
            say(QStringLiteral("The From Seq No is greater than the To Seq. No., please re-enter ..."), this);
            return;
        }
    }

    // From here on the filter is live. It has to be complete before SearchFindsAny, which is given
    // no arguments and so depends on this shared state.
    AlbumView.SearchOn = true;
    f.F_Sdate = from;
    f.F_Edate = to;
    f.F_SSeqNo = seqFrom;
    f.F_ESeqNo = seqTo;
    f.F_DateOn = dateTicked;
    f.F_SeqNoOn = seqTicked;
    f.F_NotesOn = m_chkNotes->isChecked();
    f.F_PicNameOn = m_chkPicName->isChecked();
    f.F_AlbNameOn = m_chkAlbName->isChecked();
    f.F_NoteStr = m_txtNoteStr->text();
    f.F_PicNameStr = m_txtPicNameStr->text();
    f.F_AlbNameStr = m_txtAlbNameStr->text();

    // One rewrite of the settings, on a worker: the search waits for none.
    SaveSettings(Section, {{QStringLiteral("F_Sdate"), f.F_Sdate.toString(Qt::ISODate)},
                           {QStringLiteral("F_Edate"), f.F_Edate.toString(Qt::ISODate)},
                           {QStringLiteral("F_NoteStr"), f.F_NoteStr},
                           {QStringLiteral("F_PicNameStr"), f.F_PicNameStr},
                           {QStringLiteral("F_AlbNameStr"), f.F_AlbNameStr},
                           {QStringLiteral("F_DateOn"), boolText(f.F_DateOn)},
                           {QStringLiteral("F_NotesOn"), boolText(f.F_NotesOn)},
                           {QStringLiteral("F_PicNameOn"), boolText(f.F_PicNameOn)},
                           {QStringLiteral("F_AlbNameOn"), boolText(f.F_AlbNameOn)},
                           {QStringLiteral("F_SeqNoOn"), boolText(f.F_SeqNoOn)},
                           {QStringLiteral("F_SSeqNo"), QString::number(f.F_SSeqNo)},
                           {QStringLiteral("F_eSeqNo"), QString::number(f.F_ESeqNo)}});

    // The earlier state is put back afterwards rather than simply false, so a busy pointer set by
    // a caller survives the search.
    const bool wasBusy = ScreenBusy();
    SetScreenBusy(true);
    const StepValue<bool> found = SearchFindsAny();
    SetScreenBusy(wasBusy);
    if (!found.ok()) {
        // The search cannot be tried: it is switched off and the dialog stays open.
        say(found.result.message(), this);
        ClearSearch();
        return;
    }
    if (found.value) {
        // Set before accept(), which runs done() and Form_Unload. SearchOn is still true at that
        // point, so the unload leaves the new filter in force.
        RetCode = 0;
        accept();
        return;
    }
    // The dialog stays open with its boxes as typed and RetCode still 1. ClearSearch then switches
    // off the filter just tried, so cancelling now leaves the album view unfiltered. The saved
    // settings keep the ticks, and the next dialog shows them again.
    say(QStringLiteral("No records found, please re-enter filters or press 'Cancel' to abort the search"), this);
    ClearSearch();
}

// Closes with the same result as a successful Find, so the caller sees 0 in both cases and has to
// look at SearchOn to tell them apart.
void frmSearch::cmdSearchOff_Click()
{
    ClearSearch();
    // The stored ticks go too; texts, dates and numbers stay for the user to tick again.
    ClearStoredSearchTicks();
    RetCode = 0;
    accept();
}

void frmSearch::cmdCancel_Click()
{
    reject();
}

void frmSearch::cmdHelp_Click()
{
    // The topic is chosen before the help form is shown, so that it is in place when the form
    // opens.
    HelpTopicNo = 508;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// Both accept() and reject() end here, so the unload runs before the dialog finishes with its
// result.
void frmSearch::done(int result)
{
    Form_Unload();
    QDialog::done(result);
}

// Closing the window can lead on to done() through QDialog's own handling; the guard in
// Form_Unload makes the second call harmless.
void frmSearch::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    QDialog::closeEvent(event);
}

// Runs its body once, however many of done(), closeEvent() and the destructor reach it. Without
// the guard, a late destructor could clear DialogOpen while another dialog is using it.
void frmSearch::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // With the search off, the flags that Form_Load read from the settings must not stay behind in
    // the filter.
    if (!AlbumView.SearchOn)
        ClearSearch();
    DialogOpen = false;
}
