// The address importer (vCard and CSV files into the folder "Outlook Express", with its
// refusals) and the label printer program run for real into a PDF file.

#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PdfTools.h"

#include "contacts/AddressImport.h"
#include "contacts/AddressSearch.h"
#include "contacts/KindlistWindow.h"
#include "contacts/MailingLabels.h"
#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The value of NOTE is folded: its second physical line starts with a blank that belongs to the
// folding, not to the text, so "ta" and "lked" must join to "talked". The backslash before each
// comma marks it as text. Both importFile() and refused() use this card.
const QByteArray Vcard30 = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "N:Lee;Ann;;;\r\n"
                           "FN:Ann Lee\r\n"
                           "ORG:Smith\\, Jones & Co\r\n"
                           "EMAIL;TYPE=INTERNET,PREF:ann@lee.no\r\n"
                           "TEL;TYPE=CELL:+47 900 00 001\r\n"
                           "ADR;TYPE=HOME:;;1 Quay Street;Bergen;Vestland;5003;Norway\r\n"
                           "NOTE:Met at the fair in Bergen\\, ta\r\n"
                           " lked about boats\r\n"
                           "END:VCARD\r\n";

// N carries UTF-8 bytes in quoted-printable, so "M=C3=BCller" becomes "Müller". NOTE names its
// encoding without "ENCODING=". In it "=0D=0A" is a real line break that stays in the text, while
// the "=" at the end of the line is a soft break that joins "second " and "line".
const QByteArray Vcard21 = "BEGIN:VCARD\r\n"
                           "VERSION:2.1\r\n"
                           "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen\r\n"
                           "EMAIL;INTERNET:j@mueller.de\r\n"
                           "NOTE;QUOTED-PRINTABLE:first line=0D=0Asecond =\r\n"
                           "line\r\n"
                           "END:VCARD\r\n";

// Three cards with plain "\n" line ends. The first has no N, so the name must come from splitting
// FN into "Cid" and "Moss". The second has a company but no name, and the third lacks its END
// line; these two are the skipped ones that importFile_data() counts.
const QByteArray Vcard40 = "BEGIN:VCARD\nVERSION:4.0\nFN:Cid Moss\nEMAIL:cid@moss.no\nEND:VCARD\n"
                           "BEGIN:VCARD\nVERSION:4.0\nORG:Nobody Ltd\nEND:VCARD\n"
                           "BEGIN:VCARD\nVERSION:4.0\nN:Park;Eve;;;\n";

} // namespace

// Qt Test calls init() and cleanup() around each data row, so a row starts with a new album and an
// empty file folder and no row depends on another. The importer is driven in this process through
// KindlistWindow; the label printer is a separate process that learns its task from the settings
// and is judged by its exit code, its output and the text of its PDF.
class TestAdrImport : public QObject
{
    Q_OBJECT

private:
    // Owns the database behind db(). A reference taken from db() must not outlive the row, because
    // cleanup() destroys the album.
    std::unique_ptr<AlbumFixture> m_album;
    // Holds the import files and the PDFs of one row; they go with the directory when cleanup()
    // resets it.
    std::unique_ptr<QTemporaryDir> m_files;

    Database &db() { return m_album->db(); }
    QString dbPath() { return m_album->path(QStringLiteral("PhotoDB.mdb")); }
    // Returns an empty path when the file cannot be opened. The bytes are complete on disk once
    // this returns, since the local QFile closes and flushes on leaving the function; the importer
    // can read the file at once.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return path;
    }
    // "First|Last|Company|Email|Notes" of the folder's rows, by AdrID.
    QStringList rows()
    {
        QStringList out;
        auto rs = db().openQuery(QStringLiteral("SELECT FirstName, LastName, Company, Email, Notes FROM Address "
                                                "WHERE FolderName = 'Outlook Express' ORDER BY AdrID"));
        for (; !rs->eof(); rs->moveNext()) {
            QStringList fields;
            // The bound is the number of columns in the SELECT above; a column added there needs a
            // larger bound and another part in each expected string.
            for (int i = 0; i < 5; ++i)
                fields << rs->field(i).toString();
            out << fields.join(QLatin1Char('|'));
        }
        return out;
    }
    // The table name is joined into the SQL because a name cannot be a bound parameter, so pass
    // literals, not data.
    int count(const QString &table)
    {
        return db().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
    QString resultText(KindlistWindow &window)
    {
        return Control<QLabel>(&window, QStringLiteral("lblResult"))->text();
    }
    // When the variable is not set, the path is relative to the current directory. Callers test
    // isExecutable() first and skip the row if the program is not there.
    QString labelPrinter()
    {
        return QDir(qEnvironmentVariable("MNEMORA_PROGRAM_DIR")).filePath(QStringLiteral("Tagmill"));
    }
    // Runs the label printer as the album program starts it, on the folder and order kept in
    // the settings, into a PDF file; returns its exit code (-1 when it did not end).
    int printLabels(const QString &program, const QString &folder, int sort, const QString &pdf, QString &errors,
                    const AddressSearch &search = AddressSearch(), QString *said = nullptr)
    {
        // This must come before the start: the command line carries just the PDF path, and folder,
        // order and search reach the program through the settings.
        HandLabelRun(folder, sort, search);
        // Opened for its file name alone. The file lies in a folder named after the organisation,
        // so its directory is one level below the configuration root, and cdUp() gives that root:
        // "/x/cfg/Org/App.ini" leads to "/x/cfg".
        QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vantrel"),
                        QStringLiteral("Vantrel Mnemora V7.0"));
        QDir config = QFileInfo(store.fileName()).dir();
        config.cdUp();
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MNEMORA_ALBUM_DIR"), m_album->dir());
        // The child builds its settings path from this variable. Without it, a test run with
        // redirected settings could have the child read a different file from the one
        // HandLabelRun() wrote.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.absolutePath());
        // Lets the program run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(program, {QStringLiteral("--pdf"), pdf});
        // Also false when the program could not be started. In both cases "errors" and "said" keep
        // what the caller had in them.
        if (!run.waitForFinished(60000))
            return -1;
        errors = QString::fromLocal8Bit(run.readAllStandardError());
        if (said)
            *said = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
        // After a crash the exit code has no meaning, so a crash is reported as -1 too and cannot
        // pass for a success.
        return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    }

