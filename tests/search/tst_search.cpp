// The search filter dialog over a small album: the criteria loaded from and stored to the
// settings, the ranges read from the boxes and refused, the trial query, and the search switch
// left by Find, Turn Search OFF and Cancel.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "SettingsWrites.h"

#include "runtime/Global.h"
#include "organise/frmSearch.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Settings section the dialog's criteria live in. Tests that need stored criteria write them here
// before opening the form, because opening is what loads them.
const QString StartUp = QStringLiteral("StartUp");

// Looks a control up by its object name and ends the whole run if it is missing, so callers can
// dereference the result without a null check. Renaming a control in the form therefore stops
// these tests at once.
template <typename T>
T *child(QWidget *form, const QString &name)
{
    T *control = form->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

QLineEdit *edit(QWidget *form, const QString &name)
{
    return child<QLineEdit>(form, name);
}

QCheckBox *tick(QWidget *form, const QString &name)
{
    return child<QCheckBox>(form, name);
}

// Tests compare this whole list or its size, so a second, unexpected message fails them just as a
// missing one does.
QStringList systemTexts()
{
    return ModalTextsOf(QStringLiteral("system"));
}

// The tests fill this by position and every field is a bool, so reordering the fields would
// compile and silently change what each expected value means. The defaulted comparison is what
// lets QCOMPARE take two of them.
struct Flags
{
    bool on, date, notes, pic, alb, seq;
    bool operator==(const Flags &) const = default;
};

// Returns copies taken from the shared AlbumView, so a result kept from before a step can be
// compared with a new one after it.
Flags flags()
{
    const SearchFilter &f = AlbumView.Filter;
    return {AlbumView.SearchOn, f.F_DateOn, f.F_NotesOn, f.F_PicNameOn, f.F_AlbNameOn, f.F_SeqNoOn};
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists, with init and cleanup around every run. The helpers stand outside the slots
// section so that they are not run as tests. Results are read from shared state, namely AlbumView,
// RetCode and the settings, which is why each run begins with a reset.
class TestSearch : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AlbumFixture> m_album;

    // The form has to be shown, since Qt reports a child as not visible while its window is hidden
    // and several tests check visibility. The caller owns the form, and it is destroyed at the end
    // of the caller's scope.
    std::unique_ptr<frmSearch> open()
    {
        auto form = std::make_unique<frmSearch>();
        form->show();
        return form;
    }

    // Row 0 is the From date and row 1 the To date. The parts go in as raw text, so a test can
    // also enter a month of 13, an empty year or a letter.
    void setDates(QWidget *form, int row, const QString &y, const QString &m, const QString &d)
    {
        edit(form, QStringLiteral("txtY_%1").arg(row))->setText(y);
        edit(form, QStringLiteral("txtM_%1").arg(row))->setText(m);
        edit(form, QStringLiteral("txtD_%1").arg(row))->setText(d);
    }

private slots:
    // Builds the album the expected results rest on: forum.jpg of 5 March 2004 with sequence
    // number 7 and notes, and arch.jpg of 9 March with number 12 and no notes, both in subject
    // Rome of album Holidays. Changing a name, date or number here can turn a found into a not
    // found further down.
    void init()
    {
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        const qint32 album = m_album->addAlbum(QStringLiteral("Holidays"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Rome"));
        m_album->addPhoto(album, subject, QStringLiteral("forum.jpg"), QDate(2004, 3, 5), QTime(12, 0), 0, 7,
                          QStringLiteral("Met O'Brien at the forum"));
        m_album->addPhoto(album, subject, QStringLiteral("arch.jpg"), QDate(2004, 3, 9), QTime(12, 0), 0, 12);
    }

    // Runs after a failed test too, so messages recorded by one test do not count in the next. A
    // form local to the test is already destroyed by then, so the album outlives it.
    void cleanup()
    {
        m_album.reset();
        ModalSeam::reset();
    }

    void loadDefaultsAndStoreAll()
    {
        {
            // The inner scope destroys this form before a second one is opened below.
            auto form = open();
            QCOMPARE(form->windowTitle(), QStringLiteral("Find Photos and Movies "));
            for (const char *name : {"chkAlbName", "chkPicName", "chkNotes", "chkSeqNo", "chkDate"})
                QVERIFY(!tick(form.get(), QLatin1String(name))->isChecked());
            for (const char *name : {"txtAlbNameStr", "txtPicNameStr", "txtNoteStr", "txtSeqNo_0", "txtSeqNo_1"}) {
                QVERIFY(edit(form.get(), QLatin1String(name))->text().isEmpty());
                // The criterion boxes stay hidden as long as their tick is off.
                QVERIFY(!edit(form.get(), QLatin1String(name))->isVisible());
            }
            const QDate today = QDate::currentDate();
            // With nothing stored both dates start as today; the three checks sample parts from
            // both rows.
            QCOMPARE(edit(form.get(), QStringLiteral("txtY_1"))->text(), QString::number(today.year()));
            QCOMPARE(edit(form.get(), QStringLiteral("txtM_0"))->text(), QString::number(today.month()));
            QCOMPARE(edit(form.get(), QStringLiteral("txtD_0"))->text(), QString::number(today.day()));
            // 1 stands until a search succeeds or is turned off, which sets 0.
            QCOMPARE(RetCode, qint16(1));

            // Typed into an unticked criterion: stored, filters nothing.
            edit(form.get(), QStringLiteral("txtPicNameStr"))->setText(QStringLiteral("  zzz "));
            tick(form.get(), QStringLiteral("chkSeqNo"))->setChecked(true);
            edit(form.get(), QStringLiteral("txtSeqNo_0"))->setText(QStringLiteral("7"));
            edit(form.get(), QStringLiteral("txtSeqNo_1"))->setText(QStringLiteral("12.5"));
            tick(form.get(), QStringLiteral("chkDate"))->setChecked(true);
            // From and To are the same day, and forum.jpg, taken at noon that day with number 7,
            // still has to match. It also lies in the range 7 to 12, so the search succeeds and
            // the form closes.
            setDates(form.get(), 0, QStringLiteral("2004"), QStringLiteral("3"), QStringLiteral("5"));
            setDates(form.get(), 1, QStringLiteral("2004"), QStringLiteral("3"), QStringLiteral("5"));
            // Created just before the click, so that opening the form and filling its boxes stay
            // out of the count.
            SettingsWrites writes;
            child<QPushButton>(form.get(), QStringLiteral("cmdOK"))->click();
            QVERIFY(!form->isVisible());
            // The twelve keys in one rewrite of the settings, on a worker.
            FlushSettings();
            QCOMPARE(writes.count(), 1);
            QVERIFY(!writes.onWindowThread());
        }
        QCOMPARE(RetCode, qint16(0));
        // The picture name flag stays off although its box held text: the tick decides, not the
        // text.
        QCOMPARE(flags(), (Flags{true, true, false, false, false, true}));
        QCOMPARE(AlbumView.Filter.F_ESeqNo, 12); // 12.5 to the even 12
        // The surrounding blanks are trimmed before storing, even for a criterion that is not
        // ticked.
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_PicNameStr")), QStringLiteral("zzz"));
        // Dates are stored as year-month-day whatever the locale, and flags as the words True and
        // False.
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_Sdate")), QStringLiteral("2004-03-05"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_DateOn")), QStringLiteral("True"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_NotesOn")), QStringLiteral("False"));
        // The two spellings differ only in letter case and must give the same value. Counted as
        // one key, they bring the keys checked here and below to twelve.
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_eSeqNo")), QStringLiteral("12"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_ESeqNo")), QStringLiteral("12"));
        for (const char *key : {"F_Edate", "F_NoteStr", "F_AlbNameStr", "F_PicNameOn", "F_AlbNameOn", "F_SeqNoOn",
                                "F_SSeqNo"})
            QVERIFY2(SettingExists(StartUp, QLatin1String(key)), key);

        auto again = open();
        QCOMPARE(edit(again.get(), QStringLiteral("txtPicNameStr"))->text(), QStringLiteral("zzz"));
        QVERIFY(!tick(again.get(), QStringLiteral("chkPicName"))->isChecked());
        // The box shows the rounded 12 that was stored, not the 12.5 that was typed.
        QCOMPARE(edit(again.get(), QStringLiteral("txtSeqNo_1"))->text(), QStringLiteral("12"));
        QVERIFY(edit(again.get(), QStringLiteral("txtSeqNo_1"))->isVisible());
        QCOMPARE(edit(again.get(), QStringLiteral("txtD_1"))->text(), QStringLiteral("5"));
    }

    // The stored text could mean 5 March or 3 May. It is not in the year-month-day form, so the
    // date falls back to today and no order is guessed.
    void storedDateNotReadableGivesToday()
    {
        SaveSetting(StartUp, QStringLiteral("F_Sdate"), QStringLiteral("05/03/2004"));
        auto form = open();
        QCOMPARE(AlbumView.Filter.F_Sdate, QDate::currentDate());
    }

    // Neither photo has the word in its notes, so the trial query comes back empty. The form stays
    // open for another try, and the flags in AlbumView are cleared.
    void nothingFoundSwitchesSearchOff()
    {
        auto form = open();
        tick(form.get(), QStringLiteral("chkNotes"))->setChecked(true);
        edit(form.get(), QStringLiteral("txtNoteStr"))->setText(QStringLiteral("nowhere"));
        form->ApplySearchFilter();
        QCOMPARE(systemTexts(), QStringList{QStringLiteral(
                                    "No records found, please re-enter filters or press 'Cancel' to abort the search")});
        QVERIFY(form->isVisible());
        QCOMPARE(flags(), (Flags{false, false, false, false, false, false}));
        // The criteria are stored even though the search failed, so the settings keep the tick
        // that AlbumView has just lost.
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_NotesOn")), QStringLiteral("True"));
        QCOMPARE(RetCode, qint16(1));
    }

    void textsAreSearchedAsTyped_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        // The notes hold "O'Brien" with capitals, so this row needs both the apostrophe taken
        // literally and letter case ignored.
        QTest::newRow("apostrophe in notes") << "Notes" << "o'brien" << true;
        QTest::newRow("quote only") << "Notes" << "'" << true;
        QTest::newRow("file name") << "PicName" << "ARCH" << true;
        // The text occurs in the subject Rome and not in the album Holidays, so this criterion has
        // to look at subject names as well.
        QTest::newRow("album or subject") << "AlbName" << "rom" << true;
        // The whole text must be compared as one name. If its quotes ended the literal in the
        // query, the last condition would hold for every photo and the search would find
        // something.
        QTest::newRow("apostrophe in a name") << "AlbName" << "x' OR '1'='1" << false;
    }

    void textsAreSearchedAsTyped()
    {
        QFETCH(QString, criterion);
        QFETCH(QString, text);
        QFETCH(bool, found);
        auto form = open();
        tick(form.get(), QStringLiteral("chk") + criterion)->setChecked(true);
        // The notes criterion breaks the naming pattern: its tick is chkNotes but its box is
        // txtNoteStr, so the name is mapped here.
        edit(form.get(), QStringLiteral("txt%1Str").arg(criterion == QLatin1String("Notes") ? QStringLiteral("Note")
                                                                                             : criterion))
            ->setText(text);
        form->ApplySearchFilter();
        // Return code, search switch and the closing of the form have to agree: 0, on and closed
        // when found; 1, off and still open when not.
        QCOMPARE(RetCode, qint16(found ? 0 : 1));
        QCOMPARE(AlbumView.SearchOn, found);
        QCOMPARE(form->isVisible(), !found);
    }

    // Find stops at the first subject holding a match: a match in any subject of many is found,
    // wherever it stands in the stored order, and none is found where no subject holds one.
    void findsAMatchInAnySubject_data()
    {
        QTest::addColumn<int>("matchIn"); // the subject holding the match, -1 none
        QTest::newRow("first subject") << 0;
        QTest::newRow("middle subject") << 5;
        QTest::newRow("last subject") << 9;
        QTest::newRow("no subject") << -1;
    }

    void findsAMatchInAnySubject()
    {
        QFETCH(int, matchIn);
        const qint32 album = m_album->addAlbum(QStringLiteral("Many"));
        // Ten subjects of three photos each. With matchIn at -1 the comparison with s is never
        // true, so no photo gets the searched name.
        for (int s = 0; s < 10; ++s) {
            const qint32 subject = m_album->addSubject(album, QStringLiteral("Subject %1").arg(s));
            // The match is the third photo of its subject, so looking at just the first photo of
            // each subject would miss it.
            for (int p = 0; p < 3; ++p)
                m_album->addPhoto(album, subject, s == matchIn && p == 2 ? QStringLiteral("zeppelin.jpg")
                                                                       : QStringLiteral("s%1p%2.jpg").arg(s).arg(p),
                                  QDate(2005, 6, 1), QTime(9, 0), 0, p + 1);
        }
        auto form = open();
        tick(form.get(), QStringLiteral("chkPicName"))->setChecked(true);
        edit(form.get(), QStringLiteral("txtPicNameStr"))->setText(QStringLiteral("ZEPPELIN"));
        form->ApplySearchFilter();
        const bool found = matchIn >= 0;
        QCOMPARE(AlbumView.SearchOn, found);
        QCOMPARE(RetCode, qint16(found ? 0 : 1));
        QCOMPARE(form->isVisible(), !found);
    }

    // A letter is one letter whatever form it came in: "ö" typed on a keyboard, or "o" with a
    // combining diaeresis as a file or folder made elsewhere names it. Find finds a name, a file
    // name and notes written in one form by a text typed in the other, letter case aside.
    void composedAndDecomposed_data()
    {
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        // Here U+0308 follows a plain o, making two code points for one letter; the next constant
        // holds the same letter as the single U+00F6. A plain comparison of the two strings fails.
        const QString koelnApart = QStringLiteral("Ko\u0308ln");
        const QString koeln = QStringLiteral("K\u00f6ln");
        QTest::newRow("album name apart, typed whole") << "AlbName" << koelnApart << QStringLiteral("K\u00d6LN");
        QTest::newRow("album name whole, typed apart") << "AlbName" << koeln << QStringLiteral("ko\u0308ln");
        QTest::newRow("file name apart, typed whole")
            << "PicName" << QStringLiteral("Mu\u0308nchen.jpg") << QStringLiteral("m\u00fcnchen");
        QTest::newRow("file name whole, typed apart, upper case")
            << "PicName" << QStringLiteral("M\u00fcnchen.jpg") << QStringLiteral("MU\u0308NCHEN");
        // The sharp s has a single form, so only the two umlauts differ between stored and typed
        // text, along with the letter case.
        QTest::newRow("notes apart, typed whole")
            << "Notes" << QStringLiteral("Gru\u0308\u00dfe aus ") + koelnApart << QStringLiteral("gr\u00fc\u00dfe aus k\u00f6ln");
    }

    void composedAndDecomposed()
    {
        QFETCH(QString, criterion);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        // The stored text goes into the one field under test while the others get neutral words,
        // so a match can only come from that field.
        const bool name = criterion == QLatin1String("AlbName");
        const qint32 album = m_album->addAlbum(name ? stored : QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Summer"));
        m_album->addPhoto(album, subject, criterion == QLatin1String("PicName") ? stored : QStringLiteral("a.jpg"),
                          QDate(2005, 6, 1), QTime(9, 0), 0, 20,
                          criterion == QLatin1String("Notes") ? stored : QStringLiteral("Summer"));
        auto form = open();
        tick(form.get(), QStringLiteral("chk") + criterion)->setChecked(true);
        edit(form.get(), QStringLiteral("txt%1Str").arg(criterion == QLatin1String("Notes") ? QStringLiteral("Note")
                                                                                             : criterion))
            ->setText(typed);
        form->ApplySearchFilter();
        // Checked first so that a failure prints the message the dialog raised, which says more
        // than a wrong return code.
        QVERIFY2(systemTexts().isEmpty(), qPrintable(systemTexts().join(QLatin1Char('|'))));
        QCOMPARE(RetCode, qint16(0));
        QVERIFY(AlbumView.SearchOn);
        QVERIFY(!form->isVisible());
    }

    // Turning the search off clears every criterion, stored ones included, so the next search
    // starts from none ticked and finds what its own criteria say; the texts, dates and numbers
    // stay for the user to tick again.
    void turnSearchOffClearsEveryCriterion()
    {
        // Three criteria are stored as ticked, each with its own values, so that the clearing can
        // be seen both in AlbumView and in the settings.
        SaveSetting(StartUp, QStringLiteral("F_NotesOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_NoteStr"), QStringLiteral("forum"));
        SaveSetting(StartUp, QStringLiteral("F_DateOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_Sdate"), QStringLiteral("2004-03-05"));
        SaveSetting(StartUp, QStringLiteral("F_Edate"), QStringLiteral("2004-03-05"));
        SaveSetting(StartUp, QStringLiteral("F_SeqNoOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_SSeqNo"), QStringLiteral("1"));
        SaveSetting(StartUp, QStringLiteral("F_eSeqNo"), QStringLiteral("7"));
        AlbumView.SearchOn = true;
        {
            auto form = open();
            QVERIFY(tick(form.get(), QStringLiteral("chkNotes"))->isChecked());
            QVERIFY(tick(form.get(), QStringLiteral("chkDate"))->isChecked());
            // Sends mouse events to the button as a user's click would; a disabled button would
            // ignore them.
            QTest::mouseClick(child<QPushButton>(form.get(), QStringLiteral("cmdSearchOff")), Qt::LeftButton);
            QCOMPARE(RetCode, qint16(0));
            QCOMPARE(flags(), (Flags{false, false, false, false, false, false}));
        }
        // The last two keys were not seeded above, so reading False from them shows that all five
        // flags are written, not only those that were on.
        for (const char *key : {"F_NotesOn", "F_DateOn", "F_SeqNoOn", "F_PicNameOn", "F_AlbNameOn"})
            QCOMPARE(GetSetting(StartUp, QLatin1String(key)), QStringLiteral("False"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_NoteStr")), QStringLiteral("forum"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_SSeqNo")), QStringLiteral("1"));

        // The next search: only the name is ticked, and only the name filters.
        auto form = open();
        for (const char *name : {"chkAlbName", "chkPicName", "chkNotes", "chkSeqNo", "chkDate"})
            QVERIFY2(!tick(form.get(), QLatin1String(name))->isChecked(), name);
        // The box is hidden until its criterion is ticked, so the tick has to come before the
        // typing.
        QTest::mouseClick(tick(form.get(), QStringLiteral("chkPicName")), Qt::LeftButton);
        QTest::keyClicks(edit(form.get(), QStringLiteral("txtPicNameStr")), QStringLiteral("arch"));
        QTest::mouseClick(child<QPushButton>(form.get(), QStringLiteral("cmdOK")), Qt::LeftButton);
        // This success shows that the old criteria are really off: arch.jpg has no notes, is dated
        // 9 March and has number 12, so the stored text "forum", the day 5 March and the range 1
        // to 7 would each have excluded it.
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(flags(), (Flags{true, false, false, true, false, false}));
        QCOMPARE(AlbumView.Filter.F_PicNameStr, QStringLiteral("arch"));
    }

    // With nothing ticked the search still counts as successful: the switch goes on while every
    // criterion flag stays off.
    void noCriterionListsEverything()
    {
        auto form = open();
        form->ApplySearchFilter();
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(flags(), (Flags{true, false, false, false, false, false}));
    }

    // A refused range changes neither the switch nor any flag, and Cancel keeps it so.
    void refusedRangeChangesNothing_data()
    {
        // An empty list in a row means that the criterion is left unticked. Each row expects
        // exactly one message.
        QTest::addColumn<QStringList>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<QStringList>("seq");
        QTest::addColumn<QString>("message");
        const QString dateMsg = QStringLiteral("The From date is later than the To date, please re-enter ...");
        const QString seqMsg = QStringLiteral("The From Seq No is greater than the To Seq. No., please re-enter ...");
        const QStringList day{"2004", "3", "5"};
        // The dates pass and the sequence range then fails, so accepted dates must not reach the
        // filter before the sequence numbers are checked too.
        QTest::newRow("date accepted, sequence refused") << day << day << QStringList{"9", "8"} << seqMsg;
        QTest::newRow("date later") << QStringList{"2004", "3", "6"} << day << QStringList() << dateMsg;
        // Month 13 of 2004 carries into January 2005, so From becomes 1 January 2005, one day
        // after To.
        QTest::newRow("carried month is later") << QStringList{"2004", "13", "1"} << QStringList{"2004", "12", "31"}
                                                << QStringList() << dateMsg;
        // A part that cannot be read gets the same message as a From date that is too late; there
        // is no separate wording for it.
        QTest::newRow("day not a number") << QStringList{"2004", "3", "x"} << day << QStringList() << dateMsg;
        QTest::newRow("year empty") << QStringList{"", "3", "5"} << day << QStringList() << dateMsg;
        // A date part is not rounded the way a sequence number is. Taken as 2, the month would
        // give 5 February, which is before To and would be accepted.
        QTest::newRow("month with a fraction") << QStringList{"2004", "2.5", "5"} << day << QStringList() << dateMsg;
        // Only the leading number counts and blanks before it are skipped, so this compares 12
        // with 3.
        QTest::newRow("sequence, leading numbers") << QStringList() << QStringList() << QStringList{"12abc", " 3"}
                                                   << seqMsg;
        // Halves go to the even neighbour: 5.5 becomes 6 and 4.5 becomes 4, so From is the
        // greater.
        QTest::newRow("sequence, halves to even") << QStringList() << QStringList() << QStringList{"5.5", "4.5"}
                                                  << seqMsg;
    }

    void refusedRangeChangesNothing()
    {
        QFETCH(QStringList, from);
        QFETCH(QStringList, to);
        QFETCH(QStringList, seq);
        QFETCH(QString, message);
        // Starts from a search already in force on the album name, so there is a state that a
        // refusal could damage.
        SaveSetting(StartUp, QStringLiteral("F_AlbNameOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_AlbNameStr"), QStringLiteral("Holi"));
        AlbumView.SearchOn = true;
        auto form = open();
        // Taken after opening, because loading the settings has itself just set the flags.
        const Flags before = flags();
        const SearchFilter filterBefore = AlbumView.Filter;
        if (!from.isEmpty()) {
            tick(form.get(), QStringLiteral("chkDate"))->setChecked(true);
            setDates(form.get(), 0, from[0], from[1], from[2]);
            setDates(form.get(), 1, to[0], to[1], to[2]);
        }
        if (!seq.isEmpty()) {
            tick(form.get(), QStringLiteral("chkSeqNo"))->setChecked(true);
            edit(form.get(), QStringLiteral("txtSeqNo_0"))->setText(seq[0]);
            edit(form.get(), QStringLiteral("txtSeqNo_1"))->setText(seq[1]);
        }
        form->ApplySearchFilter();
        QCOMPARE(systemTexts(), QStringList{message});
        QVERIFY(form->isVisible());
        QCOMPARE(flags(), before);
        QCOMPARE(AlbumView.Filter.F_Sdate, filterBefore.F_Sdate);
        QCOMPARE(AlbumView.Filter.F_SSeqNo, filterBefore.F_SSeqNo);
        // This key was not stored before, so an empty result shows that the refusal came before
        // any storing of the date flag.
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_DateOn")), QString());
        child<QPushButton>(form.get(), QStringLiteral("cmdCancel"))->click();
        QCOMPARE(RetCode, qint16(1));
        // The search was on when the form opened, so Cancel leaves the loaded flags as they are.
        QCOMPARE(flags(), before);
    }

    void rangesAccepted_data()
    {
        QTest::addColumn<QStringList>("dates"); // y m d of From, then of To
        QTest::addColumn<QStringList>("seq");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint32>("seqFrom");
        QTest::addColumn<qint32>("seqTo");
        QTest::newRow("equal") << QStringList{"2004", "3", "5", "2004", "3", "5"} << QStringList{"7", "7"}
                               << QDate(2004, 3, 5) << QDate(2004, 3, 5) << 7 << 7;
        // Month 14 of 2003 is February 2004, and day -26 counts back from there: day 0 is 31
        // January, so -26 is 5 January. Day 40 of March runs 9 days into April. The halves 6.5 and
        // 7.5 go to the even 6 and 8.
        QTest::newRow("carried") << QStringList{"2003", "14", "-26", "2004", "3", "40"} << QStringList{"6.5", "7.5"}
                                 << QDate(2004, 1, 5) << QDate(2004, 4, 9) << 6 << 8;
    }

    void rangesAccepted()
    {
        QFETCH(QStringList, dates);
        QFETCH(QStringList, seq);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint32, seqFrom);
        QFETCH(qint32, seqTo);
        auto form = open();
        tick(form.get(), QStringLiteral("chkDate"))->setChecked(true);
        setDates(form.get(), 0, dates[0], dates[1], dates[2]);
        setDates(form.get(), 1, dates[3], dates[4], dates[5]);
        tick(form.get(), QStringLiteral("chkSeqNo"))->setChecked(true);
        edit(form.get(), QStringLiteral("txtSeqNo_0"))->setText(seq[0]);
        edit(form.get(), QStringLiteral("txtSeqNo_1"))->setText(seq[1]);
        form->ApplySearchFilter();
        // The filter holds the carried dates and rounded numbers, not the text of the boxes.
        QCOMPARE(AlbumView.Filter.F_Sdate, from);
        QCOMPARE(AlbumView.Filter.F_Edate, to);
        QCOMPARE(AlbumView.Filter.F_SSeqNo, seqFrom);
        QCOMPARE(AlbumView.Filter.F_ESeqNo, seqTo);
        // In both rows forum.jpg, of 5 March 2004 with number 7, lies inside the two ranges, so
        // the trial query finds it.
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(flags(), (Flags{true, true, false, false, false, true}));
    }

    // Blank boxes are not refused: both read as 0, and since 0 is not greater than 0 the query
    // runs.
    void emptySequenceBoxesAreZero()
    {
        auto form = open();
        tick(form.get(), QStringLiteral("chkSeqNo"))->setChecked(true);
        form->ApplySearchFilter();
        // No photo has sequence number 0: nothing found, the range 0 to 0 stored.
        QCOMPARE(systemTexts().size(), 1);
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_SSeqNo")), QStringLiteral("0"));
        QCOMPARE(GetSetting(StartUp, QStringLiteral("F_ESeqNo")), QStringLiteral("0"));
    }

    // Opening the form already copies the stored flags into the shared filter. If the search is
    // off, Cancel has to clear them again, or criteria would stay set for a search nobody started.
    void cancelWhileOffClearsLoadedFlags()
    {
        SaveSetting(StartUp, QStringLiteral("F_PicNameOn"), QStringLiteral("True"));
        {
            auto form = open();
            QVERIFY(AlbumView.Filter.F_PicNameOn);
            form->cmdCancel_Click();
        }
        QCOMPARE(flags(), (Flags{false, false, false, false, false, false}));
        AlbumView.SearchOn = true;
        {
            auto form = open();
            form->cmdCancel_Click();
        }
        // The picture name flag is on again because the second opening loaded it from the
        // settings, so the first Cancel cleared only the copy in AlbumView.
        QCOMPARE(flags(), (Flags{true, false, false, true, false, false}));
    }

    // With its table dropped the trial query cannot run. The result has to match that of an empty
    // search: one message, the form still open, return code 1 and all flags off. Only the number
    // of messages is checked, not the wording.
    void failingQuerySwitchesSearchOff()
    {
        FixtureExecute(m_album->db(), QStringLiteral("DROP TABLE Photo"));
        auto form = open();
        tick(form.get(), QStringLiteral("chkNotes"))->setChecked(true);
        edit(form.get(), QStringLiteral("txtNoteStr"))->setText(QStringLiteral("forum"));
        form->ApplySearchFilter();
        QCOMPARE(systemTexts().size(), 1);
        QVERIFY(form->isVisible());
        QCOMPARE(RetCode, qint16(1));
        QCOMPARE(flags(), (Flags{false, false, false, false, false, false}));
    }

    // The topic number is passed through the global HelpTopicNo, and the help window shows up as a
    // single recorded request for frmHelp.
    void helpShowsTopic()
    {
        auto form = open();
        child<QPushButton>(form.get(), QStringLiteral("cmdHelp"))->click();
        QCOMPARE(HelpTopicNo, qint16(508));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
    }

    // Three criteria are stored as ticked so that their boxes are visible in the picture. No dates
    // are stored, so the date boxes show the day of the run.
    void screenshot()
    {
        SaveSetting(StartUp, QStringLiteral("F_DateOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_SeqNoOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_SSeqNo"), QStringLiteral("3"));
        SaveSetting(StartUp, QStringLiteral("F_ESeqNo"), QStringLiteral("12"));
        SaveSetting(StartUp, QStringLiteral("F_NotesOn"), QStringLiteral("True"));
        SaveSetting(StartUp, QStringLiteral("F_NoteStr"), QStringLiteral("beach"));
        auto form = open();
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("search")).isEmpty());
    }
};

// Supplies a main with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSearch)
#include "tst_search.moc"
