// The layers hold: no file of src/ includes a header of a library that its own library does not
// link. The table of layers is the one CMake wrote from the libraries' links; a planted upward
// or sideways include in a small tree of the test's own must be caught. The album's data
// routines and all below them link no Qt Widgets, so that they run without any window.
// Names show as they stand: no file of src/ makes a label, a message, input or progress box or a
// tool tip that would read a name as markup; each kind of planted door must be caught.
// Who changes files and rows is held by what the built libraries call (LinkCheck): no window
// library calls a function that renames, removes, writes over or opens a file, or writes a row;
// the data and platform objects that do are named in the table with why. Planted window code in
// each spelling is compiled with the build's own compiler and must be caught.
// A row's file is repointed only by the rule for rows and files (RowsWithFiles), unless the
// table of other files names the file; each kind of planted repoint must be caught.
// A stored name set as a label's text, a title or a printed line goes through ShownName.
// One way to fail: no function of src/ outside the list of those that keep it reports through a
// status and a message passed in; each kind of planted one must be caught.
// Nested waits (an event loop run inside a call, processEvents, a progress box made modal, a
// delivery of posted events) stand only in the files whose table names the end of each, no
// more of them than it allows; a planted one must be caught.
// The album page's commands have one channel: no file of src/ keeps a page command beside the
// page model's queue, queues one without the poster, starts or runs the page's command timer
// around the poster, or says which command runs anywhere but where the page takes it; each kind
// of planted way around must be caught.

#include "FileRuleCheck.h"
#include "GateCheck.h"
#include "LayerCheck.h"
#include "LinkCheck.h"
#include "NamesShownCheck.h"
#include "NestedWaitCheck.h"
#include "PageCommandCheck.h"
#include "PlainTextCheck.h"
#include "StatusPairCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The source tree the checks read (MNEMORA_SOURCE_DIR), or empty when it names none.
QString sourceRoot()
{
    // The value counts only if a src folder stands in it, so a variable that is unset and one that
    // points elsewhere both come back as empty. The callers fail on empty before they run a check,
    // because a check with no sources to read could find no faults and would pass without having
    // looked at anything.
    const QString root = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    return !root.isEmpty() && QFileInfo::exists(root + QStringLiteral("/src")) ? root : QString();
}

} // namespace

// Qt Test finds the private slots through moc and runs them in the order they are declared. A slot
// whose name ends in _data fills a table, and the slot of the same name without the ending then
// runs once for each row. So a new planted case needs only a row, while a new pair needs both
// names to match exactly.
class TestLayering : public QObject
{
    Q_OBJECT

    // Planted window code, compiled at the first of its rows.
    QList<QByteArray> m_plants;
    // Held by the test object and not by a slot, since the compiled objects are read again by each
    // later row of plantedWindowChangeIsCaught. The folder and its objects go when the test object
    // does.
    std::unique_ptr<QTemporaryDir> m_plantDir;
    // Set before the compile starts and not after it succeeds, so a compile that fails is not
    // tried again for each remaining row.
    bool m_plantsBuilt = false;
    // What compilePlants returned. Each row checks it first, so one broken plant stops the whole
    // table with the compiler's words, and text here means the objects must not be read.
    QString m_plantError;
    // Fills m_plantDir with one object for each entry of m_plants and returns the text of what
    // went wrong. It needs m_plants to be complete, which holds because Qt Test runs the _data
    // slot to its end before the first row.
    QString compilePlants();

private slots:
    void sourcesKeepTheLayers();
    void plantedIncludeIsCaught_data();
    void plantedIncludeIsCaught();
    void dataLinksNoWidgets();
    void widgetsReachedThroughALayerAreFound();
    void sourcesShowNamesAsTheyStand();
    void plantedMarkupDoorIsCaught_data();
    void plantedMarkupDoorIsCaught();
    void changesAskTheGate();
    void plantedChangeAroundTheGateIsCaught_data();
    void plantedChangeAroundTheGateIsCaught();
    void sourcesKeepTheFileRule();
    void plantedFileChangeIsCaught_data();
    void plantedFileChangeIsCaught();
    void sourcesShowStoredNamesAsTheyAre();
    void plantedRawNameIsCaught_data();
    void plantedRawNameIsCaught();
    void windowsTakeStoredNamesRawWhereListed();
    void plantedRawTakeIsCaught_data();
    void plantedRawTakeIsCaught();
    void failuresAreReturned();
    void plantedStatusPairIsCaught_data();
    void plantedStatusPairIsCaught();
    void sourcesKeepTheirNestedWaits();
    void plantedNestedWaitIsCaught_data();
    void plantedNestedWaitIsCaught();
    void loopMemberOfAHeaderIsCaught();
    void librariesLinkTheirChangesOnly();
    void plantedWindowChangeIsCaught_data();
    void plantedWindowChangeIsCaught();
    void pageCommandsHaveOneChannel();
    void plantedCurrentItemWriteIsRefused_data();
    void plantedCurrentItemWriteIsRefused();
    void plantedWayAroundTheQueueIsCaught_data();
    void plantedWayAroundTheQueueIsCaught();
};

