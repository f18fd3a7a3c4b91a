// The screen-saver program: its start by switch, the album folder it finds, one instance, the
// login name, the password dialogs and the real program ended by a signal.

#include "FixturePermit.h"
#include "platform/media/MediaPlayer.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "ThreadClock.h"

#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "screensaver/SSMain.h"
#include "data/Compaction.h"
#include "show/ShowHooks.h"
#include "show/frmSSPassword.h"
#include "show/frmSSPhoto.h"
#include "show/frmSSSettings.h"
#include "tree/frmSelect.h"
#include "platform/picture/ImageView.h"
#include "platform/media/VoicePlayer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

const QString ScreenSaver = QStringLiteral("ScreenSaver");

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void switches_data();
    void switches();
    void albumFolder_data();
    void albumFolder();
    void secondInstance();
    void loginName();
    void setPassword_data();
    void setPassword();
    void passwordSwitchesAsking_data();
    void passwordSwitchesAsking();
    void promptWithoutPassword();
    void plainStoredPassword_data();
    void plainStoredPassword();
    void passwordOverShow_data();
    void passwordOverShow();
    void startPointPickerPreview();
    void realProgramEndsOnSignal();
    void realProgramWithoutDisplay_data();
    void realProgramWithoutDisplay();
    void endDeletesWindowsAndPlayers();
    void albumWritesWhileShowRuns();
    void showGoesOnInCompactedAlbum();
    void screenshots();

private:
    void start(const QString &command);
    // Starts the real screen-saver program on the fixture's album with the show's trace on;
    // false when it did not start.
    bool startRealShow(QProcess &saver, const QTemporaryDir &config);
    // Waits until the real show has brought in an item (the item `photoID` when it is not 0).
    bool waitForShownItem(QProcess &saver, QByteArray &said, qint32 photoID = 0);

    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void TestScreenSaver::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Holiday"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    const qint32 path = m_fx->addPath(m_fx->dir() + QStringLiteral("/pics/"));
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        m_fx->writePicture(QStringLiteral("pics/") + QLatin1String(name), 160, 120);
        m_fx->addPhoto(album, subject, QLatin1String(name), QDate(2004, 3, 5), QTime(12, 0), path);
    }
    // The program opens the databases itself.
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
    AlbumView.WsPhoto.reset();
    SaveSetting(ScreenSaver, QStringLiteral("SSAppPath"), m_fx->dir());
    m_runtime = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    qunsetenv("MNEMORA_SAVER_DIR");
    qunsetenv("MNEMORA_ALBUM_DIR");
    SetPointerShown(true);
}

void TestScreenSaver::cleanup()
{
    if (QWidget *window = SSMain::startedWindow()) {
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        delete window;
    }
    SSMain::releaseInstance();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
    ShowHooks::restoreDefaults();
    ModalSeam::reset();
    SetPointerShown(true);
    m_fx.reset();
    m_runtime.reset();
}

void TestScreenSaver::start(const QString &command)
{
    ScreenSaverMain(command.isEmpty() ? QStringList() : QStringList{command});
}

void TestScreenSaver::switches_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window"); // the form's name, empty for none
    QTest::addColumn<bool>("pointerShown");
    QTest::newRow("/s") << QStringLiteral("/s") << QStringLiteral("frmSSPhoto") << false;
    QTest::newRow("/c:1234") << QStringLiteral("/c:1234") << QStringLiteral("frmSSSettings") << true;
    QTest::newRow("/C 99") << QStringLiteral("/C 99") << QStringLiteral("frmSSSettings") << true;
    QTest::newRow("/a") << QStringLiteral("/a") << QStringLiteral("frmSSPassword") << true;
    QTest::newRow("none") << QString() << QString() << false;
    QTest::newRow("/x") << QStringLiteral("/x") << QString() << false;
}

