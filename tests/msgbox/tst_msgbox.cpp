// The program's message box through the modal seam and for real (driven by key events and
// clicks), its placement, and the small dialog routines around it.

#include "FormTesting.h"
#include "HostileNames.h"
#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/frmMsg.h"
#include "platform/forms/CommonDialog.h"
#include "platform/forms/FocusReturn.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/WindowManager.h"
#include "platform/devices/OutsidePrograms.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// The window the X server gives the keys to, as a number (0 when xdotool does not answer).
qulonglong keysAtX(const QString &xdotool)
{
    QProcess ask;
    ask.start(xdotool, {QStringLiteral("getwindowfocus")});
    if (!ask.waitForFinished(5000))
        return 0;
    return QString::fromLatin1(ask.readAllStandardOutput()).trimmed().toULongLong();
}

// What a step saw of the box it ran on.
struct Seen
{
    QString caption;
    QString text;
    bool cmd1Visible = false;
    QString cmd1;
    QString cmd2;
    bool dialogOpen = false;
    bool closeBox = true;
    QPoint pos;
    QSize size;
    QSize frameSize; // with the title bar and borders
};

Seen look(frmMsg *box)
{
    Seen s;
    s.caption = box->windowTitle();
    s.text = box->findChild<QPlainTextEdit *>(QStringLiteral("lblMsg"))->toPlainText();
    auto *cmd1 = box->findChild<QPushButton *>(QStringLiteral("cmd1"));
    auto *cmd2 = box->findChild<QPushButton *>(QStringLiteral("cmd2"));
    s.cmd1Visible = cmd1->isVisible();
    s.cmd1 = cmd1->text();
    s.cmd2 = cmd2->text();
    s.dialogOpen = DialogOpen;
    s.closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
    s.pos = box->pos();
    s.size = box->size();
    s.frameSize = box->frameGeometry().size();
    return s;
}

QPushButton *button(frmMsg *box, const char *name)
{
    return box->findChild<QPushButton *>(QLatin1String(name));
}

// Runs steps, one per tick, on whichever message box is the active modal window, as a person
// would act on what is in front of them. Left-over boxes are closed so no test can hang.
class BoxDriver : public QObject
{
public:
    using Step = std::function<void(frmMsg *)>;

    explicit BoxDriver(QList<Step> steps) : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxDriver::tick);
        m_timer.start(10);
    }
    bool done() const { return m_steps.isEmpty(); }

private:
    void tick()
    {
        auto *box = qobject_cast<frmMsg *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!m_steps.isEmpty()) {
            m_idle = 0;
            const Step step = m_steps.takeFirst();
            step(box);
        } else if (++m_idle > 300) {
            button(box, "cmd2")->click();
        }
    }

    QList<Step> m_steps;
    QTimer m_timer;
    int m_idle = 0;
};

// Counts the key presses that reach a window, to know that a key sent through the X server
// has arrived.
class KeysSeen : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++count;
        return false;
    }
};

void pressEnter(frmMsg *box)
{
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void seamStyles_data();
    void seamStyles();

    void realBoxStyles_data();
    void realBoxStyles();
    void escapeAndCloseLeaveTheBoxOpen_data();
    void escapeAndCloseLeaveTheBoxOpen();
    void escapeAnswersAMessage_data();
    void escapeAnswersAMessage();
    void boxIsADialogWindow();
    void longTextShowsWhole_data();
    void longTextShowsWhole();
    void namesShowAsTheyStand_data();
    void namesShowAsTheyStand();
    void enterPressesSecondButtonWherever_data();
    void enterPressesSecondButtonWherever();
    void answerBelongsToItsOwnBox();
    void ownerClosedWhileWaiting();
    void keysComeBackAfterTheBox();
    void keysStayWithAnotherProgram();
    void keysComeBackAfterABoxAndItsDialog();
    void firstWindowTakesTheKeys();

    void placement_data();
    void placement();
    void ownerAtScreenLeftEdge();
    void screenshots();

    void askSearchOff_data();
    void askSearchOff();

    void selectComboItem_data();
    void selectComboItem();
    void findComboItem_data();
    void findComboItem();

    void explorerOpen();
    void windowTitleOpen();
};

void TestMsgBox::init()
{
    ModalSeam::reset();
    MsgAnswer = 0;
    MsgOwner = nullptr;
    DialogOpen = false;
    TwipsPerPixel = 15;
}

void TestMsgBox::seamStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("given");       // the queued answer
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("msgAnswer");   // MsgAnswer before the call is 9
    QTest::newRow("Yes/No, Yes") << 4 << 1 << "Confirmation" << 1;
    QTest::newRow("Yes/No, No") << 4 << 2 << "Confirmation" << 2;
    QTest::newRow("OK leaves the earlier answer") << 1 << 1 << "Message" << 9;
    QTest::newRow("style 6 records no answer") << 6 << 2 << "Message" << 9;
}

