// The address book's data: the folder routines and the search, the backup into "SaveAddr.mdb"
// and its restore, and the lookup of one file by its PhotoID.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/AddressBackup.h"
#include "runtime/AddressBackupFlow.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ModalSeam.h"
#include "platform/db/TableUse.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Tests compare this list whole or check its size, so a surplus message fails a test as surely as
// a missing one.
QStringList messages()
{
    return ModalTextsOf(QStringLiteral("msg"));
}

// Every row of a table as text, in key order, for comparing whole tables.
QStringList tableRows(Database &db, const QString &sql)
{
    // A query without rows gives an empty list, since the loop tests eof before it reads the first
    // row.
    QStringList rows;
    RecordsetPtr rs = db.openQuery(sql);
    for (; !rs->eof(); rs->moveNext()) {
        QStringList fields;
        // Fields are read by position, so the SELECT list alone fixes their order in the joined
        // text. A null turns into empty text, so null and an empty string compare as equal here.
        for (int i = 0; i < rs->fieldNames().size(); ++i)
            fields << rs->field(i).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// Only these five columns are compared; a change to Email or HomePage would go unnoticed. A
// contact without a company ends in a bare bar, as in "7|Old|Eve|Ash|".
QStringList addresses(Database &db)
{
    return tableRows(db, QStringLiteral("SELECT AdrID, FolderName, FirstName, LastName, Company FROM Address ORDER BY AdrID"));
}

// FolderID is part of the text, so a folder that came back under another number counts as a
// difference.
QStringList folders(Database &db)
{
    return tableRows(db, QStringLiteral("SELECT FolderID, FolderName FROM FolderName ORDER BY FolderID"));
}

// Answers the next open-file dialog with path.
void answerOpenDialog(const QString &path)
{
    // The handler runs after this function has returned, so it holds its own copy of path. It
    // selects the file on the dialog object and reports Accepted without calling the function it
    // is given; the code under test then reads its choice from the dialog as usual.
    ModalSeam::setHandler(QStringLiteral("QFileDialog"), [path](const ModalRequest &request, const std::function<int()> &) {
        if (auto *dialog = qobject_cast<QFileDialog *>(request.form.data()))
            dialog->selectFile(path);
        return int(QDialog::Accepted);
    });
}

} // namespace

// Each test slot runs between init() and cleanup() on an album of its own, and a slot with a
// matching _data slot runs once for each row there. Most tests fill the tables through the
// helpers, call the routine, then compare the whole tables, the recorded messages or the returned
// values. The global state and the window hooks outlive a single test, which is why both ends of a
// test take care of them.
class TestAddressData : public QObject
{
    Q_OBJECT

private:
    // Made in init() and destroyed in cleanup(), so every test has fresh tables and no row carries
    // over.
    std::unique_ptr<AlbumFixture> m_album;

    // Dereferences m_album unchecked, so it can be used only between init() and cleanup(). A
    // reference kept beyond that would dangle.
    Database &db() { return m_album->db(); }

    qint32 addContact(const QString &folder, const QString &first, const QString &last, const QString &company = {})
    {
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Company, Email) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     {folder, first, last, company, first.toLower() + QStringLiteral("@example.org")});
        // The highest number is the new row's as long as new contacts are numbered above all
        // existing ones.
        return db().scalar(QStringLiteral("SELECT max(AdrID) FROM Address")).toInt();
    }
    // Writes the row directly and leaves FolderID to the table, so tests that only need a folder
    // do not depend on AddFolderName.
    void addFolder(const QString &name)
    {
        db().execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES (?)"), {name});
    }