void TestScreenSaver::switches()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    QFETCH(bool, pointerShown);
    start(command);
    QVERIFY(ScreenSaverRun);
    QVERIFY(AlbumView.DbPhoto);
    QVERIFY(AlbumView.ReadOnlyDB);
    QCOMPARE(AlbumDir, m_fx->dir());
    QWidget *shown = SSMain::startedWindow();
    QCOMPARE(shown ? shown->objectName() : QString(), window);
    if (shown)
        QVERIFY(shown->isVisible());
    QCOMPARE(PointerShown(), pointerShown);
    QCOMPARE(ShowStopping, window == QLatin1String("frmSSSettings"));
    if (window == QLatin1String("frmSSSettings"))
        QCOMPARE(SSSettingsForm.data(), shown);
    QVERIFY(EndProgramCalls().isEmpty());
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
}

void TestScreenSaver::albumFolder_data()
{
    QTest::addColumn<QString>("stored");   // SSAppPath: "album", "missing" or empty
    QTest::addColumn<bool>("first");       // $MNEMORA_ALBUM_DIR names the album
    QTest::addColumn<bool>("second");      // the per-user data folder is the album
    QTest::addColumn<QString>("expected"); // "album", "first", "second" or "none"
    QTest::newRow("only the second") << QString() << false << true << QStringLiteral("second");
    QTest::newRow("both: the first") << QString() << true << true << QStringLiteral("first");
    QTest::newRow("a missing folder named: no fallback") << QStringLiteral("missing") << true << true
                                                         << QStringLiteral("none");
    QTest::newRow("nothing at all") << QString() << false << false << QStringLiteral("none");
}

void TestScreenSaver::albumFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(QString, expected);
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString secondFolder = data.path() + QStringLiteral("/Mnemora82");
    QVERIFY(QFile::link(m_fx->dir(), secondFolder) || !second);
    if (!second)
        QFile::remove(secondFolder);
    QTemporaryDir other; // the first choice when it is not the album: an empty folder
    if (first)
        qputenv("MNEMORA_ALBUM_DIR", (expected == QLatin1String("first") ? m_fx->dir() : other.path()).toLocal8Bit());
    if (expected == QLatin1String("first") && second) {
        // The second choice must then hold no album, so only the first can open.
        QFile::remove(secondFolder);
        QVERIFY(QDir().mkpath(secondFolder));
    }
    SaveSetting(ScreenSaver, QStringLiteral("SSAppPath"),
                stored == QLatin1String("missing") ? m_fx->dir() + QStringLiteral("/gone") : QString());

    start(QStringLiteral("/x"));
    qunsetenv("XDG_DATA_HOME");
    if (expected == QLatin1String("none")) {
        const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!boxes.first().text.isEmpty());
        QCOMPARE(EndProgramCalls(), QList<int>{1});
        return;
    }
    QVERIFY(AlbumView.DbPhoto);
    QCOMPARE(AlbumDir, expected == QLatin1String("first") ? m_fx->dir() : QDir::cleanPath(secondFolder));
    QVERIFY(EndProgramCalls().isEmpty());
}

void TestScreenSaver::secondInstance()
{
    QLockFile other(SSMain::instanceLockPath());
    QVERIFY(other.tryLock(0));
    start(QStringLiteral("/s"));
    QVERIFY(!SSMain::startedWindow());
    QVERIFY(!AlbumView.DbPhoto);
    QVERIFY(PointerShown());
}

void TestScreenSaver::loginName()
{
    const auto saved = SSMain::loginName;
    SSMain::loginName = [] { return QStringLiteral("abcdefghijklmnopqrstuvwxyz01234"); };
    start(QStringLiteral("/x"));
    SSMain::loginName = saved;
    QCOMPARE(AlbumView.UserName, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
}

void TestScreenSaver::setPassword_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::newRow("three characters") << QStringLiteral("abc") << QStringLiteral("abc")
                                      << QStringLiteral("password(s) must at least 4 characters long");
    QTest::newRow("three between blanks") << QStringLiteral(" abc ") << QStringLiteral(" abc ")
                                          << QStringLiteral("password(s) must at least 4 characters long");
    QTest::newRow("differ by a trailing blank") << QStringLiteral("abcd ") << QStringLiteral("abcd")
                                                << QStringLiteral("New passwords entered are not the same. Please try again");
    // Stored passwords are hex digits: a password of other letters can be looked for in them.
    QTest::newRow("a trailing blank twice") << QStringLiteral("kiwi ") << QStringLiteral("kiwi ") << QString();
}

