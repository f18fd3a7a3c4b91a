// The program with the keyboard alone, as a user without a mouse drives it: Tab and Shift+Tab
// go round the album page's controls without a trap; a page loaded by a click or a key leaves
// the focus in the control the user is in; the page keys keep working after Escape and at the
// first and last page; the Menu key and Shift+F10 open the popup of the tree the user is in.

#include "CurrentItemWrites.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"

#include "data/Commands.h"
#include "data/NodeKey.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/AccessKeys.h"
#include "platform/forms/FocusStyle.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/forms/OwnRichText.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "platform/db/Database.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "tree/SubTreeView.h"
#include "viewer/frmPhoto.h"
#include "shell/FormMakers.h"
#include "show/MusicWindowHooks.h"
#include "show/ShowForms.h"
#include "tree/TreeForms.h"
#include "print_help/HelpViewer.h"
#include "print_help/PrintDialog.h"
#include "contacts/KindlistWindow.h"
#include "contacts/frmDiary.h"
#include "contacts/frmSendMail.h"
#include "organise/AddPhotoSources.h"
#include "organise/OrganiseForms.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTextEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QAbstractButton>
#include "tree/frmDropMenu.h"
#include <QPointer>
#include <QRadioButton>
#include <QMainWindow>
#include <QSet>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QTreeWidget>

namespace {

QString nameOf(const QWidget *widget)
{
    if (auto *tool = qobject_cast<const QToolButton *>(widget); tool && tool->defaultAction())
        return tool->defaultAction()->objectName();
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

} // namespace

class TestKeyboard : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageTabWalk_data();
    void pageTabWalk();
    void orderBoxArrows();
    void pageLoadLeavesTheFocus_data();
    void pageLoadLeavesTheFocus();
    void pageKeysKeepWorking_data();
    void pageKeysKeepWorking();
    void stoppingTheShowOpensNothing();
    void treePopupKeysAfterALoad_data();
    void treePopupKeysAfterALoad();
    void windowTabWalkAndEscape_data();
    void windowTabWalkAndEscape();
    void escapeInAPreviewPlayer_data();
    void escapeInAPreviewPlayer();
    void accessKeys_data();
    void accessKeys();
    void diaryByKeys();
    void addressBookByKeys();
    void defaultButtonShowsFocus_data();
    void defaultButtonShowsFocus();
    void notesFormatByKeys_data();
    void notesFormatByKeys();
    void notesFormatOnASelection_data();
    void notesFormatOnASelection();
    void keysStayOnTheButtonAfterItsDialog_data();
    void keysStayOnTheButtonAfterItsDialog();
    void musicPlayerBySpace();
    void focusShowsAtEveryStop_data();
    void focusShowsAtEveryStop();
    void sharedAccessKeysAct();
    void sharedKeyInAMenu_data();
    void sharedKeyInAMenu();
    // Last: it installs what every program does for the keyboard.
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();

private:
    // Album Beach: subjects S1 and S2 of five pictures each (p01-p05, p06-p10), the view on
    // the album from S1, the outline shown; the page of perPage cells loaded from p01, the main
    // window in front.
    void openPage(qint16 perPage);
    QTreeWidget *tree(int index) const { return m_page->outlineTree(index); }
    QTreeWidgetItem *node(int index, const QString &text) const;
    // The widget the window's keys go to.
    QWidget *focus() const { return m_main->focusWidget(); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The page's timers as they come (the page step, the commands, the main window's), then the
    // cell loader to the page's end.
    void runTimers();
    // The files the page's cells show, by name ("p01 p02 ...").
    QString shownFiles() const;
    // Opens form (modal or not) on the page, Tabs to its rich notes box, empties it and hands it
    // to type, whose outcome ("" when all went as it should) it returns.
    QString driveNotesBox(const QString &form, const QString &box, bool modal,
                          const std::function<QString(QTextEdit *)> &type);
};

void TestKeyboard::init()
{
    startPageTest();
    setCellDefaults();
}

void TestKeyboard::cleanup()
{
    endPageTest();
}

void TestKeyboard::openPage(qint16 perPage)
{
    addBeach({.subjects = 2, .rows = 5, .level = QStringLiteral("A")});
    if (QTest::currentTestFailed())
        return;
    AlbumView.Pos.SelAlbumID = m_album;
    AlbumView.Pos.SelSubjectID = m_subjects.value(0);
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S1"));
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(perPage);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!tree(0)->isHidden());
    runPage(PageRedisplay, LoaderStart::Unchecked);
    // A cell takes the keys once it shows its picture, after its header is read.
    QVERIFY(cellsSettled());
    tree(0)->expandAll();
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    ClearWindowHookCalls();
}

QTreeWidgetItem *TestKeyboard::node(int index, const QString &text) const
{
    for (QTreeWidgetItem *each : TreeNodes(tree(index))) {
        if (each->text(0) == text || FileNameOfNode(each->text(0)) == text)
            return each;
    }
    return nullptr;
}

void TestKeyboard::press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *to = focus();
    QVERIFY2(to, "no widget has the keys");
    QTest::keyClick(to, Qt::Key(key), modifiers);
}

void TestKeyboard::runTimers()
{
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        bool fired = false;
        for (const char *name : {"Timer4", "Timer1"})
            fired = FireTimer(m_page, QLatin1String(name)) || fired;
        fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
        fired = loadToEnd() > 0 || fired;
        if (!fired)
            break;
    }
}

QString TestKeyboard::shownFiles() const
{
    QStringList names;
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        const PageItem item = m_page->cellItem(i);
        if (item.isValid() && m_page->Image1().at(i)->isVisibleTo(m_page))
            names << item.PicName.raw().section(QLatin1Char('.'), 0, 0);
    }
    return names.join(QLatin1Char(' '));
}

// Tab (or Shift+Tab) from the first cell reaches every control of the page, in turn, and comes
// back round to the cell: the order box, the file line and the trees let the key go on.
void TestKeyboard::pageTabWalk_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

void TestKeyboard::pageTabWalk()
{
    QFETCH(bool, backwards);
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    QWidget *start = m_page->Image1().at(0);
    start->setFocus();
    QCOMPARE(focus(), start);
    const QStringList wanted{"Image1_1", "Image1_2", "Image1_3", "lblFileName",
                             "tvPhoto_0",  "cobTVFile", "tvPhoto_1"};
    QStringList walk;
    for (int i = 0; i < 20; ++i) {
        press(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = focus();
        QVERIFY2(now && m_page->isAncestorOf(now), qPrintable(walk.join(QLatin1Char(',')) + QStringLiteral(" then ") + nameOf(now)));
        if (now == start)
            break;
        // The combo box's own line is the box.
        walk << nameOf(now->objectName().isEmpty() && now->parentWidget() ? now->parentWidget() : now);
    }
    QCOMPARE(focus(), start);
    for (const QString &control : wanted)
        QVERIFY2(walk.contains(control), qPrintable(control + QStringLiteral(" not reached: ") + walk.join(QLatin1Char(','))));
    // In the order the controls stand: the cells in turn, then the file line.
    QStringList seen = walk;
    if (backwards)
        std::reverse(seen.begin(), seen.end());
    QVERIFY(seen.indexOf(QStringLiteral("Image1_1")) < seen.indexOf(QStringLiteral("Image1_2")));
    QVERIFY(seen.indexOf(QStringLiteral("Image1_3")) < seen.indexOf(QStringLiteral("lblFileName")));
    QVERIFY(seen.indexOf(QStringLiteral("tvPhoto_0")) < seen.indexOf(QStringLiteral("tvPhoto_1")));
}

// The arrows in the order box choose the order, as a click on its list does.
void TestKeyboard::orderBoxArrows()
{
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    auto *box = Control<QComboBox>(m_page, QStringLiteral("cobTVFile"));
    box->setFocus();
    QCOMPARE(box->currentIndex(), 0);
    press(Qt::Key_Down);
    QCOMPARE(box->currentIndex(), 1);
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(1));
    QVERIFY(Control<FormTimer>(m_main.get(), QStringLiteral("Timer1"))->isEnabled());
    runTimers();
    press(Qt::Key_Up);
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(0));
    runTimers();
    // The new order's page does not take the focus from the box.
    QCOMPARE(focus()->parentWidget() == box ? box : focus(), box);
    // A page key typed in the box still pages.
    const QString before = shownFiles();
    press(Qt::Key_P);
    runTimers();
    QVERIFY(shownFiles() != before);
    QCOMPARE(focus()->parentWidget() == box ? box : focus(), box);
}

