// Every control the program's code looks up by name in a form, checked against the real form:
// the lookups are read from the sources (Control<T>(form, "name"), ArrayControl<T>, FindControl
// with qobject_cast, findChild on PhotoForm or MainForm, and the few helpers that wrap them), each
// form is made as the programs make it, and every name must be there with the kind the code asks
// for. A lookup that misses its form or its kind gives a lone stand-in at run time, so the fault
// would otherwise show only as a window that does nothing. A lookup is left only in the files of
// the window that owns the control: other windows reach it through that window's typed parts,
// where a control of the wrong kind is a compile error.

#include "AlbumFixture.h"
#include "FormTesting.h"

#include "contacts/frmAddress.h"
#include "runtime/Global.h"
#include "platform/forms/Forms.h"
#include "platform/base/Settings.h"
#include "print_help/frmPrint.h"
#include "shell/frmMain.h"
#include "show/frmSSPhoto.h"
#include "show/frmWave.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"
#include "viewer/frmPhoto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct Lookup
{
    QString file; // relative to the source folder
    int line = 0;
    QString form; // the form's name
    QString kind; // the class the code asks for
    QString name; // the control's name; an array's name for an array
    bool array = false;
};

const QString Literal = QString::fromUtf8(R"re((?:QStringLiteral|QLatin1String|QString::fromLatin1)?\s*\(?\s*"([^"]+)")re");

// Where a lookup names its form by an expression of its own, the form that expression holds in
// the program. Keys: "file|expression" or, where one expression holds several forms, with
// "|control" added.
const QMap<QString, QStringList> &FormsOfExpressions()
{
    static const QMap<QString, QStringList> table{
        {QStringLiteral("src/shell/frmMain_album.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/shell/frmMain_exit.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/shell/frmMain_options.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/shell/frmMain_show.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/shell/frmMain_start.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/show/frmWave.cpp|wave"), {QStringLiteral("frmWave")}},
        {QStringLiteral("src/viewer/PageSettings.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/viewer/PageSettings.cpp|form"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/viewer/frmPhoto_camera.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/viewer/PhotoInfo.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/viewer/frmRTF.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/viewer/NotesBox.cpp|form"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/print_help/PrintPreview.cpp|page"), {QStringLiteral("frmPhoto")}},
        {QStringLiteral("src/show/Wallpaper.cpp|window"), {QStringLiteral("frmPhoto")}},
    };
    return table;
}

// The form a file's own code means by `this`: frmX.cpp and frmX_topic.cpp are frmX's.
QString FormOfFile(const QString &file)
{
    static const QRegularExpression formFile(QString::fromUtf8(R"(/((?:frm|Frm)[A-Za-z]+)(?:_\w+)?\.(?:cpp|h)$)"));
    const QRegularExpressionMatch m = formFile.match(file);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString Normalised(QString expression)
{
    expression = expression.simplified();
    for (const char *tail : {".data()", ".get()"}) {
        while (expression.endsWith(QLatin1String(tail)))
            expression.chop(int(qstrlen(tail)));
        expression.replace(QLatin1String(tail), QString());
    }
    return expression;
}

// The forms an expression holds in file, or an empty list when nobody told.
QStringList FormsOf(const QString &file, const QString &expression, const QString &name)
{
    const QString e = Normalised(expression);
    if (e == QLatin1String("PhotoForm"))
        return {QStringLiteral("frmPhoto")};
    if (e == QLatin1String("MainForm"))
        return {QStringLiteral("frmMain")};
    if (e == QLatin1String("this") && !FormOfFile(file).isEmpty())
        return {FormOfFile(file)};
    const auto &table = FormsOfExpressions();
    const QString withName = file + QLatin1Char('|') + e + QLatin1Char('|') + name;
    if (table.contains(withName))
        return table.value(withName);
    return table.value(file + QLatin1Char('|') + e);
}

int LineOf(const QString &text, qsizetype offset)
{
    return int(text.left(offset).count(QLatin1Char('\n'))) + 1;
}

// One way the code looks a control up: a pattern over the source text. Its captures give the
// kind, the form expression and the name, where the pattern has them; what it lacks comes from
// the fixed values. arrayGroup: a capture that, when it matched, makes the name an array's.
struct LookupPattern
{
    QString filePattern; // which files it applies to (a regular expression on the path)
    QRegularExpression pattern;
    int kindGroup = 0;
    int formGroup = 0;
    int nameGroup = 0;
    int arrayGroup = 0;
    QString kind; // when kindGroup is 0
    QString form; // a form name when formGroup is 0 ("" = the file's own form)
    bool array = false;
};

QList<LookupPattern> Patterns()
{
    const QString form = QString::fromUtf8(R"(([^,;{}]+?)\s*,\s*)");
    const QString kind = QString::fromUtf8(R"(<\s*(?:const\s+)?([\w:]+)\s*\*?\s*>)");
    QList<LookupPattern> p;
    // Control<T>(form, "name") and ArrayControl<T>(form, "name", i).
    p.append({QStringLiteral("."), QRegularExpression(QString::fromUtf8(R"(\b(Array)?Control)") + kind + QString::fromUtf8(R"(\(\s*)") + form + Literal),
              2, 3, 4, 1, QString(), QString()});
    // qobject_cast<T *>(FindControl(form, "name")), also with ArrayMemberName("name", i).
    p.append({QStringLiteral("."),
              QRegularExpression(QString::fromUtf8(R"(qobject_cast)") + kind + QString::fromUtf8(R"(\(\s*FindControl\(\s*)") + form
                                 + QString::fromUtf8(R"((ArrayMemberName\(\s*)?)") + Literal),
              1, 2, 4, 3, QString(), QString()});
    // PhotoForm->findChild<T *>("name") and the same on MainForm.
    p.append({QStringLiteral("."),
              QRegularExpression(QString::fromUtf8(R"(\b((?:PhotoForm|MainForm)(?:\.data\(\))?)\s*->\s*findChild)") + kind
                                 + QString::fromUtf8(R"(\(\s*)") + Literal),
              2, 1, 3, 0, QString(), QString()});
    // The helpers that wrap the lookups.
    const QString call = QString::fromUtf8(R"(\(\s*)");
    p.append({QStringLiteral("."), QRegularExpression(QString::fromUtf8(R"(MainWindowItems::item)") + call + Literal + QString::fromUtf8(R"(\s*\)?\s*(,)?)")),
              0, 0, 1, 2, QStringLiteral("QAction"), QStringLiteral("frmMain")});
    p.append({QStringLiteral("."), QRegularExpression(QString::fromUtf8(R"(MainWindowItems::popupItem)") + call + Literal),
              0, 0, 1, 0, QStringLiteral("QAction"), QStringLiteral("frmDropMenu"), true});
    p.append({QStringLiteral("."), QRegularExpression(QString::fromUtf8(R"(DropMenu\(\)\s*->\s*item)") + call + Literal + QString::fromUtf8(R"(\s*\)?\s*(,)?)")),
              0, 0, 1, 2, QStringLiteral("QAction"), QStringLiteral("frmDropMenu")});
    p.append({QStringLiteral("^src/shell/frmMain"),
              QRegularExpression(QString::fromUtf8(R"((?<![\w:.>])item)") + call + Literal + QString::fromUtf8(R"(\s*\)?\s*(,)?)")),
              0, 0, 1, 2, QStringLiteral("QAction"), QStringLiteral("frmMain")});
    p.append({QStringLiteral("^src/tree/frmDropMenu\\.cpp$"),
              QRegularExpression(QString::fromUtf8(R"((?<![\w:.>])item)") + call + Literal + QString::fromUtf8(R"(\s*\)?\s*(,)?)")),
              0, 0, 1, 2, QStringLiteral("QAction"), QStringLiteral("frmDropMenu")});
    p.append({QStringLiteral("^src/tree/frmDropMenu\\.cpp$"), QRegularExpression(QString::fromUtf8(R"(\bcellControl)") + kind + call + Literal),
              1, 0, 2, 0, QString(), QStringLiteral("frmPhoto"), true});
    p.append({QStringLiteral("^src/print_help/PrintJob\\.cpp$"), QRegularExpression(QString::fromUtf8(R"(\bctl)") + kind + call + form + Literal),
              1, 2, 3, 0, QString(), QString()});
    p.append({QStringLiteral("."), QRegularExpression(QString::fromUtf8(R"(\b(?:formTimer|enableTimer))") + call + form + Literal),
              0, 1, 2, 0, QStringLiteral("FormTimer"), QString()});
    p.append({QStringLiteral("^src/show/(frmWave|frmSSSettings)"),
              QRegularExpression(QString::fromUtf8(R"(\bmainItem)") + call + Literal + QString::fromUtf8(R"(\s*\)?\s*(,)?)")),
              0, 0, 1, 2, QStringLiteral("QAction"), QStringLiteral("frmMain")});
    return p;
}

// Every lookup in the sources; unresolved lists the ones whose form nobody told.
QList<Lookup> CollectLookups(const QString &sourceDir, QStringList &unresolved)
{
    QList<Lookup> found;
    const QList<LookupPattern> patterns = Patterns();
    QDirIterator it(sourceDir + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = QDir(sourceDir).relativeFilePath(path);
        if (file == QLatin1String("src/platform/forms/Forms.h"))
            continue; // the lookups themselves
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (const LookupPattern &p : patterns) {
            if (!file.contains(QRegularExpression(p.filePattern)))
                continue;
            QRegularExpressionMatchIterator matches = p.pattern.globalMatch(text);
            while (matches.hasNext()) {
                const QRegularExpressionMatch m = matches.next();
                Lookup lookup;
                lookup.file = file;
                lookup.line = LineOf(text, m.capturedStart());
                lookup.kind = p.kindGroup ? m.captured(p.kindGroup) : p.kind;
                QString name = m.captured(p.nameGroup);
                const bool array = p.array || (p.arrayGroup && !m.captured(p.arrayGroup).isEmpty());
                lookup.array = array || name.endsWith(QLatin1String("_%1"));
                if (name.endsWith(QLatin1String("_%1"))) // a member named by number
                    name.chop(3);
                lookup.name = name;
                QStringList forms;
                if (p.formGroup)
                    forms = FormsOf(file, m.captured(p.formGroup), name);
                else
                    forms = {p.form.isEmpty() ? FormOfFile(file) : p.form};
                forms.removeAll(QString());
                if (forms.isEmpty()) {
                    unresolved << QStringLiteral("%1:%2 %3 in \"%4\"")
                                      .arg(file)
                                      .arg(lookup.line)
                                      .arg(name, p.formGroup ? Normalised(m.captured(p.formGroup)) : QStringLiteral("?"));
                    continue;
                }
                for (const QString &formName : std::as_const(forms)) {
                    lookup.form = formName;
                    found << lookup;
                }
            }
        }
    }
    return found;
}

// The lookups that reach into a window other than the one whose files hold them, one text each:
// those go through the other window's typed parts instead.
QStringList IntoOtherWindows(const QList<Lookup> &lookups)
{
    QStringList out;
    for (const Lookup &lookup : lookups) {
        if (lookup.form != FormOfFile(lookup.file))
            out << QStringLiteral("%1:%2 %3's %4").arg(lookup.file).arg(lookup.line).arg(lookup.form, lookup.name);
    }
    return out;
}

// The lookups the scan finds in a source tree of its own that holds one line of code in file;
// none when the tree cannot be written.
QList<Lookup> LookupsOfOneLine(const QString &file, const QString &line, QStringList &unresolved)
{
    QTemporaryDir tree;
    QFile source(tree.filePath(file));
    if (!tree.isValid() || !QDir(tree.path()).mkpath(QFileInfo(file).path()) || !source.open(QIODevice::WriteOnly))
        return {};
    source.write(("void f()\n{\n    " + line + ";\n}\n").toUtf8());
    source.close();
    return CollectLookups(tree.path(), unresolved);
}

// Whether object is of the class named kind (or derives from it).
bool IsOfKind(const QObject *object, const QString &kind)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QLatin1String(meta->className()) == kind)
            return true;
    }
    return false;
}

} // namespace