void TestScreenSaver::setPassword()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    frmSSPassword form;
    QVERIFY(DialogOpen);
    QCOMPARE(Control<QLabel>(&form, QStringLiteral("Label1"))->text(), QStringLiteral("Change password for Screen Saver:"));
    auto *box1 = Control<QLineEdit>(&form, QStringLiteral("txtNewPswd"));
    QCOMPARE(box1->maxLength(), 8);
    QTest::keyClicks(box1, first);
    QTest::keyClicks(Control<QLineEdit>(&form, QStringLiteral("txtNewPswd2")), second);
    Control<QPushButton>(&form, QStringLiteral("cmdOK"))->click();
    // The hash is made on the password worker while the dialog waits disabled.
    QTRY_VERIFY(form.isEnabled());
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
    if (!message.isEmpty()) {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, message);
        QVERIFY(!SettingExists(ScreenSaver, QStringLiteral("SSUserPswd")));
        QVERIFY(DialogOpen);
        return;
    }
    QVERIFY(boxes.isEmpty());
    QVERIFY(!DialogOpen);
    const QString stored = GetSetting(ScreenSaver, QStringLiteral("SSUserPswd"));
    QVERIFY2(PasswordHash::isHash(stored), qPrintable(stored));
    QVERIFY2(!stored.contains(first.trimmed()), qPrintable(stored)); // never in the clear

    // The prompt takes it only with its blank.
    for (const QString &typed : {first.trimmed(), first}) {
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        PasswordOK = false;
        frmSSChkPswd prompt;
        QTest::keyClicks(Control<QLineEdit>(&prompt, QStringLiteral("txtPassword")), typed);
        prompt.cmdOK_Click();
        QVERIFY(!prompt.isEnabled()); // checked on the password worker, never the window's thread
        QTRY_VERIFY(prompt.isEnabled());
        QCOMPARE(PasswordOK, typed == first);
        QCOMPARE(ModalRequestsOf(QStringLiteral("system")).size(), typed == first ? 0 : 1);
    }
}

void TestScreenSaver::passwordSwitchesAsking_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("askBefore");
    QTest::addColumn<QString>("askAfter");
    QTest::addColumn<bool>("message");
    QTest::newRow("a password set") << QStringLiteral("abcd") << QStringLiteral("abcd") << QStringLiteral("0")
                                    << QStringLiteral("1") << false;
    QTest::newRow("set where the key was missing") << QStringLiteral("secret") << QStringLiteral("secret")
                                                   << QString() << QStringLiteral("1") << false;
    QTest::newRow("both boxes empty") << QString() << QString() << QStringLiteral("1") << QStringLiteral("0")
                                      << false;
    QTest::newRow("only the first empty") << QString() << QStringLiteral("abcd") << QStringLiteral("1")
                                          << QStringLiteral("1") << true;
    QTest::newRow("blanks only") << QStringLiteral("    ") << QStringLiteral("    ") << QStringLiteral("1")
                                 << QStringLiteral("1") << true;
    QTest::newRow("too short") << QStringLiteral("abc") << QStringLiteral("abc") << QStringLiteral("0")
                               << QStringLiteral("0") << true;
}

