// Each window's commands run in that window: a tree popup opened in the explorer runs its items
// in the explorer, whatever the album page ran meanwhile for an item of the same popup (the
// password box it opened and the user cancelled), and the boxes and dialogs those items open
// are owned by the explorer.

#include "CurrentItemWrites.h"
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
#include "organise/frmAddPhoto.h"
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
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S1"));
        openNavigator();
        pageStartsAt(1);
        openPageWindow(1);
    }

    void cleanup() { endPageTest(); }

    void explorerPopupAfterItsPasswordBox_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("album"); // the popup opened on the album node, not the subject's
        QTest::newRow("cut") << "Sel_Cut" << int(ExCut) << false;
        QTest::newRow("copy") << "Sel_Copy" << int(ExCopy) << false;
        QTest::newRow("rename") << "Sel_Ren" << int(ExRename) << false;
        // An album cannot be cut: the box that says so is the explorer's.
        QTest::newRow("cut an album") << "Sel_Cut" << int(ExCut) << true;
        // The add dialog opened for the node is the explorer's.
        QTest::newRow("add photos") << "new_Photo" << int(ExAddPhotos) << false;
    }

    void explorerPopupAfterItsPasswordBox()
    {
        QFETCH(QString, item);
        QFETCH(int, code);
        QFETCH(bool, album);
        QVERIFY(m_page);
        const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
        WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
        const auto addBack = qScopeGuard([was = WindowHooks::showAddPhoto] { WindowHooks::showAddPhoto = was; });
        WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };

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

        // Photos added from the explorer's popup: the add dialog is opened and closed, and the
        // album page runs what its close asked of it.
        node = FirstNodeTagged(left, tag);
        QVERIFY(node);
        chooseFromPopup(left, node, QStringLiteral("new_Photo"));
        {
            DialogDriver adding(QStringLiteral("frmAddPhoto"),
                                {[](QWidget *form) { static_cast<frmAddPhoto *>(form)->Form_Activate(); },
                                 [](QWidget *form) { form->close(); }});
            QVERIFY(FireTimer(explorer.get(), QStringLiteral("Timer1")));
            QVERIFY(adding.done());
        }
        FireTimer(m_page, QStringLiteral("Timer4"));

        // The next item of the explorer's popup is the explorer's command, on the node pressed.
        FormTimer *mainTimer = CommandWindowOf(m_main.get())->commandTimer();
        mainTimer->setEnabled(false);
        const QString pressed = album ? QStringLiteral("A%1").arg(m_album) : tag;
        node = FirstNodeTagged(left, pressed);
        QVERIFY(node);
        chooseFromPopup(left, node, item);
        QVERIFY(!mainTimer->isEnabled());
        QCOMPARE(int(explorer->pendingCommand()), code);
        QVERIFY(explorer->commandTimer()->isEnabled());
        QVERIFY(!m_page->findChild<FormTimer *>(QStringLiteral("Timer4"))->isEnabled());
        // What the command shows, and whose it is.
        QStringList shown;
        QList<QWidget *> owners;
        ModalSeam::setHandler(QStringLiteral("msg"), [&](const ModalRequest &request, const std::function<int()> &) {
            shown << request.text;
            owners << MsgOwner.data();
            return 1;
        });
        ModalSeam::setHandler(QStringLiteral("frmAddPhoto"), [&](const ModalRequest &request, const std::function<int()> &) {
            shown << request.kind;
            owners << (request.form ? request.form->parentWidget() : nullptr);
            return 0;
        });
        QVERIFY(FireTimer(explorer.get(), QStringLiteral("Timer1")));
        ModalSeam::setHandler(QStringLiteral("msg"), {});
        ModalSeam::setHandler(QStringLiteral("frmAddPhoto"), {});
        for (QWidget *owner : std::as_const(owners))
            QCOMPARE(owner, static_cast<QWidget *>(explorer.get()));
        if (album) {
            QCOMPARE(shown, QStringList{QStringLiteral("An Album cannot be CUT. You may COPY it")});
            QCOMPARE(ExplorerTrees.ClipTree, qint16(-1));
        } else if (code == ExAddPhotos) {
            QCOMPARE(shown, QStringList{QStringLiteral("frmAddPhoto")});
        } else if (code == ExRename) {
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