void TestLayering::sourcesKeepTheLayers()
{
    // Both settings come from the environment, and each is checked with its own message, so a run
    // started without the build's variables fails here by name and not as a list of odd faults.
    const QString root = sourceRoot();
    const QString table = qEnvironmentVariable("MNEMORA_LAYERS");
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    QVERIFY2(!table.isEmpty(), "MNEMORA_LAYERS names no layer table");
    const QStringList faults = LayerFaults(root, table);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

namespace {

// Makes the folders above the file and then writes it whole, replacing a file already there. It
// returns false if the folder, the opening or the full length of the write fails. Callers wrap it
// in QVERIFY, so a plant that was not written stops the row and is not taken for clean code.
bool write(const QDir &root, const QString &relative, const QByteArray &text)
{
    const QString path = root.filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

void TestLayering::plantedIncludeIsCaught_data()
{
    QTest::addColumn<QString>("includer");
    QTest::addColumn<QString>("included");
    // The fault expected, or empty when the include keeps the layers.
    QTest::addColumn<QString>("fault");

    QTest::newRow("upwards, from the bottom") << "src/low/base/Clock.cpp" << "top/Window.h"
        << "src/low/base/Clock.cpp:3: includes top/Window.h (lib_top), which lib_base does not link";
    QTest::newRow("upwards, one layer") << "src/mid/Rows.h" << "top/Window.h"
        << "src/mid/Rows.h:3: includes top/Window.h (lib_top), which lib_mid does not link";
    // In the small table lib_pics and lib_sound both link lib_base and neither links the other, so
    // sharing a lower layer does not allow an include between them.
    QTest::newRow("sideways, between siblings") << "src/low/pics/Decode.cpp" << "low/sound/Play.h"
        << "src/low/pics/Decode.cpp:3: includes low/sound/Play.h (lib_sound), which lib_pics does not link";
    // The table has no entry for src/mid/tool, so the file belongs to lib_mid by the folder above
    // it. A main program placed in a layer's folder is held to that layer's links.
    QTest::newRow("a program's main, upwards") << "src/mid/tool/main.cpp" << "top/Window.h"
        << "src/mid/tool/main.cpp:3: includes top/Window.h (lib_top), which lib_mid does not link";
    QTest::newRow("downwards, directly") << "src/mid/Rows.cpp" << "low/pics/Decode.h" << "";
    // lib_top links only lib_mid by name. The include passes because links are followed onward:
    // lib_top to lib_mid, lib_mid to lib_pics and lib_sound, and those to lib_base, which holds
    // Clock.h.
    QTest::newRow("downwards, through a layer") << "src/top/Window.cpp" << "low/base/Clock.h" << "";
    QTest::newRow("within the layer") << "src/low/sound/Play.cpp" << "low/sound/Play.h" << "";
}

void TestLayering::plantedIncludeIsCaught()
{
    QFETCH(QString, includer);
    QFETCH(QString, included);
    QFETCH(QString, fault);

    // A new folder for each row, removed at the end of the row, so that a file planted by one row
    // cannot raise a fault in the next.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    // base under pics and sound, both under mid, mid under top.
    QVERIFY(write(root, QStringLiteral("layers.txt"),
                  "lib_base src/low/base\n"
                  "lib_pics src/low/pics lib_base\n"
                  "lib_sound src/low/sound lib_base\n"
                  "lib_mid src/mid lib_pics lib_sound\n"
                  "lib_top src/top lib_mid\n"));
    // These stubs are written before the includer on purpose. One row plants its include in
    // src/mid/Rows.h, which is also one of the stubs, and the later write has to replace the stub.
    // In the other order the planted include would be lost.
    for (const char *header : {"low/base/Clock.h", "low/pics/Decode.h", "low/sound/Play.h",
                               "mid/Rows.h", "top/Window.h"})
        QVERIFY(write(root, QStringLiteral("src/") + QLatin1String(header), "#pragma once\n"));
    // Another include of the file, of a header that no layer holds, is passed over.
    QVERIFY(write(root, includer,
                  "// planted\n#include <QString>\n#include \"" + included.toUtf8()
                      + "\"\n#include \"ui_Generated.h\"\n#include \"gen/Missing.h\"\n"));

    // The whole list is compared and not just searched, so a second fault, for example one for the
    // generated header or for gen/Missing.h, fails the row as surely as a wrong text does.
    const QStringList faults = LayerFaults(root.path(), root.filePath(QStringLiteral("layers.txt")));
    QCOMPARE(faults, fault.isEmpty() ? QStringList() : QStringList{fault});
}

void TestLayering::dataLinksNoWidgets()
{
    // The test goes from proof that the table can show Widgets, to proof that mnemora_data is in
    // it, to the rule itself. The last step asks for something to be absent, which an empty or
    // misread table would also satisfy, so the first two must stay ahead of it.
    const QString table = qEnvironmentVariable("MNEMORA_LAYERS");
    QVERIFY2(!table.isEmpty(), "MNEMORA_LAYERS names no layer table");
    // The table names Qt's modules: the windows' libraries reach Widgets.
    QVERIFY(ReachOf(table, QStringLiteral("mnemora_platform_forms")).contains(QStringLiteral("Qt6::Widgets")));
    // A library's reach includes the library itself, and a name the table does not have gives an
    // empty list. Looking for mnemora_data in its own reach therefore tells a renamed library from
    // one that reaches no Widgets.
    const QStringList reach = ReachOf(table, QStringLiteral("mnemora_data"));
    QVERIFY2(reach.contains(QStringLiteral("mnemora_data")), "the layer table names no mnemora_data");
    // On failure the message lists the full reach, so the link that brought Widgets in can be
    // picked out from the libraries named there.
    QVERIFY2(!reach.contains(QStringLiteral("Qt6::Widgets")),
             qPrintable(QStringLiteral("mnemora_data reaches Qt Widgets through: ") + reach.join(QLatin1Char(' '))));
}

// Tries ReachOf on a small table where the answer is known, since dataLinksNoWidgets relies on two
// of its habits: following links through other libraries, and giving an empty list for an unknown
// name.
void TestLayering::widgetsReachedThroughALayerAreFound()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    // Each line gives a library, its folder and then what it links. lib_glued does not name
    // Qt6::Widgets itself and gets it only through lib_forms, while lib_data sits on lib_base
    // alone and must stay free of it.
    QVERIFY(write(root, QStringLiteral("layers.txt"),
                  "lib_base src/base Qt6::Core\n"
                  "lib_forms src/forms lib_base Qt6::Widgets\n"
                  "lib_data src/data lib_base\n"
                  "lib_glued src/glued lib_data lib_forms\n"));
    const QString table = root.filePath(QStringLiteral("layers.txt"));
    // QCOMPARE on lists also compares the order, so Qt6::Core, lib_base, lib_data is the order
    // ReachOf has to give. The Qt module is listed next to the tree's own libraries.
    QCOMPARE(ReachOf(table, QStringLiteral("lib_data")),
             (QStringList{QStringLiteral("Qt6::Core"), QStringLiteral("lib_base"), QStringLiteral("lib_data")}));
    QVERIFY(ReachOf(table, QStringLiteral("lib_glued")).contains(QStringLiteral("Qt6::Widgets")));
    QCOMPARE(ReachOf(table, QStringLiteral("lib_missing")), QStringList());
}

void TestLayering::sourcesShowNamesAsTheyStand()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = PlainTextFaults(root);
    // Each fault is written as its own warning and the final message gives only their number,
    // which keeps a long list readable. The text is passed as an argument to the %s format, so a
    // percent sign in a fault is not read as a format.
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 places, listed above").arg(faults.size())));
}

void TestLayering::plantedMarkupDoorIsCaught_data()
{
    QTest::addColumn<QByteArray>("code");
    // The fault expected on line 3, or empty when the code shows names as they stand.
    QTest::addColumn<QString>("fault");

    // Shared by the rows for a label made with new, one made on the stack and constructors taken
    // over, which are to be reported in the same words.
    const QString label = QStringLiteral("makes a QLabel; make a PlainLabel");
    QTest::newRow("new QLabel") << QByteArray("auto *l = new QLabel(name, this);") << label;
    QTest::newRow("QLabel on the stack") << QByteArray("QLabel l(name);") << label;
    // A class that derives from QLabel has its own text and not the shared one, because the remedy
    // differs: the base class is to be changed, not the place where a label is made.
    QTest::newRow("a class built on QLabel") << QByteArray("class Tag : public QLabel {};")
                                             << QStringLiteral("builds on QLabel; build on PlainLabel");
    QTest::newRow("QLabel's constructors taken over") << QByteArray("using QLabel::QLabel;") << label;
    QTest::newRow("automatic text format") << QByteArray("m_title->setTextFormat(Qt::AutoText);")
                                           << QStringLiteral("reads a label's text as markup");
    QTest::newRow("Qt's message box") << QByteArray("QMessageBox::information(this, caption, name);")
                                      << QStringLiteral("shows Qt's message box; use PlainMessageBox");
    QTest::newRow("Qt's input box") << QByteArray("QInputDialog::getText(this, title, name);")
                                    << QStringLiteral("asks through Qt's input box with its label in automatic "
                                                      "mode; use SetPlainLabelText");
    QTest::newRow("a progress box's label") << QByteArray("progress->setLabelText(name);")
                                            << QStringLiteral("sets a box's label; use SetPlainLabelText");
    QTest::newRow("a progress box made with a label")
        << QByteArray("QProgressDialog busy(name, QString(), 0, 0, this);")
        << QStringLiteral("gives Qt's progress box its label text; use SetPlainLabelText");
    QTest::newRow("a name as tool tip") << QByteArray("view->setToolTip(FileNameOf(path));")
                                        << QStringLiteral("shows a tool tip that may hold a name; use PlainToolTip");
    QTest::newRow("a name shown as tool tip") << QByteArray("QToolTip::showText(at, text(), this);")
                                              << QStringLiteral("shows a tool tip that may hold a name; use PlainToolTip");
    // The label argument has brackets and calls of its own, as in QStringLiteral("To
    // %1").arg(host). The check must still see it as the first argument of the box, so this row
    // differs from the plain name above only in that nesting.
    QTest::newRow("a progress box made with a label, made in turn")
        << QByteArray("QProgressDialog busy(QStringLiteral(\"To %1\").arg(host), QString(), 0, 0, this);")
        << QStringLiteral("gives Qt's progress box its label text; use SetPlainLabelText");
    // This and the row for a document of ours differ only in the second argument of fromHtml. With
    // the notes alone it is a fault, and with &resources given as well it passes.
    QTest::newRow("rich text read on its own") << QByteArray("const QString plain = QTextDocumentFragment::fromHtml(notes).toPlainText();")
                                               << QStringLiteral("reads rich text that loads what it names; use OwnRichText::plainText");
    // The box gets only its parent and no label text, so there is nothing that could be read as
    // markup. It stands against the two rows where a label is handed to the constructor.
    QTest::newRow("a progress box made bare") << QByteArray("auto progress = std::make_unique<QProgressDialog>(this);") << "";
    QTest::newRow("rich text read with a document of ours")
        << QByteArray("const QString plain = QTextDocumentFragment::fromHtml(notes, &resources).toPlainText();") << "";
    QTest::newRow("PlainLabel") << QByteArray("auto *l = new PlainLabel(name, this);") << "";
    QTest::newRow("a label looked up") << QByteArray("auto *l = form->findChild<QLabel *>(QStringLiteral(\"x\"));") << "";
    QTest::newRow("plain text format") << QByteArray("m_title->setTextFormat(Qt::PlainText);") << "";
    // A fixed text in the source cannot hold a stored name, so setToolTip passes with a literal
    // and is a fault with FileNameOf(path) unless PlainToolTip is around it.
    QTest::newRow("a literal tool tip") << QByteArray("button->setToolTip(QStringLiteral(\"Help\"));") << "";
    QTest::newRow("a name through PlainToolTip") << QByteArray("view->setToolTip(PlainToolTip(FileNameOf(path)));") << "";
    // The text comes from another widget's tool tip, whose own setting is held to the same rule,
    // so copying it onward is allowed without PlainToolTip.
    QTest::newRow("a tool tip copied") << QByteArray("to->setToolTip(from->toolTip());") << "";
    // With the row after it, this keeps the search to code: the same words, new QLabel(name), are
    // a fault as a statement and nothing in a comment or a string literal.
    QTest::newRow("a QLabel in a comment") << QByteArray("// never: new QLabel(name)") << "";
    QTest::newRow("a QLabel in a text") << QByteArray("qDebug() << \"new QLabel(name)\";") << "";
}

void TestLayering::plantedMarkupDoorIsCaught()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, fault);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, QStringLiteral("src/top/Window.cpp"), "// planted\n#include <QLabel>\n" + code + "\n"));
    // The helpers' own file meets Qt's classes directly.
    QVERIFY(write(root, QStringLiteral("src/platform/forms/PlainText.cpp"), "auto *l = new QLabel(text, parent);\n"));

    // Both planted files are read in each row. PlainText.cpp holds a bare new QLabel, so an exact
    // match also shows that this one path is let through: a fault from it would make the list one
    // too long, even in the rows that expect none.
    const QStringList faults = PlainTextFaults(root.path());
    QCOMPARE(faults, fault.isEmpty() ? QStringList() : QStringList{QStringLiteral("src/top/Window.cpp:3: ") + fault});
}