void TestMsgBox::seamStyles()
{
    QFETCH(int, style);
    QFETCH(int, given);
    QFETCH(QString, caption);
    QFETCH(int, msgAnswer);
    QWidget owner;
    MsgAnswer = 9;
    ModalSeam::queueAnswer(given);
    QCOMPARE(ShowMsg(QStringLiteral("Really?"), qint16(style), &owner), given);
    QCOMPARE(int(MsgAnswer), msgAnswer);
    QCOMPARE(MsgText, QStringLiteral("Really?"));
    QCOMPARE(int(MsgStyle), style);
    QVERIFY(MsgOwner.isNull());
    const QList<ModalRequest> history = ModalSeam::history();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).kind, QStringLiteral("msg"));
    QCOMPARE(history.at(0).caption, caption);
    QCOMPARE(history.at(0).text, QStringLiteral("Really?"));
    QCOMPARE(history.at(0).buttons, style);
}

void TestMsgBox::realBoxStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("press");   // "enter" or "cmd1"
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("cmd1Visible");
    QTest::addColumn<QString>("cmd1");
    QTest::addColumn<QString>("cmd2");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("msgAnswer"); // MsgAnswer before the call is 9

    QTest::newRow("style 4, Enter: No") << 4 << "enter" << "Confirmation" << true << "&Yes" << "&No" << 2 << 2;
    QTest::newRow("style 4, Yes") << 4 << "cmd1" << "Confirmation" << true << "&Yes" << "&No" << 1 << 1;
    QTest::newRow("style 1, Enter: OK") << 1 << "enter" << "Message" << false << "&Yes" << "&OK" << 1 << 9;
    QTest::newRow("style 6, Yes") << 6 << "cmd1" << "Message" << true << "&Yes" << "&No" << 1 << 9;
    QTest::newRow("style 6, Enter") << 6 << "enter" << "Message" << true << "&Yes" << "&No" << 2 << 9;
}

void TestMsgBox::realBoxStyles()
{
    QFETCH(int, style);
    QFETCH(QString, press);
    QFETCH(QString, caption);
    QFETCH(bool, cmd1Visible);
    QFETCH(QString, cmd1);
    QFETCH(QString, cmd2);
    QFETCH(int, answer);
    QFETCH(int, msgAnswer);

    MsgAnswer = 9;
    Seen seen;
    BoxDriver driver({[&](frmMsg *box) {
        seen = look(box);
        if (press == QLatin1String("enter"))
            pressEnter(box);
        else
            QTest::mouseClick(button(box, "cmd1"), Qt::LeftButton);
    }});
    const QString text = QStringLiteral("Line one\r\n\r\nLine two");
    QCOMPARE(ShowMsg(text, qint16(style), nullptr), answer);
    QVERIFY(driver.done());
    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.cmd1Visible, cmd1Visible);
    QCOMPARE(seen.cmd1, cmd1);
    QCOMPARE(seen.cmd2, cmd2);
    QCOMPARE(seen.text, QStringLiteral("Line one\n\nLine two"));
    QVERIFY(seen.dialogOpen);
    QVERIFY(!seen.closeBox);
    QCOMPARE(int(MsgAnswer), msgAnswer);
    QVERIFY(!DialogOpen);
    QVERIFY(MsgOwner.isNull());
}

void TestMsgBox::longTextShowsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("Line one\r\n\r\nLine two");
    QString lines;
    for (int i = 1; i <= 12; ++i)
        lines += QStringLiteral("Line %1 of a message that tells the user a good deal.\r\n").arg(i);
    QTest::newRow("many lines") << lines;
    QTest::newRow("long path") << QStringLiteral("3 file(s) could not be copied: ")
                                      + QStringLiteral("/home/someone/Pictures/Holidays/2019/Summer/Beach/").repeated(4)
                                      + QStringLiteral("IMG_0001.JPG");
}