class TestControlNames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyLookupMeetsItsForm();
    void noWindowReachesAnotherWindowsControlsByName();
    void lookupIntoAnotherWindowIsCaught_data();
    void lookupIntoAnotherWindowIsCaught();
    void kindOrNameChangedIsCaught_data();
    void kindOrNameChangedIsCaught();

private:
    // The real form of that name, made as its program makes it; nullptr for a form the test
    // cannot make.
    QWidget *form(const QString &name);
    // The faults of the lookups against the forms, one text each.
    QStringList faults(const QList<Lookup> &lookups);

    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<AlbumFixture> m_album;
    std::unique_ptr<frmMain> m_main;
    QMap<QString, QWidget *> m_forms;
};

void TestControlNames::init()
{
    ResetForTest();
    ModalSeam::setAutoAnswer(true, 1);
    m_settings = std::make_unique<QTemporaryDir>();
    QVERIFY(m_settings->isValid());
    SetSettingsFolder(m_settings->path());
    TwipsPerPixel = 15;
    m_album = std::make_unique<AlbumFixture>();
    QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
}

void TestControlNames::cleanup()
{
    for (auto it = m_forms.begin(); it != m_forms.end(); ++it) {
        if (it.key() != QLatin1String("frmMain") && it.key() != QLatin1String("frmDropMenu"))
            delete it.value();
    }
    m_forms.clear();
    PhotoForm = nullptr;
    MainForm = nullptr;
    m_main.reset();
    delete DropMenu();
    m_album.reset();
    ResetGlobals();
    ModalSeam::reset();
    m_settings.reset();
}