// The password set through "/A" is asked by the next show; emptying it stops the asking.
void TestScreenSaver::passwordSwitchesAsking()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, askBefore);
    QFETCH(QString, askAfter);
    QFETCH(bool, message);
    ModalSeam::setAutoAnswer(true, 1);
    const QString oldHash = PasswordHash::hash(QStringLiteral("oldone"));
    SaveSetting(ScreenSaver, QStringLiteral("SSUserPswd"), oldHash);
    if (!askBefore.isEmpty())
        SaveSetting(ScreenSaver, QStringLiteral("SSPassword"), askBefore);

    start(QStringLiteral("/A"));
    QPointer<frmSSPassword> form = qobject_cast<frmSSPassword *>(SSMain::startedWindow());
    QVERIFY(form);
    QTest::keyClicks(Control<QLineEdit>(form, QStringLiteral("txtNewPswd")), first);
    QTest::keyClicks(Control<QLineEdit>(form, QStringLiteral("txtNewPswd2")), second);
    QTest::mouseClick(Control<QPushButton>(form, QStringLiteral("cmdOK")), Qt::LeftButton);
    // The hash is made on the password worker; the dialog closes (and goes) when it comes.
    QTRY_VERIFY(!form || form->isEnabled());
    QCOMPARE(ModalRequestsOf(QStringLiteral("system")).size(), message ? 1 : 0);
    QCOMPARE(form && form->isVisible(), message);
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSPassword")), askAfter);
    if (message)
        QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSUserPswd")), oldHash);
    else if (first.isEmpty())
        QVERIFY(!SettingExists(ScreenSaver, QStringLiteral("SSUserPswd")));
    else
        QVERIFY(PasswordHash::verify(first, GetSetting(ScreenSaver, QStringLiteral("SSUserPswd"))));
    if (message)
        return;

    // The saver ends after "/A"; the next start shows the albums and asks, or not.
    delete form.data();
    SSMain::releaseInstance();
    qint16 status = 0;
    QString closeMessage;
    CloseDatabases(status, closeMessage);
    AlbumView.DbPhoto.reset();
    AlbumView.DbHelp.reset();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    start(QStringLiteral("/S"));
    auto *show = qobject_cast<frmSSPhoto *>(SSMain::startedWindow());
    QVERIFY(show);
    show->Form_Activate();
    QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
    QString typedPassword = first;
    ModalSeam::setHandler(QStringLiteral("frmSSChkPswd"), [&](const ModalRequest &request, const std::function<int()> &) {
        auto *prompt = qobject_cast<frmSSChkPswd *>(request.form.data());
        Control<QLineEdit>(prompt, QStringLiteral("txtPassword"))->setText(typedPassword);
        prompt->cmdOK_Click();
        QTest::qWaitFor([prompt] { return prompt->isEnabled(); }, 30000);
        return 1;
    });
    QTest::keyClick(show, Qt::Key_Space);
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSSChkPswd")).size(), askAfter == QLatin1String("1") ? 1 : 0);
    if (askAfter == QLatin1String("1")) {
        QVERIFY(PasswordOK);
        QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
    }
    QCOMPARE(EndProgramCalls(), QList<int>{0});
}

void TestScreenSaver::promptWithoutPassword()
{
    frmSSChkPswd prompt;
    QVERIFY(Control<FormTimer>(&prompt, QStringLiteral("Timer1"))->isEnabled());
    prompt.cmdOK_Click();
    QVERIFY(PasswordOK);
    QVERIFY(ShowStopping);

    // Left alone, it goes after its idle ticks.
    ShowStopping = false;
    frmSSChkPswd idle;
    idle.show();
    for (int i = 0; i <= frmSSChkPswd::IdleTicks; ++i)
        QVERIFY(FireTimer(&idle, QStringLiteral("Timer1")));
    QVERIFY(!idle.isVisible());
    QVERIFY(!PasswordOK);
}

// Older settings hold the saver password as it was typed. The prompt takes it, and from then
// on the settings hold it only as a hash; a wrong try changes nothing.
void TestScreenSaver::plainStoredPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the stored text") << QStringLiteral("secret") << QStringLiteral("secret") << true;
    QTest::newRow("with blanks kept") << QStringLiteral(" ab cd ") << QStringLiteral(" ab cd ") << true;
    QTest::newRow("another text") << QStringLiteral("secret") << QStringLiteral("secreT") << false;
    QTest::newRow("nothing typed") << QStringLiteral("secret") << QString() << false;
}