// A text of any length shows whole in the box, wrapped, without scrolling, above the buttons.
void TestMsgBox::longTextShowsWhole()
{
    QFETCH(QString, text);
    int scrollRange = -1;
    bool textAboveButtons = false;
    bool onScreen = false;
    QString shown;
    BoxDriver driver({[&](frmMsg *box) {
        auto *view = box->findChild<QPlainTextEdit *>(QStringLiteral("lblMsg"));
        scrollRange = view->verticalScrollBar()->maximum() + view->horizontalScrollBar()->maximum();
        shown = view->toPlainText();
        textAboveButtons = view->geometry().bottom() < button(box, "cmd2")->geometry().top()
            && button(box, "cmd2")->geometry().bottom() <= box->height();
        onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
        button(box, "cmd2")->click();
    }});
    ShowMsg(text, MsgOkOnly, nullptr);
    QVERIFY(driver.done());
    QCOMPARE(shown, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(scrollRange, 0);
    QVERIFY(textAboveButtons);
    QVERIFY(onScreen);
}

void TestMsgBox::namesShowAsTheyStand_data()
{
    AddHostileNameRows({QStringLiteral("message box"), QStringLiteral("system box"), QStringLiteral("input box")});
}

// A name in a box's text or caption shows as it stands, and the box comes and goes at once.
void TestMsgBox::namesShowAsTheyStand()
{
    QFETCH(QString, door);
    QFETCH(QString, name);
    HostileName hostile(name);
    const QString shown = hostile.text();
    const QString text = QStringLiteral("The album ") + shown + QStringLiteral(" cannot be opened.");
    QStringList wrong;
    bool seen = false;
    QTimer driver;
    driver.setInterval(10);
    connect(&driver, &QTimer::timeout, this, [&] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || seen)
            return;
        seen = true;
        PaintAsShown(box);
        if (auto *own = qobject_cast<frmMsg *>(box)) {
            wrong << NotLiteral(own->findChild<QPlainTextEdit *>(QStringLiteral("lblMsg")), text);
            button(own, "cmd2")->click();
        } else if (auto *system = qobject_cast<QMessageBox *>(box)) {
            wrong << NotLiteral(system->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")), text)
                  << NotLiteral(system, shown);
            system->done(QMessageBox::Ok);
        } else if (auto *input = qobject_cast<QInputDialog *>(box)) {
            wrong << NotLiteral(input->findChild<QLabel *>(), text) << NotLiteral(input, shown);
            input->reject();
        } else {
            wrong << QStringLiteral("another box: ") + box->metaObject()->className();
            box->close();
        }
    });
    driver.start();
    hostile.begin();
    if (door == QLatin1String("message box"))
        ShowMsg(text, MsgOkOnly, nullptr);
    else if (door == QLatin1String("system box"))
        SystemMsgBox(text, shown, 1, nullptr);
    else
        InputBox(text, shown, QString(), nullptr);
    const QString time = hostile.end();
    QVERIFY(seen);
    wrong.removeAll(QString());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // The bound on the window thread's own time, where the kernel counts it.
    REQUIRE_OWN_TIME();
    QVERIFY2(time.isEmpty(), qPrintable(time));
}

void TestMsgBox::escapeAndCloseLeaveTheBoxOpen_data()
{
    QTest::addColumn<qint16>("style");
    QTest::addColumn<bool>("escape"); // Escape, else a close request (a window manager's close)
    QTest::addColumn<QString>("press");  // the button that answers afterwards
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("msgAnswer"); // MsgAnswer before the call is 9
    QTest::newRow("Yes/No, closed, then Yes") << qint16(4) << false << "cmd1" << 1 << 1;
    QTest::newRow("Yes/No, closed, then No") << qint16(4) << false << "cmd2" << 2 << 2;
    QTest::newRow("OK, closed, then OK") << qint16(1) << false << "cmd2" << 1 << 9;
}

// The box offers no close box: a close request (a window manager's) leaves a question open and
// answers nothing, so it is answered by a button or by Escape; a close request leaves a message
// open too. On a real X server the keys are the X server's own.
void TestMsgBox::escapeAndCloseLeaveTheBoxOpen()
{
    QFETCH(qint16, style);
    QFETCH(bool, escape);
    QFETCH(QString, press);
    QFETCH(int, answer);
    QFETCH(int, msgAnswer);
    const bool realX = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (realX && xdotool.isEmpty())
        QSKIP("needs xdotool to press the keys through the X server");
    MsgAnswer = 9;
    bool visibleAfter = false;
    bool closeBox = true;
    QString shot;
    BoxDriver driver({
        [&](frmMsg *box) {
            closeBox = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            if (realX) {
                QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
                KeysSeen keys;
                qApp->installEventFilter(&keys);
                QProcess::execute(xdotool, {QStringLiteral("key"), escape ? QStringLiteral("Escape") : QStringLiteral("alt+F4")});
                QTRY_VERIFY(keys.count > 0);
                qApp->removeEventFilter(&keys);
            } else if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->close();
            }
        },
        // A turn later the box is still there, answering nothing.
        [&](frmMsg *box) {
            visibleAfter = box->isVisible() && DialogOpen && box->answer() == 0;
            shot = SaveScreenshot(box, QStringLiteral("frmMsg_after_%1").arg(escape ? QStringLiteral("escape") : QStringLiteral("close")));
            QTest::mouseClick(button(box, press.toLatin1().constData()), Qt::LeftButton);
        },
    });
    QCOMPARE(ShowMsg(QStringLiteral("Do you want to save the recording before exiting?"), style, nullptr), answer);
    QVERIFY(driver.done());
    QVERIFY(visibleAfter);
    QVERIFY(!closeBox);
    QVERIFY(!shot.isEmpty());
    QCOMPARE(int(MsgAnswer), msgAnswer);
    QVERIFY(!DialogOpen);
}

void TestMsgBox::escapeAnswersAMessage_data()
{
    QTest::addColumn<qint16>("style");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("msgAnswer"); // MsgAnswer before the call is 9
    QTest::newRow("OK") << qint16(MsgOkOnly) << 1 << 9;
    QTest::newRow("Yes/No") << qint16(MsgYesNo) << 2 << 2;
    QTest::newRow("Yes/No of no recorded answer") << qint16(6) << 2 << 9;
}

