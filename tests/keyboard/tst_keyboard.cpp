// The program with the keyboard alone, as a user without a mouse drives it: Tab and Shift+Tab
// go round the album page's controls without a trap; a page loaded by a click or a key leaves
// the focus in the control the user is in; the page keys keep working after Escape and at the
// first and last page; the Menu key and Shift+F10 open the popup of the tree the user is in.

#include "FormTesting.h"
#include "PageFixture.h"
#include "WindowHookDoubles.h"

#include "data/Commands.h"
#include "data/NodeKey.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/ImageView.h"
#include "tree/SubTreeView.h"
#include "viewer/frmPhoto.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

namespace {

QString nameOf(const QWidget *widget)
{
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
    void treePopupKeysAfterALoad_data();
    void treePopupKeysAfterALoad();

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
    AlbumView.CurAlbumName = QStringLiteral("Beach");
    AlbumView.CurSubjectName = QStringLiteral("S1");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(perPage);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!tree(0)->isHidden());
    runPage(PageRedisplay, LoaderStart::Unchecked);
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
            names << item.PicName.section(QLatin1Char('.'), 0, 0);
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
    QCOMPARE(shownFiles(), page);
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

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
