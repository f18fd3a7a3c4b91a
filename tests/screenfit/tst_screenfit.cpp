// Every top-level window of the album program, opened over a new user's album as the program
// opens it, fits the screen it opens on: its whole frame (the window manager's title bar and
// borders too) lies on the screen's free area, and where a title bar shows the title, the window
// is wide enough for the whole title. The same test runs on several screens (runs.cmake): the
// headless platform at 1280x800, 1920x1080 and 3840x2160 at twice the scale, and a real X server
// of those sizes with a window manager and without one; on X it keeps a picture of the screen
// with each window.

#include "CurrentItemWrites.h"
#include "StartSteps.h"
#include "FormTesting.h"

#include "contacts/frmAddress.h"
#include "contacts/frmAdrMove.h"
#include "contacts/frmSendMail.h"
#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "runtime/frmMsg.h"
#include "installer/Installation.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/WindowManager.h"
#include "platform/base/Settings.h"
#include "shell/FormMakers.h"
#include "shell/MainFlow.h"
#include "shell/frmAbout.h"
#include "shell/frmMain.h"
#include "show/FrmRecord.h"
#include "show/frmSSPassword.h"
#include "show/frmWave.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// As the window system reports it now (a widget renews its own copy only when it moves).
QMargins frameOf(const QWidget *w)
{
    if (const QWindow *handle = w->windowHandle())
        return handle->frameMargins();
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// What is wrong with the window's place and size on its screen; empty when nothing is.
QString misfit(QWidget *w)
{
    const QScreen *screen = w->screen();
    if (!screen)
        return QStringLiteral("no screen");
    const QRect area = screen->availableGeometry();
    const QRect frame = w->geometry().marginsAdded(frameOf(w));
    QStringList faults;
    // At twice the scale a frame of an odd number of pixels is a half pixel larger in the
    // window's own units, which rounds up.
    const int rounding = screen->devicePixelRatio() > 1 ? 1 : 0;
    if (!area.adjusted(-rounding, -rounding, rounding, rounding).contains(frame)) {
        faults << QStringLiteral("frame %1,%2 %3x%4 is not inside the screen's free area %5,%6 %7x%8")
                      .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                      .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }
    // A title bar shows the title in bold beside the window's icon and its buttons, each about
    // as wide as the bar is high.
    const int bar = frameOf(w).top();
    if (bar > 0 && !w->windowTitle().isEmpty()) {
        QFont bold = w->font();
        bold.setBold(true);
        const int need = QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + 4 * bar;
        if (frame.width() < need)
            faults << QStringLiteral("title \"%1\" needs %2 pixels, the frame has %3")
                          .arg(w->windowTitle()).arg(need).arg(frame.width());
    }
    return faults.join(QStringLiteral("; "));
}

// Waits until the window is on the screen (and, under a window manager, framed), as the user
// sees it, then lets the program's fitting after its show and activation run.
bool settled(QWidget *w)
{
    const bool framed = onX() && WindowManagerPresent();
    const bool up = QTest::qWaitFor([w, framed] { return !w || (w->isVisible() && (!framed || frameOf(w).top() > 0)); },
                                    10000);
    for (int i = 0; i < 5 && w; ++i)
        QCoreApplication::processEvents();
    if (onX()) // the window manager's answer to a move
        QTest::qWait(200);
    return up && w;
}

QString screenName()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    return QStringLiteral("%1-%2x%3%4")
        .arg(onX() ? (WindowManagerPresent() ? QStringLiteral("x11wm") : QStringLiteral("x11nowm")) : QStringLiteral("offscreen"))
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(screen->devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString());
}

// On X, the whole screen with the window on it, frame and all.
void keepScreen(const QString &name)
{
    if (!onX())
        return;
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    shot.save(QDir(ScreenshotFolder()).filePath(QStringLiteral("screenfit-%1-%2.png").arg(screenName(), name)));
}

} // namespace