QWidget *TestControlNames::form(const QString &name)
{
    if (m_forms.contains(name))
        return m_forms.value(name);
    QWidget *made = nullptr;
    if (name == QLatin1String("frmMain")) {
        made = m_main.get();
    } else if (name == QLatin1String("frmPhoto")) {
        made = NewAlbumPageWindow();
        PhotoForm = made;
    } else if (name == QLatin1String("frmDropMenu")) {
        made = DropMenu();
    } else if (name == QLatin1String("frmSelect")) {
        made = new frmSelect(m_main.get());
    } else if (name == QLatin1String("frmAddress")) {
        made = new frmAddress(m_main.get());
    } else if (name == QLatin1String("frmWave")) {
        made = LoadWaveForm();
    } else if (name == QLatin1String("frmSSPhoto")) {
        made = new frmSSPhoto;
    } else if (name == QLatin1String("frmPrint")) {
        made = new frmPrint;
    }
    if (made)
        m_forms.insert(name, made);
    return made;
}

QStringList TestControlNames::faults(const QList<Lookup> &lookups)
{
    QStringList out;
    for (const Lookup &lookup : lookups) {
        const QString where = QStringLiteral("%1:%2").arg(lookup.file).arg(lookup.line);
        QWidget *window = form(lookup.form);
        if (!window) {
            out << QStringLiteral("%1: no way to make form %2 here").arg(where, lookup.form);
            continue;
        }
        // An array by its first member the design has (not every array starts at 0).
        const QObject *control = nullptr;
        QString name = lookup.name;
        for (int i = 0; lookup.array && !control && i <= 40; ++i) {
            name = ArrayMemberName(lookup.name, i);
            control = FindControl(window, name);
        }
        if (!lookup.array)
            control = FindControl(window, name);
        if (!control) {
            out << QStringLiteral("%1: %2 has no control %3").arg(where, lookup.form, lookup.name);
            continue;
        }
        if (!IsOfKind(control, lookup.kind)) {
            out << QStringLiteral("%1: %2's %3 is a %4, looked up as %5")
                       .arg(where, lookup.form, name, QLatin1String(control->metaObject()->className()),
                            lookup.kind);
        }
    }
    return out;
}

