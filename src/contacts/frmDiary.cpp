/*
 * Shows a month as a grid of days beside the diary entry of the selected day, or in its place a
 * tree of that day's photos and movies with a preview. Moves to another day go through ShowMonth,
 * which stores a changed entry by SaveDiary, repaints the grid and loads the new entry. Between
 * these calls m_shownDate, m_diaryFound and m_diaryChanged describe the text in the box. A double
 * click fills the tree, whose node tags lead tvTree_NodeClick and ShowDiaryPic to the file.
 * Form_Unload releases the recordsets once, whichever way the window goes.
 */
#include "contacts/frmDiary.h"
#include "data/AlbumPageModel.h"

#include "platform/base/ComposedText.h"
#include "contacts/ContactPicture.h"
#include "contacts/DiaryCalendar.h"
#include "contacts/frmAddress.h"
#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "runtime/AlbumTreeState.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "data/Navigator.h"
#include "runtime/PhotoSlot.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/OwnRichText.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "viewer/CellDisplay.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// Cells are numbered from 1, seven to a row. The longest case is a month of 31 days that begins in
// the seventh column: its last day falls in cell 7 + 30 = 37.
constexpr int CellCount = 37;

// The picture of the previous or next month's box: a small arrow.
QPixmap arrowPicture(bool next)
{
    // The points below are fractions of the picture's size, so the arrow keeps its shape at any
    // screen resolution. At 24 by 22 pixels the tip of the next arrow lies at 18, 11.
    QPixmap picture(twipsToPixels(QSize(360, 330)));
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 0, 160));
    painter.setPen(Qt::NoPen);
    const qreal w = picture.width();
    const qreal h = picture.height();
    QPolygonF arrow;
    if (next)
        arrow << QPointF(w * 0.3, h * 0.2) << QPointF(w * 0.75, h * 0.5) << QPointF(w * 0.3, h * 0.8);
    else
        arrow << QPointF(w * 0.7, h * 0.2) << QPointF(w * 0.25, h * 0.5) << QPointF(w * 0.7, h * 0.8);
    painter.drawPolygon(arrow);
    return picture;
}

// The plain text of a stored entry (Qt rich text; a plain text reads as itself).
QString plainTextOf(const QString &stored)
{
    // Going through a document removes the markup, so ShowMonth can tell an entry with words from
    // one that holds only empty paragraphs.
    OwnTextDocument document;
    document.setHtml(stored);
    return document.toPlainText();
}

// The underline is more than looks: Cday_DblClick reads it back from the cell's font as the sign
// that the day has pictures.
void setCellFont(QLabel *cell, int pointSize, bool underline)
{
    QFont font = cell->font();
    font.setPointSize(pointSize);
    font.setUnderline(underline);
    cell->setFont(font);
}

} // namespace

// ---- the day cell -------------------------------------------------------------------------

void DayCell::mousePressEvent(QMouseEvent *event)
{
    // The click is reported on the press, not on the release, so the first press of a double click
    // already selects the day.
    if (event->button() == Qt::LeftButton)
        emit Click();
    QLabel::mousePressEvent(event);
}

void DayCell::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The selected day shows where the keys are, with the dotted frame a focused button shows.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(foregroundRole()), 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size.
    // Taking off 4 there and 3 at the left and top therefore leaves the same gap of 3 pixels on
    // all sides.
    painter.drawRect(rect().adjusted(3, 3, -4, -4));
}

void DayCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Not passed on: the base class would replay it as a press, whose click shows the entry
    // again in place of the day's tree.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit DblClick();
        return;
    }
    QLabel::mouseDoubleClickEvent(event);
}

// ---- load and unload ----------------------------------------------------------------------

std::function<QDateTime()> frmDiary::Clock = [] { return QDateTime::currentDateTime(); };