void TestLayering::changesAskTheGate()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = GateFaults(root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayering::plantedChangeAroundTheGateIsCaught_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("caught");

    // The rows themselves are the engine's to guard (a planted write fails when it runs, as the
    // change doors' tests show); what is planted here is what text alone can see.
    QTest::newRow("the engine's check taken off a connection")
        << "src/viewer/Planted.cpp" << QByteArray("sqlite3_set_authorizer(PhotoDb().handle(), nullptr, nullptr);") << true;
    QTest::newRow("a scope of the permit opened by a window")
        << "src/organise/Planted.cpp" << QByteArray("struct Mine : RowPermitScope {};") << true;
    QTest::newRow("another work's permit taken by a window")
        << "src/tree/Planted.cpp" << QByteArray("const ChangePermit p = PermitForOwnWork(GateWork::Export);") << true;
    // The scope name, the colons and the work's name are split by a space and a line break, which
    // C++ allows. A search for the exact text GateWork::SchemaUpgrade would miss it, so the check
    // has to look past blanks and line ends.
    QTest::newRow("a work's permit spelled apart")
        << "src/data/RenameMove.cpp" << QByteArray("PermitForOwnWork(GateWork ::\n SchemaUpgrade);") << true;
    // No work is named here, only a number turned into one, so the check cannot compare the name
    // with the file and has to catch the cast itself.
    QTest::newRow("a work's permit made by a cast")
        << "src/data/RenameMove.cpp" << QByteArray("PermitForOwnWork(static_cast<GateWork>(5));") << true;
    // After using enum, the call says Export without GateWork in front. The fault must be found
    // although the qualified name appears nowhere in the planted code.
    QTest::newRow("the works' names brought in")
        << "src/data/FolderRows.cpp" << QByteArray("using enum GateWork;\nPermitForOwnWork(Export);") << true;
    // The code is the same as in the row for src/tree/Planted.cpp, which is caught. Only the file
    // differs, which shows that a work's permit belongs to the file that does the work.
    QTest::newRow("the export's own permit") << "src/data/Export.cpp"
                                             << QByteArray("const ChangePermit p = PermitForOwnWork(GateWork::Export);")
                                             << false;
    QTest::newRow("a step that asks")
        << "src/data/RenameMove.cpp" << QByteArray("const ChangePermit p = checkGate(OpenForChange(a, s));") << false;
    // Paired with the row that calls IsKeptPrivate. Both pass a result to setPrivateFile, and the
    // fault lies in deciding it with IsProtected on the spot, so the check looks at what the
    // argument calls and not at setPrivateFile alone.
    QTest::newRow("a window's own rule for what is kept private")
        << "src/viewer/Planted.cpp" << QByteArray("image->setPrivateFile(IsProtected(item.AlbumID, item.SubjectID));") << true;
    QTest::newRow("the one rule asked") << "src/viewer/Planted.cpp"
                                        << QByteArray("image->setPrivateFile(IsKeptPrivate(a, s, folder, name));") << false;
    QTest::newRow("a read") << "src/tree/Planted.cpp"
                            << QByteArray("db.openQuery(QStringLiteral(\"SELECT * FROM Photo WHERE AlbumID = ?\"));") << false;
}

void TestLayering::plantedChangeAroundTheGateIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(bool, caught);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QDir root(tree.path());
    QVERIFY(write(root, file, QByteArray("// planted\n") + code + '\n'));
    const QStringList faults = GateFaults(tree.path());
    // The two sides must differ: a planted fault needs caught true and a list that is not empty,
    // and permitted code needs caught false and an empty list. The list is printed on failure,
    // which helps when permitted code was reported.
    QVERIFY2(faults.isEmpty() != caught, qPrintable(faults.join(QLatin1Char('\n'))));
    // Only the file at the start of the first fault is checked, with its colon, and not the line.
    // Two of the plants span two lines, and which of them gets reported is left open.
    if (caught)
        QVERIFY2(faults.first().startsWith(file + QLatin1Char(':')), qPrintable(faults.first()));
}

void TestLayering::sourcesKeepTheFileRule()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = FileRuleFaults(root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayering::plantedFileChangeIsCaught_data()
{
    // The file is a column here because the same statement can be right in one file and wrong in
    // another: an UPDATE of PathID is a fault in Steps.cpp and passes in RowsWithFilesMore.cpp.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("fault"); // after "<file>:3: ", or empty when the code keeps the rule
    const QString outside = QStringLiteral(" outside the rule for rows and files (RowsWithFiles)");
    const QString window = QStringLiteral("src/viewer/Page.cpp");
    QTest::newRow("a row repointed") << QStringLiteral("src/data/Steps.cpp")
                                     << QByteArray("db.execute(QStringLiteral(\"UPDATE Photo SET PathID = ? WHERE PhotoID = ?\"));")
                                     << QStringLiteral("repoints a row's file") + outside;
    // There is no SQL to search for in this row. The column's name given to setField is the sign,
    // so a repoint through a cursor is held to the same rule as one through a statement.
    QTest::newRow("a row's name changed by a cursor") << QStringLiteral("src/data/Steps.cpp")
                                                      << QByteArray("cursor->setField(QStringLiteral(\"PicName\"), name);")
                                                      << QStringLiteral("repoints a row's file") + outside;
    // The counterpart of the first row: the same table and the same kind of statement, but SeqNo
    // says nothing about where the file is. The columns decide, here PathID and PicName, and not
    // the fact that Photo is updated.
    QTest::newRow("a row's other column") << QStringLiteral("src/data/Steps.cpp")
                                          << QByteArray("db.execute(QStringLiteral(\"UPDATE Photo SET SeqNo = ?\"));") << "";
    // The statement begins with a small u and has set in small letters as well. SQL keywords have
    // no case, so the search must not depend on it.
    QTest::newRow("a row repointed from a window") << window
                                                   << QByteArray("PhotoDb().execute(QStringLiteral(\"update Photo set PicName = ?\"));")
                                                   << QStringLiteral("repoints a row's file") + outside;
    // The file is not RowsWithFiles itself but one whose name begins with it, so the rule may be
    // spread over several files as long as they keep that beginning.
    QTest::newRow("a repoint in the rule") << QStringLiteral("src/data/RowsWithFilesMore.cpp")
                                           << QByteArray("db.execute(QStringLiteral(\"UPDATE Photo SET PathID = ?\"));") << "";
    QTest::newRow("in a comment") << window << QByteArray("// never: UPDATE Photo SET PicName = ?") << "";
}

void TestLayering::plantedFileChangeIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QString, fault);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, file, "// planted\n#include <QFile>\n" + code + "\n"));
    const QStringList faults = FileRuleFaults(root.path());
    QCOMPARE(faults, fault.isEmpty() ? QStringList() : QStringList{file + QStringLiteral(":3: ") + fault});
}

void TestLayering::sourcesShowStoredNamesAsTheyAre()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = NamesShownFaults(root);
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 places, listed above").arg(faults.size())));
}