private slots:
    // Runs before every test and every data row. If the album cannot be built, the check fails
    // here and Qt Test skips the test function, which would otherwise work on an unusable
    // database.
    void init()
    {
        ResetForTest();
        WindowHooks::restoreDefaults();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        // Modal windows get an automatic answer, so a message box does not hold up an unattended
        // run. Tests that go through the open-file dialog install a handler of their own for it.
        ModalSeam::setAutoAnswer(true, 1);
    }
    void cleanup()
    {
        m_album.reset();
        // Some tests set pickFolder to a lambda that refers to their local temporary folder. That
        // folder is gone once the test returns, so the hook must not survive it.
        WindowHooks::restoreDefaults();
    }

    // ---- folder routines --------------------------------------------------------------------

    void folderRoutines_data()
    {
        // The apostrophe row runs the same steps with a name that would end a quoted SQL text
        // early if a routine pasted it into its statement.
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("Friends");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien's");
    }
    // The steps build on each other. Ann and Bob start in the folder, Ann moves to Work, the
    // rename then carries only Bob along, and the delete removes Bob with the folder. What remains
    // is one folder, Work, and one contact, Ann.
    void folderRoutines()
    {
        QFETCH(QString, folder);
        // The folder routines report through err and msg, with 0 for success, so err has to be
        // checked after a call before its other results mean anything.
        qint16 err = 0;
        QString msg;
        AddFolderName(err, folder, msg);
        QCOMPARE(err, qint16(0));
        AddFolderName(err, QStringLiteral("Work"), msg);
        bool isEmpty = false;
        AdrFolderIsEmpty(err, folder, isEmpty, msg);
        QCOMPARE(err, qint16(0));
        QVERIFY(isEmpty);

        const qint32 ann = addContact(folder, QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(folder, QStringLiteral("Bob"), QStringLiteral("Ray"));
        AdrFolderIsEmpty(err, folder, isEmpty, msg);
        QCOMPARE(err, qint16(0));
        QVERIFY(!isEmpty);

        RecordsetPtr names;
        OpenFolderNames(err, names, msg);
        QCOMPARE(err, qint16(0));
        QStringList listed;
        for (; !names->eof(); names->moveNext())
            listed << names->field(QStringLiteral("FolderName")).toString();
        // Both names sort before "Work" and were also added before it, so this list holds for
        // order by name and for order of entry alike.
        QCOMPARE(listed, (QStringList{folder, QStringLiteral("Work")}));

        // Moving from a folder the contact is not in changes nothing and is no error.
        MoveAdrToFolder(err, ann, QStringLiteral("Work"), QStringLiteral("Elsewhere"), msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(db().scalar(QStringLiteral("SELECT FolderName FROM Address WHERE AdrID = ?"), {ann}).toString(), folder);
        MoveAdrToFolder(err, ann, folder, QStringLiteral("Work"), msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(db().scalar(QStringLiteral("SELECT FolderName FROM Address WHERE AdrID = ?"), {ann}).toString(),
                 QStringLiteral("Work"));

        // For the second data row the new name has both an apostrophe and an ampersand, so the
        // rename handles special characters in the old and the new name.
        const QString renamed = folder + QStringLiteral(" & Co");
        RenameAdrFolder(err, folder, renamed, msg);
        QCOMPARE(err, qint16(0));
        // One and not two: Ann left for Work before the rename, so only Bob's row carries the new
        // name.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM Address WHERE FolderName = ?"), {renamed}).toInt(), 1);
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM FolderName WHERE FolderName = ?"), {renamed}).toInt(), 1);

        DeleteAdrFolder(err, renamed, msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM Address WHERE FolderName = ?"), {renamed}).toInt(), 0);
        QCOMPARE(folders(db()).size(), 1);
        QCOMPARE(addresses(db()).size(), 1); // Ann, now in Work
    }

    // A name found in neither table counts as empty and is no error. A caller therefore cannot
    // tell a missing folder from one without contacts by this result.
    void folderIsEmptyWithoutFolder()
    {
        qint16 err = 0;
        QString msg;
        bool isEmpty = false;
        AdrFolderIsEmpty(err, QStringLiteral("No such folder"), isEmpty, msg);
        QCOMPARE(err, qint16(0));
        QVERIFY(isEmpty);
    }

    // A failing second statement takes the first one back: both tables stay as they were.
    void renameAndDeleteAreWhole_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("rename") << true;
        QTest::newRow("delete") << false;
    }
    // Both the folder row and the contact must exist beforehand, because a row trigger fires only
    // when the statement really touches a row.
    void renameAndDeleteAreWhole()
    {
        QFETCH(bool, rename);
        addFolder(QStringLiteral("Family"));
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        // The trigger blocks one of the two tables and leaves the other open to change. In SQLite,
        // RAISE(ABORT) undoes only the statement that failed and keeps the transaction open, so an
        // earlier change to the other table vanishes only if the routine rolls it back itself.
        if (rename) {
            db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON FolderName "
                                        "BEGIN SELECT RAISE(ABORT, 'folder rows are locked'); END"));
        } else {
            db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Address "
                                        "BEGIN SELECT RAISE(ABORT, 'address rows are locked'); END"));
        }
        const QStringList adrBefore = addresses(db());
        const QStringList foldersBefore = folders(db());
        qint16 err = 0;
        QString msg;
        if (rename)
            RenameAdrFolder(err, QStringLiteral("Family"), QStringLiteral("Kin"), msg);
        else
            DeleteAdrFolder(err, QStringLiteral("Family"), msg);
        QVERIFY(err != 0);
        // Both trigger texts contain "locked", so this shows that the database's own reason
        // reaches the caller and that the call did not fail for something else.
        QVERIFY2(msg.contains(QLatin1String("locked")), qPrintable(msg));
        QCOMPARE(addresses(db()), adrBefore);
        QCOMPARE(folders(db()), foldersBefore);
    }

    void queryAdrField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("values"); // empty: refused
        const QString inFriends = QStringLiteral("Where FolderName = ?");
        // SQLite's + adds numbers, so this expression handed over unchanged would give 0 for Ann
        // Lee. The routine has to turn it into a joining of texts.
        QTest::newRow("name expression") << QStringLiteral("FirstName + ' ' + LastName") << inFriends
                                         << QStringList{QStringLiteral("Ann Lee"), QStringLiteral("Zoe O'Hara")};
        // The blanks at both ends belong to the field text and must not make it unknown. Without a
        // condition the contacts of both folders are found.
        QTest::newRow("search item blanks") << QStringLiteral(" LastName + ' ' + FirstName ") << QString()
                                            << QStringList{QStringLiteral("Lee Ann"), QStringLiteral("O'Hara Zoe"),
                                                           QStringLiteral("Ray Bob")};
        // The table has no WebSite column for this name; the value comes from HomePage. Zoe has
        // none, so only Ann's address is expected.
        QTest::newRow("WebSite is HomePage") << QStringLiteral("WebSite") << inFriends
                                             << QStringList{QStringLiteral("www.ann.org")};
        // Ann and Bob both have Acme, yet it is expected once: equal values are reported a single
        // time.
        QTest::newRow("column") << QStringLiteral("Company") << QString()
                                << QStringList{QStringLiteral("Acme"), QStringLiteral("Zed")};
        // Put into a SELECT as it stands, this text would read another table and turn the rest of
        // the statement into a comment, so it must be refused like any unknown field.
        QTest::newRow("typed expression") << QStringLiteral("Password FROM ProtectedAlbumSubject --") << QString()
                                          << QStringList();
        QTest::newRow("unknown column") << QStringLiteral("Salary") << QString() << QStringList();
        // The star is accepted together with a folder condition, as queryAdrFieldWholeRows()
        // shows, but refused without one.
        QTest::newRow("all rows without a folder") << QStringLiteral("*") << QString() << QStringList();
    }
    void queryAdrField()
    {
        QFETCH(QString, field);
        QFETCH(QString, where);
        QFETCH(QStringList, values);
        addContact(QStringLiteral("Friends"), QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"));
        addContact(QStringLiteral("Friends"), QStringLiteral("Zoe"), QStringLiteral("O'Hara"), QStringLiteral("Zed"));
        addContact(QStringLiteral("Work"), QStringLiteral("Bob"), QStringLiteral("Ray"), QStringLiteral("Acme"));
        db().execute(QStringLiteral("UPDATE Address SET HomePage = 'www.ann.org' WHERE FirstName = 'Ann'"));
        qint16 err = 0;
        QString msg;
        RecordsetPtr rs;
        // The list of values must match the question marks in the condition: one folder name for
        // inFriends, none when the condition is empty.
        QueryAdrField(err, field, where, rs, msg,
                      where.isEmpty() ? QVariantList() : QVariantList{QStringLiteral("Friends")});
        // A refusal has three signs: an error number, a message, and a recordset that is still
        // null. Callers must check err before they touch rs.
        if (values.isEmpty()) {
            QVERIFY(err != 0);
            QVERIFY(!msg.isEmpty());
            QVERIFY(!rs);
            return;
        }
        QCOMPARE(err, qint16(0));
        QStringList got;
        for (; !rs->eof(); rs->moveNext()) {
            // The result column is called FldValue whichever field was asked for. Empty values are
            // passed over here, so the test leaves open whether the query itself returns them.
            if (!rs->field(QStringLiteral("FldValue")).toString().isEmpty())
                got << rs->field(QStringLiteral("FldValue")).toString();
        }
        QCOMPARE(got, values);
    }

    // With the star the columns keep their own names, so FirstName is read directly and there is
    // no FldValue. The folder name with apostrophes travels as a bound value.
    void queryAdrFieldWholeRows()
    {
        addContact(QStringLiteral("O'Brien's"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        addContact(QStringLiteral("Work"), QStringLiteral("Bob"), QStringLiteral("Ray"));
        qint16 err = 0;
        QString msg;
        RecordsetPtr rs;
        QueryAdrField(err, QStringLiteral("*"), QStringLiteral("Where FolderName = ?"), rs, msg,
                      {QStringLiteral("O'Brien's")});
        QCOMPARE(err, qint16(0));
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->field(QStringLiteral("FirstName")).toString(), QStringLiteral("Ann"));
    }

    // ---- backup and restore -----------------------------------------------------------------

    void backupWithoutContacts()
    {
        addFolder(QStringLiteral("Family"));
        addFolder(QStringLiteral("Work"));
        QTemporaryDir target;
        // The lambda refers to target, which lives until the test ends, and cleanup() puts the
        // default picker back afterwards.
        WindowHooks::pickFolder = [&target](QWidget *) { return target.path(); };
        QFile::remove(m_album->path(QStringLiteral("Address.mdb"))); // laid down again when missing
        BackupAddressBook();
        const QString file = target.filePath(QStringLiteral("SaveAddr.mdb"));
        QCOMPARE(messages(), QStringList{QStringLiteral("The Address book has been exported to '%1' successfully").arg(file)});
        DatabasePtr saved = Database::open(file, false, true);
        QCOMPARE(folders(*saved), folders(db()));
        QCOMPARE(addresses(*saved), QStringList());
        // The file is closed before the folder is listed, so that the open connection adds nothing
        // to it. The listing includes hidden files, which would reveal a leftover whose name
        // starts with a dot.
        saved->close();
        // Only the finished file is left in the folder.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SaveAddr.mdb")});
    }

    // A program killed while it laid the empty template down leaves it cut short or garbled;
    // the next backup lays it down again instead of copying the damage into the backup.
    void backupAfterADamagedTemplate_data()
    {
        // An SQLite header is 100 bytes long, so 40 bytes cut into it and 700 leave it whole with
        // content missing behind it. The row with 0 is a case of its own, since SQLite opens a
        // file of no length as an empty database without complaint.
        QTest::addColumn<int>("keep"); // bytes of a whole template kept; -1: garbage
        QTest::newRow("cut in its header") << 40;
        QTest::newRow("cut after its header") << 700;
        QTest::newRow("not a database") << -1;
        QTest::newRow("empty") << 0;
    }
    // Builds a whole template, overwrites it with its damaged form and plants a leftover part
    // file. The backup must then succeed with the real rows, and the template must be usable
    // again.
    void backupAfterADamagedTemplate()
    {
        QFETCH(int, keep);
        addFolder(QStringLiteral("Family"));
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const QString templ = m_album->path(QStringLiteral("Address.mdb"));
        QFile::remove(templ);
        // Closed at once, so that the whole file is on disk before its bytes are read.
        Database::create(templ)->close();
        QFile whole(templ);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        whole.close();
        // With a template of 700 bytes or less, left(700) would return all of it and that row
        // would test an undamaged file.
        QVERIFY(bytes.size() > 700);
        QFile damaged(templ);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A keep of -1 writes 2048 letters x, and 40 writes the first 40 bytes. With 0 nothing is
        // written, and the truncating open has already emptied the file.
        damaged.write(keep < 0 ? QByteArray(2048, 'x') : bytes.left(keep));
        damaged.close();
        // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves
        // an empty file behind.
        QVERIFY(QFile(templ + QStringLiteral(".part")).open(QIODevice::WriteOnly)); // a killed lay-down's leftover

        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("SaveAddr.mdb"));
        const StepResult written = WriteAddressBackup(file);
        QVERIFY2(written.ok(), qPrintable(written.text()));
        DatabasePtr saved = Database::open(file, false, true);
        QCOMPARE(folders(*saved), folders(db()));
        QCOMPARE(addresses(*saved), addresses(db()));
        saved->close();
        QVERIFY(!QFileInfo::exists(templ + QStringLiteral(".part")));
        // This opens the template, not the backup made from it: the damaged file itself has to be
        // replaced.
        DatabasePtr laid = Database::open(templ, false, true);
        laid->close();
    }

    // No message may appear after a cancel. FormMode standing at DmPickFolder shows that the
    // routine got as far as the folder choice and did not simply stop earlier.
    void backupCancelledDoesNothing()
    {
        BackupAddressBook(); // the stand-in picker chooses no folder
        QVERIFY(messages().isEmpty());
        QCOMPARE(FormMode, qint16(DmPickFolder));
    }

    void backupIntoProtectedFolderKeepsEarlierFile()
    {
        addFolder(QStringLiteral("Family"));
        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("SaveAddr.mdb"));
        const StepResult written = WriteAddressBackup(file);
        QVERIFY2(written.ok(), qPrintable(written.text()));
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray bytes = earlier.readAll();
        earlier.close();

        // The new contact makes the current data differ from the first backup, so a second backup
        // that got through would change the bytes compared at the end.
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        // Locals are destroyed in reverse order, so the lock ends before target removes its
        // folder.
        WriteProtected lock(target.path());
        // Write protection has no effect for some accounts, such as root on Unix. The second
        // backup would then succeed and the test would prove nothing.
        if (!lock.active())
            QSKIP("the folder cannot be made unwritable here");
        WindowHooks::pickFolder = [&target](QWidget *) { return target.path(); };
        BackupAddressBook();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(!messages().first().contains(QLatin1String("successfully")), qPrintable(messages().first()));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), bytes);
    }

    // A backup brings back exactly its rows and numbers; later contacts get new numbers.
    void restoreBringsBackBackup()
    {
        addFolder(QStringLiteral("Family"));
        addFolder(QStringLiteral("Work"));
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"));
        const qint32 bob = addContact(QStringLiteral("Work"), QStringLiteral("Bob"), QStringLiteral("O'Ray"));
        const QStringList adrSaved = addresses(db());
        const QStringList foldersSaved = folders(db());
        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("SaveAddr.mdb"));
        const StepResult written = WriteAddressBackup(file);
        QVERIFY2(written.ok(), qPrintable(written.text()));

        // One contact deleted, one added and one folder renamed since the backup. Each of the
        // three would show in the comparison if the restore merged rows instead of replacing them.
        db().execute(QStringLiteral("DELETE FROM Address WHERE AdrID = ?"), {bob});
        addContact(QStringLiteral("Work"), QStringLiteral("Cy"), QStringLiteral("New"));
        db().execute(QStringLiteral("UPDATE FolderName SET FolderName = 'Job' WHERE FolderName = 'Work'"));

        answerOpenDialog(file);
        RestoreAddressBook();
        QCOMPARE(messages(), QStringList{QStringLiteral("The Address book has been imported successfully")});
        QCOMPARE(addresses(db()), adrSaved);
        QCOMPARE(folders(db()), foldersSaved);
        // The row comparison cannot see indexes, so a restore that rebuilt the tables without them
        // would otherwise pass.
        for (const QString &index : {QStringLiteral("AdrID"), QStringLiteral("Email"), QStringLiteral("PrimaryKey"),
                                     QStringLiteral("UserID")})
            QVERIFY2(db().indexExists(QStringLiteral("Address"), index), qPrintable(index));
        QVERIFY(db().indexExists(QStringLiteral("FolderName"), QStringLiteral("PrimaryKey")));
        // Numbering must go on above the restored keys; a count that began again would run into
        // the numbers of Ann or Bob.
        const qint32 later = addContact(QStringLiteral("Work"), QStringLiteral("Dee"), QStringLiteral("Late"));
        QVERIFY(later > bob);
    }

    // A file that is no backup, or lacks a table or key column, changes nothing.
    void restoreRefusesWrongFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file named .mdb") << QStringLiteral("text");
        QTest::newRow("no FolderName table") << QStringLiteral("noFolders");
        QTest::newRow("no AdrID column") << QStringLiteral("noKey");
    }
    // Whatever the kind of file, the outcome must be one message that is not the success text,
    // with both tables as they were. The wording of the refusal is left open.
    void restoreRefusesWrongFile()
    {
        QFETCH(QString, kind);
        addFolder(QStringLiteral("Family"));
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const QStringList adrBefore = addresses(db());
        const QStringList foldersBefore = folders(db());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Wrong.mdb"));
        // The name ends in .mdb, so only a look at the content can tell that this is no database.
        // The QFile closes at the end of the block, before the restore reads it.
        if (kind == QLatin1String("text")) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Names and numbers, one a line\nAnn Lee 555-1234\n");
        } else {
            DatabasePtr other = Database::create(file);
            // Each file is wrong in one point only. "noFolders" has a proper AdrID but calls its
            // second table Other; "noKey" has both tables, with Nr in place of AdrID.
            if (kind == QLatin1String("noFolders"))
                other->execute(QStringLiteral("CREATE TABLE Address (AdrID INTEGER PRIMARY KEY, FolderName TEXT)"));
            else
                other->execute(QStringLiteral("CREATE TABLE Address (Nr INTEGER, FolderName TEXT)"));
            other->execute(QStringLiteral("CREATE TABLE %1 (FolderID INTEGER, FolderName TEXT)")
                               .arg(kind == QLatin1String("noFolders") ? QStringLiteral("Other")
                                                                       : QStringLiteral("FolderName")));
            other->close();
        }
        answerOpenDialog(file);
        RestoreAddressBook();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(!messages().first().contains(QLatin1String("successfully")), qPrintable(messages().first()));
        QCOMPARE(addresses(db()), adrBefore);
        QCOMPARE(folders(db()), foldersBefore);
    }

    // An old backup has no Company column: its contacts come back with none.
    void restoreOldBackupWithoutCompany()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("SaveAddr.mdb"));
        DatabasePtr old = Database::create(file);
        old->execute(QStringLiteral("CREATE TABLE Address (AdrID INTEGER PRIMARY KEY, FolderName TEXT, FirstName TEXT, "
                                    "LastName TEXT, Email TEXT, Fax TEXT)"));
        old->execute(QStringLiteral("CREATE TABLE FolderName (FolderID INTEGER PRIMARY KEY, FolderName TEXT)"));
        // The keys 7 and 4 could not come from numbering the rows afresh from 1, so finding them
        // again shows that the restore keeps the numbers.
        old->execute(QStringLiteral("INSERT INTO Address VALUES (7, 'Old', 'Eve', 'Ash', 'eve@example.org', '123')"));
        old->execute(QStringLiteral("INSERT INTO FolderName VALUES (4, 'Old')"));
        old->close();
        // Ann exists only in the current album. She must be gone afterwards, because a restore
        // replaces the contacts and does not add to them.
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"));
        answerOpenDialog(file);
        RestoreAddressBook();
        QCOMPARE(messages(), QStringList{QStringLiteral("The Address book has been imported successfully")});
        QCOMPARE(addresses(db()), QStringList{QStringLiteral("7|Old|Eve|Ash|")});
        QCOMPARE(folders(db()), QStringList{QStringLiteral("4|Old")});
        // The current table keeps its Company column; the restore must not take over the narrower
        // layout of the old file.
        QVERIFY(db().columnExists(QStringLiteral("Address"), QStringLiteral("Company")));
    }

    void restoreWhileAddressWindowOpen()
    {
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("SaveAddr.mdb"));
        const StepResult written = WriteAddressBackup(file);
        QVERIFY2(written.ok(), qPrintable(written.text()));
        // Bob is missing from the backup, so a restore that ran in spite of the table being in use
        // would lose him and change the list.
        addContact(QStringLiteral("Family"), QStringLiteral("Bob"), QStringLiteral("Ray"));
        const QStringList before = addresses(db());
        {
            // Marks the Address table as in use until the end of the block, as an open window
            // would. The restore has to run inside the block, or it would find the table free.
            TableUse held(QStringLiteral("Address"));
            answerOpenDialog(file);
            RestoreAddressBook();
        }
        QCOMPARE(messages(), QStringList{QLatin1String(AddressInUseText)});
        QCOMPARE(addresses(db()), before);
    }

    void restoreCancelledChangesNothing()
    {
        addContact(QStringLiteral("Family"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        const QStringList before = addresses(db());
        // Rejected is what a cancelled dialog returns. The handler is needed because init() has
        // windows answered automatically, and it chooses no file.
        ModalSeam::setHandler(QStringLiteral("QFileDialog"),
                              [](const ModalRequest &, const std::function<int()> &) { return int(QDialog::Rejected); });
        RestoreAddressBook();
        QVERIFY(messages().isEmpty());
        QCOMPARE(addresses(db()), before);
    }

    // ---- photo lookup -------------------------------------------------------------------------

    void getPhotoByID_data()
    {
        // Every row starts from a photo linked to address 9, so a link of 9 afterwards means that
        // nothing was written. The names column joins five fields with bars; "||||" stands for all
        // five empty.
        QTest::addColumn<QString>("photo"); // "known", "unknown", "noPath", "noAlbum"
        QTest::addColumn<qint32>("adrID");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<qint16>("errNo");
        QTest::addColumn<bool>("found");     // key's AlbumID set
        QTest::addColumn<QString>("names");  // album|subject|pic|folder|desc
        QTest::addColumn<QVariant>("link");  // Link_AdrID afterwards
        const QString filled = QStringLiteral("Trips|Beach|sun.jpg|Trips/Beach/|<b>hot</b>");
        // An unknown number is no error: ErrNo stays 0, and the caller recognises the miss by a
        // Key.AlbumID of 0.
        QTest::newRow("unknown id") << "unknown" << 5 << false << qint16(0) << false
                                    << QStringLiteral("||||") << QVariant(9);
        QTest::newRow("no address never writes") << "known" << 0 << false << qint16(0) << true << filled << QVariant(9);
        QTest::newRow("same address not rewritten") << "known" << 9 << false << qint16(0) << true << filled << QVariant(9);
        QTest::newRow("another address replaces") << "known" << 12 << false << qint16(0) << true << filled << QVariant(12);
        QTest::newRow("read-only writes nothing") << "known" << 12 << true << qint16(0) << true << filled << QVariant(9);
        // The only case with an error number. The key and the other names are still filled in, and
        // just the folder between the third and fourth bar is empty.
        QTest::newRow("missing folder row") << "noPath" << 0 << false << qint16(3) << true
                                            << QStringLiteral("Trips|Beach|sun.jpg||<b>hot</b>") << QVariant(9);
        // Without its album row the photo counts as not found, with no error number, although the
        // picture name and the description are returned.
        QTest::newRow("missing album row") << "noAlbum" << 0 << false << qint16(0) << false
                                           << QStringLiteral("||sun.jpg||<b>hot</b>") << QVariant(9);
    }
    // Sets up one complete photo, removes the row that the case wants missing, calls the lookup,
    // then checks the returned values and the link stored in the database.
    void getPhotoByID()
    {
        QFETCH(QString, photo);
        QFETCH(qint32, adrID);
        QFETCH(bool, readOnly);
        QFETCH(qint16, errNo);
        QFETCH(bool, found);
        QFETCH(QString, names);
        QFETCH(QVariant, link);
        const qint32 album = m_album->addAlbum(QStringLiteral("Trips"));
        const qint32 subject = m_album->addSubject(album, QStringLiteral("Beach"));
        const qint32 path = m_album->addPath(QStringLiteral("Trips/Beach/"));
        const qint32 id = m_album->addPhoto(album, subject, QStringLiteral("sun.jpg"), QDate(2004, 3, 5), QTime(12, 0),
                                            path, 0, QStringLiteral("<b>hot</b>"));
        FixtureExecute(db(), QStringLiteral("UPDATE Photo SET Link_AdrID = 9 WHERE PhotoID = ?"), {id});
        if (photo == QLatin1String("noPath"))
            db().execute(QStringLiteral("DELETE FROM PathID"));
        if (photo == QLatin1String("noAlbum"))
            FixtureExecute(db(), QStringLiteral("DELETE FROM AlbumSubjectID"));
        AlbumView.ReadOnlyDB = readOnly;
        // The final comparison alone would miss an update that writes the same 9 again; the
        // trigger turns any such write into a failure. It is created after the link has been set
        // above, since it would refuse that update too.
        if (link.toInt() == 9) {
            // Where nothing is to be written, a write fails the call.
            db().execute(QStringLiteral("CREATE TRIGGER unchanged BEFORE UPDATE ON Photo "
                                        "BEGIN SELECT RAISE(ABORT, 'the row was written'); END"));
        }

        // The album holds a single photo, so id + 100 matches none.
        const FoundPhoto got = GetPhotoByID(photo == QLatin1String("unknown") ? id + 100 : id, adrID);
        // Reset before the comparisons, because a failing QCOMPARE returns from the test at once
        // and would leave the global flag set.
        AlbumView.ReadOnlyDB = false;
        QCOMPARE(got.ErrNo, errNo);
        if (errNo == 3)
            QCOMPARE(got.ErrMsg, QStringLiteral("PathID is not found"));
        QCOMPARE(got.Key.AlbumID != 0, found);
        QCOMPARE(QStringList({got.AlbumName.raw(), got.SubjectName.raw(), got.PicName.raw(), got.Folder.raw(), got.PicDesc}).join(QLatin1Char('|')),
                 names);
        // The photo's number and the level "P" are expected even where its album row is missing,
        // so a filled PhotoID does not by itself mean found.
        if (photo != QLatin1String("unknown")) {
            QCOMPARE(got.Key.PhotoID, id);
            QCOMPARE(got.Key.Level, QStringLiteral("P"));
        }
        QCOMPARE(db().scalar(QStringLiteral("SELECT Link_AdrID FROM Photo WHERE PhotoID = ?"), {id}).toInt(), link.toInt());
    }
};

// Supplies main() and, with Qt Widgets in use, a QApplication, which QFileDialog needs. The moc
// output is included below it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestAddressData)
#include "tst_addressdata.moc"
