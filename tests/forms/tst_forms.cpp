// The forms runtime: controls by name within their own form, control arrays, modal forms and
// popup menus through the seam, the posting helpers, the handler guard, activation, and the
// end of the program.

#include "CurrentItemWrites.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "StandInPhotoForm.h"
#include "data/AlbumPageModel.h"
#include "data/EndProgram.h"
#include "runtime/FormRuntime.h"
#include "runtime/CommandWindow.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/forms/PlainText.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>
#include <stdexcept>

namespace {

FormTimer *addTimer(QWidget *form, const char *name)
{
    return new FormTimer(form, QLatin1String(name), 0, false);
}

// A form that runs posted commands on its own Timer1, as the main window, the explorer and the
// address book do.
template <typename Base>
class CommandForm : public Base, public CommandWindow
{
public:
    using Base::Base;
    FormTimer *commandTimer() const override
    {
        return Base::template findChild<FormTimer *>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly);
    }
};

// The album program's nesting: a main window holding the album page as an MDI child, and a
// dialog over them; each has a Timer1 of its own. The others of the posting channels are there
// too, each with its timers.
struct Windows
{
    CommandForm<QMainWindow> main;
    QMdiArea *area = nullptr;
    QWidget *photo = nullptr;
    QMdiSubWindow *photoWindow = nullptr;
    QDialog *select = nullptr;
    QWidget *address = nullptr;

    Windows()
    {
        main.setObjectName(QStringLiteral("frmMain"));
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        // The page's timers (Timer1, Timer4 among them) are made first, so a plain search from
        // the main window meets them.
        photo = new StandInPhotoForm;
        auto *cells = new QFrame(photo);
        cells->setObjectName(QStringLiteral("picCells"));
        auto *button = new QPushButton(cells);
        button->setObjectName(QStringLiteral("cmdNext"));
        photoWindow = area->addSubWindow(photo);
        select = new CommandForm<QDialog>(&main);
        select->setObjectName(QStringLiteral("frmSelect"));
        addTimer(select, "Timer1");
        addTimer(&main, "Timer1");
        address = new CommandForm<QWidget>(&main, Qt::Tool);
        address->setObjectName(QStringLiteral("frmAddress"));
        addTimer(address, "Timer1");
        MainForm = &main;
        PhotoForm = photo;
    }

    QWidget *form(const QString &name)
    {
        if (name == QLatin1String("frmMain"))
            return &main;
        if (name == QLatin1String("frmPhoto"))
            return photo;
        if (name == QLatin1String("frmSelect"))
            return select;
        return address;
    }

    // Every timer of every form: "form.timer" for those enabled.
    QStringList enabledTimers()
    {
        QStringList enabled;
        for (QWidget *form : {static_cast<QWidget *>(&main), photo, static_cast<QWidget *>(select), address}) {
            const QList<FormTimer *> timers = form->findChildren<FormTimer *>(QString(), Qt::FindDirectChildrenOnly);
            for (FormTimer *timer : timers) {
                if (timer->isEnabled())
                    enabled.append(form->objectName() + QLatin1Char('.') + timer->objectName());
            }
        }
        enabled.sort();
        return enabled;
    }
};

struct Missing
{
    QString form;
    QString name;
    QString type;
};

// Records missing control names instead of failing the test, for the cases about them.
class MissingRecorder
{
public:
    MissingRecorder()
    {
        SetMissingControlHandler([this](const QString &form, const QString &name, const QString &type) {
            seen.append({form, name, type});
        });
    }
    ~MissingRecorder() { ResetForTest(); }
    QList<Missing> seen;
};

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void failingTickStopsItsTimer_data();
    void failingTickStopsItsTimer();

    void eachFormFindsItsOwnTimer_data();
    void eachFormFindsItsOwnTimer();
    void nestedControlFound();
    void missingControlReportsItsName();
    void missingControlFailsTheTest();
    void findFormByName();

    void arrayMemberLoadsLikeMemberZero();
    void arrayMemberKeepsItsOwnCheck();

    void showModalThroughTheSeam_data();
    void showModalThroughTheSeam();
    void showModalKeepsAnOuterDialogOpen();
    void showModalDrivenForReal();

    void popupThroughTheSeam_data();
    void popupThroughTheSeam();
    void popupShownForReal();

    void posting_data();
    void posting();
    void postingToAFormNotLoaded();

    void guardedTimerTick_data();
    void guardedTimerTick();

    void activationTopLevel();
    void activationMdiChild();

    void endProgram();
    void resetGlobals();

    void plainTextShowsAsItStands_data();
    void plainTextShowsAsItStands();
};