void TestLayering::plantedRawNameIsCaught_data()
{
    QTest::addColumn<QByteArray>("code");
    // The fault expected on line 3, or empty when the code shows the names as they are.
    QTest::addColumn<QString>("fault");

    // The fault names the last part of the expression, CurAlbumName, and not AlbumView in front of
    // it.
    QTest::newRow("a label") << QByteArray("m_lblAlbum->setText(AlbumView.CurAlbumName);")
                             << QStringLiteral("setText shows CurAlbumName without ShownName");
    // The name appears only inside the string given to field(), yet it counts, since the value
    // read is that column's. The last row has a literal too, but shows the literal itself, and
    // passes.
    QTest::newRow("a row's field") << QByteArray("m_lblFile->setText(rs->field(QStringLiteral(\"PicName\")).toString());")
                                   << QStringLiteral("setText shows PicName without ShownName");
    // PlainTitle around the text does not stand in for ShownName. The name is reported although
    // the argument is already wrapped in a call.
    QTest::newRow("a title") << QByteArray("setWindowTitle(PlainTitle(QStringLiteral(\"Send \") + CurPicPath));")
                             << QStringLiteral("setWindowTitle shows CurPicPath without ShownName");
    QTest::newRow("one of two names") << QByteArray("box->setText(ShownName(item.AlbumName) + sep + item.SubjectName);")
                                      << QStringLiteral("setText shows SubjectName without ShownName");
    // The name reaches print through a variable, so the check must go back to where text was made.
    // Two raw names are in that line, albumName and subjectName, but one fault is expected and it
    // names the first.
    QTest::newRow("a printed line made before")
        << QByteArray("const QString text = albumName + QStringLiteral(\" - \") + subjectName; printer.print(text);")
        << QStringLiteral("print shows albumName without ShownName");
    // Here the variable starts out harmless and gets its name from a later +=. Looking only at the
    // line's first value would miss TargetAlbum.
    QTest::newRow("a line added to before")
        << QByteArray("QString line = QStringLiteral(\"In \"); line += TargetAlbum; painter.drawText(at, line);")
        << QStringLiteral("drawText shows TargetAlbum without ShownName");
    QTest::newRow("names shown") << QByteArray("box->setText(ShownName(item.AlbumName) + sep + ShownName(item.SubjectName));") << "";
    // PageTitleText counts as a way to show names, as ShownName does, so the raw fields handed to
    // it are no fault.
    QTest::newRow("a title line") << QByteArray("m_title->setText(PageTitleText(row.AlbumName, row.SubjectName));") << "";
    QTest::newRow("a printed line made of shown names")
        << QByteArray("const QString text = ShownName(albumName) + QStringLiteral(\" - \") + ShownName(subjectName); printer.print(text);")
        << "";
    // TargetAlbum decides which of two fixed texts is shown but is not shown itself. A name that
    // is only asked something, as with isEmpty(), is left alone.
    QTest::newRow("only tested") << QByteArray("m_label->setText(TargetAlbum.isEmpty() ? QStringLiteral(\"a\") : QStringLiteral(\"b\"));")
                                 << "";
    QTest::newRow("a name in a text") << QByteArray("m_label->setText(QStringLiteral(\"AlbumName\"));") << "";
}

void TestLayering::plantedRawNameIsCaught()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, fault);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, QStringLiteral("src/top/Window.cpp"), "// planted\n#include <QLabel>\n" + code + "\n"));
    const QStringList faults = NamesShownFaults(root.path());
    QCOMPARE(faults, fault.isEmpty() ? QStringList() : QStringList{QStringLiteral("src/top/Window.cpp:3: ") + fault});
}

void TestLayering::windowsTakeStoredNamesRawWhereListed()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = RawNameFaults(root);
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 places, listed above").arg(faults.size())));
}

void TestLayering::plantedRawTakeIsCaught_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    // The line of the fault expected, 0 when the code passes.
    QTest::addColumn<int>("line");

    QTest::newRow("a window not listed") << QStringLiteral("src/viewer/NewWindow.cpp")
                                         << QByteArray("m_label->setText(item.AlbumName.raw());") << 3;
    // Blanks around the arrow and inside the brackets do not change the call, so it must be found
    // as surely as the plain .raw() in the row above.
    QTest::newRow("through a pointer") << QStringLiteral("src/contacts/NewWindow.cpp")
                                       << QByteArray("m_label->setText(found->PicName -> raw ( ));") << 3;
    QTest::newRow("one more in a listed window") << QStringLiteral("src/viewer/frmPhoto_popup.cpp")
                                                 << QByteArray("a(x.raw());\nm_label->setText(item.PicName.raw());") << 4;
    // The rule is for windows: a file of src/data may take the characters to write them into a
    // row, with no entry in the table.
    QTest::newRow("the data layer") << QStringLiteral("src/data/NewRows.cpp")
                                    << QByteArray("db.execute(sql, {item.AlbumName.raw()});") << 0;
    QTest::newRow("the display rule") << QStringLiteral("src/viewer/NewWindow.cpp")
                                      << QByteArray("m_label->setText(ShownName(item.AlbumName));") << 0;
    QTest::newRow("a word in a text") << QStringLiteral("src/viewer/NewWindow.cpp")
                                      << QByteArray("m_label->setText(QStringLiteral(\".raw()\")); // .raw()") << 0;
}

void TestLayering::plantedRawTakeIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(int, line);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, file, "// planted\n#include <QLabel>\n" + code + "\n"));
    const QStringList faults = RawNameFaults(root.path());
    // The line number is filled in before the file's path is joined on, because the call to arg
    // binds tighter than the plus. A line of 0 cannot be a real place, so it marks the rows that
    // expect no fault.
    QCOMPARE(faults, line == 0 ? QStringList()
                               : QStringList{file + QStringLiteral(":%1: takes a stored name's characters (raw()) where no "
                                                                   "listed reason allows it").arg(line)});
}

void TestLayering::sourcesKeepTheirNestedWaits()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = NestedWaitFaults(root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Unlike most tables here, this one holds the complete fault with its path. A fault about a listed
// file gives a count and has no line number, so a common beginning could not be added by the test.
void TestLayering::plantedNestedWaitIsCaught_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("fault"); // the whole fault, or empty when the code keeps the rule
    const QString window = QStringLiteral("src/viewer/Planted.cpp");
    const QString loop = QStringLiteral(": runs an event loop inside a call; wait by a signal or a form timer's step, or "
                                        "name the file and the end of its wait in the table");
    const QString turns = QStringLiteral(": runs the waiting events inside a call (processEvents); wait by a signal or "
                                         "a form timer's step, or name the file in the table");
    QTest::newRow("a loop of its own") << window << QByteArray("QEventLoop loop;\nloop.exec();")
                                       << window + QStringLiteral(":3") + loop;
    QTest::newRow("a loop made on the heap")
        << window << QByteArray("auto *wait = new QEventLoop(this);\nQEventLoop *held = wait;\nheld->exec(QEventLoop::ExcludeUserInputEvents);")
        << window + QStringLiteral(":4") + loop;
    QTest::newRow("a loop with no name") << window << QByteArray("QEventLoop().exec();")
                                         << window + QStringLiteral(":2") + loop;
    QTest::newRow("a turn of events") << window << QByteArray("label->setText(text);\nQCoreApplication::processEvents();")
                                      << window + QStringLiteral(":3") + turns;
    QTest::newRow("a turn through qApp") << window << QByteArray("qApp->processEvents(QEventLoop::AllEvents, 50);")
                                         << window + QStringLiteral(":2") + turns;
    QTest::newRow("the posted events delivered")
        << window << QByteArray("worker.wait();\nQCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);")
        << window + QStringLiteral(":3: delivers posted events inside a call (sendPostedEvents); let them come at the "
                                   "next turn of the event loop, or name the file in the table");
    // No processEvents is written here. A modal QProgressDialog runs it inside setValue, so
    // setting the modality is what gets reported, in the words used for a turn of events. The
    // modeless box in the next row passes.
    QTest::newRow("a window-modal progress box")
        << window << QByteArray("QProgressDialog progress(this);\nprogress.setWindowModality(Qt::WindowModal);")
        << window + QStringLiteral(":3") + turns;
    QTest::newRow("a progress box left modeless") << window << QByteArray("QProgressDialog progress(this);\nprogress.show();")
                                                  << QString();
    // This row and the next also end in exec(). They pass because the receiver is a QDialog or the
    // application and not a QEventLoop, so the kind of object decides and not the word exec.
    QTest::newRow("a dialog's modal run") << window << QByteArray("QDialog box;\nbox.exec();") << QString();
    QTest::newRow("the program's loop") << window << QByteArray("QApplication app(argc, argv);\nreturn app.exec();")
                                        << QString();
    QTest::newRow("said in a comment and a text")
        << window << QByteArray("// loop.exec() and processEvents() were here\nlog(QStringLiteral(\"processEvents()\"));")
        << QString();
    // The table allows this file two calls and the plant has three. The file is reported once as a
    // whole, since none of the three lines is the wrong one by itself.
    QTest::newRow("a listed file with one more")
        << QStringLiteral("src/tree/frmSelect.cpp")
        << QByteArray("QCoreApplication::processEvents();\nQCoreApplication::processEvents();\nQCoreApplication::processEvents();")
        << QStringLiteral("src/tree/frmSelect.cpp: calls processEvents 3 time(s), the table allows 2 (one turn of what "
                          "waits, no wait)");
    // Too few is a fault as well as too many: the table allows one loop and the file runs none.
    // Whoever removes a wait has to lower its entry too, or the spare allowance would let a new
    // one in unseen.
    QTest::newRow("a listed file with one fewer")
        << QStringLiteral("src/platform/forms/FormTimer.cpp") << QByteArray("timer.start();")
        << QStringLiteral("src/platform/forms/FormTimer.cpp: runs 0 event loop(s) inside a call, the table allows 1 "
                          "(WaitKeepingWindow: its caller's limit (a write's wait for the album check: "
                          "verdictWaitLimitMs))");
}