// Escape answers as the box's last button does: a message with OK alone closes as by OK (the
// call returns 1 and leaves MsgAnswer as it was), a question is answered No. On a real X server
// the key is the X server's own.
void TestMsgBox::escapeAnswersAMessage()
{
    QFETCH(qint16, style);
    QFETCH(int, answer);
    QFETCH(int, msgAnswer);
    const bool realX = QGuiApplication::platformName() == QLatin1String("xcb");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (realX && xdotool.isEmpty())
        QSKIP("needs xdotool to press the keys through the X server");
    MsgAnswer = 9;
    bool gone = false;
    BoxDriver driver({[&](frmMsg *box) {
        if (realX) {
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
            QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Escape")});
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        gone = QTest::qWaitFor([box] { return !box->isVisible(); }, 5000);
    }});
    QCOMPARE(ShowMsg(QStringLiteral("The album has been copied."), style, nullptr), answer);
    QVERIFY(driver.done());
    QVERIFY2(gone, "Escape left the message open");
    QCOMPARE(int(MsgAnswer), msgAnswer);
    QVERIFY(!DialogOpen);
}

// The Yes/No box is a dialog of one size that asks the window system for no minimise and no
// maximise. A window manager that offers them anyway (openbox gives every dialog its minimise
// button) neither hides the question nor enlarges the box: minimised, the box comes straight
// back, in front and with the keys; asked to maximise, it keeps its size.
void TestMsgBox::boxIsADialogWindow()
{
    const bool managed = QGuiApplication::platformName() == QLatin1String("xcb") && WindowManagerPresent();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (managed && (xdotool.isEmpty() || wmctrl.isEmpty() || xprop.isEmpty()))
        QSKIP("needs xdotool, wmctrl and xprop to act as the window manager's buttons do");
    QWidget owner;
    owner.resize(640, 480);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const auto property = [&xprop](const frmMsg *box, const char *name) {
        QProcess run;
        run.start(xprop, {QStringLiteral("-id"), QString::number(box->winId()), QLatin1String(name)});
        run.waitForFinished(10000);
        return QString::fromLatin1(run.readAllStandardOutput());
    };
    Qt::WindowFlags flags;
    QSize minimum;
    QSize maximum;
    QString allowed;
    bool minimised = false;
    bool back = false;
    QSize sizeBefore;
    QSize sizeAfter;
    QString shot;
    BoxDriver driver({
        [&](frmMsg *box) {
            flags = box->windowFlags();
            minimum = box->minimumSize();
            maximum = box->maximumSize();
            sizeBefore = box->size();
            if (!managed)
                return;
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
            allowed = property(box, "_NET_WM_ALLOWED_ACTIONS");
            // The minimise button, as the window manager's own button asks for it.
            QProcess::execute(xdotool, {QStringLiteral("windowminimize"), QString::number(box->winId())});
            QTRY_VERIFY_WITH_TIMEOUT(minimised = minimised || property(box, "WM_STATE").contains(QLatin1String("Iconic"))
                                                || box->isMinimized(),
                                     10000);
            QTRY_VERIFY_WITH_TIMEOUT(box->isVisible() && !box->isMinimized()
                                         && property(box, "WM_STATE").contains(QLatin1String("Normal"))
                                         && QApplication::activeWindow() == box,
                                     10000);
            back = true;
            // The maximise button's request.
            QProcess::execute(wmctrl, {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(box->winId()),
                                       QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
            // A request refused is answered by nothing, so the test asks for one more the window
            // manager does honour (the box kept above others) and waits for that: it deals with
            // requests in turn, so by then the maximise has been dealt with too, and a resize it
            // made has reached the box's events before the state the second one set.
            QProcess::execute(wmctrl, {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(box->winId()),
                                       QStringLiteral("-b"), QStringLiteral("add,above")});
            QTRY_VERIFY_WITH_TIMEOUT(property(box, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE")), 10000);
            QCoreApplication::processEvents();
            sizeAfter = box->size();
            QProcess::execute(wmctrl, {QStringLiteral("-i"), QStringLiteral("-r"), QString::number(box->winId()),
                                       QStringLiteral("-b"), QStringLiteral("remove,above")});
            shot = SaveScreenshot(box, QStringLiteral("frmMsg_under_a_window_manager"));
        },
        [&](frmMsg *box) { QTest::mouseClick(button(box, "cmd1"), Qt::LeftButton); },
    });
    QCOMPARE(ShowMsg(QStringLiteral("Delete the album \"Summer\"?"), MsgYesNo, &owner), 1);
    QVERIFY(driver.done());
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(minimum, maximum);
    if (!managed)
        return;
    QVERIFY2(!allowed.contains(QLatin1String("MAXIMIZE")), qPrintable(allowed));
    QVERIFY(minimised);
    QVERIFY(back);
    QCOMPARE(sizeAfter, sizeBefore);
}

void TestMsgBox::enterPressesSecondButtonWherever_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("on the box") << "frmMsg";
    QTest::newRow("on the first button") << "cmd1";
    QTest::newRow("in the text") << "lblMsg";
}

void TestMsgBox::enterPressesSecondButtonWherever()
{
    QFETCH(QString, target);
    BoxDriver driver({[&](frmMsg *box) {
        QWidget *w = target == QLatin1String("frmMsg") ? box : box->findChild<QWidget *>(target);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }});
    QCOMPARE(ShowMsg(QStringLiteral("Which?"), 4, nullptr), 2);
    QCOMPARE(int(MsgAnswer), 2);
}

void TestMsgBox::answerBelongsToItsOwnBox()
{
    // A second box, opened from a timer while the first waits, is answered Yes; the first is
    // then answered No and its caller gets No.
    int inner = -1;
    QString innerText;
    BoxDriver driver({
        [&](frmMsg *) {
            QTimer::singleShot(0, [&] { inner = ShowMsg(QStringLiteral("inner"), 4, nullptr); });
        },
        [&](frmMsg *box) {
            innerText = look(box).text;
            QTest::mouseClick(button(box, "cmd1"), Qt::LeftButton);
        },
        [&](frmMsg *box) { pressEnter(box); },
    });
    QCOMPARE(ShowMsg(QStringLiteral("outer"), 4, nullptr), 2);
    QCOMPARE(innerText, QStringLiteral("inner"));
    QCOMPARE(inner, 1);
    QCOMPARE(int(MsgAnswer), 2);
}

void TestMsgBox::ownerClosedWhileWaiting()
{
    // The owner goes away (taking the box with it) while the box waits: the call returns
    // with no answer, and no dialog is left marked as open.
    auto *owner = new QWidget;
    owner->setGeometry(100, 100, 600, 400);
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    MsgAnswer = 9;
    bool sawOpen = false;
    BoxDriver driver({[&](frmMsg *) {
        sawOpen = DialogOpen;
        owner->deleteLater();
    }});
    QCOMPARE(ShowMsg(QStringLiteral("Owner leaves"), 4, owner), 0);
    QVERIFY(driver.done());
    QVERIFY(sawOpen);
    QVERIFY(!DialogOpen);
    QVERIFY(MsgOwner.isNull());
}

void TestMsgBox::placement_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("pos");
    const QRect screen(0, 0, 1000, 800);
    QTest::newRow("centred") << QRect(100, 100, 600, 400) << QSize(200, 100) << screen << QPoint(300, 250);
    QTest::newRow("owner at the left edge, narrower than the box")
        << QRect(0, 300, 100, 400) << QSize(361, 121) << screen << QPoint(0, 439);
    QTest::newRow("owner at the top, lower than the box")
        << QRect(300, 0, 400, 50) << QSize(200, 121) << screen << QPoint(400, 0);
    QTest::newRow("kept off the right and bottom edges")
        << QRect(900, 750, 100, 50) << QSize(361, 121) << screen << QPoint(639, 679);
    QTest::newRow("second screen") << QRect(1000, 0, 100, 100) << QSize(361, 121)
                                   << QRect(1000, 0, 800, 600) << QPoint(1000, 0);
}

void TestMsgBox::placement()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, box);
    QFETCH(QRect, screen);
    QFETCH(QPoint, pos);
    QCOMPARE(frmMsg::placement(owner, box, screen), pos);
}

void TestMsgBox::ownerAtScreenLeftEdge()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left(), area.top() + 100, 150, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    Seen seen;
    BoxDriver driver({[&](frmMsg *box) {
        seen = look(box);
        pressEnter(box);
    }});
    ShowMsg(QStringLiteral("Narrow owner"), 1, &owner);
    QVERIFY(seen.size.width() > owner.width());
    QCOMPARE(seen.pos.x(), area.left());
    const QRect frame = owner.frameGeometry();
    // The framed box is centred on the framed owner.
    QCOMPARE(seen.pos.y(), frame.top() + (frame.height() - seen.frameSize.height()) / 2);

    // Centred on a wide owner.
    owner.setGeometry(area.left() + 40, area.top() + 40, 600, 400);
    BoxDriver again({[&](frmMsg *box) {
        seen = look(box);
        pressEnter(box);
    }});
    ShowMsg(QStringLiteral("Wide owner"), 1, &owner);
    const QRect wide = owner.frameGeometry();
    QCOMPARE(seen.pos.x(), wide.left() + (wide.width() - seen.frameSize.width()) / 2);
}