void TestForms::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
}

void TestForms::eachFormFindsItsOwnTimer_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("main window") << "frmMain";
    QTest::newRow("MDI child") << "frmPhoto";
    QTest::newRow("dialog") << "frmSelect";
}

void TestForms::eachFormFindsItsOwnTimer()
{
    QFETCH(QString, form);
    Windows windows;
    QWidget *owner = windows.form(form);
    FormTimer *own = owner->findChild<FormTimer *>(QStringLiteral("Timer1"), Qt::FindDirectChildrenOnly);
    QVERIFY(own);
    QCOMPARE(Control<FormTimer>(owner, QStringLiteral("Timer1")), own);
    QCOMPARE(Control<FormTimer>(owner, QStringLiteral("Timer1"))->parent(), owner);
}

void TestForms::nestedControlFound()
{
    // A control inside a container of its form is the form's, however deep.
    Windows windows;
    auto *button = Control<QPushButton>(windows.photo, QStringLiteral("cmdNext"));
    QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("picCells"));
    QCOMPARE(button->window(), windows.photo->window());
}

void TestForms::missingControlReportsItsName()
{
    Windows windows;
    MissingRecorder recorder;
    // The main window has no Timer4: the album page's, inside its MDI child, is not the main
    // window's, though a plain search from the main window finds it.
    QVERIFY(windows.main.findChild<FormTimer *>(QStringLiteral("Timer4")));
    FormTimer *standIn = Control<FormTimer>(&windows.main, QStringLiteral("Timer4"));
    // A control of another type under the name is not the control asked for.
    QLabel *label = Control<QLabel>(windows.photo, QStringLiteral("Timer1"));

    QCOMPARE(recorder.seen.size(), 2);
    QCOMPARE(recorder.seen.at(0).form, QStringLiteral("frmMain"));
    QCOMPARE(recorder.seen.at(0).name, QStringLiteral("Timer4"));
    QCOMPARE(recorder.seen.at(0).type, QStringLiteral("FormTimer"));
    QCOMPARE(recorder.seen.at(1).form, QStringLiteral("frmPhoto"));
    QCOMPARE(recorder.seen.at(1).type, QStringLiteral("QLabel"));
    // The program goes on with a stand-in that belongs to no form.
    QVERIFY(standIn);
    QVERIFY(!standIn->parent());
    QVERIFY(label);
    QVERIFY(label->isHidden());
    standIn->setEnabled(true);
    QVERIFY(windows.enabledTimers().isEmpty());
    QCOMPARE(Control<FormTimer>(&windows.main, QStringLiteral("Timer4")), standIn);
}

void TestForms::missingControlFailsTheTest()
{
    // Without a recorder, a misspelt name fails the running test with the form's and the
    // control's names (expected here, so this case passes).
    Windows windows;
    QEXPECT_FAIL("", "a misspelt control name fails the test", Continue);
    Control<FormTimer>(windows.select, QStringLiteral("Timer9"));
}

void TestForms::findFormByName()
{
    Windows windows;
    QCOMPARE(FindForm(QStringLiteral("frmSelect")), windows.select);
    QCOMPARE(FindForm(QStringLiteral("frmPhoto")), windows.photo);
    QCOMPARE(FindForm(QStringLiteral("frmAddress")), windows.address);
    QCOMPARE(FindForm(QStringLiteral("frmMain")), &windows.main);
    // A control is not a form.
    QVERIFY(!FindForm(QStringLiteral("picCells")));
    QVERIFY(!FindForm(QStringLiteral("frmDiary")));
}