// The control the user is in keeps the focus while the page changes under it: by a page key
// typed there, or by a click in the outline or the file list. On the cells the keys follow the
// new page's cells.
void TestKeyboard::pageLoadLeavesTheFocus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("how");     // "N" or "click" (on S2 in the outline, p04 in the file list)
    QTest::addColumn<QString>("page");    // the files shown afterwards
    QTest::addColumn<QString>("keysIn");  // the control with the focus afterwards

    QTest::newRow("N in the outline") << "tvPhoto_0" << "N" << "p05 p06 p07 p08" << "tvPhoto_0";
    QTest::newRow("N in the file list") << "tvPhoto_1" << "N" << "p05 p06 p07 p08" << "tvPhoto_1";
    QTest::newRow("N in the file line") << "lblFileName" << "N" << "p05 p06 p07 p08" << "lblFileName";
    QTest::newRow("N in the order box") << "cobTVFile" << "N" << "p05 p06 p07 p08" << "cobTVFile";
    QTest::newRow("click in the outline") << "tvPhoto_0" << "click" << "p06 p07 p08 p09" << "tvPhoto_0";
    QTest::newRow("click in the file list") << "tvPhoto_1" << "click" << "p04 p05 p06 p07" << "tvPhoto_1";
    QTest::newRow("N on a cell") << "Image1_1" << "N" << "p05 p06 p07 p08" << "Image1_3";
}

void TestKeyboard::pageLoadLeavesTheFocus()
{
    QFETCH(QString, control);
    QFETCH(QString, how);
    QFETCH(QString, page);
    QFETCH(QString, keysIn);
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    auto *start = Control<QWidget>(m_page, control);
    start->setFocus();
    if (how == QLatin1String("N")) {
        press(Qt::Key_N);
    } else {
        const int index = control == QLatin1String("tvPhoto_0") ? 0 : 1;
        QTreeWidgetItem *target = node(index, index == 0 ? QStringLiteral("S2") : QStringLiteral("p04.jpg"));
        QVERIFY(target);
        const QRect at = tree(index)->visualItemRect(target);
        QTest::mouseClick(tree(index)->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    }
    runTimers();
    QCOMPARE(shownFiles(), page);
    QWidget *now = focus();
    if (now && now->parentWidget() && now->objectName().isEmpty())
        now = now->parentWidget();
    QCOMPARE(nameOf(now), keysIn);
}

// The page keys keep working where they would stop before: after Escape, and when a page key
// found no page to go to (the last page, the first page).
void TestKeyboard::pageKeysKeepWorking_data()
{
    QTest::addColumn<int>("startAt");      // the page's first file, p01 = 1
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("page");     // the files shown afterwards

    QTest::newRow("Escape, then N") << 1 << QList<int>{Qt::Key_Escape, Qt::Key_N} << "p05 p06 p07 p08";
    QTest::newRow("Escape twice, then Space") << 5 << QList<int>{Qt::Key_Escape, Qt::Key_Escape, Qt::Key_Space}
                                              << "p09 p10";
    QTest::newRow("N on the last page, then P") << 9 << QList<int>{Qt::Key_N, Qt::Key_P} << "p05 p06 p07 p08";
    QTest::newRow("Space on the last page, then comma") << 9 << QList<int>{Qt::Key_Space, Qt::Key_Comma}
                                                        << "p05 p06 p07 p08";
    QTest::newRow("P on the first page, then N") << 1 << QList<int>{Qt::Key_P, Qt::Key_N} << "p05 p06 p07 p08";
    QTest::newRow("Escape, N on the last page, then P") << 9 << QList<int>{Qt::Key_Escape, Qt::Key_N, Qt::Key_P}
                                                        << "p05 p06 p07 p08";
}

void TestKeyboard::pageKeysKeepWorking()
{
    QFETCH(int, startAt);
    QFETCH(QList<int>, keys);
    QFETCH(QString, page);
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    AlbumView.Pos.SelLevel = QStringLiteral("C"); // no end-of-scope question at the last page
    if (startAt > 1) {
        pageStartsAt(startAt);
        runPage(PageRedisplay, LoaderStart::Unchecked);
    }
    m_page->Image1().at(0)->setFocus();
    for (int key : keys) {
        press(key);
        runTimers();
        QVERIFY2(focus() && m_page->isAncestorOf(focus()), qPrintable(nameOf(focus())));
    }
    // Each placed cell shows once its picture's header, read on a worker, has come.
    QTRY_COMPARE(shownFiles(), page);
}

// S starts the show in the window and S stops it, also while a page of it is loading: the page
// ends with its last cell selected, and no window opens (a selection at a page's end is no press
// on a cell).
void TestKeyboard::stoppingTheShowOpensNothing()
{
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    QStringList forms;
    WindowHooks::showForm = [&forms](const QString &name, QWidget *) {
        forms << name;
        return 0;
    };
    m_page->Image1().at(0)->setFocus();
    press(Qt::Key_S);
    QVERIFY(AlbumView.AutoPlayOn);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    QVERIFY(AlbumView.PageLoading);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer2")));
    press(Qt::Key_S);
    QVERIFY(!AlbumView.AutoPlayOn);
    runTimers();
    QVERIFY(!timer(QStringLiteral("Timer2"))->isEnabled());
    QCOMPARE(forms, QStringList());
    QVERIFY(AlbumView.SelCell >= 0);
}

// The Menu key and Shift+F10 in the outline open the popup of its current node, also when a
// click or a key in the tree has just loaded a page; the file list has none (and never the
// picture's popup of a cell).
void TestKeyboard::treePopupKeysAfterALoad_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("how");   // "click" on the node, or "N" typed in the tree
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("popup"); // the popup opened: "Sel_Menu" or none

    QTest::newRow("outline, Menu after a click") << 0 << "click" << int(Qt::Key_Menu) << int(Qt::NoModifier)
                                                 << "Sel_Menu";
    QTest::newRow("outline, Shift+F10 after a click") << 0 << "click" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                                                      << "Sel_Menu";
    QTest::newRow("outline, Menu after N") << 0 << "N" << int(Qt::Key_Menu) << int(Qt::NoModifier) << "Sel_Menu";
    QTest::newRow("file list, Menu after a click") << 1 << "click" << int(Qt::Key_Menu) << int(Qt::NoModifier) << "";
    QTest::newRow("file list, Shift+F10 after N") << 1 << "N" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "";
}

