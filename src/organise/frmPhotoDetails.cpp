/*
 * Shows and edits the stored details of one photo or movie, from date and slideshow delay to
 * formatted notes. The constructor builds the form and remembers the row the page stands on;
 * LoadPhotoDetails fills the boxes at the first activation, and SavePhotoDetails checks them and
 * writes. The page's recordset is shared and can move while the dialog is open, so pinPhoto must
 * succeed before the row is read or written. In a writable album the save runs aside with the
 * dialog disabled and ends in saveTold; a read-only one is tried directly. Success goes through
 * saved(), which asks for a redisplay and closes the dialog.
 */
#include "organise/frmPhotoDetails.h"

#include "platform/base/ComposedText.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "data/PhotoDetailsRow.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/db/Database.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/base/PathRules.h"
#include "platform/base/Units.h"
#include "platform/forms/PlainText.h"

#include <QApplication>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>

namespace {

QLabel *label(QWidget *form, const QString &text, const char *name, qint32 left, qint32 top, qint32 width)
{
    QLabel *result = Named(new PlainLabel(text, form), name);
    Place(result, left, top, width, 255);
    return result;
}

QLineEdit *box(QWidget *form, const char *name, int maxLength, qint32 left, qint32 top, qint32 width)
{
    QLineEdit *result = Named(new QLineEdit(form), name);
    // 0 leaves Qt's own limit in place; passing it on would make a box that takes no text.
    if (maxLength > 0)
        result->setMaxLength(maxLength);
    Place(result, left, top, width, 315);
    return result;
}

// The last two characters of "00" and the number: month, day, hour, minute, second.
QString twoDigits(int value)
{
    // 7 gives "007" and so "07"; 12 gives "0012" and so "12".
    return RightText(QStringLiteral("00") + QString::number(value), 2);
}

// A date or time part: digits only, blanks around allowed.
bool digitsOnly(const QString &text, int &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t) {
        // isDigit also accepts the digits of other scripts, so characters above 127 are refused as
        // well. A sign fails too: "-5" is no month.
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    bool ok = false;
    // A row of digits can still be too large for an int; toInt then reports failure and the part
    // counts as bad.
    value = t.toInt(&ok);
    return ok;
}

QString priceText(const QVariant &value)
{
    // A price that was not stored shows as "0.00", one of 12.5 as "12.50".
    return QString::number(value.isNull() ? 0.0 : value.toDouble(), 'f', 2);
}

} // namespace

namespace {

// The whole-number columns hold 32-bit values; a number beyond them is refused as the box's
// bad number rather than overflowing.
bool fitsWhole(const QString &text, double factor)
{
    // factor is what the save multiplies by, so a delay of 2.5 is tested as 25. Both limits are
    // themselves refused, which leaves qRound room: 2147483646.7 passes and rounds to 2147483647,
    // the largest 32-bit value.
    const double value = Val(text) * factor;
    return IsNumericText(text) && value > -2147483648.0 && value < 2147483647.0;
}

} // namespace