void TestLayering::plantedNestedWaitIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QString, fault);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The small tree holds only the planted file, yet the passing rows expect an empty list. A
    // listed file that is not in the tree must therefore raise nothing, while one that is there is
    // counted.
    QVERIFY(write(QDir(tmp.path()), file, "// planted\n" + code + "\n"));
    QCOMPARE(NestedWaitFaults(tmp.path()), fault.isEmpty() ? QStringList() : QStringList{fault});
}

void TestLayering::loopMemberOfAHeaderIsCaught()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, QStringLiteral("src/viewer/Waiter.h"), "class Waiter\n{\n    QEventLoop *m_wait = nullptr;\n};\n"));
    QVERIFY(write(root, QStringLiteral("src/viewer/Waiter.cpp"), "// planted\nvoid Waiter::run()\n{\n    m_wait->exec();\n}\n"));
    QCOMPARE(NestedWaitFaults(tmp.path()),
             QStringList{QStringLiteral("src/viewer/Waiter.cpp:4: runs an event loop inside a call; wait by a signal or a "
                                        "form timer's step, or name the file and the end of its wait in the table")});
}

void TestLayering::pageCommandsHaveOneChannel()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = PageCommandFaults(root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayering::plantedWayAroundTheQueueIsCaught_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("fault"); // after "<file>:3: ", or empty when the code keeps the channel
    // The %1 takes the name that holds the command, so each row states which one the check must
    // have picked out.
    const QString beside = QStringLiteral("keeps a page command beside the page model's queue (%1)");
    const QString timer = QStringLiteral("reaches the page's command timer outside its poster (PostViewerCommand)");
    const QString window = QStringLiteral("src/organise/Dialog.cpp");
    const QString taking = QStringLiteral("src/viewer/PageCommands.cpp");

    QTest::newRow("the old global set") << window << QByteArray("CmdCode = VcRedisplayCell;") << beside.arg("CmdCode");
    QTest::newRow("the old global read") << QStringLiteral("src/viewer/frmPhoto_paging.cpp")
                                         << QByteArray("if (CmdCode != VcApplyOutline) open();") << beside.arg("CmdCode");
    // Any variable that is given a page command is caught, whatever it is called. What gives it
    // away is the assigned value VcRebuildOutline and not a list of known names.
    QTest::newRow("a window's own copy") << window << QByteArray("m_lastCommand = VcRebuildOutline;")
                                         << beside.arg("m_lastCommand");
    // The target is reported with its whole path, AlbumView.Pos.Pending, and the value is found
    // although it is written with ViewerCommand in front.
    QTest::newRow("a field of the view") << window << QByteArray("AlbumView.Pos.Pending = ViewerCommand::VcReselect;")
                                         << beside.arg("AlbumView.Pos.Pending");
    QTest::newRow("queued without the poster") << window << QByteArray("PageModel().post(VcRedisplayCell);")
                                               << QStringLiteral("queues a page command without its poster (PostViewerCommand)");
    // Starting the timer is the fault. The row that calls setEnabled(false) on the same timer
    // passes, so stopping it at the exit remains allowed from outside the poster.
    QTest::newRow("the command timer started by its job")
        << QStringLiteral("src/tree/Popup.cpp")
        << QByteArray("AlbumPage()->pageTimer(PhotoPage::Timer::Commands)->setEnabled(true);") << timer;
    QTest::newRow("the command timer started at the exit")
        << QStringLiteral("src/shell/frmMain_exit.cpp")
        << QByteArray("page->pageTimer(PhotoPage::Timer::Commands)->tickSoon();") << timer;
    // Neither the page's accessor nor the member is used here; the timer is looked up by its text,
    // Timer4. The check must know that name too, or this lookup would be a third way to the same
    // timer.
    QTest::newRow("the command timer found by name")
        << QStringLiteral("src/shell/Menus.cpp")
        << QByteArray("Control<FormTimer>(PhotoForm, QStringLiteral(\"Timer4\"))->setEnabled(true);") << timer;
    // Even a file of the page itself may not start the timer. The same statement passes in
    // PageCommands.cpp, in the row where takeNext has just taken a command and sets the timer
    // again for the next one.
    QTest::newRow("the page's own timer started aside")
        << QStringLiteral("src/viewer/frmPhoto_keys.cpp") << QByteArray("m_timer4->setEnabled(true);") << timer;
    QTest::newRow("a post") << window << QByteArray("PostViewerCommand(VcRebuildOutline, PhotoForm);") << "";
    // A local value is given a command and would look like a copy kept aside, but it is passed to
    // PostViewerCommand straight after. This must pass, or a choice between two commands could not
    // be written in front of the post.
    QTest::newRow("a code chosen, then posted")
        << window << QByteArray("const qint16 code = shown ? VcRebuildOutline : VcReselect; PostViewerCommand(code);") << "";
    // Comparing is not keeping: no value is stored here. The earlier row that reads CmdCode is
    // also a comparison, but it is caught for that name and not for the command it is compared
    // with.
    QTest::newRow("a code compared") << window << QByteArray("if (code == VcApplyOutline || code >= VcEnlarge) return;") << "";
    QTest::newRow("the taking, its timer again for the next")
        << taking
        << QByteArray("void PageCommands::takeNext() { const TakenCommand taken(*this, PageModel().takeCommand()); "
                      "run(taken); m_timer4->setEnabled(true); }")
        << "";
    QTest::newRow("the command timer stopped at the exit")
        << QStringLiteral("src/shell/frmMain_exit.cpp")
        << QByteArray("page->pageTimer(PhotoPage::Timer::Commands)->setEnabled(false);") << "";
    QTest::newRow("the page's own timer made")
        << QStringLiteral("src/viewer/frmPhoto.cpp")
        << QByteArray("m_timer4 = new FormTimer(this, QStringLiteral(\"Timer4\"), 50, false);") << "";
    QTest::newRow("in a comment") << window << QByteArray("// never: CmdCode = VcReselect;") << "";
}

void TestLayering::plantedWayAroundTheQueueIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(QString, fault);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QDir root(tmp.path());
    QVERIFY(write(root, file, "// planted\n#include <QWidget>\n" + code + "\n"));
    const QStringList faults = PageCommandFaults(root.path());
    QCOMPARE(faults, fault.isEmpty() ? QStringList() : QStringList{file + QStringLiteral(":3: ") + fault});
}

namespace {

// "name path" a line: the built libraries (MNEMORA_LIBRARIES, written by CMake).
QHash<QString, QString> builtLibraries()
{
    // Comes back empty if the list cannot be opened, which also covers an unset variable, and the
    // caller takes empty as a failure.
    QHash<QString, QString> libraries;
    QFile list(qEnvironmentVariable("MNEMORA_LIBRARIES"));
    if (!list.open(QIODevice::ReadOnly))
        return libraries;
    // A line counts only if it splits into exactly two parts at a space, so the blank end of the
    // file is passed over. It also means that a library's path must not contain a space; otherwise
    // its line is left out and the caller reports that library as not built.
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            libraries.insert(QString::fromUtf8(parts.at(0)), QString::fromUtf8(parts.at(1)));
    }
    return libraries;
}