void TestKeyboard::treePopupKeysAfterALoad()
{
    QFETCH(int, index);
    QFETCH(QString, how);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, popup);
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    QTreeWidget *view = tree(index);
    view->setFocus();
    QTreeWidgetItem *target = node(index, index == 0 ? QStringLiteral("S2") : QStringLiteral("p03.jpg"));
    QVERIFY(target);
    if (how == QLatin1String("click")) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualItemRect(target).center());
    } else {
        view->setCurrentItem(target);
        press(Qt::Key_N);
    }
    runTimers();
    QVERIFY(!AlbumView.PageLoading);
    QString pressedTag;
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &, const std::function<int()> &) {
        pressedTag = OutlineTrees.SelNode[0] ? NodeTag(OutlineTrees.SelNode[0]) : QString();
        return 0;
    });
    press(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(focus(), view);
    QVERIFY(ModalRequestsOf(QStringLiteral("SEL_PIC_DROP_MENU")).isEmpty());
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), popup.isEmpty() ? 0 : 1);
    if (!popup.isEmpty())
        QCOMPARE(pressedTag, NodeTag(view->currentItem()));
}

// ---- the windows ---------------------------------------------------------------------------

namespace {

// What Tab (or Shift+Tab) met going round a window from the control that has the focus.
struct TabWalk
{
    QStringList reached;  // the controls, in turn
    QStringList missed;   // controls the walk never reached
    QString trappedIn;    // the control that kept the focus on Tab, if any
    bool cameBack = false; // the walk came round to where it started
};

QString controlName(const QWidget *w)
{
    // An editable box's own line stands for the box.
    if (w && w->objectName().isEmpty() && w->parentWidget() && qobject_cast<QComboBox *>(w->parentWidget()))
        w = w->parentWidget();
    return w ? w->objectName() + QLatin1Char(':') + QLatin1String(w->metaObject()->className()) : QString();
}

// The controls of window that Tab should reach: shown, enabled and taking Tab. Of a group of
// option buttons Tab reaches the one chosen (the arrows choose among them), so one stands for
// its group.
QStringList tabStops(QWidget *window)
{
    QStringList stops;
    QSet<const QWidget *> groups;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)
            || w->focusProxy())
            continue;
        bool inBox = false;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            inBox = inBox || qobject_cast<QComboBox *>(p);
        if (inBox)
            continue;
        if (auto *option = qobject_cast<QRadioButton *>(w); option && option->autoExclusive()) {
            if (groups.contains(w->parentWidget()))
                continue;
            groups.insert(w->parentWidget());
            stops << QStringLiteral("option in ") + w->parentWidget()->objectName();
            continue;
        }
        stops << controlName(w);
    }
    return stops;
}

TabWalk walkTabs(QWidget *window, bool backwards)
{
    TabWalk walk;
    const QStringList stops = tabStops(window);
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != window) {
        walk.trappedIn = QStringLiteral("(the window has no focus: %1 in %2)").arg(controlName(start), start ? controlName(start->window()) : QString());
        return walk;
    }
    const int key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
    for (int i = 0; i < stops.size() * 2 + 4; ++i) {
        QWidget *was = QApplication::focusWidget();
        QTest::keyClick(was, Qt::Key(key), backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget();
        if (now == was || !now || now->window() != window) {
            walk.trappedIn = controlName(was) + (now && now != was ? QStringLiteral(" (left the window)") : QString());
            break;
        }
        if (now == start) {
            walk.cameBack = true;
            break;
        }
        auto *option = qobject_cast<QRadioButton *>(now);
        walk.reached << (option && option->autoExclusive() ? QStringLiteral("option in ") + now->parentWidget()->objectName()
                                                           : controlName(now));
    }
    walk.reached << controlName(start);
    if (auto *option = qobject_cast<QRadioButton *>(start); option && option->autoExclusive())
        walk.reached << QStringLiteral("option in ") + start->parentWidget()->objectName();
    for (const QString &stop : stops) {
        if (!walk.reached.contains(stop))
            walk.missed << stop;
    }
    return walk;
}

void registerForms()
{
    static const bool registered = [] {
        RegisterShowForms(&RegisterFormMaker);
        RegisterTreeForms(&RegisterFormMaker);
        RegisterHelpForms(&RegisterFormMaker);
        RegisterContactForms(&RegisterFormMaker);
        RegisterOrganiseForms(&RegisterFormMaker);
        RegisterPrintForms(&RegisterFormMaker);
        InstallMailDialog(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// Every window a user reaches from the menus, by the keyboard alone: Tab and Shift+Tab go round
// every control it shows and come back to the first, no control keeps the Tab key, and Escape
// leaves it as its Cancel, Close or Exit button does.
void TestKeyboard::windowTabWalkAndEscape_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("modal");

    QTest::newRow("explorer (Open)") << "frmSelect" << true;
    QTest::newRow("find") << "frmSearch" << true;
    QTest::newRow("new album") << "frmAlbum" << true;
    QTest::newRow("add photos") << "frmAddPhoto" << true;
    QTest::newRow("details") << "frmPhotoDetails" << true;
    QTest::newRow("print") << "frmPrint" << true;
    QTest::newRow("copy to a folder") << "frmCopyImages" << true;
    QTest::newRow("CD export") << "frmCreateCD" << true;
    QTest::newRow("scan") << "frmScanGraphics" << true;
    QTest::newRow("password") << "frmPassword" << true;
    QTest::newRow("help") << "frmHelp" << true;
    QTest::newRow("show settings") << "frmSSSettings" << true;
    QTest::newRow("mail") << "frmSendMail" << true;
    QTest::newRow("address book") << "frmAddress" << false;
    QTest::newRow("diary") << "frmDiary" << false;
    QTest::newRow("Kindlist") << "Kindlist" << false;
    QTest::newRow("music window") << "frmWave" << false;
}

void TestKeyboard::windowTabWalkAndEscape()
{
    QFETCH(QString, form);
    QFETCH(bool, modal);
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, CreateDate) VALUES "
                                      "('Friends', 'Ann', 'Lee', '2004-01-02')"));
    // The add dialog asks the machine for scanners: none here.
    const auto sourcesBack = qScopeGuard([] { AddPhotoSources::restoreDefaults(); });
    AddPhotoSources::scannerSourceCount = [] { return 0; };
    RetCode = 0;
    TabWalk forwards, backwards;
    bool escapeClosed = false;
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        // The window system tells the activation first, the widgets take it in turn.
        QTRY_VERIFY2(window->isActiveWindow() && QApplication::focusWidget()
                     && QApplication::focusWidget()->window() == window,
                     qPrintable(QStringLiteral("active %1, keys in %2").arg(controlName(QApplication::activeWindow()), controlName(QApplication::focusWidget()))));
        QWidget *first = QApplication::focusWidget();
        forwards = walkTabs(window, false);
        if (first)
            first->setFocus(Qt::TabFocusReason);
        backwards = walkTabs(window, true);
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
        escapeClosed = !window->isVisible();
    };
    if (modal) {
        DialogDriver driver(form, {drive});
        ShowFormModal(form, m_main.get());
        QVERIFY(driver.done());
    } else {
        QPointer<QWidget> window;
        if (form == QLatin1String("Kindlist")) {
            window = new KindlistWindow(m_fx->path(QStringLiteral("PhotoDB.mdb")));
        } else if (form == QLatin1String("frmWave")) {
            InstallMusicWindowHooks();
            window = WindowHooks::loadMusicWindow();
        } else {
            window = NewForm(form, m_main.get());
        }
        QVERIFY(window);
        window->show();
        drive(window);
        delete window.data();
    }
    const auto say = [](const TabWalk &walk) {
        return QStringLiteral("reached %1; missed %2; kept by %3")
            .arg(walk.reached.join(QLatin1Char(',')), walk.missed.join(QLatin1Char(',')), walk.trappedIn);
    };
    QVERIFY2(forwards.cameBack && forwards.missed.isEmpty(), qPrintable(QStringLiteral("Tab: ") + say(forwards)));
    QVERIFY2(backwards.cameBack && backwards.missed.isEmpty(), qPrintable(QStringLiteral("Shift+Tab: ") + say(backwards)));
    QVERIFY2(escapeClosed, "Escape left the window open");
    if (form == QLatin1String("frmSelect"))
        QCOMPARE(RetCode, qint16(1)); // as Cancel
}