frmPhotoDetails::frmPhotoDetails(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPhotoDetails"));
    setWindowTitle(QStringLiteral("Photo/Movie Details"));
    resize(twipsToPixels(QSize(8400, 7440)));

    label(this, QStringLiteral("Date Taken"), "Label1", 120, 150, 1200);
    m_txtYear = box(this, "txtYear", 4, 1440, 120, 660);
    label(this, QStringLiteral("year"), "Label2", 1440, 450, 660);
    m_txtMonth = box(this, "txtMonth", 2, 2160, 120, 420);
    label(this, QStringLiteral("mm"), "Label3", 2160, 450, 420);
    m_txtDay = box(this, "txtDay", 2, 2640, 120, 420);
    label(this, QStringLiteral("dd"), "Label4", 2640, 450, 420);
    m_txtHour = box(this, "txtHour", 2, 3360, 120, 420);
    label(this, QStringLiteral("hh"), "Label5", 3360, 450, 420);
    m_txtMinute = box(this, "txtMinute", 2, 3840, 120, 420);
    label(this, QStringLiteral("mm"), "Label6", 3840, 450, 420);
    m_txtSecond = box(this, "txtSecond", 2, 4320, 120, 420);
    label(this, QStringLiteral("ss"), "Label7", 4320, 450, 420);

    label(this, QStringLiteral("Sequence No."), "Label8", 120, 810, 1300);
    m_txtSeqNo = box(this, "txtSeqNo", 0, 1440, 780, 900);
    label(this, QStringLiteral("Slideshow Delay in Sec"), "Label9", 2460, 810, 2400);
    m_txtSpeed = box(this, "txtSpeed", 3, 4860, 780, 600);

    QLabel *lblUprice = label(this, QStringLiteral("Unit Price"), "lblUprice", 5400, 150, 1200);
    m_txtUPrice = box(this, "txtUPrice", 0, 6600, 120, 1500);
    QLabel *lblSPrice = label(this, QStringLiteral("Sales Price"), "lblSPrice", 5400, 510, 1200);
    m_txtSPrice = box(this, "txtSPrice", 0, 6600, 480, 1500);

    auto *cmdMusic = Named(new QPushButton(QStringLiteral("Change Background Msuic File"), this), "cmdMusic");
    Place(cmdMusic, 120, 1200, 3600, 375);
    m_txtMusic = box(this, "txtMusic", 0, 120, 1620, 8100);

    label(this, QStringLiteral("Notes:"), "Label10", 120, 2040, 1000);
    m_tbToolBar = Named(new QToolBar(this), "tbToolBar");
    Place(m_tbToolBar, 1200, 1980, 7020, 390);
    const QStringList keys{QStringLiteral("Font"),       QStringLiteral("Bold"),   QStringLiteral("Italic"),
                           QStringLiteral("Underline"),  QStringLiteral("Align Left"), QStringLiteral("Center"),
                           QStringLiteral("Align Right")};
    // One string serves as caption, object name and command. The lookups of Bold, Italic and
    // Underline below and the tests in tbToolBar_ButtonClick use the same words, so a changed key
    // must be changed there too.
    for (const QString &key : keys) {
        QAction *action = m_tbToolBar->addAction(key);
        action->setObjectName(key);
        action->setToolTip(PlainToolTip(key));
        connect(action, &QAction::triggered, this,
                [this, key] { RunGuarded(this, [this, key] { tbToolBar_ButtonClick(key); }); });
    }
    m_bold = m_tbToolBar->findChild<QAction *>(QStringLiteral("Bold"));
    m_italic = m_tbToolBar->findChild<QAction *>(QStringLiteral("Italic"));
    m_underline = m_tbToolBar->findChild<QAction *>(QStringLiteral("Underline"));
    for (QAction *action : {m_bold, m_italic, m_underline})
        action->setCheckable(true);
    QFont boldFont = font();
    boldFont.setBold(true);
    m_bold->setFont(boldFont);
    QFont italicFont = font();
    italicFont.setItalic(true);
    m_italic->setFont(italicFont);
    QFont underlineFont = font();
    underlineFont.setUnderline(true);
    m_underline->setFont(underlineFont);
    // The bar's buttons are Tab stops, between the music file and the notes: the notes can be
    // formatted from the keyboard (the notes box also takes Ctrl+B, Ctrl+I and Ctrl+U).
    for (QAction *action : m_tbToolBar->actions())
        if (QWidget *button = m_tbToolBar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);

    m_txtNotes = Named(new OwnTextEdit(this), "txtNotes");
    m_txtNotes->setTabChangesFocus(true); // Tab goes on to the buttons below
    Place(m_txtNotes, 120, 2400, 8100, 2520);
    // followSelection uses the three checkable actions, so these connections must come after the
    // tool bar is built. Both signals are needed: a moved selection and a format changed in place
    // can each alter what the buttons have to show.
    connect(m_txtNotes, &QTextEdit::currentCharFormatChanged, this, [this] { followSelection(); });
    connect(m_txtNotes, &QTextEdit::selectionChanged, this, [this] { followSelection(); });

    QLabel *lblSize = label(this, QStringLiteral("Size"), "lblSize", 120, 5040, 2600);
    QLabel *lblColor = label(this, QStringLiteral("Color"), "lblColor", 2880, 5040, 2600);
    QLabel *lblWeight = label(this, QStringLiteral("Weight"), "lblWeight", 5640, 5040, 2580);
    m_txtSize = Named(new QPlainTextEdit(this), "txtSize");
    Place(m_txtSize, 120, 5310, 2640, 1200);
    m_txtColor = Named(new QPlainTextEdit(this), "txtColor");
    Place(m_txtColor, 2880, 5310, 2640, 1200);
    m_txtWeight = Named(new QPlainTextEdit(this), "txtWeight");
    Place(m_txtWeight, 5640, 5310, 2580, 1200);

    auto *cmdRecord = Named(new QPushButton(QStringLiteral("Record a Voice Message"), this), "cmdRecord");
    Place(cmdRecord, 120, 6720, 2640, 420);
    auto *cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "cmdHelp");
    Place(cmdHelp, 3480, 6720, 1440, 420);
    auto *cmdCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCancel");
    Place(cmdCancel, 5100, 6720, 1440, 420);
    auto *cmdOK = Named(new QPushButton(QStringLiteral("&OK"), this), "cmdOK");
    // Enter in a one-line box presses OK; in the notes and style boxes it starts a new line.
    cmdOK->setDefault(true);
    Place(cmdOK, 6780, 6720, 1440, 420);

    connect(cmdMusic, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdMusic_Click(); }); });
    connect(cmdRecord, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdRecord_Click(); }); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SavePhotoDetails(); }); });

    // Load.
    DialogOpen = true;
    // The row is remembered in two ways: the bookmark leads back to it, and the PhotoID proves
    // that the bookmark still means the same photo. m_pinned is set last, so an error on the way
    // leaves no half-made pin in use.
    try {
        // No recordset, or one standing before the first or after the last row, means that there
        // is no photo to edit; pinPhoto then refuses.
        if (PageRows().RsPhoto && !PageRows().RsPhoto->eof() && !PageRows().RsPhoto->bof()) {
            m_photoRow = PageRows().RsPhoto->bookmark();
            m_photoID = PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt();
            m_pinned = true;
        }
    } catch (const DbError &) {
        m_pinned = false;
    }
    // Centred over the photo window: with that 1000 pixels wide and the dialog 560, the left edge
    // lies 220 inside it. The dialog must have its size by now.
    if (PhotoForm)
        move(PhotoForm->mapToGlobal(QPoint((PhotoForm->width() - width()) / 2, (PhotoForm->height() - height()) / 2)));
    m_firstActivation = true;
    // The price and style boxes are hidden but still made, because LoadPhotoDetails and
    // SavePhotoDetails go on using the style boxes outside the sales mode.
    if (!SalesMode) {
        for (QWidget *w : std::initializer_list<QWidget *>{lblSPrice, lblUprice, m_txtSPrice, m_txtUPrice, m_txtSize,
                                                           m_txtColor, m_txtWeight, lblSize, lblColor, lblWeight})
            w->hide();
    }
    m_txtSize->clear();
    m_txtColor->clear();
    m_txtWeight->clear();
    // Called at each activation; m_firstActivation keeps the later calls from writing over what
    // the user has typed.
    OnFormActivate(this, [this] { RunGuarded(this, [this] { LoadPhotoDetails(); }); });
}