void TestScreenSaver::plainStoredPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    SaveSetting(ScreenSaver, QStringLiteral("SSUserPswd"), stored);
    PasswordOK = false;
    {
        frmSSChkPswd prompt;
        QTest::keyClicks(Control<QLineEdit>(&prompt, QStringLiteral("txtPassword")), typed);
        prompt.cmdOK_Click();
        QTRY_VERIFY(prompt.isEnabled());
        QCOMPARE(PasswordOK, accepted);
        QCOMPARE(ModalRequestsOf(QStringLiteral("system")).size(), accepted ? 0 : 1);
    }
    // The plain password's hash is saved when the password worker has made it.
    if (accepted)
        QTRY_VERIFY(PasswordHash::isHash(GetSetting(ScreenSaver, QStringLiteral("SSUserPswd"))));
    const QString now = GetSetting(ScreenSaver, QStringLiteral("SSUserPswd"));
    if (!accepted) {
        QCOMPARE(now, stored);
        return;
    }
    QVERIFY2(PasswordHash::isHash(now), qPrintable(now));
    QVERIFY(PasswordHash::verify(stored, now));

    // The next prompt takes the same password against the hash, and only that one.
    for (const QString &again : {typed, typed + QLatin1Char('x')}) {
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        PasswordOK = false;
        frmSSChkPswd prompt;
        QTest::keyClicks(Control<QLineEdit>(&prompt, QStringLiteral("txtPassword")), again);
        prompt.cmdOK_Click();
        QTRY_VERIFY(prompt.isEnabled());
        QCOMPARE(PasswordOK, again == typed);
    }
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSUserPswd")), now);
}

void TestScreenSaver::passwordOverShow_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QString>("typed"); // empty: Cancel
    QTest::addColumn<bool>("ends");
    QTest::newRow("right password") << QStringLiteral("1") << QStringLiteral("secret") << true;
    QTest::newRow("cancelled") << QStringLiteral("1") << QString() << false;
    QTest::newRow("no password asked") << QStringLiteral("0") << QString() << true;
}

void TestScreenSaver::passwordOverShow()
{
    QFETCH(QString, ask);
    QFETCH(QString, typed);
    QFETCH(bool, ends);
    SaveSetting(ScreenSaver, QStringLiteral("SSPassword"), ask);
    SaveSetting(ScreenSaver, QStringLiteral("SSUserPswd"), PasswordHash::hash(QStringLiteral("secret")));
    start(QStringLiteral("/S"));
    auto *show = qobject_cast<frmSSPhoto *>(SSMain::startedWindow());
    QVERIFY(show);
    show->Form_Activate();
    QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
    int prompts = 0;
    ModalSeam::setHandler(QStringLiteral("frmSSChkPswd"), [&](const ModalRequest &request, const std::function<int()> &) {
        ++prompts;
        auto *prompt = qobject_cast<frmSSChkPswd *>(request.form.data());
        if (typed.isEmpty()) {
            prompt->cmdCancel_Click();
            return 0;
        }
        Control<QLineEdit>(prompt, QStringLiteral("txtPassword"))->setText(typed);
        prompt->cmdOK_Click();
        QTest::qWaitFor([prompt] { return prompt->isEnabled(); }, 30000);
        return 1;
    });
    QTest::keyClick(show, Qt::Key_P);
    QCOMPARE(prompts, ask == QLatin1String("1") ? 1 : 0);
    if (ask == QLatin1String("0")) {
        QCOMPARE(EndProgramCalls(), QList<int>{0});
        return;
    }
    QVERIFY(EndProgramCalls().isEmpty());
    QVERIFY(show->Timer1->isEnabled());
    if (ends) {
        QCOMPARE(show->Timer1->interval(), 200);
        QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
        QCOMPARE(EndProgramCalls(), QList<int>{0});
        QVERIFY(SettingExists(ScreenSaver, QStringLiteral("SSPhotoID")));
    } else {
        QVERIFY(!PasswordOK);
        QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
        QVERIFY(EndProgramCalls().isEmpty());
    }
}

