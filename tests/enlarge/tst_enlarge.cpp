// The enlarge window: its place and size by FormMode, how it shows the file handed over in
// CurPicPath, its resizes, keys and clicks, what its unload leaves behind, and how the other
// windows reach it by its form name.

#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "ThreadClock.h"
#include "ViewLoads.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Units.h"
#include "platform/forms/WindowManager.h"
#include "shell/FormMakers.h"
#include "tree/frmDropMenu.h"
#include "viewer/frmEnlarge.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

class TestEnlarge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placeAndFit_data();
    void placeAndFit();
    void resizeShowsAgain_data();
    void resizeShowsAgain();
    void keysAndClicks_data();
    void keysAndClicks();
    void closesWithoutWindowManager_data();
    void closesWithoutWindowManager();
    void playerClicks();
    void fullScreenPlaysTheMovie();
    void turnedMovieStandsUpright_data();
    void turnedMovieStandsUpright();
    void unload_data();
    void unload();
    void plainPath();
    void reachedByName();
    void screenshots();

private:
    // A landscape picture of w x h pixels at Pics/<name> that looks like a photo.
    void writePhoto(const QString &name, int w, int h);
    QAction *zoom100() const { return DropMenu()->item(QStringLiteral("Video_ZoomX"), 0); }
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    std::unique_ptr<AlbumFixture> m_fx;
};

void TestEnlarge::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    m_fx = std::make_unique<AlbumFixture>(false);
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    writePhoto(QStringLiteral("big.jpg"), 1600, 1200);
    AlbumView.Pos.VwFitting = 1;
    SetTicked(zoom100(), false);
}

void TestEnlarge::cleanup()
{
    m_fx.reset();
    SetTicked(zoom100(), false);
    ResetGlobals();
    ModalSeam::reset();
}

void TestEnlarge::writePhoto(const QString &name, int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(40, 90, 190));
    sky.setColorAt(1, QColor(200, 225, 255));
    painter.fillRect(0, 0, w, int(h * 0.6), sky);
    painter.fillRect(0, int(h * 0.6), w, h - int(h * 0.6), QColor(225, 195, 135));
    painter.setBrush(QColor(255, 205, 0));
    painter.drawEllipse(QPointF(w * 0.7, h * 0.25), h * 0.1, h * 0.1);
    painter.end();
    QDir().mkpath(m_fx->path(QStringLiteral("Pics")));
    QVERIFY(picture.save(m_fx->path(QStringLiteral("Pics/") + name), "JPG", 90));
}

// ---- place, size and fitting by FormMode ----------------------------------------------------

void TestEnlarge::placeAndFit_data()
{
    QTest::addColumn<int>("formMode");
    QTest::addColumn<int>("fitting"); // VwFitting
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<int>("displayMode"); // of ImageMan1: 1 fitted, 0 actual size

    QTest::newRow("window, fitting on") << 0 << 1 << false << 1;
    QTest::newRow("window, actual size chosen") << 0 << 0 << false << 0;
    QTest::newRow("mail preview") << 1 << 1 << false << 0;
    QTest::newRow("mode left by another window") << 7 << 1 << false << 0;
    QTest::newRow("full screen") << 2 << 1 << true << 0;
}

