// The address book's folder commands: new folder and its refusals, rename by the menu and by
// the tree's own label editor, delete, the command channel on Timer1, the folder chooser in
// move and open mode, the wait for the address importer and the start of the label printer.

#include "AddressFixture.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "WindowHookDoubles.h"

#include "contacts/frmAddress.h"
#include "contacts/frmAdrMove.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/OutsideStart.h"
#include "runtime/Posting.h"
#include "platform/forms/DataControl.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/devices/OutsidePrograms.h"
#include "platform/base/Settings.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// Drives the address form through its menus, buttons and tree, and checks the outcome in the
// database, the widgets and the stored settings. A typical test adds folder and contact rows,
// opens the form on a folder, queues what the coming dialogs will answer, and only then triggers
// the command. Folder commands mostly travel through Timer1, whose interval holds the command's
// code, so a test can read which command is waiting and run it with FireTimer. Timer2 watches the
// running importer in the same hand-fired way. Small shell scripts in a temporary folder take the
// place of the outside programs.
const QString Exists = QStringLiteral("The new Folder you just entered is already existed ...");
// The three texts are compared letter for letter with the form's messages, odd wording included,
// so a change of wording has to be made on both sides.
const QString Created = QStringLiteral("The new folder was created. Please continue to add address ...");
const QString NoSpaceOrAll = QStringLiteral("The name of the folder cannot be SPACE or 'All'");

// Makes a runnable shell script out of body, adding the interpreter line and a final newline.
// False means the file could not be opened or its permissions not set, so callers wrap the call in
// QVERIFY.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // setPermissions replaces the whole set, so reading and writing are named again beside the
    // execute bit. The shell needs to read the script, and without the execute bit it would be the
    // case that missingProgram tests as not executable.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