void TestMsgBox::screenshots()
{
    // One picture per style, to look at by eye.
    const struct { int style; const char *text; } shots[] = {
        {1, "The picture file cannot be found."},
        {4, "Do you want to turn off the search first?\r\n\r\nIf is suggested to turn the search off."},
        {6, "The folder cannot be read.\r\nDo you want to skip it?"},
    };
    for (const auto &shot : shots) {
        MsgText = QString::fromUtf8(shot.text);
        MsgStyle = qint16(shot.style);
        frmMsg box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.objectName(), QStringLiteral("frmMsg"));
        QCOMPARE(box.size(), QSize(361, 121));
        QVERIFY(!SaveScreenshot(&box, QStringLiteral("frmMsg_style%1").arg(shot.style)).isEmpty());
        button(&box, "cmd2")->click();
    }
}

void TestMsgBox::askSearchOff_data()
{
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<int>("given");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes clears the search") << true << 1 << true;
    QTest::newRow("No keeps it") << true << 2 << false;
    QTest::newRow("search off: no question") << false << 1 << false;
}

void TestMsgBox::askSearchOff()
{
    QFETCH(bool, searchOn);
    QFETCH(int, given);
    QFETCH(bool, cleared);

    SearchFilter f;
    f.F_DateOn = f.F_NotesOn = f.F_PicNameOn = f.F_AlbNameOn = f.F_SeqNoOn = true;
    f.F_Sdate = QDate(2004, 1, 1);
    f.F_Edate = QDate(2004, 12, 31);
    f.F_NoteStr = QStringLiteral("beach");
    f.F_PicNameStr = QStringLiteral(".jpg");
    f.F_AlbNameStr = QStringLiteral("summer");
    f.F_SSeqNo = 3;
    f.F_ESeqNo = 30;
    AlbumView.Filter = f;
    AlbumView.SearchOn = searchOn;
    QWidget owner;
    ModalSeam::queueAnswer(given);
    AskSearchOff(&owner);

    const QList<ModalRequest> history = ModalSeam::history();
    QCOMPARE(history.size(), searchOn ? 1 : 0);
    if (searchOn) {
        QCOMPARE(history.at(0).text, QStringLiteral("Do you want to turn off the search first?\r\n\r\n"
                                                    "If is suggested to turn the search off."));
        QCOMPARE(history.at(0).buttons, 4);
        QCOMPARE(history.at(0).caption, QStringLiteral("Confirmation"));
    }
    const SearchFilter &g = AlbumView.Filter;
    QCOMPARE(AlbumView.SearchOn, searchOn && !cleared);
    for (bool flag : {g.F_DateOn, g.F_NotesOn, g.F_PicNameOn, g.F_AlbNameOn, g.F_SeqNoOn})
        QCOMPARE(flag, !cleared);
    // Dates, texts and numbers stay in every case.
    QCOMPARE(g.F_Sdate, f.F_Sdate);
    QCOMPARE(g.F_Edate, f.F_Edate);
    QCOMPARE(g.F_NoteStr, f.F_NoteStr);
    QCOMPARE(g.F_PicNameStr, f.F_PicNameStr);
    QCOMPARE(g.F_AlbNameStr, f.F_AlbNameStr);
    QCOMPARE(g.F_SSeqNo, f.F_SSeqNo);
    QCOMPARE(g.F_ESeqNo, f.F_ESeqNo);
}