void TestForms::arrayMemberLoadsLikeMemberZero()
{
    QWidget form;
    form.setObjectName(QStringLiteral("frmPhoto"));
    auto *first = new QLabel(QStringLiteral("Cell"), &form);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(11.5);
    font.setBold(true);
    first->setFont(font);
    QPalette palette = first->palette();
    palette.setColor(QPalette::WindowText, bgrToColor(255));
    palette.setColor(QPalette::Window, bgrToColor(0x00C0E0FF));
    first->setPalette(palette);
    first->setAutoFillBackground(true);
    first->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    SetTwipGeometry(first, {150, 300, 1440, 720});
    ControlArray<QLabel> image1(QStringLiteral("Image1"), first);
    QCOMPARE(first->objectName(), QStringLiteral("Image1_0"));
    form.show();

    QLabel *third = image1.load(3);
    QVERIFY(third);
    QCOMPARE(third->objectName(), QStringLiteral("Image1_3"));
    QCOMPARE(third->parentWidget(), &form);
    QVERIFY(third->isHidden());
    QCOMPARE(third->font(), font);
    QCOMPARE(third->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(third->palette().color(QPalette::Window), QColor(255, 224, 192));
    QVERIFY(third->autoFillBackground());
    QCOMPARE(third->alignment(), Qt::AlignRight | Qt::AlignBottom);
    QCOMPARE(third->text(), QStringLiteral("Cell"));
    QCOMPARE(third->geometry(), QRect(10, 20, 96, 48));
    // Found by its name, and by array name and index.
    QCOMPARE(Control<QLabel>(&form, QStringLiteral("Image1_3")), third);
    QCOMPARE(ArrayControl<QLabel>(&form, QStringLiteral("Image1"), 3), third);
    QCOMPARE(image1[3], third);
    QCOMPARE(image1.indexes(), QList<int>({0, 3}));
    QCOMPARE(image1.count(), 2);
    QCOMPARE(image1.upperBound(), 3);
    QVERIFY(!image1.isLoaded(2));
    // Its members and nothing else are its own.
    QVERIFY(image1.contains(first));
    QVERIFY(image1.contains(third));
    QVERIFY(!image1.contains(&form));
    QVERIFY(!image1.contains(nullptr));
    // Loading it again gives the member as it is.
    third->setText(QStringLiteral("changed"));
    QCOMPARE(image1.load(3), third);
    QCOMPARE(third->text(), QStringLiteral("changed"));

    QPointer<QLabel> gone(third);
    const QObject *unloaded = third;
    QVERIFY(image1.unload(3));
    QVERIFY(gone.isNull());
    QCOMPARE(image1.indexes(), QList<int>({0}));
    QVERIFY(!image1.contains(unloaded));
    QVERIFY(!image1.unload(3));
    // Member 0 belongs to the design.
    QVERIFY(!image1.unload(0));
    QVERIFY(image1.at(0));
    MissingRecorder recorder;
    ArrayControl<QLabel>(&form, QStringLiteral("Image1"), 3);
    QCOMPARE(recorder.seen.size(), 1);
    QCOMPARE(recorder.seen.at(0).name, QStringLiteral("Image1_3"));
}

void TestForms::arrayMemberKeepsItsOwnCheck()
{
    // Option buttons of one array: a new member starts unchecked, member 0 stays checked.
    QWidget form;
    auto *first = new QRadioButton(QStringLiteral("&Album"), &form);
    first->setChecked(true);
    ControlArray<QRadioButton> options(QStringLiteral("optLevel"), first);
    QRadioButton *second = options.load(1);
    QCOMPARE(second->text(), QStringLiteral("&Album"));
    QVERIFY(!second->isChecked());
    QVERIFY(first->isChecked());
}

void TestForms::showModalThroughTheSeam_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("answered") << false;
    QTest::newRow("ends by an exception") << true;
}

void TestForms::showModalThroughTheSeam()
{
    QFETCH(bool, throws);
    QWidget owner;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmSelect"));
    dialog.setWindowTitle(QStringLiteral("Explorer"));
    bool openInside = false;
    QWidget *formSeen = nullptr;
    ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &request, const std::function<int()> &) {
        openInside = DialogOpen;
        formSeen = request.form;
        if (throws)
            throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
        return 7;
    });
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(DbError, ShowModal(&dialog, &owner));
    } else {
        QCOMPARE(ShowModal(&dialog, &owner), 7);
    }
    QVERIFY(openInside);
    QVERIFY(!DialogOpen);
    QCOMPARE(formSeen, &dialog);
    const QList<ModalRequest> history = ModalSeam::history();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).kind, QStringLiteral("frmSelect"));
    QCOMPARE(history.at(0).caption, QStringLiteral("Explorer"));
}