private slots:
    void init()
    {
        // Clears what an earlier row left in the process-wide state before the new album is set
        // up.
        ResetForTest();
        m_album = std::make_unique<AlbumFixture>();
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        QVERIFY(QFileInfo::exists(dbPath()));
        m_files = std::make_unique<QTemporaryDir>();
        // Message boxes are answered without a user, so a refusal cannot block the run; refused()
        // reads their texts afterwards with ModalTextsOf().
        ModalSeam::setAutoAnswer(true, 1);
    }
    // Runs after a failed row as well. If init() stopped early, m_files may still be null, which
    // reset() accepts.
    void cleanup()
    {
        m_album.reset();
        m_files.reset();
    }

    // "expected" has the form that rows() returns. "skipped" counts contacts in the file that were
    // not taken, not fields.
    void importFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("skipped");
        QTest::newRow("vCard 3.0, folded note, escaped comma")
            << "book.vcf" << Vcard30
            << QStringList{"Ann|Lee|Smith, Jones & Co|ann@lee.no|Met at the fair in Bergen, talked about boats"} << 0;
        // The stored note keeps "\r\n" from the encoded break, whereas the CSV row below keeps a
        // bare "\n": line breaks are stored as the file has them.
        QTest::newRow("vCard 2.1, quoted-printable")
            << "old.vcf" << Vcard21 << QStringList{QStringLiteral("Jürgen|Müller||j@mueller.de|first line\r\nsecond line")}
            << 0;
        QTest::newRow("vCard 4.0, no name, no end")
            << "new.vcf" << Vcard40 << QStringList{"Cid|Moss||cid@moss.no|"} << 2;
        // Columns are found by their heading, as the file has the e-mail before the company. A
        // break inside quotes does not end the record, a doubled quote stands for one, and the
        // record with nothing but a company is the one skipped.
        QTest::newRow("CSV, quoted comma and line break")
            << "export.csv"
            << QByteArray("First Name,Last Name,E-mail Address,Company,Notes\r\n"
                          "Bob,Cole,bob@cole.no,\"Cole, Sons\",\"Line one\nLine two\"\r\n"
                          ",,,Nameless Inc,\r\n"
                          "\"Dee\",\"O'Neil\",dee@o.no,,\"She said \"\"hi\"\"\"\r\n")
            << QStringList{"Bob|Cole|Cole, Sons|bob@cole.no|Line one\nLine two", "Dee|O'Neil||dee@o.no|She said \"hi\""}
            << 1;
        // City is a known column too, but rows() does not select it, so it does not show in the
        // expected text.
        QTest::newRow("CSV with semicolons and our column names")
            << "ours.csv" << QByteArray("FirstName;LastName;Email;City\nEva;Nor;eva@nor.no;Oslo\n")
            << QStringList{"Eva|Nor||eva@nor.no|"} << 0;
        // 40 letters without a blank. There is no word end to cut at, so the name is cut hard at
        // 30 letters and the whole of it goes into the notes as "LastName: ...". The contact still
        // counts as imported, not as skipped.
        const QString longName = QStringLiteral("Abcdefghij").repeated(4);
        QTest::newRow("last name longer than its column")
            << "long.csv" << QStringLiteral("First Name,Last Name\nTom,%1\n").arg(longName).toUtf8()
            << QStringList{QStringLiteral("Tom|%1|||LastName: %2").arg(longName.left(30), longName)} << 0;
    }
    void importFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(int, skipped);
        const QString path = writeFile(name, bytes);
        KindlistWindow window(dbPath());
        QVERIFY(window.importFile(path));
        // A successful import reports in the window's label and opens no message box.
        QVERIFY(ModalTextsOf(QStringLiteral("msg")).isEmpty());
        QCOMPARE(rows(), expected);
        // The import has to create the folder's own row once, beside the contacts that name it.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM FolderName WHERE FolderName = 'Outlook Express'")).toInt(),
                 1);
        const QString shown = resultText(window);
        QVERIFY2(shown.contains(QStringLiteral("%1 contact(s) imported").arg(expected.size())), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("%1 skipped").arg(skipped)), qPrintable(shown));

        // A second run adds nothing: every contact is there already.
        QVERIFY(!window.importFile(path));
        QCOMPARE(rows(), expected);
        QVERIFY(resultText(window).contains(QStringLiteral("0 contact(s) imported")));
        QVERIFY(resultText(window).contains(QStringLiteral("%1 skipped").arg(skipped + expected.size())));
        // The second run must not add the folder again.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM FolderName WHERE FolderName = 'Outlook Express'")).toInt(),
                 1);
    }

    // A street on two lines fills both address boxes; a text longer than its box is cut at a
    // word, counted in the end message and kept whole in the notes.
    void twoLineStreets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected"); // Address1|Address2|City|Notes
        QTest::addColumn<int>("cut");
        // The break inside the quoted street divides it: the part before goes to Address1, the
        // part after to Address2. Nothing is lost, so nothing counts as cut.
        QTest::newRow("CSV, street with a line break")
            << "two.csv"
            << QByteArray("First Name,Last Name,Home Street,Home City\r\n"
                          "Bob,Cole,\"12 Long Road\nFlat 3\",Leeds\r\n")
            << QStringList{"12 Long Road|Flat 3|Leeds|"} << 0;
        // Address2 has two claimants here, the rest of the first street and the second street.
        // They are joined with a comma in that order, giving "Flat 3, Back door".
        QTest::newRow("CSV, street with a line break beside a second street")
            << "both.csv"
            << QByteArray("First Name,Last Name,Home Street,Home Street 2\r\n"
                          "Bob,Cole,\"12 Long Road\r\nFlat 3\",Back door\r\n")
            << QStringList{"12 Long Road|Flat 3, Back door||"} << 0;
        // The street is 31 characters long and Address2 is free, so it is divided at its comma
        // instead of being cut. The comma and the blank after it disappear, the notes stay empty
        // and the count is 0.
        QTest::newRow("vCard, long street, second line empty")
            << "suite.vcf"
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\n"
                          "ADR;TYPE=WORK:;;1200 Harbour View Road\\, Suite 3;Halifax;NS;B3H 1A1;Canada\r\n"
                          "END:VCARD\r\n")
            << QStringList{"1200 Harbour View Road|Suite 3|Halifax|"} << 0;
        // In the file this is a backslash followed by "n", the vCard escape for a line break, not
        // a real one. It must divide the street just as the real break does in the CSV rows.
        QTest::newRow("vCard, street on two lines")
            << "lines.vcf"
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\n"
                          "ADR;TYPE=HOME:;;7 Mill Lane\\nThe Old Barn;York;;YO1 7HH;UK\r\n"
                          "END:VCARD\r\n")
            << QStringList{"7 Mill Lane|The Old Barn|York|"} << 0;
        // "Gate B" already fills Address2, so the 34 characters of the street cannot run over into
        // it. The street is cut at a word to 27 characters and the city from 26 to 17. Each adds a
        // line with its full text to the notes, in column order, which makes 2 cuts.
        QTest::newRow("long street beside a second line, long city")
            << "long.csv"
            << QByteArray("First Name,Last Name,Address1,Address2,City\r\n"
                          "Bob,Cole,Unit 5 Riverside Industrial Estate,Gate B,Bryn Pwllgwyngyll Gogerych\r\n")
            << QStringList{"Unit 5 Riverside Industrial|Gate B|Bryn Pwllgwyngyll|"
                           "Address1: Unit 5 Riverside Industrial Estate\nCity: Bryn Pwllgwyngyll Gogerych"}
            << 2;
    }
    void twoLineStreets()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(int, cut);
        KindlistWindow window(dbPath());
        QVERIFY(window.importFile(writeFile(name, bytes)));
        QStringList stored;
        // No folder filter is needed, since a new album has no contacts and the import is the sole
        // source of rows.
        auto rs = db().openQuery(QStringLiteral("SELECT Address1, Address2, City, Notes FROM Address ORDER BY AdrID"));
        for (; !rs->eof(); rs->moveNext())
            stored << QStringList{rs->field(0).toString(), rs->field(1).toString(), rs->field(2).toString(),
                                  rs->field(3).toString()}
                          .join(QLatin1Char('|'));
        QCOMPARE(stored, expected);
        const QString shown = resultText(window);
        // Without a cut the summary must not mention one at all, so the plain word is searched
        // for, not the sentence with a zero.
        if (cut > 0)
            QVERIFY2(shown.contains(QStringLiteral("%1 field(s) too long for their box were cut").arg(cut)),
                     qPrintable(shown));
        else
            QVERIFY2(!shown.contains(QStringLiteral("cut")), qPrintable(shown));
    }

    // A card's photo has no place in the address book: the summary says how many were not
    // taken, and nothing of the photo reaches the contact.
    void photosNotTaken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("contacts");
        QTest::addColumn<int>("photos");
        // Four bytes give 8 base64 characters, and 150 more make 158. That is long enough to fold
        // into pieces of 60, 60 and 38 below. The importer is not expected to decode it, so it
        // need not be a whole picture.
        const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4).toBase64() + QByteArray(150, 'A');
        // The folded lines must be taken as part of PHOTO; read as lines of their own they would
        // be stray text in the card. The second card has no photo, which keeps the count of
        // contacts and of photos apart.
        QTest::newRow("vCard 3.0, folded inline photo")
            << (QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEMAIL:ann@lee.no\r\nPHOTO;ENCODING=b;TYPE=JPEG:")
                + jpeg.left(60) + "\r\n " + jpeg.mid(60, 60) + "\r\n " + jpeg.mid(120)
                + "\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Moss;Cid;;;\r\nEND:VCARD\r\n")
            << 2 << 1;
        // A photo given as a link counts like one held in the card, hence 2.
        QTest::newRow("vCard 4.0, data URI and link")
            << (QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann Lee\r\nPHOTO:data:image/jpeg;base64,") + jpeg
                + "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob Cole\r\n"
                  "PHOTO;MEDIATYPE=image/png:https://example.test/bob.png\r\nEND:VCARD\r\n")
            << 2 << 2;
        // The file holds two photos but the count is 1: the second card has no name and is
        // skipped, and the photo of a skipped card is not one "of the contacts". The empty line
        // after the data ends a base64 value in vCard 2.1.
        QTest::newRow("vCard 2.1, photo in a card without a name")
            << (QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Nor;Eva\r\nPHOTO;JPEG;ENCODING=BASE64:") + jpeg
                + "\r\n\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nPHOTO;JPEG;ENCODING=BASE64:" + jpeg
                + "\r\n\r\nEND:VCARD\r\n")
            << 1 << 1;
        QTest::newRow("no photo")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nEND:VCARD\r\n") << 1 << 0;
    }
    void photosNotTaken()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, contacts);
        QFETCH(int, photos);
        KindlistWindow window(dbPath());
        QVERIFY(window.importFile(writeFile(QStringLiteral("cards.vcf"), bytes)));
        QCOMPARE(count(QStringLiteral("Address")), contacts);
        // ifnull() makes NULL and empty notes equal; a plain comparison with NULL would leave such
        // rows out by accident. Text of the photo landing in a contact's notes would be counted
        // here.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM Address WHERE ifnull(Notes, '') <> ''")).toInt(), 0);
        const QString shown = resultText(window);
        QVERIFY2(shown.contains(QStringLiteral("%1 contact(s) imported").arg(contacts)), qPrintable(shown));
        if (photos > 0)
            QVERIFY2(shown.contains(QStringLiteral("%1 photo(s) of the contacts were not taken").arg(photos)),
                     qPrintable(shown));
        else
            QVERIFY2(!shown.contains(QStringLiteral("photo")), qPrintable(shown));
    }

    // The last two rows use the same valid card and differ in their tag alone, which refused()
    // compares to choose the set-up. Renaming a tag here without changing it there would drop the
    // lock or the protection.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // a part of it
        QTest::newRow("a picture named .vcf") << "photo.vcf" << "neither a vCard file nor a CSV";
        QTest::newRow("plain text") << "note.csv" << "neither a vCard file nor a CSV";
        QTest::newRow("database write-locked") << "book.vcf" << "Nothing was imported";
        QTest::newRow("database write-protected") << "book.vcf" << "Nothing was imported";
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QString path;
        if (name == QLatin1String("photo.vcf")) {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(Qt::red);
            path = m_files->filePath(name);
            // The format is named because the extension ".vcf" does not tell QImage which one to
            // write. The extension must not convince the importer either: it has to look at the
            // content.
            QVERIFY(picture.save(path, "PNG"));
        } else if (name == QLatin1String("note.csv")) {
            // The comma after "Ann" makes the first line look like two CSV cells, and the file
            // must still be refused.
            path = writeFile(name, "Dear Ann,\nthe boat leaves at nine.\n");
        } else {
            path = writeFile(name, Vcard30);
        }
        // Both holders live until after the import attempt and are released by hand below, before
        // the database is checked.
        std::unique_ptr<WriteProtected> locked;
        std::shared_ptr<Database> other;
        if (tag == QLatin1String("database write-locked")) {
            // Another connection holds the write lock.
            other = Database::open(dbPath(), false, false);
            other->beginTransaction();
            // The insert makes the open transaction hold the write lock until rollback(). Its row
            // "Held" also has to vanish, or the last check would find a folder.
            other->execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES ('Held')"));
        } else if (tag == QLatin1String("database write-protected")) {
            // The fixture's connection is closed before the file becomes unwritable, so db() is
            // not used again in this row.
            db().close();
            locked = std::make_unique<WriteProtected>(dbPath());
            if (!locked->active())
                QSKIP("the database cannot be made unwritable here");
        }
        KindlistWindow window(dbPath());
        QVERIFY(!window.importFile(path));
        const QStringList messages = ModalTextsOf(QStringLiteral("msg"));
        // Exactly one message: the refusal is neither silent nor reported twice.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(message), qPrintable(messages.first()));
        if (other)
            other->rollback();
        other.reset();
        locked.reset();
        // Opened after the lock and the protection are gone, because db() may be closed by now.
        // Both tables must be empty: an import that fails may not leave its folder row behind
        // without contacts.
        auto check = Database::open(dbPath(), false, true);
        QCOMPARE(check->scalar(QStringLiteral("SELECT count(*) FROM Address")).toInt(), 0);
        QCOMPARE(check->scalar(QStringLiteral("SELECT count(*) FROM FolderName")).toInt(), 0);
    }

    void importerScreenshot()
    {
        KindlistWindow window(dbPath());
        window.show();
        // Vcard40 gives a summary with both an imported and skipped contacts, so the picture shows
        // both parts.
        QVERIFY(window.importFile(writeFile(QStringLiteral("new.vcf"), Vcard40)));
        QCOMPARE(window.windowTitle(), QStringLiteral("Import Address"));
        QVERIFY(!SaveScreenshot(&window, QStringLiteral("importer_after_import")).isEmpty());
    }

    // ---- the label printer ---------------------------------------------------------------

    void labels_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("sort");
        QTest::addColumn<int>("pages");
        QTest::newRow("last-name order") << "Friends" << 1 << 2;
        QTest::newRow("first-name order") << "Friends" << 0 << 2;
        QTest::newRow("all folders") << "All" << 1 << 2;
        QTest::newRow("empty folder") << "Empty" << 1 << 0;
    }
    void labels()
    {
        QFETCH(QString, folder);
        QFETCH(int, sort);
        QFETCH(int, pages);
        const QString program = labelPrinter();
        if (!QFileInfo(program).isExecutable())
            QSKIP("the label printer is not built beside the album program");
        // 35 contacts: first names run against last names, so the two orders differ.
        for (int i = 0; i < 35; ++i) {
            // Row 0 is F34 L00, row 1 is F33 L13, row 3 is F31 L04. As 13 and 35 share no factor,
            // each last name from L00 to L34 occurs once. The padding to two digits makes text
            // order equal number order. The long street must not push a label onto another page.
            db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Address1, City, State, "
                                        "PostalCode, Country) VALUES ('Friends', ?, ?, ?, 'Bergen', 'Vestland', '5003', "
                                        "'Norway')"),
                         {QStringLiteral("F%1").arg(34 - i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("L%1").arg((i * 13) % 35, 2, 10, QLatin1Char('0')),
                          QStringLiteral("%1 Quay Street with a name far too long for one label").arg(i)});
        }
        // A contact of the demo folder, which has to stay off the labels even when "All" folders
        // are printed; the check for "Demo Person" below relies on it.
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName) VALUES ('ZZ Vantrel Demo', 'Demo', 'Person')"));
        const QString pdf = m_files->filePath(QStringLiteral("labels.pdf"));
        QString errors;
        const int exitCode = printLabels(program, folder, sort, pdf, errors);
        if (pages == 0) {
            QCOMPARE(exitCode, 1);
            QVERIFY2(errors.contains(QStringLiteral("There is no address to print")), qPrintable(errors));
            // The refusal comes before the PDF is created, so not even an empty file may remain.
            QVERIFY(!QFileInfo::exists(pdf));
            return;
        }
        QVERIFY2(exitCode == 0, qPrintable(errors));
        QCOMPARE(ReadPdfInfo(pdf).pages, pages);
        const QString text = PdfText(pdf);
        QStringList lastNames;
        QStringList firstNames;
        // Matches the name line of a label, such as "F34 L00". The matches follow the order of the
        // text in the PDF, which is how the print order is read back.
        const QRegularExpression name(QStringLiteral("\\b(F\\d\\d) (L\\d\\d)\\b"));
        for (auto it = name.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            firstNames << m.captured(1);
            lastNames << m.captured(2);
        }
        // No contact is missing or printed twice across the page break. This also guards the order
        // check below, which an empty list would pass.
        QCOMPARE(lastNames.size(), 35);
        // The names are compared with a sorted copy of themselves. By first name the list runs
        // F00, F01 and so on, which leaves the last names out of order, so a program that ignored
        // "sort" would fail one of the rows.
        QStringList sorted = sort == 1 ? lastNames : firstNames;
        const QStringList printed = sorted;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(printed, sorted);
        QVERIFY(!text.contains(QStringLiteral("Demo Person")));
        // The blanks between state and postal code may come back from the PDF as one or more,
        // hence the "+".
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Bergen, Vestland +5003"))));
        // One picture is enough, so a single row saves it.
        if (QTest::currentDataTag() == QLatin1String("last-name order")) {
            const QImage page = PdfPageImage(pdf, 1, 60);
            QVERIFY(!page.isNull());
            QVERIFY(page.save(QDir(ScreenshotFolder()).filePath(QStringLiteral("label_page.png"))));
        }
    }

    // The labels of a search, as the address window shows it: only the contacts it finds, in
    // the folder's order; the printer says what it prints (how many, which folder and search).
    void labelsOfASearch_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("printed"); // last names, in order
        QTest::addColumn<QString>("said");       // on standard output, or a part of the refusal
        // The nine contacts of the test are F00 L00 to F08 L08: the first six are in "Friends",
        // the other three in "Work". An empty field and value mean no search, and the sentence
        // then leaves the search out.
        QTest::newRow("no search") << "Friends" << "" << ""
                                   << QStringList{"L00", "L01", "L02", "L03", "L04", "L05"}
                                   << "6 addresses in the address folder \"Friends\": 1 page of 30 labels.";
        // The search in small letters must find "KÖLN" in rows 0 and 3 and "Köln" in row 6, so "Ö"
        // has to be folded as well as the ASCII letters. The sentence repeats the value as it was
        // typed.
        QTest::newRow("city, every letter's case aside, all folders")
            << "All" << "City" << QStringLiteral("köln") << QStringList{"L00", "L03", "L06"}
            << QStringLiteral("3 addresses found by the search City = \"köln\" in all address folders: 1 page of 30 labels.");
        // The field name is accepted in small letters but reported as "City". Row 6 is in "Work",
        // so it drops out here.
        QTest::newRow("city in one folder") << "Friends" << "city" << QStringLiteral("KÖLN") << QStringList{"L00", "L03"}
            << QStringLiteral("2 addresses found by the search City = \"KÖLN\" in the address folder \"Friends\": 1 page of 30 labels.");
        // The star at the end asks for names that begin with the text before it. The single hit
        // also checks the singular "1 address".
        QTest::newRow("name item, begins with") << "All" << "First/LastName" << "F07*" << QStringList{"L07"}
            << "1 address found by the search First/LastName = \"F07*\" in all address folders: 1 page of 30 labels.";
        // An empty "printed" list marks a refusal. No hits and an unknown field both end with exit
        // code 1, so the message is what tells them apart.
        QTest::newRow("finds nothing") << "All" << "City" << "Rome" << QStringList{} << "finds no address to print";
        QTest::newRow("field not offered") << "All" << "Notes" << "x" << QStringList{} << "is not known";
    }
    void labelsOfASearch()
    {
        QFETCH(QString, folder);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, printed);
        QFETCH(QString, said);
        const QString program = labelPrinter();
        if (!QFileInfo(program).isExecutable())
            QSKIP("the label printer is not built beside the album program");
        // Cycles with i % 3, so rows 0 and 3 get "KÖLN". Row 6 would as well, but is given "Köln"
        // below to have both spellings in the table.
        const QString cities[] = {QStringLiteral("KÖLN"), QStringLiteral("Bonn"), QStringLiteral("Aachen")};
        for (int i = 0; i < 9; ++i) {
            db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, City) VALUES (?, ?, ?, ?)"),
                         {i < 6 ? QStringLiteral("Friends") : QStringLiteral("Work"), QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')),
                          i == 6 ? QStringLiteral("Köln") : cities[i % 3]});
        }
        const QString pdf = m_files->filePath(QStringLiteral("search.pdf"));
        QString errors;
        QString out;
        const int exitCode = printLabels(program, folder, 1, pdf, errors, AddressSearch{field, value, false}, &out);
        if (printed.isEmpty()) {
            QCOMPARE(exitCode, 1);
            QVERIFY2(errors.contains(said), qPrintable(errors));
            QVERIFY(!QFileInfo::exists(pdf));
            return;
        }
        QVERIFY2(exitCode == 0, qPrintable(errors));
        // Compared whole, not in part, so the count, the plural, the search and the folder all
        // have to be right.
        QCOMPARE(out, said);
        QStringList names;
        const QRegularExpression name(QStringLiteral("\\bF\\d\\d (L\\d\\d)\\b"));
        for (auto it = name.globalMatch(PdfText(pdf)); it.hasNext();)
            names << it.next().captured(1);
        QCOMPARE(names, printed);
    }

    // A name is one name whatever form its letters came in: "ö" as one letter (as typed), or "o"
    // and a combining diaeresis (as some address books export it, and as another program may
    // have written it). The import stores the one form and so knows a contact the folder holds
    // already; the labels of a search print the contacts of either form, found by either.
    void composedAndDecomposed_data()
    {
        QTest::addColumn<QString>("imported"); // the city as the vCard spells it
        QTest::addColumn<QString>("sought");
        // The escapes make the two forms visible in the source, where "ö" would look the same in
        // either. This one is five characters long, the whole form four.
        const QString apart = QStringLiteral("Ko\u0308ln");
        const QString whole = QStringLiteral("K\u00f6ln");
        QTest::newRow("imported apart, sought whole in capitals") << apart << QStringLiteral("K\u00d6LN");
        QTest::newRow("imported apart, sought apart") << apart << QStringLiteral("ko\u0308ln");
        QTest::newRow("imported whole, sought apart in capitals") << whole << QStringLiteral("KO\u0308LN");
        // The prefix ends in the combining mark. Compared letter by letter with the stored whole
        // form, "o" would not match "ö"; the prefix has to be composed first.
        QTest::newRow("imported whole, begins with, sought apart") << whole << QStringLiteral("Ko\u0308*");
    }
    void composedAndDecomposed()
    {
        QFETCH(QString, imported);
        QFETCH(QString, sought);
        const QString program = labelPrinter();
        if (!QFileInfo(program).isExecutable())
            QSKIP("the label printer is not built beside the album program");
        const QString whole = QStringLiteral("K\u00f6ln");
        // Typed in the address book: whole letters.
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Email, City) "
                                    "VALUES ('Outlook Express', ?, ?, 'j@mueller.de', ?)"),
                     {QStringLiteral("J\u00fcrgen"), QStringLiteral("M\u00fcller"), whole});
        // Written by another program, letters apart.
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, City) VALUES ('Work', 'Eve', 'Moss', ?)"),
                     {QStringLiteral("Ko\u0308ln")});
        // The same Jürgen, letters apart, and a new contact in the city as the row spells it.
        const QByteArray cards = (QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mu\u0308ller;Ju\u0308rgen;;;\r\n"
                                                 "EMAIL:j@mueller.de\r\nEND:VCARD\r\n"
                                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\n"
                                                 "ADR;TYPE=HOME:;;1 Ring;%1;;50667;Germany\r\nEND:VCARD\r\n")
                                      .arg(imported))
                                     .toUtf8();
        KindlistWindow window(dbPath());
        QVERIFY(window.importFile(writeFile(QStringLiteral("cards.vcf"), cards)));
        // One, not two: Jürgen from the card is the row typed above in another form, and Ann is
        // the one new contact.
        QVERIFY2(resultText(window).contains(QStringLiteral("1 contact(s) imported")), qPrintable(resultText(window)));
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM Address WHERE Email = 'j@mueller.de'")).toInt(), 1);
        // Whichever way the card spelled the city, the stored value is the whole form. SQL
        // compares the characters as they are, so this tells the two forms apart.
        QCOMPARE(db().scalar(QStringLiteral("SELECT City FROM Address WHERE LastName = 'Lee'")).toString(), whole);

        const QString pdf = m_files->filePath(QStringLiteral("koeln.pdf"));
        QString errors;
        QString out;
        QCOMPARE(printLabels(program, QStringLiteral("All"), 1, pdf, errors,
                             AddressSearch{QStringLiteral("City"), sought, false}, &out),
                 0);
        // The three are Jürgen, stored whole, Eve, stored apart, and Ann, stored whole by the
        // import. Eve's row did not pass through the import, so the search itself has to level the
        // forms.
        QVERIFY2(out.startsWith(QStringLiteral("3 addresses found")), qPrintable(out));
        // Composed before comparing, since the text may come out of the PDF in either form and the
        // names below are written whole.
        const QString text = PdfText(pdf).normalized(QString::NormalizationForm_C);
        for (const QString &name : {QStringLiteral("Ann Lee"), QStringLiteral("Eve Moss"), QStringLiteral("J\u00fcrgen M\u00fcller")})
            QVERIFY2(text.contains(name), qPrintable(name + QStringLiteral(" is not printed: ") + text));
    }

    // The label printer's window says what it will print, as it stands (a search's text is no
    // markup), before the print dialog.
    void labelWindowSaysWhat()
    {
        const QString text = LabelRunText(519, QStringLiteral("All"), AddressSearch{QStringLiteral("City"), QStringLiteral("<b>KÖLN</b>"), false});
        QCOMPARE(text, QStringLiteral("519 addresses found by the search City = \"<b>KÖLN</b>\" in all address folders: "
                                      "18 pages of 30 labels."));
        LabelRunWindow window(text);
        window.show();
        auto *what = Control<QLabel>(&window, QStringLiteral("lblWhat"));
        QCOMPARE(what->text(), text);
        // With automatic detection the label would take the "<b>" for markup, showing bold text
        // without the tags, and the user would not see the search as typed.
        QCOMPARE(what->textFormat(), Qt::PlainText);
        QCOMPARE(window.windowTitle(), QStringLiteral("Print Mailing Labels"));
        QVERIFY(!SaveScreenshot(&window, QStringLiteral("label_window")).isEmpty());
    }

    // One label as printed: every line the contact has, the country last. A line that does
    // not fit even in the smallest type is cut with "…" ("~" below: the line starts with the
    // rest and ends with "…").
    void labelLines_data()
    {
        QTest::addColumn<QStringList>("address"); // Address1, Address2, City, State, PostalCode, Country
        QTest::addColumn<QStringList>("expected");
        // Without a state the postal code follows the city after a comma, "Berlin, 10115".
        QTest::newRow("two address lines and a country")
            << QStringList{"Hauptstraße 5", "Hinterhaus, 2. Stock", "Berlin", "", "10115", "Deutschland"}
            << QStringList{"Eva Nor", "Hauptstraße 5", "Hinterhaus, 2. Stock", "Berlin, 10115", "Deutschland"};
        // With a state the comma stands between city and state, and two blanks come before the
        // postal code.
        QTest::newRow("two address lines, state and country")
            << QStringList{"Atatürk Cad. 12", "Daire 4", "Konak", "İzmir", "35210", "Türkiye"}
            << QStringList{"Eva Nor", "Atatürk Cad. 12", "Daire 4", "Konak, İzmir  35210", "Türkiye"};
        // The empty second address line is left out instead of leaving a gap on the label.
        QTest::newRow("one address line")
            << QStringList{"1 Quay Street", "", "Bergen", "Vestland", "5003", "Norway"}
            << QStringList{"Eva Nor", "1 Quay Street", "Bergen, Vestland  5003", "Norway"};
        // Twelve times "Kirkegata " without the last blank is 119 characters. It must stay one
        // line: wrapping would add a line and break the count that labelLines() compares.
        QTest::newRow("street too long for the label")
            << QStringList{QStringLiteral("Kirkegata ").repeated(12).trimmed(), "", "Oslo", "", "0153", "Norway"}
            << QStringList{"Eva Nor", "~Kirkegata Kirkegata", "Oslo, 0153", "Norway"};
    }
    void labelLines()
    {
        QFETCH(QStringList, address);
        QFETCH(QStringList, expected);
        const QString program = labelPrinter();
        if (!QFileInfo(program).isExecutable())
            QSKIP("the label printer is not built beside the album program");
        // The name is fixed, which is why "Eva Nor" opens each expected label. With one contact
        // the sort order passed below has no effect.
        db().execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Address1, Address2, City, "
                                    "State, PostalCode, Country) VALUES ('Friends', 'Eva', 'Nor', ?, ?, ?, ?, ?, ?)"),
                     {address.at(0), address.at(1), address.at(2), address.at(3), address.at(4), address.at(5)});
        const QString pdf = m_files->filePath(QStringLiteral("label.pdf"));
        QString errors;
        QCOMPARE(printLabels(program, QStringLiteral("Friends"), 0, pdf, errors), 0);
        QStringList printed;
        for (const QString &line : PdfText(pdf).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                printed << line.simplified(); // the text tool does not keep runs of blanks
        }
        // Checked before the loop, because at(i) needs both lists to be equally long; QCOMPARE
        // leaves the function when they differ.
        QCOMPARE(printed.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const QString &want = expected.at(i);
            // Just the start and the closing "…" (U+2026) are compared, as the place of the cut
            // depends on the font's widths.
            if (want.startsWith(QLatin1Char('~')))
                QVERIFY2(printed.at(i).startsWith(want.mid(1)) && printed.at(i).endsWith(QChar(0x2026)),
                         qPrintable(printed.at(i)));
            else
                QCOMPARE(printed.at(i), want.simplified());
        }
    }
};

// Supplies main() with an application object, which the windows and labels above need. The class
// is defined in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestAdrImport)
#include "tst_adrimport.moc"