void TestControlNames::everyLookupMeetsItsForm()
{
    const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    QVERIFY2(QFileInfo(source + QStringLiteral("/src")).isDir(), qPrintable(source));
    QStringList unresolved;
    const QList<Lookup> lookups = CollectLookups(source, unresolved);
    // A lookup whose form this test cannot tell must be named in its table.
    QVERIFY2(unresolved.isEmpty(), qPrintable(QStringLiteral("form unknown for:\n") + unresolved.join(u'\n')));
    QSet<QString> forms;
    for (const Lookup &lookup : lookups)
        forms << lookup.form;
    // Windows whose own files look controls up: a scan that found none of them would prove nothing.
    for (const char *name : {"frmPhoto", "frmMain", "frmDropMenu", "frmAddress", "frmWave"})
        QVERIFY2(forms.contains(QLatin1String(name)), name);
    const QStringList found = faults(lookups);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// Windows and routines reach another window through its typed parts (the album page, the main
// window, the command windows, the accessors of a dialog): a lookup by name is left only inside
// the files of the window that owns the control.
void TestControlNames::noWindowReachesAnotherWindowsControlsByName()
{
    const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    QStringList unresolved;
    const QStringList intoOthers = IntoOtherWindows(CollectLookups(source, unresolved));
    QVERIFY2(intoOthers.isEmpty(), qPrintable(QStringLiteral("lookups into other windows' controls by name:\n")
                                              + intoOthers.join(u'\n')));
}

void TestControlNames::lookupIntoAnotherWindowIsCaught_data()
{
    QTest::addColumn<QString>("file");  // where the lookup is written
    QTest::addColumn<QString>("line");  // the lookup as the code would write it
    QTest::addColumn<QString>("fault"); // what the check reports, "" for none
    QTest::newRow("own timer") << "src/shell/frmMain_exit.cpp" << R"(Control<FormTimer>(this, QStringLiteral("Timer1")))"
                               << "";
    QTest::newRow("main window item from the diary")
        << "src/contacts/frmDiary.cpp" << R"(qobject_cast<QAction *>(FindControl(MainForm, QStringLiteral("Win_Diary"))))"
        << "src/contacts/frmDiary.cpp:3 frmMain's Win_Diary";
    QTest::newRow("page timer from a routine")
        << "src/viewer/PageSettings.cpp" << R"(Control<FormTimer>(PhotoForm.data(), QStringLiteral("Timer4")))"
        << "src/viewer/PageSettings.cpp:3 frmPhoto's Timer4";
    QTest::newRow("popup item through the main window's helper")
        << "src/viewer/frmEnlarge.cpp" << R"(DropMenu()->item(QStringLiteral("Video_ZoomX"), 0))"
        << "src/viewer/frmEnlarge.cpp:3 frmDropMenu's Video_ZoomX";
}

// The check itself, on a lookup planted in a source tree of its own.
void TestControlNames::lookupIntoAnotherWindowIsCaught()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, fault);
    QStringList unresolved;
    const QList<Lookup> lookups = LookupsOfOneLine(file, line, unresolved);
    QVERIFY2(unresolved.isEmpty(), qPrintable(unresolved.join(u'\n')));
    QCOMPARE(lookups.size(), 1);
    QCOMPARE(IntoOtherWindows(lookups), fault.isEmpty() ? QStringList() : QStringList{fault});
}

