// The help window: topic classes and the Resize rules by tables; the guide's tree, page clicks
// and folder images, the User Guide button, the main window's help items, printing the window
// and reaching the window by its name; screenshots over the shipped help topics.

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PdfTools.h"
#include "StandInMainWindow.h"
#include "TestPrinter.h"

#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "installer/Installer.h"
#include "platform/forms/ModalSeam.h"
#include "print_help/HelpRules.h"
#include "print_help/HelpViewer.h"
#include "print_help/frmHelp.h"
#include "shell/FormMakers.h"
#include "tree/frmSelect.h"

#include <QAction>
#include <QApplication>
#include <QtMath>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <sqlite3.h>

#include <memory>

namespace {

// One row for the Help table; fillHelpDatabase binds the fields in this order to HelpNo, HelpTopic
// and HelpText.
struct HelpRow
{
    int number;
    QString title;
    QString text;
};

// The test's help topics: the guide 190 with chapters 200, 300, 310 and 400, and pages.
QList<HelpRow> guideRows()
{
    QList<HelpRow> rows;
    // The order matters twice: 210 must stay third for the line that replaces its text, and the
    // tree tests expect chapters and pages in this sequence. A title and page text can be worked
    // out from the number, so 411 gives "Title 411" and "Text of 411" once its markup is rendered.
    for (int n : {190, 200, 210, 220, 300, 310, 400, 411, 1501})
        rows.append({n, QStringLiteral("Title %1").arg(n), QStringLiteral("<p>Text of <b>%1</b></p>").arg(n)});
    // It holds characters that would be lost or changed if the viewer took the row for markup;
    // pageClicks expects them back unaltered.
    rows[2].text = QStringLiteral("A plain row: 3 < 4 & <b> is not markup here"); // 210
    return rows;
}

// Writes rows into the fixture's help database before it is opened, then opens both.
// Without the table, the help database has none.
bool fillHelpDatabase(AlbumFixture &fixture, const QList<HelpRow> &rows, bool dropTable = false)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(fixture.path(QStringLiteral("PhoHlpDB.MDB")));
    // Opened without the create flag, so a missing file is a failure here and not a new, empty
    // database.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    bool ok = true;
    if (dropTable) {
        ok = sqlite3_exec(db, "DROP TABLE Help", nullptr, nullptr, nullptr) == SQLITE_OK;
    } else {
        sqlite3_stmt *insert = nullptr;
        // One statement serves all the rows; it must be finalized before the close below, because
        // SQLite will not close a connection that still has statements.
        sqlite3_prepare_v2(db, "INSERT INTO Help (HelpNo, HelpTopic, HelpText) VALUES (?, ?, ?)", -1, &insert, nullptr);
        for (const HelpRow &row : rows) {
            const QByteArray title = row.title.toUtf8();
            const QByteArray text = row.text.toUtf8();
            sqlite3_bind_int(insert, 1, row.number);
            // SQLite is told to take its own copy, since title and text are gone at the end of
            // each pass. The length -1 means up to the closing zero byte.
            sqlite3_bind_text(insert, 2, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, text.constData(), -1, SQLITE_TRANSIENT);
            // After the first failed row ok stays false and the && skips the later inserts, so a
            // single bad row makes the whole helper return false.
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            // A statement that has been stepped must be reset before it can take the next row's
            // values.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    qint16 errNo = 0;
    QString errMsg;
    // Opened after the test's own connection is closed, so the rows are already in the file when
    // the program reads it. With the table dropped errNo must still be 0, which
    // missingTableGivesEmptyPage relies on.
    OpenDatabases(errNo, errMsg);
    return ok && errNo == 0;
}

// Walks the whole tree, collapsed branches included, and returns the first node whose tag matches,
// or null. Tags are "B" and the number for the guide and its chapters, and a space and the number
// for pages, so page 210 is " 210" with the space.
QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    // The iterator takes a non-const tree, hence the cast; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == tag)
            return *it;
    }
    return nullptr;
}

// The tags of the direct children in tree order, so comparing the list checks the order as well as
// the content. The node must not be null.
QStringList childTags(const QTreeWidgetItem *node)
{
    QStringList tags;
    for (int i = 0; i < node->childCount(); ++i)
        tags << node->child(i)->data(0, Qt::UserRole).toString();
    return tags;
}