frmDiary::frmDiary(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDiary"));
    setWindowTitle(QStringLiteral("Calendar and Diary"));
    // The window deletes itself some time after closing. Until then it is still among the widgets,
    // which is why instance() also looks at m_unloaded.
    setAttribute(Qt::WA_DeleteOnClose);
    buildControls();
    setFixedSize(twipsToPixels(QSize(WidthTwips, HeightTwips)));
    // ShowMonth gives this colour back to each day before marking it, and SelectedDayColor
    // receives it for comparison with the cell's own colour.
    m_windowBack = colorToBgr(palette().color(QPalette::Window));

    // Load.
    DialogOpen = true;
    if (MainForm) {
        const QSize mainTwips(pixelsToTwips(MainForm->width()), pixelsToTwips(MainForm->height()));
        const QPoint at = DiaryPlacement(FormLeftTopTwips(PhotoForm), mainTwips, QSize(WidthTwips, HeightTwips));
        move(MainForm->frameGeometry().topLeft() + twipsToPixels(at));
    }
    qint16 ErrNo = 0;
    QString ErrMsg;
    // The photo table is opened only if the diary table could be. A failure is told but does not
    // stop the window, so the methods that use the two recordsets test them first.
    OpenTable(ErrNo, QStringLiteral("Diary"), QStringLiteral("Diary"), m_diaryRs, ErrMsg);
    if (ErrNo == 0)
        OpenTable(ErrNo, QStringLiteral("Photo"), QString(), m_dayPhotoRs, ErrMsg);
    if (ErrNo != 0)
        ShowMsg(ErrMsg, MsgOkOnly, this);
    m_diaryChanged = false;
    m_todayDate = clockDate();
    m_shownDate = m_todayDate;
    const int year = m_todayDate.year();
    {
        // The list runs from 200 years back to 50 years ahead, which puts the current year at
        // index 200: in 2024 it goes from 1824 to 2074. Signals are held back, or selecting the
        // year would run cobYear_Click before a month is shown.
        const QSignalBlocker block(m_cobYear);
        for (int y = year - 200; y <= year + 50; ++y)
            m_cobYear->addItem(QString::number(y));
        m_cobYear->setCurrentIndex(200);
    }
    // An album opened read-only keeps no entry.
    m_rtfDiary->setReadOnly(AlbumView.ReadOnlyDB);
    // This first display also loads today's entry and starts the minute timer. The changed flag
    // was cleared above, so ShowMonth does not try to store the still empty box.
    RunGuarded(this, [this] { CommandToday_Click(); });
    setWinDiaryEnabled(true);
    PageModel().handOver(QString());
}

// Serves a window destroyed without being closed, for example together with its owner. After a
// normal close the call returns at once.
frmDiary::~frmDiary()
{
    Form_Unload();
}

frmDiary *frmDiary::instance(QWidget *owner)
{
    // A diary that has closed and waits for its deletion is no longer the one.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *loaded = qobject_cast<frmDiary *>(widget);
        if (loaded && !loaded->m_unloaded)
            return loaded;
    }
    return new frmDiary(owner);
}