class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qInfo("screen %s", qPrintable(screenName()));
        // As the programs start.
        InstallCaptionFitting();
        SetSettingsFolder(m_tmp.filePath(QStringLiteral("settings")));
        qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", m_tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("MNEMORA_ALBUM_DIR", m_tmp.filePath(QStringLiteral("album")).toLocal8Bit());
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 2);
        QString installer = qEnvironmentVariable("MNEMORA_INSTALLER");
        if (installer.isEmpty())
            installer = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + QLatin1String(Installation::ProgramName);
        Installation::setProgram(installer);
        RunMain();
        auto *main = qobject_cast<frmMain *>(MainForm.data());
        QVERIFY(main);
        RunFirstActivation(main);
        QVERIFY(AlbumView.DbPhoto);
        FirstRunScan = false;
        // The main window as a new user's first start leaves it: maximised.
        QVERIFY(main->isMaximized());
        QVERIFY(settled(main));
    }

    void cleanupTestCase()
    {
        delete MainForm.data();
        PhotoForm = nullptr;
        PageRows().RsAlbum.reset();
        PageRows().RsPhoto.reset();
        qint16 status = 0;
        QString message;
        CloseDatabases(status, message);
        ModalSeam::reset();
    }

    // The main window as a new user's first start opens it, maximised, fills the screen's free
    // area: a window manager maximises it, and without one the window takes that room itself,
    // so the album page's lines and slider have the room they are laid out for.
    void mainWindowFillsTheScreenAtFirstStart()
    {
        QWidget *main = MainForm.data();
        QVERIFY(main);
        const QRect area = main->screen()->availableGeometry();
        const QRect frame = main->geometry().marginsAdded(frameOf(main));
        keepScreen(QStringLiteral("frmMainFirstStart"));
        QVERIFY2(frame.width() >= area.width() - 2 && frame.height() >= area.height() - 2,
                 qPrintable(QStringLiteral("the main window's frame is %1x%2 on a free area of %3x%4")
                                .arg(frame.width()).arg(frame.height()).arg(area.width()).arg(area.height())));
    }

    void windowFits_data()
    {
        QTest::addColumn<QString>("form");
        for (const char *name : {"frmMain", "frmSSSettings", "frmAddPhoto", "frmAddress", "frmAdrMove", "frmAlbum",
                                 "frmCopyImages", "frmCreateCD", "frmDiary", "frmHelp", "frmPassword", "frmPhotoDetails",
                                 "frmPrint", "frmScanGraphics", "frmSearch", "frmSelect", "frmSendMail", "frmAbout",
                                 "frmMsg", "frmWave", "FrmRecord", "frmSSPassword"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void windowFits()
    {
        QFETCH(QString, form);
        QPointer<QWidget> owner;
        QPointer<QWidget> window;
        if (form == QLatin1String("frmMain")) {
            window = MainForm.data();
        } else if (form == QLatin1String("frmAdrMove")) {
            // Over the address window, as its Folder menu opens it.
            auto *address = new frmAddress(MainForm);
            owner = address;
            address->show();
            QVERIFY(settled(address));
            window = new frmAdrMove(address);
        } else if (form == QLatin1String("frmAbout")) {
            window = new frmAbout(MainForm);
        } else if (form == QLatin1String("frmMsg")) {
            MsgText = QStringLiteral("The album folder could not be prepared.");
            MsgStyle = 1;
            window = new frmMsg(MainForm);
        } else if (form == QLatin1String("frmWave")) {
            window = new frmWave(MainForm);
        } else if (form == QLatin1String("FrmRecord")) {
            window = new FrmRecord(MainForm);
        } else if (form == QLatin1String("frmSSPassword")) {
            window = new frmSSPassword(MainForm);
        } else {
            window = NewForm(form, MainForm);
        }
        QVERIFY(window);
        window->show();
        window->activateWindow();
        QVERIFY2(settled(window), window ? qPrintable(QStringLiteral("visible %1, frame margin %2")
                                                          .arg(window->isVisible())
                                                          .arg(frameOf(window).top()))
                                         : "the window closed");
        const QString fault = misfit(window);
        keepScreen(form);
        if (window != MainForm.data())
            delete window.data();
        delete owner.data();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The address window opens near the main window's lower right corner: over a main window
    // the user left low on the screen (its lower part past the bottom), it still opens whole on
    // the screen.
    void contactsOverALowMainWindow()
    {
        auto *main = qobject_cast<frmMain *>(MainForm.data());
        QVERIFY(main);
        main->showNormal();
        QVERIFY(settled(main));
        const QRect area = main->screen()->availableGeometry();
        main->resize(area.width() * 3 / 4, area.height() * 3 / 4);
        main->move(area.left() + area.width() / 8, area.top() + area.height() / 2);
        QVERIFY(settled(main));
        QVERIFY2(main->frameGeometry().bottom() > area.bottom(), "the main window is not past the screen's bottom");
        QPointer<QWidget> address = new frmAddress(main);
        address->show();
        address->activateWindow();
        QVERIFY(settled(address));
        const QString fault = misfit(address);
        keepScreen(QStringLiteral("frmAddressOverALowMain"));
        delete address.data();
        main->showMaximized();
        QVERIFY(settled(main));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The mail server's login box, as a send over SMTP asks for it: the box the user meets,
    // with a title naming the server.
    void smtpLoginFits()
    {
        QTcpServer server; // it never has to answer: the login is asked for first
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        SetViewCurrent(CurPicPath, QStringLiteral("Samples/Winter2.jpg"));
        auto *mail = qobject_cast<frmSendMail *>(NewForm(QStringLiteral("frmSendMail"), MainForm));
        QVERIFY(mail);
        mail->show();
        QVERIFY(settled(mail));
        mail->findChild<QRadioButton *>(QStringLiteral("optOfficeOutlook"))->setChecked(true);
        mail->findChild<QLineEdit *>(QStringLiteral("txtSmtp"))->setText(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
        mail->findChild<QLineEdit *>(QStringLiteral("txtFrom"))->setText(QStringLiteral("me@home.test"));
        mail->findChild<QComboBox *>(QStringLiteral("cobTo"))->setEditText(QStringLiteral("ann@lee.test"));
        QString fault = QStringLiteral("no login box");
        QString title;
        ModalSeam::setHandler(QStringLiteral("input"), [&](const ModalRequest &, const std::function<int()> &showForReal) {
            QTimer::singleShot(0, [&] {
                QPointer<QWidget> box = QApplication::activeModalWidget();
                if (!box)
                    box = qobject_cast<QInputDialog *>(QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr);
                if (!box)
                    return;
                if (settled(box)) {
                    title = box->windowTitle();
                    fault = misfit(box);
                    keepScreen(QStringLiteral("smtpLogin"));
                }
                if (auto *dialog = qobject_cast<QDialog *>(box.data()))
                    dialog->reject();
            });
            return showForReal();
        });
        mail->SendPhotoMail();
        ModalSeam::setHandler(QStringLiteral("input"), {});
        delete mail;
        QCOMPARE(title, QStringLiteral("Mail server 127.0.0.1"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
