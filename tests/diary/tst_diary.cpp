// The calendar diary over a small album: the month grid and its colours, stepping between
// months and years, entries stored as the user leaves a day, the day's tree of files with its
// preview, Enlarge and Open, the minute timer past midnight, a refused save, and screenshots.

#include "data/AlbumPageModel.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "StandInMainWindow.h"
#include "StandInPhotoForm.h"
#include "WindowHookDoubles.h"

#include "contacts/DiaryCalendar.h"
#include "contacts/frmDiary.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "tree/SubTreeView.h"
#include "viewer/CellDisplay.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

namespace {

// The texts passed to message boxes since the last reset, as the modal test helper kept them;
// refusedSaveKeepsDay counts them.
QStringList messages()
{
    return ModalTextsOf(QStringLiteral("msg"));
}

// Cells are numbered from 1, not 0: the grid runs from 1 to 37, which is six empty places plus 31
// days at the widest.
DayCell *cell(QWidget *form, int index)
{
    return ArrayControl<DayCell>(form, QStringLiteral("Cday"), index);
}

QList<int> visibleCells(QWidget *form)
{
    // isHidden() asks whether the cell itself was hidden, so the result does not depend on the
    // state of the window around it, as isVisible() would.
    QList<int> shown;
    for (int i = 1; i <= 37; ++i) {
        if (!cell(form, i)->isHidden())
            shown << i;
    }
    return shown;
}

// The cell that shows day d of the diary's month.
DayCell *dayCell(frmDiary *form, int d)
{
    // FirstDayCell gives the cell of day 1, and Sunday is cell 1. June 2024 starts on a Saturday,
    // cell 7, so day 12 sits in 7 + 12 - 1 = 18. The month is read from the form, so the same call
    // finds another cell after a month step.
    return cell(form, FirstDayCell(form->shownDate()) + d - 1);
}

// Both ends are included: range(7, 37) has 31 numbers. With from above to the list is empty.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

// The lambda keeps its own copy of now, so the diary's time stands still until the next setClock.
// Clock is static and outlives a form, which is why cleanup() puts the real clock back.
void setClock(const QDateTime &now)
{
    frmDiary::Clock = [now] { return now; };
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so a test starts with a fresh album, a fixed clock and no form. A test puts its rows, files and
// flags in place first and then calls open(), because the form reads them as it loads.
class TestDiary : public QObject
{
    Q_OBJECT

private:
    // Declared before the form so that default destruction, which runs in reverse order, also
    // removes the form before the database it works on.
    std::unique_ptr<AlbumFixture> m_album;
    // Empty until a test calls open(). The helpers entry() and tree() look controls up in this
    // form, so they need that call first.
    std::unique_ptr<frmDiary> m_form;

    Database &db() { return m_album->db(); }

    // Builds and shows a diary without a main window. It comes up on the clock's day, 20 June 2024
    // unless a test has set another time.
    frmDiary *open()
    {
        m_form = std::make_unique<frmDiary>();
        // The unique_ptr owns the form. If closing deleted it as well, it would be freed twice,
        // and tests could not look at it after Exit or Open.
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        m_form->show();
        return m_form.get();
    }
    QTextEdit *entry() { return Control<QTextEdit>(m_form.get(), QStringLiteral("rtfDiary")); }
    QTreeWidget *tree() { return Control<QTreeWidget>(m_form.get(), QStringLiteral("tvTree")); }
    // Counts the rows of all days, so a test can tell a removed entry from one that was merely
    // emptied.
    int diaryRows() { return db().scalar(QStringLiteral("SELECT count(*) FROM Diary")).toInt(); }
    QString storedText(const QDate &day)
    {
        // The column may hold HTML or plain text. Passing it through a document leaves only the
        // words, so "<p>Dentist</p>" compares equal to "Dentist" and the markup the editor adds
        // does not matter.
        QTextDocument doc;
        doc.setHtml(db().scalar(QStringLiteral("SELECT DiaryText FROM Diary WHERE DiaryDate = ?"), {day}).toString());
        return doc.toPlainText();
    }
    // Writes the row straight into the table, past the form, so the text is stored exactly as
    // given, with or without markup. An open form does not learn of it here.
    void addEntry(const QDate &day, const QString &text)
    {
        db().execute(QStringLiteral("INSERT INTO Diary (DiaryDate, DiaryText) VALUES (?, ?)"),
                     {toStoredValue(day), text});
    }
    // Files of 12 June 2024 in two albums; one file of 3 June.
    void addDayFiles()
    {
        // The rows of Trips go in before those of Home, while dayTree() expects Home on top, so a
        // tree that simply followed the order of insertion would fail.
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_album->writePicture(QStringLiteral("Pics/a.jpg"), 320, 240);
        m_album->writePicture(QStringLiteral("Pics/b.jpg"), 30, 40);
        m_album->writePicture(QStringLiteral("Pics/c.jpg"));
        // A file that is no picture, placed after b.jpg by its time, so Beach has both a file that
        // Enlarge can show and one it cannot.
        m_album->writeFile(QStringLiteral("Pics/song.mp3"));
        const qint32 trips = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 beach = m_album->addSubject(trips, QStringLiteral("Beach"));
        const qint32 home = m_album->addAlbum(QStringLiteral("Home"));
        const qint32 garden = m_album->addSubject(home, QStringLiteral("Garden"));
        const QDate day(2024, 6, 12);
        m_album->addPhoto(trips, beach, QStringLiteral("b.jpg"), day, QTime(10, 0), path);
        m_album->addPhoto(trips, beach, QStringLiteral("song.mp3"), day, QTime(11, 0), path);
        m_album->addPhoto(home, garden, QStringLiteral("a.jpg"), day, QTime(9, 0), path);
        // Shares album and subject with a.jpg but not the day, so 3 June also counts as a day with
        // pictures.
        m_album->addPhoto(home, garden, QStringLiteral("c.jpg"), QDate(2024, 6, 3), QTime(9, 0), path);
    }

private slots:
    void init()
    {
        // Global state is reset before anything else, so that the hooks, the auto-answer and the
        // date format set below are not wiped again.
        ResetForTest();
        // From here on the window hooks record their calls instead of opening windows; tests read
        // them through WindowHookCalls().
        RecordWindowHooks();
        m_album = std::make_unique<AlbumFixture>();
        // When this fails, Qt Test skips the test function itself, so no test runs on a half-built
        // album.
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        // Message boxes and modal windows are answered at once. Without this a refused save would
        // wait for someone to press a button.
        ModalSeam::setAutoAnswer(true, 1);
        AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
        // The dates expected below rest on this "today": the day selected on opening, the start of
        // the year list and the dark green cell.
        setClock(QDateTime(QDate(2024, 6, 20), QTime(14, 5)));
    }
    void cleanup()
    {
        // The form goes first, while the album's database still exists; the other order would
        // leave it holding a database that is gone.
        m_form.reset();
        m_album.reset();
        // Also undoes the hooks that single tests replace, such as the password dialog and the
        // cell display.
        RestoreWindowHooks();
        frmDiary::Clock = [] { return QDateTime::currentDateTime(); };
    }

    // ---- rules without the window ---------------------------------------------------------

    void daysInMonth_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        // The century years matter here: 2000 divides by 400 and is a leap year, while 1900 and
        // 2100 divide by 100 only and are not.
        QTest::newRow("February 2000") << 2000 << 2 << 29;
        QTest::newRow("February 1900") << 1900 << 2 << 28;
        QTest::newRow("February 2100") << 2100 << 2 << 28;
        QTest::newRow("February 2024") << 2024 << 2 << 29;
        QTest::newRow("February 2025") << 2025 << 2 << 28;
        QTest::newRow("April") << 2025 << 4 << 30;
        QTest::newRow("August") << 2025 << 8 << 31;
    }
    void daysInMonth()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(DaysInMonth(year, month), days);
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("main");
        QTest::addColumn<QPoint>("expected");
        // Here the diary goes to the lower right, less a margin of 150 and 250: x = 15000 - 9690 -
        // 150 = 5160 and y = 9000 - 5535 - 250 = 3215. The point passed in plays no part.
        QTest::newRow("larger main window") << QSize(15000, 9000) << QPoint(15000 - 9690 - 150, 9000 - 5535 - 250);
        // The diary does not fit into 9000 by 5000, so the point passed in comes back unchanged.
        QTest::newRow("smaller main window") << QSize(9000, 5000) << QPoint(300, 400);
    }
    void placement()
    {
        QFETCH(QSize, main);
        QFETCH(QPoint, expected);
        QCOMPARE(DiaryPlacement(QPoint(300, 400), main, QSize(frmDiary::WidthTwips, frmDiary::HeightTwips)), expected);
    }