// A window that previews a movie closes by Escape also while its player has the focus (Tab
// reaches the player); the album page's players keep their keys for the page.
void TestKeyboard::escapeInAPreviewPlayer_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("modal");

    QTest::newRow("explorer (Open)") << "frmSelect" << true;
    QTest::newRow("add photos") << "frmAddPhoto" << true;
    QTest::newRow("address book") << "frmAddress" << false;
    QTest::newRow("diary") << "frmDiary" << false;
}

void TestKeyboard::escapeInAPreviewPlayer()
{
    QFETCH(QString, form);
    QFETCH(bool, modal);
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    const auto sourcesBack = qScopeGuard([] { AddPhotoSources::restoreDefaults(); });
    AddPhotoSources::scannerSourceCount = [] { return 0; };
    RetCode = 0;
    QString focused;
    bool escapeClosed = false;
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        const QList<MediaView *> players = window->findChildren<MediaView *>();
        QVERIFY(!players.isEmpty());
        // As when a movie is previewed: the player shown, Tab gone into it.
        MediaView *player = players.first();
        player->show();
        player->setFocus(Qt::TabFocusReason);
        focused = controlName(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        escapeClosed = !window->isVisible();
    };
    if (modal) {
        DialogDriver driver(form, {drive});
        ShowFormModal(form, m_main.get());
        QVERIFY(driver.done());
    } else {
        QPointer<QWidget> window = NewForm(form, m_main.get());
        window->show();
        drive(window);
        delete window.data();
    }
    QVERIFY2(focused.contains(QLatin1String("MediaView")), qPrintable(focused));
    QVERIFY2(escapeClosed, "Escape in the player left the window open");

    // On the album page a cell's player hands its keys to the page, and they stay there: Escape
    // is the page's own key (it keeps the keys on the page), not the main window's.
    MediaView *cellPlayer = m_page->findChildren<MediaView *>().value(0);
    QVERIFY(cellPlayer);
    QList<int> pageKeys;
    const auto back = qScopeGuard([&] { cellPlayer->hide(); });
    const QMetaObject::Connection seen = connect(cellPlayer, &MediaView::KeyDown, this, [&](int code, int) { pageKeys << code; });
    cellPlayer->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(cellPlayer, &escape);
    disconnect(seen);
    QCOMPARE(pageKeys, QList<int>{27});
    QVERIFY(escape.isAccepted());
}

namespace {

// The access key of a caption ("&File" gives F), none for a caption without one.
QChar accessKey(const QString &caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

// The captions that share an access key, "caption|caption" for each key shared, sorted.
QStringList shared(const QStringList &captions)
{
    QMap<QChar, QStringList> keys;
    for (const QString &caption : captions) {
        const QChar key = accessKey(caption);
        if (!key.isNull())
            keys[key] << caption;
    }
    QStringList out;
    for (const QStringList &same : keys) {
        if (same.size() > 1)
            out << same.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// Shared access keys within each menu under root (the items shown), and among the shown
// buttons of window.
QStringList sharedInMenus(const QWidget *root)
{
    QStringList out;
    for (const QMenu *menu : root->findChildren<QMenu *>()) {
        QStringList captions;
        for (const QAction *item : menu->actions()) {
            if (!item->isSeparator() && item->isVisible())
                captions << item->text();
        }
        out << shared(captions);
    }
    out.sort();
    return out;
}

QStringList sharedAmongButtons(const QWidget *window)
{
    QStringList captions;
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(window))
            captions << button->text();
    }
    return shared(captions);
}

} // namespace

// No two items of one menu, and no two buttons of one window, share an access key: where the
// design's captions clash, the later item underlines another letter of its caption. Only twins
// (one command's caption twice, shown one at a time) share theirs.
void TestKeyboard::accessKeys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("designShares");

    QTest::newRow("main window menus") << "frmMain" << QStringList{};
    QTest::newRow("popup menus") << "frmDropMenu" << QStringList{"&Zoom|&Zoom"};
    QTest::newRow("address book") << "frmAddress" << QStringList{"&New Address|&New Address"};
    QTest::newRow("diary") << "frmDiary" << QStringList{};
    QTest::newRow("Kindlist") << "Kindlist" << QStringList{};
    for (const char *form : {"frmSelect", "frmSearch", "frmAlbum", "frmAddPhoto", "frmPhotoDetails", "frmPrint",
                             "frmCopyImages", "frmScanGraphics", "frmPassword", "frmHelp", "frmSSSettings",
                             "frmSendMail"})
        QTest::newRow(form) << QString::fromLatin1(form) << QStringList{};
}

void TestKeyboard::accessKeys()
{
    QFETCH(QString, window);
    QFETCH(QStringList, designShares);
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    QStringList shares;
    if (window == QLatin1String("frmMain")) {
        // As the main window shows them once it has loaded.
        for (const char *name : {"Ply_Opt0", "Slide_Settings"})
            Control<QAction>(m_main.get(), QLatin1String(name))->setVisible(true);
        for (int i = 0; i < 3; ++i)
            ArrayControl<QAction>(m_main.get(), QStringLiteral("br_ImgColor"), i)->setVisible(true);
        shares = sharedInMenus(m_main.get());
    } else if (window == QLatin1String("frmDropMenu")) {
        // The items of a movie's popup shown beside those of a picture's, which show by design;
        // the popup window stays for the run, so they go back as they were.
        QMap<QAction *, bool> shown;
        for (const char *name : {"Video_Play", "Video_Stop", "Video_Zoom", "Pic_AttachPicFName"}) {
            QAction *item = DropMenu()->item(QLatin1String(name));
            shown.insert(item, item->isVisible());
            item->setVisible(true);
        }
        shares = sharedInMenus(DropMenu());
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            it.key()->setVisible(it.value());
        // The hidden window's own menu bar is never shown: only its menus are, as popups.
        shares.removeAll(QStringLiteral("&AutoPlay|&Address"));
    } else {
        QPointer<QWidget> form = window == QLatin1String("Kindlist")
                                     ? new KindlistWindow(m_fx->path(QStringLiteral("PhotoDB.mdb")))
                                     : NewForm(window, m_main.get());
        form->show();
        QCoreApplication::processEvents();
        shares = sharedAmongButtons(form) + sharedInMenus(form);
        form->hide();
        delete form.data();
    }
    designShares.sort();
    QVERIFY2(shares == designShares, qPrintable(shares.join(QStringLiteral(" ; "))));
}

