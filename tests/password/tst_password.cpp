// The album password dialog over a small album: setting, opening, changing and removing an
// album's or a subject's password, the password list kept in step, the full-screen show's
// target, and the navigator's question answered through the dialog.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "StandInPhotoForm.h"
#include "WindowStretch.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"

#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "organise/frmPassword.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Looks through the whole tree of children below the form, so controls nested in frames are found
// too. A missing name ends the test program through qFatal, so callers can use the pointer without
// a null check.
template <typename T>
T *child(QWidget *form, const QString &name)
{
    T *control = form->findChild<T *>(name);
    if (!control)
        qFatal("no control %s", qPrintable(name));
    return control;
}

// Box 0 takes the password, or the new one when setting or changing; box 1 takes its confirmation;
// box 2 takes the old password of a change. Index 2 therefore looks up "txtPswd_2".
QLineEdit *box(QWidget *form, int index)
{
    return child<QLineEdit>(form, QStringLiteral("txtPswd_%1").arg(index));
}

// Tests mostly compare this whole list and not one entry of it, so an extra message fails them as
// surely as a missing one. cleanup() resets the seam, so texts do not carry over from one test to
// the next.
QStringList systemTexts()
{
    return ModalTextsOf(QStringLiteral("system"));
}

} // namespace

// A test usually prepares rows with protect(), opens the dialog with openOn(), types through box()
// and fires it with press() or check(). The outcome is then read in several places that must
// agree: the table through rows(), the list in memory through m_list, the messages, and RetCode,
// which is 0 when the dialog did its work and 1 when it did not.
class TestPassword : public QObject
{
    Q_OBJECT

private:
    // Declared before the page so that, even without cleanup(), members destroyed in reverse order
    // take the page down before the album.
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<QWidget> m_page;
    AlbumPasswords *m_list = nullptr; // the page model's passwords of the run

    // An entry as "album#@,subject#@,hash", to compare in one line.
    QString entryText(int index) const
    {
        // The hash is joined on after the numbers are filled in, so nothing in it can be taken for
        // a place marker. Album 3 with subject 7 gives "3#@,7#@," followed by the hash.
        const AlbumPassword &e = m_list->at(index);
        return QStringLiteral("%1#@,%2#@,").arg(e.AlbumID).arg(e.SubjectID) + e.Hash;
    }
    // Owned by the page and valid as long as m_page is; init() fetches it again for each test.
    QTreeWidget *m_outline = nullptr;
    // The album and subject numbers come from the fixture's inserts, so tests build tags and
    // expected texts from them and never from fixed numbers.
    qint32 m_albumID = 0;
    qint32 m_subject1 = 0;
    qint32 m_subject2 = 0;

    // A password row as stored (a hash), read into the page's list as the page does.
    void protect(qint32 albumID, qint32 subjectID, const QString &password)
    {
        // Writes the row past the dialog, so a test can begin with protection already in place. A
        // subject of 0 makes the row stand for the whole album. The count of 1000 is passed
        // instead of the program's own, and matching still works because the stored text carries
        // its count.
        FixtureExecute(m_album->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
            {albumID, subjectID, PasswordHash::hash(password, 1000)});
        qint16 err = 0;
        // The list is filled anew from the table and not added to: three calls in a row leave 3
        // entries, where appending would leave 1 + 2 + 3 = 6.
        err = qint16(FillPswdList(*m_list, FixturePermit()).number());
        QCOMPARE(err, qint16(0));
    }

    QList<QStringList> rows()
    {
        // Sorted by album and then subject, so that tests can name rows by index. An album's own
        // row has subject 0 and comes before the rows of its subjects.
        QList<QStringList> out;
        RecordsetPtr rs = FixtureQuery(m_album->db(), QStringLiteral(
            "SELECT AlbumID, SubjectID, Password FROM ProtectedAlbumSubject ORDER BY AlbumID, SubjectID"));
        for (; !rs->eof(); rs->moveNext())
            out << QStringList{rs->field(0).toString(), rs->field(1).toString(), rs->field(2).toString()};
        return out;
    }

    // The dialog on the outline's node tag, shown and first activated.
    std::unique_ptr<frmPassword> openOn(const QString &tag, bool prompt = false)
    {
        // The tag has to be in place before the form is built and activated, because the dialog
        // takes its target from it while the outline is visible. "S3/7" means subject 7 of album
        // 3, and "A3" means album 3 itself.
        SelNodeKey = tag;
        auto form = std::make_unique<frmPassword>(m_page.get(), prompt);
        form->show();
        // Activation is called by hand, so the set-up does not hang on the window system really
        // giving the window focus.
        form->Form_Activate();
        return form;
    }