void frmDiary::buildControls()
{
    m_frame1 = Named(new QFrame(this), QStringLiteral("Frame1"));
    m_frame1->setFrameShape(QFrame::NoFrame);
    Place(m_frame1, 0, 0, 4500, HeightTwips);

    m_picPrevM = Named(new PlainLabel(m_frame1), QStringLiteral("picPrevM"));
    m_picPrevM->setPixmap(arrowPicture(false));
    m_picPrevM->setCursor(Qt::PointingHandCursor);
    Place(m_picPrevM, 120, 120, 360, 330);
    m_lblDate = Named(new PlainLabel(m_frame1), QStringLiteral("lblDate"));
    m_lblDate->setAlignment(Qt::AlignCenter);
    QFont dateFont = m_lblDate->font();
    dateFont.setBold(true);
    m_lblDate->setFont(dateFont);
    Place(m_lblDate, 540, 120, 3360, 330);
    m_picNextM = Named(new PlainLabel(m_frame1), QStringLiteral("picNextM"));
    m_picNextM->setPixmap(arrowPicture(true));
    m_picNextM->setCursor(Qt::PointingHandCursor);
    Place(m_picNextM, 3960, 120, 360, 330);
    // The month arrows are reached by Tab like buttons, and Space or Enter turns the month.
    for (QLabel *arrow : {m_picPrevM, m_picNextM}) {
        // Labels have no click signal and take no keys of their own, so eventFilter does the work
        // of a button for them.
        arrow->installEventFilter(this);
        arrow->setFocusPolicy(Qt::StrongFocus);
        arrow->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted palette(window-text); }"));
    }
    m_picPrevM->setAccessibleName(QStringLiteral("Previous month"));
    m_picNextM->setAccessibleName(QStringLiteral("Next month"));

    const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int i = 0; i < 7; ++i) {
        auto *heading = Named(new PlainLabel(QLatin1String(days[i]), m_frame1), ArrayMemberName(QStringLiteral("Label1"), i));
        heading->setAlignment(Qt::AlignCenter);
        Place(heading, 120 + i * 600, 540, 570, 270);
    }
    for (int cell = 1; cell <= CellCount; ++cell) {
        auto *day = Named(new DayCell(m_frame1), ArrayMemberName(QStringLiteral("Cday"), cell));
        day->setAlignment(Qt::AlignCenter);
        day->setLineWidth(1);
        const int k = cell - 1;
        // Cell 10 has k = 9, so column 2 and row 1: left 120 + 2 * 600 = 1320, top 840 + 540 =
        // 1380. The steps are 30 twips wider and higher than the cells, which leaves the gaps
        // between the days.
        Place(day, 120 + (k % 7) * 600, 840 + (k / 7) * 540, 570, 510);
        connect(day, &DayCell::Click, this, Guarded(this, [this, cell] { Cday_Click(cell); }));
        connect(day, &DayCell::DblClick, this, Guarded(this, [this, cell] { Cday_DblClick(cell); }));
        // The grid is one stop of the Tab order, the selected day's cell (ShowMonth).
        day->setFocusPolicy(Qt::NoFocus);
        day->installEventFilter(this);
        m_cday[cell] = day;
    }

    Place(Named(new PlainLabel(QStringLiteral("Year"), m_frame1), QStringLiteral("Label3")), 120, 4200, 600, 300);
    m_cobYear = Named(new QComboBox(m_frame1), QStringLiteral("cobYear"));
    m_cobYear->setEditable(true);
    m_cobYear->setInsertPolicy(QComboBox::NoInsert);
    m_cobYear->setMaxVisibleItems(12);
    Place(m_cobYear, 720, 4170, 1200, 330);
    // Two signals are needed: this one comes when another year of the list becomes current,
    // returnPressed when a year is typed that the list may not hold.
    connect(m_cobYear, &QComboBox::currentIndexChanged, this, Guarded(this, [this] { cobYear_Click(); }));
    connect(m_cobYear->lineEdit(), &QLineEdit::returnPressed, this, Guarded(this, [this] { cobYear_Click(); }));

    m_commandToday = Named(new QPushButton(QStringLiteral("Today"), m_frame1), QStringLiteral("CommandToday"));
    Place(m_commandToday, 120, 4650, 1290, 380);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("&Help"), m_frame1), QStringLiteral("cmdHelp"));
    Place(m_cmdHelp, 1530, 4650, 1290, 380);
    m_commandExit = Named(new QPushButton(QStringLiteral("Exit"), m_frame1), QStringLiteral("CommandExit"));
    Place(m_commandExit, 2940, 4650, 1290, 380);
    connect(m_commandToday, &QPushButton::clicked, this, Guarded(this, [this] { CommandToday_Click(); }));
    connect(m_cmdHelp, &QPushButton::clicked, this, Guarded(this, [this] { cmdHelp_Click(); }));
    connect(m_commandExit, &QPushButton::clicked, this, Guarded(this, [this] { CommandExit_Click(); }));

    auto *label5 = Named(new PlainLabel(QStringLiteral("Click 'day no.' once to display or enter diary"), m_frame1),
                         QStringLiteral("Label5"));
    Place(label5, 120, 5210, 4300, 270);

    m_rtfDiary = Named(new OwnTextEdit(this), QStringLiteral("rtfDiary"));
    m_rtfDiary->setAcceptRichText(true);
    // Tab goes on to the next control, as in every other box of the window.
    m_rtfDiary->setTabChangesFocus(true);
    Place(m_rtfDiary, 4570, 120, 5000, 4900);
    // Text set from code raises this signal as well, so whoever loads an entry must clear the flag
    // afterwards, as ShowMonth does.
    connect(m_rtfDiary, &QTextEdit::textChanged, this, [this] { m_diaryChanged = true; });

    m_tvTree = Named(new QTreeWidget(this), QStringLiteral("tvTree"));
    m_tvTree->setHeaderHidden(true);
    ShowNamesAsTheyAre(m_tvTree);
    m_tvTree->setIconSize(QSize(16, 16));
    m_tvTree->hide();
    Place(m_tvTree, 4570, 120, 5000, 2940);
    connect(m_tvTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *node) { RunGuarded(this, [this, node] { tvTree_NodeClick(node); }); });
    // Enter on a node, as a click on it.
    connect(m_tvTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *node) { RunGuarded(this, [this, node] { tvTree_NodeClick(node); }); });
    // The tag tells albums, which begin with A, from subjects, so each kind gets its own open and
    // closed picture.
    connect(m_tvTree, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *node) {
        SetNodeImage(node, NodeTag(node).startsWith(QLatin1Char('A')) ? QStringLiteral("open") : QStringLiteral("Sopen"));
    });
    connect(m_tvTree, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) {
        SetNodeImage(node, NodeTag(node).startsWith(QLatin1Char('A')) ? QStringLiteral("closed") : QStringLiteral("Sclosed"));
    });

    m_preview.build(this, TwipRect{4570, 3135, 3015, 2020}, this, [this] { cmdEnlarge_Click(); });
    m_preview.shape->hide();

    m_cmdEnlarge = Named(new QPushButton(QStringLiteral("Enlarge"), this), QStringLiteral("cmdEnlarge"));
    Place(m_cmdEnlarge, 7740, 3135, 1500, 400);
    m_cmdEnlarge->hide();
    m_cmdOpen = Named(new QPushButton(QStringLiteral("Open"), this), QStringLiteral("cmdOpen"));
    Place(m_cmdOpen, 7740, 3700, 1500, 400);
    m_cmdOpen->hide();
    connect(m_cmdEnlarge, &QPushButton::clicked, this, Guarded(this, [this] { cmdEnlarge_Click(); }));
    connect(m_cmdOpen, &QPushButton::clicked, this, Guarded(this, [this] { OpenDiaryPicture(); }));

    auto *label4 = Named(new PlainLabel(QStringLiteral("Double click 'day no.' to show photo and movie tree"), this),
                         QStringLiteral("Label4"));
    Place(label4, 4570, 5210, 5000, 270);

    // Armed with its minute at the first month display.
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 0, true);
    connect(m_timer1, &FormTimer::timeout, this, Guarded(this, [this] { Timer1_Timer(); }));
    // Escape leaves as Exit does: a changed entry is stored first.
    EscapePresses(this, m_commandExit);
}