// A timer whose tick fails (an album whose disk went away, read at every tick) stops: its failure
// is said once, not again at every tick after OK, whether or not the tick also ends what the
// timer drove. The page's timers that start commands, play notes or move the show are of the
// kind that never stop themselves.
void TestForms::failingTickStopsItsTimer_data()
{
    QTest::addColumn<bool>("withEnding");
    QTest::newRow("a tick that ends nothing else") << false;
    QTest::newRow("a tick that also ends what it drove") << true;
}

void TestForms::failingTickStopsItsTimer()
{
    QFETCH(bool, withEnding);
    QWidget form;
    form.setObjectName(QStringLiteral("frmTicking"));
    FormTimer *timer = addTimer(&form, "Timer4");
    timer->setEnabled(true);
    int ticks = 0;
    int ended = 0;
    const auto tick = [&ticks] {
        ++ticks;
        throw DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
    };
    if (withEnding)
        QObject::connect(timer, &FormTimer::timeout, &form, GuardedTick(&form, timer, tick, [&ended] { ++ended; }));
    else
        QObject::connect(timer, &FormTimer::timeout, &form, GuardedTick(&form, timer, tick));
    QStringList told;
    ModalSeam::setHandler(QStringLiteral("msg"), [&told](const ModalRequest &request, const std::function<int()> &) {
        told << request.text;
        return 1;
    });
    for (int i = 0; i < 5; ++i)
        FireTimer(&form, QStringLiteral("Timer4"));
    QCOMPARE(ticks, 1);
    QVERIFY(!timer->isEnabled());
    QVERIFY2(told.size() == 1, qPrintable(told.join(QLatin1Char('|'))));
    QCOMPARE(ended, withEnding ? 1 : 0);
    // Started anew, it runs again.
    timer->setEnabled(true);
    FireTimer(&form, QStringLiteral("Timer4"));
    QCOMPARE(ticks, 2);
}

void TestForms::showModalKeepsAnOuterDialogOpen()
{
    // A dialog closing over another that is still open leaves DialogOpen set.
    QDialog inner;
    inner.setObjectName(QStringLiteral("frmPswd"));
    ModalSeam::queueAnswer(1);
    DialogOpen = true;
    QCOMPARE(ShowModal(&inner, nullptr), 1);
    QVERIFY(DialogOpen);
}

void TestForms::showModalDrivenForReal()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 50, area.top() + 60, 700, 500);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmSearch"));
    dialog.resize(300, 200);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("cmdOK"));
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    bool openWhileUp = false;
    QPoint posWhileUp;
    QSize frameWhileUp;
    DialogDriver driver(QStringLiteral("frmSearch"), {[&](QWidget *form) {
        openWhileUp = DialogOpen;
        posWhileUp = form->pos();
        frameWhileUp = form->frameGeometry().size();
        QTest::mouseClick(Control<QPushButton>(form, QStringLiteral("cmdOK")), Qt::LeftButton);
    }});
    QCOMPARE(ShowModal(&dialog, &owner), int(QDialog::Accepted));
    QVERIFY(driver.done());
    QCOMPARE(driver.shown(), 1);
    QVERIFY(openWhileUp);
    QVERIFY(!DialogOpen);
    QCOMPARE(posWhileUp, CentredPlacement(owner.frameGeometry(), frameWhileUp, area));
}

void TestForms::popupThroughTheSeam_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("ran");  // the item whose handler ran, "" none
    QTest::addColumn<bool>("ticked"); // the checkable item's tick afterwards
    QTest::newRow("first item") << 1 << "mnuOpen" << false;
    QTest::newRow("checkable item ticks") << 3 << "mnuOutline" << true;
    QTest::newRow("closed without a choice") << 0 << "" << false;
    QTest::newRow("separator") << 2 << "" << false;
    QTest::newRow("hidden item") << 4 << "" << false;
    QTest::newRow("disabled item") << 5 << "" << false;
    QTest::newRow("past the end") << 6 << "" << false;
}

