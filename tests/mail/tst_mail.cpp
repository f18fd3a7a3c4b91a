// The mail dialog over a small album: the composed text, the address checks, the recent list,
// the desktop mail program (a stand-in xdg-email, and the real one with MAILER) with its one
// retry, the SMTP route against a local sink (faults, a large movie, the login kept out of the
// settings), an unreadable picture, and screenshots.

#include "CurrentItemWrites.h"
#include "ProcessStatus.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "SessionKeyring.h"
#include "SettingsWrites.h"
#include "SmtpSink.h"
#include "ThreadClock.h"
#include "WindowStretch.h"

#include "contacts/frmSendMail.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/PhotoLookup.h"
#include "platform/base/PasswordHash.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/devices/MailCredentials.h"
#include "platform/devices/MailDelivery.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPlace.h"
#include "platform/base/Settings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The settings section of the mail window. Tests seed it with SaveSetting() before openDialog() to
// choose what the dialog starts with, and read it after a send to see what was kept.
const QString Email = QStringLiteral("Email");

// Puts the texts of the "system" requests before those of the "msg" requests, so the order is by
// kind and not by time. Tests mostly use it to prove that exactly one message, or none, was shown.
QStringList systemMessages()
{
    return ModalTextsOf(QStringLiteral("system")) + ModalTextsOf(QStringLiteral("msg"));
}