// Moves the page's shared recordset back to the row the dialog was opened on. The error text
// starts as a refusal and is emptied only when the PhotoID matches, so a missing pin, a failed
// move and a row that now holds another photo end alike: the user is told, and the caller must
// stop.
bool frmPhotoDetails::pinPhoto()
{
    QString error = QStringLiteral("no photo is selected");
    try {
        if (m_pinned && PageRows().RsPhoto) {
            PageRows().RsPhoto->setBookmark(m_photoRow);
            error = PageRows().RsPhoto->field(QStringLiteral("PhotoID")).toInt() == m_photoID
                ? QString()
                : QStringLiteral("its row has changed meanwhile");
        }
    } catch (const DbError &e) {
        error = e.description();
    }
    if (error.isEmpty())
        return true;
    ShowMsg(QStringLiteral("The photo's details cannot be reached now (%1); nothing was changed.").arg(error), MsgOkOnly,
            this);
    return false;
}

frmPhotoDetails::~frmPhotoDetails()
{
    Form_Unload();
    // The modal runtime puts back the flag it found, which this form's own Load had set.
    DialogOpen = false;
}

void frmPhotoDetails::LoadPhotoDetails()
{
    // The form takes the focus: its control the focus last stood on keeps it (when the form
    // comes back from a dialog of its own, the application gives it back only after this),
    // else the first control has it, where the user sees it (the form itself shows no focus,
    // and Tab never comes back to it).
    const QWidget *last = focusWidget();
    if (!last || last == this)
        focusNextChild();
    if (!m_firstActivation)
        return;
    // Cleared before pinPhoto, whose message box hands the activation back when it closes; with
    // the flag still set, that would start the load again.
    m_firstActivation = false;
    if (!pinPhoto())
        return;
    Recordset &row = *PageRows().RsPhoto;
    setWindowTitle(PlainTitle(QStringLiteral("Photo/Movie Details") + QStringLiteral(" for ")
                              + ShownName(row.field(QStringLiteral("PicName")).toString())));
    const QDate date = row.field(QStringLiteral("PicDate")).toDate();
    // Without a stored date the three boxes stay empty, and SavePhotoDetails asks for a date
    // before it writes.
    if (date.isValid()) {
        m_txtYear->setText(date.toString(QStringLiteral("yyyy")));
        m_txtMonth->setText(twoDigits(date.month()));
        m_txtDay->setText(twoDigits(date.day()));
    }
    const QVariant timeValue = row.field(QStringLiteral("PicTime"));
    const QTime time = timeValue.toTime();
    // Midnight is a valid time and shows as 00, 00 and 00; a missing or unreadable time leaves the
    // boxes empty.
    if (!timeValue.isNull() && time.isValid()) {
        m_txtHour->setText(twoDigits(time.hour()));
        m_txtMinute->setText(twoDigits(time.minute()));
        m_txtSecond->setText(twoDigits(time.second()));
    }
    const qint32 seqNo = row.field(QStringLiteral("SeqNo")).toInt();
    // 0 stands for no number: it shows as an empty box, and an empty box is saved as 0.
    m_txtSeqNo->setText(seqNo == 0 ? QString() : QString::number(seqNo));
    if (SalesMode) {
        m_txtUPrice->setText(priceText(row.field(QStringLiteral("UnitPrice"))));
        m_txtSPrice->setText(priceText(row.field(QStringLiteral("SalesPrice"))));
    }
    // The delay is stored in tenths of a second: 25 shows as 2.5, and the save turns 2.5 back into
    // 25. Null and 0 both show as an empty box.
    const QVariant speed = row.field(QStringLiteral("Playspeed"));
    m_txtSpeed->setText(speed.isNull() || speed.toDouble() == 0 ? QString() : QString::number(speed.toDouble() / 10));
    m_txtMusic->setText(row.field(QStringLiteral("BGMusicFile")).toString());
    // A note too long to show whole shows its start, cannot be edited here and is kept as stored.
    m_notesWhole = OwnRichText::showNote(m_txtNotes, row.field(QStringLiteral("PicDesc")).toString());
    m_txtNotes->setReadOnly(!m_notesWhole);
    m_tbToolBar->setEnabled(m_notesWhole);

    qint16 err = 0;
    QString message;
    RecordsetPtr styles;
    OpenProductStyle(err, row.field(QStringLiteral("PhotoID")).toInt(), styles, message);
    if (err != 0 || !styles)
        return;
    QString lines[3];
    for (; !styles->eof(); styles->moveNext()) {
        const int styleID = styles->field(QStringLiteral("StyleID")).toInt();
        // StyleID 1, 2 and 3 are size, colour and weight and pick lines[0] to lines[2]; the test
        // keeps other IDs from indexing outside the array. Rows of one kind are strung together,
        // one to a line, in the order they are read.
        if (styleID >= 1 && styleID <= 3)
            lines[styleID - 1] += styles->field(QStringLiteral("StyleDS")).toString() + QLatin1Char('\n');
    }
    styles->close();
    m_txtSize->setPlainText(lines[0]);
    m_txtColor->setPlainText(lines[1]);
    m_txtWeight->setPlainText(lines[2]);
}