// Qt Test runs the private slots as tests, calls init() and cleanup() around every data row, and
// feeds a test from the slot of the same name ending in _data. The fixture base supplies the
// database, the form, the tree and the lookup of controls.
class TestAdrFolders : public QObject, private AddressFixture
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_programs;

    // Writes only the Address row; the folder's own row has to come from addFolder(). The new ID
    // is read back as the highest AdrID, which is right as long as IDs rise and nothing else
    // inserts between the two statements.
    qint32 addContact(const QString &folder, const QString &first, const QString &last)
    {
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, CreateDate) VALUES (?, ?, ?, ?)"),
                     {folder, first, last, toStoredValue(QDate(2004, 1, 2))});
        return db().scalar(QStringLiteral("SELECT max(AdrID) FROM Address")).toInt();
    }
    // Sorted by FolderID, so the result follows the order in which folders were added and not the
    // alphabet. The rename test leans on this: the renamed folder must still come second, after
    // "Friends".
    QStringList folderRows()
    {
        QStringList out;
        auto rs = db().openQuery(QStringLiteral("SELECT FolderName FROM FolderName ORDER BY FolderID"));
        for (; !rs->eof(); rs->moveNext())
            out << rs->field(0).toString();
        return out;
    }
    // Reads the database and not the form, so it shows what was really saved for the contact.
    QString folderOf(qint32 adrID)
    {
        return db().scalar(QStringLiteral("SELECT FolderName FROM Address WHERE AdrID = ?"), {adrID}).toString();
    }
    QAction *item(const QString &name) { return control<QAction>(name); }
    QComboBox *folderBox() { return control<QComboBox>(QStringLiteral("cobFolder")); }
    FormTimer *timer1() { return control<FormTimer>(QStringLiteral("Timer1")); }
    FormTimer *timer2() { return control<FormTimer>(QStringLiteral("Timer2")); }
    // Keeps only nodes whose tag starts with 'U', which are the contacts; the root and the letter
    // groups are passed over. The order is that of the walk through the tree, so comparisons also
    // check the sorting.
    QStringList leafTexts()
    {
        QStringList out;
        for (QTreeWidgetItem *node : TreeNodes(tree())) {
            if (NodeTag(node).startsWith(QLatin1Char('U')))
                out << node->text(0);
        }
        return out;
    }
    QStringList comboItems(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // The popup's actions belong to the shared drop menu and not to the address form, so item() is
    // not the way to reach them.
    QAction *popupItem(const char *name) { return qobject_cast<QAction *>(FindControl(DropMenu(), QLatin1String(name))); }
    // A right click on node, and the popup's item chosen.
    void choosePopupItem(QTreeWidgetItem *node, const char *name)
    {
        // The popup's answer is the item's place counted from 1. For an action that is not in the
        // menu indexOf gives -1, which becomes 0 here and fails the check on the next line.
        const int at = int(DropMenu()->menuAt(4)->actions().indexOf(popupItem(name))) + 1;
        QVERIFY(at > 0);
        // Queued before the right click, because the popup opens inside tvAddress_MouseDown and
        // takes its answer there.
        ModalSeam::queueAnswer(at);
        m_form->tvAddress_MouseDown(Qt::RightButton, node, 30, 30);
    }
    // The open label editor: a closed one is gone once its deletion has run.
    QLineEdit *labelEditor()
    {
        // A closed editor stays a child of the viewport until its deferred deletion is carried
        // out. Without this call findChild could still return it, and a cancelled or refused edit
        // would look like an open one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tree()->viewport()->findChild<QLineEdit *>();
    }
    // The editor hands its text in on the next turn of the event loop.
    void pressInEditor(QLineEdit *editor, Qt::Key key)
    {
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents();
    }
    // Renames the root with the tree's own editor: Enter commits, Escape cancels.
    void editRootLabel(const QString &text, bool commit = true)
    {
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        choosePopupItem(root, "Adr_Rename");
        QLineEdit *editor = labelEditor();
        QVERIFY(editor);
        // Replaces the whole label, blanks included, so a row such as " All" reaches the form
        // untrimmed.
        editor->setText(text);
        pressInEditor(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
    }

private slots:
    // The program folder is pointed at an empty directory before a test body runs, so a menu
    // command can start nothing but what the test itself put there.
    void init()
    {
        startAddressTest();
        m_programs = std::make_unique<QTemporaryDir>();
        SetOutsideProgramFolder(m_programs->path());
    }
    // Runs after a failed test too. The form's test is ended first, then the program folder
    // setting is cleared, and only then is the directory deleted, so the setting does not name a
    // directory that is already gone.
    void cleanup()
    {
        endAddressTest();
        SetOutsideProgramFolder(QString());
        m_programs.reset();
    }

    // ---- new folder ------------------------------------------------------------------------

    void newFolder_data()
    {
        // Names are compared trimmed and without regard to letter case: "friends" collides with
        // "Friends", and "  Work " is stored as "Work". "All" gets the same refusal although it
        // has no row, as it is the name of the view of all folders. Blanks alone are dropped
        // without a message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");  // "" none
        QTest::addColumn<QStringList>("rows"); // FolderName rows after
        QTest::newRow("same name") << "Friends" << Exists << QStringList{"Friends"};
        QTest::newRow("other letter case") << "friends" << Exists << QStringList{"Friends"};
        QTest::newRow("All") << "All" << Exists << QStringList{"Friends"};
        QTest::newRow("blanks") << "   " << "" << QStringList{"Friends"};
        QTest::newRow("new") << "  Work " << Created << QStringList{"Friends", "Work"};
    }
    void newFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        // The input box opens inside the click below, so its value has to be waiting already.
        ModalSeam::queueValue(typed);
        control<QPushButton>(QStringLiteral("cmdNewFolder"))->click();

        const QList<ModalRequest> asked = ModalRequestsOf(QStringLiteral("input"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().caption, QStringLiteral("Create New Address Folder"));
        QCOMPARE(asked.first().text, QStringLiteral("Please enter the new Address Folder name: "));
        // The full list of messages is compared, so an empty expectation proves that no message
        // came up at all, as in the row with blanks.
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(folderRows(), rows);
        if (message == Created) {
            // The new folder is shown, empty, with a new contact started in it.
            QCOMPARE(folderBox()->currentText(), QStringLiteral("Work"));
            QVERIFY(comboItems(folderBox()).contains(QStringLiteral("Work")));
            QVERIFY(leafTexts().isEmpty());
            // The record is still only being added at this point; the row in Address appears with
            // the click on cUpdate further down.
            QVERIFY(m_form->data1()->adding());
            QVERIFY(control<QPushButton>(QStringLiteral("cUpdate"))->isEnabled());
            // Saved, the new contact belongs to the new folder.
            QTest::keyClicks(control<QLineEdit>(QStringLiteral("tFName")), QStringLiteral("Zed"));
            control<QPushButton>(QStringLiteral("cUpdate"))->click();
            QCOMPARE(db().scalar(QStringLiteral("SELECT FolderName FROM Address WHERE FirstName = 'Zed'")).toString(),
                     QStringLiteral("Work"));
        } else {
            // A refused name leaves the form where it was: same folder, same list. Ann is there so
            // that this list is not empty, which tells it apart from a freshly made folder.
            QCOMPARE(folderBox()->currentText(), QStringLiteral("Friends"));
            QCOMPARE(leafTexts(), QStringList{"Ann Lee"});
        }
    }

    // ---- rename ----------------------------------------------------------------------------

    void rename_data()
    {
        // The stored name is trimmed while an edited label stays as typed: "Home " gives folder
        // "Home" and root text "Home ". A clash counts only against other folders, so "friends" is
        // refused because of "Friends", but "WORK" is accepted for the folder "Work" itself. After
        // a refusal the root shows "Work" again.
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("folder"); // the contact's folder and the shown one after
        QTest::addColumn<QString>("root");   // the root's text after
        QTest::newRow("menu, new name") << true << "Home" << "" << "Home" << "Home";
        QTest::newRow("label, new name") << false << "Home " << "" << "Home" << "Home ";
        QTest::newRow("menu, All") << true << "All" << NoSpaceOrAll << "Work" << "Work";
        QTest::newRow("label, All") << false << " All" << NoSpaceOrAll << "Work" << "Work";
        QTest::newRow("label, blanks") << false << "   " << NoSpaceOrAll << "Work" << "Work";
        QTest::newRow("label, same name with blanks") << false << "  Work  " << "" << "Work" << "  Work  ";
        QTest::newRow("menu, other folder") << true << "Friends" << Exists << "Work" << "Work";
        QTest::newRow("label, other folder in other case") << false << "friends" << Exists << "Work" << "Work";
        QTest::newRow("label, own name in other case") << false << "WORK" << "" << "WORK" << "WORK";
    }
    // Runs one rename by either way and checks that every place holding the name agrees: the
    // contact's row, the folder's row, the folder box, the root and the form's own copy. Bob in
    // "Friends" shows that contacts of another folder are left alone.
    void rename()
    {
        QFETCH(bool, byMenu);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, folder);
        QFETCH(QString, root);
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        const qint32 ann = addContact(QStringLiteral("Work"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        open(QStringLiteral("Work"));
        if (byMenu) {
            // Only the menu asks for the name in an input box; the label editor takes it directly
            // in the tree.
            ModalSeam::queueValue(typed);
            item(QStringLiteral("mfRename"))->trigger();
            QCOMPARE(ModalRequestsOf(QStringLiteral("input")).first().caption, QStringLiteral("Rename Address Folder"));
        } else {
            editRootLabel(typed);
        }
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(folderOf(ann), folder);
        QCOMPARE(folderOf(bob), QStringLiteral("Friends"));
        QCOMPARE(folderRows(), (QStringList{"Friends", folder}));
        // Trimmed because the box may carry the name as it was typed, blanks included; only the
        // name itself is tested here.
        QCOMPARE(folderBox()->currentText().trimmed(), folder);
        // Works on the copied list of entries and not on the box itself. Blanks at both ends are
        // cut off first, so an entry "  Work  " counts as "Work".
        QVERIFY(comboItems(folderBox()).replaceInStrings(QRegularExpression(QStringLiteral("^\\s+|\\s+$")), QString()).contains(folder));
        QCOMPARE(tree()->topLevelItem(0)->text(0), root);
        // The form's remembered name has to follow the stored one: the trimmed new name after a
        // success, the former "Work" after a refusal.
        QCOMPARE(m_form->oldFolderName(), folder);
    }

    // Escape must leave both the label and the folder's row as they were. The second half tries to
    // start an edit on a node that is not a folder.
    void labelEditCancelled()
    {
        addFolder(QStringLiteral("Work"));
        addContact(QStringLiteral("Work"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Work"));
        editRootLabel(QStringLiteral("Home"), false);
        QVERIFY(!labelEditor());
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Work"));
        QCOMPARE(folderRows(), QStringList{"Work"});
        // A letter group or a contact never takes a label edit.
        QTreeWidgetItem *ann = leaf(QStringLiteral("Ann Lee"));
        QVERIFY(ann);
        // The flag is set by hand because Qt itself refuses to edit an item without it. With the
        // flag on, the missing editor shows that the form's own rule stopped the edit.
        ann->setFlags(ann->flags() | Qt::ItemIsEditable);
        tree()->editItem(ann, 0);
        QVERIFY(!labelEditor());
    }

    // In the view of all folders the root stands for no single folder, so there is nothing to
    // rename. As with the contact above, the editable flag is forced on so that Qt's own check is
    // not what ends the edit.
    void rootLabelEditInAllIsCancelled()
    {
        addFolder(QStringLiteral("Work"));
        open(QStringLiteral("All"));
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        root->setFlags(root->flags() | Qt::ItemIsEditable);
        tree()->editItem(root, 0);
        QVERIFY(!labelEditor());
        QCOMPARE(root->text(0), QStringLiteral("All Address Books"));
        // The menu's rename does nothing either.
        item(QStringLiteral("mfRename"))->trigger();
        QVERIFY(ModalRequestsOf(QStringLiteral("input")).isEmpty());
    }

    // Takes one picture with the editor open and one after Enter. The final check also shows that
    // blanks inside a name are kept; only those at its ends are cut.
    void renameScreenshot()
    {
        addFolder(QStringLiteral("Work"));
        addContact(QStringLiteral("Work"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Work"));
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        choosePopupItem(root, "Adr_Rename");
        QVERIFY(labelEditor());
        labelEditor()->setText(QStringLiteral("Work and Trade"));
        QVERIFY(!SaveScreenshot(m_form, QStringLiteral("folder_rename_editing")).isEmpty());
        pressInEditor(labelEditor(), Qt::Key_Return);
        QVERIFY(!SaveScreenshot(m_form, QStringLiteral("folder_renamed")).isEmpty());
        QCOMPARE(folderRows(), QStringList{"Work and Trade"});
    }

    // ---- delete ----------------------------------------------------------------------------

    void deleteFolder_data()
    {
        // The number is the queued answer to the question: 1 for yes, 2 for no. deleteFolder()
        // branches on the 2.
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << 1;
        QTest::newRow("no") << 2;
    }
    // The menu item only leaves a command on Timer1; the question and the deletion follow on the
    // first tick, and the reload on a second one. That is why the timer is fired twice when the
    // answer is yes.
    void deleteFolder()
    {
        QFETCH(int, answer);
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        addContact(QStringLiteral("Work"), QStringLiteral("Cid"), QStringLiteral("Moss"));
        open(QStringLiteral("Friends"));
        // Stays in the queue until the first tick opens the question.
        ModalSeam::queueAnswer(answer);
        item(QStringLiteral("mfDelete"))->trigger();
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{"Are you sure to this address Folder?"});
        if (answer == 2) {
            // After a no, rows, list and contacts are unchanged and the timer is off, so no reload
            // is pending either.
            QCOMPARE(folderRows(), (QStringList{"Friends", "Work"}));
            QVERIFY(!timer1()->isEnabled());
            QCOMPARE(leafTexts(), (QStringList{"Ann Lee", "Bob Cole"}));
            return;
        }
        QCOMPARE(folderRows(), QStringList{"Work"});
        // The contacts go together with their folder; Ann and Bob must not stay behind under a
        // name that no longer has a row.
        QVERIFY(db().scalar(QStringLiteral("SELECT count(*) FROM Address WHERE FolderName = 'Friends'")).toInt() == 0);
        // The kept start folder named the one just deleted, so it falls back to "All". The reload
        // below then shows that same view.
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder")), QStringLiteral("All"));
        // The reload follows on the next tick.
        QVERIFY(timer1()->isEnabled());
        QCOMPARE(timer1()->interval(), int(AcReload));
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QCOMPARE(folderBox()->currentText(), QStringLiteral("All"));
        QCOMPARE(comboItems(folderBox()), (QStringList{"All", "Work"}));
        QCOMPARE(leafTexts(), QStringList{"Cid Moss"});
        QVERIFY(!timer1()->isEnabled());
        Q_UNUSED(ann);
    }

    // ---- the channel -----------------------------------------------------------------------

    void lastPostWins()
    {
        // Both commands share one timer whose interval is the command itself, so a second post
        // before the tick replaces the first. Only the delete question appears, and no input box
        // for a new folder.
        addFolder(QStringLiteral("Friends"));
        open(QStringLiteral("Friends"));
        PostAdrCommand(AcNewFolder, m_form);
        PostAdrCommand(AcDeleteFolder, m_form);
        // Answers the delete question with no, so the folder survives and the timer goes back to
        // rest.
        ModalSeam::queueAnswer(2);
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(ModalRequestsOf(QStringLiteral("input")).isEmpty());
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{"Are you sure to this address Folder?"});
        QVERIFY(!timer1()->isEnabled());
        QCOMPARE(timer1()->interval(), 100);
    }

    // Adding from the root's popup does not ask at once: it posts the new folder command, and the
    // input box comes up on the tick.
    void popupAddAsksForFolder()
    {
        addFolder(QStringLiteral("Friends"));
        open(QStringLiteral("Friends"));
        choosePopupItem(tree()->topLevelItem(0), "Adr_Add");
        QCOMPARE(timer1()->interval(), int(AcNewFolder));
        // A cancelled input box must create no row, which the check of folderRows() below
        // confirms.
        ModalSeam::queueCancel();
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QCOMPARE(ModalRequestsOf(QStringLiteral("input")).size(), 1);
        QCOMPARE(ModalRequestsOf(QStringLiteral("input")).first().caption, QStringLiteral("Create New Address Folder"));
        QCOMPARE(folderRows(), QStringList{"Friends"});
        // Once a command has run, the interval is set back to the reload code, so the timer does
        // not go on carrying the finished command.
        QCOMPARE(timer1()->interval(), int(AcReload));
    }

    // ---- the folder chooser ----------------------------------------------------------------

    void moveContact_data()
    {
        // The folder on screen decides what happens to the leaf after the move: seen from
        // "Friends" the contact leaves the list, seen from "All" it stays.
        QTest::addColumn<QString>("shown");
        QTest::newRow("from its folder") << "Friends";
        QTest::newRow("from the view of all folders") << "All";
    }
    void moveContact()
    {
        QFETCH(QString, shown);
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        open(shown);
        // The click makes Ann the chosen contact. Without one emMove posts nothing, as
        // moveWithoutContactDoesNothing shows.
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Ann Lee")));
        item(QStringLiteral("emMove"))->trigger();
        QCOMPARE(timer1()->interval(), int(AcMoveAddress));
        QString caption;
        QStringList offered;
        // Set by the driver's second step; true means the chooser was still open after the unknown
        // folder "Nowhere" had been refused.
        bool stayedOnSame = false;
        // The steps run one after the other on the open chooser, each ending with a button. The
        // driver has to exist before the timer is fired, because the chooser is modal and the tick
        // returns only once it has closed.
        DialogDriver driver(QStringLiteral("frmAdrMove"),
                            {[&](QWidget *form) {
                                 caption = form->windowTitle();
                                 auto *box = Control<QComboBox>(form, QStringLiteral("cobFolder"));
                                 offered = comboItems(box);
                                 // A folder that is not listed is refused.
                                 box->setEditText(QStringLiteral("Nowhere"));
                                 Control<QPushButton>(form, QStringLiteral("cmdOK"))->click();
                             },
                             [&](QWidget *form) {
                                 auto *box = Control<QComboBox>(form, QStringLiteral("cobFolder"));
                                 box->setEditText(QStringLiteral("Work"));
                                 // Read before the second OK is pressed, since that click closes
                                 // the chooser.
                                 stayedOnSame = form->isVisible();
                                 Control<QPushButton>(form, QStringLiteral("cmdOK"))->click();
                             }});
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(driver.done());
        QVERIFY(stayedOnSame);
        QCOMPARE(caption, QStringLiteral("Move to Another Address Folder"));
        // Only real folders are offered as a target; "All" is missing because a contact cannot be
        // stored in it.
        QCOMPARE(offered, (QStringList{"Friends", "Work"}));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{"Please select a valid Address Folder from the combox box"});
        QCOMPARE(folderOf(ann), QStringLiteral("Work"));
        QCOMPARE(folderOf(bob), QStringLiteral("Friends"));
        // Moving a contact does not change which folder the address book is on.
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder")), shown);
        if (shown == QLatin1String("All")) {
            // Still one of all the contacts: the leaf stays.
            QVERIFY(!timer1()->isEnabled());
            QCOMPARE(leafTexts(), (QStringList{"Ann Lee", "Bob Cole"}));
            return;
        }
        QVERIFY(timer1()->isEnabled());
        // The contact no longer belongs to the folder on screen, so taking out its leaf is posted
        // as a command of its own and done on the next tick.
        QCOMPARE(timer1()->interval(), int(AcRemoveLeaf));
        // Taken before the tick. If the data were read again the count would drop from two
        // contacts to one; it has to stay the same while the tree loses Ann's leaf.
        const int listed = m_form->data1()->RecordCount();
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QCOMPARE(leafTexts(), QStringList{"Bob Cole"});
        QCOMPARE(m_form->data1()->RecordCount(), listed); // no reload
        QVERIFY(!timer1()->isEnabled());
        QCOMPARE(timer1()->interval(), int(AcReload));
    }

    // The photo-link picker, opened and closed, leaves the tree's popup working: "Move to another
    // folder" chosen on a contact's leaf brings up the folder chooser.
    void moveFromPopupAfterPhotoPicker()
    {
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Ann Lee")));
        int pickerShown = 0;
        // Takes the place of the picker's modal run: it counts the call and leaves the result code
        // of a cancel, so no album link is chosen.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &, const std::function<int()> &) {
            ++pickerShown;
            RetCode = 1; // Cancel
            return 0;
        });
        QTest::mouseClick(control(QStringLiteral("tAlbumLink")), Qt::LeftButton);
        // The handler refers to the local counter, so it is taken out again before that variable
        // goes away.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), {});
        QCOMPARE(pickerShown, 1);

        // A right click on the leaf, and the popup's "Move to another folder".
        QMenu *menu = DropMenu()->menuAt(4);
        QVERIFY(menu);
        const int moveAt = int(menu->actions().indexOf(popupItem("Adr_Move"))) + 1;
        QVERIFY(moveAt > 0);
        ModalSeam::queueAnswer(moveAt);
        m_form->tvAddress_MouseDown(Qt::RightButton, leaf(QStringLiteral("Ann Lee")), 30, 30);
        // Exactly one popup request shows that the picker left nothing behind that would block the
        // menu or open it twice.
        QCOMPARE(ModalRequestsOf(QStringLiteral("Adr_Menu")).size(), 1);
        QVERIFY(timer1()->isEnabled());
        QCOMPARE(timer1()->interval(), int(AcMoveAddress));
        DialogDriver driver(QStringLiteral("frmAdrMove"), {[&](QWidget *form) {
                                Control<QComboBox>(form, QStringLiteral("cobFolder"))->setEditText(QStringLiteral("Work"));
                                Control<QPushButton>(form, QStringLiteral("cmdOK"))->click();
                            }});
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(driver.done());
        QCOMPARE(folderOf(ann), QStringLiteral("Work"));
    }

    // " friends" is Ann's own folder once trimmed and compared without letter case, so OK must not
    // close the chooser. The second step has to end it with Cancel.
    void chooserSameFolderStays()
    {
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Ann Lee")));
        item(QStringLiteral("emMove"))->trigger();
        // From here on this local hides the fixture's open(), so the form has to be opened before
        // this line.
        bool open = false;
        DialogDriver driver(QStringLiteral("frmAdrMove"),
                            {[&](QWidget *form) {
                                 Control<QComboBox>(form, QStringLiteral("cobFolder"))->setEditText(QStringLiteral(" friends"));
                                 Control<QPushButton>(form, QStringLiteral("cmdOK"))->click();
                             },
                             [&](QWidget *form) {
                                 open = form->isVisible();
                                 Control<QPushButton>(form, QStringLiteral("cmdCancel"))->click();
                             }});
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(driver.done());
        QVERIFY(open);
        QCOMPARE(folderOf(ann), QStringLiteral("Friends"));
        // No command is waiting after the cancel; in particular no leaf is about to be removed.
        QVERIFY(!timer1()->isEnabled());
        QCOMPARE(leafTexts(), QStringList{"Ann Lee"});
    }

    void moveWithoutContactDoesNothing()
    {
        addFolder(QStringLiteral("Friends"));
        open(QStringLiteral("Friends")); // an empty folder: no contact to choose
        // The current node is set to the root by hand, so that the command meets a node which is
        // not a contact.
        AdrNode = tree()->topLevelItem(0);
        item(QStringLiteral("emMove"))->trigger();
        QVERIFY(!timer1()->isEnabled());
        // Posted anyway (the popup), it shows no chooser.
        PostAdrCommand(AcMoveAddress, m_form);
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(ModalRequestsOf(QStringLiteral("frmAdrMove")).isEmpty());
    }

    // Uses the same chooser as a move, but under another title and starting on the folder now
    // shown. One tick is enough: the new folder's contacts are listed as soon as the chooser
    // closes.
    void openFolder()
    {
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(QStringLiteral("Work"), QStringLiteral("Cid"), QStringLiteral("Moss"));
        open(QStringLiteral("Friends"));
        item(QStringLiteral("mfOpen"))->trigger();
        QCOMPARE(timer1()->interval(), int(AcOpenFolder));
        QString caption;
        QString startText;
        DialogDriver driver(QStringLiteral("frmAdrMove"), {[&](QWidget *form) {
                                caption = form->windowTitle();
                                auto *box = Control<QComboBox>(form, QStringLiteral("cobFolder"));
                                startText = box->currentText();
                                box->setEditText(QStringLiteral("Work"));
                                Control<QPushButton>(form, QStringLiteral("cmdOK"))->click();
                            }});
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QVERIFY(driver.done());
        QCOMPARE(caption, QStringLiteral("Open Address Folder"));
        QCOMPARE(startText, QStringLiteral("Friends"));
        QCOMPARE(folderBox()->currentText(), QStringLiteral("Work"));
        QCOMPARE(leafTexts(), QStringList{"Cid Moss"});
    }

    void chooserScreenshots()
    {
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        addFolder(QStringLiteral("Outlook Express"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Ann Lee")));
        // Posts the two commands directly, so the same form is seen in both modes without going
        // through the menus.
        for (const int code : {int(AcMoveAddress), int(AcOpenFolder)}) {
            PostAdrCommand(qint16(code), m_form);
            QPoint at;
            // A new driver is made in each round, since every chooser needs its own steps. The
            // position is noted inside the step, while the form is still open.
            DialogDriver driver(QStringLiteral("frmAdrMove"), {[&](QWidget *form) {
                                    at = form->pos();
                                    SaveScreenshot(form, code == AcMoveAddress ? QStringLiteral("adrmove_move")
                                                                               : QStringLiteral("adrmove_open"));
                                    Control<QPushButton>(form, QStringLiteral("cmdCancel"))->click();
                                }});
            QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
            QVERIFY(driver.done());
            // Placed from the address book's corner: lower for a move than for an open.
            const QRect owner = m_form->frameGeometry();
            QCOMPARE(at.x(), owner.left() + 16);
            // The dividing line is half the owner's height, less one pixel. For an owner with top
            // 100 and height 600 it lies at 399: a move opens at 399 or lower on the screen, an
            // open above it.
            QVERIFY(code == AcMoveAddress ? at.y() >= owner.top() + owner.height() / 2 - 1
                                          : at.y() < owner.top() + owner.height() / 2 - 1);
        }
    }

    // ---- the importer's wait and the labels -----------------------------------------------

    void importWait()
    {
        // Follows an import from start to end. While the program runs, a tick of Timer2 changes
        // nothing; after its end the next tick switches Timer2 off, keeps the imported folder as
        // the start folder and posts a reload on Timer1.
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        // A stand-in importer that runs until its album folder holds "done".
        QVERIFY(writeScript(m_programs->filePath(QStringLiteral("Kindlist")),
                            "while [ ! -e \"$MNEMORA_ALBUM_DIR/done\" ]; do sleep 0.05; done"));
        item(QStringLiteral("mfImport"))->trigger();
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
        QVERIFY(timer2()->isEnabled());
        QVERIFY(OutsidePrograms::titles().contains(QStringLiteral("Import Address")));
        // A tick with the importer still running must leave the wait on and post no reload.
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer2")));
        QVERIFY(timer2()->isEnabled());
        QVERIFY(!timer1()->isEnabled());

        // The script imports nothing, so the test writes the rows an import would bring, and does
        // so while the form is still waiting.
        addFolder(QStringLiteral("Outlook Express"));
        addContact(QStringLiteral("Outlook Express"), QStringLiteral("Eve"), QStringLiteral("Park"));
        // The script looks for this file in its album folder and leaves its loop once it exists.
        QFile done(m_album->path(QStringLiteral("done")));
        QVERIFY(done.open(QIODevice::WriteOnly));
        done.close();
        // The process ends in its own time, so the list of running programs is polled for up to
        // ten seconds. Firing Timer2 earlier could still find the importer at work and leave the
        // timer on.
        QTRY_VERIFY_WITH_TIMEOUT(OutsidePrograms::titles().isEmpty(), 10000);
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer2")));
        QVERIFY(!timer2()->isEnabled());
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder")), QStringLiteral("Outlook Express"));
        QCOMPARE(timer1()->interval(), int(AcReload));
        QVERIFY(FireTimer(m_form, QStringLiteral("Timer1")));
        QCOMPARE(folderBox()->currentText(), QStringLiteral("Outlook Express"));
        QCOMPARE(leafTexts(), QStringList{"Eve Park"});
    }

    void missingProgram_data()
    {
        // Both mpLabels and mfPrint lead to the label printer, so between them the rows cover the
        // two menu items as well as the two ways a program can be unusable.
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("program");
        QTest::newRow("importer") << "mfImport" << "Kindlist";
        QTest::newRow("labels, Print menu") << "mpLabels" << "Tagmill";
        QTest::newRow("labels, not executable") << "mfPrint" << "Tagmill";
    }
    void missingProgram()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, program);
        // This row puts a file in place but gives it no execute permission; the other rows leave
        // the folder empty. Both cases must end in the same kind of message.
        if (QTest::currentDataTag() == QLatin1String("labels, not executable")) {
            QFile file(m_programs->filePath(program));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        }
        open(QStringLiteral("All"));
        item(menuItem)->trigger();
        const QStringList messages = ModalTextsOf(QStringLiteral("msg"));
        QCOMPARE(messages.size(), 1);
        // The message has to give the full path, so that the user can see where the program was
        // looked for.
        QVERIFY2(messages.first().contains(m_programs->filePath(program)), qPrintable(messages.first()));
        // A program that did not start must not leave the form waiting for its end.
        QVERIFY(!timer2()->isEnabled());
    }

    void labelsGetTheSortOrder()
    {
        addFolder(QStringLiteral("Friends"));
        open(QStringLiteral("Friends"));
        m_form->vwSort_Click(1);
        // Opened only to learn the path of the settings file, which the script needs. Organisation
        // and application name must be those the program stores its settings under, or the script
        // would copy another file.
        QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                        QStringLiteral("Vantrel Mnemora V7.0"));
        // This name appears only when the script renames its finished copy. Waiting for the file
        // to exist is therefore enough, and a half-written copy is never read.
        const QString seen = m_album->path(QStringLiteral("seen.ini"));
        // A stand-in printer that keeps a copy of the settings as it found them at its start.
        QVERIFY(writeScript(m_programs->filePath(QStringLiteral("Tagmill")),
                            QStringLiteral("cp '%1' \"$MNEMORA_ALBUM_DIR/seen.part\" && mv \"$MNEMORA_ALBUM_DIR/seen.part\" "
                                           "\"$MNEMORA_ALBUM_DIR/seen.ini\"")
                                .arg(store.fileName())
                                .toUtf8()));
        // Overwrites the stored order with "0" after the form was set to 1. The "1" found in the
        // copy can then only come from the form writing its order again just before it starts the
        // printer.
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QStringLiteral("0"));
        item(QStringLiteral("mpLabels"))->trigger();
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen), 10000);
        QSettings copy(seen, QSettings::IniFormat);
        // The keys are looked up in small letters, the way the settings store writes them, though
        // SaveSetting was called with capitals.
        QCOMPARE(copy.value(QStringLiteral("startup/cobsort")).toString(), QStringLiteral("1"));
    }

    // The labels are of the folder on screen, chosen after the window opened on the one kept at
    // its last closing.
    void labelsPrintTheFolderShown()
    {
        // Opens on "Friends", switches to "Work" on screen and prints. The printer reads the
        // folder from the settings, so the form has to store the one shown before starting it.
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        addContact(QStringLiteral("Work"), QStringLiteral("Cid"), QStringLiteral("Moss"));
        open(QStringLiteral("Friends"));
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder")), QStringLiteral("Friends"));
        // The user picks "Work" in the folder box with the arrow key.
        folderBox()->setFocus();
        // The box lists "All", "Friends" and "Work", so one step down from "Friends" lands on
        // "Work". A key press is used because it counts as the user's choice and loads the list.
        QTest::keyClick(folderBox(), Qt::Key_Down);
        QCOMPARE(folderBox()->currentText(), QStringLiteral("Work"));
        QCOMPARE(leafTexts(), QStringList{"Cid Moss"});
        QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                        QStringLiteral("Vantrel Mnemora V7.0"));
        const QString seen = m_album->path(QStringLiteral("seen.ini"));
        QVERIFY(writeScript(m_programs->filePath(QStringLiteral("Tagmill")),
                            QStringLiteral("cp '%1' \"$MNEMORA_ALBUM_DIR/seen.part\" && mv \"$MNEMORA_ALBUM_DIR/seen.part\" "
                                           "\"$MNEMORA_ALBUM_DIR/seen.ini\"")
                                .arg(store.fileName())
                                .toUtf8()));
        item(QStringLiteral("mpLabels"))->trigger();
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seen), 10000);
        QSettings copy(seen, QSettings::IniFormat);
        QCOMPARE(copy.value(QStringLiteral("startup/adrfolder")).toString(), QStringLiteral("Work"));
    }

    // The labels are of the list on screen: a search of all folders (City "köln" finding
    // "KÖLN" and "Köln") hands its field and text to the label printer with the folder; with
    // the search turned off again, the whole folder.
    void labelsPrintTheSearchShown()
    {
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Work"));
        // Two spellings of one city differ in the case of a letter outside ASCII as well, so the
        // search finds both only if it folds the case of "Ö" too.
        const QString cities[] = {QStringLiteral("KÖLN"), QStringLiteral("Bonn"), QStringLiteral("Köln"),
                                  QStringLiteral("Aachen")};
        for (int i = 0; i < 4; ++i) {
            // Even numbers go to "Friends" and odd ones to "Work": F0 in KÖLN and F2 in Köln share
            // the first folder, F1 in Bonn and F3 in Aachen the second.
            const qint32 id = addContact(i % 2 ? QStringLiteral("Work") : QStringLiteral("Friends"),
                                         QStringLiteral("F%1").arg(i), QStringLiteral("L%1").arg(i));
            db().execute(QStringLiteral("UPDATE Address SET City = ? WHERE AdrID = ?"), {cities[i], id});
        }
        open(QStringLiteral("All"));
        auto *field = control<QComboBox>(QStringLiteral("cobSrchFld"));
        auto *value = control<QComboBox>(QStringLiteral("cobSrchValue"));
        field->setCurrentIndex(field->findText(QStringLiteral("City")));
        // Setting the index from code does not count as a user's choice in Qt, so the form's
        // handler for the field is called by hand.
        m_form->cobSrchFld_Click();
        value->setEditText(QStringLiteral("köln"));
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("2 addresses found"));
        QCOMPARE(leafTexts(), (QStringList{"F0 L0", "F2 L2"}));

        QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                        QStringLiteral("Vantrel Mnemora V7.0"));
        const QString seen = m_album->path(QStringLiteral("seen.ini"));
        QVERIFY(writeScript(m_programs->filePath(QStringLiteral("Tagmill")),
                            QStringLiteral("cp '%1' \"$MNEMORA_ALBUM_DIR/seen.part\" && mv \"$MNEMORA_ALBUM_DIR/seen.part\" "
                                           "\"$MNEMORA_ALBUM_DIR/seen.ini\"")
                                .arg(store.fileName())
                                .toUtf8()));
        // Prints the labels and returns the folder, search field and search text that the printer
        // found in the settings. A new message or no copy within ten seconds gives an empty list,
        // which fails the caller's comparison; the QtTest macros return no value and so cannot be
        // used in here.
        const auto handed = [&] {
            // The lambda runs twice. Without the removal the second run would find the first copy
            // at once and compare old values.
            QFile::remove(seen);
            // Messages add up over the whole test, so the number before the command is kept and
            // only an increase counts as a failure.
            const auto messages = ModalTextsOf(QStringLiteral("msg")).size();
            item(QStringLiteral("mpLabels"))->trigger();
            if (ModalTextsOf(QStringLiteral("msg")).size() != messages
                || !QTest::qWaitFor([&] { return QFile::exists(seen); }, 10000))
                return QStringList();
            QSettings copy(seen, QSettings::IniFormat);
            return QStringList{copy.value(QStringLiteral("startup/adrfolder")).toString(),
                               copy.value(QStringLiteral("startup/adrsrchfld")).toString(),
                               copy.value(QStringLiteral("startup/adrsrchvalue")).toString()};
        };
        QCOMPARE(handed(), (QStringList{"All", "City", QStringLiteral("köln")}));

        // The search off: the whole folder again.
        control<QPushButton>(QStringLiteral("cmdSrch"))->click();
        QVERIFY(!m_form->searchOn());
        QCOMPARE(leafTexts().size(), 4);
        // Field and text must come back empty now, although the first run stored "City" and
        // "köln"; otherwise the printer would go on filtering by a search that is no longer on
        // screen.
        QCOMPARE(handed(), (QStringList{"All", "", ""}));
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestAdrFolders)
#include "tst_adrfolders.moc"