// "/C": the start-point picker previews the file of the album clicked.
void TestScreenSaver::startPointPickerPreview()
{
    start(QStringLiteral("/C"));
    auto *settings = qobject_cast<frmSSSettings *>(SSMain::startedWindow());
    QVERIFY(settings);
    bool previewed = false;
    QString previewFile;
    ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &request, const std::function<int()> &) {
        auto *picker = qobject_cast<frmSelect *>(request.form.data());
        picker->show();
        picker->Form_Activate();
        auto *albums = Control<QTreeWidget>(picker, QStringLiteral("tvPhoto_0"));
        QTreeWidgetItem *holiday = nullptr;
        for (QTreeWidgetItemIterator it(albums); *it; ++it) {
            if ((*it)->text(0) == QLatin1String("Holiday"))
                holiday = *it;
        }
        if (!holiday)
            return 0;
        picker->tvPhoto_NodeClick(0, holiday);
        auto *preview = Control<ImageView>(picker, QStringLiteral("Image1"));
        previewed = QTest::qWaitFor([preview] { return preview->hasPicture() && preview->isVisible(); }, 10000);
        previewFile = preview->fileName();
        return 0;
    });
    QTest::mouseClick(Control<QPushButton>(settings, QStringLiteral("cmdChange")), Qt::LeftButton);
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSelect")).size(), 1);
    QVERIFY(previewed);
    QVERIFY2(previewFile.endsWith(QStringLiteral("/a.png")), qPrintable(previewFile));
}

// The real screen saver shows the album while the album program adds 100 pictures, one
// write each: every add goes through at once (no wait on the saver's reads, no "database is
// locked"), and the show goes on and ends as usual, having seen the new rows or not.
void TestScreenSaver::albumWritesWhileShowRuns()
{
    REQUIRE_OWN_TIME();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QTemporaryDir config;
    SetSettingsFolder(config.path());
    SaveSetting(ScreenSaver, QStringLiteral("SSAppPath"), m_fx->dir());
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplySpeed"), QStringLiteral("0"));

    QProcess saver;
    QVERIFY(startRealShow(saver, config));
    const auto stopSaver = qScopeGuard([&saver] {
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished(10000);
        }
    });
    // Another program: the album program writes once the show has opened the album and shown
    // an item.
    QByteArray said;
    QVERIFY2(waitForShownItem(saver, said), said.constData());
    QCOMPARE(saver.state(), QProcess::Running);

    // The album program opens the album as it does at its start, and adds.
    qint16 status = 0;
    QString message;
    OpenDatabases(status, message);
    QCOMPARE(status, qint16(0));
    QVERIFY2(!AlbumView.ReadOnlyDB, qPrintable(ReadOnlyReason));
    const qint32 album = m_fx->db().scalar(QStringLiteral("SELECT AlbumID FROM Photo LIMIT 1")).toInt();
    const qint32 subject = m_fx->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo LIMIT 1")).toInt();
    const qint32 path = m_fx->db().scalar(QStringLiteral("SELECT PathID FROM Photo LIMIT 1")).toInt();
    const auto nameOf = [](int i) { return QStringLiteral("new%1.png").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < 100; ++i)
        m_fx->writePicture(QStringLiteral("pics/") + nameOf(i), 16, 12);
    OwnTimer clock;
    for (int i = 0; i < 100; ++i) {
        const QString name = nameOf(i);
        const qint32 id = m_fx->addPhoto(album, subject, name, QDate(2005, 1, 1), QTime(9, 0), path);
        QVERIFY2(id > 0, qPrintable(QStringLiteral("add %1 after %2 ms: %3").arg(i).arg(clock.elapsed()).arg(m_fx->error())));
    }
    // No add waited for the busy timeout.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt(), 103);

    QCOMPARE(saver.state(), QProcess::Running);
    ::kill(pid_t(saver.processId()), SIGTERM);
    QVERIFY(saver.waitForFinished(10000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(SettingExists(ScreenSaver, QStringLiteral("SSPhotoID")));
}

// The album kept with the rollback journal (as on a network share): the album program compacts
// it while the show runs and then changes the compacted file. The show goes on in the new file
// (before, it read the replaced file to its end and never saw the change).
void TestScreenSaver::showGoesOnInCompactedAlbum()
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const QString album = m_fx->path(QStringLiteral("PhotoDB.mdb"));
    {
        DatabasePtr db = Database::open(album, false, false);
        QVERIFY(db->useRollbackJournal());
        db->close();
    }
    QTemporaryDir config;
    SetSettingsFolder(config.path());
    SaveSetting(ScreenSaver, QStringLiteral("SSAppPath"), m_fx->dir());
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplySpeed"), QStringLiteral("0"));

    QProcess saver;
    QVERIFY(startRealShow(saver, config));
    const auto stopSaver = qScopeGuard([&saver] {
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished(10000);
        }
    });
    QByteArray said;
    QVERIFY2(waitForShownItem(saver, said), said.constData());
    QCOMPARE(saver.state(), QProcess::Running);

    // The album program's exit compacts the album; its next run keeps one new file only.
    const StepResult compacted = CompactDatabaseFile(m_fx->dir(), QStringLiteral("PhotoDB.mdb"),
                                                     QStringLiteral("PhotoDB2.MDB"), QStringLiteral("PhotoDB.MD2"));
    QVERIFY2(compacted.ok(), qPrintable(compacted.text()));
    m_fx->writePicture(QStringLiteral("pics/after.png"), 160, 120);
    qint32 after = 0;
    {
        DatabasePtr db = Database::open(album, false, false);
        FixtureExecute(*db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID) SELECT "
                                   "AlbumID, SubjectID, 'after.png', '2005-01-01', '09:00:00', PathID FROM Photo LIMIT 1"));
        after = db->scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'after.png'")).toInt();
        FixtureExecute(*db, QStringLiteral("DELETE FROM Photo WHERE PicName <> 'after.png'"));
        db->close();
    }
    QVERIFY(after > 3);
    // The show comes round to the one file of the new album.
    QVERIFY2(waitForShownItem(saver, said, after), said.constData());

    QCOMPARE(saver.state(), QProcess::Running);
    ::kill(pid_t(saver.processId()), SIGTERM);
    QVERIFY(saver.waitForFinished(10000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    // Where the show stopped: the one file of the new album.
    QCOMPARE(GetSetting(ScreenSaver, QStringLiteral("SSPhotoID")).toInt(), after);
}

bool TestScreenSaver::startRealShow(QProcess &saver, const QTemporaryDir &config)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("MNEMORA_SAVER_DIR"), QFileInfo(program).absolutePath());
    env.insert(QStringLiteral("MNEMORA_SHOW_TRACE"), QStringLiteral("1"));
    saver.setProcessEnvironment(env);
    saver.setProcessChannelMode(QProcess::SeparateChannels);
    saver.start(program, {QStringLiteral("/S")});
    return saver.waitForStarted();
}

