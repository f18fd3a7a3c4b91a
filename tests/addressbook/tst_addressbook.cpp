// The address book window over a small album: the letter-group tree in each order, the folder
// and sort kept at closing, new contacts and saves with their refusals, delete, the linked
// picture through the picker, pick mode, a read-only album, the table held in use, screenshots.

#include "AddressFixture.h"
#include "PagePosts.h"
#include "StandInPhotoForm.h"
#include "AlbumFixture.h"
#include "DbDump.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "WindowHookDoubles.h"

#include "contacts/frmAddress.h"
#include "data/PhotoLookup.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/NodeKey.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PasswordHash.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/DataControl.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "platform/db/TableUse.h"
#include "platform/base/Units.h"
#include "platform/forms/ControlColors.h"
#include "tree/SubTreeView.h"
#include "viewer/CellDisplay.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

using Leaves = QList<QPair<QString, QString>>; // group text, leaf text

} // namespace

// Drives the address book window and checks three places after each step: the controls, the rows
// in the album database, and the message boxes recorded by ModalSeam. Contacts and folders are
// written straight to the database first, then open() puts up the window over them. The private
// base supplies db(), open(), tree(), leaf() and control(). Qt Test calls the private slots as
// tests, with init() and cleanup() around each one and once per row of a matching _data slot, so
// helpers stay in the plain private sections.
class TestAddressBook : public QObject, private AddressFixture
{
    Q_OBJECT

private:
    // Both menu actions are looked up again from m_main before each test, so a test never holds an
    // action from an earlier main window.
    QAction *m_dmy = nullptr;
    QAction *m_winAdr = nullptr;

    // Writes the row past the form, so a test can set up states the form itself might refuse, such
    // as a link to a photo that does not exist. It does not create the folder: callers that need
    // it in the folder list call addFolder() first. It also leaves the Photo row alone, so the
    // link exists on the contact's side only.
    qint32 addContact(const QString &folder, const QString &first, const QString &last,
                      const QString &company = QString(), qint32 photoID = 0, const QString &email = QString())
    {
        // LinkPhotoFlag is bound from photoID > 0, so flag and ID agree: the default 0 gives an
        // unlinked contact, 4242 gives flag true with Link_PhotoID 4242.
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Company, Email, CreateDate, "
                                    "LinkPhotoFlag, Link_PhotoID) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {folder, first, last, company, email, toStoredValue(QDate(2004, 1, 2)), photoID > 0, photoID});
        // The ID is read back as the highest one, which holds as long as a new row gets a larger
        // AdrID than those before it.
        return db().scalar(QStringLiteral("SELECT max(AdrID) FROM Address")).toInt();
    }
    // Reads one stored value of a contact, past the form. The delete tests use its invalid result
    // as proof that the row is gone, so a missing row must stay distinguishable from an empty
    // value.
    QVariant column(qint32 adrID, const QString &name)
    {
        // A column name cannot be a bound value, so it is joined into the statement; pass fixed
        // names here. The ID is bound.
        return db().scalar(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM Address WHERE AdrID = ?"), {adrID});
    }

    QLineEdit *box(const QString &name) { return control<QLineEdit>(name); }
    // Replaces a box's text through key events, as a person would. QLineEdit::setText() does not
    // emit textEdited(), so an edit made with it could go unnoticed by a form that listens for
    // that signal.
    void type(const QString &name, const QString &text)
    {
        QLineEdit *edit = box(name);
        // Selecting first makes the single Delete below clear the whole old text; with an empty
        // text the box is then left blank, which is how the tests erase a name.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (text.isEmpty())
            return;
        // A text beyond the keyboard's keys arrives as a person pastes it.
        if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7e; })) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    // QAbstractButton::click() does nothing on a disabled button and reports nothing, so tests
    // that depend on a button's state check isEnabled() themselves.
    void click(const QString &name) { control<QPushButton>(name)->click(); }
    // Lists the contacts in the tree's own order with the letter group above each, so one
    // comparison covers grouping, text and order. An empty list means the tree holds no contact,
    // though its letter groups may be there.
    Leaves leaves()
    {
        Leaves out;
        for (QTreeWidgetItem *node : TreeNodes(tree())) {
            // A contact's node is tagged "U" and its AdrID, for example "U12"; the root and the
            // letter groups are skipped by this test. A contact hangs under a letter group, so
            // parent() gives the group's node.
            if (NodeTag(node).startsWith(QLatin1Char('U')))
                out << qMakePair(node->parent()->text(0), node->text(0));
        }
        return out;
    }
    // Chooses a folder as a user would from the list. A folder missing from the list gives index
    // -1 and clears the choice instead of failing here.
    void showFolder(const QString &folder)
    {
        auto *combo = control<QComboBox>(QStringLiteral("cobFolder"));
        combo->setCurrentIndex(combo->findText(folder));
        // Setting the index from code does not emit QComboBox::activated(), the signal of a user's
        // choice, so the form's handler is called directly to load the folder.
        m_form->cobFolder_Click();
    }
    // A picture of album "Trips", subject "Beach".
    qint32 addPicture(const QString &name = QStringLiteral("a.jpg"))
    {
        // Path, album and subject come first because addPhoto() needs their IDs. The file is
        // written under the same "Pics/" folder that the path row names, so the stored photo leads
        // to a real file.
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_album->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Beach"));
        return m_album->addPhoto(album, subject, name, QDate(2004, 3, 5), QTime(12, 0), path);
    }