// CMake's choice of nm is used when the variable is set, and the plain command name when it is
// not.
QString nmProgram()
{
    const QString nm = qEnvironmentVariable("MNEMORA_NM");
    return nm.isEmpty() ? QStringLiteral("nm") : nm;
}

} // namespace

void TestLayering::librariesLinkTheirChangesOnly()
{
    const QHash<QString, QString> libraries = builtLibraries();
    QVERIFY2(!libraries.isEmpty(), "MNEMORA_LIBRARIES names no built libraries");
    QList<LinkedCall> calls;
    // Each checked library must be found in the built list and read without error before its calls
    // are judged. Leaving one out quietly would look the same as a library that makes no forbidden
    // call.
    for (const QString &library : CheckedLibraries()) {
        QVERIFY2(libraries.contains(library), qPrintable(library + QStringLiteral(" is not among the built libraries")));
        QString error;
        const QList<LinkedCall> found = UndefinedCalls(nmProgram(), library, libraries.value(library), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        calls += found;
    }
    // The symbols are read as they are written: the album page's save over a file is seen.
    bool seen = false;
    // A known call is looked for before the faults are counted: a write from PageCommands.cpp.o.
    // If the symbols were read wrongly, LinkFaults would have nothing to object to and the test
    // would pass. Moving the page's save to another source file means changing the object name
    // here.
    for (const LinkedCall &call : std::as_const(calls))
        seen = seen || (call.object == QLatin1String("PageCommands.cpp.o") && ChangeKindOf(call.symbol) == QLatin1String("write"));
    QVERIFY2(seen, "the check does not see the page's save over a file");
    // The second argument is true for the calls of the whole set of libraries, and false in
    // plantedWindowChangeIsCaught, where one object stands alone.
    const QStringList faults = LinkFaults(calls, true);
    for (const QString &fault : faults)
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 calls, listed above").arg(faults.size())));
}

void TestLayering::plantedWindowChangeIsCaught_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("kind"); // the change the check must see, or empty for a read
    // Every plant is compiled at the first row, a few at a time (Planted<n>.cpp.o).
    m_plants.clear();
    // Adds the row and the code together, so the place of a code in m_plants is also the number in
    // its object's name. The rows find their object by the code itself, so no two plants may have
    // the same text.
    const auto plant = [this](const char *name, const QByteArray &code, const char *kind) {
        QTest::newRow(name) << code << QString::fromLatin1(kind);
        m_plants << code;
    };

    // std::filesystem, C and POSIX.
    plant("std::filesystem::rename", QByteArray("std::filesystem::rename(a.toStdString(), b.toStdString());"), "rename");
    plant("std::filesystem::remove", QByteArray("namespace fs = std::filesystem; fs::remove(fs::path(a.toStdString()));"), "remove");
    plant("std::filesystem::remove_all", QByteArray("std::error_code e; std::filesystem::remove_all(a.toStdString(), e);"), "remove");
    plant("std::filesystem::copy_file over", QByteArray("std::filesystem::copy_file(a.toStdString(), b.toStdString(), std::filesystem::copy_options::overwrite_existing);"), "write");
    plant("std::rename", QByteArray("std::rename(qPrintable(a), qPrintable(b));"), "rename");
    plant("std::remove", QByteArray("std::remove(QFile::encodeName(a).constData());"), "remove");
    // Written without std:: in front, so a text search for std::rename would miss it. The compiler
    // settles which function is meant, and the object's symbol is there to be read either way.
    plant("rename unqualified", QByteArray("using namespace std; rename(qPrintable(a), qPrintable(b));"), "rename");
    plant("unlink", QByteArray("unlink(QFile::encodeName(a).constData());"), "remove");
    // The function is never called by its name, only through move. Taking its address still leaves
    // renameat among the symbols the object needs, which is what the check reads.
    plant("renameat through a pointer", QByteArray("auto *move = &::renameat; move(AT_FDCWD, qPrintable(a), AT_FDCWD, qPrintable(b));"), "rename");
    plant("truncate", QByteArray("::truncate(qPrintable(a), 0);"), "write");
    plant("fopen for writing", QByteArray("FILE *f = std::fopen(qPrintable(a), \"w\"); if (f) std::fclose(f);"), "open");
    plant("open with O_TRUNC", QByteArray("const int fd = ::open(qPrintable(a), O_WRONLY | O_TRUNC); if (fd >= 0) ::close(fd);"), "open");
    plant("an ofstream", QByteArray("std::ofstream out(a.toStdString()); out << \"x\";"), "write");
    // The kind is write although the number asks for an unlink. The number is only an argument,
    // and what the object shows is a call of syscall, so the check cannot tell one system call
    // from another.
    plant("a system call by number", QByteArray("::syscall(SYS_unlink, qPrintable(a));"), "write");
    // Qt.
    plant("QFile::remove", QByteArray("QFile::remove(a);"), "remove");
    plant("QFile(path).rename", QByteArray("QFile(a).rename(b);"), "rename");
    plant("QFile::moveToTrash", QByteArray("QFile::moveToTrash(a);"), "remove");
    plant("QFile::copy", QByteArray("QFile::copy(a, b);"), "write");
    plant("QDir(folder).remove(name)", QByteArray("QDir(a).remove(b);"), "remove");
    plant("QDir::rename", QByteArray("QDir d; d.rename(a, b);"), "rename");
    plant("QDir::removeRecursively", QByteArray("QDir(a).removeRecursively();"), "remove");
    plant("a QFile opened WriteOnly|Truncate", QByteArray("QFile f(a); f.open(QIODevice::WriteOnly | QIODevice::Truncate); f.write(\"x\");"), "open");
    // The opening goes through a QIODevice pointer and is a virtual call, which need not name
    // QFile::open in the object. Making the QFile does leave a symbol, so the use of the class is
    // enough to be reported as open.
    plant("a QFile opened through QIODevice", QByteArray("QIODevice *d = new QFile(a); d->open(QIODevice::WriteOnly); delete d;"), "open");
    plant("a QFile resized", QByteArray("QFile f; f.setFileName(a); f.resize(0);"), "open");
    plant("QSaveFile", QByteArray("QSaveFile f(a); if (f.open(QIODevice::WriteOnly)) f.commit();"), "write");
    plant("QImage::save", QByteArray("QImage(4, 4, QImage::Format_RGB32).save(a);"), "write");
    plant("QPixmap::save", QByteArray("QPixmap p; p.save(a, \"PNG\");"), "write");
    plant("QImageWriter", QByteArray("QImageWriter w(a); w.write(QImage());"), "write");
    // More than one kind of change may be found in such an object, as the temporary file is opened
    // as well as renamed. The row asks only that rename is among them.
    plant("a temporary file renamed over", QByteArray("QTemporaryFile t; t.open(); t.rename(a);"), "rename");
    // The platform's own file routines, called from a window.
    plant("SafeWrite::writeWhole", QByteArray("SafeWrite::writeWhole(a, QByteArray(\"x\"));"), "write");
    // Expected as rename although the code calls unlink. The object links to systemRenameCalls,
    // and unlink is reached through what that returns, so only the first has a symbol to judge by.
    plant("the raw rename calls", QByteArray("SafeWrite::systemRenameCalls().unlink(qPrintable(a));"), "rename");
    plant("Trash::moveToTrash", QByteArray("QString why; Trash::moveToTrash(a, why);"), "remove");
    // Rows, however the statement is made.
    plant("UPDATE Photo through execute", QByteArray("PhotoDb().execute(QStringLiteral(\"UPDATE Photo SET PicName = ? WHERE PhotoID = 1\"), {a});"), "rows");
    // The table's name is known only when the program runs. The row is caught because a window
    // calls execute at all, not because of what the statement says, and the rows with a joined
    // text and a bare variable rest on the same ground.
    plant("the table through .arg", QByteArray("PhotoDb().execute(QStringLiteral(\"DELETE FROM %1 WHERE AlbumID = 3\").arg(a));"), "rows");
    plant("the statement joined", QByteArray("const QString t = QStringLiteral(\"Pho\") + QStringLiteral(\"to\"); PhotoDb().execute(QLatin1String(\"insert into \") + t + QLatin1String(\" DEFAULT VALUES\"));"), "rows");
    plant("through a pointer to the database", QByteArray("Database *db = &PhotoDb(); db->execute(a);"), "rows");
    plant("a cursor edited", QByteArray("RecordsetPtr rs = PhotoDb().openTable(QStringLiteral(\"Photo\")); rs->edit(); rs->setField(QStringLiteral(\"PicName\"), b); rs->update();"), "rows");
    plant("a cursor's row deleted", QByteArray("auto rs = PhotoDb().openTable(a); rs->deleteRow();"), "rows");
    plant("the engine itself", QByteArray("sqlite3_exec(PhotoDb().handle(), qPrintable(a), nullptr, nullptr, nullptr);"), "rows");
    plant("the statement routine", QByteArray("qint16 n = 0; QString m; ExecuteSQL(n, a, m);"), "rows");
    // Reads pass.
    plant("a file looked at", QByteArray("if (QFileInfo::exists(a) && QFileInfo(a).size() > 0) qDebug() << QDir(b).entryList();"), "");
    // openQuery and scalar go through the same PhotoDb() as execute, so reaching the database is
    // no fault by itself. The functions that write are told apart from those that read.
    plant("a SELECT through PhotoDb()", QByteArray("RecordsetPtr rs = PhotoDb().openQuery(QStringLiteral(\"SELECT PicName FROM Photo WHERE PhotoID = ?\"), {a}); qDebug() << PhotoDb().scalar(QStringLiteral(\"SELECT count(*) FROM Photo\")) << rs->eof();"), "");
    plant("a cursor read", QByteArray("auto rs = PhotoDb().openTable(QStringLiteral(\"Photo\")); rs->setIndex(QStringLiteral(\"PrimaryKey\")); rs->seek(SeekOp::Eq, {a}); qDebug() << rs->field(0);"), "");
    plant("a picture read", QByteArray("QImageReader r(a); qDebug() << r.read().size() << QImage(b).isNull();"), "");
}