bool TestScreenSaver::waitForShownItem(QProcess &saver, QByteArray &said, qint32 photoID)
{
    const QByteArray line = photoID > 0 ? "show item " + QByteArray::number(photoID) + '\n' : QByteArray("show item ");
    // Only the lines said since the last wait count.
    said.clear();
    // A busy machine can take long to start a program; a show that stopped says so by ending,
    // one that never comes to the item goes on saying others.
    QDeadlineTimer deadline(120000);
    for (;;) {
        said += saver.readAllStandardOutput();
        if (said.contains(line))
            return true;
        if (saver.state() != QProcess::Running || deadline.hasExpired()
            || !saver.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 60000)))) {
            said += saver.readAllStandardOutput() + saver.readAllStandardError();
            return false;
        }
    }
}

void TestScreenSaver::realProgramEndsOnSignal()
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QTemporaryDir config;
    SetSettingsFolder(config.path());
    SaveSetting(ScreenSaver, QStringLiteral("SSAppPath"), m_fx->dir());
    SaveSetting(ScreenSaver, QStringLiteral("SSDsplySpeed"), QStringLiteral("0"));
    const QString db = m_fx->path(QStringLiteral("PhotoDB.mdb"));
    const QByteArray before = fileHash(db);

    QProcess saver;
    QVERIFY(startRealShow(saver, config));
    // Another program: its ticks cannot be fired from here; it says when it shows an item.
    QByteArray said;
    QVERIFY2(waitForShownItem(saver, said), said.constData());
    QCOMPARE(saver.state(), QProcess::Running);
    ::kill(pid_t(saver.processId()), SIGTERM);
    QVERIFY(saver.waitForFinished(10000));
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
    QVERIFY(!GetSetting(ScreenSaver, QStringLiteral("SSFileName")).isEmpty());
    QVERIFY(SettingExists(ScreenSaver, QStringLiteral("SSPhotoID")));
    QCOMPARE(fileHash(db), before);
}