void TestMsgBox::selectComboItem_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("index");
    QTest::newRow("equal but for outer blanks") << "  Mountains " << true << 1;
    QTest::newRow("entry with blanks of its own") << "City" << true << 2;
    // The entry already selected, typed again with blanks: the box shows the entry itself.
    QTest::newRow("selected entry typed with blanks") << " Beach  " << true << 0;
    QTest::newRow("other letter case") << "mountains" << false << 0;
    QTest::newRow("part of an entry") << "Mount" << false << 0;
}

void TestMsgBox::selectComboItem()
{
    QFETCH(QString, typed);
    QFETCH(bool, matched);
    QFETCH(int, index);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QComboBox(&window);
    auto *combo = new QComboBox(&window);
    layout->addWidget(other);
    layout->addWidget(combo);
    combo->setEditable(true);
    combo->addItems({QStringLiteral("Beach"), QStringLiteral("Mountains"), QStringLiteral(" City ")});
    combo->setCurrentIndex(0);
    combo->setEnabled(false);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    combo->setEditText(typed);
    int changes = 0;
    connect(combo, &QComboBox::currentIndexChanged, this, [&] { ++changes; });

    ModalSeam::setAutoAnswer(true, 1);
    QCOMPARE(SelectComboItem(combo, QStringLiteral("Album"), &window), matched);
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->currentIndex(), index);
    const QList<ModalRequest> history = ModalSeam::history();
    if (matched) {
        QCOMPARE(combo->currentText(), combo->itemText(index));
        QCOMPARE(changes, index == 0 ? 0 : 1);
        QVERIFY(history.isEmpty());
    } else {
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.at(0).text, QStringLiteral("Please select a valid Album from the combox box"));
        QCOMPARE(history.at(0).buttons, 1);
        QVERIFY(combo->hasFocus());
    }
}

void TestMsgBox::findComboItem_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("index");
    QTest::newRow("empty list") << QStringList() << "Beach" << -1;
    QTest::newRow("empty list, empty text") << QStringList() << "" << -1;
    QTest::newRow("first of two equal entries") << QStringList({"A", " B", "B "}) << "B" << 1;
    QTest::newRow("letter case differs") << QStringList({"Beach"}) << "BEACH" << -1;
    QTest::newRow("tab is not a blank") << QStringList({"Beach"}) << "Beach\t" << -1;
}