void TestLayering::plantedWindowChangeIsCaught()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, kind);

    // The compile waits for the first row that runs, since it is slow and serves the whole table.
    // Later rows find the flag set and go straight to their object.
    if (!m_plantsBuilt) {
        m_plantsBuilt = true;
        m_plantError = compilePlants();
    }
    QVERIFY2(m_plantError.isEmpty(), qPrintable(m_plantError));
    // Gives the number of the row's object, for example 0 for the first plant and so
    // Planted0.cpp.o. A code that was not added through the plant routine is not found and fails
    // here.
    const qsizetype index = m_plants.indexOf(code);
    QVERIFY(index >= 0);
    const QString object = QStringLiteral("Planted%1.cpp.o").arg(index);

    QString error;
    // The object is read as if it were part of mnemora_viewer, so that the rules for a window
    // library are applied to it. The folder exists by now, because an error from compilePlants has
    // already ended the row.
    const QList<LinkedCall> calls =
        UndefinedCalls(nmProgram(), QStringLiteral("mnemora_viewer"), m_plantDir->filePath(object), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList faults = LinkFaults(calls, false);
    // A read must give no fault at all. This also shows that what surrounds each plant, the
    // included headers and the function around the code, adds nothing that the check objects to.
    if (kind.isEmpty()) {
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY2(!faults.isEmpty(), "the planted change went unseen");
    // One fault of the right kind is enough, as a plant may cause several. For the first row some
    // fault must begin with "mnemora_viewer/Planted0.cpp.o: rename ", and the blank at the end
    // makes the kind match as a whole word.
    bool named = false;
    for (const QString &fault : faults)
        named = named || fault.startsWith(QStringLiteral("mnemora_viewer/") + object + QStringLiteral(": ") + kind + QLatin1Char(' '));
    QVERIFY2(named, qPrintable(faults.join(QLatin1Char('\n'))));
}

QString TestLayering::compilePlants()
{
    // The compiler and flags the window libraries are built with (CMake writes them).
    QFile flagsFile(qEnvironmentVariable("MNEMORA_WINDOW_COMPILE"));
    if (!flagsFile.open(QIODevice::ReadOnly))
        return QStringLiteral("MNEMORA_WINDOW_COMPILE names no compile line");
    // The file has one argument to a line, the compiler first. A bare -D or -I with no value is
    // dropped, because the compiler would take the next argument as its value and so swallow a
    // flag that is needed.
    QStringList line;
    for (const QByteArray &part : flagsFile.readAll().split('\n')) {
        const QByteArray flag = part.trimmed();
        if (!flag.isEmpty() && flag != "-D" && flag != "-I")
            line << QString::fromUtf8(flag);
    }
    // A compiler with no flags cannot find the project's headers, so at least two entries are
    // asked for before the first is taken off as the program.
    if (line.size() < 2)
        return QStringLiteral("the compile line is empty");
    const QString compiler = line.takeFirst();
    m_plantDir = std::make_unique<QTemporaryDir>();
    if (!m_plantDir->isValid())
        return QStringLiteral("no temporary folder");
    const QDir root(m_plantDir->path());
    // Holds what the plants need between them, so a plant that uses a new class or call needs its
    // header added here. The headers of the project are found through the include folders in the
    // compile line.
    const QByteArray head = "#include \"data/AccessCommon.h\"\n#include \"data/AccessAdr.h\"\n"
                            "#include \"platform/db/Database.h\"\n#include \"platform/db/Recordset.h\"\n"
                            "#include \"platform/base/SafeWrite.h\"\n#include \"platform/base/Trash.h\"\n"
                            "#include <QDebug>\n#include <QDir>\n#include <QFile>\n#include <QFileInfo>\n#include <QImage>\n"
                            "#include <QImageReader>\n#include <QImageWriter>\n#include <QPixmap>\n#include <QSaveFile>\n"
                            "#include <QTemporaryFile>\n#include <sqlite3.h>\n#include <cstdio>\n#include <filesystem>\n"
                            "#include <fstream>\n#include <fcntl.h>\n#include <sys/syscall.h>\n#include <unistd.h>\n"
                            ;
    // The headers compiled once (a precompiled header beside them, used when the flags match).
    if (!write(root, QStringLiteral("plant.h"), head))
        return QStringLiteral("cannot write plant.h");
    {
        QProcess header;
        // The output is named plant.h.gch and put beside plant.h, where GCC looks for it when a
        // plant includes plant.h. It is built from the same flags as the plants; with other flags
        // the compiler would turn it down and read the headers anew each time.
        header.start(compiler, line + QStringList{QStringLiteral("-x"), QStringLiteral("c++-header"), root.filePath(QStringLiteral("plant.h")),
                                                  QStringLiteral("-o"), root.filePath(QStringLiteral("plant.h.gch"))});
        // The wait is at most 300000 ms, five minutes, and only the first 2000 characters of the
        // compiler's output are kept, so one broken header does not flood the report.
        if (!header.waitForFinished(300000) || header.exitCode() != 0)
            return QString::fromLocal8Bit(header.readAllStandardError()).left(2000);
    }
    // Each plant becomes the body of a function with two strings, a and b, which stay unknown to
    // the compiler. Q_UNUSED(b) is there for the plants that use only a, in case the flags taken
    // from the build complain of unused parameters. The function is compiled and never run, so no
    // file is touched.
    const QByteArray start = "#include \"plant.h\"\nvoid planted(const QString &a, const QString &b)\n{\n    Q_UNUSED(b);\n    ";
    // A few compilers at once: the machine is shared.
    constexpr int AtOnce = 3;
    QList<QProcess *> running;
    QString failed;
    // Waits for one compiler, adds its error text to the rest and deletes the process. It does not
    // stop at a failure, so the report shows the broken plants together and not just the first.
    const auto finish = [&](QProcess *compile) {
        if (!compile->waitForFinished(300000) || compile->exitCode() != 0)
            failed += QString::fromLocal8Bit(compile->readAllStandardError()).left(2000);
        delete compile;
    };
    for (qsizetype i = 0; i < m_plants.size(); ++i) {
        const QString source = QStringLiteral("Planted%1.cpp").arg(i);
        if (!write(root, source, start + m_plants.at(i) + "\n}\n"))
            return QStringLiteral("cannot write ") + source;
        auto *compile = new QProcess;
        compile->start(compiler, line + QStringList{QStringLiteral("-c"), root.filePath(source), QStringLiteral("-o"),
                                                    root.filePath(source + QStringLiteral(".o"))});
        running << compile;
        // With three running, the oldest is waited for before the loop goes on. Planted0, Planted1
        // and Planted2 start at once, for example, and Planted3 starts only when Planted0 is done,
        // even if Planted1 finished earlier.
        if (running.size() == AtOnce)
            finish(running.takeFirst());
    }
    // The last compilers are still at work when the loop ends. They must be waited for here,
    // because the caller reads the objects as soon as this returns.
    while (!running.isEmpty())
        finish(running.takeFirst());
    return failed;
}

void TestLayering::plantedCurrentItemWriteIsRefused_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("compiles");
    // The view's names of the current item and the file handed between windows are the page
    // model's to write: a window's write does not compile, however it is spelled.
    QTest::newRow("a folder assigned") << QByteArray("AlbumView.CurFolder = a;") << false;
    QTest::newRow("the handed file assigned") << QByteArray("CurPicPath = a;") << false;
    QTest::newRow("the handed file emptied") << QByteArray("CurPicPath = QString();") << false;
    QTest::newRow("a file cleared") << QByteArray("AlbumView.SelFilePath.clear();") << false;
    QTest::newRow("a key assigned") << QByteArray("AlbumView.CurKey = NodeKey();") << false;
    // The write itself is to an ordinary QString, so it is the binding of the reference that must
    // be refused. The row with the out-parameter is the same case, with the binding done by a
    // call.
    QTest::newRow("a name through a reference") << QByteArray("QString &name = AlbumView.CurAlbumName; name = a;") << false;
    QTest::newRow("a name as an out-parameter")
        << QByteArray("qint16 n = 0; QString album, m; GetNodeNames(n, NodeKey(), album, AlbumView.CurSubjectName, m);") << false;
    // With auto the pointer takes whatever type the member gives, so no mismatch of types arises
    // as it would with QString *. The refusal has to hold for the write made through the pointer.
    QTest::newRow("a name through a pointer") << QByteArray("auto *name = &AlbumView.CurFile; *name = a;") << false;
    // The page's first item, where a show started from the page begins, is the model's too.
    QTest::newRow("the page's first album assigned") << QByteArray("AlbumView.PageAlbumName = a;") << false;
    QTest::newRow("the page's first photo counted on") << QByteArray("++AlbumView.PagePhotoID;") << false;
    // Reading them, and asking the model, compile.
    QTest::newRow("read, and the model asked")
        << QByteArray("const QString was = AlbumView.CurFolder; if (!CurPicPath->isEmpty() && was != a) PageModel().openInFolder(b);")
        << true;
    // The rows that compile are also the proof for the others. A wrong flag or a header that is
    // not found would make each refusal row pass for the wrong reason, and these two would then
    // fail.
    QTest::newRow("the page's first item read")
        << QByteArray("const qint32 id = AlbumView.PagePhotoID; const QString name = AlbumView.PagePicName; Q_UNUSED(id); "
                      "Q_UNUSED(name);")
        << true;
}