// Can be reached from closeEvent and again from the destructor. The flag is set before anything is
// released, so the second call finds nothing to do and instance() no longer hands this window out.
void frmDiary::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_rtfDiary)
        m_rtfDiary->hide();
    setWinDiaryEnabled(false);
    if (m_timer1)
        m_timer1->setEnabled(false);
    m_preview.clear();
    qint16 ErrNo = 0;
    QString ErrMsg;
    if (m_diaryRs)
        CloseRecordset(ErrNo, m_diaryRs, ErrMsg);
    if (m_dayPhotoRs)
        CloseRecordset(ErrNo, m_dayPhotoRs, ErrMsg);
    m_diaryRs.reset();
    m_dayPhotoRs.reset();
    DialogOpen = false;
}

void frmDiary::closeEvent(QCloseEvent *event)
{
    // Leaving by the close box keeps a changed entry as Exit does; an entry that cannot be
    // stored keeps the window open with it.
    bool keep = false;
    RunGuarded(this, [this, &keep] { keep = m_diaryChanged && !SaveDiary(); });
    if (keep) {
        event->ignore();
        return;
    }
    // Unloading has to follow the storing above: it drops m_diaryRs, and without that recordset
    // SaveDiary returns true and stores nothing.
    Form_Unload();
    event->accept();
}

