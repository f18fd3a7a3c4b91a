// A window's paint on a busy machine: the main window's tool bar is blended by the window's
// thread alone, a large window's image is in memory before the window's first paint, and the
// pointers the start shows are made ahead.

#include "platform/forms/FocusStyle.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/forms/WindowImage.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QThreadPool>
#include <QToolBar>

#include <memory>

namespace {

int threadsOfThisProgram()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStyleOptionToolBar barOption(const QToolBar *bar, Qt::ToolBarArea area, QStyleOptionToolBar::ToolBarPosition line,
                              const QSize &size)
{
    QStyleOptionToolBar option;
    option.initFrom(bar);
    option.rect = QRect(QPoint(0, 0), size);
    option.state |= QStyle::State_Horizontal;
    option.toolBarArea = area;
    option.positionOfLine = line;
    option.positionWithinLine = QStyleOptionToolBar::OnlyOne;
    return option;
}

QImage drawBar(const QStyle *style, const QStyleOptionToolBar &option, const QToolBar *bar, qreal ratio)
{
    QImage image(option.rect.size() * int(ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    style->drawControl(QStyle::CE_ToolBar, &option, &painter, bar);
    painter.end();
    return image;
}

} // namespace

class TestWindowPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // First: it counts the threads the painting starts, which only the first wide blend does.
    void wideBarIsBlendedByTheWindowsThreadAlone();
    void barLooksAsTheDesktopStyleDrawsIt_data();
    void barLooksAsTheDesktopStyleDrawsIt();
    void windowImageIsInMemoryBeforeTheFirstPaint_data();
    void windowImageIsInMemoryBeforeTheFirstPaint();
    void pointersMadeAheadLeaveNoWindow();

private:
    std::unique_ptr<QMainWindow> m_window;
    QToolBar *m_bar = nullptr;
    std::unique_ptr<QStyle> m_fusion;
};

void TestWindowPaint::initTestCase()
{
    InstallFocusStyle();
    m_fusion.reset(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(m_fusion);
    const auto *program = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(program);
    if (program->baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QSKIP(qPrintable(QStringLiteral("the desktop style here is %1, not Fusion").arg(program->baseStyle()->name())));
    // The style draws its bevelled bar only for a main window's tool bar.
    m_window = std::make_unique<QMainWindow>();
    m_bar = m_window->addToolBar(QStringLiteral("Tools"));
}

void TestWindowPaint::wideBarIsBlendedByTheWindowsThreadAlone()
{
    const QStyleOptionToolBar option = barOption(m_bar, Qt::TopToolBarArea, QStyleOptionToolBar::OnlyOne, QSize(1920, 45));
    const int before = threadsOfThisProgram();
    const QImage ours = drawBar(QApplication::style(), option, m_bar, 1.0);
    QCOMPARE(threadsOfThisProgram(), before);

    // The same bar drawn whole by the style: its lines are blended on threads of Qt's own.
    const QImage whole = drawBar(m_fusion.get(), option, m_bar, 1.0);
    if (threadsOfThisProgram() == before)
        QSKIP("this Qt blends a wide bar's lines without threads: nothing to hold");
    QCOMPARE(ours, whole);
}

void TestWindowPaint::barLooksAsTheDesktopStyleDrawsIt_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("top, only one, main window's width") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::OnlyOne) << 1920 << 1.0;
    QTest::newRow("top, first of two") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::Beginning) << 1280 << 1.0;
    QTest::newRow("top, last of two") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::End) << 1280 << 1.0;
    QTest::newRow("bottom, middle") << int(Qt::BottomToolBarArea) << int(QStyleOptionToolBar::Middle) << 1000 << 1.0;
    QTest::newRow("bottom, last") << int(Qt::BottomToolBarArea) << int(QStyleOptionToolBar::End) << 1000 << 1.0;
    QTest::newRow("bottom, only one") << int(Qt::BottomToolBarArea) << int(QStyleOptionToolBar::OnlyOne) << 777 << 1.0;
    QTest::newRow("just over the piece") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::OnlyOne) << 33 << 1.0;
    QTest::newRow("narrow, drawn whole") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::OnlyOne) << 20 << 1.0;
    QTest::newRow("double pixel ratio") << int(Qt::TopToolBarArea) << int(QStyleOptionToolBar::OnlyOne) << 960 << 2.0;
}

void TestWindowPaint::barLooksAsTheDesktopStyleDrawsIt()
{
    QFETCH(int, area);
    QFETCH(int, line);
    QFETCH(int, width);
    QFETCH(qreal, ratio);
    for (const int height : {24, 45}) {
        const QStyleOptionToolBar option = barOption(m_bar, Qt::ToolBarArea(area),
                                                     QStyleOptionToolBar::ToolBarPosition(line), QSize(width, height));
        const QImage ours = drawBar(QApplication::style(), option, m_bar, ratio);
        const QImage whole = drawBar(m_fusion.get(), option, m_bar, ratio);
        QVERIFY2(ours == whole, qPrintable(QStringLiteral("height %1").arg(height)));
    }
}

void TestWindowPaint::windowImageIsInMemoryBeforeTheFirstPaint_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("a large window") << false;
    // Made at the screen's free size before it is shown, as a maximised window is where no
    // window manager gives it that size.
    QTest::newRow("maximised, at its size") << true;
}

void TestWindowPaint::windowImageIsInMemoryBeforeTheFirstPaint()
{
    QFETCH(bool, maximised);
    QWidget window;
    window.setObjectName(QStringLiteral("large"));
    if (maximised) {
        window.resize(window.screen()->availableSize());
        window.setWindowState(Qt::WindowMaximized);
    } else {
        window.resize(1600, 1000);
    }
    const QSize size = window.size();
    bool painted = false;
    struct PaintSeen : QObject
    {
        bool *seen;
        explicit PaintSeen(bool *s) : seen(s) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } paintSeen(&painted);
    window.installEventFilter(&paintSeen);

    PrepareWindowImage(&window);
    window.show();
    // The worker has brought the memory in; the window's thread has not painted yet (its paint
    // comes with the event loop's next turn).
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QVERIFY(!painted);
    const WindowImagePages pages = WindowImageResidence(&window);
    QVERIFY(pages.total >= size.width() * size.height() * 4 / 4096 - 1);
    QCOMPARE(pages.resident, pages.total);

    // The paint that follows draws the window as ever.
    QTRY_VERIFY(painted);
    QCOMPARE(window.grab().toImage().pixelColor(window.width() / 2, window.height() / 2),
             window.palette().color(QPalette::Window));
}

void TestWindowPaint::pointersMadeAheadLeaveNoWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the pointers are made ahead on X only");
    const QWindowList before = QGuiApplication::allWindows();
    PreparePointerShapes();
    QCOMPARE(QGuiApplication::allWindows(), before);

    // The busy pointer still shows over a window of the program, and goes again.
    QWidget window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SetScreenBusy(true);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetScreenBusy(false);
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(TestWindowPaint)
#include "tst_windowpaint.moc"