void TestLayering::plantedCurrentItemWriteIsRefused()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, compiles);
    QFile flagsFile(qEnvironmentVariable("MNEMORA_WINDOW_COMPILE"));
    QVERIFY2(flagsFile.open(QIODevice::ReadOnly), "MNEMORA_WINDOW_COMPILE names no compile line");
    // Read in the same way as in compilePlants: one argument to a line, the compiler first, and a
    // bare -D or -I left out so that it does not take the next argument.
    QStringList line;
    for (const QByteArray &part : flagsFile.readAll().split('\n')) {
        const QByteArray flag = part.trimmed();
        if (!flag.isEmpty() && flag != "-D" && flag != "-I")
            line << QString::fromUtf8(flag);
    }
    QVERIFY(line.size() >= 2);
    const QString compiler = line.takeFirst();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray source = "#include \"data/AlbumPageModel.h\"\n#include \"data/AlbumRows.h\"\n#include <QDebug>\n"
                              "void planted(const QString &a, const QString &b)\n{\n    Q_UNUSED(b);\n    "
        + code + "\n}\n";
    QVERIFY(write(QDir(dir.path()), QStringLiteral("Planted.cpp"), source));
    QProcess compile;
    // Only the syntax and the types are checked and no object is written, since the question is
    // whether the code is accepted. Each row runs its own compiler, without the shared header and
    // objects of the window plants.
    compile.start(compiler, line + QStringList{QStringLiteral("-fsyntax-only"), dir.filePath(QStringLiteral("Planted.cpp"))});
    QVERIFY(compile.waitForFinished(300000));
    const QString said = QString::fromLocal8Bit(compile.readAllStandardError()).left(2000);
    // The exit code must agree with the row's column. When a refusal was expected and the compiler
    // had nothing to say, the message reads that it compiled; otherwise its first 2000 characters
    // are shown.
    QVERIFY2((compile.exitCode() == 0) == compiles, qPrintable(said.isEmpty() ? QStringLiteral("it compiled") : said));
}

// Makes a main with a QCoreApplication only, so the tests run without a display. That is enough
// because the planted window code is compiled or read as text and never run. The slots defined
// below it still belong to the run, as they are declared in the class.
QTEST_GUILESS_MAIN(TestLayering)
void TestLayering::failuresAreReturned()
{
    const QString root = sourceRoot();
    QVERIFY2(!root.isEmpty(), "MNEMORA_SOURCE_DIR names no source tree");
    const QStringList faults = StatusPairFaults(root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestLayering::plantedStatusPairIsCaught_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("caught");

    // The parameters are spread over two lines with another one between them, so the pair has to
    // be found across the line break and need not stand side by side.
    QTest::newRow("a new step with the pair")
        << "src/tree/Planted.cpp" << QByteArray("void MoveThings(qint16 &ErrNo, int a,\n                QString &ErrMsg)\n{\n    ErrNo = a;\n}")
        << true;
    // Here the types and places give the pair away: a qint16 & first and a QString & last, with
    // neither called by a known name.
    QTest::newRow("the pair under other names")
        << "src/data/Planted.cpp" << QByteArray("void stepOn(qint16 &status, qint16 action, QString &message) {}") << true;
    // There is no status at all, only a bool returned and a message filled in. The name ErrMsg is
    // enough, so half of the pair counts when it goes by one of the known names.
    QTest::newRow("the message alone by its name")
        << "src/viewer/Planted.cpp" << QByteArray("bool Planted::check(const QString &name, QString &ErrMsg) const\n{\n    return true;\n}")
        << true;
    QTest::newRow("a listed routine's name in another file")
        << "src/organise/Planted.cpp"
        << QByteArray("void OpenTable(qint16 &ErrNo, const QString &table, QString &ErrMsg) {}") << true;
    QTest::newRow("a step that returns its result")
        << "src/data/Planted.cpp" << QByteArray("StepResult MoveThings(int a)\n{\n    return StepResult::success();\n}") << false;
    // Calling a listed routine is allowed; only a function that takes the pair as its own
    // parameters is reported. Otherwise each caller of OpenTable would be a fault.
    QTest::newRow("a call that passes the pair")
        << "src/tree/Planted.cpp"
        << QByteArray("void f()\n{\n    OpenTable(status, QStringLiteral(\"Photo\"), index, rs, message);\n}") << false;
    // Near to the pair but not one: a qint16 & comes first, yet the last parameter is a const
    // QString &, which cannot carry a message back.
    QTest::newRow("a count by reference")
        << "src/tree/Planted.cpp" << QByteArray("void count(qint16 &total, const QString &name) {}") << false;
    QTest::newRow("in a comment")
        << "src/tree/Planted.cpp" << QByteArray("// void Old(qint16 &ErrNo, QString &ErrMsg) {}") << false;
}

void TestLayering::plantedStatusPairIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, code);
    QFETCH(bool, caught);
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const QDir root(tree.path());
    QVERIFY(write(root, file, QByteArray("// planted\n") + code + '\n'));
    // The listed routines are not in the small tree: only what is said of the planted file counts.
    QStringList planted;
    // A fault on the planted file begins with its path and a colon, while one on a listed routine
    // that is gone has a blank and the routine's name after the path. The colon in the test keeps
    // the second kind out.
    for (const QString &fault : StatusPairFaults(tree.path())) {
        if (fault.startsWith(file + QLatin1Char(':')))
            planted << fault;
    }
    // As in the gate's test, the two sides must differ: a plant marked as caught needs at least
    // one fault of its own, and a permitted one needs none.
    QVERIFY2(planted.isEmpty() != caught, qPrintable(planted.join(QLatin1Char('\n'))));
}

#include "tst_layering.moc"