// The diary by the keyboard: Tab reaches the month arrows and the day grid, the arrows move the
// day, Page Up and Page Down turn the month, Enter shows the day's files, Tab leaves the entry
// box without typing into it, and Escape leaves as Exit does, keeping what was typed.
void TestKeyboard::diaryByKeys()
{
    registerForms();
    openPage(4); // its pictures are dated 5 March 2004
    if (QTest::currentTestFailed())
        return;
    const auto clockBack = qScopeGuard([was = frmDiary::Clock] { frmDiary::Clock = was; });
    frmDiary::Clock = [] { return QDateTime(QDate(2004, 3, 3), QTime(10, 0)); };
    QPointer<frmDiary> diary = qobject_cast<frmDiary *>(NewForm(QStringLiteral("frmDiary"), m_main.get()));
    QVERIFY(diary);
    diary->show();
    diary->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == diary);
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    };
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("picPrevM"));
    key(Qt::Key_Tab);
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("picNextM"));
    key(Qt::Key_Space);
    QCOMPARE(diary->shownDate(), QDate(2004, 4, 3));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Return);
    QCOMPARE(diary->shownDate(), QDate(2004, 3, 3));
    // Into the grid: the selected day's cell.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    auto *day = qobject_cast<DayCell *>(QApplication::focusWidget());
    QVERIFY2(day, qPrintable(nameOf(QApplication::focusWidget())));
    QCOMPARE(day->text(), QStringLiteral("3"));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    QCOMPARE(diary->shownDate(), QDate(2004, 3, 5));
    QCOMPARE(qobject_cast<DayCell *>(QApplication::focusWidget())->text(), QStringLiteral("5"));
    key(Qt::Key_Return);
    auto *files = Control<QTreeWidget>(diary, QStringLiteral("tvTree"));
    QVERIFY(files->isVisible());
    QVERIFY(files->topLevelItemCount() > 0);
    key(Qt::Key_Down);
    QCOMPARE(diary->shownDate(), QDate(2004, 3, 12));
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    QCOMPARE(diary->shownDate(), QDate(2004, 2, 27));
    key(Qt::Key_PageDown);
    QCOMPARE(diary->shownDate(), QDate(2004, 3, 27));
    QCOMPARE(qobject_cast<DayCell *>(QApplication::focusWidget())->text(), QStringLiteral("27"));
    // On to the entry box, a line typed, and Tab goes on from it.
    auto *entry = Control<QTextEdit>(diary, QStringLiteral("rtfDiary"));
    for (int i = 0; i < 10 && QApplication::focusWidget() != entry; ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), entry);
    QTest::keyClicks(entry, QStringLiteral("Ski day"));
    key(Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != entry);
    QCOMPARE(entry->toPlainText(), QStringLiteral("Ski day"));
    key(Qt::Key_Escape);
    QTRY_VERIFY(!diary || !diary->isVisible());
    QTextDocument stored;
    stored.setHtml(m_fx->db().scalar(QStringLiteral("SELECT DiaryText FROM Diary WHERE DiaryDate = ?"),
                                     {toStoredValue(QDate(2004, 3, 27))}).toString());
    QCOMPARE(stored.toPlainText(), QStringLiteral("Ski day"));
    delete diary.data();
}

// The address book by the keyboard: Search > Turn On puts the keys in the search field, the
// arrows choose the field and the value (which runs the search), Tab passes through a contact's
// boxes without starting an edit, and Escape leaves.
void TestKeyboard::addressBookByKeys()
{
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    for (const char *row : {"'Ann', 'Lee', 'Paris'", "'Bob', 'Ray', 'Rome'"})
        m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, City, CreateDate) "
                                          "VALUES ('Friends', %1, '2004-01-02')").arg(QLatin1String(row)));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), QStringLiteral("Friends"));
    QPointer<QWidget> book = NewForm(QStringLiteral("frmAddress"), m_main.get());
    book->show();
    book->activateWindow();
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == book);
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    };
    auto *update = Control<QPushButton>(book, QStringLiteral("cUpdate"));
    // Through the contact's boxes: nothing starts an edit.
    Control<QLineEdit>(book, QStringLiteral("tFName"))->setFocus();
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_Tab);
        QVERIFY2(!update->isEnabled(), qPrintable(QStringLiteral("after Tab to ") + nameOf(QApplication::focusWidget())));
    }
    Control<QLineEdit>(book, QStringLiteral("tCity"))->setFocus();
    key(Qt::Key_End);
    key(Qt::Key_Left);
    key(Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!update->isEnabled());

    Control<QAction>(book, QStringLiteral("msSrchOn"))->trigger();
    auto *field = Control<QComboBox>(book, QStringLiteral("cobSrchFld"));
    QCOMPARE(QApplication::focusWidget() == field || QApplication::focusWidget()->parentWidget() == field, true);
    while (field->currentText() != QLatin1String("City") && field->currentIndex() < field->count() - 1)
        key(Qt::Key_Down);
    QCOMPARE(field->currentText(), QStringLiteral("City"));
    // The box that says how to search came once, at Turn On, not again for every field passed.
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")).count(QStringLiteral("Select Search field and value, press ENTER to start the search")), 1);
    key(Qt::Key_Tab);
    auto *value = Control<QComboBox>(book, QStringLiteral("cobSrchValue"));
    QCOMPARE(QApplication::focusWidget() == value || QApplication::focusWidget()->parentWidget() == value, true);
    QCOMPARE(value->count(), 2);
    key(Qt::Key_Down);
    QCOMPARE(book->windowTitle(), QStringLiteral("1 address found"));
    key(Qt::Key_Escape);
    QVERIFY(!book || !book->isVisible());
    delete book.data();
}

// A focused default button looks otherwise than the same button unfocused: the focus shows
// whether it came by Tab or with the window.
void TestKeyboard::defaultButtonShowsFocus_data()
{
    QTest::addColumn<bool>("byTab");
    QTest::newRow("focus by Tab") << true;
    QTest::newRow("focus as the window opens") << false;
}

void TestKeyboard::defaultButtonShowsFocus()
{
    QFETCH(bool, byTab);
    InstallFocusStyle();
    QDialog dialog;
    auto *name = new QLineEdit(&dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(name);
    layout->addWidget(ok);
    dialog.show();
    dialog.activateWindow();
    QTRY_VERIFY(dialog.isActiveWindow());
    name->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(name->hasFocus());
    QVERIFY(ok->isDefault());
    const QImage unfocused = ok->grab().toImage();
    if (byTab)
        QTest::keyClick(name, Qt::Key_Tab);
    else
        ok->setFocus(Qt::ActiveWindowFocusReason);
    QTRY_VERIFY(ok->hasFocus());
    QVERIFY(ok->isDefault());
    const QImage focused = ok->grab().toImage();
    QVERIFY(focused != unfocused);
}

// Notes are formatted from the keyboard: in every box that edits rich notes, Ctrl+B, Ctrl+I and
// Ctrl+U turn their style on for what is typed next and off again; the Details dialog's
// formatting bar is reached by Tab (its buttons are Tab stops) and Space presses a button.
void TestKeyboard::notesFormatByKeys_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<int>("key"); // Ctrl+key, or 0: the bar's button by Tab and Space
    QTest::addColumn<QString>("style");
    const std::tuple<const char *, const char *, bool> boxes[] = {{"frmPhotoDetails", "txtNotes", true},
                                                                  {"frmDiary", "rtfDiary", false}};
    for (const auto &[form, box, modal] : boxes) {
        QTest::addRow("%s: Ctrl+B", form) << form << box << modal << int(Qt::Key_B) << "bold";
        QTest::addRow("%s: Ctrl+I", form) << form << box << modal << int(Qt::Key_I) << "italic";
        QTest::addRow("%s: Ctrl+U", form) << form << box << modal << int(Qt::Key_U) << "underline";
    }
    QTest::newRow("frmPhotoDetails: the bar's Bold") << "frmPhotoDetails" << "txtNotes" << true << 0 << "bold";
    QTest::newRow("frmPhotoDetails: the bar's Italic") << "frmPhotoDetails" << "txtNotes" << true << 0 << "italic";
    QTest::newRow("frmPhotoDetails: the bar's Underline") << "frmPhotoDetails" << "txtNotes" << true << 0 << "underline";
}