// A missing node gives a text naming the tag, so the comparison in the test fails with a readable
// message and does not run into a null pointer.
QString imageOf(const QTreeWidget *tree, const QString &tag)
{
    const QTreeWidgetItem *node = nodeTagged(tree, tag);
    return node ? frmHelp::nodeImage(node) : QStringLiteral("<no node %1>").arg(tag);
}

// Found by object name, so renaming the widget in the form gives null here.
QTreeWidget *treeOf(QWidget *form)
{
    return form->findChild<QTreeWidget *>(QStringLiteral("tvHelp"));
}

QTextEdit *textOf(QWidget *form)
{
    return form->findChild<QTextEdit *>(QStringLiteral("txtHelp"));
}

// A main window with the three help items the viewer switches.
class MainItems
{
public:
    // The viewer reaches the menu items through the global MainForm, so this object must be made
    // before the viewer and outlive it.
    MainItems() { MainForm = &m_window; }
    // The body runs before m_window is destroyed, so MainForm does not point to a dead window at
    // any moment.
    ~MainItems() { MainForm = nullptr; }
    // Win_Guide, hlp_Guide, hlp_Feature enabled, as "101".
    QString state()
    {
        QString s;
        for (MainWindow::Item item : Items)
            s += m_window.menuItem(item)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // Takes the same three digits as state() returns; a shorter string would be read past its end.
    void set(const QString &state)
    {
        int i = 0;
        for (MainWindow::Item item : Items)
            m_window.menuItem(item)->setEnabled(state.at(i++) == QLatin1Char('1'));
    }

private:
    // This order fixes which digit stands for which item, both in state() and in set().
    static constexpr MainWindow::Item Items[] = {MainWindow::Item::GuideWindow, MainWindow::Item::GuideHelp,
                                                 MainWindow::Item::FeatureHelp};
    StandInMainWindow m_window;
};

} // namespace