void TestForms::popupThroughTheSeam()
{
    QFETCH(int, answer);
    QFETCH(QString, ran);
    QFETCH(bool, ticked);
    QMenu menu;
    menu.setObjectName(QStringLiteral("mnuTree"));
    QStringList handled;
    bool openInHandler = true;
    auto item = [&](const char *name, bool visible, bool enabled, bool checkable) {
        QAction *action = menu.addAction(QLatin1String(name));
        action->setObjectName(QLatin1String(name));
        action->setVisible(visible);
        action->setEnabled(enabled);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [&, action] {
            handled.append(action->objectName());
            openInHandler = DialogOpen;
        });
        return action;
    };
    item("mnuOpen", true, true, false);
    menu.addSeparator();
    QAction *outline = item("mnuOutline", true, true, true);
    item("mnuHidden", false, true, false);
    item("mnuDisabled", true, false, false);

    bool openWhileUp = false;
    ModalSeam::setHandler(QStringLiteral("mnuTree"), [&](const ModalRequest &request, const std::function<int()> &) {
        openWhileUp = DialogOpen;
        // No item runs while the menu is up.
        return handled.isEmpty() && request.form == &menu ? answer : -1;
    });
    QAction *chosen = ShowPopupMenu(&menu, 1500, 3000);
    QVERIFY(openWhileUp);
    QVERIFY(!DialogOpen);
    QCOMPARE(chosen ? chosen->objectName() : QString(), ran);
    QCOMPARE(handled, ran.isEmpty() ? QStringList() : QStringList{ran});
    if (!ran.isEmpty())
        QVERIFY(!openInHandler);
    QCOMPARE(outline->isChecked(), ticked);
}