// The idle tool may start the show where no display can be reached (none set, or an X server
// that went away): the program says so and ends with code 1, never with an abort.
void TestScreenSaver::realProgramWithoutDisplay_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display set") << QString();
    QTest::newRow("display gone") << QStringLiteral(":59999");
}

void TestScreenSaver::realProgramWithoutDisplay()
{
    QFETCH(QString, display);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../Vantrel Mnemora V8_2");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    QTemporaryDir config;
    QTemporaryDir work;

    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    env.insert(QStringLiteral("MNEMORA_SAVER_DIR"), QFileInfo(program).absolutePath());
    saver.setProcessEnvironment(env);
    // A core dump, if any, lands in a folder of the test's own.
    saver.setWorkingDirectory(work.path());
    saver.start(program, {QStringLiteral("/S")});
    QVERIFY(saver.waitForStarted());
    QVERIFY(saver.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(saver.readAllStandardError());
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 1);
    QVERIFY2(said.contains(QStringLiteral("could not connect to display")), qPrintable(said));
}

// The show ended by a key: its window and the music player it closed are left to the event
// loop to delete, which has ended by then. The program's end deletes them before its main
// routine returns, so no media pipeline is still on the sound server while the libraries are
// torn down (there the sound server's client library aborted the program now and then).
void TestScreenSaver::endDeletesWindowsAndPlayers()
{
    start(QStringLiteral("/S"));
    QPointer<frmSSPhoto> show = qobject_cast<frmSSPhoto *>(SSMain::startedWindow());
    QVERIFY(show);
    show->Form_Activate();
    QVERIFY(FireTimer(show, QStringLiteral("Timer1")));
    const QString tune = WriteToneWav(m_fx->path(QStringLiteral("tune.wav")), 2.0);
    QVERIFY(!tune.isEmpty());
    show->MMControl2->setFileName(tune);
    show->MMControl2->setCommand(QStringLiteral("Open"));
    QList<QPointer<QObject>> players;
    for (MediaPlayer *player : show->findChildren<MediaPlayer *>())
        players << player;
    QVERIFY(!players.isEmpty());

    QTest::keyClick(show, Qt::Key_Space);
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    // Closed, and waiting for an event loop that no longer runs.
    QVERIFY(show);
    QVERIFY(!show->isVisible());

    SSMain::deleteWindows();
    QVERIFY(!show);
    for (const QPointer<QObject> &player : players)
        QVERIFY(!player);
}

void TestScreenSaver::screenshots()
{
    frmSSPassword form;
    form.show();
    QTest::keyClicks(Control<QLineEdit>(&form, QStringLiteral("txtNewPswd")), QStringLiteral("abcd"));
    QTest::keyClicks(Control<QLineEdit>(&form, QStringLiteral("txtNewPswd2")), QStringLiteral("abcd"));
    QVERIFY(!SaveScreenshot(&form, QStringLiteral("change_password")).isEmpty());

    start(QStringLiteral("/S"));
    auto *show = qobject_cast<frmSSPhoto *>(SSMain::startedWindow());
    QVERIFY(show);
    show->resize(640, 480);
    show->Form_Activate();
    for (int i = 0; i < 4; ++i)
        FireTimer(show, QStringLiteral("Timer1"));
    frmSSChkPswd prompt(show, show);
    prompt.show();
    prompt.move(show->mapToGlobal(QPoint(100, 150)));
    QImage shot = show->grab().toImage();
    QPainter painter(&shot);
    painter.drawPixmap(100, 150, prompt.grab());
    painter.end();
    const QString path = ScreenshotFolder() + QStringLiteral("/prompt_over_show.png");
    QVERIFY(shot.save(path));
}

QTEST_MAIN(TestScreenSaver)
#include "tst_screensaver.moc"