// Finds a child by its type and its object name. A miss ends the whole test program through
// qFatal() with the name in the text, so a renamed control shows up at once and callers can use
// the result without a null check. T may be a base class: QWidget finds a control whatever its
// kind.
template <typename T>
T *control(QWidget *form, const QString &name)
{
    T *found = form->findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

// Resident size follows live memory only where freed blocks go back to the allocator's pool:
// a sanitizer's allocator keeps every freed block in quarantine for a while, so there a stream
// read through many small buffers looks as big as the whole file, and the size says nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ResidentSizeFollowsLiveMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// GCC tells of its address sanitizer through the macro tested first, Clang through __has_feature.
// The call to it stands in an inner #if because a preprocessor that lacks __has_feature could not
// parse it within the outer condition.
constexpr bool ResidentSizeFollowsLiveMemory = false;
#else
constexpr bool ResidentSizeFollowsLiveMemory = true;
#endif
#else
constexpr bool ResidentSizeFollowsLiveMemory = true;
#endif

// Writing "5" to clear_refs makes the kernel set the process's peak resident size (VmHWM) back to
// its present size. The byte leaves QFile's buffer at the latest when refs is destroyed on return,
// so the caller can read its starting value right after. On false the caller has to skip its
// memory check, as the peak may still be that of an earlier test.
bool resetPeakMemory()
{
    if (!ResidentSizeFollowsLiveMemory)
        return false;
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

// Qt Test runs the private slots, with init() before and cleanup() after each test and each data
// row; a slot ending in _data fills the table for the test of the same name. Most tests take the
// same path: addPicture() makes the picture current, openDialog() builds the dialog on it, the
// controls are filled, and SendPhotoMail() runs to its end. The result is then read at the far
// end: the log of a script, the mails in an SmtpSink, the requests recorded by the modal seam, or
// the settings.
class TestMail : public QObject
{
    Q_OBJECT

private:
    // Made anew by init() and dropped by cleanup(), so pictures and subjects of one test do not
    // reach the next.
    std::unique_ptr<AlbumFixture> m_album;
    // Holds the scripts standing in for mail programs and their logs. The next init() replaces it,
    // which removes the old folder with what is in it.
    std::unique_ptr<QTemporaryDir> m_tools;
    // PATH as the program found it, read before a test changes it. init(), cleanup() and
    // fakeMailProgram() build on this value and not on the present one.
    QByteArray m_path;
    QByteArray m_privateBus; // a session bus of this run's own (dbus-run-session), if any
    // The id that addPicture() got last, for tests that have to look up the photo's album and
    // subject.
    qint32 m_photo = 0;

    // An album "A", subject "S", a picture in folder "My.Trip" with notes.
    void addPicture(const QString &notes, bool voice, const QString &name = QStringLiteral("IMG1.jpg"))
    {
        const qint32 album = m_album->addAlbum(QStringLiteral("A"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("S"));
        const qint32 path = m_album->addPath(QStringLiteral("My.Trip/"));
        m_photo = m_album->addPhoto(album, subject, name, QDate(2004, 3, 5), QTime(12, 0), path, 0, notes);
        // The size matters to the tests that send at "50": they expect a picture of 20 by 15.
        m_album->writePicture(QStringLiteral("My.Trip/") + name, 40, 30);
        // The voice file has a fixed name that pairs it with IMG1.jpg, so voice belongs with the
        // default picture name; the rows that pass another name pass false here.
        if (voice)
            m_album->writeFile(QStringLiteral("My.Trip/IMG1.wav"), "RIFF");
        // The dialog is constructed without arguments and takes its picture, title and subject
        // line from these globals. So addPicture() has to run before openDialog(), and a test that
        // wants another path changes CurPicPath in between.
        MailPhotoID = m_photo;
        SetViewCurrent(CurPicPath, QStringLiteral("My.Trip/") + name);
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("A"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S"));
    }

    // A stand-in xdg-email first on PATH: records its arguments, one a line, and exits with code.
    QString fakeMailProgram(int code)
    {
        // The log is opened for appending by the script, so several calls in one test follow each
        // other in it, each closed by --end--. An argument with line breaks in it, such as the
        // mail text, takes several lines. If the program is not called, the file does not exist,
        // and lines() gives an empty list.
        const QString log = m_tools->filePath(QStringLiteral("calls.txt"));
        const QString script = m_tools->filePath(QStringLiteral("xdg-email"));
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // arg() fills in %1 and %2 and leaves the %s of printf alone, as it replaces numbered
        // places only.
        file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                                  "echo --end-- >> '%1'\nexit %2\n").arg(log).arg(code).toUtf8());
        // Closed before anything can run it: Linux refuses to execute a file that is still open
        // for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The saved PATH follows the tools folder, so a second call in one test does not pile up
        // folders, and other programs are still found.
        qputenv("PATH", m_tools->path().toUtf8() + ":" + m_path);
        return log;
    }

    // The real xdg-email, handing the mailto text to a mail program of MAILER that exits with code.
    QString fakeMailer(int code)
    {
        // PATH is left alone here, so the xdg-email that runs is the installed one. The script
        // adds one line for each run, which lets a test count how often the mail program was
        // tried.
        const QString log = m_tools->filePath(QStringLiteral("mailto.txt"));
        const QString script = m_tools->filePath(QStringLiteral("mailer"));
        QFile file(script);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nexit %2\n").arg(log).arg(code).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("MAILER", script.toUtf8());
        return log;
    }

    // A file that cannot be opened gives an empty list, which the tests read as "the program was
    // not called". Empty lines are dropped, so a test that cares about the blank lines of a mail
    // text has to read the file itself.
    static QStringList lines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Activates the dialog by hand, since it is created here without being shown. Afterwards its
    // title, text, attachments and controls can be read with no window on the screen. The caller
    // owns it, and destroying it is part of some tests.
    std::unique_ptr<frmSendMail> openDialog()
    {
        auto form = std::make_unique<frmSendMail>();
        form->Form_Activate();
        return form;
    }

    // Picks the SMTP route, which is what optOfficeOutlook stands for in this dialog; the setting
    // viaOutlook is "False" after such a send. The sender's domain, home.test, comes back in the
    // Message-ID that smtpStandardMail() checks. A test that wants other recipients sets cobTo
    // after this call, not before it.
    void useServer(frmSendMail *form, const QString &server)
    {
        control<QRadioButton>(form, QStringLiteral("optOfficeOutlook"))->setChecked(true);
        control<QLineEdit>(form, QStringLiteral("txtSmtp"))->setText(server);
        control<QLineEdit>(form, QStringLiteral("txtFrom"))->setText(QStringLiteral("me@home.test"));
        control<QComboBox>(form, QStringLiteral("cobTo"))->setEditText(QStringLiteral("ann@lee.test"));
    }

private slots:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // The address is taken only with the flag set, and before it is removed from the
        // environment below. Without the flag m_privateBus stays empty and both keyring tests skip
        // themselves, so a desktop's bus in the environment is not touched.
        if (qEnvironmentVariableIsSet("MNEMORA_PRIVATE_BUS"))
            m_privateBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Keyring and desktop out of reach unless a test brings them.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The limits are seconds, first for reaching the server and then for a reply;
        // smtpFailures() expects "within 1 second" in its texts. They are static and outlast a
        // dialog, so a test that raises them sets 1 and 1 again after its send.
        frmSendMail::setSmtpTimeouts(1, 1);
    }

    // Both variables decide which mail program is found, so they go back to a known state here
    // along with the program's globals and window hooks. A failed check on the album keeps the
    // test itself from running on a half-built one.
    void init()
    {
        ResetForTest();
        WindowHooks::restoreDefaults();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        m_tools = std::make_unique<QTemporaryDir>();
        qputenv("PATH", m_path);
        qunsetenv("MAILER");
    }

    // Runs also after a test that a failed check ended early, so a script put on PATH or into
    // MAILER does not stay for the next one.
    void cleanup()
    {
        qputenv("PATH", m_path);
        qunsetenv("MAILER");
        m_album.reset();
    }

    // A file deep in folders: the dialog keeps its width, its title the file's name whole and
    // the folders cut in their middle, all of it shown in the title bar.
    void longPathKeepsTheDialogsWidth()
    {
        addPicture(QString(), false);
        QString folders;
        // Twelve folders of 30 or 31 characters make a path of 362 characters before the file
        // name, far more than the title bar has room for.
        for (int i = 0; i < 12; ++i)
            folders += QStringLiteral("a folder of the trip number %1/").arg(i);
        // No file exists at this path; the title is made from the text of CurPicPath alone.
        SetViewCurrent(CurPicPath, folders + QStringLiteral("IMG1.jpg"));
        auto form = openDialog();
        // Read before show(), because a title that is too long could widen the window at the
        // moment it is shown.
        const int designed = form->width();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->width(), designed);
        const QString title = form->windowTitle();
        // The cut title has the form "Send a folder ... /IMG1.jpg", with the single character
        // U+2026 in place of the three dots. Both ends have to survive: the start of the folders
        // and the whole file name.
        QVERIFY2(title.startsWith(QLatin1String("Send a folder")) && title.endsWith(QLatin1String("/IMG1.jpg"))
                     && title.contains(QChar(0x2026)),
                 qPrintable(title));
        QVERIFY(TitleBarWidth(title, form.get()) <= form->width());
        // A short path is shown whole.
        SetViewCurrent(CurPicPath, QStringLiteral("My.Trip/IMG1.jpg"));
        auto shortForm = openDialog();
        QCOMPARE(shortForm->windowTitle(), QStringLiteral("Send My.Trip/IMG1.jpg"));
    }

    void compose_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("body");
        // Both texts start with a blank line of their own, so they can be joined in any
        // combination. The voice text comes first, and a mail with neither has an empty body.
        const QString voiceText = QStringLiteral("\r\n\r\nPlease click the voice file to listen to the message. ");
        const QString notesText = QStringLiteral("\r\n\r\n(ALBUM): A - S\r\n(IMAGE DESCRIPTION):\r\nAt the beach");
        // Notes may be HTML, the mail is plain text: "<p>At the <b>beach</b></p>" has to end up as
        // "At the beach", the same as in the row with plain notes.
        QTest::newRow("notes and voice") << QStringLiteral("<p>At the <b>beach</b></p>") << true << voiceText + notesText;
        QTest::newRow("plain notes, no voice") << QStringLiteral("At the beach") << false << notesText;
        // Notes made of blanks count as no notes, so the album and subject lines are missing from
        // the text as well.
        QTest::newRow("no notes, voice") << QStringLiteral("  ") << true << voiceText;
        QTest::newRow("nothing") << QString() << false << QString();
    }

    void compose()
    {
        QFETCH(QString, notes);
        QFETCH(bool, voice);
        QFETCH(QString, body);
        addPicture(notes, voice);
        auto form = openDialog();
        QCOMPARE(form->windowTitle(), QStringLiteral("Send My.Trip/IMG1.jpg"));
        QCOMPARE(form->mailBody(), body);
        // The picture is the first attachment and the voice file, if there is one, the second. The
        // SMTP tests rely on the same order when they compare names and contents.
        QCOMPARE(form->attachments().size(), voice ? 2 : 1);
        if (voice)
            QCOMPARE(form->attachments().at(1), m_album->path(QStringLiteral("My.Trip/IMG1.wav")));
        QCOMPARE(control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->text(), QStringLiteral("A - S"));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("message"); // empty: sent
        QTest::addColumn<QStringList>("recipients");
        // The message column holds a part of the expected text. For a refused address that is the
        // address in quotes, so the user can tell which entry of a list is meant.
        QTest::newRow("empty") << QStringLiteral("  ") << QString() << QStringLiteral("Mail 'TO' email address is a mandatory field") << QStringList();
        QTest::newRow("no at") << QStringLiteral("bob") << QString() << QStringLiteral("\"bob\"") << QStringList();
        QTest::newRow("blank") << QStringLiteral("a b@x.org") << QString() << QStringLiteral("\"a b@x.org\"") << QStringList();
        // These contain an @ and are refused all the same. xdg-email would read a leading dash as
        // an option, and a mailto text could bring along attachments that the user did not choose.
        QTest::newRow("option") << QStringLiteral("-x@y.org") << QString() << QStringLiteral("\"-x@y.org\"") << QStringList();
        QTest::newRow("mailto") << QStringLiteral("mailto:a@b.org?attach=/etc/passwd") << QString()
                                << QStringLiteral("\"mailto:a@b.org?attach=/etc/passwd\"") << QStringList();
        // A line break in an address could start a header of its own in the mail, here a Bcc. The
        // Cc field goes through the same check as To.
        QTest::newRow("bad cc") << QStringLiteral("a@x.org") << QStringLiteral("c@d.org\nBcc: e@f.org")
                                << QStringLiteral("\"c@d.org\nBcc: e@f.org\"") << QStringList();
        // Empty entries between or after semicolons are skipped and are no error, and blanks
        // around an address are cut off. The Cc addresses follow the To addresses in one list, as
        // the mail program gets them.
        QTest::newRow("empty entries") << QStringLiteral("a@x.org;;b@y.org;") << QString() << QString()
                                       << QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@y.org")};
        QTest::newRow("with cc") << QStringLiteral("a@x.org") << QStringLiteral(" c@d.org ; ") << QString()
                                 << QStringList{QStringLiteral("a@x.org"), QStringLiteral("c@d.org")};
    }

    void checks()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, message);
        QFETCH(QStringList, recipients);
        addPicture(QStringLiteral("x"), false);
        const QString log = fakeMailProgram(0);
        auto form = openDialog();
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(to);
        control<QLineEdit>(form.get(), QStringLiteral("txtCC"))->setText(cc);
        form->SendPhotoMail();
        // A refusal has to come before any effect: one message, the window still open with Send
        // enabled, no call of the mail program, and neither the address nor the recent list saved.
        if (!message.isEmpty()) {
            QCOMPARE(systemMessages().size(), 1);
            QVERIFY2(systemMessages().constFirst().contains(message), qPrintable(systemMessages().constFirst()));
            QVERIFY(!form->unloaded());
            QVERIFY(lines(log).isEmpty());
            QVERIFY(!SettingExists(Email, QStringLiteral("To")));
            QVERIFY(!SettingExists(Email, QStringLiteral("To0")));
            QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdSend"))->isEnabled());
            return;
        }
        QVERIFY(systemMessages().isEmpty());
        QVERIFY(form->unloaded());
        const QStringList args = lines(log);
        QCOMPARE(args.mid(args.size() - 1 - recipients.size(), recipients.size()), recipients);
        QCOMPARE(GetSetting(Email, QStringLiteral("To")), to);
    }

    void mailProgramArguments()
    {
        addPicture(QStringLiteral("x"), true);
        const QString log = fakeMailProgram(0);
        auto form = openDialog();
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(QStringLiteral("a@x.org"));
        control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->clear();
        form->SendPhotoMail();
        const QString body = form->mailBody();
        QStringList expected{QStringLiteral("--utf8")};
        // No subject: xdg-email refuses an empty one, so it is left out.
        expected << QStringLiteral("--body") << QStringLiteral("") << QStringLiteral("")
                 << QStringLiteral("Please click the voice file to listen to the message. ")
                 << QStringLiteral("") << QStringLiteral("(ALBUM): A - S") << QStringLiteral("(IMAGE DESCRIPTION):") << QStringLiteral("x");
        // Read raw and not through lines(), because the checks below look for arguments that
        // follow each other across line ends, and lines() would drop the blank ones.
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString all = QString::fromUtf8(file.readAll());
        // The text starting with --utf8 and then --body shows that nothing stands where a subject
        // would be. Further on, the picture and then the voice file each follow an --attach of
        // their own, and the recipient comes after both.
        QVERIFY2(all.startsWith(QStringLiteral("--utf8\n--body\n")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("--attach\n") + m_album->path(QStringLiteral("My.Trip/IMG1.jpg")) + QStringLiteral("\n--attach\n")
                             + m_album->path(QStringLiteral("My.Trip/IMG1.wav")) + QStringLiteral("\na@x.org\n--end--")));
        QVERIFY(!all.contains(QStringLiteral("--subject")));
        // "True" stands for the desktop mail program; a send through a server saves "False", as
        // smtpDelivers() checks.
        QCOMPARE(GetSetting(Email, QStringLiteral("viaOutlook")), QStringLiteral("True"));
    }

    // A protected subject's names stay out of the settings (another user may read them), its
    // password given in this run or not; an open one's subject line is kept as before.
    void protectedNamesNotKept_data()
    {
        QTest::addColumn<bool>("protectedSubject");
        QTest::newRow("protected, its password given") << true;
        QTest::newRow("not protected") << false;
    }

    void protectedNamesNotKept()
    {
        QFETCH(bool, protectedSubject);
        addPicture(QString(), false);
        if (protectedSubject) {
            // A subject counts as protected through an entry in the page model's password list
            // under its album and subject ids. Given marks the password as already entered in this
            // run, the case in which the names are on the screen and still must not be saved.
            const FoundPhoto found = GetPhotoByID(m_photo);
            PageModel().passwords().append({found.Key.AlbumID, found.Key.SubjectID, PasswordHash::hash(QStringLiteral("pw"), 1000)});
            PageModel().passwords().entry(0).RunState = AlbumPassword::Given;
        }
        // The list belongs to the page model and outlasts this test. The guard clears it even when
        // one of the checks below returns early; otherwise later tests would work on a protected
        // subject.
        const auto passwordsBack = qScopeGuard([] { PageModel().passwords().clear(); });
        fakeMailProgram(0);
        auto form = openDialog();
        QCOMPARE(control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->text(), QStringLiteral("A - S"));
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(QStringLiteral("a@x.org"));
        form->SendPhotoMail();
        FlushSettings();
        QCOMPARE(systemMessages(), QStringList());
        // The suggested subject line "A - S" is made of the album's and the subject's names, so
        // this is the key that has to stay empty. The recipient says nothing about the album and
        // is kept in both cases.
        QCOMPARE(GetSetting(Email, QStringLiteral("Subject")), protectedSubject ? QString() : QStringLiteral("A - S"));
        QCOMPARE(GetSetting(Email, QStringLiteral("To")), QStringLiteral("a@x.org"));
    }

    // The mail window's help names only what the window has: every caption it sets in bold is
    // a button, choice or label of the window.
    void helpNamesTheWindowsOwnControls()
    {
        // The path is built from an environment variable that whoever starts the test has to set
        // to the source folder; without it the open below fails.
        QFile topics(qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/help/Help.topics"));
        QVERIFY(topics.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString all = QString::fromUtf8(topics.readAll());
        // A topic starts with "@" and its number at the beginning of a line. The match is at the
        // line break before it, so the topic itself starts at from + 1 and ends before the next
        // line that starts with "@". With from at 100 and the next topic's line break at 400,
        // mid(101, 299) takes the characters 101 to 399.
        const qsizetype from = all.indexOf(QStringLiteral("\n@90 "));
        QVERIFY(from >= 0);
        const QString topic = all.mid(from + 1, all.indexOf(QStringLiteral("\n@"), from + 1) - from - 1);
        addPicture(QString(), false);
        auto form = openDialog();
        // The captions are collected from the live dialog, so renaming a button without changing
        // the help makes this test fail. The & that marks a button's shortcut key is removed, as
        // the help text is written without it.
        QStringList captions;
        for (const QAbstractButton *button : form->findChildren<QAbstractButton *>())
            captions << QString(button->text()).remove(QLatin1Char('&'));
        for (const QLabel *label : form->findChildren<QLabel *>())
            captions << label->text();
        static const QRegularExpression bold(QStringLiteral("<b>([^<]*)</b>"));
        QStringList named;
        for (auto m = bold.globalMatch(topic); m.hasNext();)
            named << m.next().captured(1);
        // Without this check the loop would pass with nothing to compare if the topic had lost its
        // bold captions or the pattern had stopped matching.
        QVERIFY(!named.isEmpty());
        for (const QString &caption : std::as_const(named))
            QVERIFY2(captions.contains(caption), qPrintable(QStringLiteral("the help names \"%1\"").arg(caption)));
    }

    void recentList_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("keys");
        QStringList old;
        for (int i = 0; i < 10; ++i)
            old << QStringLiteral("old%1@x.org").arg(i);
        // Ten addresses are kept. A new one goes to the front and the last, old9, falls out. An
        // address that is already first leaves the list as it was.
        QTest::newRow("new address") << QStringLiteral("new@x.org") << (QStringList{QStringLiteral("new@x.org")} + old.mid(0, 9));
        QTest::newRow("already first") << QStringLiteral("old0@x.org") << old;
        // An address found further down is put in front without being taken out of its old place:
        // the result is old4, old0, old1 and so on to old8, with old4 in it twice.
        QTest::newRow("further down stays") << QStringLiteral("old4@x.org") << (QStringList{QStringLiteral("old4@x.org")} + old.mid(0, 9));
    }

    void recentList()
    {
        QFETCH(QString, to);
        QFETCH(QStringList, keys);
        // Seeded before the dialog is opened, since it fills the list of cobTo then; the count of
        // 10 below confirms that it read them all.
        for (int i = 0; i < 10; ++i)
            SaveSetting(Email, QStringLiteral("To%1").arg(i), QStringLiteral("old%1@x.org").arg(i));
        addPicture(QString(), false);
        fakeMailProgram(0);
        auto form = openDialog();
        auto *cobTo = control<QComboBox>(form.get(), QStringLiteral("cobTo"));
        QCOMPARE(cobTo->count(), 10);
        cobTo->setEditText(to);
        control<QLineEdit>(form.get(), QStringLiteral("txtCC"))->setText(QStringLiteral("cc@x.org"));
        control<QComboBox>(form.get(), QStringLiteral("cobSize"))->setEditText(QStringLiteral("75"));
        SettingsWrites writes;
        form->SendPhotoMail();
        // The window's keys and its recent addresses: one rewrite of the settings, on a worker.
        FlushSettings();
        QCOMPARE(writes.count(), 1);
        QVERIFY(!writes.onWindowThread());
        // The list is read back key by key, To0 to To9, so the order is checked too and not just
        // which addresses are in it.
        QStringList stored;
        for (int i = 0; i < 10; ++i)
            stored << GetSetting(Email, QStringLiteral("To%1").arg(i));
        QCOMPARE(stored, keys);
        QCOMPARE(GetSetting(Email, QStringLiteral("To")), to);
        QCOMPARE(GetSetting(Email, QStringLiteral("CC")), QStringLiteral("cc@x.org"));
        QCOMPARE(GetSetting(Email, QStringLiteral("Subject")), QStringLiteral("A - S"));
        QCOMPARE(GetSetting(Email, QStringLiteral("Size")), QStringLiteral("75"));
        QCOMPARE(GetSetting(Email, QStringLiteral("viaOutlook")), QStringLiteral("True"));
        // This mail went through the desktop program, and the two fields of the server route are
        // written all the same.
        QVERIFY(SettingExists(Email, QStringLiteral("Smtp")));
        QVERIFY(SettingExists(Email, QStringLiteral("From")));
    }

    void mailProgramFailures_data()
    {
        QTest::addColumn<int>("code"); // xdg-email's exit code; -1: no xdg-email at all
        QTest::addColumn<QString>("said"); // a part of the message; "" for none
        QTest::newRow("no mail program") << 3 << QStringLiteral("no mail program set up");
        QTest::newRow("no permission") << 5 << QStringLiteral("not allowed");
        QTest::newRow("no xdg-email") << -1 << QStringLiteral("xdg-utils");
        // This row expects no message, because a mail program that ran and failed is worth one
        // more try. The dialog then just marks the retry and closes.
        QTest::newRow("mail program failed") << 4 << QString(); // the retry is the opener's
    }

    // A mail that cannot go keeps the window and what was typed, and names what to set up.
    void mailProgramFailures()
    {
        QFETCH(int, code);
        QFETCH(QString, said);
        addPicture(QString(), false);
        // For -1 PATH is set to the tools folder alone, and that is empty as fakeMailProgram() has
        // not been called, so the search for xdg-email has to fail.
        if (code >= 0)
            fakeMailProgram(code);
        else
            qputenv("PATH", m_tools->path().toUtf8());
        auto form = openDialog();
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(QStringLiteral("a@x.org"));
        control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->setText(QStringLiteral("Typed subject"));
        form->SendPhotoMail();
        // Put back before the checks, as nothing after the send needs the changed PATH.
        qputenv("PATH", m_path);
        if (said.isEmpty()) {
            QCOMPARE(systemMessages(), QStringList());
            // The dialog does not retry by itself. It leaves DmMailRetry in FormMode and unloads;
            // the one who opened it reads the mode and shows it again, which
            // retryThroughRealXdgEmail() follows to the end.
            QCOMPARE(FormMode, qint16(DmMailRetry));
            QVERIFY(form->unloaded());
            return;
        }
        QCOMPARE(systemMessages().size(), 1);
        const QString message = systemMessages().constFirst();
        // The message has to name the way out that the window itself offers, the choice of sending
        // through a server, and must not send the user to the help instead.
        QVERIFY2(message.contains(said) && message.contains(QStringLiteral("Deliver Mail via Office Outlook"))
                     && !message.contains(QStringLiteral("'Help'")),
                 qPrintable(message));
        QCOMPARE(FormMode, qint16(DmNormal));
        QVERIFY(!form->unloaded());
        QCOMPARE(control<QComboBox>(form.get(), QStringLiteral("cobTo"))->currentText(), QStringLiteral("a@x.org"));
        QCOMPARE(control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->text(), QStringLiteral("Typed subject"));
        QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdSend"))->isEnabled());
    }

    // The real xdg-email hands the mailto text to MAILER; a mail program that fails makes the
    // opener show the dialog once more, which sends at once; FormMode ends at DmNormal.
    void retryThroughRealXdgEmail()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            QSKIP("xdg-email is not installed");
        addPicture(QString(), false);
        // The exit code 1 makes the mail program fail on both tries, so the second try also shows
        // what happens when the retry is used up.
        const QString log = fakeMailer(1);
        InstallMailDialog([](const QString &, std::function<QWidget *(QWidget *)>) {});
        // The address comes from the settings, so the dialog can be sent by a click alone, in its
        // first showing and in its second.
        SaveSetting(Email, QStringLiteral("To"), QStringLiteral("a@x.org"));
        // One step is given, a click on Send, although the dialog is expected twice: the second
        // showing is the retry, which sends without waiting for the user.
        DialogDriver driver(QStringLiteral("frmSendMail"),
                            {[](QWidget *form) { control<QPushButton>(form, QStringLiteral("cmdSend"))->click(); }});
        WindowHooks::showMailDialog(nullptr);
        QCOMPARE(driver.shown(), 2);
        QCOMPARE(FormMode, qint16(DmNormal));
        const QStringList uris = lines(log);
        QCOMPARE(uris.size(), 2);
        // The @ of the address may arrive encoded as %40 or plain, depending on the xdg-email
        // installed, so both are accepted.
        QVERIFY2(uris.at(0).startsWith(QStringLiteral("mailto:a%40x.org?")) || uris.at(0).startsWith(QStringLiteral("mailto:a@x.org?")),
                 qPrintable(uris.at(0)));
        QVERIFY(uris.at(0).contains(QStringLiteral("attach=")));
        QVERIFY(uris.at(0).contains(QStringLiteral("subject=A%20-%20S")));
        QCOMPARE(systemMessages(), QStringList{QStringLiteral("Express mail failed. Please run the send mail again.")});

        // A later dialog does not send by itself.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        // The retry must not stick. After the second failure FormMode is DmNormal again, so this
        // dialog waits for its user, and the log stays at the two lines from before.
        WindowHooks::showMailDialog(nullptr);
        QCOMPARE(lines(log).size(), 2);
    }

    void smtpDelivers()
    {
        addPicture(QStringLiteral("Notes"), true);
        QTemporaryDir spool;
        // The sink is a mail server on the local machine that stores what it receives in the spool
        // folder. Its address holds the port it got from listen(), so that call has to come before
        // address().
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        auto form = openDialog();
        useServer(form.get(), sink.address());
        control<QLineEdit>(form.get(), QStringLiteral("txtSubject"))->setText(QStringLiteral("Größe - Sea"));
        // The answers are used in the order they are queued: first the login name, then the
        // password. The sink's users() and passwords() below show that they arrived in that order.
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("pa55 word"));
        form->SendPhotoMail();
        QVERIFY2(systemMessages().isEmpty(), qPrintable(systemMessages().join(QLatin1Char('|'))));
        QVERIFY(form->unloaded());
        QCOMPARE(sink.received().size(), 1);
        const SmtpSink::Received &mail = sink.received().constFirst();
        QCOMPARE(mail.from, QStringLiteral("me@home.test"));
        QCOMPARE(mail.recipients, QStringList{QStringLiteral("ann@lee.test")});
        QCOMPARE(sink.users(), QStringList{QStringLiteral("me")});
        QCOMPARE(sink.passwords(), QStringList{QStringLiteral("pa55 word")});
        // ReadMail() takes the stored mail apart again, so subject, text and files are compared as
        // a reader would see them and not in their encoded form.
        const MailParts parts = ReadMail(mail.file);
        QCOMPARE(parts.subject, QStringLiteral("Größe - Sea"));
        QCOMPARE(parts.text, form->mailBody());
        QCOMPARE(parts.names, (QStringList{QStringLiteral("IMG1.jpg"), QStringLiteral("IMG1.wav")}));
        QFile picture(m_album->path(QStringLiteral("My.Trip/IMG1.jpg")));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(parts.files.at(0), picture.readAll());
        QCOMPARE(parts.files.at(1), QByteArray("RIFF"));
        QCOMPARE(GetSetting(Email, QStringLiteral("viaOutlook")), QStringLiteral("False"));
        QCOMPARE(GetSetting(Email, QStringLiteral("Smtp")), sink.address());

        // The password is in no file of the settings; the login is asked once in the run.
        QDirIterator files(m_album->dir(), QDir::Files, QDirIterator::Subdirectories);
        // Looks through everything under the album's folder, not just the settings file, for the
        // password in plain text. The blank in "pa55 word" and the odd spelling make a chance
        // match in another file unlikely.
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("pa55 word"), qPrintable(file.fileName()));
        }
        // Drops the requests recorded so far, so the count of password questions below belongs to
        // the second send alone.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        auto again = openDialog();
        useServer(again.get(), sink.address());
        again->SendPhotoMail();
        QVERIFY(ModalRequestsOf(QStringLiteral("password")).isEmpty());
        QCOMPARE(sink.received().size(), 2);
        QCOMPARE(sink.passwords().last(), QStringLiteral("pa55 word"));
        // A login is held under host and port and outlives the dialog. It is dropped here because
        // a sink of a later test could get the same port and would then not be asked for one.
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    }

    // The mail as the standards have it: To and Cc as typed, a Message-ID and a Date, each
    // attachment with its own media type and name, a scaled picture named after its original.
    void smtpStandardMail_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("voice");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("picture with a voice note, two Cc")
            << "IMG1.jpg" << "100" << true << "ann@lee.test" << "bob@x.test; cy@y.test"
            << QStringList{"IMG1.jpg", "IMG1.wav"} << QStringList{"image/jpeg", "audio/wav"};
        // Both addresses stand in To here, so this row has no Cc and the header must be missing
        // altogether, not be there with an empty value.
        QTest::newRow("picture at half size, two To")
            << "IMG1.jpg" << "50" << false << "ann@lee.test; dan@x.test" << ""
            << QStringList{"IMG1.jpg"} << QStringList{"image/jpeg"};
        QTest::newRow("PNG at its own size") << "Beach.png" << "100" << false << "ann@lee.test" << "eve@z.test"
                                             << QStringList{"Beach.png"} << QStringList{"image/png"};
        // A scaled picture is always written as JPEG in this table, so the PNG changes its ending
        // and its media type but keeps its base name. At "100" the same file goes out untouched as
        // image/png.
        QTest::newRow("PNG at half size, sent as JPEG")
            << "Beach.png" << "50" << false << "ann@lee.test" << "" << QStringList{"Beach.jpg"}
            << QStringList{"image/jpeg"};
        QTest::newRow("sound") << "song.mp3" << "100" << false << "ann@lee.test" << ""
                               << QStringList{"song.mp3"} << QStringList{"audio/mpeg"};
    }
    void smtpStandardMail()
    {
        QFETCH(QString, picture);
        QFETCH(QString, size);
        QFETCH(bool, voice);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QStringList, names);
        QFETCH(QStringList, types);
        addPicture(QString(), voice, picture);
        // addPicture() has written picture data under this name; a sound file's header takes its
        // place. The length of 10 is given because the data has zero bytes in it, at which a plain
        // C string would end.
        if (picture.endsWith(QLatin1String(".mp3")))
            m_album->writeFile(QStringLiteral("My.Trip/") + picture, QByteArray("ID3\x03\0\0\0\0\0\0", 10));
        SaveSetting(Email, QStringLiteral("Size"), size);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        auto form = openDialog();
        useServer(form.get(), sink.address());
        // After useServer(), which puts its own recipient into the same field.
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(to);
        control<QLineEdit>(form.get(), QStringLiteral("txtCC"))->setText(cc);
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("secret"));
        // The Date header has whole seconds. A mail sent at 12:00:05.9 is stamped 12:00:05, which
        // would lie before a start taken at 12:00:05.7; the second taken off here allows for that.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        form->SendPhotoMail();
        // Done before the checks, so that a failing one does not leave the login behind for a
        // later test.
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
        QVERIFY2(systemMessages().isEmpty(), qPrintable(systemMessages().join(QLatin1Char('|'))));
        QCOMPARE(sink.received().size(), 1);
        const SmtpSink::Received &mail = sink.received().constFirst();
        const QStringList toList = MailDelivery::splitAddresses(to);
        const QStringList ccList = MailDelivery::splitAddresses(cc);
        // This is the list the server was given for delivery, which is separate from the To and Cc
        // headers checked below.
        QCOMPARE(mail.recipients, toList + ccList); // every one gets it
        const MailParts parts = ReadMail(mail.file);
        QCOMPARE(parts.to, toList.join(QStringLiteral(", ")));
        QCOMPARE(parts.cc, ccList.join(QStringLiteral(", ")));
        QCOMPARE(parts.headerNames.count(QStringLiteral("to")), 1);
        QCOMPARE(parts.headerNames.count(QStringLiteral("cc")), ccList.isEmpty() ? 0 : 1);
        QCOMPARE(parts.headerNames.count(QStringLiteral("message-id")), 1);
        QCOMPARE(parts.headerNames.count(QStringLiteral("date")), 1);
        // The Message-ID must have one @, no blanks or inner brackets, and the domain of the
        // sender's address after the @.
        QVERIFY2(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@home\\.test>$")).match(parts.messageId).hasMatch(),
                 qPrintable(parts.messageId));
        const QDateTime sent = QDateTime::fromString(parts.date, Qt::RFC2822Date);
        QVERIFY2(sent.isValid(), qPrintable(parts.date));
        QVERIFY2(sent >= before && sent <= QDateTime::currentDateTime().addSecs(1), qPrintable(parts.date));
        QCOMPARE(parts.names, names);
        QCOMPARE(parts.types, types);
        // At half size the picture of 40 by 30 arrives as 20 by 15, and its bytes differ from the
        // file's. At "100" the attachment has to match the file byte for byte, whatever its kind.
        if (size == QLatin1String("50")) {
            QImage scaled;
            QVERIFY(scaled.loadFromData(parts.files.constFirst()));
            QCOMPARE(scaled.size(), QSize(20, 15));
        } else {
            QFile original(m_album->path(QStringLiteral("My.Trip/") + picture));
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(parts.files.constFirst(), original.readAll());
        }
    }

    // An attachment's file name reaches the mail only encoded: a line break in it starts no
    // header or text of its own, and any name arrives as it was. A long name in RFC 2231 pieces
    // is cut only between characters, so a reader that decodes each piece by itself reads whole
    // characters; a reader that knows no RFC 2231 finds the name in the media type's name=.
    void smtpAttachmentNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("IMG 1.jpg");
        // Written into a header as it stands, this name would end the header, add one called
        // X-Injected and, after the blank line, start text of its own.
        QTest::newRow("line breaks") << QStringLiteral("a\r\nX-Injected: yes\r\n\r\nInjected text\n.jpg");
        QTest::newRow("quote and backslash") << QStringLiteral("say \"cheese\" \\ smile.jpg");
        QTest::newRow("not ASCII") << QStringLiteral("Größe am Meer.jpg");
        // 120 letters of two bytes in UTF-8 and the ending make 244 bytes. That still fits the
        // usual limit of 255 for a file name, and is far too long for one piece in a header.
        QTest::newRow("long, not ASCII") << QString(120, QChar(0xe9)) + QStringLiteral(".jpg");
        // The mix shifts where a cut would fall, so it hits characters of different lengths. The
        // last sign is two QChars long, so even counting in QChars would be able to cut it in
        // half.
        QTest::newRow("long, characters of one to four bytes")
            << QStringLiteral("Sommer in K\u00f6ln, \u65e5\u672c\u306e\u5199\u771f \U0001F600 ").repeated(4)
                   + QStringLiteral(".jpg");
        // The two dots are a character of their own after the letter here. The name has to come
        // back in this form and must not be turned into the one with the letter and its dots
        // combined.
        QTest::newRow("long, letters with their marks apart")
            << QStringLiteral("Ko\u0308ln und Mu\u0308nchen ").repeated(5) + QStringLiteral(".jpg");
        // A semicolon separates the parameters of a header, so an unquoted name would end at it
        // and a second filename would follow.
        QTest::newRow("tab and semicolon") << QStringLiteral("a\tb; filename=evil.exe.jpg");
    }
    void smtpAttachmentNames()
    {
        QFETCH(QString, name);
        addPicture(QString(), false, name);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        // An empty name and password kept for this server let the mail go without a login
        // question, so no answers are queued in this test.
        MailCredentials::keep(QStringLiteral("127.0.0.1:%1").arg(sink.port()), QString(), QString());
        auto form = openDialog();
        useServer(form.get(), sink.address());
        form->SendPhotoMail();
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
        QVERIFY2(systemMessages().isEmpty(), qPrintable(systemMessages().join(QLatin1Char('|'))));
        QCOMPARE(sink.received().size(), 1);
        const MailParts parts = ReadMail(sink.received().constFirst().file);
        QCOMPARE(parts.names, QStringList{name});
        // A piece that was cut inside a character does not survive the way to QString and back: a
        // lone byte C3 turns into U+FFFD, which is written as EF BF BD. A name sent in one go has
        // no pieces, and the loop is then skipped.
        for (const QByteArray &piece : parts.nameContinuations.value(0))
            QVERIFY2(QString::fromUtf8(piece).toUtf8() == piece, piece.toPercentEncoding().constData());
        QCOMPARE(parts.typeNames, QStringList{name});
        // One Content-Type belongs to the text and one to the attachment; the attachment alone has
        // a Content-Disposition. A line break that got through from the name would change these
        // counts or add the header looked for below.
        QCOMPARE(parts.partHeaderNames.count(QStringLiteral("content-type")), 2);
        QVERIFY2(!parts.partHeaderNames.contains(QStringLiteral("x-injected")), qPrintable(parts.partHeaderNames.join(QLatin1Char(','))));
        QCOMPARE(parts.partHeaderNames.count(QStringLiteral("content-disposition")), 1);
        QCOMPARE(parts.text, form->mailBody());
        QFile original(m_album->path(QStringLiteral("My.Trip/") + name));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(parts.files.value(0), original.readAll());
        // Every line of the mail ends in CR LF, with no CR or LF inside, and none is too long.
        QFile file(sink.received().constFirst().file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty rest, so the
        // last element is left out. Any other element must end in its one CR; a bare line feed in
        // the mail would leave one without.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines.at(i).endsWith('\r') && lines.at(i).count('\r') == 1, lines.at(i).constData());
            // The size still counts the CR, so this is one character stricter than the 998 that
            // the mail standard allows before CR LF.
            QVERIFY2(lines.at(i).size() <= 998, lines.at(i).constData());
        }
    }

    void smtpFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("words");
        // The fault travels through the table as an int and is cast back in the test, so the enum
        // needs no registration as a Qt type.
        QTest::newRow("login refused") << int(SmtpSink::RefuseLogin) << QStringLiteral("535 5.7.8 Authentication credentials invalid");
        QTest::newRow("recipient refused") << int(SmtpSink::RefuseRecipient) << QStringLiteral("Recipient address rejected: User unknown");
        QTest::newRow("message refused") << int(SmtpSink::RefuseMessage) << QStringLiteral("552 5.3.4 Message size exceeds");
        // A server that goes silent or cuts the connection says after which step; its last
        // words before (a greeting, a go-ahead) are no refusal and are not shown as one.
        QTest::newRow("dropped in DATA") << int(SmtpSink::DropInData)
                                         << QStringLiteral("The mail server 127.0.0.1 closed the connection after DATA");
        QTest::newRow("silent") << int(SmtpSink::Silent)
                                << QStringLiteral("stopped answering after the connection was made, before its greeting: "
                                                  "no reply within 1 second.");
        QTest::newRow("silent after the message")
            << int(SmtpSink::SilentAfterData)
            << QStringLiteral("stopped answering after DATA, once the whole message was sent (no reply to its end): "
                              "no reply within 1 second.");
        QTest::newRow("long refusal") << int(SmtpSink::RefuseLongly) << QStringLiteral("Rejected by policy xxxx");
    }

    void smtpFailures()
    {
        QFETCH(int, fault);
        QFETCH(QString, words);
        addPicture(QStringLiteral("Notes"), false);
        const QString picture = m_album->path(QStringLiteral("My.Trip/IMG1.jpg"));
        QFile original(picture);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The bytes are kept to compare at the end: a failed send must leave the user's picture as
        // it was.
        const QByteArray bytes = original.readAll();
        original.close();
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        sink.setFault(SmtpSink::Fault(fault));
        auto form = openDialog();
        useServer(form.get(), sink.address());
        control<QLineEdit>(form.get(), QStringLiteral("txtCC"))->setText(QStringLiteral("cc@lee.test"));
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("secret"));
        form->SendPhotoMail();
        // The sink counts a mail as received only when it took it whole, so none may be there for
        // any of these faults.
        QCOMPARE(sink.received().size(), 0);
        const QStringList shown = systemMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.constFirst().startsWith(QStringLiteral("The mail could not be sent.")), qPrintable(shown.constFirst()));
        QVERIFY2(shown.constFirst().contains(words), qPrintable(shown.constFirst()));
        // In these three cases the server refused nothing. Its last words may be the go-ahead 354
        // after DATA, and showing them as the reason would mislead the user.
        if (fault == SmtpSink::Silent || fault == SmtpSink::SilentAfterData || fault == SmtpSink::DropInData) {
            QVERIFY2(!shown.constFirst().contains(QLatin1String("The server said")), qPrintable(shown.constFirst()));
            QVERIFY2(!shown.constFirst().contains(QLatin1String("354")), qPrintable(shown.constFirst()));
        }
        // A refusal leads with what the server refused, in words; the server's words follow as
        // the detail, the library's summary ("RCPT failed: 550") nowhere.
        if (fault == SmtpSink::RefuseRecipient || fault == SmtpSink::RefuseMessage || fault == SmtpSink::RefuseLongly) {
            const QString lead = shown.constFirst().section(QLatin1Char('\n'), 1, 1);
            QVERIFY2(lead.startsWith(QStringLiteral("The mail server 127.0.0.1 refused ")), qPrintable(shown.constFirst()));
            QVERIFY2(shown.constFirst().section(QLatin1Char('\n'), 2, 2).startsWith(QStringLiteral("The server said: ")),
                     qPrintable(shown.constFirst()));
            QVERIFY2(!shown.constFirst().contains(QStringLiteral("failed:")), qPrintable(shown.constFirst()));
        }
        if (fault == SmtpSink::RefuseRecipient)
            QVERIFY2(shown.constFirst().contains(QStringLiteral("refused a recipient")), qPrintable(shown.constFirst()));
        // The server's words come as one short line, whatever it said.
        const QStringList shownLines = shown.constFirst().split(QLatin1Char('\n'));
        // Holds for every fault in the table, and above all for the long refusal: three lines at
        // most and none over 200 characters, so the message box stays readable.
        QVERIFY2(shownLines.size() <= 3, qPrintable(shown.constFirst()));
        for (const QString &line : shownLines)
            QVERIFY2(line.size() <= 200, qPrintable(line));
        QVERIFY(!shown.constFirst().contains(QLatin1String("end of reply")));
        QVERIFY(!form->unloaded());
        QCOMPARE(control<QComboBox>(form.get(), QStringLiteral("cobTo"))->currentText(), QStringLiteral("ann@lee.test"));
        QCOMPARE(control<QLineEdit>(form.get(), QStringLiteral("txtCC"))->text(), QStringLiteral("cc@lee.test"));
        QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdSend"))->isEnabled());
        // Unlike a mistyped address, which checks() expects to leave no trace, a failure at the
        // server comes after the fields have been saved.
        QCOMPARE(GetSetting(Email, QStringLiteral("To")), QStringLiteral("ann@lee.test"));
        QCOMPARE(GetSetting(Email, QStringLiteral("From")), QStringLiteral("me@home.test"));
        QCOMPARE(GetSetting(Email, QStringLiteral("Smtp")), sink.address());
        QFile after(picture);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);

        // A refused login is forgotten: the next Send asks again.
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("secret"));
        // The same dialog sends again, now to a sink without a fault, which shows that a failure
        // leaves it in working order.
        sink.setFault(SmtpSink::NoFault);
        form->SendPhotoMail();
        // The login of the first try is still held after the other faults, so no question comes.
        // After a refused login it has been dropped, and the queued answers are needed once more.
        QCOMPARE(ModalRequestsOf(QStringLiteral("password")).size(), fault == SmtpSink::RefuseLogin ? 1 : 0);
        QCOMPARE(sink.received().size(), 1);
        QVERIFY(form->unloaded());
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    }

    // A 64 MB movie goes out streamed from disk: the whole of it arrives, and the process's
    // peak memory grows far less than the file.
    void bigMovieStreams()
    {
        addPicture(QString(), false, QStringLiteral("Big.avi"));
        const QString movie = m_album->path(QStringLiteral("My.Trip/Big.avi"));
        {
            // Overwrites the small picture that addPicture() wrote under this name. The block ends
            // the file's life, so the movie is complete on disk before it is mailed.
            QFile file(movie);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < 64; ++i) {
                // Each block starts at another value: block 0 with 0, 7, 14 and block 1 with 131,
                // 138, 145. As 131 is odd, no two of the 64 blocks are alike, so a block lost,
                // repeated or out of order would show in the comparison.
                for (int j = 0; j < block.size(); ++j)
                    block[j] = char((i * 131 + j * 7) & 0xff);
                QCOMPARE(file.write(block), qint64(block.size()));
            }
        }
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        MailCredentials::keep(QStringLiteral("127.0.0.1:%1").arg(sink.port()), QString(), QString());
        auto form = openDialog();
        // A movie cannot be scaled, so the choice of size is not offered.
        QVERIFY(control<QComboBox>(form.get(), QStringLiteral("cobSize"))->isHidden());
        useServer(form.get(), sink.address());
        // One second is enough for the small mails of the other tests; a slow machine may need
        // longer to take in 64 MB.
        frmSendMail::setSmtpTimeouts(30, 30);
        // The peak is reset first and the present size read next, so the two start out close
        // together and their difference is what the send added.
        const bool measured = resetPeakMemory();
        const qint64 before = ProcessStatusValue("VmRSS:");
        form->SendPhotoMail();
        // Read right after the send. ReadMail() and readAll() below load the whole movie into
        // memory and would push the peak far above the limit.
        const qint64 peak = ProcessStatusValue("VmHWM:");
        frmSendMail::setSmtpTimeouts(1, 1);
        QVERIFY2(systemMessages().isEmpty(), qPrintable(systemMessages().join(QLatin1Char('|'))));
        QCOMPARE(sink.received().size(), 1);
        if (measured) {
            qInfo("peak memory rose by %lld kB while sending 65536 kB", peak - before);
            // Both values are in kB, so the limit is 16 MB, a quarter of the file. A send that
            // held the whole movie once would go past it.
            QVERIFY2(peak - before < 16 * 1024, qPrintable(QString::number(peak - before)));
        }
        const MailParts parts = ReadMail(sink.received().constFirst().file);
        QCOMPARE(parts.names, QStringList{QStringLiteral("Big.avi")});
        QFile file(movie);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(parts.files.constFirst() == file.readAll());
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    }

    // With a keyring up, the login is asked once and found in the next run. Runs on a session
    // bus of its own (tests/mail/runs.cmake); never on the desktop's, whose keyring is the user's.
    void keyringKeepsLogin()
    {
        if (m_privateBus.isEmpty())
            QSKIP("needs a session bus of its own: the tst_mail_keyring run");
        SessionKeyring keyring(m_privateBus);
        QVERIFY2(keyring.running(), qPrintable(keyring.error()));
        // Set once the keyring is known to run, and removed again at the end. initTestCase() had
        // taken the variable away to keep the other tests off any bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_privateBus);
        addPicture(QString(), false);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        const QString server = QStringLiteral("127.0.0.1:%1").arg(sink.port());
        auto form = openDialog();
        useServer(form.get(), sink.address());
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("kept secret"));
        form->SendPhotoMail();
        QCOMPARE(sink.received().size(), 1);
        QCOMPARE(ModalRequestsOf(QStringLiteral("password")).size(), 1);

        // The next run holds nothing of its own: the keyring answers.
        MailCredentials::dropHeld();
        // Asks the store directly, without the dialog, so a failure here points at the keyring and
        // not at the window.
        const MailCredentials::Login found = MailCredentials::find(server);
        QVERIFY(found.found);
        QCOMPARE(found.user, QStringLiteral("me"));
        QCOMPARE(found.password, QStringLiteral("kept secret"));
        // Dropped a second time, so the send below has to get the login from the keyring again and
        // not from what find() may have left in memory.
        MailCredentials::dropHeld();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        auto again = openDialog();
        useServer(again.get(), sink.address());
        again->SendPhotoMail();
        QVERIFY(ModalRequestsOf(QStringLiteral("password")).isEmpty());
        QCOMPARE(sink.received().size(), 2);
        QCOMPARE(sink.passwords().last(), QStringLiteral("kept secret"));

        // Forgetting has to reach the keyring as well. Dropping what is held afterwards makes sure
        // that find() cannot answer from memory and looks for the entry itself.
        MailCredentials::forget(server);
        MailCredentials::dropHeld();
        QVERIFY(!MailCredentials::find(server).found);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // The keyring stops answering (its daemon hangs): the question waits no longer than its
    // limit, the window's events running meanwhile; the login is then asked for, saying that the
    // keyring did not answer, and the mail goes. The keyring is not asked again in this run.
    void keyringThatDoesNotAnswer()
    {
        REQUIRE_OWN_TIME();
        if (m_privateBus.isEmpty())
            QSKIP("needs a session bus of its own: the tst_mail_keyring run");
        SessionKeyring keyring(m_privateBus);
        QVERIFY2(keyring.running(), qPrintable(keyring.error()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_privateBus);
        constexpr int limitMs = 400;
        MailCredentials::setAnswerLimitMs(limitMs);
        // Runs also when a failed check ends the test early. Being created after the keyring, it
        // is destroyed before it, and the keyring's destructor wakes the stopped daemon before
        // ending it.
        const auto restore = qScopeGuard([] {
            MailCredentials::setAnswerLimitMs(0);
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        });
        // Stopped, the daemon keeps its name on the bus. A question therefore reaches an owner and
        // gets no reply, which is a different case from a keyring that is not there.
        QVERIFY(keyring.hold(true));
        addPicture(QString(), false);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        const QString server = QStringLiteral("127.0.0.1:%1").arg(sink.port());
        // Nothing may be held at this point, or find() could answer without asking the keyring.
        MailCredentials::dropHeld();

        WindowStretch stretch;
        stretch.begin();
        OwnTimer clock;
        const MailCredentials::Login silent = MailCredentials::find(server);
        const qint64 own = clock.elapsed();
        const qint64 wall = clock.wallElapsed();
        const qint64 longest = stretch.end();
        QVERIFY(!silent.found);
        QVERIFY(silent.keyringSilent);
        // Three measures of the same call. At least 400 ms by the wall clock show that it did wait
        // for the limit; less than 1900 ms of its own show that it then stopped; and a longest
        // standstill under 200 ms shows that the window's events ran during the wait.
        QVERIFY2(wall >= limitMs, qPrintable(QString::number(wall)));
        QVERIFY2(own < limitMs + 1500, qPrintable(QStringLiteral("the question took %1 ms of its own").arg(own)));
        QVERIFY2(longest < 200, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longest)));

        // The mail goes all the same, the login asked for; nothing waits for the keyring again.
        auto form = openDialog();
        useServer(form.get(), sink.address());
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("typed"));
        form->SendPhotoMail();
        QCOMPARE(sink.received().size(), 1);
        QCOMPARE(ModalRequestsOf(QStringLiteral("password")).size(), 1);
        // The notice comes with the question for the login name, which is an "input" request; the
        // password question is counted separately above.
        const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("input"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().text.contains(QLatin1String("keyring did not answer")), qPrintable(asked.first().text));
        // Takes away the login just typed, but not the knowledge that the keyring is silent: the
        // next find() has to report that again, in under 200 ms, half the limit, so it cannot have
        // waited a second time.
        MailCredentials::dropHeld();
        clock.restart();
        QVERIFY(MailCredentials::find(server).keyringSilent);
        QVERIFY2(clock.elapsed() < limitMs / 2, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(keyring.hold(false));
    }

    void scaledCopy()
    {
        addPicture(QString(), false);
        // The dialog reads the size when it is opened, so the scaled copy exists as soon as
        // openDialog() returns.
        SaveSetting(Email, QStringLiteral("Size"), QStringLiteral("50"));
        auto form = openDialog();
        const QString copy = form->mailPicPath();
        QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("IMG1.jpg")); // named after its picture
        QVERIFY(copy.startsWith(TempDir));
        QCOMPARE(QImage(copy).size(), QSize(20, 15));
        QCOMPARE(form->attachments().constFirst(), copy);
        // Back at "100": the file itself.
        control<QComboBox>(form.get(), QStringLiteral("cobSize"))->setCurrentIndex(0);
        QCOMPARE(form->mailPicPath(), CurPicPath);
        // Going back to full size stops using the copy but does not delete it. Closing the dialog
        // does, as no mail was sent that might still need it.
        QVERIFY(QFile::exists(copy));
        form->close();
        QVERIFY(!QFile::exists(copy));
    }

    // The mail program reads the scaled copy after xdg-email has returned: it outlives the dialog.
    void handedOverCopyStays()
    {
        addPicture(QString(), false);
        SaveSetting(Email, QStringLiteral("Size"), QStringLiteral("50"));
        const QString log = fakeMailProgram(0);
        auto form = openDialog();
        const QString copy = form->mailPicPath();
        QVERIFY(copy.endsWith(QStringLiteral("/IMG1.jpg")));
        control<QComboBox>(form.get(), QStringLiteral("cobTo"))->setEditText(QStringLiteral("a@x.org"));
        form->SendPhotoMail();
        QVERIFY(form->unloaded());
        // Destroys the dialog as well, after the send has unloaded it, so neither step may delete
        // the file. This is the opposite of scaledCopy(), where the dialog is closed without
        // sending.
        form.reset();
        QVERIFY(lines(log).contains(copy));
        QVERIFY(QFile::exists(copy));
    }

    void buttons()
    {
        addPicture(QString(), false);
        SaveSetting(Email, QStringLiteral("Size"), QStringLiteral("50"));
        auto form = openDialog();
        const QString copy = form->mailPicPath();
        QString previewed;
        qint16 previewMode = -1;
        // The handler stands in for the preview window and notes what that window would see. It
        // also sets FormMode back, since the window that would do it does not run here.
        ModalSeam::setHandler(QStringLiteral("frmEnlarge"), [&](const ModalRequest &, const auto &) {
            previewed = CurPicPath;
            previewMode = FormMode;
            FormMode = DmNormal;
            return 1;
        });
        control<QPushButton>(form.get(), QStringLiteral("cmdPreview"))->click();
        // While the preview is open, CurPicPath points to a file beside the scaled copy.
        // Afterwards it has to be the album's picture again, or the rest of the program would go
        // on with a temporary file.
        QCOMPARE(previewed, QFileInfo(copy).path() + QStringLiteral("/@@@@IMG1.jpg"));
        QCOMPARE(previewMode, qint16(DmMailPreview));
        QCOMPARE(CurPicPath, QStringLiteral("My.Trip/IMG1.jpg"));

        bool pickMode = false;
        // The address window and the dialog talk through two globals: AdrPickMode is true while
        // the window is open and false after it, and PickedEmail carries the choice back.
        ModalSeam::setHandler(QStringLiteral("frmAddress"), [&](const ModalRequest &, const auto &) {
            pickMode = AdrPickMode;
            PickedEmail = QStringLiteral("ann@lee.test");
            return 1;
        });
        control<QPushButton>(form.get(), QStringLiteral("cmdAdr"))->click();
        QVERIFY(pickMode);
        QVERIFY(!AdrPickMode);
        QCOMPARE(control<QComboBox>(form.get(), QStringLiteral("cobTo"))->currentText(), QStringLiteral("ann@lee.test"));
        // Nothing picked: the address stays.
        ModalSeam::setHandler(QStringLiteral("frmAddress"), [](const ModalRequest &, const auto &) { return 1; });
        control<QPushButton>(form.get(), QStringLiteral("cmdAdr"))->click();
        QCOMPARE(control<QComboBox>(form.get(), QStringLiteral("cobTo"))->currentText(), QStringLiteral("ann@lee.test"));

        control<QPushButton>(form.get(), QStringLiteral("cmdHelp"))->click();
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
        // The same topic whose text helpNamesTheWindowsOwnControls() compares with the window.
        QCOMPARE(HelpTopicNo, qint16(90));
    }

    // Cancel in the busy box ends the transfer at once, wherever the server sits on its reply:
    // Send is back, and no message follows, unless the whole message had gone out: then the
    // user reads that the server may already have it (a resend may deliver it twice).
    void smtpCancelled_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("mayHaveArrived"); // the whole message went out before the cancel
        QTest::newRow("no greeting") << int(SmtpSink::Silent) << false << false;
        QTest::newRow("no reply to the message") << int(SmtpSink::SilentAfterData) << false << true;
        QTest::newRow("no reply in the TLS handshake") << int(SmtpSink::Silent) << true << false;
    }
    void smtpCancelled()
    {
        REQUIRE_OWN_TIME();
        QFETCH(int, fault);
        QFETCH(bool, tls);
        QFETCH(bool, mayHaveArrived);
        addPicture(QString(), false);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        sink.setFault(SmtpSink::Fault(fault));
        MailCredentials::keep(QStringLiteral("127.0.0.1:%1").arg(sink.port()), QString(), QString());
        auto form = openDialog();
        useServer(form.get(), (tls ? QStringLiteral("smtps://") : QString()) + sink.address());
        // Long limits keep a timeout from ending the transfer first; if it ends within seconds, it
        // was the cancel.
        frmSendMail::setSmtpTimeouts(60, 60);
        QTimer press;
        bool pressed = false;
        OwnTimer clock;
        qint64 sendBack = -1; // ms from Cancel until Send is enabled again
        // SendPhotoMail() does not return until the transfer is over, so the button is pressed
        // from a timer that fires while the dialog runs its events. The lambda works on local
        // variables, and the timer is stopped right after the send, while they are still there.
        connect(&press, &QTimer::timeout, this, [&] {
            auto *busy = form->findChild<QProgressDialog *>(QStringLiteral("MailBusy"));
            // Pressed once the server has had the time to sit on its reply.
            if (busy && busy->isVisible() && !pressed && clock.elapsed() > 500) {
                // Set before the click, so that a further tick of the timer during it does not
                // press again. A failed check below leaves just the lambda, and the test goes on.
                pressed = true;
                QPushButton *cancel = busy->findChild<QPushButton *>();
                QVERIFY(cancel && cancel->text() == QStringLiteral("Cancel"));
                // From here on the clock counts from the cancel, which is what sendBack is
                // measured by.
                clock.restart();
                cancel->click();
            }
        });
        press.start(10);
        clock.start();
        form->SendPhotoMail();
        sendBack = clock.elapsed();
        press.stop();
        frmSendMail::setSmtpTimeouts(1, 1);
        QVERIFY(pressed);
        // Send is back as soon as the transfer has ended (the transfer itself ends at once:
        // transferCancelledAtOnce), not after the server's reply limit.
        QVERIFY2(sendBack < 5000, qPrintable(QString::number(sendBack)));
        const QStringList said = systemMessages();
        // A cancel is the user's own wish and needs no message. The exception is a mail that went
        // out whole: one message then warns that it may have been delivered.
        QVERIFY2(said.size() == (mayHaveArrived ? 1 : 0)
                     && (!mayHaveArrived || said.first().contains(QLatin1String("the server may already have it"))),
                 qPrintable(said.join(QLatin1Char('|'))));
        QVERIFY(!form->unloaded());
        QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdSend"))->isEnabled());
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    }

    // The transfer ends at once when cancelled, wherever the server sits on its reply: well
    // within the second curl takes to look at a cancel by itself, and the server sees the
    // connection end.
    void transferCancelledAtOnce_data()
    {
        // The same three places to wait at, tried here on the transfer itself without the dialog
        // around it.
        smtpCancelled_data();
    }
    void transferCancelledAtOnce()
    {
        QFETCH(int, fault);
        QFETCH(bool, tls);
        QFETCH(bool, mayHaveArrived);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        sink.setFault(SmtpSink::Fault(fault));
        int closed = 0;
        int sitting = 0;
        // The counters go up while QTRY_VERIFY_WITH_TIMEOUT runs this thread's events, so the
        // waits below must not be replaced by plain sleeping.
        connect(&sink, &SmtpSink::connectionClosed, this, [&closed] { ++closed; });
        connect(&sink, &SmtpSink::sittingOnReply, this, [&sitting] { ++sitting; });
        MailDelivery::Message message;
        message.from = QStringLiteral("me@home.test");
        message.recipients = QStringList{QStringLiteral("ann@lee.test")};
        message.subject = QStringLiteral("Cancelled");
        message.body = QStringLiteral("Text\r\n");
        const MailDelivery::SmtpServer server =
            MailDelivery::parseServer((tls ? QStringLiteral("smtps://") : QString()) + sink.address());
        QVERIFY(server.valid);
        MailDelivery::SmtpLimits limits;
        limits.connectSeconds = 60;
        limits.replySeconds = 60;
        // The flags are shared with the running worker and have to be atomic. The result and the
        // two end times are plain, as this thread reads them after join() only.
        std::atomic_bool cancel{false};
        std::atomic_bool done{false};
        MailDelivery::SmtpResult result;
        // The transfer's thread's own time from the cancel to its end (ThreadClock.h): what it
        // waited on itself counts, what it waited for a processor does not.
        std::atomic<long> workerId{0};
        qint64 cancelledAt = 0;
        qint64 queuedAtCancel = 0;
        qint64 endedAt = 0;
        qint64 queuedAtEnd = 0;
        std::thread worker([&] {
            workerId = long(gettid());
            result = MailDelivery::sendSmtp(message, server, QString(), QString(), limits, cancel);
            // Taken by the worker itself as soon as the transfer returns, so the time this thread
            // needs to notice the end is not counted.
            endedAt = ThreadClock::nowNs(CLOCK_MONOTONIC);
            queuedAtEnd = ThreadClock::runQueueNs();
            done = true;
        });
        // Cancelled once the server sits on its reply.
        QTRY_VERIFY_WITH_TIMEOUT(sitting > 0, 10000);
        // The transfer must still be waiting at this point; otherwise the cancel would come too
        // late to show anything.
        QVERIFY(!done);
        queuedAtCancel = ThreadClock::runQueueNs(workerId);
        cancelledAt = ThreadClock::nowNs(CLOCK_MONOTONIC);
        cancel = true;
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        worker.join();
        // All times are in nanoseconds. If the cancel came at 100 ms, the end at 150 ms and the
        // thread stood in line for a processor for 20 ms of that, the transfer took 30 ms. Where
        // the waiting time cannot be read, it is a negative value and nothing is taken off.
        const qint64 queued = queuedAtCancel >= 0 && queuedAtEnd >= 0 ? queuedAtEnd - queuedAtCancel : 0;
        const qint64 took = (endedAt - cancelledAt - queued) / 1000000;
        QVERIFY(!result.sent);
        QVERIFY(result.cancelled);
        // A cancel after the whole message went out says that the server may already have it
        // (a resend may deliver it twice); one before says that the mail was not sent.
        QCOMPARE(result.mayHaveArrived, mayHaveArrived);
        // The two texts exclude each other: the user reads either that the mail was not sent or
        // that the server may have it, never both.
        QVERIFY2(result.error.contains(QLatin1String("the server may already have it")) == mayHaveArrived,
                 qPrintable(result.error));
        QVERIFY2(result.error.contains(QLatin1String("was not sent")) == !mayHaveArrived, qPrintable(result.error));
        QVERIFY2(took < 700, qPrintable(QStringLiteral("%1 ms of its own, %2 ms waiting for a processor").arg(took).arg(queued / 1000000)));
        QTRY_VERIFY(closed > 0);
    }

    // A refused login says that the server refused the name or password, also from a server
    // that takes longer to refuse than it may take to be reached.
    void refusedLoginSaysSo_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("delay");
        QTest::newRow("at once") << int(SmtpSink::RefuseLogin) << 0;
        // The delay lies between the two limits set below: longer than the one second for reaching
        // the server and shorter than the five for a reply. If the first limit were applied to the
        // login as well, the user would read of a timeout and not of a wrong password.
        QTest::newRow("after two seconds") << int(SmtpSink::RefuseLoginLate) << 2000;
    }
    void refusedLoginSaysSo()
    {
        QFETCH(int, fault);
        QFETCH(int, delay);
        addPicture(QString(), false);
        QTemporaryDir spool;
        SmtpSink sink(spool.path());
        QVERIFY(sink.listen());
        sink.setFault(SmtpSink::Fault(fault));
        sink.setReplyDelay(delay);
        auto form = openDialog();
        useServer(form.get(), sink.address());
        // Reached within a second; each reply may take five.
        frmSendMail::setSmtpTimeouts(1, 5);
        ModalSeam::queueValue(QStringLiteral("me"));
        ModalSeam::queueValue(QStringLiteral("wrong"));
        form->SendPhotoMail();
        frmSendMail::setSmtpTimeouts(1, 1);
        const QStringList shown = systemMessages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.constFirst().startsWith(QStringLiteral("The mail could not be sent.\nThe mail server refused the "
                                                              "login name or password.")),
                 qPrintable(shown.constFirst()));
        // The server's own words are still part of the message, after the plain sentence about the
        // login.
        QVERIFY2(shown.constFirst().contains(QStringLiteral("535 5.7.8")), qPrintable(shown.constFirst()));
        // One entry in the list means that the refused password was tried once and not sent again
        // by itself.
        QCOMPARE(sink.passwords(), QStringList{QStringLiteral("wrong")});
        QVERIFY(control<QPushButton>(form.get(), QStringLiteral("cmdSend"))->isEnabled());
        MailCredentials::forget(QStringLiteral("127.0.0.1:%1").arg(sink.port()));
    }

    void unreadablePicture()
    {
        addPicture(QString(), false);
        // Replaces the picture with text after it was entered in the album, so the photo is known
        // and its file exists but cannot be decoded.
        m_album->writeFile(QStringLiteral("My.Trip/IMG1.jpg"), "not a picture");
        SaveSetting(Email, QStringLiteral("Size"), QStringLiteral("50"));
        auto form = openDialog();
        // The message comes on opening, as the saved size of "50" asks for a scaled copy at once.
        // The dialog then falls back to "100" and attaches the file unchanged, so the mail can
        // still be sent.
        QCOMPARE(systemMessages().size(), 1);
        QVERIFY(systemMessages().constFirst().contains(QStringLiteral("My.Trip/IMG1.jpg")));
        QCOMPARE(control<QComboBox>(form.get(), QStringLiteral("cobSize"))->currentText(), QStringLiteral("100"));
        QCOMPARE(form->mailPicPath(), CurPicPath);
        QCOMPARE(form->attachments(), QStringList{m_album->path(QStringLiteral("My.Trip/IMG1.jpg"))});
    }

    void serverText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("host") << QStringLiteral("mail.example.org") << QStringLiteral("smtp://mail.example.org:25") << false;
        QTest::newRow("host:port") << QStringLiteral(" mail.example.org:587 ") << QStringLiteral("smtp://mail.example.org:587") << false;
        QTest::newRow("smtps") << QStringLiteral("smtps://mail.example.org:465") << QStringLiteral("smtps://mail.example.org:465") << false;
        QTest::newRow("smtps default port") << QStringLiteral("smtps://mail.example.org") << QStringLiteral("smtps://mail.example.org:465") << false;
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1:2525") << QStringLiteral("smtp://127.0.0.1:2525") << true;
        // This row and the ones after it are refused: a path, a user name before the host, a port
        // above 65535, and no text at all. An empty url in the table stands for "not valid", and
        // such a server is not marked as loopback either.
        QTest::newRow("path") << QStringLiteral("smtp://host/../x") << QString() << false;
        QTest::newRow("user part") << QStringLiteral("me@host:25") << QString() << false;
        QTest::newRow("bad port") << QStringLiteral("host:99999") << QString() << false;
        QTest::newRow("empty") << QString() << QString() << false;
    }

    void serverText()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(bool, loopback);
        const MailDelivery::SmtpServer server = MailDelivery::parseServer(text);
        QCOMPARE(server.valid, !url.isEmpty());
        QCOMPARE(server.url, url);
        QCOMPARE(server.loopback, loopback);
    }

    void screenshots()
    {
        addPicture(QStringLiteral("At the beach"), true);
        SaveSetting(Email, QStringLiteral("To"), QStringLiteral("ann@lee.test"));
        auto form = openDialog();
        form->show();
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("mail_program")).isEmpty());
        // The sender and server fields belong to the SMTP route and appear when that is chosen.
        // isHidden() tells whether the control itself was hidden, whatever the state of its
        // window.
        QVERIFY(control<QLineEdit>(form.get(), QStringLiteral("txtFrom"))->isHidden());
        control<QRadioButton>(form.get(), QStringLiteral("optOfficeOutlook"))->setChecked(true);
        control<QLineEdit>(form.get(), QStringLiteral("txtFrom"))->setText(QStringLiteral("me@home.test"));
        QVERIFY(!control<QLineEdit>(form.get(), QStringLiteral("txtFrom"))->isHidden());
        QVERIFY(!control<QLineEdit>(form.get(), QStringLiteral("txtSmtp"))->isHidden());
        QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("mail_server")).isEmpty());
        // Both controls exist in the form, or control() would end the program, but they are not
        // shown to the user even with the server route chosen.
        QVERIFY(control<QWidget>(form.get(), QStringLiteral("optSMTP"))->isHidden());
        QVERIFY(control<QWidget>(form.get(), QStringLiteral("chkNoPic"))->isHidden());
        form->hide();
    }
};

// Supplies main() with an application object and runs the slots of TestMail. The .moc file is
// included below because the class with Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(TestMail)
#include "tst_mail.moc"