void TestEnlarge::placeAndFit()
{
    QFETCH(int, formMode);
    QFETCH(int, fitting);
    QFETCH(bool, fullScreen);
    QFETCH(int, displayMode);
    FormMode = qint16(formMode);
    AlbumView.Pos.VwFitting = qint16(fitting);
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
    auto form = std::make_unique<frmEnlarge>();
    QVERIFY(DialogOpen);
    QCOMPARE(form->windowTitle(), QStringLiteral("Image Enlarge Pics/big.jpg"));
    QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
    auto *image = Control<ImageView>(form.get(), QStringLiteral("ImageMan1"));
    // The picture's header is read on a worker: the window places the picture once it is read.
    QVERIFY(waitLoadSettled(*image));
    QVERIFY(image->isVisibleTo(form.get()));
    QCOMPARE(image->fileName(), m_fx->path(QStringLiteral("Pics/big.jpg")));
    QCOMPARE(image->displayMode(), displayMode);
    QCOMPARE(form->resizeCount(), 1);
    const QRect area = screen();
    if (fullScreen) {
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form->pos(), area.topLeft());
        QCOMPARE(form->width(), twipsToPixels(pixelsToTwips(area.width()) + 200));
        QCOMPARE(form->height(), twipsToPixels(pixelsToTwips(area.height()) + 200));
        QVERIFY(!Control<QFrame>(form.get(), QStringLiteral("Shape1"))->isVisibleTo(form.get()));
    } else {
        QVERIFY(qAbs(form->width() - area.width() * 0.7) <= 1);
        QVERIFY(qAbs(form->height() - area.height() * 0.7) <= 1);
        QVERIFY(qAbs(form->geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(form->geometry().center().y() - area.center().y()) <= 1);
    }
    if (displayMode == 1) {
        // Fitted: the whole picture inside the window, its ratio kept.
        QVERIFY(image->width() < form->width() && image->height() < form->height());
        QVERIFY(qAbs(double(image->width()) / image->height() - 4.0 / 3.0) < 0.02);
    }
}

// ---- resizes --------------------------------------------------------------------------------

void TestEnlarge::resizeShowsAgain_data()
{
    QTest::addColumn<int>("formMode");
    QTest::addColumn<bool>("shownAgain");
    QTest::newRow("window") << 0 << true;
    QTest::newRow("full screen") << 2 << false;
}

void TestEnlarge::resizeShowsAgain()
{
    QFETCH(int, formMode);
    QFETCH(bool, shownAgain);
    FormMode = qint16(formMode);
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
    auto form = std::make_unique<frmEnlarge>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->resizeCount(), 1);
    auto *image = Control<ImageView>(form.get(), QStringLiteral("ImageMan1"));
    QVERIFY(waitLoadSettled(*image));
    const QSize before = image->size();
    // Every showing takes the tick of "&100%" off: a tick still on tells no showing ran.
    SetTicked(zoom100(), true);
    if (formMode == 2) {
        // Back to the screen's size: the second counted resize of full screen.
        form->resize(screen().size());
        QCOMPARE(form->resizeCount(), 2);
    } else {
        form->resize(400, 300);
    }
    QVERIFY(waitLoadSettled(*image));
    QCOMPARE(IsTicked(zoom100()), !shownAgain);
    if (shownAgain) {
        QVERIFY(image->width() < before.width());
        QVERIFY(image->width() <= 400 && image->height() <= 300);
    } else {
        QCOMPARE(image->size(), before);
    }
    QCOMPARE(Control<QFrame>(form.get(), QStringLiteral("Shape1"))->width(),
             twipsToPixels(pixelsToTwips(form->width()) - 40));
}

// ---- keys and clicks ------------------------------------------------------------------------

void TestEnlarge::keysAndClicks_data()
{
    QTest::addColumn<int>("formMode");
    QTest::addColumn<QString>("action"); // "key a", "key F5", "key Alt+F4", "click"
    QTest::addColumn<QString>("outcome"); // "stays", "timer" (closes half a second on), "closes"

    QTest::newRow("full screen, character key") << 2 << "key a" << "timer";
    QTest::newRow("full screen, Esc") << 2 << "key Esc" << "timer";
    QTest::newRow("full screen, function key") << 2 << "key F5" << "stays";
    QTest::newRow("full screen, arrow") << 2 << "key Left" << "stays";
    QTest::newRow("full screen, click") << 2 << "click" << "timer";
    QTest::newRow("full screen, Alt+F4") << 2 << "key Alt+F4" << "closes";
    QTest::newRow("window, character key") << 0 << "key a" << "stays";
    QTest::newRow("window, Esc") << 0 << "key Esc" << "closes";
    QTest::newRow("window, Alt+F4") << 0 << "key Alt+F4" << "closes";
    QTest::newRow("window, click") << 0 << "click" << "stays";
    QTest::newRow("mail preview, Esc") << 1 << "key Esc" << "closes";
}