// The tests that build a viewer first fill their own AlbumFixture, then set the global
// HelpTopicNo, and only then make the frmHelp, because the form loads its topic while it is
// constructed. Dialogs do not block: the modal seam records the requests, and the tests read them
// back by name with ModalRequestsOf or answer them with a handler.
class TestHelp : public QObject
{
    Q_OBJECT

private:
    // Holds the printed PDF and is removed with the test object, after the last test.
    QTemporaryDir m_tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        UseNoPrintServer(m_tmp.path());
    }

    // Qt Test runs this before every test function and every data row, so hooks put in by
    // InstallHelpViewer do not carry over to the next one.
    void init()
    {
        ResetForTest();
        WindowHooks::restoreDefaults();
    }

    // Runs after a failed test too, so a printWindow that stops halfway does not leave its PDF
    // target set for the others. Viewers on a test's stack are already gone by now; a count above
    // 0 means one was left alive.
    void cleanup()
    {
        qunsetenv("MNEMORA_PRINT_PDF");
        QCOMPARE(frmHelp::loadedCount(), 0);
    }

    void topicClasses_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<bool>("tree");
        // Taken together, the two lists sit on both sides of the edges: 89 and 90, 92 and 93, 300
        // and 301, 499, 500 and 501, 507 and 508, 1500 and 1501.
        for (int n : {89, 93, 190, 300, 500, 507, 1500})
            QTest::addRow("%d", n) << n << true;
        for (int n : {90, 92, 301, 406, 499, 501, 508, 704, 903, 1501, 1502})
            QTest::addRow("%d", n) << n << false;
    }
    void topicClasses()
    {
        QFETCH(int, topic);
        QFETCH(bool, tree);
        QCOMPARE(HelpTopicHasTree(qint16(topic)), tree);
    }

    void resizeLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("treeVisible");
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("treeWidth");
        QTest::addColumn<int>("textLeft");
        QTest::addColumn<int>("textWidth");
        // Above 11970 the tree takes a quarter of the width: 12000 / 4 = 3000. The text starts 120
        // further on, at 3120, and leaves 180 at the right: 12000 - 3120 - 180 = 8700.
        QTest::newRow("wide with tree") << 12000 << true << 190 << 3000 << 3120 << 8700;
        // The limit itself still counts as narrow: a quarter would be 2992, but the tree keeps its
        // 2900, and the text gets 11970 - 3020 - 180 = 8770.
        QTest::newRow("at 11970 the tree keeps its width") << 11970 << true << 190 << 2900 << 3020 << 8770;
        QTest::newRow("narrow with tree") << 8000 << true << 411 << 2900 << 3020 << 4800;
        // Without a tree the text starts at the left margin of 60 and is 12000 - 60 - 180 = 11760
        // wide, while the tree's own width stays as it came in.
        QTest::newRow("tree hidden") << 12000 << false << 406 << 2900 << 60 << 11760;
        // A tree marked visible makes no room for itself when the topic lies below the guide's
        // 190.
        QTest::newRow("topic below the guide") << 12000 << true << 92 << 2900 << 60 << 11760;
    }
    void resizeLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, treeVisible);
        QFETCH(int, topic);
        QFETCH(int, treeWidth);
        QFETCH(int, textLeft);
        QFETCH(int, textWidth);
        HelpLayoutInput in;
        in.Width = width;
        in.Height = 8000;
        in.TreeVisible = treeVisible;
        in.Topic = qint16(topic);
        in.TreeWidth = 2900;
        in.ExitWidth = 1215;
        in.ExitHeight = 375;
        in.PrintWidth = 1200;
        const HelpLayout l = ComputeHelpLayout(in);
        QCOMPARE(l.Tree.Width, treeWidth);
        QCOMPARE(l.Text.Left, textLeft);
        QCOMPARE(l.Text.Width, textWidth);
        QCOMPARE(l.Tree.Left, 60);
        // These hold for all the rows, whatever the width. With a height of 8000 the tree and the
        // text are 6925 high and the buttons stand at 7045; with a width of 12000 Exit is at 10605
        // and Print at 9225.
        QCOMPARE(l.Tree.Height, 8000 - 375 - 700);
        QCOMPARE(l.Text.Top, 60);
        QCOMPARE(l.Text.Height, l.Tree.Height);
        QCOMPARE(l.ButtonTop, l.Text.Height + 120);
        QCOMPARE(l.ExitLeft, width - 1215 - 180);
        QCOMPARE(l.PrintLeft, width - 1215 - 180 - 1200 - 180);
    }

    void guideTree()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        HelpTopicNo = 190;
        frmHelp form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 190"));
        QCOMPARE(textOf(&form)->toPlainText(), QStringLiteral("Text of 190"));
        QTreeWidget *tree = treeOf(&form);
        // The form is not shown in this test, so isVisible would be false for all its widgets;
        // isHidden tells whether the widget itself was hidden.
        QVERIFY(!tree->isHidden());
        QVERIFY(form.findChild<QPushButton *>(QStringLiteral("cmdGuide"))->isHidden());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        QCOMPARE(root->data(0, Qt::UserRole).toString(), QStringLiteral("B190"));
        QCOMPARE(root->text(0), QStringLiteral("Title 190"));
        QVERIFY(root->isExpanded());
        QCOMPARE(frmHelp::nodeImage(root), QStringLiteral("open"));
        // The chapters stand side by side under the root, 310 too, which is not placed inside 300.
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(childTags(root), (QStringList{"B200", "B300", "B310", "B400"}));
        for (const char *tag : {"B200", "B300", "B310", "B400"})
            QCOMPARE(imageOf(tree, QLatin1String(tag)), QStringLiteral("closed"));
        QCOMPARE(childTags(nodeTagged(tree, QStringLiteral("B200"))), (QStringList{" 210", " 220"}));
        // A page goes under the chapter before it in number order, so 1501 lands in 400 although
        // its number is far away.
        QCOMPARE(childTags(nodeTagged(tree, QStringLiteral("B400"))), (QStringList{" 411", " 1501"}));
        QVERIFY(childTags(nodeTagged(tree, QStringLiteral("B300"))).isEmpty());
        QCOMPARE(imageOf(tree, QStringLiteral(" 411")), QStringLiteral("leaf"));
        // Set while the viewer is loaded; mainWindowItems checks that it is cleared after the
        // close.
        QVERIFY(DialogOpen);

        // The window applies its Resize: a quarter of 15000 twips for the tree.
        form.resize(1000, 600);
        // Called directly, because Qt holds back the resize event of a window that has not been
        // shown.
        form.Form_Resize();
        // At 15 twips a pixel, 15000 / 4 = 3750 twips make 250 pixels. The height is 9000 - 375 -
        // 700 = 7925 twips, which comes to 528 pixels.
        QCOMPARE(tree->geometry(), QRect(4, 4, 250, 600 - 25 - 47));
        // The text starts at (3750 + 120) / 15 = 258 and is (15000 - 3870 - 180) / 15 = 730 wide.
        QCOMPARE(textOf(&form)->geometry(), QRect(258, 4, 730, 528));
    }

    // The chapters by keys alone: the arrows show each chapter they reach, the keys staying in
    // the tree; Enter opens the one highlighted and never presses Exit.
    void chaptersByKeys()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        HelpTopicNo = 190;
        frmHelp form;
        form.show();
        // QApplication::focusWidget gives a widget only while one of the program's windows is
        // active, so the focus checks below need this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTreeWidget *tree = treeOf(&form);
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_Down); // the first chapter, 200
        QCOMPARE(tree->currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("B200"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 200"));
        QCOMPARE(textOf(&form)->toPlainText(), QStringLiteral("Text of 200"));
        // If showing a chapter moved the focus to the text, the next arrow key would scroll the
        // page and not move through the tree.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tree));
        tree->setCurrentItem(nodeTagged(tree, QStringLiteral("B400")));
        // B400 starts collapsed; without this key Down would pass over its pages.
        QTest::keyClick(tree, Qt::Key_Right); // opens the chapter's pages
        QTest::keyClick(tree, Qt::Key_Down);  // its first page, 411
        QCOMPARE(textOf(&form)->toPlainText(), QStringLiteral("Text of 411"));
        QTest::keyClick(tree, Qt::Key_Up);
        QCOMPARE(HelpTopicNo, qint16(400));
        // The arrow has already shown 400, so what Enter adds is the focus moving to the text. The
        // window still being visible shows that the key did not reach Exit.
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 400"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textOf(&form)));
        form.findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
    }

    // Pages of the guide, and the images of the chapters that follow the page shown.
    void pageClicks_data()
    {
        QTest::addColumn<bool>("with411");
        QTest::newRow("all topics") << true;
        QTest::newRow("topic 411 missing") << false;
    }
    void pageClicks()
    {
        QFETCH(bool, with411);
        AlbumFixture fixture(false);
        QList<HelpRow> rows = guideRows();
        if (!with411)
            rows.removeIf([](const HelpRow &row) { return row.number == 411; });
        QVERIFY(fillHelpDatabase(fixture, rows));
        HelpTopicNo = 190;
        frmHelp form;
        QTreeWidget *tree = treeOf(&form);
        // Emits the tree's signal directly, so no mouse position or visible row is needed and
        // pages in collapsed chapters can be clicked. QVERIFY returns from the lambda alone: after
        // a missing node the test is marked as failed, but its next steps still run.
        const auto click = [&](const char *tag) {
            QTreeWidgetItem *node = nodeTagged(tree, QLatin1String(tag));
            QVERIFY(node);
            emit tree->itemClicked(node, 0);
        };

        // Chapter 310 leads to page 411, not to its own row, although the test data has a topic
        // 310. HelpTopicNo becomes 411 even when that row is missing.
        click("B310");
        QCOMPARE(HelpTopicNo, qint16(411));
        if (with411) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 411"));
            QCOMPARE(textOf(&form)->toPlainText(), QStringLiteral("Text of 411"));
        } else {
            // A page whose topic has no row shows an empty page, as the Load does.
            QCOMPARE(form.windowTitle(), QStringLiteral("Help"));
            QVERIFY(textOf(&form)->toPlainText().isEmpty());
        }
        // B310 has no children here, so its open image comes from the page shown and not from
        // expanding.
        QCOMPARE(imageOf(tree, QStringLiteral("B310")), QStringLiteral("open"));
        QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());

        // Moving to another chapter must close the image of the one left behind, while the root
        // stays open because it is still expanded.
        click("B200");
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 200"));
        QCOMPARE(imageOf(tree, QStringLiteral("B200")), QStringLiteral("open"));
        QCOMPARE(imageOf(tree, QStringLiteral("B300")), QStringLiteral("closed"));
        QCOMPARE(imageOf(tree, QStringLiteral("B310")), QStringLiteral("closed"));
        QCOMPARE(imageOf(tree, QStringLiteral("B190")), QStringLiteral("open"));

        click(" 210"); // a plain row shows as it stands
        QCOMPARE(textOf(&form)->toPlainText(), QStringLiteral("A plain row: 3 < 4 & <b> is not markup here"));
        // B200 was open just for its own page; showing 210, a page inside it, closes the image
        // again.
        QCOMPARE(imageOf(tree, QStringLiteral("B200")), QStringLiteral("closed"));

        // Unlike B200 and B310, this chapter's image does not follow the page shown but whether
        // the node is expanded: the click leaves it closed, and the two setExpanded calls switch
        // it.
        click("B400");
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 400"));
        QCOMPARE(imageOf(tree, QStringLiteral("B400")), QStringLiteral("closed"));
        nodeTagged(tree, QStringLiteral("B400"))->setExpanded(true);
        QCOMPARE(imageOf(tree, QStringLiteral("B400")), QStringLiteral("open"));
        nodeTagged(tree, QStringLiteral("B400"))->setExpanded(false);
        QCOMPARE(imageOf(tree, QStringLiteral("B400")), QStringLiteral("closed"));
        // Expanding and collapsing the parent must not give its pages a folder image.
        nodeTagged(tree, QStringLiteral("B200"))->setExpanded(true);
        nodeTagged(tree, QStringLiteral("B200"))->setExpanded(false);
        QCOMPARE(imageOf(tree, QStringLiteral(" 210")), QStringLiteral("leaf"));
    }

    // A help database without its topics is not the help's: the album opens all the same, and
    // the page says the help cannot be shown, with the engine's words; no box stands in the way.
    void missingTableGivesEmptyPage()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, {}, true));
        HelpTopicNo = 190;
        frmHelp form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Help"));
        const QString said = textOf(&form)->toPlainText();
        QVERIFY2(said.startsWith(QLatin1String("The help cannot be shown")), qPrintable(said));
        // The search is case-sensitive, so "The help" does not satisfy it: the capital "Help" has
        // to come from the engine's message, which names the table.
        QVERIFY2(said.contains(QLatin1String("Help")), qPrintable(said));
        QCOMPARE(treeOf(&form)->topLevelItemCount(), 0);
        QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 0);
    }

    // A dialog's help shows its page alone with User Guide, which turns the same window into
    // the guide with its tree.
    void userGuideButton()
    {
        AlbumFixture fixture(false);
        QList<HelpRow> rows = guideRows();
        rows.append({406, QStringLiteral("Printing pictures"), QStringLiteral("<p>Print help</p>")});
        QVERIFY(fillHelpDatabase(fixture, rows));
        HelpTopicNo = 406;
        frmHelp form;
        auto *guide = form.findChild<QPushButton *>(QStringLiteral("cmdGuide"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Printing pictures"));
        QVERIFY(treeOf(&form)->isHidden());
        QVERIFY(!guide->isHidden());
        // Kept from before the click to show that the text moves right once the tree needs its
        // room.
        const int textLeft = textOf(&form)->x();

        guide->click();
        QCOMPARE(HelpTopicNo, qint16(190));
        QCOMPARE(form.windowTitle(), QStringLiteral("Help - Title 190"));
        QVERIFY(!treeOf(&form)->isHidden());
        QVERIFY(guide->isHidden());
        QCOMPARE(childTags(treeOf(&form)->topLevelItem(0)), (QStringList{"B200", "B300", "B310", "B400"}));
        QVERIFY(textOf(&form)->x() > textLeft);
        QVERIFY(textOf(&form)->geometry().left() > treeOf(&form)->geometry().right());
    }

    // The main window's help items: Win_Guide, hlp_Guide, hlp_Feature as "1"/"0" for enabled.
    void mainWindowItems_data()
    {
        QTest::addColumn<int>("topic");
        QTest::addColumn<bool>("picker");
        QTest::addColumn<bool>("screenSaver");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("whileOpen");
        QTest::addColumn<QString>("afterClose");
        // While the guide is open the first item is enabled and the two help items are disabled;
        // closing turns this round.
        QTest::newRow("guide") << 190 << false << false << "011" << "100" << "011";
        // Closing sets the items to 011 whatever they were before, here starting from 100.
        QTest::newRow("page without tree") << 406 << false << false << "100" << "100" << "011";
        QTest::newRow("picker leaves them at load") << 190 << true << false << "011" << "011" << "011";
        // Loading still switches the items, but unloading leaves them, so they stay at 100.
        QTest::newRow("screen saver leaves them at unload") << 190 << false << true << "011" << "100" << "100";
    }
    void mainWindowItems()
    {
        QFETCH(int, topic);
        QFETCH(bool, picker);
        QFETCH(bool, screenSaver);
        QFETCH(QString, before);
        QFETCH(QString, whileOpen);
        QFETCH(QString, afterClose);
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        MainItems items;
        items.set(before);
        PickerMode = picker;
        ScreenSaverRun = screenSaver;
        HelpTopicNo = qint16(topic);
        // Made on the heap so that the viewer can be deleted before the state after closing is
        // compared, with items still alive.
        auto *form = new frmHelp;
        QCOMPARE(items.state(), whileOpen);
        form->findChild<QPushButton *>(QStringLiteral("cmdExit"))->click();
        delete form;
        QCOMPARE(items.state(), afterClose);
        QVERIFY(!DialogOpen);
    }

    // A dialog's help over the open guide is a second, modal viewer; closing it leaves the
    // guide's items as they are. The guide comes forward instead of opening twice.
    void modalViewerBesideGuide()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        MainItems items;
        items.set(QStringLiteral("011"));
        InstallHelpViewer();
        HelpTopicNo = 190;
        // The QPointer turns null when the window is deleted, which the end of the test uses to
        // prove that Escape released it.
        QPointer<QWidget> guide = ShowHelpModeless(nullptr);
        QVERIFY(guide && guide->isVisible());
        QCOMPARE(ShowHelpModeless(nullptr), guide.data());
        QCOMPARE(items.state(), QStringLiteral("100"));

        QPointer<QWidget> shown;
        // Stands in for the modal run: it notes the form it is given and returns at once, so
        // nobody has to close the dialog.
        ModalSeam::setHandler(QStringLiteral("frmHelp"), [&](const ModalRequest &request, const std::function<int()> &) {
            shown = request.form;
            return 1;
        });
        HelpTopicNo = 411;
        WindowHooks::showForm(QStringLiteral("frmHelp"), guide);
        QVERIFY(shown.isNull()); // released after its run
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).first().caption, QStringLiteral("Help - Title 411"));
        // The guide is still open, so the second viewer's unload must not put back 011; the load
        // count of 1 below is the guide alone.
        QCOMPARE(items.state(), QStringLiteral("100"));
        QCOMPARE(frmHelp::loadedCount(), 1);

        QTest::keyClick(guide, Qt::Key_Escape); // Escape closes the guide as Exit does
        // The closed guide is deleted through a deferred delete, which waits for an event loop;
        // the test has none running, so it delivers these events itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guide.isNull());
        QCOMPARE(items.state(), QStringLiteral("011"));
    }

    // A click in the text hands the focus to Exit.
    void textClickFocusesExit()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        HelpTopicNo = 190;
        frmHelp form;
        // In a window that is not shown this just records the form's focus child, which
        // form.focusWidget() returns; QApplication::focusWidget would not do here.
        textOf(&form)->setFocus();
        QCOMPARE(form.focusWidget(), textOf(&form));
        // Sent to the viewport, because that is the part of a text edit that receives the mouse.
        QTest::mouseClick(textOf(&form)->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(form.focusWidget(), form.findChild<QPushButton *>(QStringLiteral("cmdExit")));
    }

    // The seams the other windows use reach the real viewer: the hook by name, the form makers,
    // and the explorer dialog's Help button.
    void reachedByName_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("topic");
        QTest::newRow("window hook") << "hook" << 1501;
        QTest::newRow("form makers") << "makers" << 1501;
        QTest::newRow("explorer's help") << "explorer" << 402;
    }
    void reachedByName()
    {
        QFETCH(QString, route);
        QFETCH(int, topic);
        AlbumFixture fixture(false);
        QList<HelpRow> rows = guideRows();
        rows.append({402, QStringLiteral("Choosing an album"), QStringLiteral("<p>Pick</p>")});
        QVERIFY(fillHelpDatabase(fixture, rows));
        InstallHelpViewer();
        RegisterHelpForms(&RegisterFormMaker);
        QString caption;
        bool real = false;
        ModalSeam::setHandler(QStringLiteral("frmHelp"), [&](const ModalRequest &request, const std::function<int()> &) {
            // real starts as false, so the check below also fails when the route does not reach
            // the handler at all.
            real = qobject_cast<frmHelp *>(request.form.data()) != nullptr;
            caption = request.caption;
            return 1;
        });
        HelpTopicNo = qint16(topic);
        if (route == QLatin1String("hook")) {
            WindowHooks::showForm(QStringLiteral("frmHelp"), nullptr);
        } else if (route == QLatin1String("makers")) {
            ShowFormModal(QStringLiteral("frmHelp"), nullptr);
        } else {
            frmSelect explorer;
            explorer.cmdHelp_Click();
        }
        // An empty maker replaces the viewer's, before the checks, since a failed check leaves the
        // function at once and would skip it.
        RegisterFormMaker(QStringLiteral("frmHelp"), {});
        QVERIFY(real);
        QCOMPARE(caption, topic == 402 ? QStringLiteral("Help - Choosing an album") : QStringLiteral("Help - Title 1501"));
        // Other names still reach the hook that was there before.
        WindowHooks::showForm(QStringLiteral("frmEnlarge"), nullptr);
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), 1);
    }

    // Print: one page holding the window's picture at its pixel size; any failure, no printer
    // included, is answered by the system box.
    void printWindow()
    {
        AlbumFixture fixture(false);
        QVERIFY(fillHelpDatabase(fixture, guideRows()));
        const QString pdf = QDir(m_tmp.path()).filePath(QStringLiteral("help-print.pdf"));
        // Sends the print to this file; without the variable there is no printer, which the second
        // half of the test uses.
        qputenv("MNEMORA_PRINT_PDF", pdf.toLocal8Bit());
        HelpTopicNo = 190;
        frmHelp form;
        form.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
        QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
        QCOMPARE(ReadPdfInfo(pdf).pages, 1);
        const QList<PdfPicture> pictures = PdfPictures(pdf);
        QCOMPARE(pictures.size(), 1);
        const QImage shot = form.grab().toImage();
        QCOMPARE(QSize(pictures.first().width, pictures.first().height), shot.size());
        // 15 twips (0.75 points) a pixel from the printable corner, made smaller when wider
        // than the printable width of A4 (559.28 points).
        const double fit = qMin(1.0, 559.28 / (shot.width() * 0.75));
        const int printedHeight = qCeil(shot.height() * 0.75 * fit);
        // At 72 dots an inch one pixel of the page is one point, so the positions below are in
        // points from the top left, with the printable corner at 18.
        const QImage page = PdfPageImage(pdf, 1, 72);
        QVERIFY(!page.isNull());
        QCOMPARE(page.pixel(10, 10), qRgb(255, 255, 255)); // the margin
        QVERIFY(page.pixel(18 + 4, 18 + 4) != qRgb(255, 255, 255)); // the window's face
        // Looking 4 points inside the lower edge and 4 points beyond it pins down the printed
        // height while leaving room for blurred edges.
        QVERIFY(page.pixel(18 + 4, 18 + printedHeight - 4) != qRgb(255, 255, 255));
        QCOMPARE(page.pixel(18 + 4, 18 + printedHeight + 4), qRgb(255, 255, 255));
        if (!qEnvironmentVariableIsEmpty("MNEMORA_KEEP_SCREENSHOTS"))
            page.save(ScreenshotFolder() + QStringLiteral("/help-print-page.png"));

        qunsetenv("MNEMORA_PRINT_PDF");
        form.findChild<QPushButton *>(QStringLiteral("cmdPrint"))->click();
        const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("system"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text,
                 QStringLiteral("There may be problem in your printer or printer settings, please check"));
        // The file still has its one page from the first click, so the failed print did not add to
        // it.
        QCOMPARE(ReadPdfInfo(pdf).pages, 1);
    }

    // Over the topics the installer lays down: the guide with its tree, and the print
    // dialog's page with the User Guide button.
    // Every title of the shipped guide reads whole in its tree, however narrow the tree.
    void shippedTitlesWhole_data()
    {
        QTest::addColumn<QSize>("window");
        // An empty QSize is not valid, so the test skips the resize and keeps the size the form
        // gives itself.
        QTest::newRow("designed size") << QSize();
        QTest::newRow("narrow") << QSize(500, 400);
        QTest::newRow("wide") << QSize(1200, 700);
    }

    void shippedTitlesWhole()
    {
        QFETCH(QSize, window);
        AlbumFixture fixture(false);
        QVERIFY(fixture.ok());
        // The fixture's own help database has to go first, so that the one opened below is built
        // by the installer from the shipped topics.
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("PhoHlpDB.MDB"))));
        const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
        QString reason;
        QVERIFY2(InstallInto(fixture.dir(), source + QStringLiteral("/data/shipped"),
                             source + QStringLiteral("/data/help/Help.topics"), reason),
                 qPrintable(reason));
        qint16 errNo = 0;
        QString errMsg;
        OpenDatabases(errNo, errMsg);
        QCOMPARE(errNo, qint16(0));

        HelpTopicNo = 190;
        frmHelp form;
        if (window.isValid())
            form.resize(window);
        form.show();
        QTreeWidget *tree = treeOf(&form);
        // Collapsed pages have no row rectangle, so all branches must be open before the rows are
        // measured; processEvents then lets the layout settle.
        tree->expandAll();
        QCoreApplication::processEvents();
        int titles = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++titles;
        // The widest title with its indent and image, against the room its column gives.
        const int needed = static_cast<QAbstractItemView *>(tree)->sizeHintForColumn(0);
        QVERIFY2(tree->columnWidth(0) >= needed,
                 qPrintable(QStringLiteral("%1 px for titles that need %2").arg(tree->columnWidth(0)).arg(needed)));
        // Guards against an almost empty tree, for which the width checks would pass without
        // proving much.
        QVERIFY(titles > 5);
        // Nothing lies beyond the tree's right edge: no title is cut there, and none needs
        // scrolling sideways to be read.
        QVERIFY2(tree->columnWidth(0) <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("column %1 px in a tree of %2").arg(tree->columnWidth(0)).arg(tree->viewport()->width())));
        QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);
        // Each row is as high as its title needs, wrapped in the width left after its image.
        int wrapped = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QRect row = tree->visualItemRect(*it);
            const QFontMetrics metrics(tree->font());
            // The room left for the text is the row without the image and 12 pixels for the gaps
            // around it.
            const int room = row.width() - tree->iconSize().width() - 12;
            // The rectangle is made far taller than any title, so only the width limits the
            // wrapping and the result is the full height needed.
            const int high = metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, (*it)->text(0)).height();
            if (high > metrics.height())
                ++wrapped;
            QVERIFY2(row.right() <= tree->viewport()->width() && row.height() >= high,
                     qPrintable(QStringLiteral("\"%1\": row %2 x %3 px, text %4 px high")
                                    .arg((*it)->text(0)).arg(row.width()).arg(row.height()).arg(high)));
        }
        // In the narrow window at least one title must take more than one line; otherwise the row
        // height check would not have tried wrapping at all.
        if (QTest::currentDataTag() == QLatin1String("narrow"))
            QVERIFY(wrapped > 0);
        QVERIFY(!SaveScreenshot(&form, QStringLiteral("help-titles-%1").arg(QTest::currentDataTag())).isEmpty());
    }

    void screenshotsOfShippedHelp()
    {
        AlbumFixture fixture(false);
        QVERIFY(fixture.ok());
        QVERIFY(QFile::remove(fixture.path(QStringLiteral("PhoHlpDB.MDB"))));
        const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
        QString reason;
        QVERIFY2(InstallInto(fixture.dir(), source + QStringLiteral("/data/shipped"),
                             source + QStringLiteral("/data/help/Help.topics"), reason),
                 qPrintable(reason));
        qint16 errNo = 0;
        QString errMsg;
        OpenDatabases(errNo, errMsg);
        QCOMPARE(errNo, qint16(0));

        HelpTopicNo = 190;
        {
            frmHelp form;
            form.show();
            QTreeWidget *tree = treeOf(&form);
            // The click shows the chapter and setExpanded opens its branch, so the screenshot has
            // page 201 visible in the tree.
            emit tree->itemClicked(nodeTagged(tree, QStringLiteral("B200")), 0);
            nodeTagged(tree, QStringLiteral("B200"))->setExpanded(true);
            emit tree->itemClicked(nodeTagged(tree, QStringLiteral(" 201")), 0);
            QCOMPARE(form.windowTitle(), QStringLiteral("Help - The album folder"));
            QVERIFY(!SaveScreenshot(&form, QStringLiteral("help-guide")).isEmpty());
        }
        // The clicks above moved HelpTopicNo, so it is set again; the first viewer is already
        // destroyed at the end of its block.
        HelpTopicNo = 406;
        {
            frmHelp form;
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Help - Printing pictures"));
            QVERIFY(!SaveScreenshot(&form, QStringLiteral("help-406")).isEmpty());
        }
    }
};

// Builds a QApplication around the test class, which the widgets need before the first form is
// made.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