void TestForms::popupShownForReal()
{
    // Shown for real: the menu appears at the point given in twips, and the chosen item's
    // handler runs once the menu has closed, with its tick set.
    QMenu menu;
    menu.setObjectName(QStringLiteral("mnuCell"));
    QAction *first = menu.addAction(QStringLiteral("&Copy"));
    QAction *tick = menu.addAction(QStringLiteral("&Voice"));
    tick->setCheckable(true);
    bool menuUpInHandler = true;
    bool openInHandler = true;
    bool tickInHandler = false;
    int runs = 0;
    connect(first, &QAction::triggered, this, [&] { ++runs; });
    connect(tick, &QAction::triggered, this, [&](bool checked) {
        ++runs;
        menuUpInHandler = menu.isVisible();
        openInHandler = DialogOpen;
        tickInHandler = checked;
    });
    QPoint shownAt;
    bool openWhileUp = false;
    QTimer pick;
    pick.setInterval(10);
    connect(&pick, &QTimer::timeout, this, [&] {
        if (QApplication::activePopupWidget() != &menu || !menu.isVisible())
            return;
        pick.stop();
        shownAt = menu.pos();
        openWhileUp = DialogOpen;
        menu.setActiveAction(tick);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    pick.start();
    QAction *chosen = ShowPopupMenu(&menu, 1500, 3000);
    QCOMPARE(chosen, tick);
    QVERIFY(openWhileUp);
    QCOMPARE(shownAt, QPoint(100, 200));
    QCOMPARE(runs, 1);
    QVERIFY(!menuUpInHandler);
    QVERIFY(!openInHandler);
    QVERIFY(tickInHandler);
    QVERIFY(tick->isChecked());
}

void TestForms::posting_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("timer");  // "form.timer" enabled afterwards
    QTest::addColumn<int>("code");
    QTest::newRow("viewer command") << "viewer" << "frmPhoto.Timer4" << int(VcRefreshInfo);
    QTest::newRow("viewer command to the page as owner") << "viewerPage" << "frmPhoto.Timer4" << int(VcRebuildOutline);
    QTest::newRow("viewer command to an owner that is no page") << "viewerOwner" << "" << int(VcRebuildOutline);
    QTest::newRow("main window action") << "main" << "frmMain.Timer1" << 13;
    QTest::newRow("address command") << "address" << "frmAddress.Timer1" << int(AcNewFolder);
    QTest::newRow("page command") << "page" << "frmPhoto.Timer1" << int(PageNext);
    QTest::newRow("relayout") << "relayout" << "frmPhoto.Timer1" << int(PageRedisplay);
}

void TestForms::posting()
{
    QFETCH(QString, channel);
    QFETCH(QString, timer);
    QFETCH(int, code);
    Windows windows;
    PageModel().clearCommands();
    if (channel == QLatin1String("viewer")) {
        PostViewerCommand(qint16(code));
        QCOMPARE(PostedPageCodes(), QList<int>{code});
    } else if (channel == QLatin1String("viewerPage")) {
        // The tree popup posts to the album page it was opened on.
        PostViewerCommand(qint16(code), windows.photo);
        QCOMPARE(PostedPageCodes(), QList<int>{code});
    } else if (channel == QLatin1String("viewerOwner")) {
        // Another owner runs no viewer commands, whatever timers it has: nothing is queued.
        addTimer(windows.select, "Timer4");
        PostViewerCommand(qint16(code), windows.select);
        QCOMPARE(PostedPageCodes(), QList<int>());
    } else if (channel == QLatin1String("main")) {
        PostMainAction(qint16(code));
        QCOMPARE(int(PendingMainAction), code);
    } else if (channel == QLatin1String("address")) {
        PostAdrCommand(qint16(code));
        QCOMPARE(Control<FormTimer>(windows.address, QStringLiteral("Timer1"))->interval(), code);
        QCOMPARE(PostedPageCodes(), QList<int>());
    } else if (channel == QLatin1String("page")) {
        PostPageCommand(qint16(code));
        QCOMPARE(int(AlbumView.Pos.PageCmd), code);
        QVERIFY(!AlbumView.Pos.RelayoutNeeded);
    } else {
        RequestRelayout();
        QCOMPARE(int(AlbumView.Pos.PageCmd), code);
        QVERIFY(AlbumView.Pos.RelayoutNeeded);
    }
    // Exactly the channel's timer is enabled.
    QCOMPARE(windows.enabledTimers(), timer.isEmpty() ? QStringList() : QStringList{timer});
}

void TestForms::postingToAFormNotLoaded()
{
    // Without the receiving form the code is stored and nothing else happens; a command for the
    // album page, whose one channel is the page's queue, is not kept for a page to come.
    MissingRecorder recorder;
    PostViewerCommand(VcRebuildOutline);
    QCOMPARE(PostedPageCodes(), QList<int>());
    PostMainAction(14);
    QCOMPARE(int(PendingMainAction), 14);
    PostAdrCommand(AcReload);
    RequestRelayout();
    QVERIFY(AlbumView.Pos.RelayoutNeeded);
    QVERIFY(recorder.seen.isEmpty());
}

void TestForms::guardedTimerTick_data()
{
    QTest::addColumn<bool>("engineError");
    QTest::addColumn<QString>("message");
    QTest::newRow("engine error") << true << "No current record.";
    QTest::newRow("other error") << false << "cannot read the file";
}

void TestForms::guardedTimerTick()
{
    QFETCH(bool, engineError);
    QFETCH(QString, message);
    QWidget form;
    form.setObjectName(QStringLiteral("frmPhoto"));
    FormTimer *timer = addTimer(&form, "Timer4");
    int ticks = 0;
    int completed = 0;
    connect(timer, &FormTimer::timeout, &form, Guarded(&form, [&] {
                timer->setEnabled(false);
                if (++ticks == 1) {
                    if (engineError)
                        throw DbError(DbErr::NoCurrentRecord, message);
                    throw std::runtime_error(message.toStdString());
                }
                ++completed;
            }));
    ModalSeam::setAutoAnswer(true, 1);

    timer->setEnabled(true);
    QVERIFY(FireTimer(&form, QStringLiteral("Timer4")));
    QList<ModalRequest> history = ModalSeam::history();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).kind, QStringLiteral("msg"));
    QCOMPARE(history.at(0).text, message);
    QCOMPARE(history.at(0).buttons, 1);
    QCOMPARE(completed, 0);
    QVERIFY(!DialogOpen);

    // The timer is still usable: the next tick runs to its end, nothing more is reported.
    QVERIFY(!FireTimer(&form, QStringLiteral("Timer4")));
    timer->setEnabled(true);
    QVERIFY(FireTimer(&form, QStringLiteral("Timer4")));
    QCOMPARE(completed, 1);
    QCOMPARE(ModalSeam::history().size(), 1);
    QVERIFY(RunGuarded(&form, [] {}));
}

void TestForms::activationTopLevel()
{
    QWidget first;
    first.setObjectName(QStringLiteral("frmDiary"));
    QWidget second;
    int activations = 0;
    OnFormActivate(&first, [&] { ++activations; });
    second.show();
    second.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&second));
    first.show();
    first.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&first));
    QCOMPARE(activations, 1);
    // Activating it again while it is active is not a new activation.
    first.activateWindow();
    QCoreApplication::processEvents();
    QCOMPARE(activations, 1);
    second.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&second));
    QCOMPARE(activations, 1);
    first.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&first));
    QCOMPARE(activations, 2);
}