void TestEnlarge::keysAndClicks()
{
    QFETCH(int, formMode);
    QFETCH(QString, action);
    QFETCH(QString, outcome);
    FormMode = qint16(formMode);
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
    QPointer<frmEnlarge> form = new frmEnlarge;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const Qt::Key key = action == QLatin1String("key a")        ? Qt::Key_A
                        : action == QLatin1String("key Esc")    ? Qt::Key_Escape
                        : action == QLatin1String("key F5")     ? Qt::Key_F5
                        : action == QLatin1String("key Alt+F4") ? Qt::Key_F4
                                                                : Qt::Key_Left;
    if (action == QLatin1String("click"))
        QTest::mouseClick(form, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    else
        QTest::keyClick(form, key, key == Qt::Key_F4 ? Qt::AltModifier : Qt::NoModifier);
    auto *timer = Control<FormTimer>(form.data(), QStringLiteral("Timer1"));
    QCOMPARE(timer->interval(), 500);
    QCOMPARE(timer->isEnabled(), outcome == QLatin1String("timer"));
    // Only the closing keys close at once; the others leave the window up until the timer's tick.
    QCOMPARE(form->isVisible(), outcome != QLatin1String("closes"));
    if (outcome == QLatin1String("timer")) {
        QVERIFY(FireTimer(form, QStringLiteral("Timer1")));
        QVERIFY(!timer->isEnabled());
        QVERIFY(!form->isVisible());
    }
    delete form.data();
}

// Without a window manager the window modes have no close box: the window shows a close button
// of its own, and Esc closes the window from the picture too. On a real X server without a
// window manager (the virtual-server run) the keys and the click come through the server.
void TestEnlarge::closesWithoutWindowManager_data()
{
    QTest::addColumn<QString>("how"); // "Esc", "Alt+F4", "Close"

    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Alt+F4") << "Alt+F4";
    QTest::newRow("the close button") << "Close";
}

void TestEnlarge::closesWithoutWindowManager()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, how);
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (x11) {
        if (xdotool.isEmpty())
            QSKIP("needs xdotool to press the keys through the X server");
        // The run's own virtual server has no window manager, and the window must find that out.
        QVERIFY(!WindowManagerPresent());
    } else {
        SetWindowManagerPresentForTest(false);
    }
    const auto forgetManager = qScopeGuard([] { SetWindowManagerPresentForTest(std::nullopt); });

    QWidget owner;
    owner.setObjectName(QStringLiteral("frmOwner"));
    owner.resize(500, 400);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    FormMode = 0;
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
    bool driven = false;
    bool closeShown = false;
    bool keysCame = false;
    ModalSeam::setHandler(QStringLiteral("frmEnlarge"), [&](const ModalRequest &request, const std::function<int()> &show) {
        auto *form = qobject_cast<frmEnlarge *>(request.form.data());
        QTimer::singleShot(0, form, [&, form] {
            // Wait for the window to be up and to have the keys, as a person would.
            if (!QTest::qWaitForWindowExposed(form, 5000))
                return;
            (void)QTest::qWaitFor([form] { return QGuiApplication::focusWindow() == form->windowHandle(); }, 5000);
            keysCame = QGuiApplication::focusWindow() == form->windowHandle();
            auto *close = Control<QPushButton>(form, QStringLiteral("cmdClose"));
            closeShown = close->isVisible() && form->rect().contains(close->geometry());
            if (!closeShown)
                return;
            driven = true;
            if (!x11) {
                if (how == QLatin1String("Close"))
                    QTest::mouseClick(close, Qt::LeftButton);
                else if (how == QLatin1String("Esc"))
                    QTest::keyClick(Control<ImageView>(form, QStringLiteral("ImageMan1")), Qt::Key_Escape);
                else
                    QTest::keyClick(form, Qt::Key_F4, Qt::AltModifier);
                return;
            }
            if (how == QLatin1String("Close")) {
                const QPoint middle = close->mapToGlobal(close->rect().center());
                QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(middle.x()),
                                            QString::number(middle.y()), QStringLiteral("click"), QStringLiteral("1")});
            } else {
                QProcess::execute(xdotool, {QStringLiteral("key"), how == QLatin1String("Esc") ? QStringLiteral("Escape")
                                                                                               : QStringLiteral("alt+F4")});
            }
        });
        return show();
    });
    // Whatever happens, the window does not stay up for good.
    QTimer::singleShot(10000, &owner, [] {
        if (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            open->reject();
    });
    OwnTimer clock;
    ShowEnlargeModal(&owner);
    QVERIFY(closeShown);
    QVERIFY(driven);
    // The window has the keys of its own accord; without a window manager nothing gives them.
    QVERIFY(keysCame);
    QVERIFY2(clock.elapsed() < 9000, "the window did not close");
    // The window left nothing behind: the page's state is as after a close box.
    QVERIFY(!DialogOpen);
    QVERIFY(CurPicPath->isEmpty());
}

