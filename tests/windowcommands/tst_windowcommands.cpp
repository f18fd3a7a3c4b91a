// Each window's commands run in that window: a tree popup opened in the explorer runs its items
// in the explorer, whatever the album page ran meanwhile for an item of the same popup (the
// password box it opened and the user cancelled).

#include "FormTesting.h"
#include "PageFixture.h"

#include "data/Commands.h"
#include "data/NodeKey.h"
#include "runtime/CommandWindow.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "organise/OrganiseForms.h"
#include "shell/FormMakers.h"
#include "runtime/AlbumTreeState.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"
#include "viewer/frmPhoto.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QPointer>
#include <QTreeWidget>

#include <memory>

class TestWindowCommands : public QObject, private PageFixture
{
    Q_OBJECT

private:
    // A right press on node of tree, the popup answered with the item named.
    static void chooseFromPopup(QTreeWidget *tree, QTreeWidgetItem *node, const QString &item)
    {
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [item](const ModalRequest &request, const std::function<int()> &) {
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return int(menu->actions().indexOf(DropMenu()->item(item))) + 1;
        });
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mousePress(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    }

private slots:
    void init()
    {
        startPageTest();
        setCellDefaults();
        addBeach({.subjects = 2, .rows = 2, .level = QStringLiteral("S")});
        if (QTest::currentTestFailed())
            return;
        AlbumView.Pos.SelAlbumID = m_album;
        AlbumView.Pos.SelSubjectID = m_subjects.value(0);
        AlbumView.CurAlbumName = QStringLiteral("Beach");
        AlbumView.CurSubjectName = QStringLiteral("S1");
        openNavigator();
        pageStartsAt(1);
        openPageWindow(1);
    }

    void cleanup() { endPageTest(); }

    void explorerPopupAfterItsPasswordBox_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("code");
        QTest::newRow("cut") << "Sel_Cut" << int(ExCut);
        QTest::newRow("copy") << "Sel_Copy" << int(ExCopy);
        QTest::newRow("rename") << "Sel_Ren" << int(ExRename);
    }

    void explorerPopupAfterItsPasswordBox()
    {
        QFETCH(QString, item);
        QFETCH(int, code);
        QVERIFY(m_page);
        const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
        WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };

        auto explorer = std::make_unique<frmSelect>(m_main.get());
        explorer->Form_Activate();
        explorer->show();
        auto *left = Control<QTreeWidget>(explorer.get(), QStringLiteral("tvPhoto_0"));
        left->expandAll();
        const QString tag = QStringLiteral("S%1/%2").arg(m_album).arg(m_subjects.value(1));
        QTreeWidgetItem *node = FirstNodeTagged(left, tag);
        QVERIFY(node);

        // Set and Unset Password Protection from the node's popup: the album page runs it, and
        // its box is cancelled.
        static const bool registered = [] {
            RegisterOrganiseForms(&RegisterFormMaker);
            return true;
        }();
        Q_UNUSED(registered);
        DialogDriver driver(QStringLiteral("frmPassword"), {[](QWidget *box) {
                                Control<QPushButton>(box, QStringLiteral("cmdCancel"))->click();
                            }});
        chooseFromPopup(left, node, QStringLiteral("Sel_Pswd"));
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
        QVERIFY(driver.done());
        QVERIFY(DlgCancelled);

        // The next item of the explorer's popup is the explorer's command, on the node pressed.
        FormTimer *mainTimer = CommandWindowOf(m_main.get())->commandTimer();
        mainTimer->setEnabled(false);
        node = FirstNodeTagged(left, tag);
        QVERIFY(node);
        chooseFromPopup(left, node, item);
        QVERIFY(!mainTimer->isEnabled());
        QCOMPARE(int(ExplorerCmd), code);
        QVERIFY(explorer->commandTimer()->isEnabled());
        QVERIFY(FireTimer(explorer.get(), QStringLiteral("Timer1")));
        if (code == ExRename) {
            QLineEdit *editor = nullptr;
            for (QLineEdit *open : left->findChildren<QLineEdit *>())
                if (open->isVisible())
                    editor = open;
            QVERIFY(editor);
            QCOMPARE(editor->text(), QStringLiteral("S2"));
        } else {
            QCOMPARE(ExplorerTrees.ClipTree, qint16(0));
            QCOMPARE(ExplorerTrees.ClipNode[0].tag, tag);
        }
        // Nothing was started in the main window: no show, no other step.
        QVERIFY(!mainTimer->isEnabled());
        QVERIFY(!AlbumView.AutoPlayOn);
    }
};

QTEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