namespace {

// Whether format has the style ("bold", "italic" or "underline").
bool hasStyle(const QTextCharFormat &format, const QString &style)
{
    if (style == QLatin1String("bold"))
        return format.fontWeight() > QFont::Normal;
    if (style == QLatin1String("italic"))
        return format.fontItalic();
    return format.fontUnderline();
}

// Whether the character at position i of the box's text has the style.
bool styledAt(QTextEdit *edit, int i, const QString &style)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(i + 1);
    return hasStyle(cursor.charFormat(), style);
}

// The characters of the box's text that have the style, as a mask: "----xxxx".
QString styleMask(QTextEdit *edit, const QString &style)
{
    QString mask;
    for (int i = 0; i < edit->toPlainText().size(); ++i)
        mask += styledAt(edit, i, style) ? QLatin1Char('x') : QLatin1Char('-');
    return mask;
}

} // namespace

QString TestKeyboard::driveNotesBox(const QString &form, const QString &box, bool modal,
                                    const std::function<QString(QTextEdit *)> &type)
{
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return QStringLiteral("the page did not open");
    QString outcome = QStringLiteral("the window never came");
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow() && QApplication::focusWidget()
                    && QApplication::focusWidget()->window() == window);
        auto *edit = Control<QTextEdit>(window, box);
        // Tab to the box, as a person does.
        for (int i = 0; i < 60 && QApplication::focusWidget() != edit; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != edit) {
            outcome = QStringLiteral("Tab never reached the box");
            return;
        }
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        outcome = type(edit);
        edit->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    if (modal) {
        DialogDriver driver(form, {drive});
        ShowFormModal(form, m_main.get());
        if (!driver.done())
            return QStringLiteral("the dialog was not driven");
    } else {
        QPointer<QWidget> window = NewForm(form, m_main.get());
        window->show();
        drive(window);
        delete window.data();
    }
    return outcome;
}

void TestKeyboard::notesFormatByKeys()
{
    QFETCH(QString, form);
    QFETCH(QString, box);
    QFETCH(bool, modal);
    QFETCH(int, key);
    QFETCH(QString, style);
    const QString outcome = driveNotesBox(form, box, modal, [&](QTextEdit *edit) -> QString {
        if (key != 0) {
            QTest::keyClicks(edit, QStringLiteral("Low "));
            QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
            QTest::keyClicks(edit, QStringLiteral("tide"));
            QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier);
            QTest::keyClicks(edit, QStringLiteral(" out"));
            if (edit->toPlainText() != QLatin1String("Low tide out"))
                return QStringLiteral("the box holds \"%1\"").arg(edit->toPlainText());
            if (styleMask(edit, style) != QLatin1String("----xxxx----"))
                return QStringLiteral("the style is not on \"tide\" alone: %1").arg(edit->toHtml());
            return QString();
        }
        QTest::keyClicks(edit, QStringLiteral("Low tide"));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        // Back by Shift+Tab to the bar's button of the style.
        const QString name = style.at(0).toUpper() + style.mid(1);
        QAbstractButton *button = nullptr;
        for (int i = 0; i < 10 && !button; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            auto *tool = qobject_cast<QToolButton *>(QApplication::focusWidget());
            if (tool && tool->defaultAction() && tool->defaultAction()->objectName() == name)
                button = tool;
        }
        if (!button)
            return QStringLiteral("Shift+Tab never reached the bar's %1").arg(name);
        QTest::keyClick(button, Qt::Key_Space);
        if (!styledAt(edit, 0, style) || !styledAt(edit, 7, style))
            return QStringLiteral("Space on %1 left the notes as %2").arg(name, edit->toHtml());
        if (!button->isChecked())
            return QStringLiteral("%1 does not show pressed").arg(name);
        return QString();
    });
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
}

// A style key on a selection turns the style of the selection as a whole, whichever way it was
// selected: on where any of it lacks the style, off where all of it has it (the key read the
// character before the cursor, which for a selection made leftwards lies outside it, so a
// second press on a bold word left it bold).
void TestKeyboard::notesFormatOnASelection_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("leftwards");
    const std::tuple<const char *, const char *, bool> boxes[] = {{"frmPhotoDetails", "txtNotes", true},
                                                                  {"frmDiary", "rtfDiary", false}};
    for (const auto &[form, box, modal] : boxes) {
        QTest::addRow("%s: Ctrl+B, leftwards", form) << form << box << modal << int(Qt::Key_B) << "bold" << true;
        QTest::addRow("%s: Ctrl+I, leftwards", form) << form << box << modal << int(Qt::Key_I) << "italic" << true;
        QTest::addRow("%s: Ctrl+U, leftwards", form) << form << box << modal << int(Qt::Key_U) << "underline"
                                                     << true;
        QTest::addRow("%s: Ctrl+B, rightwards", form) << form << box << modal << int(Qt::Key_B) << "bold" << false;
    }
}

void TestKeyboard::notesFormatOnASelection()
{
    QFETCH(QString, form);
    QFETCH(QString, box);
    QFETCH(bool, modal);
    QFETCH(int, key);
    QFETCH(QString, style);
    QFETCH(bool, leftwards);
    const QString outcome = driveNotesBox(form, box, modal, [&](QTextEdit *edit) -> QString {
        const auto styleKey = [&] { QTest::keyClick(edit, Qt::Key(key), Qt::ControlModifier); };
        QTest::keyClicks(edit, QStringLiteral("Low tide"));
        // "tide" selected by Shift and the arrows, from its end or from its start.
        const auto selectTide = [&] {
            QTest::keyClick(edit, Qt::Key_End);
            if (!leftwards)
                for (int i = 0; i < 4; ++i)
                    QTest::keyClick(edit, Qt::Key_Left);
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(edit, leftwards ? Qt::Key_Left : Qt::Key_Right, Qt::ShiftModifier);
        };
        QStringList steps;
        selectTide();
        styleKey();
        steps << styleMask(edit, style);
        styleKey();
        steps << styleMask(edit, style);
        styleKey();
        steps << styleMask(edit, style);
        // The whole text, part of it styled: on for all of it, then off for all of it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        styleKey();
        steps << styleMask(edit, style);
        styleKey();
        steps << styleMask(edit, style);
        const QString expected = QStringLiteral("----xxxx -------- ----xxxx xxxxxxxx --------");
        if (steps.join(QLatin1Char(' ')) != expected)
            return QStringLiteral("the styled letters went %1, not %2").arg(steps.join(QLatin1Char(' ')), expected);
        return QString();
    });
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
}

// A button that opens a dialog keeps the keys once the dialog is closed unanswered: Space on
// the Details dialog's Font or music button, Escape in the font or file dialog, and the next
// key acts on the same button again (the keys had moved on to the next stop).
void TestKeyboard::keysStayOnTheButtonAfterItsDialog_data()
{
    QTest::addColumn<QString>("button"); // a tool button by its action's name, else a control's
    QTest::addColumn<QString>("kind");   // the dialog it opens, as the modal seam names it
    QTest::newRow("Font") << "Font" << "font";
    QTest::newRow("music file") << "cmdMusic" << "QFileDialog";
}