// ---- notes toolbar -------------------------------------------------------------------------

void frmPhotoDetails::tbToolBar_ButtonClick(const QString &key)
{
    if (key == QLatin1String("Bold")) {
        m_txtNotes->toggleBold();
    } else if (key == QLatin1String("Italic")) {
        m_txtNotes->toggleItalic();
    } else if (key == QLatin1String("Underline")) {
        m_txtNotes->toggleUnderline();
    } else if (key == QLatin1String("Align Left")) {
        // AlignAbsolute keeps left on the left side in right-to-left paragraphs too, where Qt
        // would otherwise mirror it. Align Right needs it for the same reason.
        m_txtNotes->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    } else if (key == QLatin1String("Center")) {
        m_txtNotes->setAlignment(Qt::AlignHCenter);
    } else if (key == QLatin1String("Align Right")) {
        m_txtNotes->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    } else if (key == QLatin1String("Font")) {
        fontDialog();
    }
    // A click flips a checkable action by itself, whatever became of the text, so the states are
    // read back from the notes. This also covers the Font button, whose choice can change all
    // three.
    followSelection();
}

// The pressed states show the selection's own.
void frmPhotoDetails::followSelection()
{
    // setChecked does not raise triggered, so bringing the buttons in step does not run
    // tbToolBar_ButtonClick again.
    m_bold->setChecked(m_txtNotes->boldOn());
    m_italic->setChecked(m_txtNotes->italicOn());
    m_underline->setChecked(m_txtNotes->underlineOn());
}