void TestEnlarge::playerClicks()
{
    QString error;
    if (!MakeTestMovie(m_fx->path(QStringLiteral("Pics/clip.avi")), false, error, 3))
        QSKIP(qPrintable(error));
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@clip.avi"));
    AlbumView.LastVideoPos = 0;
    QPointer<frmEnlarge> form = new frmEnlarge;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *player = Control<MediaView>(form.data(), QStringLiteral("MP1"));
    QVERIFY(player->isVisibleTo(form));
    QCOMPARE(player->PlayState(), 2);
    // Any button but the right one pauses a playing player and starts it otherwise.
    emit player->Click(1);
    QCOMPARE(player->PlayState(), 1);
    emit player->Click(2);
    QCOMPARE(player->PlayState(), 1);
    emit player->Click(1);
    QCOMPARE(player->PlayState(), 2);
    // A double-click is its two clicks, and nothing more.
    emit player->Click(1);
    emit player->DblClick(1);
    emit player->Click(1);
    QCOMPARE(player->PlayState(), 2);
    QVERIFY(!Control<FormTimer>(form.data(), QStringLiteral("Timer1"))->isEnabled());
    player->Pause();
    player->setCurrentPosition(1.5);
    // The window resized in the plain mode notes where the movie is, to go on there.
    form->resize(500, 380);
    QVERIFY(qAbs(form->enlargeStartPos() - 1.5f) < 0.3f);
    QVERIFY(player->currentPosition() > 1.0);
    player->Pause();
    player->setCurrentPosition(2.0);
    delete form.data();
    // The opener resumes the movie where the window stopped it.
    QVERIFY(qAbs(AlbumView.LastVideoPos - 2.0f) < 0.3f);

    // In full screen a click on the player is a key: the window closes.
    FormMode = 2;
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@clip.avi"));
    form = new frmEnlarge;
    player = Control<MediaView>(form.data(), QStringLiteral("MP1"));
    emit player->Click(1);
    QVERIFY(Control<FormTimer>(form.data(), QStringLiteral("Timer1"))->isEnabled());
    delete form.data();
}

// Zoom > Full Screen on a movie: shown and resized to the screen, the movie plays on.
void TestEnlarge::fullScreenPlaysTheMovie()
{
    QString error;
    if (!MakeTestMovie(m_fx->path(QStringLiteral("Pics/clip.avi")), false, error, 3))
        QSKIP(qPrintable(error));
    FormMode = 2;
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@clip.avi"));
    QPointer<frmEnlarge> form = new frmEnlarge;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *player = Control<MediaView>(form.data(), QStringLiteral("MP1"));
    QVERIFY(player->isVisibleTo(form));
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    QCOMPARE(player->PlayState(), 2);
    QTRY_VERIFY2_WITH_TIMEOUT(player->currentPosition() > 1.0,
                              qPrintable(QStringLiteral("stalled at %1 s").arg(player->currentPosition())), 10000);
    delete form.data();
}