private slots:
    // Qt Test calls this before each test and each data row. The window is not opened here, since
    // many tests have to add rows or set globals before open().
    void init()
    {
        // A failed check inside a called function returns from that function alone. Without the
        // test below it, init() would go on and use a main window that may not have been set up.
        startAddressTest();
        if (QTest::currentTestFailed())
            return;
        m_dmy = m_main->menuItem(MainWindow::Item::DateDMY);
        m_winAdr = m_main->menuItem(MainWindow::Item::AddressWindow);
        // Switched off so that a test can see the window switch it on when it opens; closing
        // switches it off again.
        m_winAdr->setEnabled(false);
    }
    // Runs after a failed test as well, so a test that stops at its first failed check does not
    // leave its globals to the next one.
    void cleanup()
    {
        endAddressTest();
        // pickMode() and readOnlyAlbum() set these two globals, and both change how the next
        // window opens.
        AdrPickMode = false;
        AlbumView.ReadOnlyDB = false;
    }

    // ---- the tree ------------------------------------------------------------------------

    void letterGroups_data()
    {
        // The same six contacts are read in three sort orders; "sort" is the index handed to
        // open() and "expected" is the whole list of leaves with their groups.
        QTest::addColumn<int>("sort");
        QTest::addColumn<Leaves>("expected");
        const QString zero = QStringLiteral("0 to 9 or < A or > Z");
        // Sort 0 shows "First Last" and groups by the first name's first letter. Case does not
        // matter ("anna" is under A), but a letter outside A to Z goes to the first group: "Élise"
        // is there with "9" and "_x", not under E.
        QTest::newRow("first name") << 0
                                    << Leaves{{zero, "9 z"}, {zero, "_x y"}, {zero, "Élise Varn"}, {"A", "anna berg"},
                                              {"B", "Bob Cole"}};
        // Sort 1 turns the names round and groups by last name, so Élise Varn is now "Varn Élise"
        // under V. Nothing is left for the first group.
        QTest::newRow("last name") << 1
                                   << Leaves{{"B", "berg anna"}, {"C", "Cole Bob"}, {"V", "Varn Élise"}, {"Y", "y _x"},
                                             {"Z", "z 9"}};
        // Sort 2 shows the company in place of the name where there is one: Bob Cole appears as
        // "Acme" under A. The contacts without a company keep their names and land in the first
        // group, even "anna berg".
        QTest::newRow("company") << 2
                                 << Leaves{{zero, "9 z"}, {zero, "_x y"}, {zero, "anna berg"}, {zero, "Élise Varn"},
                                           {"A", "Acme"}};
    }
    void letterGroups()
    {
        QFETCH(int, sort);
        // The Leaves alias is needed here: QFETCH is a macro, and the comma inside QPair<QString,
        // QString> would split its arguments.
        QFETCH(Leaves, expected);
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("anna"), QStringLiteral("berg"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"), QStringLiteral("Acme"));
        addContact(QStringLiteral("Friends"), QStringLiteral("_x"), QStringLiteral("y"));
        addContact(QStringLiteral("Friends"), QStringLiteral("9"), QStringLiteral("z"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Élise"), QStringLiteral("Varn"));
        // This contact sits in the demo folder, which "All" leaves out. Six rows are stored, and
        // the count below has to be five.
        addContact(QStringLiteral("ZZ Vantrel Demo"), QStringLiteral("Demo"), QStringLiteral("Person"));
        open(QStringLiteral("All"), sort);

        QTreeWidgetItem *root = tree()->topLevelItem(0);
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(root->text(0), QStringLiteral("All Address Books"));
        // One group for everything outside A to Z plus 26 letters makes 27. The groups are there
        // whether or not they hold a contact, so Z is always child 26.
        QCOMPARE(root->childCount(), 27);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("0 to 9 or < A or > Z"));
        QCOMPARE(root->child(26)->text(0), QStringLiteral("Z"));
        QCOMPARE(leaves(), expected);
        QCOMPARE(m_form->data1()->RecordCount(), 5);
        QVERIFY(m_winAdr->isEnabled());
        // The window holds the table in use as long as it is open; closingKeepsFolderAndSort()
        // checks that closing lets it go.
        QVERIFY(TableInUse(QStringLiteral("Address")));

        // The first contact of the list is shown, its leaf selected.
        QVERIFY(m_form->data1()->hasRow());
        // The navigator shows "First Last" in each of the three orders, also where the tree shows
        // the last name first or a company.
        QCOMPARE(m_form->data1()->caption(),
                 m_form->data1()->field("FirstName").toString() + ' ' + m_form->data1()->field("LastName").toString());
        QVERIFY(AdrNode && AdrNode->isSelected());
    }

    // A name longer than the navigator's room shows its start, cut at its end with "…" (not
    // clipped at both ends), the whole name in its tool tip; a short one shows whole.
    void navigatorShowsALongNameFromItsStart()
    {
        addFolder(QStringLiteral("Friends"));
        const QString first = QStringLiteral("Alexandrina Wilhelmina Charlotte Augusta");
        const QString last = QStringLiteral("Mountbatten-Windsor-Saxe-Coburg");
        addContact(QStringLiteral("Friends"), first, last);
        open(QStringLiteral("Friends"), 0);
        // The room for the text is known once the window is laid out, and where the name is cut
        // depends on it, so the form has to be shown first.
        m_form->show();
        auto *label = m_form->data1()->findChild<QLabel *>(QStringLiteral("Caption"));
        QVERIFY(label);
        // caption() gives back the whole name; only the label inside the control is shortened.
        // Code that reads the caption therefore does not see the cut text.
        QCOMPARE(m_form->data1()->caption(), first + QLatin1Char(' ') + last);
        QVERIFY2(label->text().startsWith(QStringLiteral("Alexandrina")) && label->text().endsWith(QChar(0x2026)),
                 qPrintable(label->text()));
        // Measured with the label's own font: the shortened text, its "…" included, must fit the
        // space inside the label, or it would be clipped after all.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(label->toolTip(), first + QLatin1Char(' ') + last);
        // Set after the long name on purpose: the tool tip of the earlier text has to go away when
        // the new one fits.
        m_form->data1()->setCaption(QStringLiteral("Ann Lee"));
        QCOMPARE(label->text(), QStringLiteral("Ann Lee"));
        QVERIFY(label->toolTip().isEmpty());
    }

    // Shows two folders in turn in one window: one with an apostrophe in its name and its
    // contact's name, then one without contacts, which must clear what the first left.
    void emptyFolderAndApostrophe()
    {
        // Folder names go in as bound values: an apostrophe is an ordinary character.
        addFolder(QStringLiteral("Kid's"));
        addFolder(QStringLiteral("Empty"));
        addContact(QStringLiteral("Kid's"), QStringLiteral("Liam"), QStringLiteral("O'Neil"));
        open(QStringLiteral("Kid's"));
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Kid's"));
        // The outer parentheses keep the commas of the braced list from being taken as separate
        // arguments of QCOMPARE.
        QCOMPARE(leaves(), (Leaves{{"L", "Liam O'Neil"}}));
        QCOMPARE(box(QStringLiteral("tLName"))->text(), QStringLiteral("O'Neil"));

        showFolder(QStringLiteral("Empty"));
        // An empty folder still gets its 27 letter groups; what is missing is the leaves and a
        // current row.
        QCOMPARE(tree()->topLevelItem(0)->childCount(), 27);
        QVERIFY(leaves().isEmpty());
        QVERIFY(!m_form->data1()->hasRow());
    }

    // Closing must write the folder and sort now chosen, not the "All" and 0 the window was opened
    // with, and undo what opening did to the menu item and the table.
    void closingKeepsFolderAndSort()
    {
        addFolder(QStringLiteral("Friends"));
        open(QStringLiteral("All"), 0);
        showFolder(QStringLiteral("Friends"));
        SetTicked(qobject_cast<QAction *>(FindControl(m_form, QStringLiteral("vwSort_1"))), true);
        // Two sort items are ticked one after the other; sortIndex() has to give the later one, 2,
        // which is then the value stored.
        SetTicked(qobject_cast<QAction *>(FindControl(m_form, QStringLiteral("vwSort_2"))), true);
        QCOMPARE(m_form->sortIndex(), 2);
        // close() returns false when the form refuses to close, so this also shows that no
        // unfinished edit kept it open.
        QVERIFY(m_form->close());
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort")), QStringLiteral("2"));
        QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder")), QStringLiteral("Friends"));
        QVERIFY(!m_winAdr->isEnabled());
        QVERIFY(!TableInUse(QStringLiteral("Address")));
        QVERIFY(!DialogOpen);
    }

    // Choosing another sort order in the menu must untick the old one and rebuild the tree at
    // once: "anna berg" under A becomes "berg anna" under B.
    void sortChangeReloads()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("anna"), QStringLiteral("berg"));
        open(QStringLiteral("Friends"), 0);
        qobject_cast<QAction *>(FindControl(m_form, QStringLiteral("vwSort_1")))->trigger();
        QVERIFY(!IsTicked(qobject_cast<QAction *>(FindControl(m_form, QStringLiteral("vwSort_0")))));
        QCOMPARE(leaves(), (Leaves{{"B", "berg anna"}}));
    }

    // ---- editing -------------------------------------------------------------------------

    void editing_data()
    {
        // Each row is one attempt to add a contact. "message" tells the two kinds apart: a text
        // means the attempt is refused with that box, an empty one means it is stored with
        // storedLast and expectedDate.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("dmy");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");   // expected box text, empty when saved
        QTest::addColumn<QString>("storedLast");
        QTest::addColumn<QDate>("expectedDate");
        // Refused before an edit even starts: "All" is no real folder, so a new contact would have
        // nowhere to go.
        QTest::newRow("new in All") << "All" << false << "" << "" << "" << "You must select an Address Folder to add an new address ..."
                                    << "" << QDate();
        // Blanks count as no name: two spaces in the first name are refused like an empty box.
        QTest::newRow("both names empty") << "Friends" << false << "  " << "" << "" << "First and last name must have a value"
                                          << "" << QDate();
        // One of the two names is enough. The missing last name is stored as a single space, not
        // as an empty text.
        QTest::newRow("first name only") << "Friends" << false << "Ann" << "" << "Dec 31, 2004" << "" << " "
                                         << QDate(2004, 12, 31);
        QTest::newRow("apostrophe") << "Friends" << false << "Liam" << "O'Neil" << "Dec 31, 2004" << "" << "O'Neil"
                                    << QDate(2004, 12, 31);
        QTest::newRow("dd.mm.yyyy") << "Friends" << true << "Ann" << "Lee" << "31.12.2004" << "" << "Lee"
                                    << QDate(2004, 12, 31);
        // Pasted with its marks apart, stored as the one letter a keyboard types.
        QTest::newRow("letters with their marks apart")
            << "Friends" << false << QStringLiteral("Ju\u0308rgen") << QStringLiteral("Mu\u0308ller") << "Dec 31, 2004" << ""
            << QStringLiteral("M\u00fcller") << QDate(2004, 12, 31);
        // With day-first dates the 13 is read as a month, which does not exist, and the form must
        // refuse it rather than swap day and month.
        QTest::newRow("bad dd.mm.yyyy") << "Friends" << true << "Ann" << "Lee" << "31.13.2004" << "Invalid date entered ..."
                                        << "" << QDate();
        QTest::newRow("bad text date") << "Friends" << false << "Ann" << "Lee" << "soon" << "Invalid date entered ..."
                                       << "" << QDate();
    }
    // Starts a new contact, fills the boxes and saves, then follows one of three endings: refused
    // at New, refused at Update with the edit still open, or stored and selected in the tree.
    void editing()
    {
        QFETCH(QString, folder);
        QFETCH(bool, dmy);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, date);
        QFETCH(QString, message);
        QFETCH(QString, storedLast);
        QFETCH(QDate, expectedDate);
        addFolder(QStringLiteral("Friends"));
        // The date format is chosen in the main window's menu, so it is ticked before the address
        // window opens and fills its date box.
        SetTicked(m_dmy, dmy);
        open(folder);
        const int before = db().scalar(QStringLiteral("SELECT count(*) FROM Address")).toInt();
        click(QStringLiteral("cNew"));
        // Without a folder the New button only gives the message and no edit begins, which is why
        // Update stays disabled and the rest of the test does not apply.
        if (folder == QLatin1String("All")) {
            QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{message});
            QVERIFY(!control(QStringLiteral("cUpdate"))->isEnabled());
            return;
        }
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("New Record"));
        QVERIFY(control(QStringLiteral("cUpdate"))->isEnabled());
        QVERIFY(!control(QStringLiteral("cNew"))->isEnabled());
        // A new contact starts with today's date in the chosen format. The C locale gives English
        // month names on any machine, in line with the "Dec 31, 2004" of the data rows.
        QCOMPARE(box(QStringLiteral("tDate"))->text(),
                 QLocale::c().toString(QDate::currentDate(), dmy ? "dd.MM.yyyy" : "MMM dd, yyyy"));
        type(QStringLiteral("tFName"), first);
        type(QStringLiteral("tLName"), last);
        type(QStringLiteral("tDate"), date);
        type(QStringLiteral("tEmail"), QStringLiteral(" a@b.c "));
        click(QStringLiteral("cUpdate"));
        const int after = db().scalar(QStringLiteral("SELECT count(*) FROM Address")).toInt();
        if (!message.isEmpty()) {
            // RetCode tells the outcome of the save: 2 for refused, 0 for stored.
            QCOMPARE(RetCode, qint16(2));
            // A refusal may come through either kind of box. Joining the lists and comparing the
            // whole result also fails the test if two boxes appear instead of one.
            QStringList shown = ModalTextsOf(QStringLiteral("msg")) + ModalTextsOf(QStringLiteral("system"));
            QCOMPARE(shown, QStringList{message});
            QCOMPARE(after, before);
            QVERIFY(control(QStringLiteral("cUpdate"))->isEnabled()); // the edit goes on
            QCOMPARE(box(QStringLiteral("tDate"))->text(), date.isEmpty() ? box("tDate")->text() : date);
            return;
        }
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(after, before + 1);
        // After the save the form's target is the new contact, so its ID comes from the form and
        // the row is then read from the database by it.
        const qint32 id = m_form->targetAdrID();
        QCOMPARE(column(id, QStringLiteral("LastName")).toString(), storedLast);
        QCOMPARE(column(id, QStringLiteral("FolderName")).toString(), QStringLiteral("Friends"));
        QCOMPARE(column(id, QStringLiteral("Email")).toString(), QStringLiteral("a@b.c"));
        QCOMPARE(storedDate(column(id, QStringLiteral("CreateDate"))), expectedDate);
        QCOMPARE(column(id, QStringLiteral("Link_PhotoID")).toInt(), 0);
        QVERIFY(!control(QStringLiteral("cUpdate"))->isEnabled());
        // The new contact's leaf is there and selected.
        QVERIFY(AdrNode);
        // The tag ties the leaf to the row just stored, so a leaf with the same name but another
        // ID would not pass.
        QCOMPARE(NodeTag(AdrNode), QStringLiteral("U") + QString::number(id));
        QVERIFY(AdrNode->isSelected());
    }

    // Leaving a contact that has no name: an untouched new one goes without a word; one with
    // something typed (or an existing one whose names were erased) asks whether to drop it.
    void leavingWithoutName_data()
    {
        // The rows combine the way out (Exit, close box, click on another contact) with what was
        // entered. Together they show that the same question guards each way out.
        QTest::addColumn<QString>("leave");  // "exit", "close box", "tree click"
        QTest::addColumn<bool>("existing");  // the names of Bob Cole erased instead of a new contact
        QTest::addColumn<QString>("typed");  // an e-mail typed besides, or nothing
        QTest::addColumn<int>("answer");     // to the question, when it is asked (1 Yes, 2 No)
        QTest::addColumn<QString>("asked");  // the question expected, empty when none
        // The wording depends on what would be lost: a whole new address here, changes to a stored
        // one below.
        const QString dropNew = QStringLiteral("The new address has no first or last name. Do you want to discard it?");
        const QString dropChange =
            QStringLiteral("The address has no first or last name. Do you want to discard your changes?");
        // An answer of 0 means no question is expected and none is queued; the three untouched
        // rows leave at once.
        QTest::newRow("new, nothing typed, exit") << "exit" << false << "" << 0 << "";
        QTest::newRow("new, nothing typed, close box") << "close box" << false << "" << 0 << "";
        QTest::newRow("new, nothing typed, tree click") << "tree click" << false << "" << 0 << "";
        QTest::newRow("new, e-mail typed, exit, discard") << "exit" << false << "x@y.no" << 1 << dropNew;
        QTest::newRow("new, e-mail typed, close box, keep") << "close box" << false << "x@y.no" << 2 << dropNew;
        QTest::newRow("new, e-mail typed, tree click, discard") << "tree click" << false << "x@y.no" << 1 << dropNew;
        QTest::newRow("new, e-mail typed, tree click, keep") << "tree click" << false << "x@y.no" << 2 << dropNew;
        QTest::newRow("names erased, exit, discard") << "exit" << true << "" << 1 << dropChange;
        QTest::newRow("names erased, close box, keep") << "close box" << true << "" << 2 << dropChange;
    }
    // Starts an edit without a name, leaves in one of three ways, and checks that the database is
    // the same whichever answer is given. Yes (1) drops the entry and leaves; No (2) stays with
    // the text as typed.
    void leavingWithoutName()
    {
        QFETCH(QString, leave);
        QFETCH(bool, existing);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        addFolder(QStringLiteral("Friends"));
        // Ann Lee is the contact clicked in the tree rows, and Bob Cole is the one whose names are
        // erased, so both are needed from the start.
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        open(QStringLiteral("Friends"));
        // Taken after open(), so anything the window writes while opening does not count as a
        // change made by leaving.
        const QStringList rowsBefore = dumpAll(db());
        if (existing) {
            m_form->tvAddress_NodeClick(leaf(QStringLiteral("Bob Cole")));
            type(QStringLiteral("tFName"), QString());
            type(QStringLiteral("tLName"), QString());
        } else {
            click(QStringLiteral("cNew"));
        }
        if (!typed.isEmpty())
            type(QStringLiteral("tEmail"), typed);
        // Precondition for what follows: the edit is open in both cases, even for a new contact
        // with nothing typed.
        QVERIFY(control(QStringLiteral("cUpdate"))->isEnabled());
        // The answer has to be queued before leaving, since the question is asked and answered
        // inside the click or close below.
        if (answer)
            ModalSeam::queueAnswer(answer);
        if (leave == QLatin1String("exit")) {
            click(QStringLiteral("cmdExit"));
        } else if (leave == QLatin1String("close box")) {
            m_form->close();
        } else {
            QTreeWidgetItem *ann = leaf(QStringLiteral("Ann Lee"));
            // A real mouse click on the tree. Item views receive the mouse on their viewport, and
            // visualItemRect() gives the leaf's place in that same viewport.
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(ann).center());
        }
        // Never the refusal that kept the user in.
        QCOMPARE(ModalTextsOf(QStringLiteral("system")), QStringList());
        // The whole list is compared, so a question asked twice, or asked for an untouched new
        // contact, fails as well.
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), asked.isEmpty() ? QStringList() : QStringList{asked});
        // Nothing is written either way.
        QCOMPARE(dumpAll(db()), rowsBefore);
        // Both 0 (never asked) and 1 (Yes, discard) end the edit; only 2 keeps it.
        const bool left = answer != 2;
        QCOMPARE(control(QStringLiteral("cUpdate"))->isEnabled(), !left);
        if (!left) {
            // Kept as typed, ready for a name.
            QVERIFY(m_form->isVisible());
            if (!typed.isEmpty())
                QCOMPARE(box(QStringLiteral("tEmail"))->text(), typed);
            // The navigator still reads "Bob Cole" although both name boxes are empty: the caption
            // is not changed by typing.
            QCOMPARE(m_form->data1()->caption(), existing ? QStringLiteral("Bob Cole") : QStringLiteral("New Record"));
            return;
        }
        // A tree click leaves the contact but not the window: the clicked contact is shown and New
        // can be used again.
        if (leave == QLatin1String("tree click")) {
            QVERIFY(m_form->isVisible());
            QCOMPARE(m_form->data1()->caption(), QStringLiteral("Ann Lee"));
            QCOMPARE(box(QStringLiteral("tFName"))->text(), QStringLiteral("Ann"));
            QVERIFY(control(QStringLiteral("cNew"))->isEnabled());
            return;
        }
        QVERIFY(!m_form->isVisible());
        // Discarding must not store the erased names: Bob's row still has his first name.
        QCOMPARE(column(bob, QStringLiteral("FirstName")).toString(), QStringLiteral("Bob"));
    }

    // A new folder starts a new contact by itself; leaving it at once stores no contact.
    void newFolderThenLeave()
    {
        // Opened on "All", where New alone is refused; creating a folder must therefore also
        // switch to it before the new contact can start.
        open(QStringLiteral("All"));
        // The folder name is asked for in a modal box inside the click, so the value is queued
        // first.
        ModalSeam::queueValue(QStringLiteral("Family"));
        click(QStringLiteral("cmdNewFolder"));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")),
                 QStringList{"The new folder was created. Please continue to add address ..."});
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("New Record"));
        click(QStringLiteral("cmdExit"));
        QCOMPARE(ModalTextsOf(QStringLiteral("system")), QStringList());
        QVERIFY(!m_form->isVisible());
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM Address")).toInt(), 0);
        // The folder is stored as soon as it is created, so it remains even though the contact
        // begun in it was dropped.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM FolderName WHERE FolderName = 'Family'")).toInt(), 1);
    }

    // A new contact begun while a linked one is shown must not take over its picture, neither the
    // tick on screen nor the two link columns when saved.
    void newAfterLinkedContactLinksNothing()
    {
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture();
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), photo);
        open(QStringLiteral("Friends"));
        QCOMPARE(m_form->shownPhotoID(), photo);
        // isVisibleTo() asks whether the button would show if the form did, so the answer does not
        // depend on the form itself being on screen.
        QVERIFY(control(QStringLiteral("cmdOpen"))->isVisibleTo(m_form));
        click(QStringLiteral("cNew"));
        QVERIFY(!control<QCheckBox>(QStringLiteral("tAlbumLink"))->isChecked());
        type(QStringLiteral("tFName"), QStringLiteral("Bo"));
        click(QStringLiteral("cUpdate"));
        QCOMPARE(column(m_form->targetAdrID(), QStringLiteral("Link_PhotoID")).toInt(), 0);
        QCOMPARE(column(m_form->targetAdrID(), QStringLiteral("LinkPhotoFlag")).toInt(), 0);
    }

    // Saves twice: first a change that does not touch the name, which must leave the tree alone,
    // then a new first name, which must move the contact to another letter.
    void changedNameRebuildsTree()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Bob Cole")));
        QCOMPARE(m_form->targetAdrID(), bob);
        // An unchanged name keeps the tree's nodes.
        QTreeWidgetItem *kept = leaf(QStringLiteral("Ann Lee"));
        type(QStringLiteral("tCity"), QStringLiteral("Oslo"));
        click(QStringLiteral("cUpdate"));
        // The pointers are compared, not the texts: the same item means the tree was not built
        // again. After the rename below the old pointer may no longer be valid and is not used.
        QCOMPARE(leaf(QStringLiteral("Ann Lee")), kept);
        QCOMPARE(column(bob, QStringLiteral("City")).toString(), QStringLiteral("Oslo"));
        // A changed one rebuilds it and selects the contact under its new letter.
        type(QStringLiteral("tFName"), QStringLiteral("Zed"));
        click(QStringLiteral("cUpdate"));
        QTreeWidgetItem *moved = leaf(QStringLiteral("Zed Cole"));
        QVERIFY(moved);
        // "Zed Cole" moves from B to Z because the tree is sorted by first name.
        QCOMPARE(moved->parent()->text(0), QStringLiteral("Z"));
        QCOMPARE(tree()->currentItem(), moved);
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("Zed Cole"));
    }

    void deleteAsks_data()
    {
        QTest::addColumn<int>("answer");
        // The codes are those of the message box: 2 for No, 1 for Yes.
        QTest::newRow("No") << 2;
        QTest::newRow("Yes") << 1;
    }
    // Bob is the middle one of three contacts, so after the delete a neighbour exists on both
    // sides and the test can tell which one is shown.
    void deleteAsks()
    {
        QFETCH(int, answer);
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Cy"), QStringLiteral("Dunn"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Bob Cole")));
        ModalSeam::queueAnswer(answer);
        click(QStringLiteral("cDelete"));
        // The question names the contact it deletes.
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList{"Are you sure to delete this address?\r\n\r\nBob Cole"});
        const bool gone = answer == 1;
        // An invalid value means that no row with this ID is left; on No the row must still be
        // there.
        QCOMPARE(column(bob, QStringLiteral("AdrID")).isValid(), !gone);
        QCOMPARE(leaf(QStringLiteral("Bob Cole")) == nullptr, gone);
        // The next contact takes the deleted one's place: Cy Dunn, not Ann Lee.
        // deleteLastContactShowsPrevious() covers the case without a next one.
        QCOMPARE(m_form->data1()->caption(), gone ? QStringLiteral("Cy Dunn") : QStringLiteral("Bob Cole"));
    }

    // The form follows the highlight the arrows move in the tree, so Delete acts on the contact
    // highlighted; Enter on a contact shows it as a click does.
    void treeByKeys()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Cy"), QStringLiteral("Dunn"));
        open(QStringLiteral("Friends"));
        m_form->show();
        m_form->activateWindow();
        // Keyboard focus needs an active window, and activation comes from the window system some
        // time after the request, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(m_form));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Ann Lee")));
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("Ann Lee"));
        tree()->setFocus();
        // The call above put Ann Lee in the form; this sets the tree's own current item. Both
        // start at the same contact, so what changes next is due to the arrow key.
        tree()->setCurrentItem(leaf(QStringLiteral("Ann Lee")));
        // Down to the next contact, over the letters' lines between (a line opens nothing).
        tree()->expandAll();
        // The limit stops the loop if the highlight never arrives. Fully expanded the tree has 1
        // root, 27 groups and 3 contacts, 31 lines, so 60 presses are more than enough.
        for (int i = 0; i < 60 && tree()->currentItem() != leaf(QStringLiteral("Bob Cole")); ++i)
            QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(tree()->currentItem(), leaf(QStringLiteral("Bob Cole")));
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("Bob Cole"));
        ModalSeam::queueAnswer(1);
        // This is the point of following the highlight: Delete uses the contact in the form, so if
        // the form lagged behind, Ann would be deleted instead of Bob.
        click(QStringLiteral("cDelete"));
        QVERIFY(!column(bob, QStringLiteral("AdrID")).isValid());
        QVERIFY(leaf(QStringLiteral("Ann Lee")));

        // Enter on a contact the form does not show (moved to without the form following).
        {
            // With the tree's signals blocked the form does not hear of the move, so tree and form
            // now stand on different contacts until Enter is pressed.
            const QSignalBlocker quiet(tree());
            tree()->setCurrentItem(leaf(QStringLiteral("Ann Lee")));
        }
        // Checks the starting point; if the form already showed Ann Lee, the Enter below would
        // prove nothing.
        QVERIFY(m_form->data1()->caption() != QStringLiteral("Ann Lee"));
        QTest::keyClick(tree(), Qt::Key_Return);
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("Ann Lee"));
    }

    // Deletes from the end of the list: with no next contact the previous one is shown, and after
    // the last one the navigator says that there are no records.
    void deleteLastContactShowsPrevious()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        open(QStringLiteral("Friends"));
        m_form->tvAddress_NodeClick(leaf(QStringLiteral("Bob Cole")));
        // No answer is queued for the question, so the test counts on the box's default answer
        // letting the delete go ahead.
        click(QStringLiteral("cDelete"));
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("Ann Lee"));
        click(QStringLiteral("cDelete"));
        QVERIFY(leaves().isEmpty());
        QCOMPARE(m_form->data1()->caption(), QStringLiteral("No records found!"));
    }

    // When the database refuses the write, the edit must survive: the text stays in its box,
    // Update stays enabled, and a second press saves it without retyping.
    void refusedWriteKeepsEdit()
    {
        addFolder(QStringLiteral("Friends"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        type(QStringLiteral("tCity"), QStringLiteral("Oslo"));
        // Another connection holds the file's write lock.
        DatabasePtr other = Database::open(m_album->path(DBName), false, false);
        // BEGIN EXCLUSIVE takes the lock at once, without a write of its own, so the form's save
        // on its own connection is turned away.
        other->execute(QStringLiteral("BEGIN EXCLUSIVE"));
        click(QStringLiteral("cUpdate"));
        QCOMPARE(RetCode, qint16(2));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).size(), 1);
        QVERIFY(control(QStringLiteral("cUpdate"))->isEnabled());
        QCOMPARE(box(QStringLiteral("tCity"))->text(), QStringLiteral("Oslo"));
        // Ending the transaction frees the file; nothing in the form is touched between the two
        // presses of Update.
        other->execute(QStringLiteral("ROLLBACK"));
        other->close();
        click(QStringLiteral("cUpdate"));
        QCOMPARE(RetCode, qint16(0));
        QCOMPARE(column(ann, QStringLiteral("City")).toString(), QStringLiteral("Oslo"));
    }

    // In a read-only album contacts can be looked at but not changed: New, Delete and the link
    // tick are off, and the boxes take no text.
    void readOnlyAlbum()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        // Set before open(), so the window already finds the album read-only when it sets up its
        // controls.
        AlbumView.ReadOnlyDB = true;
        open(QStringLiteral("Friends"));
        QVERIFY(box(QStringLiteral("tFName"))->isReadOnly());
        QVERIFY(!control(QStringLiteral("cNew"))->isEnabled());
        QVERIFY(!control(QStringLiteral("cDelete"))->isEnabled());
        QVERIFY(!control(QStringLiteral("tAlbumLink"))->isEnabled());
        // Typing into the box must neither change it nor start an edit, which would show as an
        // enabled Update.
        QTest::keyClicks(box(QStringLiteral("tFName")), QStringLiteral("x"));
        QVERIFY(!control(QStringLiteral("cUpdate"))->isEnabled());
    }

    // ---- the linked picture --------------------------------------------------------------

    void linkThroughPicker()
    {
        // Follows one contact through linking, unlinking and a cancelled pick. The first writes at
        // once; the unlink waits for Update.
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture();
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        int pickerShown = 0;
        bool pickerMode = false;
        // Stands in for the picker window: it leaves the chosen photo in PickPos and returns 1, as
        // an accepted pick does. It refers to this test's local variables, so it must be removed
        // before the test ends.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &, const std::function<int()> &) {
            ++pickerShown;
            // Read inside the handler, because what counts is the mode while the picker is up, not
            // after it has closed.
            pickerMode = PickerMode;
            PickPos.SelLevel = QStringLiteral("S");
            PickPos.SelPhotoID = photo;
            return 1;
        });
        QTest::mouseClick(control(QStringLiteral("tAlbumLink")), Qt::LeftButton);
        QCOMPARE(pickerShown, 1);
        QVERIFY(pickerMode);
        QVERIFY(control<QCheckBox>(QStringLiteral("tAlbumLink"))->isChecked());
        QCOMPARE(control<QLabel>(QStringLiteral("lnkAlbum"))->text(), QStringLiteral("Trips"));
        QCOMPARE(control<QLabel>(QStringLiteral("lnkSubject"))->text(), QStringLiteral("Beach"));
        QCOMPARE(control<QLabel>(QStringLiteral("lnkFileName"))->text(), QStringLiteral("a.jpg"));
        QCOMPARE(column(ann, QStringLiteral("Link_PhotoID")).toInt(), photo);
        QVERIFY(column(ann, QStringLiteral("LinkPhotoFlag")).toInt() != 0);
        // The link is kept on both sides: the contact holds the photo's ID, and the photo holds
        // the contact's. Both are checked, as a link stored on one side only would leave the two
        // tables at odds.
        QCOMPARE(db().scalar(QStringLiteral("SELECT Link_AdrID FROM Photo WHERE PhotoID = ?"), {photo}).toInt(), ann);
        // The pick has already been stored, so no unsaved edit may be left over from it.
        QVERIFY(!control(QStringLiteral("cUpdate"))->isEnabled());

        // Unticking asks first; the unlink is stored by the next save.
        ModalSeam::queueAnswer(1);
        QTest::mouseClick(control(QStringLiteral("tAlbumLink")), Qt::LeftButton);
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(), QStringLiteral("Are you disconnect the link to the image?"));
        QVERIFY(!control<QCheckBox>(QStringLiteral("tAlbumLink"))->isChecked());
        click(QStringLiteral("cUpdate"));
        // The flag decides whether the contact counts as linked, so it must be 0 after the save.
        QCOMPARE(column(ann, QStringLiteral("LinkPhotoFlag")).toInt(), 0);

        // A cancelled picker links nothing, though the earlier pick is still in PickPos.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &, const std::function<int()> &) {
            // A cancel is told by the return value 0 and RetCode 1. PickPos is left untouched,
            // still holding the first pick, so the form must go by the outcome and not by PickPos.
            RetCode = 1;
            return 0;
        });
        QTest::mouseClick(control(QStringLiteral("tAlbumLink")), Qt::LeftButton);
        QVERIFY(!control<QCheckBox>(QStringLiteral("tAlbumLink"))->isChecked());
        QCOMPARE(column(ann, QStringLiteral("LinkPhotoFlag")).toInt(), 0);
        // An empty function takes the handler away; it refers to nothing local, but the next test
        // should not find it set.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), {});
    }

    // The contact is linked to photo 4242, which has no row. The window must open all the same,
    // ask for the error picture, leave the current picture path empty and offer no Open button.
    void deletedPictureShowsErrorPicture()
    {
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), 4242);
        open(QStringLiteral("Friends"));
        QVERIFY(CurPicPath->isEmpty());
        // The picture is requested through a window hook, and the recorded calls show which file
        // was asked for.
        QVERIFY(WindowHookCalls().join('\n').contains(QStringLiteral("Error.jpg")));
        QVERIFY(!control(QStringLiteral("cmdOpen"))->isVisibleTo(m_form));
    }

    // Open must hand the linked photo over to the album view as its position, ask the page to
    // rebuild its outline, and close the address window.
    void openGoesToThePicture()
    {
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture();
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), photo);
        open(QStringLiteral("Friends"));
        // Given a value other than 0, so the check below can see that Open resets it.
        AlbumView.PresetCell = 3;
        MainForm = nullptr; // no album page to lay out here
        // The album page whose outline is rebuilt.
        StandInPhotoForm page;
        PhotoForm = &page;
        // PhotoForm points at a local object, so it is cleared on any way out, including a failed
        // check. The guard is declared after the page and therefore runs before the page is
        // destroyed.
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        click(QStringLiteral("cmdOpen"));
        QCOMPARE(AlbumView.Pos.SelPhotoID, photo);
        QCOMPARE(AlbumView.Pos.AlbumName.raw(), QStringLiteral("Trips"));
        QCOMPARE(AlbumView.PresetCell, qint16(0));
        // Exactly one post is expected; a second rebuild, or some other code, would fail the
        // comparison.
        QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
        QVERIFY(!m_form->isVisible());
    }

    // A contact, an address folder and the linked picture's album, subject and folder named
    // like markup: the album and subject labels, the file name and the tree show them as they
    // stand, and the window opens at once.
    void namesShowAsTheyStand_data() { AddHostileNameRows({QStringLiteral("address book")}); }
    void namesShowAsTheyStand()
    {
        // The same odd name is used for the folder on disk, album, subject, address folder, first
        // name and company, so one window shows it in several places at once.
        QFETCH(QString, name);
        HostileName hostile(name);
        const QString shown = hostile.text();
        const QString folder = QStringLiteral("Pics/") + shown + QLatin1Char('/');
        const qint32 path = m_album->addPath(folder);
        // If the file could not be created under this name, the later checks would be about a
        // missing picture instead of how the name is shown.
        QVERIFY(!m_album->writePicture(folder + QStringLiteral("a.jpg"), 64, 48).isEmpty());
        const qint32 album = m_album->addAlbum(shown);
        const qint32 photo = m_album->addPhoto(album, m_album->addSubject(album, shown), QStringLiteral("a.jpg"),
                                               QDate(2004, 3, 5), QTime(12, 0), path);
        addFolder(shown);
        addContact(shown, shown, QStringLiteral("Lee"), shown, photo);

        // Only opening and painting lie between begin() and end(); the rows and files are prepared
        // outside so that they do not count towards the time.
        hostile.begin();
        open(shown);
        PaintAsShown(m_form);
        const QString time = hostile.end();
        // NotLiteral() gives a text for a control that shows something else and an empty one for a
        // control that is right. With the empty ones removed, what is left is the list of
        // failures, reported together.
        QStringList wrong{NotLiteral(control(QStringLiteral("lnkAlbum")), shown),
                          NotLiteral(control(QStringLiteral("lnkSubject")), shown),
                          NotLiteral(control(QStringLiteral("lnkFileName")), QStringLiteral("a.jpg")),
                          NotLiteral(tree(), shown + QStringLiteral(" Lee"))};
        wrong.removeAll(QString());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The bound on the window thread's own time, where the kernel counts it.
        REQUIRE_OWN_TIME();
        QVERIFY2(time.isEmpty(), qPrintable(time));
    }

    // ---- pick mode, help -----------------------------------------------------------------

    void pickMode()
    {
        // Opens the window three times: picked by closing, picked by the button, and in normal
        // mode, where the same button reads Exit again.
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), 0,
                   QStringLiteral("ann@lee.no"));
        AdrPickMode = true;
        // A marker value: if closing by the box handed over an address, or an empty one, it would
        // be overwritten.
        PickedEmail = QStringLiteral("before");
        open(QStringLiteral("Friends"));
        QCOMPARE(control<QPushButton>(QStringLiteral("cmdExit"))->text(), QStringLiteral("Pick"));
        SaveScreenshot(m_form, QStringLiteral("address_pick"));
        m_form->close(); // the close box hands nothing over
        QCOMPARE(PickedEmail, QStringLiteral("before"));
        // The closed form is deleted so that the next open() starts with a new window, which sets
        // its button's text by the mode then in force.
        delete m_form.data();
        open(QStringLiteral("Friends"));
        click(QStringLiteral("cmdExit"));
        QCOMPARE(PickedEmail, QStringLiteral("ann@lee.no"));
        delete m_form.data();
        AdrPickMode = false;
        open(QStringLiteral("Friends"));
        // The ampersand marks the shortcut letter, so the button shows "Exit" with Alt+X as its
        // key.
        QCOMPARE(control<QPushButton>(QStringLiteral("cmdExit"))->text(), QStringLiteral("E&xit"));
    }

    void help_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << "cmdHelp";
        QTest::newRow("menu item") << "mhHelp";
    }
    void help()
    {
        // This local name hides the fixture's control() for the rest of the function, so the test
        // reaches the controls through click() and FindControl().
        QFETCH(QString, control);
        open();
        // Cleared first, so that a topic left by an earlier test cannot pass for the one set here.
        HelpTopicNo = 0;
        QWidget *owner = nullptr;
        ModalSeam::setHandler(QStringLiteral("frmHelp"), [&](const ModalRequest &request, const std::function<int()> &) {
            // The help window has to belong to the address window and not to the main one. A
            // request without a form gives a null owner and fails the last check.
            owner = request.form ? request.form->parentWidget() : nullptr;
            return 1;
        });
        if (control == QLatin1String("mhHelp"))
            qobject_cast<QAction *>(FindControl(m_form, control))->trigger();
        else
            click(control);
        // The handler writes to a local variable, so it is removed before the checks, each of
        // which may end the function early.
        ModalSeam::setHandler(QStringLiteral("frmHelp"), {});
        QCOMPARE(HelpTopicNo, qint16(903));
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmHelp")).size(), 1);
        QCOMPARE(owner, m_form.data());
    }

    void popupItems_data()
    {
        // The items depend on the node that was clicked. "visible" lists the popup's visible
        // items, and an empty list means that no popup opens at all.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("node"); // "root", "group", or a leaf's text
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("folder with contacts") << "Friends" << "root" << QStringList{"Adr_Rename", "Adr_Add"};
        // Adr_Delete is offered here and not for "Friends", which holds a contact: a folder must
        // be empty before it can be deleted.
        QTest::newRow("empty folder") << "Empty" << "root" << QStringList{"Adr_Rename", "Adr_Add", "Adr_Delete"};
        QTest::newRow("leaf") << "Friends" << "Ann Lee" << QStringList{"Adr_Move"};
        QTest::newRow("letter group") << "Friends" << "group" << QStringList();
    }
    // Opens the popup through the form's mouse handler and reads the menu's items inside the modal
    // seam, where the visible set is as the user would see it.
    void popupItems()
    {
        QFETCH(QString, folder);
        QFETCH(QString, node);
        QFETCH(QStringList, visible);
        addFolder(QStringLiteral("Friends"));
        addFolder(QStringLiteral("Empty"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(folder);
        QStringList shown;
        int popups = 0;
        ModalSeam::setHandler(QStringLiteral("Adr_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            ++popups;
            // For a popup the request carries the menu itself as its form. Invisible items are
            // still among its actions, hence the isVisible() test. Returning 0 chooses nothing.
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            for (QAction *item : menu->actions()) {
                if (item->isVisible())
                    shown << item->objectName();
            }
            return 0;
        });
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        // Child 3 is the letter C (child 0 is the group outside A to Z, 1 is A, 2 is B). Any
        // letter group would do.
        QTreeWidgetItem *target = node == QLatin1String("root") ? root : node == QLatin1String("group") ? root->child(3) : leaf(node);
        QVERIFY(target);
        m_form->tvAddress_MouseDown(Qt::RightButton, target, 30, 30);
        ModalSeam::setHandler(QStringLiteral("Adr_Menu"), {});
        QCOMPARE(popups, visible.isEmpty() ? 0 : 1);
        // Both lists are sorted, so the test covers which items show, not their order in the menu.
        shown.sort();
        visible.sort();
        QCOMPARE(shown, visible);
        // The clicked node becomes AdrNode even for a letter group, where no popup follows.
        QCOMPARE(AdrNode, target);
    }


    // The popup from the keyboard, as in every desktop program: the Menu key or Shift+F10 opens
    // the popup of the tree's current node, with the items that fit it.
    void popupKeys_data()
    {
        // The rows cover both keys on each kind of node. F10 without Shift must open nothing, and
        // the last two rows repeat the keys after a real click.
        QTest::addColumn<QString>("node"); // "root", "group", or a leaf's text
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("clicked"); // the node made current by a left click, else by the tree
        QTest::newRow("Menu on a contact") << "Ann Lee" << int(Qt::Key_Menu) << int(Qt::NoModifier)
                                           << QStringList{"Adr_Move"} << false;
        QTest::newRow("Shift+F10 on the folder") << "root" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                                                 << QStringList{"Adr_Rename", "Adr_Add"} << false;
        QTest::newRow("Menu on a letter group") << "group" << int(Qt::Key_Menu) << int(Qt::NoModifier) << QStringList()
                                                << false;
        QTest::newRow("F10 alone") << "Ann Lee" << int(Qt::Key_F10) << int(Qt::NoModifier) << QStringList() << false;
        QTest::newRow("Shift+F10 on a contact after a click") << "Ann Lee" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                                                              << QStringList{"Adr_Move"} << true;
        QTest::newRow("Menu on the folder after a click") << "root" << int(Qt::Key_Menu) << int(Qt::NoModifier)
                                                          << QStringList{"Adr_Rename", "Adr_Add"} << true;
    }
    // Works like popupItems(), but the popup's node comes from the tree's current item, not from a
    // mouse position.
    void popupKeys()
    {
        QFETCH(QString, node);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, visible);
        QFETCH(bool, clicked);
        addFolder(QStringLiteral("Friends"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        open(QStringLiteral("Friends"));
        QStringList shown;
        int popups = 0;
        ModalSeam::setHandler(QStringLiteral("Adr_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            ++popups;
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            for (QAction *item : menu->actions()) {
                if (item->isVisible())
                    shown << item->objectName();
            }
            return 0;
        });
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        QTreeWidgetItem *target = node == QLatin1String("root") ? root : node == QLatin1String("group") ? root->child(3) : leaf(node);
        QVERIFY(target);
        tree()->setFocus();
        if (clicked) {
            // The click shows the contact in the boxes; the keys stay in the tree.
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, tree()->visualItemRect(target).center());
            // Lets queued work from the click run first, since showing the contact could move the
            // focus afterwards and the key would then go elsewhere.
            QCoreApplication::processEvents();
            // focusWidget() of the window gives the child that holds the focus inside it, whether
            // or not the window is the active one.
            QCOMPARE(tree()->window()->focusWidget(), tree());
            QCOMPARE(tree()->currentItem(), target);
        } else {
            tree()->setCurrentItem(target);
        }
        QTest::keyClick(tree(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        ModalSeam::setHandler(QStringLiteral("Adr_Menu"), {});
        QCOMPARE(popups, visible.isEmpty() ? 0 : 1);
        shown.sort();
        visible.sort();
        QCOMPARE(shown, visible);
        // Without a popup the key does not have to set AdrNode, so it is compared only when one
        // opened.
        if (popups > 0)
            QCOMPARE(AdrNode, target);
    }

    void enlarge_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("how"); // "button" or "double-click"
        QTest::addColumn<int>("shown");   // times the enlarge window was asked for
        // Button and double-click must both ask for the enlarge window once; a sound file has no
        // picture to enlarge, so nothing may open.
        QTest::newRow("picture, button") << "a.jpg" << "button" << 1;
        QTest::newRow("picture, double-click") << "a.jpg" << "double-click" << 1;
        QTest::newRow("sound file") << "a.wav" << "button" << 0;
    }
    // FormMode is used as a tracer: it is set to another mode first, must be DmNormal once the
    // enlarge window was asked for, and must be untouched when it was not.
    void enlarge()
    {
        QFETCH(QString, file);
        QFETCH(QString, how);
        QFETCH(int, shown);
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture(file);
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), photo);
        open(QStringLiteral("Friends"));
        QVERIFY(CurPicPath->endsWith(file));
        QString pathSeen;
        ModalSeam::setHandler(QStringLiteral("frmEnlarge"), [&](const ModalRequest &, const std::function<int()> &) {
            // Copied at the moment the window is requested, to show that the path was already in
            // place for it and had not changed afterwards.
            pathSeen = CurPicPath;
            return 1;
        });
        FormMode = DmPickFolder;
        if (how == QLatin1String("button"))
            m_form->cmdEnlarge_Click();
        else
        {
            // ImageView is a scroll area, which gets its mouse events on the viewport, so the
            // double-click is sent there and not to the control itself.
            QWidget *image = control<QAbstractScrollArea>(QStringLiteral("Image1"))->viewport();
            const QPointF at(image->width() / 2.0, image->height() / 2.0);
            QMouseEvent twice(QEvent::MouseButtonDblClick, at, image->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            // sendEvent() delivers at once, so the enlarge request has been handled before the
            // next line removes the handler.
            QCoreApplication::sendEvent(image, &twice);
        }
        ModalSeam::setHandler(QStringLiteral("frmEnlarge"), {});
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), shown);
        if (shown) {
            QCOMPARE(pathSeen, CurPicPath);
            QCOMPARE(FormMode, qint16(DmNormal));
        } else {
            QCOMPARE(FormMode, qint16(DmPickFolder));
        }
        // FormMode is a global and cleanup() does not reset it, so it is put back here.
        FormMode = DmNormal;
    }

    // Same contact and picture twice: with the password given the link shows in full, and with it
    // refused nothing of the album may appear, neither its name nor the picture nor its buttons.
    void protectedAlbumPicture_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("password given") << true;
        QTest::newRow("refused") << false;
    }
    void protectedAlbumPicture()
    {
        QFETCH(bool, allowed);
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture();
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(), photo);
        // The picture's album is protected; its password is asked when the contact shows.
        const FoundPhoto found = GetPhotoByID(photo);
        // The photo's own album is looked up first, so the password entry is for the album the
        // link leads to. The entry is expected to be the first one, since the hook below reaches
        // it as entry(0).
        PageModel().passwords().append({found.Key.AlbumID, 0, PasswordHash::hash(QStringLiteral("pw"), 1000)});
        NodeKey asked;
        int asks = 0;
        // Stands in for the password dialog. It notes which album and subject were asked for and
        // returns 0 for a given password, 1 for a refusal; on success it also marks the entry as
        // given, as later checks of the same album rely on it.
        WindowHooks::showPasswordDialog = [&] {
            ++asks;
            ParseNodeKey(SelNodeKey, asked);
            if (allowed)
                PageModel().passwords().entry(0).RunState = AlbumPassword::Given;
            return allowed ? 0 : 1;
        };
        // The hook refers to local variables, so it is replaced on any way out with one that
        // simply refuses.
        const auto hookBack = qScopeGuard([] { WindowHooks::showPasswordDialog = [] { return 1; }; });
        open(QStringLiteral("Friends"));
        // Showing the contact needs the album's name, the buttons and the picture, yet the user
        // may be asked only once.
        QCOMPARE(asks, 1);
        QCOMPARE(asked.AlbumID, found.Key.AlbumID);
        QCOMPARE(asked.SubjectID, found.Key.SubjectID);
        QCOMPARE(control(QStringLiteral("cmdOpen"))->isVisibleTo(m_form), allowed);
        QCOMPARE(control(QStringLiteral("cmdEnlarge"))->isVisibleTo(m_form), allowed);
        QCOMPARE(control(QStringLiteral("lAlbum"))->isVisibleTo(m_form), allowed);
        QCOMPARE(control(QStringLiteral("Image1"))->isVisibleTo(m_form), allowed);
        QCOMPARE(control<QLabel>(QStringLiteral("lnkAlbum"))->text(), allowed ? QStringLiteral("Trips") : QString());
        QCOMPARE(CurPicPath->isEmpty(), !allowed);
        // The file itself must not even be requested when the password was refused; hiding the
        // picture control would not be enough.
        QCOMPARE(WindowHookCalls().join('\n').contains(QStringLiteral("a.jpg")), allowed);
        // Refused: Enlarge finds nothing to show.
        m_form->cmdEnlarge_Click();
        // The request count is 1 or 0 in total, so a refused album cannot be enlarged by calling
        // the handler directly.
        QCOMPARE(ModalRequestsOf(QStringLiteral("frmEnlarge")).size(), allowed ? 1 : 0);
    }

    void placedByTheMainWindow_data()
    {
        QTest::addColumn<QSize>("mainSize");
        QTest::addColumn<bool>("inset"); // bottom right inside the main window's, else at its corner
        // The form fits inside 1400 by 1000, so it is set in from the bottom right. At 300 by 200
        // there is no room for that and it starts at the main window's corner.
        QTest::newRow("larger main window") << QSize(1400, 1000) << true;
        QTest::newRow("smaller main window") << QSize(300, 200) << false;
    }
    void placedByTheMainWindow()
    {
        QFETCH(QSize, mainSize);
        QFETCH(bool, inset);
        // Size and place are set before the form is built, because the form is placed while it is
        // being constructed.
        m_main->resize(mainSize);
        m_main->move(40, 30);
        // Built directly and not by open(), as only its placing is tested; m_form is set so that
        // the fixture knows the window.
        auto *form = new frmAddress(m_main.get());
        m_form = form;
        const QPoint offset = form->pos() - m_main->frameGeometry().topLeft();
        if (inset) {
            // Its bottom right 200 twips inside the main window's.
            const QPoint gap = twipsToPixels(QPoint(200, 200));
            // For example, a form of 600 by 500 pixels with a gap of 13 in a main window of 1400
            // by 1000 is expected at 787, 487: 1400 - 600 - 13 and 1000 - 500 - 13.
            const QPoint expected = QPoint(m_main->width(), m_main->height()) - QPoint(form->width(), form->height()) - gap;
            // Two pixels in all are allowed for rounding between twips and pixels.
            QVERIFY2((offset - expected).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        } else {
            QCOMPARE(offset, QPoint(0, 0));
        }
        QCOMPARE(form->height(), twipsToPixels(QSize(0, frmAddress::HeightTwips)).height());
        // A form with a parent can still be a window of its own; both are needed for it to stay
        // with the main window without being drawn inside it.
        QVERIFY(form->isWindow());
        QCOMPARE(form->parentWidget(), m_main.get());
    }


    // The address window takes the focus back from another window of the program, and leaves
    // it to a modal box and to other programs.
    void focusGoesBackFromOwnWindows_data()
    {
        QTest::addColumn<QString>("goesTo"); // "own window", "modal box", "another program"
        QTest::addColumn<bool>("takenBack");
        QTest::newRow("another window of the program") << QStringLiteral("own window") << true;
        QTest::newRow("a modal box of the program") << QStringLiteral("modal box") << false;
        QTest::newRow("a window of another program") << QStringLiteral("another program") << false;
    }
    void focusGoesBackFromOwnWindows()
    {
        // One window is opened beside the address window and takes the focus; whether the address
        // window takes it back depends on what that other window is.
        QFETCH(QString, goesTo);
        QFETCH(bool, takenBack);
        frmAddress *form = open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));

        QWidget other;
        other.resize(300, 200);
        if (goesTo == QLatin1String("another program")) {
            // No active window in this program is the state Qt reports while another program is in
            // front.
            QApplication::setActiveWindow(nullptr);
        } else {
            // Modality has to be set before show(); changed on a visible window it has no effect
            // until the window is hidden and shown again.
            if (goesTo == QLatin1String("modal box"))
                other.setWindowModality(Qt::ApplicationModal);
            other.show();
            other.activateWindow();
        }
        if (takenBack) {
            // Ends as soon as the form is active again; the 20 seconds are an upper bound for a
            // slow machine.
            QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 20000);
        } else {
            // Several turns of the event loop: the rule looks once the activation has settled.
            for (int i = 0; i < 10; ++i)
                QCoreApplication::processEvents();
            QVERIFY(!form->isActiveWindow());
            if (goesTo == QLatin1String("modal box"))
                QVERIFY(other.isActiveWindow());
        }
    }

    // ---- the search ----------------------------------------------------------------------