void frmPhotoDetails::fontDialog()
{
    QFont start = m_txtNotes->currentFont();
    // The answer is 1 with the chosen font, or 0 with an empty value when the dialog was
    // cancelled, so the answer must be tested before the value is used.
    const ModalValue result = ModalSeam::runForValue(
        {QStringLiteral("font"), QStringLiteral("Font"), QString(), 0, nullptr, start}, [&]() {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, start, this, QStringLiteral("Font"));
            return ok ? ModalValue{1, chosen} : ModalValue{0, QVariant()};
        });
    // Closed without choosing: the selection stays as it was.
    if (result.answer == 0)
        return;
    const QFont chosen = result.value.value<QFont>();
    // Only the properties set here are merged into the text, so others, such as its colour, stay.
    // A font without a family name or a point size (Qt gives -1 when the size is in pixels) leaves
    // that property as it was.
    QTextCharFormat format;
    if (!chosen.family().isEmpty())
        format.setFontFamilies({chosen.family()});
    if (chosen.pointSizeF() > 0)
        format.setFontPointSize(chosen.pointSizeF());
    // The weight is reduced to two steps, matching the on and off of the Bold button: a light font
    // becomes normal.
    format.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen.italic());
    format.setFontUnderline(chosen.underline());
    format.setFontStrikeOut(chosen.strikeOut());
    m_txtNotes->mergeCurrentCharFormat(format);
}

// ---- buttons -------------------------------------------------------------------------------

void frmPhotoDetails::cmdMusic_Click()
{
    const QString musicDir = PathRules::join(AlbumDir, QStringLiteral("MUSIC"));
    const QString title = QStringLiteral("The background music file must be in ") + musicDir;
    const ModalValue result = ModalSeam::runForValue(
        {QStringLiteral("QFileDialog"), title, musicDir, 0, nullptr, QString()}, [&]() {
            const QString chosen = QFileDialog::getOpenFileName(this, title, musicDir);
            return chosen.isEmpty() ? ModalValue{0, QVariant()} : ModalValue{1, chosen};
        });
    const QString chosen = result.answer == 0 ? QString() : result.value.toString();
    if (chosen.trimmed().isEmpty())
        return;
    m_txtMusic->setFocus();
    const QString caption = QCoreApplication::applicationName();
    // Measured on the full path, before the album folder is cut off: 255 characters pass, 256 do
    // not.
    if (chosen.size() >= 256) {
        SystemMsgBox(QStringLiteral("The music file length is too long ..."), caption, 1, this);
        return;
    }
    // The kind is judged by the extension alone; the file is not opened here.
    if (!IsSoundFile(FileExtOf(chosen))) {
        SystemMsgBox(QStringLiteral("The file selected is not a music file ..."), caption, 1, this);
        return;
    }
    // A file inside the album folder is kept relative to it.
    const QString inside = PathRules::withTrailingSep(AlbumDir);
    // With the album in D:/Album/, the file D:/Album/MUSIC/a.mp3 becomes MUSIC/a.mp3. The
    // separator at the end of inside keeps D:/Album2/a.mp3 from matching. A file elsewhere keeps
    // its full path.
    m_txtMusic->setText(chosen.startsWith(inside, Qt::CaseInsensitive) ? chosen.mid(inside.size()) : chosen);
}

void frmPhotoDetails::cmdRecord_Click()
{
    WindowHooks::openRecorder(true);
}