void TestControlNames::kindOrNameChangedIsCaught_data()
{
    QTest::addColumn<QString>("line");   // a lookup as the code would write it
    QTest::addColumn<QString>("fault");  // what the check reports, "" for none
    QTest::newRow("file line as a line edit") << R"(Control<QLineEdit>(PhotoForm, QStringLiteral("lblFileName")))" << "";
    QTest::newRow("file line as a label") << R"(qobject_cast<QLabel *>(FindControl(PhotoForm, QStringLiteral("lblFileName"))))"
                                          << "frmPhoto's lblFileName is a CutLine, looked up as QLabel";
    QTest::newRow("file line found as a label") << R"(PhotoForm->findChild<QLabel *>(QStringLiteral("lblFileName")))"
                                                << "frmPhoto's lblFileName is a CutLine, looked up as QLabel";
    QTest::newRow("misspelt timer") << R"(Control<FormTimer>(MainForm, QStringLiteral("Timer01")))"
                                    << "frmMain has no control Timer01";
    QTest::newRow("cell member") << R"(ArrayControl<MediaView>(page, QStringLiteral("MP1"), cell))" << "";
    QTest::newRow("cell member of another kind") << R"(ArrayControl<ImageView>(page, QStringLiteral("MP1"), cell))"
                                                 << "frmPhoto's MP1_0 is a MediaView, looked up as ImageView";
}

// The check itself, on lookups written here: it sees a kind or a name the form does not have.
void TestControlNames::kindOrNameChangedIsCaught()
{
    QFETCH(QString, line);
    QFETCH(QString, fault);
    QStringList unresolved;
    const QList<Lookup> lookups = LookupsOfOneLine(QStringLiteral("src/shell/frmMain_album.cpp"), line, unresolved);
    QVERIFY2(unresolved.isEmpty(), qPrintable(unresolved.join(u'\n')));
    QCOMPARE(lookups.size(), 1);
    const QStringList found = faults(lookups);
    if (fault.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    else
        QCOMPARE(found, QStringList{QStringLiteral("src/shell/frmMain_album.cpp:3: ") + fault});
}

QTEST_MAIN(TestControlNames)
#include "tst_controlnames.moc"