void TestKeyboard::keysStayOnTheButtonAfterItsDialog()
{
    QFETCH(QString, button);
    QFETCH(QString, kind);
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    // The dialog shows for real; the user leaves it with Escape.
    int opened = 0;
    ModalSeam::setHandler(kind, [&opened](const ModalRequest &, const std::function<int()> &showForReal) {
        ++opened;
        QWidget *owner = QApplication::activeModalWidget();
        QTimer leave;
        leave.setInterval(10);
        QObject::connect(&leave, &QTimer::timeout, [&leave, owner] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog == owner)
                return;
            leave.stop();
            QWidget *keys = dialog->focusWidget();
            QTest::keyClick(keys ? keys : dialog, Qt::Key_Escape);
        });
        leave.start();
        return showForReal();
    });
    QString outcome;
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow() && QApplication::focusWidget()
                    && QApplication::focusWidget()->window() == window);
        QWidget *target = nullptr;
        for (int i = 0; i < 60 && !target; ++i) {
            QWidget *at = QApplication::focusWidget();
            auto *tool = qobject_cast<QToolButton *>(at);
            if (at->objectName() == button || (tool && tool->defaultAction() && tool->defaultAction()->objectName() == button))
                target = at;
            else
                QTest::keyClick(at, Qt::Key_Tab);
        }
        if (!target) {
            outcome = QStringLiteral("Tab never reached %1").arg(button);
            return;
        }
        QTest::keyClick(target, Qt::Key_Space);
        // The window manager's part (the headless platform has none): the window is active again.
        window->activateWindow();
        if (opened != 1)
            outcome = QStringLiteral("Space on %1 opened %2 dialogs").arg(button).arg(opened);
        else if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000))
            outcome = QStringLiteral("the window did not get the keys back");
        else if (QApplication::focusWidget() != target)
            outcome = QStringLiteral("the keys went to %1").arg(nameOf(QApplication::focusWidget()));
        QWidget *keys = QApplication::focusWidget();
        QTest::keyClick(keys ? keys : window, Qt::Key_Escape);
    };
    DialogDriver driver(QStringLiteral("frmPhotoDetails"), {drive});
    ShowFormModal(QStringLiteral("frmPhotoDetails"), m_main.get());
    QVERIFY(driver.done());
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
}

// In the music window the player is a Tab stop of its own (its strip's buttons are not):
// Space there does what its play button does, as on any button with the keys; Escape stays the
// window's (File > Exit).
void TestKeyboard::musicPlayerBySpace()
{
    InstallMusicWindowHooks();
    QPointer<QWidget> window = WindowHooks::loadMusicWindow();
    QVERIFY(window);
    const auto unload = qScopeGuard([&window] { delete window.data(); });
    window->show();
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    auto *player = Control<MediaView>(window, QStringLiteral("MP1"));
    for (int i = 0; i < 10 && QApplication::focusWidget() != player; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), player);
    auto *play = player->findChild<QToolButton *>(QStringLiteral("playButton"));
    QVERIFY(play && play->isVisible());
    int pressed = 0;
    connect(play, &QToolButton::clicked, this, [&pressed] { ++pressed; });
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(player, &space);
    QCOMPARE(pressed, 1);
    QVERIFY(space.isAccepted());
    QTest::keyClick(player, Qt::Key_Escape);
    QTRY_VERIFY(!window || !window->isVisible());
}

namespace {

// The stops of window where the focus does not show: at each stop Tab reaches, the window as
// drawn with the focus there and with no focus at all must differ around the control by more
// than a text cursor (a frame or a highlight at least 6 pixels each way).
QStringList focusUnseen(QWidget *window)
{
    QStringList unseen;
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != window)
        return {QStringLiteral("(the window has no focus)")};
    QWidget *at = start;
    for (int i = 0; i < 80; ++i) {
        const QRect around = QRect(at->mapTo(window, QPoint(0, 0)), at->size()).adjusted(-3, -3, 3, 3) & window->rect();
        const QImage focused = window->grab().toImage();
        at->clearFocus();
        const QImage none = window->grab().toImage();
        at->setFocus(Qt::TabFocusReason);
        QRect changed;
        int count = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                if (focused.pixel(x, y) != none.pixel(x, y)) {
                    changed |= QRect(x, y, 1, 1);
                    ++count;
                }
        if (count < 12 || changed.width() < 6 || changed.height() < 6)
            unseen << controlName(at);
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (!at || at->window() != window || at == start)
            break;
    }
    return unseen;
}

} // namespace

// Every Tab stop of every window shows that it has the focus: a frame or a highlight that a
// screenshot shows, not only a text cursor (the page's cells and notes included).
void TestKeyboard::focusShowsAtEveryStop_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("modal");
    QTest::newRow("album page") << "frmMain" << false;
    QTest::newRow("music window") << "frmWave" << false;
    for (const char *form : {"frmSelect", "frmSearch", "frmAlbum", "frmAddPhoto", "frmPhotoDetails", "frmPrint",
                             "frmCopyImages", "frmCreateCD", "frmScanGraphics", "frmPassword", "frmHelp",
                             "frmSSSettings", "frmSendMail"})
        QTest::newRow(form) << QString::fromLatin1(form) << true;
    QTest::newRow("frmAddress") << "frmAddress" << false;
    QTest::newRow("frmDiary") << "frmDiary" << false;
    QTest::newRow("Kindlist") << "Kindlist" << false;
}

void TestKeyboard::focusShowsAtEveryStop()
{
    QFETCH(QString, form);
    QFETCH(bool, modal);
    InstallFocusStyle();
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    m_fx->db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, CreateDate) VALUES "
                                      "('Friends', 'Ann', 'Lee', '2004-01-02')"));
    const auto sourcesBack = qScopeGuard([] { AddPhotoSources::restoreDefaults(); });
    AddPhotoSources::scannerSourceCount = [] { return 0; };
    QStringList unseen;
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow() && QApplication::focusWidget()
                    && QApplication::focusWidget()->window() == window);
        unseen = focusUnseen(window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    if (form == QLatin1String("frmMain")) {
        m_page->Image1().at(0)->setFocus(Qt::TabFocusReason);
        unseen = focusUnseen(m_main.get());
    } else if (modal) {
        DialogDriver driver(form, {drive});
        ShowFormModal(form, m_main.get());
        QVERIFY(driver.done());
    } else {
        QPointer<QWidget> window;
        if (form == QLatin1String("Kindlist"))
            window = new KindlistWindow(m_fx->path(QStringLiteral("PhotoDB.mdb")));
        else if (form == QLatin1String("frmWave")) {
            InstallMusicWindowHooks();
            window = WindowHooks::loadMusicWindow();
        }
        else
            window = NewForm(form, m_main.get());
        QVERIFY(window);
        window->show();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window
            || QApplication::focusWidget() == window)
            QTest::keyClick(window, Qt::Key_Tab);
        unseen = focusUnseen(window);
        delete window.data();
    }
    QVERIFY2(unseen.isEmpty(), qPrintable(QStringLiteral("no focus seen at: ") + unseen.join(QStringLiteral(", "))));
}

