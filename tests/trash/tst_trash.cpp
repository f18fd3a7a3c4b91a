// The desktop's trash: a file moved there keeps its bytes under files/ with a record of where it
// was and when under info/; two files of one name keep both; a file on another disk goes to that
// disk's own trash; a link goes as a link; nothing is removed when no trash takes the file.

#include "platform/base/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool put(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

dev_t deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeTrash_data();
    void homeTrash();
    void sameNameTwice();
    void linkGoesAsALink();
    void missingFile();
    void otherDisk();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestTrash::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_files->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + QStringLiteral("/data")));
}

void TestTrash::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
    m_home.reset();
    m_files.reset();
}

void TestTrash::homeTrash_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "clip2.avi";
    QTest::newRow("blanks and a percent") << "my 100% holiday.jpg";
    QTest::newRow("not ASCII") << QStringLiteral("Strand \u00e4\u00f6\u00fc.jpg");
    QTest::newRow("no extension") << "README";
}

// A file on the home trash's disk: the trash folder is made as needed, the file keeps its bytes
// and its record names its whole path, written as a URL path, and the moment.
void TestTrash::homeTrash()
{
    QFETCH(QString, name);
    const QString path = m_files->filePath(QStringLiteral("Pics/") + name);
    QVERIFY(put(path, "the user's photo"));
    QString error;
    QString trashed;
    QVERIFY2(Trash::moveToTrash(path, error, &trashed), qPrintable(error));
    QVERIFY(!QFileInfo::exists(path));
    const QString trash = m_home->path() + QStringLiteral("/data/Trash");
    QCOMPARE(Trash::homeTrash(), trash);
    QCOMPARE(trashed, trash + QStringLiteral("/files/") + name);
    QCOMPARE(contentOf(trashed), QByteArray("the user's photo"));
    const QString info = QString::fromUtf8(contentOf(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")));
    const QStringList lines = info.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("[Trash Info]"));
    QCOMPARE(lines.at(1), QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("DeletionDate=")));
    const QDateTime when = QDateTime::fromString(lines.at(2).mid(13), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    QVERIFY(when.isValid());
    QVERIFY(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

// Two files of one name (a photo and its replacement's predecessor, or two folders' photos):
// both are kept, each with its own record.
void TestTrash::sameNameTwice()
{
    const QString first = m_files->filePath(QStringLiteral("A/IMG_0001.JPG"));
    const QString second = m_files->filePath(QStringLiteral("B/IMG_0001.JPG"));
    QVERIFY(put(first, "first"));
    QVERIFY(put(second, "second"));
    QString error;
    QString one;
    QString two;
    QVERIFY2(Trash::moveToTrash(first, error, &one), qPrintable(error));
    QVERIFY2(Trash::moveToTrash(second, error, &two), qPrintable(error));
    QVERIFY(one != two);
    QCOMPARE(contentOf(one), QByteArray("first"));
    QCOMPARE(contentOf(two), QByteArray("second"));
    const QString info = m_home->path() + QStringLiteral("/data/Trash/info/");
    QVERIFY(contentOf(info + QFileInfo(one).fileName() + QStringLiteral(".trashinfo")).contains("/A/IMG_0001.JPG"));
    QVERIFY(contentOf(info + QFileInfo(two).fileName() + QStringLiteral(".trashinfo")).contains("/B/IMG_0001.JPG"));
    QCOMPARE(QDir(info).entryList(QDir::Files).size(), 2);
}

void TestTrash::linkGoesAsALink()
{
    const QString target = m_files->filePath(QStringLiteral("real.jpg"));
    const QString link = m_files->filePath(QStringLiteral("link.jpg"));
    QVERIFY(put(target, "kept"));
    QVERIFY(QFile::link(target, link));
    QString error;
    QString trashed;
    QVERIFY2(Trash::moveToTrash(link, error, &trashed), qPrintable(error));
    QVERIFY(QFileInfo(trashed).isSymLink());
    QCOMPARE(contentOf(target), QByteArray("kept"));
}

void TestTrash::missingFile()
{
    QString error;
    QVERIFY(!Trash::moveToTrash(m_files->filePath(QStringLiteral("gone.jpg")), error));
    QVERIFY2(error.contains(QStringLiteral("gone.jpg")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/data/Trash/info/gone.jpg.trashinfo")));
}

// A file on another disk (a memory file system) goes to that disk's own trash,
// .Trash-<uid> at its top, recorded by its path from there: it is renamed, never copied.
void TestTrash::otherDisk()
{
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable() || deviceOf(shm) == deviceOf(m_home->path()))
        QSKIP("No writable memory file system on a disk of its own here");
    const QString own = shm + QStringLiteral("/.Trash-") + QString::number(::getuid());
    const bool hadTrash = QFileInfo::exists(own);
    QTemporaryDir folder(shm + QStringLiteral("/trash-test-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("card photo.jpg"));
    QVERIFY(put(path, "on the card"));
    QString error;
    QString trashed;
    const bool moved = Trash::moveToTrash(path, error, &trashed);
    const auto tidy = qScopeGuard([&] {
        QFile::remove(trashed);
        QFile::remove(own + QStringLiteral("/info/") + QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo"));
        if (!hadTrash)
            QDir(own).removeRecursively();
    });
    QVERIFY2(moved, qPrintable(error));
    QVERIFY(trashed.startsWith(own + QStringLiteral("/files/")));
    QCOMPARE(contentOf(trashed), QByteArray("on the card"));
    QCOMPARE(deviceOf(trashed), deviceOf(shm));
    const QByteArray info = contentOf(own + QStringLiteral("/info/") + QFileInfo(trashed).fileName() + QStringLiteral(".trashinfo"));
    QVERIFY2(info.contains("\nPath=" + QUrl::toPercentEncoding(QDir(shm).relativeFilePath(path), "/") + "\n"), info.constData());
    QVERIFY(!QFileInfo::exists(m_home->path() + QStringLiteral("/data/Trash/files/card photo.jpg")));
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