void TestForms::activationMdiChild()
{
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto *photo = new QWidget;
    photo->setObjectName(QStringLiteral("frmPhoto"));
    int photoActivations = 0;
    // The handler is set before the form is placed in its subwindow, as a form's constructor does.
    OnFormActivate(photo, [&] { ++photoActivations; });
    QMdiSubWindow *photoWindow = area->addSubWindow(photo);
    auto *notes = new QWidget;
    int notesActivations = 0;
    OnFormActivate(notes, [&] { ++notesActivations; });
    QMdiSubWindow *notesWindow = area->addSubWindow(notes);
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // Showing the frame activates its children in turn, the last one made ending active.
    QCOMPARE(area->activeSubWindow(), notesWindow);
    QCOMPARE(photoActivations, 1);
    QCOMPARE(notesActivations, 1);

    area->setActiveSubWindow(photoWindow);
    QCOMPARE(photoActivations, 2);
    QCOMPARE(notesActivations, 1);
    // Activating the active child again is no new activation.
    area->setActiveSubWindow(photoWindow);
    QCOMPARE(photoActivations, 2);
    area->setActiveSubWindow(notesWindow);
    QCOMPARE(notesActivations, 2);
    area->setActiveSubWindow(photoWindow);
    QCOMPARE(photoActivations, 3);
    QCOMPARE(notesActivations, 2);
}

void TestForms::endProgram()
{
    QVERIFY(!ProgramEnded());
    EndProgram();
    EndProgram(3);
    QCOMPARE(EndProgramCalls(), QList<int>({0, 3}));
    QVERIFY(ProgramEnded());
    QCOMPARE(ProgramExitCode(), 3);
    ResetForTest();
    QVERIFY(!ProgramEnded());
    QVERIFY(EndProgramCalls().isEmpty());
}

void TestForms::resetGlobals()
{
    QWidget form;
    MainForm = &form;
    PageModel().post(VcReselect);
    DialogOpen = true;
    AlbumView.Pos.PageCmd = 6;
    SetViewCurrent(AlbumView.CurFile, QStringLiteral("a.jpg"));
    OutlineTrees.ClipTree = 1;
    ResetForTest();
    QVERIFY(MainForm.isNull());
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!DialogOpen);
    QCOMPARE(int(AlbumView.Pos.PageCmd), 0);
    QVERIFY(AlbumView.CurFile->isEmpty());
    QCOMPARE(int(OutlineTrees.ClipTree), -1);
    QCOMPARE(TwipsPerPixel, 0.0f);
}

// ---- text shown as it stands ----------------------------------------------------------------

void TestForms::plainTextShowsAsItStands_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("<b>x</b> <img src=\"/dev/zero\">");
    QTest::newRow("markup after blanks") << QStringLiteral("  two  blanks <i>x</i>");
    QTest::newRow("a shortcut mark") << QStringLiteral("Tom & Jerry");
    QTest::newRow("an unsaved mark") << QStringLiteral("draft [*] copy");
    QTest::newRow("plain") << QStringLiteral("Holidays 2004");
}

// A name shows as it stands in a label, a tool tip, a window title and a caption: no markup is
// read, no "&" becomes a shortcut, no "[*]" becomes the unsaved mark.
void TestForms::plainTextShowsAsItStands()
{
    QFETCH(QString, text);

    PlainLabel label(text);
    QCOMPARE(label.text(), text);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    label.setText(text + QStringLiteral(" again"));
    QCOMPARE(label.textFormat(), Qt::PlainText);

    const QString tip = PlainToolTip(text);
    QCOMPARE(Qt::mightBeRichText(tip) ? OwnRichText::plainText(tip) : tip, text);

    QWidget window;
    window.setWindowTitle(PlainTitle(text));
    window.winId();
    QCOMPARE(window.windowHandle()->title(), text);

    QPushButton button(PlainCaption(text));
    QVERIFY(QKeySequence::mnemonic(button.text()).isEmpty());
    QCOMPARE(QString(button.text()).replace(QLatin1String("&&"), QLatin1String("&")), text);
}

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