void frmPhotoDetails::cmdHelp_Click()
{
    HelpTopicNo = 505;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// The checks stop at the first bad box, with a message and the focus on it, and nothing is written
// until they have passed. Then pinPhoto finds the row, the values are gathered as pairs of column
// and value, and one of two ways of writing takes them.
void frmPhotoDetails::SavePhotoDetails()
{
    const auto refuse = [this](const QString &text, QWidget *focus) {
        ShowMsg(text, MsgOkOnly, this);
        focus->setFocus();
    };
    // Trimmed first, so that a box holding only blanks counts as empty and not as a bad number.
    m_txtSeqNo->setText(m_txtSeqNo->text().trimmed());
    m_txtSpeed->setText(m_txtSpeed->text().trimmed());
    const QString speed = m_txtSpeed->text();
    const QString seqNo = m_txtSeqNo->text();
    // The factor 10 is the one used for storing, so the range is tested on the tenths that will be
    // written.
    if (!speed.isEmpty() && !fitsWhole(speed, 10))
        return refuse(QStringLiteral("Slideshow delay is not numeric, please re-enter ..."), m_txtSpeed);
    if (!seqNo.isEmpty() && !fitsWhole(seqNo, 1))
        return refuse(QStringLiteral("Image Sequence No. is not numeric, please re-enter ..."), m_txtSeqNo);
    int year = 0, month = 0, day = 0;
    // QDate is built only when the three parts are numbers. A year below 100 is refused, so "24"
    // is not stored as the year 24, and QDate itself turns away dates such as 30 February.
    const QDate date = digitsOnly(m_txtYear->text(), year) && digitsOnly(m_txtMonth->text(), month)
                               && digitsOnly(m_txtDay->text(), day) && year >= 100
                           ? QDate(year, month, day)
                           : QDate();
    if (!date.isValid())
        return refuse(QStringLiteral("Invalid date (YYYY MM DD), please re-enter ..."), m_txtYear);
    int hour = 0, minute = 0, second = 0;
    // The three parts are all required, so an empty box is refused; QTime turns away values such
    // as 24:00:00 or 12:60:00.
    const QTime time = digitsOnly(m_txtHour->text(), hour) && digitsOnly(m_txtMinute->text(), minute)
                               && digitsOnly(m_txtSecond->text(), second)
                           ? QTime(hour, minute, second)
                           : QTime();
    if (!time.isValid())
        return refuse(QStringLiteral("Invalid time (hh:mm:ss), please re-enter ..."), m_txtHour);
    // An empty price passes; text that is not a number is refused. Outside the sales mode the
    // boxes are hidden, so they are neither checked nor written.
    if (SalesMode) {
        if (!m_txtUPrice->text().trimmed().isEmpty() && !IsNumericText(m_txtUPrice->text()))
            return refuse(QStringLiteral("Invalid Unit Price, please re-enter ..."), m_txtUPrice);
        if (!m_txtSPrice->text().trimmed().isEmpty() && !IsNumericText(m_txtSPrice->text()))
            return refuse(QStringLiteral("Invalid Sales Price, please re-enter ..."), m_txtSPrice);
    }

    // The photo the dialog was opened for, wherever the page has gone meanwhile.
    if (!pinPhoto())
        return;
    // Read only after pinPhoto has moved the recordset; before that, the row could be whichever
    // one the page had gone to.
    Recordset &row = *PageRows().RsPhoto;
    const qint32 photoID = row.field(QStringLiteral("PhotoID")).toInt();
    QList<std::pair<QString, QVariant>> columns;
    // A note shown only in part stays out of the list, or the shortened text would replace the
    // whole one. Notes of nothing but blanks become an empty string, since toHtml returns markup
    // even for an empty document.
    if (m_notesWhole)
        columns.append({QStringLiteral("PicDesc"),
                        m_txtNotes->toPlainText().trimmed().isEmpty() ? QString() : ComposedText(m_txtNotes->toHtml())});
    columns.append({QStringLiteral("SeqNo"), seqNo.isEmpty() ? 0 : qRound(Val(seqNo))});
    // 2.5 becomes 25. An empty box or "0" becomes null, which the next load shows as an empty box
    // again.
    columns.append({QStringLiteral("Playspeed"),
                    speed.isEmpty() || speed == QLatin1String("0") ? QVariant() : QVariant(qRound(Val(speed) * 10))});
    columns.append({QStringLiteral("BGMusicFile"), m_txtMusic->text().isEmpty() ? QVariant() : QVariant(m_txtMusic->text())});
    columns.append({QStringLiteral("PicDate"), date});
    columns.append({QStringLiteral("PicTime"), time});
    if (SalesMode) {
        columns.append({QStringLiteral("UnitPrice"), Val(m_txtUPrice->text())});
        columns.append({QStringLiteral("SalesPrice"), Val(m_txtSPrice->text())});
    }
    const QString picName = row.field(QStringLiteral("PicName")).toString();
    if (AlbumView.ReadOnlyDB) {
        // A read-only album: the write is refused at once, on the window's thread.
        const StepResult written = SavePhotoDetailsRow(row, columns, picName);
        if (!written) {
            ShowMsg(written.text(), MsgOkOnly, this);
            return;
        }
        qint16 err = 0;
        QString message;
        SaveProductStyle(err, photoID, m_txtSize->toPlainText(), m_txtColor->toPlainText(),
                         m_txtWeight->toPlainText(), message);
        saved();
        return;
    }
    // Written off the window's thread, where it may wait for the album check's verdict; the
    // dialog stands disabled meanwhile. A failed write keeps the row as it was and the dialog
    // open, so nothing typed is lost.
    PhotoDetailsChange change;
    // The texts are copied out of the boxes here because Qt widgets may be used only on the
    // window's thread. The photo goes by its ID and not by the shared recordset, which the page
    // can move meanwhile.
    change.photoID = photoID;
    change.picName = picName;
    change.columns = columns;
    change.styles = true;
    change.sizeText = m_txtSize->toPlainText();
    change.colourText = m_txtColor->toPlainText();
    change.weightText = m_txtWeight->toPlainText();
    // Set before the change is sent, so that the dialog cannot be closed between the sending and
    // the answer; saveTold clears it.
    m_saving = true;
    setEnabled(false);
    const bool sent = SavePhotoDetailsAside(this, std::move(change), [this](StepResult outcome) {
        RunGuarded(this, [this, &outcome] { saveTold(outcome); });
    });
    // When the change is not taken, saveTold is called directly with a failure: besides telling
    // the user, it enables the dialog again.
    if (!sent)
        saveTold(StepResult::failure(
            QStringLiteral("The details of the photo '%1' were not saved.").arg(picName),
            QStringLiteral("the album is closing")));
}

// m_saving must be cleared before saved() is reached, because accept() ends in done(), which
// refuses while it is set. The dialog must be enabled before the notes can take the focus. After a
// failure it stays open with its boxes as typed.
void frmPhotoDetails::saveTold(const StepResult &outcome)
{
    m_saving = false;
    setEnabled(true);
    if (!outcome) {
        ShowMsg(outcome.text(), MsgOkOnly, this);
        m_txtNotes->setFocus();
        return;
    }
    saved();
}

// Common end of both ways of saving. The page command is set before the redisplay is posted, so it
// is in place when that is handled; accept() comes last because it unloads the form.
void frmPhotoDetails::saved()
{
    FormMode = DmNormal;
    AlbumView.Pos.PageCmd = PageRedisplay;
    PostViewerCommand(VcRedisplayCell);
    accept();
}

// ---- unload --------------------------------------------------------------------------------

void frmPhotoDetails::done(int result)
{
    // Nothing closes the dialog while its save is under way.
    if (m_saving)
        return;
    // Comes before the base class hides the dialog, so DialogOpen is already false for whatever
    // answers its finished signal.
    Form_Unload();
    QDialog::done(result);
}

// Cancel and Esc come this way; during a save they stop here, before the base class is reached.
void frmPhotoDetails::reject()
{
    if (m_saving)
        return;
    QDialog::reject();
}

void frmPhotoDetails::closeEvent(QCloseEvent *event)
{
    if (m_saving) {
        // Without this the event would stay accepted and the window would close during the save.
        event->ignore();
        return;
    }
    Form_Unload();
    QDialog::closeEvent(event);
}

// QDialog's closeEvent rejects a dialog that is still visible, which leads here again through
// done(), and the destructor calls in as well. m_unloaded makes those later calls do nothing.
void frmPhotoDetails::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    DialogOpen = false;
}