// Watches the two month arrows and the day cells. A left press on an arrow is used up here; one on
// a day cell passes through and reaches DayCell::mousePressEvent, which reports the click.
bool frmDiary::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && dayKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_picPrevM) {
            RunGuarded(this, [this] { picPrevM_Click(); });
            return true;
        }
        if (watched == m_picNextM) {
            RunGuarded(this, [this] { picNextM_Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key was used, false to let it go its normal way. Combinations with Ctrl or
// Alt are let through untouched, so shortcuts keep working while the focus is in the grid.
bool frmDiary::dayKey(QObject *watched, const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_picPrevM || watched == m_picNextM) {
        if (!press)
            return false;
        RunGuarded(this, [this, watched] { watched == m_picPrevM ? picPrevM_Click() : picNextM_Click(); });
        return true;
    }
    // Cell numbers begin at 1, so 0 is free to mean that the watched object is no day cell.
    int cell = 0;
    for (int i = 1; i <= CellCount; ++i) {
        if (watched == m_cday[i])
            cell = i;
    }
    if (cell == 0)
        return false;
    // In the grid the arrows move the selected day (into the next or last month at its edges),
    // Page Up and Page Down turn the month, and Enter shows the day's photos and movies as a
    // double click does.
    int days = 0;
    switch (key->key()) {
    case Qt::Key_Left:
        days = -1;
        break;
    case Qt::Key_Right:
        days = 1;
        break;
    case Qt::Key_Up:
        days = -7;
        break;
    case Qt::Key_Down:
        days = 7;
        break;
    case Qt::Key_PageUp:
        RunGuarded(this, [this] { picPrevM_Click(); });
        return true;
    case Qt::Key_PageDown:
        RunGuarded(this, [this] { picNextM_Click(); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        RunGuarded(this, [this, cell] { Cday_DblClick(cell); });
        return true;
    default:
        return false;
    }
    // The date is reckoned first and the cell from it. One day after 31 January is 1 February,
    // another month, so ShowMonth draws it; within a month that starts in cell 4, the 10th is cell
    // 4 + 10 - 1 = 13.
    RunGuarded(this, [this, days] {
        const QDate to = m_shownDate.addDays(days);
        if (to.year() == m_shownDate.year() && to.month() == m_shownDate.month())
            Cday_Click(FirstDayCell(to) + to.day() - 1);
        else
            ShowMonth(to);
    });
    return true;
}

void frmDiary::setWinDiaryEnabled(bool on)
{
    if (QAction *item = MainMenuItem(MainWindow::Item::DiaryWindow))
        item->setEnabled(on);
}

QDate frmDiary::clockDate() const
{
    return Clock().date();
}

// ---- the month ----------------------------------------------------------------------------

void frmDiary::showEntry()
{
    // tvTree_NodeClick ignores a node whose tag is already shown. The preview is emptied here, so
    // the tag must go too, or the same file could not be shown again.
    m_shownTag.clear();
    m_rtfDiary->show();
    m_tvTree->hide();
    m_preview.shape->hide();
    m_preview.clear();
    m_cmdOpen->hide();
    m_cmdEnlarge->hide();
}

// Makes date the selected day and shows its month and entry. False means that the old entry could
// not be stored; then neither the grid nor m_shownDate has changed. The day must exist in its
// month, because it is used directly to find the cell.
bool frmDiary::ShowMonth(const QDate &date)
{
    // The entry of the day shown until now is stored first; when it cannot be, the day stays.
    if (m_diaryChanged && !SaveDiary())
        return false;
    showEntry();
    // The user in the grid stays there, on the new selected day.
    const bool inGrid = qobject_cast<DayCell *>(focusWidget()) != nullptr;

    // With the first day in cell 4 and 30 days, cells 4 to 33 are used; 1 to 3 are hidden here and
    // 34 to 37 after the days are drawn.
    const int first = FirstDayCell(date);
    const int days = DaysInMonth(date.year(), date.month());
    for (int cell = 1; cell < first; ++cell)
        m_cday[cell]->hide();
    for (int cell = 1; cell <= CellCount; ++cell) {
        if (m_cday[cell]->frameShape() != QFrame::NoFrame)
            m_cday[cell]->setFrameShape(QFrame::NoFrame);
    }
    // dayHasOpenPhoto seeks by date and walks on from there, which works only while this index is
    // the current one.
    if (m_dayPhotoRs)
        m_dayPhotoRs->setIndex(QStringLiteral("PhotoDate"));

    for (int d = 1; d <= days; ++d) {
        DayCell *cell = m_cday[first + d - 1];
        const QDate day(date.year(), date.month(), d);
        // Each cell starts from plain colours, since it may have stood for a marked day of another
        // month. The marks that follow overwrite one another: pictures, then today, then an entry,
        // so today with an entry is pink and not green.
        SetBackColor(cell, m_windowBack);
        SetForeColor(cell, DiaryColors::Black);
        setCellFont(cell, 11, false);
        cell->show();
        cell->setText(QString::number(d));
        if (m_dayPhotoRs && dayHasOpenPhoto(day)) {
            setCellFont(cell, 11, true);
            SetForeColor(cell, DiaryColors::Blue);
            SetBackColor(cell, DiaryColors::LightCyan);
        }
        if (d == date.day() && date == m_todayDate)
            SetBackColor(cell, DiaryColors::DarkGreen);
        if (m_diaryRs) {
            m_diaryRs->seek(SeekOp::Eq, {day});
            // An entry without visible text does not mark its day, although its row exists.
            if (!m_diaryRs->noMatch()
                && !plainTextOf(m_diaryRs->field(QStringLiteral("DiaryText")).toString()).trimmed().isEmpty())
                SetBackColor(cell, DiaryColors::Pink);
        }
    }

    // The font is taken from the cell and only enlarged, so the underline that marks a day with
    // pictures survives the selection.
    DayCell *selected = m_cday[first + date.day() - 1];
    selected->setFrameShape(QFrame::Box);
    QFont font = selected->font();
    font.setPointSize(12);
    selected->setFont(font);
    // The selection's colour is made from the one the cell has now, so this must come after the
    // marks of the loop above.
    SetBackColor(selected, SelectedDayColor(BackColor(selected), m_windowBack));
    for (int cell = first + days; cell <= CellCount; ++cell)
        m_cday[cell]->hide();
    for (int cell = 1; cell <= CellCount; ++cell)
        m_cday[cell]->setFocusPolicy(m_cday[cell] == selected ? Qt::StrongFocus : Qt::NoFocus);
    // Whether the focus was in the grid was read before any cell was hidden, because hiding the
    // focused cell makes it lose the focus.
    if (inGrid)
        selected->setFocus(Qt::OtherFocusReason);

    const QString pattern = AlbumView.DateFormat.isEmpty() ? QStringLiteral("mmmm dd, yyyy") : AlbumView.DateFormat;
    // The C locale keeps the time in the same form on every system, such as 3:05 PM.
    m_lblDate->setText(FormatDatePattern(date, pattern) + QStringLiteral("   ")
                       + QLocale::c().toString(Clock().time(), QStringLiteral("h:mm AP")));
    // The timer is built with interval 0, which means not armed yet. The test lets the first
    // display set the minute and later ones leave the running timer alone, so turning months does
    // not restart its count.
    if (m_timer1->isEnabled() && m_timer1->interval() == 0)
        m_timer1->setInterval(60000);

    {
        // Set from code: the year box's own handler is not run.
        const QSignalBlocker blockCombo(m_cobYear);
        const QSignalBlocker blockEdit(m_cobYear->lineEdit());
        // For a year outside the list findText gives -1 and nothing is selected; setting the text
        // as well still shows that year.
        m_cobYear->setCurrentIndex(m_cobYear->findText(QString::number(date.year())));
        m_cobYear->setEditText(QString::number(date.year()));
    }
    m_shownDate = date;

    // Remembers whether the day had a row when it was loaded. SaveDiary needs this to choose
    // between changing a row and adding one.
    m_diaryFound = false;
    if (m_diaryRs) {
        m_diaryRs->seek(SeekOp::Eq, {date});
        m_diaryFound = !m_diaryRs->noMatch();
    }
    if (m_diaryFound)
        m_rtfDiary->setHtml(m_diaryRs->field(QStringLiteral("DiaryText")).toString());
    else
        m_rtfDiary->clear();
    // Must stay behind the loading, because setHtml and clear raise textChanged and so set the
    // flag. Otherwise merely looking at a day would store it on leaving.
    m_diaryChanged = false;
    return true;
}

// The month may lie just outside the year: picPrevM_Click passes 0 in January and picNextM_Click
// 13 in December. StepMonth turns number and shown date into the new date.
void frmDiary::ChangeMonth(int month)
{
    ShowMonth(StepMonth(m_shownDate, month));
}

// Brings the row of m_shownDate into line with the box: text changes the row or adds one, an empty
// box deletes the row or leaves none. True means the caller may leave the day, also when there was
// nothing to store; false means the error was shown and the text is still in the box.
bool frmDiary::SaveDiary()
{
    if (!m_diaryRs)
        return true;
    // The plain text only decides whether the entry is empty; what is stored is the rich text. A
    // box with nothing but blank lines therefore counts as empty and its row is deleted.
    const QString text = m_rtfDiary->toPlainText().trimmed();
    try {
        // The row is sought anew instead of relying on where the recordset stands. If the row
        // loaded earlier has gone in the meantime, the entry is added again.
        m_diaryRs->seek(SeekOp::Eq, {m_shownDate});
        const bool onRow = !m_diaryRs->noMatch();
        if (m_diaryFound && onRow) {
            if (text.isEmpty()) {
                m_diaryRs->deleteRow();
                m_diaryFound = false;
                m_diaryChanged = false;
                return true;
            }
            m_diaryRs->edit();
        } else {
            if (text.isEmpty()) {
                m_diaryChanged = false;
                return true;
            }
            m_diaryRs->addNew();
            m_diaryRs->setField(QStringLiteral("DiaryDate"), m_shownDate);
        }
        // Stored composed, as every text: found by a search whichever way its letters were typed.
        m_diaryRs->setField(QStringLiteral("DiaryText"), ComposedText(m_rtfDiary->toHtml()));
        m_diaryRs->update();
        m_diaryFound = true;
        // Cleared only after update() has gone through. On an error the flag stays set, so the
        // next attempt to leave the day or the window tries to store the entry again.
        m_diaryChanged = false;
    } catch (const DbError &e) {
        // Drops a change that was begun but not finished. The error may also have come before any
        // change began, so a failure of cancelUpdate itself is swallowed and the first error is
        // the one shown.
        try {
            m_diaryRs->cancelUpdate();
        } catch (const DbError &) {
        }
        ShowMsg(e.description(), MsgOkOnly, this);
        return false;
    }
    return true;
}

// ---- days, months and years ---------------------------------------------------------------

void frmDiary::Cday_Click(int cell)
{
    // Bringing the entry back comes before the comparison: a click on the day already selected
    // thus leads from its tree to its entry. The text is not loaded again then, so unsaved typing
    // is kept.
    showEntry();
    // The day's number is read from the cell's own text, as ShowMonth wrote it; year and month are
    // those on display.
    const QDate date(m_shownDate.year(), m_shownDate.month(), m_cday[cell]->text().toInt());
    if (date == m_shownDate)
        return;
    ShowMonth(date);
}

void frmDiary::CommandToday_Click()
{
    m_cmdOpen->hide();
    m_cmdEnlarge->hide();
    ShowMonth(m_todayDate);
}

void frmDiary::picPrevM_Click()
{
    ChangeMonth(m_shownDate.month() - 1);
}

void frmDiary::picNextM_Click()
{
    ChangeMonth(m_shownDate.month() + 1);
}

void frmDiary::cobYear_Click()
{
    // When YearChosen gives no date for the text in the box, the month on display stays.
    if (const std::optional<QDate> date = YearChosen(m_shownDate, m_cobYear->currentText()))
        ShowMonth(*date);
}

// Ticks each minute but acts only when the date has changed, for example past midnight. The new
// date must be set before the display, because ShowMonth compares with it to colour today, and the
// calendar then moves to that day.
void frmDiary::Timer1_Timer()
{
    const QDate today = clockDate();
    if (today == m_todayDate)
        return;
    m_todayDate = today;
    CommandToday_Click();
}

// Stores first and closes then. After a successful save the changed flag is down, so closeEvent
// does not store the entry a second time.
void frmDiary::CommandExit_Click()
{
    if (m_diaryChanged && !SaveDiary())
        return;
    m_timer1->setEnabled(false);
    close();
}

void frmDiary::cmdHelp_Click()
{
    HelpTopicNo = 902;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

// ---- the day's files ----------------------------------------------------------------------

void frmDiary::Cday_DblClick(int cell)
{
    // Only ShowMonth sets the underline, and only for days on which dayHasOpenPhoto found a file.
    // On other days neither a double click nor Enter opens the tree.
    if (!m_cday[cell]->font().underline())
        return;
    // A double-click whose first click did not come as a click of its own still chooses the day.
    if (m_cday[cell]->text().toInt() != m_shownDate.day())
        Cday_Click(cell);
    ShowDayPictures(cell);
}

// Builds album, subject and file nodes in one pass over the rows. A new node begins whenever the
// name differs from the row before, so rows of the same album and subject must follow each other,
// or a name would appear twice.
void frmDiary::ShowDayPictures(int cell)
{
    Q_UNUSED(cell); // the click before the double click made the day the shown date
    SetScreenBusy(true);
    m_rtfDiary->hide();
    m_tvTree->show();
    m_cmdOpen->hide();
    m_cmdEnlarge->hide();
    m_tvTree->clear();

    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr rows;
    GetDayPhotos(ErrNo, m_shownDate, rows, ErrMsg);
    try {
        // An error returned by number is thrown, so that it leaves by the same way as one raised
        // while reading: the busy pointer is taken back and the message shown. Nodes made before
        // the error stay in the tree.
        if (ErrNo != 0)
            throw DbError(ErrNo, ErrMsg);
        QString lastAlbum;
        QString lastSubject;
        QTreeWidgetItem *albumNode = nullptr;
        QTreeWidgetItem *subjectNode = nullptr;
        for (; rows && !rows->eof(); rows->moveNext()) {
            const QString album = rows->field(QStringLiteral("AlbumName")).toString().trimmed();
            const QString subject = rows->field(QStringLiteral("SubjectName")).toString().trimmed();
            const QString albumID = QString::number(rows->field(QStringLiteral("AlbumID")).toInt());
            const QString subjectID = QString::number(rows->field(QStringLiteral("SubjectID")).toInt());
            // The test for no node matters for a first album with an empty name, which would
            // otherwise equal the empty lastAlbum and get no node.
            if (!albumNode || album != lastAlbum) {
                albumNode = new QTreeWidgetItem(m_tvTree, {rows->field(QStringLiteral("AlbumName")).toString()});
                SetNodeTag(albumNode, QStringLiteral("A") + albumID);
                SetNodeImage(albumNode, QStringLiteral("open"));
                albumNode->setExpanded(true);
                lastAlbum = album;
                // The subject starts afresh with each album, so a subject of the same name in the
                // next album gets a node of its own there.
                lastSubject.clear();
                subjectNode = nullptr;
            }
            if (!subjectNode || subject != lastSubject) {
                subjectNode = new QTreeWidgetItem(albumNode, {rows->field(QStringLiteral("SubjectName")).toString()});
                SetNodeTag(subjectNode, QStringLiteral("S") + albumID + QLatin1Char('/') + subjectID);
                SetNodeImage(subjectNode, QStringLiteral("Sclosed"));
                lastSubject = subject;
            }
            auto *fileNode = new QTreeWidgetItem(subjectNode, {rows->field(QStringLiteral("PicName")).toString()});
            SetNodeImage(fileNode, QStringLiteral("leaf"));
            // File 42 of subject 7 in album 3 gets the tag P3/7/42/ followed by the album's path.
            // The first letter tells the kinds of node apart; album and subject here would be A3
            // and S3/7.
            SetNodeTag(fileNode, QStringLiteral("P") + albumID + QLatin1Char('/') + subjectID + QLatin1Char('/')
                                     + QString::number(rows->field(QStringLiteral("PhotoID")).toInt())
                                     + QLatin1Char('/') + rows->field(QStringLiteral("AlbumPath")).toString());
        }
    } catch (const DbError &e) {
        SetScreenBusy(false);
        ShowMsg(QStringLiteral("Too many pictures, some are not included (") + e.description() + QLatin1Char(')'),
                MsgOkOnly, this);
        return;
    }
    // One row is enough for three nodes, taken here as album, subject and first file. With no rows
    // there is nothing to select.
    const QList<QTreeWidgetItem *> nodes = TreeNodes(m_tvTree);
    if (nodes.size() > 2) {
        nodes.at(1)->setExpanded(true);
        m_tvTree->setCurrentItem(nodes.at(2));
        // Making a node current from code raises neither the click nor the activation signal, so
        // the preview is filled by calling the handler directly.
        tvTree_NodeClick(nodes.at(2));
    }
    SetScreenBusy(false);
}

// Seeks the first file dated on the day or later and walks on while the date stays the same. If
// the 5th has none and the next file is of the 8th, the first comparison already ends it with
// false. ShowMonth must have set the PhotoDate index before.
bool frmDiary::dayHasOpenPhoto(const QDate &day)
{
    // A day has pictures only by a file of an album or subject open in this run.
    m_dayPhotoRs->seek(SeekOp::Ge, {day});
    if (m_dayPhotoRs->noMatch())
        return false;
    // Asked once before the walk: when no album or subject is closed, the first file of the day
    // settles the answer without a look at its keys.
    const bool anyClosed = AnyClosed();
    for (; !m_dayPhotoRs->eof(); m_dayPhotoRs->moveNext()) {
        if (storedDate(m_dayPhotoRs->field(QStringLiteral("PicDate"))) != day)
            return false;
        if (!anyClosed
            || IsOpenInRun(m_dayPhotoRs->field(QStringLiteral("AlbumID")).toInt(),
                           m_dayPhotoRs->field(QStringLiteral("SubjectID")).toInt()))
            return true;
    }
    return false;
}

void frmDiary::tvTree_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // A subject stands for its first file.
    if (NodeTag(node).startsWith(QLatin1Char('S')) && node->childCount() > 0)
        node = node->child(0);
    // A double click or Enter can report the same node by both the click and the activation
    // signal; the second report ends here instead of loading the file again.
    const QString tag = NodeTag(node);
    if (tag == m_shownTag)
        return;
    // What is left is an album, or a subject without files: no picture belongs to it, so the
    // preview and its buttons go.
    if (!tag.startsWith(QLatin1Char('P'))) {
        m_preview.clear();
        m_cmdOpen->hide();
        m_cmdEnlarge->hide();
        m_shownTag.clear();
        return;
    }
    // Noted before the picture is shown, because ShowDiaryPic takes the tag back when the file is
    // gone or refused.
    m_shownTag = tag;
    m_cmdOpen->show();
    m_cmdEnlarge->show();
    ParseNodeKey(tag, m_shownKey);
    ShowDiaryPic(m_shownKey);
}

// The key goes in with the PhotoID from the tag and comes out as GetPhotoByID found it. Since
// tvTree_NodeClick passes m_shownKey, the Open button later works with the key just read and not
// with the one in the tree.
void frmDiary::ShowDiaryPic(NodeKey &key)
{
    SetScreenBusy(true);
    const FoundPhoto found = GetPhotoByID(key.PhotoID);
    key = found.Key;
    if (found.ErrNo != 0) {
        SetScreenBusy(false);
        PageModel().handOver(QString());
        ShowMsg(found.ErrMsg, MsgOkOnly, this);
        return;
    }
    // A file that is gone, or one of an album or subject whose password is refused, leaves the
    // preview empty.
    if (key.AlbumID == 0 || !OpenOrAsk(key.AlbumID, key.SubjectID, GateAsk::Ask)) {
        // AlbumID 0 is tested before OpenOrAsk, so no password is asked for a file that is gone.
        // Clearing the tag lets another click on the same node try again.
        SetScreenBusy(false);
        PageModel().handOver(QString());
        m_preview.clear();
        m_cmdOpen->hide();
        m_cmdEnlarge->hide();
        m_shownTag.clear();
        return;
    }
    // The failing ways out above hand over an empty path instead, so the path of the file shown
    // before does not stay behind.
    PageModel().handOver(FolderFilePath(found.Folder.raw(), found.PicName.raw()));
    m_preview.image->show();
    PhotoSlot slot = m_preview.slot();
    slot.PicName = found.PicName.raw();
    slot.Folder = found.Folder.raw();
    PickPos.AlbumName = found.AlbumName;
    PickPos.SubjectName = found.SubjectName;
    PickPos.PicName = found.PicName;
    // Set before showCellFile, so that it already holds for this file when the preview loads it.
    m_preview.keepPrivately(IsKeptPrivate(key.AlbumID, key.SubjectID, found.Folder.raw(), found.PicName.raw()));
    WindowHooks::showCellFile(slot);
    SetScreenBusy(false);
}

void frmDiary::cmdEnlarge_Click()
{
    FormMode = DmNormal;
    EnlargeShownPicture(this, m_preview.player);
}

// Opens the file of m_shownKey and then closes the diary. The close goes through closeEvent, so a
// changed entry is still stored, and one that cannot be stored keeps the window open.
void frmDiary::OpenDiaryPicture()
{
    AlbumView.Pos.SelLevel = QStringLiteral("S");
    OpenShownPicture(m_shownKey, this);
    close();
}

// ---- opening ------------------------------------------------------------------------------

void RegisterContactForms(
    const std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)> &registerMaker)
{
    // The two makers differ: the diary's may return a window that is already loaded, the address
    // book's makes a new one at each call.
    registerMaker(QStringLiteral("frmDiary"), [](QWidget *owner) -> QWidget * { return frmDiary::instance(owner); });
    registerMaker(QStringLiteral("frmAddress"), [](QWidget *owner) -> QWidget * { return new frmAddress(owner); });
}

// Brings up the one diary window, making it if none is loaded. show() alone would leave a
// minimized window minimized, so that case is restored first.
void ShowDiary(QWidget *mainForm)
{
    frmDiary *diary = frmDiary::instance(mainForm);
    if (diary->isMinimized())
        diary->showNormal();
    diary->show();
    diary->raise();
    diary->activateWindow();
}