void TestMsgBox::findComboItem()
{
    QFETCH(QStringList, items);
    QFETCH(QString, typed);
    QFETCH(int, index);
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems(items);
    combo.setEditText(typed);
    const int before = combo.currentIndex();
    QCOMPARE(int(FindComboItem(&combo)), index);
    // Nothing is selected.
    QCOMPARE(combo.currentIndex(), before);
    QCOMPARE(combo.currentText(), typed);
}

void TestMsgBox::explorerOpen()
{
    ExplorerOpen = true;
    QVERIFY(IsExplorerOpen());
    ExplorerOpen = false;
    QVERIFY(!IsExplorerOpen());
}

void TestMsgBox::windowTitleOpen()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Mnemora - Import Address 2"));
    QVERIFY(!IsWindowTitleOpen(nullptr, QStringLiteral("Import Address")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(IsWindowTitleOpen(nullptr, QStringLiteral("Import Address")));
    QVERIFY(IsWindowTitleOpen(nullptr, QStringLiteral("Mnemora")));
    QVERIFY(!IsWindowTitleOpen(nullptr, QStringLiteral("import address")));
    window.hide();
    QVERIFY(!IsWindowTitleOpen(nullptr, QStringLiteral("Import Address")));

    // An outside program we started counts while it runs.
    const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (sleeper.isEmpty())
        QSKIP("no sleep program");
    QProcess importer;
    importer.start(sleeper, {QStringLiteral("30")});
    QVERIFY(importer.waitForStarted());
    OutsidePrograms::registerProgram(QStringLiteral("Import Address"), &importer);
    QVERIFY(IsWindowTitleOpen(nullptr, QStringLiteral("Import Addr")));
    QVERIFY(!IsWindowTitleOpen(nullptr, QStringLiteral("Export")));
    QCOMPARE(OutsidePrograms::titles(), QStringList({QStringLiteral("Import Address")}));
    importer.kill();
    QVERIFY(importer.waitForFinished());
    QVERIFY(!IsWindowTitleOpen(nullptr, QStringLiteral("Import Address")));
    QVERIFY(OutsidePrograms::titles().isEmpty());
}

QTEST_MAIN(TestMsgBox)
// Once the box is answered, the keys go back to the window that had them, on a real X server
// also without a window manager (the server itself would hand them to the screen behind the
// windows): what the user types next reaches the window.
void TestMsgBox::keysComeBackAfterTheBox()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: the headless platform hands the keys on by itself");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool to ask the X server which window has the keys");
    const auto keysAt = [&xdotool] { return keysAtX(xdotool); };
    InstallFocusReturn();
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmOwner"));
    auto *edit = new QLineEdit(&owner);
    edit->setObjectName(QStringLiteral("txtTyped"));
    owner.resize(400, 300);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    edit->setFocus();
    QTRY_COMPARE(keysAt(), qulonglong(owner.winId()));

    // The user answers with the real Enter key, through the X server.
    BoxDriver driver({[&xdotool](frmMsg *box) {
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
        QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Return")});
    }});
    QCOMPARE(ShowMsg(QStringLiteral("The keys come back"), MsgOkOnly, &owner), 1);
    QVERIFY(driver.done());
    QTRY_COMPARE(keysAt(), qulonglong(owner.winId()));
    QTRY_COMPARE(QGuiApplication::focusWindow(), owner.windowHandle());
    QCOMPARE(QApplication::focusWidget(), edit);
}

