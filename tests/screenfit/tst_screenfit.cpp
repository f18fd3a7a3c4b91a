// Every top-level window of the album program, opened over a new user's album as the program
// opens it, fits the screen it opens on: its whole frame (the window manager's title bar and
// borders too) lies on the screen's free area, where a title bar shows the title the window is
// wide enough for the whole title, and every control is whole in its window and apart from the
// others. The windows are those every walk over the program's windows takes (ProgramWindows.h).
// The same test runs on several screens (runs.cmake): the headless platform at 1280x800,
// 1920x1080, 1920x1080 and 3840x2160 at twice the scale, and a real X server of those sizes with
// a window manager and without one; on X it keeps a picture of the screen with each window.

#include "CurrentItemWrites.h"
#include "StartSteps.h"
#include "FormTesting.h"
#include "ProgramWindows.h"

#include "contacts/frmAddress.h"
#include "contacts/frmAdrMove.h"
#include "contacts/frmSendMail.h"
#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "installer/Installation.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/WindowManager.h"
#include "platform/base/Settings.h"
#include "shell/FormMakers.h"
#include "shell/MainFlow.h"
#include "shell/frmMain.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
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

QString controlName(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A drawn shape (a line or a box around other controls) covers nothing.
bool drawnShape(const QWidget *w)
{
    return w->metaObject() == &QFrame::staticMetaObject && w->findChildren<QWidget *>().isEmpty();
}

// Whether area (in label's container) touches a word of label's one-line text: a form may set a
// small control into a run of blanks of a caption ("Click box      to link").
bool touchesWords(const QLabel *label, const QRect &area)
{
    if (!label->pixmap().isNull() || label->wordWrap())
        return true;
    const QString text = label->text();
    const QFontMetrics metrics(label->font());
    const QRect inside = label->contentsRect();
    int start = inside.left();
    if (label->alignment() & Qt::AlignRight)
        start = inside.right() - metrics.horizontalAdvance(text);
    else if (label->alignment() & Qt::AlignHCenter)
        start = inside.left() + (inside.width() - metrics.horizontalAdvance(text)) / 2;
    const QRect local = area.translated(-label->pos());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const int left = start + metrics.horizontalAdvance(text.left(i));
        const int right = start + metrics.horizontalAdvance(text.left(end));
        if (local.left() < right && local.right() >= left)
            return true;
        i = end;
    }
    return false;
}

// The controls of window that their container cuts or that cover each other, as "name: how";
// empty when every control is whole and apart. A control is cut when it reaches past its
// container's edge (the window's own edge for the window's controls: a window kept to the screen
// by being made smaller than its form cuts its lower controls); what a scrolling area holds is
// reached by its scroll bars. Two controls side by side in one container cover each other when
// they share more than a sliver (a drawn shape covers nothing, and a control set into the blanks
// of a caption covers none of its words).
QStringList controlFaults(QWidget *window)
{
    QStringList faults;
    QSet<QWidget *> containers{window};
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        QWidget *container = w->parentWidget();
        containers.insert(container);
        if (qobject_cast<QAbstractScrollArea *>(container->parentWidget()))
            continue;
        if (!container->rect().contains(w->geometry())) {
            faults << QStringLiteral("%1: %2,%3 %4x%5 reaches past %6 (%7x%8)")
                          .arg(controlName(w)).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                          .arg(controlName(container)).arg(container->width()).arg(container->height());
        }
    }
    for (QWidget *container : std::as_const(containers)) {
        QList<QWidget *> controls;
        for (QObject *child : container->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && !w->isWindow() && w->isVisibleTo(window) && !drawnShape(w))
                controls << w;
        }
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                const QRect shared = controls[i]->geometry() & controls[j]->geometry();
                if (shared.width() <= 2 || shared.height() <= 2)
                    continue;
                const auto *first = qobject_cast<QLabel *>(controls[i]);
                const auto *second = qobject_cast<QLabel *>(controls[j]);
                if ((first && !touchesWords(first, shared)) || (second && !touchesWords(second, shared)))
                    continue;
                faults << QStringLiteral("%1 and %2 cover each other (%3x%4)")
                              .arg(controlName(controls[i]), controlName(controls[j]))
                              .arg(shared.width()).arg(shared.height());
            }
        }
    }
    return faults;
}

// The controls of window in a scrolling area that, once the keys give them the focus, are not
// whole in sight: the area scrolls each one into view.
QStringList outOfSightWhenFocused(QWidget *window)
{
    QStringList faults;
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        if (area->window() != window || !area->isVisibleTo(window) || qobject_cast<QAbstractItemView *>(area)
            || qobject_cast<QTextEdit *>(area))
            continue;
        for (QWidget *w : area->viewport()->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)
                || w->focusProxy())
                continue;
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            const QRect seen(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            if (!area->viewport()->rect().contains(seen))
                faults << QStringLiteral("%1: at %2,%3 %4x%5 with the focus, out of the area's sight (%6x%7)")
                              .arg(controlName(w)).arg(seen.x()).arg(seen.y()).arg(seen.width())
                              .arg(seen.height()).arg(area->viewport()->width()).arg(area->viewport()->height());
        }
    }
    return faults;
}

// Waits until the window is on the screen (and, under a window manager, framed), as the user
// sees it, then lets the program's fitting after its show and activation run.
bool settled(QWidget *w)
{
    // A full-screen or frameless window gets no frame.
    const bool framed = onX() && WindowManagerPresent() && !(w->windowFlags() & Qt::FramelessWindowHint)
                        && !w->isFullScreen();
    const bool up = QTest::qWaitFor([w, framed] { return !w || (w->isVisible() && (!framed || frameOf(w).top() > 0)); },
                                    10000);
    for (int i = 0; i < 5 && w; ++i)
        QCoreApplication::processEvents();
    // On a real X server a window manager may answer a move or not at all, so no event tells that
    // it is done: the window is given a moment for it. The headless run has no such answer.
    if (onX())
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
        const QStringList names = ProgramWindowNames() << QStringLiteral("frmAdrMove");
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }

    // Each window, as it opens on this screen: its frame on the screen, its title whole, and
    // every control whole and apart from the others.
    void windowFits()
    {
        QFETCH(QString, form);
        QPointer<QWidget> owner;
        QPointer<QWidget> window;
        bool own = true;
        if (form == QLatin1String("frmAdrMove")) {
            // Over the address window, as its Folder menu opens it.
            auto *address = new frmAddress(MainForm);
            owner = address;
            address->show();
            QVERIFY(settled(address));
            window = new frmAdrMove(address);
        } else {
            if (form == QLatin1String("frmMsg")) {
                MsgText = QStringLiteral("The album folder could not be prepared.");
                MsgStyle = 1;
            }
            window = MakeProgramWindow(form, own);
        }
        QVERIFY(window);
        if (!window->isWindow())
            QSKIP("a part of the main window: its controls are looked at with the main window's");
        if (form == QLatin1String("frmDropMenu"))
            QSKIP("the popup menus' window is never shown: its menus open by themselves");
        window->show();
        window->activateWindow();
        QVERIFY2(settled(window), window ? qPrintable(QStringLiteral("visible %1, frame margin %2")
                                                          .arg(window->isVisible())
                                                          .arg(frameOf(window).top()))
                                         : "the window closed");
        QStringList faults = controlFaults(window) + outOfSightWhenFocused(window);
        const QString fault = misfit(window);
        if (!fault.isEmpty())
            faults.prepend(fault);
        keepScreen(form);
        if (own)
            delete window.data();
        delete owner.data();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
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