    // ---- the month -----------------------------------------------------------------------

    void monthGrid_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QList<int>>("cells");
        // The widest case: day 1 in cell 7 and day 31 in 7 + 31 - 1 = 37, the last cell there is.
        QTest::newRow("31 days from a Saturday") << QDate(2025, 3, 10) << range(7, 37);
        // The first cell is the weekday of day 1 and the last follows from the length of the
        // month: Tuesday is 3, and 29 days end at 3 + 29 - 1 = 31.
        QTest::newRow("February 2000") << QDate(2000, 2, 1) << range(3, 31);   // a Tuesday
        QTest::newRow("February 1900") << QDate(1900, 2, 1) << range(5, 32);   // a Thursday
        QTest::newRow("February 2100") << QDate(2100, 2, 1) << range(2, 29);   // a Monday
        QTest::newRow("from a Sunday") << QDate(2024, 9, 30) << range(1, 30);
    }
    void monthGrid()
    {
        QFETCH(QDate, date);
        QFETCH(QList<int>, cells);
        frmDiary *form = open();
        QVERIFY(form->ShowMonth(date));
        QCOMPARE(visibleCells(form), cells);
        // Checking the first and last caption catches a grid that has the right cells but counts
        // from the wrong one.
        QCOMPARE(cell(form, cells.first())->text(), QStringLiteral("1"));
        QCOMPARE(cell(form, cells.last())->text(), QString::number(cells.size()));
        // The day of the month asked for stays selected; ShowMonth does not fall back to day 1.
        QCOMPARE(form->shownDate(), date);
    }

    void monthSteps_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("December to January") << QDate(2024, 12, 15) << "picNextM" << QDate(2025, 1, 15);
        QTest::newRow("January to December") << QDate(2025, 1, 15) << "picPrevM" << QDate(2024, 12, 15);
        // A day the target month lacks becomes its last day: 31 March steps to 30 April, and 30
        // January to 29 or 28 February depending on the year.
        QTest::newRow("31 March to 30 April") << QDate(2025, 3, 31) << "picNextM" << QDate(2025, 4, 30);
        QTest::newRow("31 May back to 30 April") << QDate(2025, 5, 31) << "picPrevM" << QDate(2025, 4, 30);
        QTest::newRow("30 January 2024") << QDate(2024, 1, 30) << "picNextM" << QDate(2024, 2, 29);
        QTest::newRow("30 January 2025") << QDate(2025, 1, 30) << "picNextM" << QDate(2025, 2, 28);
    }
    void monthSteps()
    {
        QFETCH(QDate, from);
        QFETCH(QString, box);
        QFETCH(QDate, expected);
        frmDiary *form = open();
        form->ShowMonth(from);
        // The step boxes are labels, not buttons, so the test sends a real mouse click rather than
        // calling click().
        QTest::mouseClick(Control<QLabel>(form, box), Qt::LeftButton);
        QCOMPARE(form->shownDate(), expected);
        // The date alone could be right while the grid is stale, so the box frame that marks the
        // selected day is checked in the new month too.
        QCOMPARE(dayCell(form, expected.day())->frameShape(), QFrame::Box);
    }

    void yearBox_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        // Text that is not a four-digit year leaves the date alone: "99" becomes neither 1999 nor
        // the year 99.
        QTest::newRow("two digits") << QDate(2024, 6, 20) << "99" << QDate(2024, 6, 20);
        QTest::newRow("letters") << QDate(2024, 6, 20) << "abcd" << QDate(2024, 6, 20);
        QTest::newRow("four digits") << QDate(2024, 6, 20) << "2030" << QDate(2030, 6, 20);
        QTest::newRow("29 February kept") << QDate(2024, 2, 29) << "2028" << QDate(2028, 2, 29);
        // 2023 has no 29 February, so the day is cut to the 28th, the same rule as for month
        // steps.
        QTest::newRow("29 February in a common year") << QDate(2024, 2, 29) << "2023" << QDate(2023, 2, 28);
    }
    void yearBox()
    {
        QFETCH(QDate, from);
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        frmDiary *form = open();
        form->ShowMonth(from);
        auto *year = Control<QComboBox>(form, QStringLiteral("cobYear"));
        year->lineEdit()->setText(typed);
        // Return commits the typed text; the test relies on the form taking the year over while
        // handling this key.
        QTest::keyClick(year->lineEdit(), Qt::Key_Return);
        QCOMPARE(form->shownDate(), expected);
    }

    void yearChosenFromList()
    {
        frmDiary *form = open();
        auto *year = Control<QComboBox>(form, QStringLiteral("cobYear"));
        // The list is built around the clock's year: it starts at 2024 - 200 = 1824. A different
        // test clock would change these numbers.
        QCOMPARE(year->count(), 251);
        QCOMPARE(year->itemText(0), QStringLiteral("1824"));
        QCOMPARE(year->currentText(), QStringLiteral("2024"));
        // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for choices
        // made by the user, so the form has to react to the change itself.
        year->setCurrentIndex(year->findText(QStringLiteral("2019")));
        QCOMPARE(form->shownDate(), QDate(2019, 6, 20));
    }

    // Cell colours by what the day holds and which day is selected.
    void cellColours_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QList<int>>("dayColours"); // days 3, 5, 10, 12, 20, 21
        // The palette is known only once a form exists, so the rows carry this marker and
        // cellColours() swaps in the real colour.
        const int window = -1; // the window background
        using namespace DiaryColors;
        // Day 3 has pictures, 5 pictures and an entry, 10 an entry, 12 blanks only, 20 is today
        // and 21 is empty. An entry outranks pictures for the background, so 5 is pink like 10 and
        // not light cyan like 3.
        QTest::newRow("today selected") << 20 << QList<int>{LightCyan, Pink, Pink, window, DarkGreen, window};
        // With the selection on 21, today loses its dark green and looks like an empty day: the
        // colour marks today only while it is selected.
        QTest::newRow("ordinary day") << 21 << QList<int>{LightCyan, Pink, Pink, window, window, Green};
        QTest::newRow("day with pictures") << 3 << QList<int>{Teal, Pink, Pink, window, window, window};
        // A selected day with pictures and an entry has a colour of its own, magenta, not the teal
        // of a selected day with pictures alone.
        QTest::newRow("pictures and entry") << 5 << QList<int>{LightCyan, Magenta, Pink, window, window, window};
    }
    void cellColours()
    {
        QFETCH(int, selected);
        QFETCH(QList<int>, dayColours);
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Beach"));
        m_album->addPhoto(album, subject, QStringLiteral("a.jpg"), QDate(2024, 6, 3), QTime(9, 0), path);
        m_album->addPhoto(album, subject, QStringLiteral("b.jpg"), QDate(2024, 6, 5), QTime(9, 0), path);
        addEntry(QDate(2024, 6, 5), QStringLiteral("<p>Picnic</p>"));
        addEntry(QDate(2024, 6, 10), QStringLiteral("Dentist"));
        // The row exists, but the day must still look empty: the colour follows the visible text,
        // not the presence of a row.
        addEntry(QDate(2024, 6, 12), QStringLiteral("<p>   </p>")); // blanks only
        frmDiary *form = open();
        // Day 20 is selected on opening, so that row checks the state after loading, without any
        // click.
        if (selected != 20)
            form->Cday_Click(FirstDayCell(form->shownDate()) + selected - 1);
        // Brought into the same number form that BackColor() returns, so the two can be compared
        // directly.
        const qint32 window = colorToBgr(form->palette().color(QPalette::Window));
        const QList<int> days{3, 5, 10, 12, 20, 21};
        for (int i = 0; i < days.size(); ++i) {
            const qint32 want = dayColours.at(i) == -1 ? window : dayColours.at(i);
            // The message names the day; a bare comparison of colour numbers would not say which
            // cell failed.
            QVERIFY2(BackColor(dayCell(form, days.at(i))) == want, qPrintable(QStringLiteral("day %1").arg(days.at(i))));
        }
        // Days with pictures read blue and underlined, whatever their background.
        for (int d : {3, 5}) {
            QCOMPARE(ForeColor(dayCell(form, d)), DiaryColors::Blue);
            QVERIFY(dayCell(form, d)->font().underline());
        }
        QVERIFY(!dayCell(form, 10)->font().underline());
        QCOMPARE(dayCell(form, selected)->frameShape(), QFrame::Box);
        QCOMPARE(dayCell(form, selected)->font().pointSize(), 12);
        // A day that is not selected must have no frame. It is 21, or 20 in the row where 21
        // itself is selected.
        QCOMPARE(dayCell(form, 21 == selected ? 20 : 21)->frameShape(), QFrame::NoFrame);
    }

    // ---- entries -------------------------------------------------------------------------

    void entriesStoredWhenLeavingDay()
    {
        // Day 10 has a row and day 20, where the form opens, has none, so the test covers adding,
        // keeping, removing and changing an entry.
        addEntry(QDate(2024, 6, 10), QStringLiteral("<p>Dentist</p>"));
        frmDiary *form = open();
        QVERIFY(entry()->toPlainText().isEmpty());
        QVERIFY(!form->diaryChanged());

        // Typing into an empty day and leaving it adds its row.
        entry()->setPlainText(QStringLiteral("Lunch with Ann"));
        QVERIFY(form->diaryChanged());
        // One click does two things in order: the text of day 20 is stored, then that of day 10 is
        // loaded. Loading must not count as a change, hence the check of diaryChanged() below.
        form->Cday_Click(FirstDayCell(form->shownDate()) + 10 - 1);
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Lunch with Ann"));
        QCOMPARE(entry()->toPlainText(), QStringLiteral("Dentist"));
        QVERIFY(!form->diaryChanged());

        // Clicking the selected day again keeps unsaved typing.
        entry()->setPlainText(QStringLiteral("Dentist at 9"));
        form->Cday_Click(FirstDayCell(form->shownDate()) + 10 - 1);
        QCOMPARE(entry()->toPlainText(), QStringLiteral("Dentist at 9"));
        QVERIFY(form->diaryChanged());

        // Blanks only count as empty: the day's row goes.
        entry()->setPlainText(QStringLiteral("   "));
        form->CommandToday_Click();
        // There were two rows, the one added for day 20 and that of day 10. Leaving day 10 blank
        // deletes its row and must not touch the other.
        QCOMPARE(diaryRows(), 1);
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Lunch with Ann"));

        // Exit stores the changed entry.
        entry()->setPlainText(QStringLiteral("Lunch with Ann and Bob"));
        // Day 20 has its row already, so this changes an existing entry where the first step added
        // a new one.
        Control<QPushButton>(form, QStringLiteral("CommandExit"))->click();
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Lunch with Ann and Bob"));
        QVERIFY(!DialogOpen);
    }

    void closeBoxStoresEntry()
    {
        frmDiary *form = open();
        QVERIFY(DialogOpen);
        entry()->setPlainText(QStringLiteral("Rain all day"));
        // The window's own close has to store the entry just as the Exit button does, and close()
        // returns true only if the form agreed to go.
        QVERIFY(form->close());
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Rain all day"));
        QVERIFY(!DialogOpen);
    }

    void readOnlyAlbumKeepsNoEntry()
    {
        // Set before the form is built, so that it finds the flag while loading.
        AlbumView.ReadOnlyDB = true;
        open();
        QVERIFY(entry()->isReadOnly());
    }

    // Another connection holds the write lock: the save fails, its message shows, and the day
    // and its text stay on screen; the month step that asked for it does not happen.
    void refusedSaveKeepsDay()
    {
        frmDiary *form = open();
        entry()->setPlainText(QStringLiteral("Kept on screen"));
        // A second connection to the same file is needed, as a transaction on the fixture's own
        // connection would not shut the form out.
        DatabasePtr other = Database::open(m_album->path(QStringLiteral("PhotoDB.mdb")), false, false);
        other->beginTransaction();
        QTest::mouseClick(Control<QLabel>(form, QStringLiteral("picNextM")), Qt::LeftButton);
        // Closing the window cannot store it either: the window stays.
        QVERIFY(!form->close());
        QVERIFY(DialogOpen);
        // The lock must be gone before the step below, or that save would be refused as well.
        other->rollback();
        other->close();
        // One message for the month step and one for the close. More would mean that a single
        // attempt reported its failure twice.
        QCOMPARE(messages().size(), 2);
        QCOMPARE(form->shownDate(), QDate(2024, 6, 20));
        QCOMPARE(entry()->toPlainText(), QStringLiteral("Kept on screen"));
        QVERIFY(form->diaryChanged());
        QCOMPARE(diaryRows(), 0);
        // Once the lock is gone the next step stores it.
        form->picNextM_Click();
        QCOMPARE(form->shownDate(), QDate(2024, 7, 20));
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Kept on screen"));
    }

    // ---- the minute timer ----------------------------------------------------------------

    void clockPastMidnight()
    {
        // Half a minute before midnight: the next tick of a 60-second timer falls on 21 June at
        // 0:00:30, the time set further down.
        setClock(QDateTime(QDate(2024, 6, 20), QTime(23, 59, 30)));
        frmDiary *form = open();
        auto *timer = form->findChild<FormTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        entry()->setPlainText(QStringLiteral("Late night"));
        // Runs the timer's handler at once instead of waiting a minute. On the same date it
        // neither moves the day nor stores the unfinished text.
        QVERIFY(FireTimer(form, QStringLiteral("Timer1")));
        QCOMPARE(form->shownDate(), QDate(2024, 6, 20)); // still the same day
        QCOMPARE(diaryRows(), 0);

        setClock(QDateTime(QDate(2024, 6, 21), QTime(0, 0, 30)));
        QVERIFY(FireTimer(form, QStringLiteral("Timer1")));
        QCOMPARE(form->shownDate(), QDate(2024, 6, 21));
        QCOMPARE(form->todayDate(), QDate(2024, 6, 21));
        // The text typed on the 20th must be stored under that date before the form moves on;
        // stored afterwards, it would land on the 21st.
        QCOMPARE(storedText(QDate(2024, 6, 20)), QStringLiteral("Late night"));
        QCOMPARE(BackColor(dayCell(form, 21)), DiaryColors::DarkGreen);
    }

    // ---- the day's files -----------------------------------------------------------------

    void dayTree()
    {
        addDayFiles();
        frmDiary *form = open();
        const int day12 = FirstDayCell(form->shownDate()) + 12 - 1;
        const int day11 = day12 - 1;
        form->Cday_DblClick(day11); // no pictures: nothing
        QVERIFY(tree()->isHidden());
        form->Cday_Click(day12);
        // Drops the calls recorded so far, so that the list below holds only what the double-click
        // caused.
        ClearWindowHookCalls();
        form->Cday_DblClick(day12);
        QVERIFY(!tree()->isHidden());
        QVERIFY(entry()->isHidden());
        QCOMPARE(tree()->topLevelItemCount(), 2);
        // The nodes come in display order, parents before children: 0 is the album Home, 1 its
        // subject Garden, 2 the file a.jpg.
        const QList<QTreeWidgetItem *> nodes = TreeNodes(tree());
        QCOMPARE(nodes.at(0)->text(0), QStringLiteral("Home"));
        QCOMPARE(NodeTag(nodes.at(0)).left(1), QStringLiteral("A"));
        QVERIFY(nodes.at(1)->isExpanded());
        QCOMPARE(nodes.at(2)->text(0), QStringLiteral("a.jpg"));
        QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showCellFile(Pics/|a.jpg)")});
        QCOMPARE(form->shownTag(), NodeTag(nodes.at(2)));
        // CurPicPath keeps the folder and the file name apart with four @ signs, so it is not a
        // path that could be opened as it stands.
        QCOMPARE(CurPicPath, QStringLiteral("Pics/@@@@a.jpg"));
        QVERIFY(!Control<QPushButton>(form, QStringLiteral("cmdOpen"))->isHidden());
        QCOMPARE(PickPos.AlbumName.raw(), QStringLiteral("Home"));

        // A subject stands for its first file; the shown file is not shown again.
        QTreeWidgetItem *beach = nullptr;
        // Beach is looked up by its text, so the test does not depend on how many nodes come
        // before it.
        for (QTreeWidgetItem *node : nodes) {
            if (node->text(0) == QLatin1String("Beach"))
                beach = node;
        }
        QVERIFY(beach);
        ClearWindowHookCalls();
        form->tvTree_NodeClick(beach);
        form->tvTree_NodeClick(beach->child(0));
        // Two clicks but one call: the subject already showed b.jpg, so the click on b.jpg itself
        // loads nothing.
        QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showCellFile(Pics/|b.jpg)")});

        // Enlarge shows the picture; on a sound it does nothing.
        form->cmdEnlarge_Click();
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), 1);
        QCOMPARE(CurPicPath, QStringLiteral("Pics/@@@@b.jpg"));
        form->tvTree_NodeClick(beach->child(1));
        QCOMPARE(CurPicPath, QStringLiteral("Pics/@@@@song.mp3"));
        form->cmdEnlarge_Click();
        // Still one request, the one for b.jpg: the count did not grow for the sound.
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), 1);

        // An album node empties the preview.
        form->tvTree_NodeClick(nodes.at(0));
        QVERIFY(form->shownTag().isEmpty());
        QVERIFY(Control<QPushButton>(form, QStringLiteral("cmdOpen"))->isHidden());
    }

    // The day cells as the mouse drives them: a double-click on a day with pictures shows the
    // day's tree with its first file, and Enlarge and Open are then within reach.
    void mouseDoubleClickOnDay_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("clickedBefore"); // the double-click's first click as its own event
        QTest::addColumn<QString>("previewed");  // empty: no tree
        QTest::newRow("day with pictures") << 12 << true << "a.jpg";
        QTest::newRow("day with pictures, double-click alone") << 12 << false << "a.jpg";
        QTest::newRow("day without pictures") << 11 << true << "";
    }
    void mouseDoubleClickOnDay()
    {
        QFETCH(int, day);
        QFETCH(bool, clickedBefore);
        QFETCH(QString, previewed);
        addDayFiles();
        frmDiary *form = open();
        DayCell *target = dayCell(form, day);
        const QPoint middle = target->rect().center();
        // Cleared before the first click, so a preview started by the single click would show up
        // in the list as well.
        ClearWindowHookCalls();
        if (clickedBefore)
            QTest::mouseClick(target, Qt::LeftButton, {}, middle);
        QTest::mouseDClick(target, Qt::LeftButton, {}, middle);
        QCOMPARE(form->shownDate(), QDate(2024, 6, day));
        // A day without pictures still becomes the selected day, but the entry stays in view. The
        // button checks below need a file, so the row ends here.
        if (previewed.isEmpty()) {
            QVERIFY(tree()->isHidden());
            QVERIFY(!entry()->isHidden());
            QVERIFY(WindowHookCalls().isEmpty());
            return;
        }
        QVERIFY(!tree()->isHidden());
        QVERIFY(entry()->isHidden());
        QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showCellFile(Pics/|%1)").arg(previewed)});
        auto *enlarge = Control<QPushButton>(form, QStringLiteral("cmdEnlarge"));
        auto *openButton = Control<QPushButton>(form, QStringLiteral("cmdOpen"));
        // isVisible() also requires the parents to be visible, which isHidden() does not tell; the
        // mouse clicks below need buttons that are really on screen.
        QVERIFY(enlarge->isVisible());
        QVERIFY(openButton->isVisible());
        QTest::mouseClick(enlarge, Qt::LeftButton);
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), 1);
        QVERIFY(!tree()->isHidden()); // still the day's tree after the enlarged view
        QTest::mouseClick(openButton, Qt::LeftButton);
        QCOMPARE(AlbumView.Pos.PicName.raw(), previewed);
        QVERIFY(form->isHidden());
    }

    void openShowsFileInAlbumPage()
    {
        addDayFiles();
        StandInPhotoForm page;
        PhotoForm = &page;
        // Declared after page and so run before page is destroyed, even when a check returns
        // early; the global pointer does not outlive the local object.
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        frmDiary *form = open();
        const int day12 = FirstDayCell(form->shownDate()) + 12 - 1;
        form->Cday_Click(day12);
        form->Cday_DblClick(day12);
        // The key is taken before Open is pressed, as the click closes the diary and its tag may
        // no longer describe the file.
        const NodeKey shown = [&] {
            NodeKey k;
            ParseNodeKey(form->shownTag(), k);
            return k;
        }();
        Control<QPushButton>(form, QStringLiteral("cmdOpen"))->click();
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("S"));
        QCOMPARE(AlbumView.Pos.SelAlbumID, shown.AlbumID);
        QCOMPARE(AlbumView.Pos.SelSubjectID, shown.SubjectID);
        QCOMPARE(AlbumView.Pos.SelPhotoID, shown.PhotoID);
        QCOMPARE(AlbumView.Pos.PicName.raw(), QStringLiteral("a.jpg"));
        QCOMPARE(AlbumView.CurAlbumName, QStringLiteral("Home"));
        // One request to rebuild the outline and nothing else: the diary sets the position and
        // leaves the page to show it.
        QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
        QVERIFY(!DialogOpen);
        QVERIFY(form->isHidden());
    }

    void refusedPasswordShowsNothing()
    {
        addDayFiles();
        // addDayFiles() does not hand out its ids, so the album is found by name. The table and
        // its key column are both called AlbumID.
        const qint32 home = db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Home'")).toInt();
        StandInPhotoForm page;
        PageModel().passwords().append({home, 0, PasswordHash::hash(QStringLiteral("pw"))});
        PhotoForm = &page;
        int asked = 0;
        WindowHooks::showPasswordDialog = [&asked] {
            ++asked;
            return 1; // cancelled
        };
        frmDiary *form = open();
        const int day12 = FirstDayCell(form->shownDate()) + 12 - 1;
        form->Cday_Click(day12);
        ClearWindowHookCalls();
        form->Cday_DblClick(day12);
        // The day lists none of the closed album's files: nothing of it to click, nothing asked;
        // the file of the album without a password shows.
        QCOMPARE(asked, 0);
        QStringList listed;
        for (QTreeWidgetItem *node : TreeNodes(tree()))
            listed << node->text(0);
        QVERIFY2(!listed.contains(QStringLiteral("Home")) && !listed.contains(QStringLiteral("a.jpg")),
                 qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showCellFile(Pics/|b.jpg)")});
        QVERIFY(CurPicPath->endsWith(QStringLiteral("b.jpg")));
        // Its password given in this run, the album's files are the day's again.
        PageModel().passwords().entry(0).RunState = AlbumPassword::Given;
        // A second double-click on the same day builds the tree anew, and the files now follow the
        // changed password state without reopening the form.
        form->Cday_DblClick(day12);
        listed.clear();
        for (QTreeWidgetItem *node : TreeNodes(tree()))
            listed << node->text(0);
        QVERIFY2(listed.contains(QStringLiteral("a.jpg")), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(asked, 0);
        PhotoForm = nullptr;
    }

    void helpTopic()
    {
        frmDiary *form = open();
        Control<QPushButton>(form, QStringLiteral("cmdHelp"))->click();
        QCOMPARE(HelpTopicNo, qint16(902));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
    }

    // One diary, owned by the main window, whose Window item it enables while it is loaded.
    void oneInstanceAndWindowItem()
    {
        StandInMainWindow main;
        QAction *item = main.menuItem(MainWindow::Item::DiaryWindow);
        // Switched off first, so that finding it enabled later can only come from the diary.
        item->setEnabled(false);
        main.resize(1000, 700);
        MainForm = &main;
        ShowDiary(&main);
        auto *first = qobject_cast<frmDiary *>(FindForm(QStringLiteral("frmDiary")));
        QVERIFY(first);
        // Owned by the main window, and so destroyed with it, yet still a window of its own rather
        // than a control inside it.
        QCOMPARE(first->parentWidget(), &main);
        QVERIFY(first->isWindow());
        QVERIFY(item->isEnabled());
        ShowDiary(&main);
        QCOMPARE(frmDiary::instance(&main), first);
        // A QPointer turns null when its object is deleted; the plain pointer first would keep its
        // old value.
        QPointer<frmDiary> gone = first;
        first->close();
        QVERIFY(!item->isEnabled());
        // The closed form may not be deleted yet at this point, but it must no longer be handed
        // out as the diary.
        QVERIFY(frmDiary::instance(&main) != first);
        delete frmDiary::instance(&main);
        // Deletion on close waits for the event loop, which QTRY_VERIFY keeps running until the
        // pointer is null or its time is up.
        QTRY_VERIFY(gone.isNull());
        MainForm = nullptr;
    }

    // ---- screenshots -----------------------------------------------------------------------

    void screenshots()
    {
        addDayFiles();
        addEntry(QDate(2024, 6, 3), QStringLiteral("<p>Garden work</p>"));
        addEntry(QDate(2024, 6, 14), QStringLiteral("<p>Concert</p>"));
        // The recording hook would leave the preview empty, so the real display function is put in
        // for this test; cleanup() takes it out again.
        WindowHooks::showCellFile = [](PhotoSlot &slot) { return ShowCellFile(slot); };
        frmDiary *form = open();
        form->Cday_Click(FirstDayCell(form->shownDate()) + 14 - 1);
        // This edit is not stored yet; the click on day 12 below leaves the day and saves it on
        // the way.
        entry()->setHtml(QStringLiteral("<p>Concert in the park with <b>Ann</b>.</p>"));
        form->show();
        QVERIFY(!SaveScreenshot(form, QStringLiteral("diary_month")).isEmpty());
        const int day12 = FirstDayCell(form->shownDate()) + 12 - 1;
        form->Cday_Click(day12);
        form->Cday_DblClick(day12);
        auto *preview = Control<ImageView>(form, QStringLiteral("Image1"));
        QVERIFY(preview->isVisible());
        QCOMPARE(preview->fileName(), m_album->path(QStringLiteral("Pics/a.jpg")));
        // The picture is decoded in the background, so a screenshot taken at once could show an
        // empty preview.
        QTRY_VERIFY(!preview->decodePending());
        QVERIFY(!SaveScreenshot(form, QStringLiteral("diary_day_tree")).isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs the private slots. Q_OBJECT stands in a
// .cpp file here, so the moc code has to be included after the class.
QTEST_MAIN(TestDiary)
#include "tst_diary.moc"