// Each item of the Slideshow menu acts by its own letter: E chooses Settings whether or not Stop
// is enabled, S chooses Stop once a show runs. Where twins share a key, it acts once: in the
// address book Alt+N presses the first New Address button, once.
void TestKeyboard::sharedAccessKeysAct()
{
    InstallAccessKeys();
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    RecordWindowHooks();
    const auto hooksBack = qScopeGuard([] { RestoreWindowHooks(); });
    for (const char *name : {"Ply_Opt0", "Slide_Settings"})
        Control<QAction>(m_main.get(), QLatin1String(name))->setVisible(true);
    QAction *settings = Control<QAction>(m_main.get(), QStringLiteral("Slide_Settings"));
    QMenu *slideshow = nullptr;
    for (QMenu *menu : m_main->findChildren<QMenu *>())
        if (menu->actions().contains(settings))
            slideshow = menu;
    QVERIFY(slideshow);
    QAction *stop = nullptr;
    for (QAction *item : slideshow->actions())
        if (item->text() == QLatin1String("&Stop"))
            stop = item;
    QVERIFY(stop);
    const auto chosenBy = [&](Qt::Key key) -> QString {
        QSignalSpy settingsChosen(settings, &QAction::triggered);
        QSignalSpy stopChosen(stop, &QAction::triggered);
        slideshow->popup(m_main->mapToGlobal(QPoint(40, 40)));
        if (!QTest::qWaitFor([slideshow] { return slideshow->isVisible(); }, 5000))
            return QStringLiteral("the menu did not open");
        QTest::keyClick(slideshow, key);
        if (!QTest::qWaitFor([slideshow] { return !slideshow->isVisible(); }, 5000)) {
            slideshow->close();
            return QStringLiteral("the key left the menu open");
        }
        return QStringLiteral("%1 %2").arg(settingsChosen.count()).arg(stopChosen.count());
    };
    stop->setEnabled(false);
    QCOMPARE(chosenBy(Qt::Key_E), QStringLiteral("1 0"));
    // A show running: Stop is enabled and first, so S stops it.
    stop->setEnabled(true);
    QSignalBlocker quiet(stop);
    QCOMPARE(chosenBy(Qt::Key_S), QStringLiteral("0 0")); // the stop's own signal blocked: nothing else chosen

    QPointer<QWidget> book = NewForm(QStringLiteral("frmAddress"), m_main.get());
    book->show();
    book->activateWindow();
    QTRY_VERIFY(book->isActiveWindow());
    auto *first = Control<QPushButton>(book, QStringLiteral("cNew2"));
    auto *second = Control<QPushButton>(book, QStringLiteral("cNew"));
    QSignalSpy firstPressed(first, &QPushButton::clicked);
    QSignalSpy secondPressed(second, &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(firstPressed.count(), 1);
    // The animated click has ended (the button is up again) and pressed nothing else.
    QTRY_VERIFY(!first->isDown());
    QCoreApplication::processEvents();
    QCOMPARE(secondPressed.count(), 0);
    delete book.data();
}

// Within one menu a shared key acts on the first shown and enabled item that has it; a hidden
// or disabled one is passed over, a submenu opens, and where none can act nothing is chosen.
void TestKeyboard::sharedKeyInAMenu_data()
{
    QTest::addColumn<QStringList>("items"); // caption, "-" a disabled one, "^" a hidden one, ">" a submenu
    QTest::addColumn<QString>("chosen");    // the caption chosen by S, empty: none
    QTest::newRow("the enabled one") << QStringList{"-&Stop", "&Settings"} << "&Settings";
    QTest::newRow("the first of two enabled") << QStringList{"&Stop", "&Settings"} << "&Stop";
    QTest::newRow("a hidden one passed over") << QStringList{"^&Stop", "&Settings", "&Save"} << "&Settings";
    QTest::newRow("a submenu opens") << QStringList{"-&Stop", ">&Speed", "&Settings"} << "&Speed";
    QTest::newRow("none can act") << QStringList{"-&Stop", "-&Settings"} << "";
    QTest::newRow("one key alone") << QStringList{"&Open", "&Settings"} << "&Settings";
}

void TestKeyboard::sharedKeyInAMenu()
{
    QFETCH(QStringList, items);
    QFETCH(QString, chosen);
    InstallAccessKeys();
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QMenu menu(&owner);
    QString got;
    for (const QString &entry : items) {
        const QChar mark = entry.at(0);
        const QString caption = QStringLiteral("-^>").contains(mark) ? entry.mid(1) : entry;
        QAction *item = nullptr;
        if (mark == QLatin1Char('>')) {
            auto *sub = menu.addMenu(caption);
            sub->addAction(QStringLiteral("&Fast"));
            connect(sub, &QMenu::aboutToShow, this, [&got, caption] { got = caption; });
            item = sub->menuAction();
        } else {
            item = menu.addAction(caption);
            connect(item, &QAction::triggered, this, [&got, caption] { got = caption; });
        }
        item->setEnabled(mark != QLatin1Char('-'));
        item->setVisible(mark != QLatin1Char('^'));
    }
    menu.popup(owner.mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu.isVisible());
    QTest::keyClick(&menu, Qt::Key_S);
    QCOMPARE(got, chosen);
    menu.close();
}

// Enter on the button that has the keys presses that button: a formatting bar's tool button in
// a dialog (Qt handed the key on to the dialog, which pressed OK), and a button of a window that
// is not a dialog (Qt left the key unanswered).
void TestKeyboard::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<QString>("button"); // a control's name, or the action of a bar's tool button
    QTest::newRow("Details: the notes bar's Align Right") << "frmPhotoDetails" << true << "Align Right";
    QTest::newRow("Details: the notes bar's Bold") << "frmPhotoDetails" << true << "Bold";
    QTest::newRow("diary: Today") << "frmDiary" << false << "CommandToday";
}

void TestKeyboard::enterPressesTheFocusedButton()
{
    QFETCH(QString, form);
    QFETCH(bool, modal);
    QFETCH(QString, button);
    // As every program does before its first window.
    InstallKeyboardUse();
    registerForms();
    openPage(4);
    if (QTest::currentTestFailed())
        return;
    QString outcome = QStringLiteral("the window never came");
    const auto drive = [&](QWidget *window) {
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        QAbstractButton *target = window->findChild<QAbstractButton *>(button);
        for (auto *tool : window->findChildren<QToolButton *>())
            if (!target && tool->defaultAction() && tool->defaultAction()->objectName() == button)
                target = tool;
        if (!target) {
            outcome = QStringLiteral("no button %1").arg(button);
            return;
        }
        auto *notes = window->findChild<OwnTextEdit *>();
        if (form == QLatin1String("frmPhotoDetails")) {
            notes->setPlainText(QStringLiteral("Low tide"));
            notes->selectAll();
        }
        auto *diary = qobject_cast<frmDiary *>(window);
        if (diary)
            diary->picNextM_Click();
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());

        QTest::keyClick(target, Qt::Key_Return);
        if (!window->isVisible()) {
            outcome = QStringLiteral("Enter on %1 closed the window").arg(button);
            return;
        }
        if (button == QLatin1String("Align Right") && !(notes->alignment() & Qt::AlignRight))
            outcome = QStringLiteral("the notes did not go to the right");
        else if (button == QLatin1String("Bold") && !notes->boldOn())
            outcome = QStringLiteral("the notes did not turn bold");
        else if (diary && diary->shownDate() != diary->todayDate())
            outcome = QStringLiteral("the diary shows %1, not today").arg(diary->shownDate().toString(Qt::ISODate));
        else
            outcome.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    };
    if (modal) {
        DialogDriver driver(form, {drive});
        ShowFormModal(form, m_main.get());
        QVERIFY(driver.done());
    } else {
        QPointer<QWidget> window = NewForm(form, m_main.get());
        window->show();
        drive(window);
        delete window.data();
    }
    QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