// A window of ours that goes by itself (the print dialog once its file is written) while the
// user types into another program's window takes nothing back: the keys stay with that program.
void TestMsgBox::keysStayWithAnotherProgram()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server and another program's window");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xmessage = QStandardPaths::findExecutable(QStringLiteral("xmessage"));
    if (xdotool.isEmpty() || xmessage.isEmpty())
        QSKIP("needs xdotool and xmessage (another program with a window)");
    const auto run = [&xdotool](const QStringList &arguments) {
        QProcess ask;
        ask.start(xdotool, arguments);
        if (!ask.waitForFinished(10000))
            return QString();
        return QString::fromLatin1(ask.readAllStandardOutput()).trimmed();
    };
    InstallFocusReturn();
    auto *check = qApp->findChild<QTimer *>(QStringLiteral("focusReturnCheck"));
    QVERIFY(check);
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmOwner"));
    owner.setGeometry(40, 40, 400, 300);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QDialog dialog(&owner);
    dialog.setObjectName(QStringLiteral("frmGoesByItself"));
    dialog.setGeometry(80, 80, 200, 120);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    // The user goes to another program and types there.
    QProcess other;
    other.start(xmessage, {QStringLiteral("-geometry"), QStringLiteral("+600+500"), QStringLiteral("another program")});
    QVERIFY(other.waitForStarted());
    const QString otherWindow =
        run({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
             QStringLiteral("xmessage")})
            .section(QLatin1Char('\n'), 0, 0);
    QVERIFY(!otherWindow.isEmpty());
    // Through a window manager when there is one, else straight through the X server.
    run({QStringLiteral("windowactivate"), otherWindow});
    if (run({QStringLiteral("getwindowfocus")}) != otherWindow)
        run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherWindow});
    QTRY_COMPARE(run({QStringLiteral("getwindowfocus")}), otherWindow);
    // Without a window manager the program learns that it lost the keys; a window manager may
    // leave it unaware.
    (void)QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 2000);

    // Our dialog goes by itself; past the time a window manager would take, the keys are where
    // the user put them.
    dialog.close();
    QTRY_VERIFY(!check->isActive());
    QGuiApplication::sync();
    QCOMPARE(run({QStringLiteral("getwindowfocus")}), otherWindow);

    // A window of ours that opens meanwhile (our other windows have no keys either) takes
    // nothing from that program either; with a window manager, where a new window goes is the
    // window manager's choice.
    if (!WindowManagerPresent()) {
        owner.hide();
        QTRY_VERIFY(!check->isActive());
        QVERIFY(!QGuiApplication::focusWindow());
        QWidget opened;
        opened.setObjectName(QStringLiteral("frmOpensMeanwhile"));
        opened.setGeometry(100, 100, 200, 120);
        opened.show();
        QVERIFY(QTest::qWaitForWindowExposed(&opened));
        QGuiApplication::sync();
        QCOMPARE(run({QStringLiteral("getwindowfocus")}), otherWindow);
        QVERIFY(!QGuiApplication::focusWindow());
    }
    other.kill();
    other.waitForFinished();
}

// A dialog that asks at once and goes on No (the first start's scan offer): the box and then
// the dialog close within one turn of the event loop, before a window manager has handed the
// keys to the dialog. The keys come back to the window the dialog was opened from, with a
// window manager and without one.
void TestMsgBox::keysComeBackAfterABoxAndItsDialog()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: the headless platform hands the keys on by itself");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool to press keys through the X server and ask where they go");
    const auto keysAt = [&xdotool] { return keysAtX(xdotool); };
    InstallFocusReturn();
    QWidget owner;
    owner.setObjectName(QStringLiteral("frmOwner"));
    auto *edit = new QLineEdit(&owner);
    edit->setObjectName(QStringLiteral("txtTyped"));
    owner.setGeometry(60, 60, 500, 400);
    owner.show();
    owner.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    edit->setFocus();
    QTRY_COMPARE(keysAt(), qulonglong(owner.winId()));

    for (int round = 0; round < 3; ++round) {
        QDialog dialog(&owner);
        dialog.setObjectName(QStringLiteral("frmAsksAtOnce"));
        dialog.setGeometry(120, 120, 300, 200);
        bool asked = false;
        QTimer ask;
        ask.setSingleShot(true);
        ask.setInterval(0);
        QObject::connect(&ask, &QTimer::timeout, &dialog, [&] {
            asked = true;
            if (ShowMsg(QStringLiteral("Scan now?"), MsgYesNo, &dialog) != 1)
                dialog.reject();
        });
        // The user answers No with its access key, through the X server.
        BoxDriver driver({[&xdotool](frmMsg *box) {
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(box));
            QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("alt+n")});
        }});
        ask.start();
        dialog.exec();
        QVERIFY(asked);
        QVERIFY(driver.done());
        QTRY_COMPARE_WITH_TIMEOUT(keysAt(), qulonglong(owner.winId()), 10000);
        QTRY_COMPARE(QGuiApplication::focusWindow(), owner.windowHandle());
        QCOMPARE(QApplication::focusWidget(), edit);
    }
}

// A program's first window takes the keys as it opens, with a window manager and without one
// (without, the X server gives a new window none: the screen saver's settings window, opened by
// /C, took no key).
void TestMsgBox::firstWindowTakesTheKeys()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("needs xdotool to ask the X server which window has the keys");
    const auto keysAt = [&xdotool] { return keysAtX(xdotool); };
    InstallFocusReturn();
    // No window of ours has the keys: they are nowhere, as at a program's start.
    QTRY_VERIFY(!QGuiApplication::focusWindow());
    QWidget first;
    first.setObjectName(QStringLiteral("frmFirst"));
    auto *edit = new QLineEdit(&first);
    edit->setObjectName(QStringLiteral("txtTyped"));
    first.setGeometry(100, 100, 300, 200);
    first.show();
    QTRY_COMPARE_WITH_TIMEOUT(keysAt(), qulonglong(first.winId()), 10000);
    QTRY_COMPARE(QGuiApplication::focusWindow(), first.windowHandle());
    QCOMPARE(QApplication::focusWidget(), edit);
    // A key pressed through the X server arrives.
    QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("k")});
    QTRY_COMPARE(edit->text(), QStringLiteral("k"));
}

#include "tst_msgbox.moc"