    // A typed password is checked on a worker, the dialog standing disabled until the verdict:
    // a press of OK (or the check called as OK calls it) is followed by that wait.
    static void untilChecked(QWidget *form) { QTRY_VERIFY(form->isEnabled()); }
    void press(QWidget *form, const char *button)
    {
        // Where the press starts no check, the form is still enabled and the wait ends at once, so
        // this serves Cancel and refused input as well as a real check.
        child<QPushButton>(form, QLatin1String(button))->click();
        untilChecked(form);
    }
    void check(frmPassword *form)
    {
        // Enters the check without the button. The wait matters just as much here: the call can
        // return while the worker is still busy, and the table and RetCode would then be read too
        // early.
        form->CheckAlbumPassword();
        untilChecked(form);
    }

private slots:
    void init()
    {
        // Runs before each test and each data row. The program's state is global, so it is put
        // back first, before the new album and page are built on it.
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        m_albumID = m_album->addAlbum(QStringLiteral("Holidays"));
        m_subject1 = m_album->addSubject(m_albumID, QStringLiteral("Rome"));
        m_subject2 = m_album->addSubject(m_albumID, QStringLiteral("Paris"));
        // The plain pointer is kept beside m_page because m_page knows the page only as a QWidget,
        // and outlineTree() is needed a few lines on.
        auto *page = new StandInPhotoForm;
        m_page.reset(page);
        m_list = &PageModel().passwords();
        m_outline = page->outlineTree(0);
        m_page->resize(800, 600);
        m_page->show();
        // The global refers to the page without owning it, so cleanup() must clear it before the
        // page goes.
        PhotoForm = m_page.get();
        // The dialog's title is checked against these names. A test that expects another subject
        // in the title has to set the name itself besides passing the tag.
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Holidays"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Rome"));
    }

    void cleanup()
    {
        // The hooks go first: some tests install lambdas that hold a reference to a local counter,
        // which is gone by now, so a hook called during the teardown below would write to a dead
        // variable. PhotoForm is then cleared before its page is deleted, and the page goes before
        // the album.
        WindowHooks::restoreDefaults();
        PhotoForm = nullptr;
        m_page.reset();
        m_album.reset();
        ModalSeam::reset();
    }

    // A stored hash that claims more iterations than any the program writes is damaged: OK
    // refuses it at once, the window answering all the while, and the subject stays closed. A
    // sound hash opens it.
    void damagedHashRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        const QString damaged = QStringLiteral("The password stored for Holidays - Rome is damaged and cannot be "
                                               "checked: Holidays - Rome stays closed.");
        // Builds a text in the stored form where only the count matters: claimed(10000000) gives
        // "pbkdf2$10000000$", then 32 letters a, a "$" and 64 zeros. The last two parts are filler
        // of a fixed length.
        const auto claimed = [](int iterations) {
            return QStringLiteral("pbkdf2$%1$%2$%3").arg(iterations).arg(QString(32, QLatin1Char('a')), QString(64, QLatin1Char('0')));
        };
        QTest::newRow("ten million iterations") << claimed(10000000) << "secret" << false << damaged;
        // This row and the last one stand on either side of the limit: MaxIterations itself is
        // still checked and opens the subject, while one more is refused as damaged.
        QTest::newRow("one more than the most") << claimed(PasswordHash::MaxIterations + 1) << "secret" << false << damaged;
        QTest::newRow("sound hash, right password") << PasswordHash::hash(QStringLiteral("secret"), 1000) << "secret" << true
                                                    << QString();
        // Differs from the right password by one capital, so the comparison has to respect case.
        QTest::newRow("sound hash, wrong password") << PasswordHash::hash(QStringLiteral("secret"), 1000) << "Secret" << false
                                                    << QStringLiteral("The password you entered is invalid ...");
        // The most a stored hash may ask for is checked elsewhere: the window answers all the
        // while the check takes.
        QTest::newRow("the most iterations, right password")
            << PasswordHash::hash(QStringLiteral("secret"), PasswordHash::MaxIterations) << "secret" << true << QString();
    }
    void damagedHashRefusedAtOnce()
    {
        REQUIRE_OWN_TIME();
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        // Inserted directly and not through protect(), which would hash the text again; the
        // damaged value has to reach the table as it is.
        FixtureExecute(m_album->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
            {m_albumID, m_subject1, stored});
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1), true);
        QVERIFY(!IsOpenInRun(m_albumID, m_subject1));
        box(form.get(), 0)->setText(typed);
        // The measured span takes in the click and the whole wait for the verdict. A check done on
        // the window's own thread would show up here as one long stretch.
        WindowStretch stretch;
        stretch.begin();
        press(form.get(), "cmdOK");
        const qint64 longest = stretch.end();
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
        QCOMPARE(IsOpenInRun(m_albumID, m_subject1), opens);
        // An empty message column means that no message may appear at all, not that one with an
        // empty text is expected.
        QCOMPARE(systemTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void setMismatchThenSet()
    {
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblTitle"))->text(), QStringLiteral("Holidays - Rome"));
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblMsg"))->text(),
                 QStringLiteral("To protect this Album or Subject, please enter the password below:"));
        // With no password stored, the dialog is in its setting mode: the confirmation box shows,
        // and there is nothing yet to remove.
        QVERIFY(box(form.get(), 1)->isVisible());
        QVERIFY(!child<QCheckBox>(form.get(), QStringLiteral("chkRemove"))->isVisible());
        QCOMPARE(box(form.get(), 0)->maxLength(), 15);
        QCOMPARE(box(form.get(), 0)->echoMode(), QLineEdit::Password);

        // The two texts differ by case alone. The mismatch empties both boxes and leaves the
        // dialog open, so the user starts again with nothing written and RetCode still 1.
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        box(form.get(), 1)->setText(QStringLiteral("Secret"));
        press(form.get(), "cmdOK");
        QCOMPARE(systemTexts(), QStringList{QStringLiteral("The password and the confirmed password are not the same ...")});
        QVERIFY(form->isVisible());
        QVERIFY(box(form.get(), 0)->text().isEmpty());
        QVERIFY(box(form.get(), 1)->text().isEmpty());
        QVERIFY(rows().isEmpty());
        QCOMPARE(RetCode, qint16(1));

        // Outer blanks are dropped before the boxes are compared and before hashing: "  secret "
        // and "secret" count as equal, and the stored hash matches plain "secret".
        box(form.get(), 0)->setText(QStringLiteral("  secret "));
        box(form.get(), 1)->setText(QStringLiteral("secret"));
        press(form.get(), "cmdOK");
        QVERIFY(!form->isVisible());
        QCOMPARE(RetCode, qint16(0));
        const auto stored = rows();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][0].toInt(), m_albumID);
        QCOMPARE(stored[0][1].toInt(), m_subject1);
        // The stored text must be a hash that does not contain the typed word. It is tested by
        // matching the password against it, not by comparing it with a hash made here.
        QVERIFY(PasswordHash::isHash(stored[0][2]));
        QVERIFY(!stored[0][2].contains(QStringLiteral("secret")));
        QVERIFY(PasswordMatches(QStringLiteral("secret"), stored[0][2]));
        QCOMPARE(m_list->count(), 1);
        // The entry in memory has to carry the very hash that was written to the table; otherwise
        // the list and the table would disagree until the next fill.
        QCOMPARE(entryText(0),
                 QStringLiteral("%1#@,%2#@,").arg(m_albumID).arg(m_subject1) + stored[0][2]);
        // Not opened by setting it: closed at once, passed by as after a cancelled question
        // (a click on it asks, like any protected one).
        QCOMPARE(m_list->at(0).RunState, int(AlbumPassword::Refused));
        QCOMPARE(DialogOpen, false);
    }

    // A new password's hash (the program's own count of rounds) is made on the password worker:
    // the dialog stands disabled meanwhile, and the window's thread answers all the while.
    void newPasswordHashedAside()
    {
        REQUIRE_OWN_TIME();
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        box(form.get(), 1)->setText(QStringLiteral("secret"));
        WindowStretch stretch;
        stretch.begin();
        // Clicked directly, because press() would wait until the form is enabled again and the
        // disabled state checked next could no longer be seen.
        child<QPushButton>(form.get(), QStringLiteral("cmdOK"))->click();
        QVERIFY(form->isVisible());
        QVERIFY(!form->isEnabled());
        // The wait is for the dialog to close, which it does itself once the hash is made and
        // stored. The stretch is ended only after that, so it covers the storing too.
        QTRY_VERIFY(!form->isVisible());
        const qint64 longest = stretch.end();
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(rows().size(), 1);
        QVERIFY(PasswordMatches(QStringLiteral("secret"), rows().at(0).at(2)));
    }

    // A password set in this run protects at once: the album had none when the page opened (so
    // protection was off), and the next way into the subject asks for it as later runs will.
    void setPasswordAsksInTheSameRun()
    {
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        box(form.get(), 1)->setText(QStringLiteral("secret"));
        press(form.get(), "cmdOK");
        QCOMPARE(RetCode, qint16(0));
        int asked = 0;
        // Stands in for the dialog: it counts the questions and answers each with Cancel, so
        // OpenOrAsk() returns false for anything that really needs a password.
        WindowHooks::showPasswordDialog = [&asked] {
            ++asked;
            return 1; // Cancel
        };
        QVERIFY(!OpenOrAsk(m_albumID, m_subject1));
        QCOMPARE(asked, 1);
        // Paris has no password, so it opens without a question and the counter stays at 1. The
        // new protection covers Rome alone.
        QVERIFY(OpenOrAsk(m_albumID, m_subject2));
        QCOMPARE(asked, 1);
    }

    void emptyBoxesAreRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("focus");
        // With both boxes empty the focus goes to the confirmation, not to the first box. In the
        // next row "   " counts as empty once trimmed while "x" is filled, so there the focus goes
        // to the first box.
        QTest::newRow("both empty") << QString() << QString() << "txtPswd_1";
        QTest::newRow("blanks only") << "   " << "x" << "txtPswd_0";
        QTest::newRow("confirmation empty") << "abc" << QString() << "txtPswd_1";
    }

    void emptyBoxesAreRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, confirmed);
        QFETCH(QString, focus);
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        form->activateWindow();
        box(form.get(), 0)->setText(first);
        box(form.get(), 1)->setText(confirmed);
        check(form.get());
        QCOMPARE(systemTexts(), QStringList{QStringLiteral("The password is a mandatory field ...")});
        QVERIFY(form->isVisible());
        QVERIFY(rows().isEmpty());
        // A form without a focused control gives an empty name, so the comparison fails with a
        // readable text instead of reading through a null pointer.
        QCOMPARE(form->focusWidget() ? form->focusWidget()->objectName() : QString(), focus);
    }

    void albumSetReplacesSubjectPasswords()
    {
        protect(m_albumID, m_subject1, QStringLiteral("one"));
        protect(m_albumID, m_subject2, QStringLiteral("two"));
        const qint32 other = m_album->addAlbum(QStringLiteral("Work"));
        // Subject 0 protects all of Work. This row belongs to another album and must come through
        // the replacement untouched.
        protect(other, 0, QStringLiteral("w"));
        QCOMPARE(m_list->count(), 3);

        // The subjects' own passwords are asked for first: cancelled, nothing changes.
        int asked = 0;
        // Answers each question with Cancel and stays installed for the rest of the test, the
        // second dialog included.
        WindowHooks::showPasswordDialog = [&asked] {
            ++asked;
            return 1;
        };
        {
            auto form = openOn(QStringLiteral("A%1").arg(m_albumID));
            box(form.get(), 0)->setText(QStringLiteral("all"));
            box(form.get(), 1)->setText(QStringLiteral("all"));
            check(form.get());
            // Two subjects are protected, yet one question is asked: the first refusal ends the
            // attempt, and all three rows remain.
            QCOMPARE(asked, 1);
            QCOMPARE(rows().size(), 3);
        }
        // Given (both subjects opened in this run), the album's password replaces theirs.
        for (int i = 0; i < m_list->count(); ++i)
            m_list->entry(i).RunState = AlbumPassword::Given;
        auto form = openOn(QStringLiteral("A%1").arg(m_albumID));
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblTitle"))->text(), QStringLiteral("Holidays"));
        box(form.get(), 0)->setText(QStringLiteral("all"));
        box(form.get(), 1)->setText(QStringLiteral("all"));
        // The hook still answers Cancel, so the RetCode of 0 below also shows that subjects marked
        // Given are not asked for again.
        check(form.get());
        QCOMPARE(RetCode, qint16(0));
        const auto stored = rows();
        // Of the 3 rows, the two for the subjects go and one for the album comes, which leaves 2.
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0][0].toInt(), m_albumID);
        QCOMPARE(stored[0][1].toInt(), 0);
        QVERIFY(PasswordMatches(QStringLiteral("all"), stored[0][2]));
        QCOMPARE(m_list->count(), 2);
        // The list and the table are in different orders here. The table is sorted by number, so
        // Holidays, added first, leads; in the list the old entries were taken out and the new one
        // went to the end, behind Work.
        QVERIFY(entryText(0).startsWith(QStringLiteral("%1#@,0#@,").arg(other)));
        QCOMPARE(entryText(1), QStringLiteral("%1#@,0#@,").arg(m_albumID) + stored[0][2]);
    }

    // Wrong or missing passwords in each mode: the message, the dialog still open, nothing changed.
    void wrongPasswordsChangeNothing_data()
    {
        QTest::addColumn<QString>("tick"); // "", "chkRemove", "chkChange"
        // The texts go into the boxes by position, so a change row reads as new password,
        // confirmation, old password.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        // Opening with a wrong password empties the first box, while a failed removal or change
        // leaves it as typed.
        QTest::addColumn<bool>("firstEmptied");
        const QString invalid = QStringLiteral("The password you entered is invalid ...");
        QTest::newRow("open, wrong") << "" << QStringList{"nope"} << invalid << true;
        QTest::newRow("open, other case") << "" << QStringList{"SECRET"} << invalid << true;
        QTest::newRow("open, empty") << "" << QStringList{""} << "The password is a mandatory field ..." << false;
        // A wrong password is said to be wrong, whichever box is ticked.
        QTest::newRow("remove, wrong") << "chkRemove" << QStringList{"nope"}
                                       << "The password you entered is wrong: the protection was not removed." << false;
        QTest::newRow("remove, empty") << "chkRemove" << QStringList{""} << "The password is a mandatory field ..."
                                       << false;
        QTest::newRow("change, wrong old") << "chkChange" << QStringList{"new", "new", "nope"}
                                           << "The old password you entered is invalid ..." << false;
        // The old password is taken exactly as typed: "secret " fails here, although the box for
        // opening drops outer blanks.
        QTest::newRow("change, old with a blank") << "chkChange" << QStringList{"new", "new", "secret "}
                                                  << "The old password you entered is invalid ..." << false;
    }

    void wrongPasswordsChangeNothing()
    {
        QFETCH(QString, tick);
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(bool, firstEmptied);
        protect(m_albumID, m_subject1, QStringLiteral("secret"));
        const auto before = rows();
        const QString item = entryText(0);
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        QVERIFY(child<QLabel>(form.get(), QStringLiteral("lblMsg"))->text().startsWith(
            QStringLiteral("The protection is at the SUBJECT level. \r\n\r\nTo Open this Album/Subject, please")));
        if (!tick.isEmpty())
            child<QCheckBox>(form.get(), tick)->setChecked(true);
        // Ticking a box brings up a message of its own. The reset clears it, so that the list
        // compared below holds just what the check said; the automatic answer is then set anew.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        for (int i = 0; i < typed.size(); ++i)
            box(form.get(), i)->setText(typed[i]);
        check(form.get());
        QCOMPARE(systemTexts(), QStringList{message});
        QVERIFY(form->isVisible());
        // A box left empty by the row itself stays empty whatever the dialog does, so the "empty"
        // rows pass here with firstEmptied false.
        QCOMPARE(box(form.get(), 0)->text().isEmpty(), firstEmptied || typed[0].isEmpty());
        QCOMPARE(RetCode, qint16(1));
        QCOMPARE(rows(), before);
        QCOMPARE(entryText(0), item);
        // 0 means neither opened (1) nor refused (2): a wrong password is not recorded as a
        // refusal.
        QCOMPARE(m_list->at(0).RunState, 0);
    }

    // While a typed password is checked, the dialog waits disabled: Esc, Cancel and the
    // window's close do nothing, and the verdict then opens the subject and closes it.
    void checkRunsWithTheDialogWaiting()
    {
        // The highest count allowed makes the check last long enough for the key press and both
        // calls below to arrive before the verdict. protect() would use 1000 rounds, which could
        // be over too soon.
        const QString slow = PasswordHash::hash(QStringLiteral("secret"), PasswordHash::MaxIterations);
        FixtureExecute(m_album->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
            {m_albumID, m_subject1, slow});
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1), true);
        // Connected before the click, so that no closing signal can be missed.
        QSignalSpy finished(form.get(), &QDialog::finished);
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        child<QPushButton>(form.get(), QStringLiteral("cmdOK"))->click();
        QVERIFY(!form->isEnabled());
        QTest::keyClick(form.get(), Qt::Key_Escape);
        form->reject();
        form->close();
        QVERIFY(form->isVisible());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!IsOpenInRun(m_albumID, m_subject1));
        QTRY_VERIFY(!form->isVisible());
        // Exactly one finish, the dialog's own: the three attempts made during the check are
        // dropped, not kept and carried out afterwards.
        QCOMPARE(finished.count(), 1);
        QVERIFY(IsOpenInRun(m_albumID, m_subject1));
        QCOMPARE(RetCode, qint16(0));
    }

    // An album that can only be read keeps its passwords: its question offers no Remove or
    // Change Password, which would fail there; an album that can be written offers both.
    void readOnlyAlbumOffersNoChange_data()
    {
        QTest::addColumn<QString>("album");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the album program's album") << "writable" << true;
        QTest::newRow("the screen saver's") << "screen saver" << false;
        QTest::newRow("an album opened read-only") << "read-only" << false;
    }
    void readOnlyAlbumOffersNoChange()
    {
        QFETCH(QString, album);
        QFETCH(bool, offered);
        protect(m_albumID, m_subject1, QStringLiteral("secret"));
        // Each row sets both flags, and "writable" matches neither text, so it leaves both false.
        ScreenSaverRun = album == QLatin1String("screen saver");
        AlbumView.ReadOnlyDB = album == QLatin1String("read-only");
        // The rule holds both for a dialog raised as a question and for one opened from the page.
        // The password box shows in each case, since reading needs no writing.
        for (const bool prompt : {true, false}) {
            auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1), prompt);
            QCOMPARE(child<QCheckBox>(form.get(), QStringLiteral("chkRemove"))->isVisible(), offered);
            QCOMPARE(child<QCheckBox>(form.get(), QStringLiteral("chkChange"))->isVisible(), offered);
            QVERIFY(box(form.get(), 0)->isVisible());
        }
        // Opened: nothing is offered either, and nothing is said of it.
        m_list->entry(0).RunState = AlbumPassword::Given;
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1), true);
        QCOMPARE(child<QCheckBox>(form.get(), QStringLiteral("chkRemove"))->isVisible(), offered);
        // The sentence about changing or removing must go together with the tick boxes, or the
        // text would point at controls that are not there.
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblMsg"))->text().contains(QLatin1String("change or remove")),
                 offered);
        ScreenSaverRun = false;
        AlbumView.ReadOnlyDB = false;
    }

    void openChangeAndRemove()
    {
        // The three dialogs below build on each other: the first opens the entry, the second
        // relies on its being open, and the third needs the password set by the second. Each block
        // destroys its dialog before the next is opened.
        protect(m_albumID, m_subject1, QStringLiteral("secret"));
        const QString tag = QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1);
        {
            auto form = openOn(tag);
            // Blanks around the password are dropped for opening, as they are for setting.
            box(form.get(), 0)->setText(QStringLiteral(" secret  "));
            check(form.get());
            QCOMPARE(RetCode, qint16(0));
            QCOMPARE(m_list->at(0).RunState, 1);
        }
        {
            // Opened now: only the ticks; Change asks for the new and the old password.
            auto form = openOn(tag);
            QVERIFY(!box(form.get(), 0)->isVisible());
            QVERIFY(child<QLabel>(form.get(), QStringLiteral("lblMsg"))->text().endsWith(
                QStringLiteral("You may change or remove the password by checking the box below: ")));
            child<QCheckBox>(form.get(), QStringLiteral("chkChange"))->setChecked(true);
            // Only the latest text is compared, since earlier messages of this test may still be
            // in the list.
            QCOMPARE(systemTexts().last(), QStringLiteral("To change the password, please enter the passwords ..."));
            QVERIFY(box(form.get(), 2)->isVisible());
            // The new password goes into boxes 0 and 1 and the old one into box 2. The old one is
            // required even though the entry is already open.
            box(form.get(), 0)->setText(QStringLiteral("fresh"));
            box(form.get(), 1)->setText(QStringLiteral("fresh"));
            box(form.get(), 2)->setText(QStringLiteral("secret"));
            check(form.get());
            QCOMPARE(RetCode, qint16(0));
            const auto stored = rows();
            QCOMPARE(stored.size(), 1);
            QVERIFY(PasswordMatches(QStringLiteral("fresh"), stored[0][2]));
            QCOMPARE(entryText(0), QStringLiteral("%1#@,%2#@,").arg(m_albumID).arg(m_subject1) + stored[0][2]);
        }
        {
            // Remove needs the password although the entry is opened.
            auto form = openOn(tag);
            child<QCheckBox>(form.get(), QStringLiteral("chkRemove"))->setChecked(true);
            QCOMPARE(systemTexts().last(), QStringLiteral("To remove the protection, please enter the password ..."));
            QVERIFY(box(form.get(), 0)->isVisible());
            QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblPswd_0"))->text(), QStringLiteral("Password"));
            box(form.get(), 0)->setText(QStringLiteral("fresh"));
            check(form.get());
            QCOMPARE(RetCode, qint16(0));
            QVERIFY(rows().isEmpty());
            // The entry leaves the list as well as the table, so the subject counts as unprotected
            // without another fill.
            QCOMPARE(m_list->count(), 0);
        }
    }

    void okWithoutActionKeepsRetCode_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("tickUntick");
        QTest::newRow("opened mode") << true << QString();
        QTest::newRow("change ticked, unticked") << false << "chkChange";
        QTest::newRow("remove ticked, unticked") << false << "chkRemove";
    }

    void okWithoutActionKeepsRetCode()
    {
        QFETCH(bool, opened);
        QFETCH(QString, tickUntick);
        protect(m_albumID, 0, QStringLiteral("secret"));
        // The password lies on the album (subject 0), and the dialog below is opened on Paris, so
        // the album's entry is the one whose state must not move.
        m_list->entry(0).RunState = opened ? 1 : 0;
        const auto before = rows();
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject2));
        if (!tickUntick.isEmpty()) {
            // Ticking and then unticking does not bring back the opening mode; it leaves the
            // dialog with nothing to do.
            child<QCheckBox>(form.get(), tickUntick)->setChecked(true);
            child<QCheckBox>(form.get(), tickUntick)->setChecked(false);
        }
        // The right password is typed on purpose: OK closes the dialog without checking it, so an
        // entry at 0 stays at 0 and RetCode stays 1.
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        press(form.get(), "cmdOK");
        QVERIFY(!form->isVisible());
        QCOMPARE(RetCode, qint16(1));
        QCOMPARE(rows(), before);
        QCOMPARE(m_list->at(0).RunState, opened ? 1 : 0);
    }

    void subjectOfProtectedAlbumIsTheAlbum()
    {
        protect(m_albumID, 0, QStringLiteral("secret"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Paris"));
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject2));
        // The node is Paris, but the title names the album alone, because that is where the
        // password is kept.
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblTitle"))->text(), QStringLiteral("Holidays"));
        QVERIFY(child<QLabel>(form.get(), QStringLiteral("lblMsg"))->text().startsWith(
            QStringLiteral("The protection is at the ALBUM level. ")));
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        check(form.get());
        QCOMPARE(RetCode, qint16(0));
        // The album is open for the run: its other subject needs no password now.
        NodeKey other;
        // Asks about Rome, for which no dialog was ever opened. The text found is the album's
        // protection, and openedNow reports that it has already been passed.
        other.AlbumID = m_albumID;
        other.SubjectID = m_subject1;
        bool openedNow = false;
        QVERIFY(!FindAlbumPassword(other, openedNow).isEmpty());
        QVERIFY(openedNow);
    }

    void cancelLeavesEverything()
    {
        protect(m_albumID, m_subject1, QStringLiteral("secret"));
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        box(form.get(), 0)->setText(QStringLiteral("secret"));
        // The right password is in the box, so an unchanged state shows that Cancel does not check
        // it. The state stays 0 here, while cancelling a question from OpenOrAsk() leaves 2.
        press(form.get(), "cmdCancel");
        QVERIFY(!form->isVisible());
        QCOMPARE(RetCode, qint16(1));
        QCOMPARE(m_list->at(0).RunState, 0);
        QCOMPARE(DialogOpen, false);
    }

    // With the outline hidden the target is the view position.
    void hiddenOutlineUsesViewPosition()
    {
        m_outline->hide();
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.SelAlbumID = m_albumID;
        AlbumView.Pos.SelSubjectID = m_subject2;
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Paris"));
        // The tag names Rome and the view position names Paris, so the target shows which of the
        // two was used.
        auto form = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        QCOMPARE(form->target().SubjectID, m_subject2);
        QCOMPARE(child<QLabel>(form.get(), QStringLiteral("lblTitle"))->text(), QStringLiteral("Holidays - Paris"));
    }

    void showChangesTheAlbumRow()
    {
        protect(m_albumID, 0, QStringLiteral("secret"));
        // In this mode the target is taken from PickPos. It names Rome, but the password lies on
        // the album, so the dialog must work at level "A".
        SlideFromAlbum = true;
        PickPos.SelAlbumID = m_albumID;
        PickPos.SelSubjectID = m_subject1;
        PickPos.AlbumName = StoredName(QStringLiteral("Holidays"));
        PickPos.SubjectName = StoredName(QStringLiteral("Rome"));
        auto form = openOn(QString());
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("Screen Saver = ")));
        QCOMPARE(form->target().Level, QStringLiteral("A"));
        child<QCheckBox>(form.get(), QStringLiteral("chkChange"))->setChecked(true);
        box(form.get(), 0)->setText(QStringLiteral("fresh"));
        box(form.get(), 1)->setText(QStringLiteral("fresh"));
        box(form.get(), 2)->setText(QStringLiteral("secret"));
        check(form.get());
        QCOMPARE(RetCode, qint16(0));
        const auto stored = rows();
        QCOMPARE(stored.size(), 1);
        // The row is still the album's own. A change aimed at the picked subject would have left a
        // row with Rome's number.
        QCOMPARE(stored[0][1].toInt(), 0);
        QVERIFY(PasswordMatches(QStringLiteral("fresh"), stored[0][2]));
    }

    // The navigator's question reaches the dialog through the hook; the right password opens
    // the subject for the run, Cancel refuses it.
    void navigatorPromptOpensDialog()
    {
        protect(m_albumID, m_subject1, QStringLiteral("secret"));
        // Puts the real dialog behind the hook that the navigator calls; cleanup() takes it off
        // again with the other hooks.
        InstallPasswordDialog();
        // The current album name is made wrong on purpose. The title must still read "Holidays -
        // Rome", so it has to come from the numbers asked for and not from the current view.
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Elsewhere"));
        ModalSeam::setAutoAnswer(false);
        QString title;
        {
            // The driver must exist before OpenOrAsk(), which does not return until the dialog is
            // closed. Its steps run in order, and the title is copied out in the last one, while
            // the dialog still exists.
            DialogDriver driver(QStringLiteral("frmPassword"),
                                {[](QWidget *form) { box(form, 0)->setText(QStringLiteral("secret")); },
                                 [&title](QWidget *form) {
                                     title = child<QLabel>(form, QStringLiteral("lblTitle"))->text();
                                     child<QPushButton>(form, QStringLiteral("cmdCancel"))->click();
                                 }});
            QVERIFY(!OpenOrAsk(m_albumID, m_subject1));
            // Shows that the steps really ran; without it, a refusal made without any dialog would
            // pass as well.
            QVERIFY(driver.done());
        }
        QCOMPARE(title, QStringLiteral("Holidays - Rome"));
        // Not opened; cancelled in this run (2), so the page's own steps pass it by. The next
        // direct question still asks.
        QCOMPARE(m_list->at(0).RunState, 2);
        {
            DialogDriver driver(QStringLiteral("frmPassword"),
                                {[](QWidget *form) { box(form, 0)->setText(QStringLiteral("secret")); },
                                 [](QWidget *form) { child<QPushButton>(form, QStringLiteral("cmdOK"))->click(); }});
            // The refusal recorded above does not block this direct question, and the right
            // password turns the state from 2 to 1.
            QVERIFY(OpenOrAsk(m_albumID, m_subject1));
            QVERIFY(driver.done());
        }
        QCOMPARE(m_list->at(0).RunState, 1);
        QVERIFY(OpenOrAsk(m_albumID, m_subject1)); // not asked again
    }

    void screenshots()
    {
        auto set = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        box(set.get(), 0)->setText(QStringLiteral("abc"));
        QVERIFY(!SaveScreenshot(set.get(), QStringLiteral("password_set")).isEmpty());
        // Protecting the album while the first dialog is still alive makes the second one, on the
        // same tag, come up in its opening mode, so both forms of the dialog are pictured.
        protect(m_albumID, 0, QStringLiteral("secret"));
        auto open = openOn(QStringLiteral("S%1/%2").arg(m_albumID).arg(m_subject1));
        box(open.get(), 0)->setText(QStringLiteral("abcd"));
        QVERIFY(!SaveScreenshot(open.get(), QStringLiteral("password_open")).isEmpty());
    }
};

// Supplies a main() with the application object that widgets need and runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is defined in this source and
// not in a header.
QTEST_MAIN(TestPassword)
#include "tst_password.moc"