void TestEnlarge::turnedMovieStandsUpright_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<bool>("hevc");

    // Every turn a phone writes, in both of its containers: H.264 in MP4 and HEVC in QuickTime.
    for (int degrees : {0, 90, 180, 270}) {
        QTest::addRow("H.264 mp4, turned %d", degrees) << degrees << false;
        QTest::addRow("HEVC mov, turned %d", degrees) << degrees << true;
    }
}

// A movie whose display matrix turns it (a phone's portrait movie) stands upright in the
// window, its frames of the upright shape.
void TestEnlarge::turnedMovieStandsUpright()
{
    QFETCH(int, degrees);
    QFETCH(bool, hevc);
    QString error;
    const QString name = QStringLiteral("turned.%1").arg(hevc ? "mov" : "mp4");
    if (!MakeTurnedMovie(m_fx->path(QStringLiteral("Pics/") + name), degrees, hevc, error))
        QSKIP(qPrintable(error));
    FormMode = 0;
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@") + name);
    QPointer<frmEnlarge> form = new frmEnlarge;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *player = Control<MediaView>(form.data(), QStringLiteral("MP1"));
    QVERIFY(player->isVisibleTo(form));
    QTRY_VERIFY_WITH_TIMEOUT(!player->lastFrame().isNull() || player->failed(), 20000);
    QVERIFY2(!player->failed(), qPrintable(player->errorText()));
    const bool portrait = degrees % 180 != 0;
    QCOMPARE(QSize(player->imageSourceWidth(), player->imageSourceHeight()), portrait ? QSize(180, 320) : QSize(320, 180));
    const QImage frame = player->lastFrame();
    QVERIFY2(portrait == (frame.height() > frame.width()), qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QString seen;
    QVERIFY2(BarsStandTurned(frame, degrees, &seen), qPrintable(seen));
    delete form.data();
}

// ---- unload ----------------------------------------------------------------------------------

void TestEnlarge::unload_data()
{
    QTest::addColumn<int>("formMode");
    QTest::addColumn<QString>("picPath");
    QTest::addColumn<bool>("openBefore"); // DialogOpen when the window opens (over another dialog)
    QTest::addColumn<bool>("tickBefore"); // "&100%" ticked when the window opens
    QTest::addColumn<bool>("tickAfter");
    QTest::addColumn<bool>("cleared"); // FormMode 0, CurPicPath empty

    QTest::newRow("tick put back") << 0 << "Pics/@@@@big.jpg" << false << true << true << true;
    QTest::newRow("no tick before") << 0 << "Pics/@@@@big.jpg" << false << false << false << true;
    // Nothing was shown, so the tick was never taken off: the user's zoom stays.
    QTest::newRow("empty window keeps the zoom") << 0 << "" << false << true << true << true;
    QTest::newRow("blank path keeps the zoom") << 0 << "   " << false << true << true << true;
    // Opened from the explorer's preview: the explorer is still open after it.
    QTest::newRow("over an open dialog") << 0 << "Pics/@@@@big.jpg" << true << true << true << true;
    // The replace item leaves FormMode 4 behind: the window keeps the mode, the path and the
    // tick, but the dialog flag goes back, or the camera watch would stay idle for good.
    QTest::newRow("mode 4 keeps its values") << 4 << "Pics/@@@@big.jpg" << false << true << false << false;
    QTest::newRow("mode 4 over an open dialog") << 4 << "Pics/@@@@big.jpg" << true << true << false << false;
}

void TestEnlarge::unload()
{
    QFETCH(int, formMode);
    QFETCH(QString, picPath);
    QFETCH(bool, openBefore);
    QFETCH(bool, tickBefore);
    QFETCH(bool, tickAfter);
    QFETCH(bool, cleared);
    FormMode = qint16(formMode);
    SetViewCurrent(CurPicPath, picPath);
    DialogOpen = openBefore;
    SetTicked(zoom100(), tickBefore);
    auto form = std::make_unique<frmEnlarge>();
    QVERIFY(DialogOpen);
    if (picPath.trimmed().isEmpty()) {
        QCOMPARE(form->windowTitle(), QStringLiteral("Enlarge Photo/Movie"));
        QVERIFY(!Control<ImageView>(form.get(), QStringLiteral("ImageMan1"))->isVisibleTo(form.get()));
    } else {
        QVERIFY(!IsTicked(zoom100()));
    }
    form.reset();
    QCOMPARE(IsTicked(zoom100()), tickAfter);
    QCOMPARE(DialogOpen, openBefore);
    QCOMPARE(CurPicPath->isEmpty(), cleared);
    QCOMPARE(FormMode, qint16(cleared ? 0 : formMode));
}

void TestEnlarge::plainPath()
{
    // A whole path without the separator: that file, with no folder of its own.
    const QString path = m_fx->path(QStringLiteral("Pics/big.jpg"));
    SetViewCurrent(CurPicPath, path);
    auto form = std::make_unique<frmEnlarge>();
    QCOMPARE(Control<ImageView>(form.get(), QStringLiteral("ImageMan1"))->fileName(), path);
    QCOMPARE(form->windowTitle(), QStringLiteral("Image Enlarge ") + path);
}

// ---- reached by name ----------------------------------------------------------------------------

void TestEnlarge::reachedByName()
{
    InstallEnlargeWindow();
    SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
    FormMode = 2;
    QStringList seen;
    ModalSeam::setHandler(QStringLiteral("frmEnlarge"), [&](const ModalRequest &request, const std::function<int()> &) {
        auto *form = qobject_cast<frmEnlarge *>(request.form.data());
        seen << QStringLiteral("%1 %2 %3").arg(request.kind).arg(form ? 1 : 0).arg(DialogOpen ? 1 : 0);
        return 0;
    });
    WindowHooks::showForm(QStringLiteral("frmEnlarge"), nullptr);
    QCOMPARE(seen, QStringList{QStringLiteral("frmEnlarge 1 1")});
    QVERIFY(CurPicPath->isEmpty());
    QCOMPARE(FormMode, qint16(0));
    QVERIFY(!DialogOpen);
    // Other names still reach the windows they did.
    ModalSeam::setAutoAnswer(true, 1);
    QCOMPARE(WindowHooks::showForm(QStringLiteral("frmAlbum"), nullptr), 1);
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmAlbum")).size(), 1);
    WindowHooks::restoreDefaults();

    // The album program's form makers make the real window by its name.
    RegisterEnlargeForms(&RegisterFormMaker);
    std::unique_ptr<QWidget> made(NewForm(QStringLiteral("frmEnlarge"), nullptr));
    QVERIFY(qobject_cast<frmEnlarge *>(made.get()));
    made.reset();
    RegisterFormMaker(QStringLiteral("frmEnlarge"), {});
}

// ---- screenshots ----------------------------------------------------------------------------------

void TestEnlarge::screenshots()
{
    for (int mode : {0, 2}) {
        FormMode = qint16(mode);
        SetViewCurrent(CurPicPath, QStringLiteral("Pics/@@@@big.jpg"));
        auto form = std::make_unique<frmEnlarge>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *image = Control<ImageView>(form.get(), QStringLiteral("ImageMan1"));
        QTRY_VERIFY(!image->decodePending());
        if (mode == 2) {
            QVERIFY(!SaveScreenshot(form.get(), QStringLiteral("enlarge_full_screen")).isEmpty());
            continue;
        }
        // The headless screen draws no window frames: the caption goes on a strip of its own.
        const QPixmap inside = form->grab();
        QPixmap framed(inside.width(), inside.height() + 26);
        framed.fill(QColor(60, 60, 70));
        QPainter painter(&framed);
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 0, framed.width() - 16, 26), Qt::AlignVCenter, form->windowTitle());
        painter.drawPixmap(0, 26, inside);
        painter.end();
        QVERIFY(framed.save(ScreenshotFolder() + QStringLiteral("/enlarge_window.png")));
    }
}

QTEST_MAIN(TestEnlarge)
#include "tst_enlarge.moc"