private:
    // Four contacts of "Friends" with cities (and one web site) that wildcards could confuse.
    void addSearchContacts()
    {
        // The cities come in pairs that a careless pattern would mix up: as wildcards, "50%" would
        // also find "5000 Oaks" and "a_b" would also find "axb". The accented countries and the
        // "ß" in an address are there for matching beyond ASCII.
        addFolder(QStringLiteral("Friends"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 bob = addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        const qint32 liam = addContact(QStringLiteral("Friends"), QStringLiteral("Liam"), QStringLiteral("O'Neil"));
        const qint32 eve = addContact(QStringLiteral("Friends"), QStringLiteral("Eve"), QStringLiteral("Moss"));
        // The column name is joined in because it cannot be bound; only the fixed names below are
        // passed.
        const auto set = [this](qint32 id, const char *column, const QString &value) {
            db().execute(QStringLiteral("UPDATE Address SET ") + QLatin1String(column) + QStringLiteral(" = ? WHERE AdrID = ?"),
                         {value, id});
        };
        set(ann, "City", QStringLiteral("50% off"));
        set(bob, "City", QStringLiteral("5000 Oaks"));
        set(liam, "City", QStringLiteral("a_b"));
        set(liam, "HomePage", QStringLiteral("www.example.org"));
        set(eve, "City", QStringLiteral("axb"));
        set(eve, "Country", QStringLiteral("España"));
        set(liam, "Country", QStringLiteral("ÉIRE"));
        set(bob, "Address1", QStringLiteral("Hauptstraße 5"));
    }
    QComboBox *fieldBox() { return control<QComboBox>(QStringLiteral("cobSrchFld")); }
    QComboBox *valueBox() { return control<QComboBox>(QStringLiteral("cobSrchValue")); }
    // Runs a search as a user does: choose the field, type the value, press Enter. The text need
    // not be one of the field list's items, which searchFieldMustBeAnItem() makes use of.
    void search(const QString &field, const QString &value)
    {
        fieldBox()->setEditText(field);
        // Called directly, since setting the text from code is not a user's choice from the list.
        // It also turns the search on and fills the value list, so it must come before the value
        // is entered.
        m_form->cobSrchFld_Click();
        valueBox()->setEditText(value);
        QTest::keyClick(valueBox(), Qt::Key_Return);
    }
    // The contacts without their letter groups, for tests that care who was found and not where
    // they hang.
    QStringList leafTexts()
    {
        QStringList out;
        for (const auto &pair : leaves())
            out << pair.second;
        return out;
    }
    QAction *item(const QString &name) { return qobject_cast<QAction *>(FindControl(m_form, name)); }

private slots:
    void searchFinds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        // The typed "%" stands for itself; taken as a wildcard it would bring in "5000 Oaks" too.
        QTest::newRow("percent matches itself") << "City" << "50%" << QStringList{"Ann Lee"};
        QTest::newRow("underscore matches itself") << "City" << "a_b" << QStringList{"Liam O'Neil"};
        // A trailing asterisk is the one pattern offered: "5*" finds both cities that begin with
        // 5. Without it the value may stand anywhere in the field.
        QTest::newRow("trailing asterisk: begins with") << "City" << "5*" << QStringList{"Ann Lee", "Bob Cole"};
        QTest::newRow("contains, case ignored") << "city" << "OAKS" << QStringList{"Bob Cole"};
        QTest::newRow("apostrophe") << "First/LastName" << "O'Neil" << QStringList{"Liam O'Neil"};
        // The name shown in the field list differs from the column: "WebSite" has to search
        // HomePage.
        QTest::newRow("web site is HomePage") << "WebSite" << "example" << QStringList{"Liam O'Neil"};
        QTest::newRow("nothing found") << "City" << "Rome" << QStringList{};
        // Letter case is ignored for every letter, not only for ASCII.
        QTest::newRow("upper case beyond ASCII") << "Country" << "ESPAÑA" << QStringList{"Eve Moss"};
        // A letter typed with its mark apart is the letter.
        QTest::newRow("mark apart, upper case") << "Country" << QStringLiteral("ESPAN\u0303A") << QStringList{"Eve Moss"};
        QTest::newRow("lower case beyond ASCII, begins with") << "Country" << "éi*" << QStringList{"Liam O'Neil"};
        // "ß" and "SS" count as the same, so "STRASSE" finds "Hauptstraße 5". Comparing letter by
        // letter would miss it, as the two differ in length.
        QTest::newRow("sharp s") << "Address1" << "STRASSE" << QStringList{"Bob Cole"};
    }
    // Checks the same result in three places: the leaves of the tree, the record count of the
    // navigator, and the count in the window title.
    void searchFinds()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        addSearchContacts();
        open(QStringLiteral("Friends"));
        search(field, value);
        QStringList got = leafTexts();
        // The expected names are written in alphabetical order, so the tree's order is not tested
        // here; sortChangeTurnsSearchOff() compares leaves unsorted.
        got.sort();
        QCOMPARE(got, found);
        QCOMPARE(m_form->data1()->RecordCount(), int(found.size()));
        // The title has a singular for exactly one; none and several both take the plural, for
        // example "0 addresses found".
        const QString count = found.size() == 1 ? QStringLiteral("1 address found")
                                                : QString::number(found.size()) + QStringLiteral(" addresses found");
        QCOMPARE(m_form->windowTitle(), count);
        QCOMPARE(control<QPushButton>(QStringLiteral("cmdSrch"))->text(), QStringLiteral("Click Here / Search Off"));
        QVERIFY(m_form->searchOn());
    }

    // The field's text must match an item of the list. Here it is a piece of SQL that would hold
    // for each row if it reached the statement; the form has to answer with a message, keep its
    // four contacts and leave the search off.
    void searchFieldMustBeAnItem()
    {
        addSearchContacts();
        open(QStringLiteral("Friends"));
        const int before = ModalRequestsOf(QStringLiteral("msg")).size();
        search(QStringLiteral("City) OR (1=1"), QStringLiteral("x"));
        QVERIFY(ModalRequestsOf(QStringLiteral("msg")).size() > before);
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(), QStringLiteral("Please choose the search field from the list."));
        QCOMPARE(m_form->data1()->RecordCount(), 4);
        QVERIFY(!m_form->searchOn());
    }

    // The value list offers what the chosen column holds within the shown folder. The rows added
    // here are those it must leave out or merge: blanks, NULL, a repeated city, another folder's
    // city, and one city in two spellings.
    void valueList()
    {
        addSearchContacts();
        addFolder(QStringLiteral("Other"));
        const qint32 blank = addContact(QStringLiteral("Friends"), QStringLiteral("Tom"), QStringLiteral("Blank"));
        db().execute(QStringLiteral("UPDATE Address SET City = '   ' WHERE AdrID = ?"), {blank});
        addContact(QStringLiteral("Friends"), QStringLiteral("Nils"), QStringLiteral("Null")); // City NULL
        const qint32 twin = addContact(QStringLiteral("Friends"), QStringLiteral("Tia"), QStringLiteral("Twin"));
        db().execute(QStringLiteral("UPDATE Address SET City = 'axb' WHERE AdrID = ?"), {twin});
        const qint32 other = addContact(QStringLiteral("Other"), QStringLiteral("Oda"), QStringLiteral("Out"));
        db().execute(QStringLiteral("UPDATE Address SET City = 'Elsewhere' WHERE AdrID = ?"), {other});
        // One city in two forms: its letter whole, and the letter with its mark apart.
        for (const QString &city : {QStringLiteral("K\u00f6ln"), QStringLiteral("Ko\u0308ln")}) {
            // Both forms look the same on screen but differ in length, 4 and 5 characters, so they
            // merge only if they are brought to one form before being compared.
            const qint32 id = addContact(QStringLiteral("Friends"), QStringLiteral("Kai"), city);
            db().execute(QStringLiteral("UPDATE Address SET City = ? WHERE AdrID = ?"), {city, id});
        }
        open(QStringLiteral("Friends"));
        fieldBox()->setCurrentIndex(fieldBox()->findText(QStringLiteral("City")));
        m_form->cobSrchFld_Click();
        QStringList values;
        for (int i = 0; i < valueBox()->count(); ++i)
            values << valueBox()->itemText(i);
        // Sorted by character code: "%" comes before "0", capital K before small a, and "_" before
        // "x". "axb" and "Köln" appear once although two contacts have each.
        QCOMPARE(values, (QStringList{"50% off", "5000 Oaks", QStringLiteral("K\u00f6ln"), "a_b", "axb"}));
        // Choosing a field turned the search on (being set up: the button still reads "Search").
        QVERIFY(IsTicked(item(QStringLiteral("msSrchOn"))));
        // While the search is on, the folder cannot be changed under it.
        QVERIFY(!control(QStringLiteral("cobFolder"))->isEnabled());

        // The name item follows the sort order.
        SetTicked(item(QStringLiteral("vwSort_0")), false);
        SetTicked(item(QStringLiteral("vwSort_1")), true);
        fieldBox()->setCurrentIndex(fieldBox()->findText(QStringLiteral("First/LastName")));
        m_form->cobSrchFld_Click();
        // With the sort by last name the combined entry reads "Last First", so the values offered
        // look like the leaves in the tree.
        QVERIFY(valueBox()->findText(QStringLiteral("O'Neil Liam")) >= 0);
        // Oda Out is in the folder "Other", so findText() must report -1, not found.
        QCOMPARE(valueBox()->findText(QStringLiteral("Out Oda")), -1);
    }

    // A search over "All" must skip the demo folder, just as the unfiltered list does.
    void searchAllSkipsDemoFolder()
    {
        addFolder(QStringLiteral("Friends"));
        const qint32 friendID = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const qint32 demo = addContact(QStringLiteral("ZZ Vantrel Demo"), QStringLiteral("Dan"), QStringLiteral("Demo"));
        // Without a WHERE clause this gives the demo contact the same city, so it would be found
        // if the folder were not left out.
        db().execute(QStringLiteral("UPDATE Address SET City = 'Oslo'"));
        Q_UNUSED(friendID);
        Q_UNUSED(demo);
        open(QStringLiteral("All"));
        search(QStringLiteral("City"), QStringLiteral("Oslo"));
        QCOMPARE(leafTexts(), QStringList{QStringLiteral("Ann Lee")});
    }

    // Takes the search through its whole cycle: off, on without a search yet, searching, off by
    // the button, and off again by emptying the field box. At each stage it checks what is locked,
    // ticked and coloured.
    void searchOnAndOff()
    {
        addSearchContacts();
        open(QStringLiteral("Friends"));
        // Reads the four controls that change colour together, so one comparison covers them.
        const auto searchColours = [this] {
            QList<qint32> out;
            for (const char *name : {"cmdSrch", "Shape3", "lblSrchFld", "lblSrchValue"})
                out << BackColor(control(QLatin1String(name)));
            return out;
        };
        // Colours are packed with red in the lowest byte, then green, then blue: 255 + 128 * 256 +
        // 255 * 65536 gives 16744703.
        const qint32 pink = 255 | 128 << 8 | 255 << 16;
        const qint32 lightBlue = 192 | 192 << 8 | 255 << 16;
        QCOMPARE(BackColor(control(QStringLiteral("cmdSrch"))), 255 | 192 << 8 | 128 << 16);
        QCOMPARE(BackColor(control(QStringLiteral("Shape3"))), 192 | 255 << 8 | 192 << 16);

        item(QStringLiteral("msSrchOn"))->trigger();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(),
                 QStringLiteral("Select Search field and value, press ENTER to start the search"));
        QVERIFY(IsTicked(item(QStringLiteral("msSrchOn"))));
        QVERIFY(!IsTicked(item(QStringLiteral("msSrchOff"))));
        // Whatever could change the folder or its contents from outside the search is locked: the
        // folder list, the New Folder button and the file menu.
        QVERIFY(!control(QStringLiteral("cobFolder"))->isEnabled());
        QVERIFY(!control(QStringLiteral("cmdNewFolder"))->isEnabled());
        QVERIFY(!item(QStringLiteral("mFileItem"))->isEnabled());
        QCOMPARE(searchColours(), QList<qint32>(4, pink));
        QCOMPARE(control<QPushButton>(QStringLiteral("cmdSrch"))->text(), QStringLiteral("Search"));
        // The ticked item does nothing a second time.
        const int boxes = ModalRequestsOf(QStringLiteral("msg")).size();
        item(QStringLiteral("msSrchOn"))->trigger();
        QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), boxes);

        search(QStringLiteral("City"), QStringLiteral("Oaks"));
        QCOMPARE(leafTexts(), QStringList{QStringLiteral("Bob Cole")});

        // The same button starts and ends the search; after a search has run, a click on it turns
        // the search off.
        click(QStringLiteral("cmdSrch"));
        QVERIFY(!m_form->searchOn());
        QCOMPARE(control<QPushButton>(QStringLiteral("cmdSrch"))->text(), QStringLiteral("Search"));
        // The four turn light blue when the search ends, which is not the orange and green that
        // the button and the frame had at opening.
        QCOMPARE(searchColours(), QList<qint32>(4, lightBlue));
        QVERIFY(control(QStringLiteral("cobFolder"))->isEnabled());
        QVERIFY(control(QStringLiteral("cmdNewFolder"))->isEnabled());
        QVERIFY(item(QStringLiteral("mFileItem"))->isEnabled());
        QVERIFY(!IsTicked(item(QStringLiteral("msSrchOn"))));
        QVERIFY(IsTicked(item(QStringLiteral("msSrchOff"))));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Address Book"));
        QCOMPARE(m_form->data1()->RecordCount(), 4);
        // The contact found stays the one shown.
        QCOMPARE(box(QStringLiteral("tFName"))->text(), QStringLiteral("Bob"));
        // The whole list is loaded again, so the tree has new nodes; the contact found must be
        // looked up in it and selected again.
        QVERIFY(AdrNode && AdrNode->text(0) == QStringLiteral("Bob Cole") && AdrNode->isSelected());
        QVERIFY(fieldBox()->currentText().isEmpty());
        QVERIFY(valueBox()->currentText().isEmpty());

        // Emptying the field box while the search is on turns it off.
        search(QStringLiteral("City"), QStringLiteral("Oaks"));
        QVERIFY(m_form->searchOn());
        fieldBox()->setEditText(QString());
        // No Enter and no click is needed: the change of the text alone ends the search.
        QVERIFY(!m_form->searchOn());
        QCOMPARE(m_form->data1()->RecordCount(), 4);
    }

    // Choosing another sort order while a search is on ends it with a message. The full list then
    // comes back in the new order, not just the contact found.
    void sortChangeTurnsSearchOff()
    {
        addSearchContacts();
        open(QStringLiteral("Friends"));
        search(QStringLiteral("City"), QStringLiteral("50%"));
        QCOMPARE(m_form->data1()->RecordCount(), 1);
        item(QStringLiteral("vwSort_1"))->trigger();
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")).last(), QStringLiteral("The search has been turned off ..."));
        QVERIFY(!m_form->searchOn());
        QCOMPARE(m_form->data1()->RecordCount(), 4);
        // Compared unsorted, so this also shows that the leaves are ordered by last name.
        QCOMPARE(leafTexts(), (QStringList{"Cole Bob", "Lee Ann", "Moss Eve", "O'Neil Liam"}));
    }

    void searchScreenshot()
    {
        addSearchContacts();
        open(QStringLiteral("Friends"));
        search(QStringLiteral("City"), QStringLiteral("5*"));
        // Children 1 and 2 are the letters A and B, where the two contacts found, Ann Lee and Bob
        // Cole, hang; opened so that they show in the picture.
        tree()->topLevelItem(0)->child(1)->setExpanded(true);
        tree()->topLevelItem(0)->child(2)->setExpanded(true);
        QVERIFY(!SaveScreenshot(m_form, QStringLiteral("address_search")).isEmpty());
    }


    // Works on a DataControl of its own, without the address window, and changes rows through it
    // in each way: edit, add and delete. After each step the list values must match without
    // another Refresh().
    void dataControlKeepsListValues()
    {
        // The names read with the keys stay in step with the rows the control writes.
        addFolder(QStringLiteral("Friends"));
        const qint32 ann = addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        DataControl data(QStringLiteral("Address"), QStringLiteral("AdrID"));
        data.setDatabaseName(AlbumDir + QLatin1Char('/') + DBName);
        data.setRecordSource(QStringLiteral("select * from Address where FolderName = ? order by FirstName"),
                             {QStringLiteral("Friends")});
        // The extra columns are named before Refresh(), since they are read together with the
        // keys.
        data.setListColumns({QStringLiteral("FirstName"), QStringLiteral("LastName")});
        data.Refresh();
        const auto names = [&data] {
            QStringList out;
            for (int i = 0; i < data.RecordCount(); ++i)
                out << data.listValue(i, 0).toString() + QLatin1Char(' ') + data.listValue(i, 1).toString();
            return out;
        };
        QVERIFY(data.hasListRows());
        QCOMPARE(names(), (QStringList{"Ann Lee", "Bob Cole"}));

        // Refresh() leaves the first row current, so this edit turns "Ann" into "Anna".
        data.Edit();
        data.setField(QStringLiteral("FirstName"), QStringLiteral("Anna"));
        data.Update();
        data.AddNew();
        // The folder has to be set by hand: the record source selects by FolderName, but a new row
        // does not take its value from there.
        data.setField(QStringLiteral("FolderName"), QStringLiteral("Friends"));
        data.setField(QStringLiteral("FirstName"), QStringLiteral("Cy"));
        data.setField(QStringLiteral("LastName"), QStringLiteral("Dee"));
        data.Update();
        QVERIFY(data.hasListRows());
        // The new row stands at the end of the list, and the changed one keeps its place.
        QCOMPARE(names(), (QStringList{"Anna Lee", "Bob Cole", "Cy Dee"}));

        // Found by its key, so the changed first name makes no difference.
        QVERIFY(data.FindFirst(ann));
        data.Delete();
        QVERIFY(data.hasListRows());
        QCOMPARE(names(), (QStringList{"Bob Cole", "Cy Dee"}));
        data.close();
    }

    void screenshot()
    {
        // Puts the real drawing routine in the hook, so that the linked picture is actually loaded
        // and appears in the screenshot.
        WindowHooks::showCellFile = [](PhotoSlot &slot) { return ShowCellFile(slot); };
        addFolder(QStringLiteral("Friends"));
        const qint32 photo = addPicture();
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"), photo,
                   QStringLiteral("ann@lee.no"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Bob"), QStringLiteral("Cole"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Liam"), QStringLiteral("O'Neil"));
        open(QStringLiteral("Friends"));
        tree()->topLevelItem(0)->child(1)->setExpanded(true);
        tree()->topLevelItem(0)->child(2)->setExpanded(true);
        // The picture's pixels are decoded in the background and painted when they arrive.
        auto *image = control<ImageView>(QStringLiteral("Image1"));
        QVERIFY(image->isVisible());
        // Both conditions are needed: no decode under way could also mean that none has begun, and
        // the image size shows that one has arrived.
        QTRY_VERIFY(!image->decodePending() && !image->shownImageSize().isEmpty());
        QVERIFY(!SaveScreenshot(m_form, QStringLiteral("address_folder")).isEmpty());
    }
};

// Builds the application object and runs the tests. The class with Q_OBJECT is defined in this
// source file, so the generated moc code has to be included after it.
QTEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
