// Documents opened in the desktop's program: the path reaches the program as one argument,
// "still open" follows our process group, closing ends that group, and processes we did not
// start are never ended.
//
// The desktop is faked: private XDG data and config folders hold a .desktop entry for a test
// program (it writes its arguments and sleeps) as the default for the document's type;
// DISPLAY is a dummy and no desktop is named, so the opener takes its generic path.

#include "platform/devices/ExternalDocs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// Checks what a fake viewer receives when a document is opened through ExternalDocs, and which
// processes end afterwards. initTestCase builds the folders, the environment and the type's
// default program once; the test slots then run in declaration order and share the temporary
// folder, the argument file and the bystander process. The order matters: closeEndsTheProgram
// opens nothing itself and relies on the document that pathArrivesAsOneArgument leaves open. Slots
// that open a document first remove the argument file, so its return shows that a new viewer has
// started.
class TestExtDocs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openerGetsThePathOnce();
    void pathArrivesAsOneArgument();
    void closeEndsTheProgram();
    void othersProcessesSurvive();
    void killProcessEndsOurOwn();

private:
    QString writeFile(const QString &name, const QByteArray &content);
    QStringList waitForArguments();

    QTemporaryDir m_tmp;
    QString m_doc;
    QString m_argsFile;
    QProcess m_bystander; // a program this test started, not the document layer
};

// An empty result means the file could not be opened. Missing folders in the name are made first,
// so "bin/fake-viewer" works in a bare temporary folder.
QString TestExtDocs::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_tmp.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

void TestExtDocs::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
                 || QFile::exists(QStringLiteral("/usr/bin/xdg-open")),
             "xdg-utils is needed");
    m_argsFile = m_tmp.filePath(QStringLiteral("args.txt"));
    // The script writes the argument count, then one argument per line, under a temporary name and
    // renames the file at the end, so a waiting test never reads it half written. The sleep keeps
    // the viewer alive long enough for isOpen and the closing tests.
    const QString program = writeFile(QStringLiteral("bin/fake-viewer"),
                                      "#!/bin/sh\n"
                                      "out=\"$MNEMORA_FAKE_VIEWER_OUT\"\n"
                                      "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                      "mv \"$out.tmp\" \"$out\"\n"
                                      "sleep 300\n");
    QVERIFY(!program.isEmpty());
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(!writeFile(QStringLiteral("data/applications/mnemora-fake-viewer.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Fake viewer\nExec=" + program.toUtf8()
                           + " %f\n")
                 .isEmpty());

    // Spaces and both kinds of quotes are in the name so that any splitting or shell quoting on
    // the way changes the count or the text.
    m_doc = writeFile(QStringLiteral("docs/Trip notes 'draft' \"v2\".doc"), "not really a document");
    QVERIFY(!m_doc.isEmpty());

    // Child processes inherit these values, so they must be set before xdg-mime or the opener is
    // started.
    qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", m_tmp.filePath(QStringLiteral("config")).toUtf8());
    qputenv("HOME", m_tmp.path().toUtf8());
    qputenv("DISPLAY", ":99");
    qputenv("MNEMORA_FAKE_VIEWER_OUT", m_argsFile.toUtf8());
    // Values from the session running the test would otherwise steer the opener to a desktop's own
    // tool or a browser.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "WAYLAND_DISPLAY",
                             "BROWSER"})
        qunsetenv(name);

    // The document's type as the opener will see it, made to open in the fake viewer.
    QProcess mime;
    mime.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), m_doc});
    QVERIFY(mime.waitForFinished(20000));
    // Parameters after the type are cut off: "text/plain; charset=us-ascii" becomes "text/plain",
    // the form that mimeapps.list needs as a key.
    const QString type = QString::fromUtf8(mime.readAllStandardOutput()).trimmed().section(QLatin1Char(';'), 0, 0);
    QVERIFY2(!type.isEmpty(), "xdg-mime gave no type");
    QVERIFY(!writeFile(QStringLiteral("config/mimeapps.list"),
                       "[Default Applications]\n" + type.toUtf8() + "=mnemora-fake-viewer.desktop\n")
                 .isEmpty());

    // Started directly with QProcess, so ExternalDocs is never given its process id.
    m_bystander.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    QVERIFY(m_bystander.waitForStarted());
}

void TestExtDocs::cleanupTestCase()
{
    ExternalDocs::closeAll();
    if (m_bystander.state() != QProcess::NotRunning) {
        m_bystander.kill();
        m_bystander.waitForFinished();
    }
}

QStringList TestExtDocs::waitForArguments()
{
    // On a timeout the macro leaves its function with a bare return, which a function returning
    // QStringList cannot contain; the lambda gives it a void one. The failure is recorded, and the
    // code below then returns an empty list.
    [this] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_argsFile), 20000); }();
    QFile file(m_argsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last entry: "1\n/a\n" splits into "1", "/a" and "".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TestExtDocs::openerGetsThePathOnce()
{
    const QStringList args = ExternalDocs::openerArguments(QStringLiteral("docs/../docs/a b.doc"));
    QCOMPARE(args.size(), 1);
    QVERIFY(QDir::isAbsolutePath(args.first()));
    QVERIFY(args.first().endsWith(QStringLiteral("/docs/a b.doc")));
}

void TestExtDocs::pathArrivesAsOneArgument()
{
    QFile::remove(m_argsFile);
    QVERIFY(ExternalDocs::open(m_doc) > 0);
    const QStringList lines = waitForArguments();
    QCOMPARE(lines, QStringList({QStringLiteral("1"), m_doc}));
    QVERIFY(ExternalDocs::isOpen());
}

void TestExtDocs::closeEndsTheProgram()
{
    QVERIFY(ExternalDocs::isOpen());
    ExternalDocs::close();
    QVERIFY(!ExternalDocs::isOpen());
    ExternalDocs::close(); // nothing current: nothing happens
    QVERIFY(!ExternalDocs::isOpen());
}

void TestExtDocs::othersProcessesSurvive()
{
    QFile::remove(m_argsFile);
    QVERIFY(ExternalDocs::open(m_doc) > 0);
    waitForArguments();
    const qint64 bystander = m_bystander.processId();
    QVERIFY(bystander > 0);
    QVERIFY(!ExternalDocs::KillProcess(bystander));
    QVERIFY(!ExternalDocs::KillProcess(1));
    ExternalDocs::close();
    ExternalDocs::closeAll();
    QVERIFY(!ExternalDocs::isOpen());
    QCOMPARE(m_bystander.state(), QProcess::Running);
    // Signal 0 delivers nothing; a result of 0 says that the process exists and may be signalled.
    QCOMPARE(::kill(static_cast<pid_t>(bystander), 0), 0);
}

void TestExtDocs::killProcessEndsOurOwn()
{
    QFile::remove(m_argsFile);
    // The value open returns is the one KillProcess accepts, unlike the bystander's id.
    const qint64 group = ExternalDocs::open(m_doc);
    QVERIFY(group > 0);
    waitForArguments();
    QVERIFY(ExternalDocs::isOpen());
    QVERIFY(ExternalDocs::KillProcess(group));
    QVERIFY(!ExternalDocs::isOpen());
    QVERIFY(!ExternalDocs::KillProcess(group)); // forgotten once ended
    QCOMPARE(m_bystander.state(), QProcess::Running);
}

// No GUI application is created, which could fail on the dummy display.
QTEST_GUILESS_MAIN(TestExtDocs)
#include "tst_extdocs.moc"
