// Replacing a file safely (a file of its own beside the target, synced, renamed over it) and
// renaming without replace, on the real file system and on stand-ins for file systems that
// fold letter case or lack no-replace renames or links.

#include "platform/base/SafeWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool put(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder this thread cannot write into, also when the tests run as root (the override of
// file permissions is dropped on this thread while it lives).
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path)
        : m_path(path)
    {
        m_chmod = ::chmod(QFile::encodeName(path).constData(), 0555) == 0;
        if (m_chmod && geteuid() == 0)
            m_dropped = setOverride(false);
        const QString probe = path + QStringLiteral("/probe");
        const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        m_ok = fd < 0 && errno == EACCES;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(probe).constData());
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_dropped)
            setOverride(true);
        if (m_chmod)
            ::chmod(QFile::encodeName(m_path).constData(), 0755);
    }
    bool ok() const { return m_ok; }

private:
    static bool setOverride(bool on)
    {
        constexpr quint32 Override = 1u << CAP_DAC_OVERRIDE;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        if (on)
            data[0].effective |= Override & data[0].permitted;
        else
            data[0].effective &= ~Override;
        return syscall(SYS_capset, &header, data) == 0;
    }

    QString m_path;
    bool m_chmod = false;
    bool m_dropped = false;
    bool m_ok = false;
};

// The path with its last part in lower case: every spelling of a name reaches one entry, as on
// a file system that folds case.
QByteArray folded(const char *path)
{
    const QString p = QFile::decodeName(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return QFile::encodeName(p.left(slash + 1) + p.mid(slash + 1).toLower());
}

// Stand-ins for the file system calls: case folding, no renameat2, no links, and (ownInodes) an
// inode number of its own for each spelling of a name, as a FUSE mount of a FAT card gives.
SafeWrite::RenameCalls standIn(bool folding, bool noReplaceRename, bool links, QStringList *lastNameUnlinked,
                               bool ownInodes = false)
{
    SafeWrite::RenameCalls calls = SafeWrite::systemRenameCalls();
    const auto name = [folding](const char *path) { return folding ? folded(path) : QByteArray(path); };
    calls.link = [=](const char *from, const char *to) {
        if (!links) {
            errno = EPERM;
            return -1;
        }
        return ::link(name(from).constData(), name(to).constData());
    };
    calls.renameNoReplace = [=](const char *from, const char *to, unsigned flags) {
        if (!noReplaceRename) {
            errno = EINVAL;
            return -1;
        }
        return ::renameat2(AT_FDCWD, name(from).constData(), AT_FDCWD, name(to).constData(), flags);
    };
    calls.open = [=](const char *path, int flags, mode_t mode) { return ::open(name(path).constData(), flags, mode); };
    calls.rename = [=](const char *from, const char *to) { return ::rename(name(from).constData(), name(to).constData()); };
    calls.lstat = [=](const char *path, struct stat *st) {
        const int rc = ::lstat(name(path).constData(), st);
        if (rc == 0 && ownInodes && name(path) != QByteArray(path))
            st->st_ino += 1000003; // another spelling, another number
        return rc;
    };
    // Records every unlink of a file's last name whose content no other file beside it holds
    // (which would lose the file; a whole copy written first keeps it).
    calls.unlink = [=](const char *path) {
        struct stat st;
        const QString real = QFile::decodeName(name(path));
        if (lastNameUnlinked && ::lstat(name(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1) {
            const QFileInfo info(real);
            bool copied = false;
            for (const QString &other : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden))
                copied = copied || (other != info.fileName() && contentOf(info.absolutePath() + QLatin1Char('/') + other) == contentOf(real));
            if (!copied)
                *lastNameUnlinked << QFile::decodeName(path);
        }
        return ::unlink(name(path).constData());
    };
    return calls;
}

} // namespace

class TestSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void replaceInPlace_data();
    void replaceInPlace();
    void failureKeepsTheOldFile_data();
    void failureKeepsTheOldFile();
    void keepExisting();
    void renameNoReplace_data();
    void renameNoReplace();
    void caseOnlyRename_data();
    void caseOnlyRename();
    void copyOntoAFullDisk();
    void copyTakesItsNameWhole_data();
    void copyTakesItsNameWhole();
    void longestNamesHaveRoomBeside_data();
    void longestNamesHaveRoomBeside();
    void leftoversOfAKilledRun();
};

// The new content is in place under the target's name, with the target's permissions, and no
// temporary file is left beside it.
void TestSafeWrite::replaceInPlace_data()
{
    QTest::addColumn<QString>("before"); // "none", "file", "link"
    QTest::addColumn<QString>("how");    // "whole", "device", "other writer"
    for (const char *before : {"none", "file", "link"}) {
        for (const char *how : {"whole", "device", "other writer"})
            QTest::addRow("%s, %s", before, how) << before << how;
    }
}

void TestSafeWrite::replaceInPlace()
{
    QFETCH(QString, before);
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("Album.pdf"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
    QStringList expected{QStringLiteral("Album.pdf")};
    if (before == QLatin1String("file")) {
        QVERIFY(put(target, "old content"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    } else if (before == QLatin1String("link")) {
        QVERIFY(put(elsewhere, "not ours"));
        QVERIFY(QFile::link(elsewhere, target));
        expected << QStringLiteral("elsewhere.txt");
    }
    const QByteArray content(100000, 'n');

    if (how == QLatin1String("whole")) {
        QCOMPARE(SafeWrite::writeWhole(target, content), QString());
    } else {
        SafeWrite::File file(target);
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        QCOMPARE(QFileInfo(file.tempPath()).absolutePath(), QFileInfo(target).absolutePath());
        if (how == QLatin1String("device")) {
            QCOMPARE(file.device().write(content), qint64(content.size()));
        } else {
            file.device().close();
            QVERIFY(put(file.tempPath(), content));
        }
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
    }
    QCOMPARE(contentOf(target), content);
    QVERIFY(!QFileInfo(target).isSymLink());
    expected.sort();
    QCOMPARE(namesIn(dir.path()), expected);
    if (before == QLatin1String("link"))
        QCOMPARE(contentOf(elsewhere), QByteArray("not ours")); // a link is replaced, never written through
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(target).constData(), &st) == 0);
    if (before == QLatin1String("file"))
        QCOMPARE(int(st.st_mode & 07777), 0640); // the replaced file's permissions
}

// Whatever step fails, the old file stays as it was and no temporary file is left.
void TestSafeWrite::failureKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("folder cannot be written") << "read-only folder";
    QTest::newRow("given up before commit") << "cancel";
    QTest::newRow("ended without commit") << "destroyed";
    QTest::newRow("rename refused (a folder has the name)") << "folder in place";
}

void TestSafeWrite::failureKeepsTheOldFile()
{
    QFETCH(QString, failure);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/SaveAddr.mdb");
    if (failure == QLatin1String("folder in place")) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(put(target + QStringLiteral("/inside"), "kept"));
    } else {
        QVERIFY(put(target, "old content"));
    }
    const QStringList before = namesIn(folder);

    if (failure == QLatin1String("read-only folder")) {
        ReadOnlyFolder readOnly(folder);
        QVERIFY(readOnly.ok());
        SafeWrite::File file(target);
        QVERIFY(!file.open());
        QVERIFY(!file.errorString().isEmpty());
        QVERIFY(!SafeWrite::writeWhole(target, "new").isEmpty());
    } else if (failure == QLatin1String("cancel")) {
        SafeWrite::File file(target);
        QVERIFY(file.open());
        file.device().write("half of it");
        file.cancel();
        QVERIFY(!file.commit());
    } else if (failure == QLatin1String("destroyed")) {
        SafeWrite::File file(target);
        QVERIFY(file.open());
        file.device().write("half of it");
    } else {
        SafeWrite::File file(target);
        QVERIFY(file.open());
        file.device().write("new");
        QVERIFY(!file.commit());
        QVERIFY(!file.errorString().isEmpty());
        QVERIFY(!SafeWrite::writeWhole(target, "new").isEmpty());
    }
    QCOMPARE(namesIn(folder), before);
    if (failure == QLatin1String("folder in place"))
        QCOMPARE(contentOf(target + QStringLiteral("/inside")), QByteArray("kept"));
    else
        QCOMPARE(contentOf(target), QByteArray("old content"));
}

// Put in place only while no file has the name: one that is there stays.
void TestSafeWrite::keepExisting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("TODAY.MID"));
    QCOMPARE(SafeWrite::writeWhole(target, "first", SafeWrite::Place::KeepExisting), QString());
    QCOMPARE(contentOf(target), QByteArray("first"));
    SafeWrite::File file(target);
    QVERIFY(file.open());
    file.device().write("second");
    QVERIFY(!file.commit(SafeWrite::Place::KeepExisting));
    QVERIFY(file.existed());
    QCOMPARE(contentOf(target), QByteArray("first"));
    QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("TODAY.MID")});
}

// A rename never replaces a file that is there, on every kind of file system.
void TestSafeWrite::renameNoReplace_data()
{
    QTest::addColumn<bool>("noReplaceRename");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("targetThere");
    for (const auto &[kind, rename, links] : {std::tuple{"renameat2", true, true},
                                              std::tuple{"links, no renameat2", false, true},
                                              std::tuple{"neither", false, false}}) {
        QTest::addRow("%s, free name", kind) << rename << links << false;
        QTest::addRow("%s, name taken", kind) << rename << links << true;
    }
}

void TestSafeWrite::renameNoReplace()
{
    QFETCH(bool, noReplaceRename);
    QFETCH(bool, links);
    QFETCH(bool, targetThere);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    QVERIFY(put(from, "picture a"));
    if (targetThere)
        QVERIFY(put(to, "picture b"));
    const SafeWrite::RenameCalls calls = standIn(false, noReplaceRename, links, nullptr);

    const int err = SafeWrite::renameNoReplace(from, to, calls);
    if (targetThere) {
        QCOMPARE(err, EEXIST);
        QCOMPARE(contentOf(from), QByteArray("picture a"));
        QCOMPARE(contentOf(to), QByteArray("picture b"));
        QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    } else {
        QCOMPARE(err, 0);
        QCOMPARE(contentOf(to), QByteArray("picture a"));
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("b.jpg")});
    }
    // A missing source is said as such.
    QCOMPARE(SafeWrite::renameNoReplace(dir.filePath(QStringLiteral("none.jpg")), dir.filePath(QStringLiteral("c.jpg")),
                                        calls),
             ENOENT);
}

// A new name in another letter case: on a file system that keeps case it is an ordinary rename;
// on one that folds case both names are one entry, which is renamed in place and never unlinked
// (removing the "old" name would remove the file). A second link of the file under the new
// name, on a file system that keeps case, is another file's name: refused.
void TestSafeWrite::caseOnlyRename_data()
{
    QTest::addColumn<bool>("folding");
    QTest::addColumn<bool>("noReplaceRename");
    QTest::addColumn<bool>("links");
    QTest::addColumn<bool>("secondLink");
    QTest::addColumn<bool>("ownInodes");
    QTest::newRow("keeps case") << false << true << true << false << false;
    QTest::newRow("keeps case, second link there") << false << true << true << true << false;
    QTest::newRow("folds case") << true << true << true << false << false;
    QTest::newRow("folds case, links, no renameat2") << true << false << true << false << false;
    QTest::newRow("folds case, neither") << true << false << false << false << false;
    QTest::newRow("folds case, a number for each spelling") << true << true << true << false << true;
    QTest::newRow("folds case, a number for each spelling, neither") << true << false << false << false << true;
}

void TestSafeWrite::caseOnlyRename()
{
    QFETCH(bool, folding);
    QFETCH(bool, noReplaceRename);
    QFETCH(bool, links);
    QFETCH(bool, secondLink);
    QFETCH(bool, ownInodes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("beach.jpg"));
    const QString to = dir.filePath(QStringLiteral("Beach.JPG"));
    QVERIFY(put(from, "the only copy"));
    if (secondLink)
        QVERIFY(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0);
    QStringList unlinked;
    const SafeWrite::RenameCalls calls = standIn(folding, noReplaceRename, links, &unlinked, ownInodes);

    const int err = SafeWrite::renameNoReplace(from, to, calls);
    if (secondLink) {
        QCOMPARE(err, EEXIST);
        QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("Beach.JPG"), QStringLiteral("beach.jpg")}));
        return;
    }
    QCOMPARE(err, 0);
    // The file is there under its one entry, whole; nothing of the way is left beside it.
    QCOMPARE(namesIn(dir.path()).size(), 1);
    QCOMPARE(contentOf(QString::fromLocal8Bit(folding ? folded(QFile::encodeName(to).constData()) : QFile::encodeName(to))),
             QByteArray("the only copy"));
    if (!folding)
        QCOMPARE(namesIn(dir.path()), QStringList{QStringLiteral("Beach.JPG")});
    // No unlink ever took the file's last name.
    QVERIFY2(unlinked.isEmpty(), qPrintable(unlinked.join(QLatin1Char(' '))));
    // The same name: nothing to do.
    QCOMPARE(SafeWrite::renameNoReplace(to, to, calls), 0);
}

// A copy onto a disk that fills (a small memory disk, where the system allows mounting one):
// the copy says the disk is full, whether the kernel refuses a write or the final flush, and
// nothing half-written is left beside its place.
void TestSafeWrite::copyOntoAFullDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("a memory disk cannot be mounted here");
    const auto unmount = qScopeGuard([&disk] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QString source = dir.filePath(QStringLiteral("big.jpg"));
    QVERIFY(put(source, QByteArray(300 * 1024, 'b')));
    const QString small = dir.filePath(QStringLiteral("small.jpg"));
    QVERIFY(put(small, QByteArray(1000, 's')));
    QString why;
    QCOMPARE(SafeWrite::copyFile(small, disk + QStringLiteral("/small.jpg"), {}, &why), SafeWrite::CopyResult::Copied);
    QCOMPARE(SafeWrite::copyFile(source, disk + QStringLiteral("/big.jpg"), {}, &why), SafeWrite::CopyResult::DiskFull);
    QCOMPARE(namesIn(disk), QStringList{QStringLiteral("small.jpg")});
}


// A copy under a new name (a rename on a disk without links) is written under a short name of
// its own beside, and takes the new name only once whole, in one step: a run killed half way
// leaves nothing under the new name, whatever the disk offers.
void TestSafeWrite::copyTakesItsNameWhole_data()
{
    QTest::addColumn<bool>("noReplaceRename");
    QTest::addColumn<bool>("links");
    QTest::newRow("renameat2") << true << true;
    QTest::newRow("links, no renameat2") << false << true;
    QTest::newRow("neither (a FAT card)") << false << false;
}

void TestSafeWrite::copyTakesItsNameWhole()
{
    QFETCH(bool, noReplaceRename);
    QFETCH(bool, links);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(QStringLiteral("b.jpg"));
    const QByteArray content(300 * 1024, 'p');
    QVERIFY(put(from, content));
    SafeWrite::RenameCalls calls = standIn(false, noReplaceRename, links, nullptr);
    QStringList written;
    const auto open = calls.open;
    calls.open = [open, &written](const char *path, int flags, mode_t mode) {
        if (flags & O_CREAT)
            written << QFile::decodeName(path);
        return open(path, flags, mode);
    };
    QCOMPARE(SafeWrite::copyNoReplace(from, to, calls), 0);
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first() != to, qPrintable(written.first()));
    QVERIFY2(QFileInfo(written.first()).fileName().size() <= 24, qPrintable(written.first()));
    QCOMPARE(contentOf(to), content);
    QCOMPARE(contentOf(from), content);
    QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // A name taken meanwhile is never written over, and nothing of the copy stays.
    const QString taken = dir.filePath(QStringLiteral("c.jpg"));
    QVERIFY(put(taken, "picture c"));
    QCOMPARE(SafeWrite::copyNoReplace(from, taken, calls), EEXIST);
    QCOMPARE(contentOf(taken), QByteArray("picture c"));
    QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")}));
}

// A name as long as the disk allows (255 bytes) is written, copied and renamed by copy like any
// other: the temporary name beside it does not grow with it.
void TestSafeWrite::longestNamesHaveRoomBeside_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("written whole") << "whole";
    QTest::newRow("copied over") << "copy";
    QTest::newRow("renamed by copy") << "rename by copy";
}

void TestSafeWrite::longestNamesHaveRoomBeside()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".jpg");
    QCOMPARE(QFile::encodeName(longName).size(), 255);
    const QString from = dir.filePath(QStringLiteral("a.jpg"));
    const QString to = dir.filePath(longName);
    QVERIFY(put(from, "picture a"));
    if (how == QLatin1String("whole")) {
        QCOMPARE(SafeWrite::writeWhole(to, "picture a"), QString());
    } else if (how == QLatin1String("copy")) {
        QString why;
        QCOMPARE(SafeWrite::copyFile(from, to, {}, &why), SafeWrite::CopyResult::Copied);
    } else {
        QCOMPARE(SafeWrite::copyNoReplace(from, to, standIn(false, false, false, nullptr)), 0);
    }
    QCOMPARE(contentOf(to), QByteArray("picture a"));
    QCOMPARE(namesIn(dir.path()), (QStringList{QStringLiteral("a.jpg"), longName}));
}

// What a killed run left beside its files is known by its name, in the form made now and in
// the older ones; the user's own hidden files are not, and a leftover this run is still
// writing (changed since the start) stays.
void TestSafeWrite::leftoversOfAKilledRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("inner"))));
    const QString made = SafeWrite::besideName(dir.filePath(QStringLiteral("x.jpg")));
    QVERIFY(SafeWrite::isLeftover(QFileInfo(made).fileName()));
    QVERIFY(SafeWrite::isLeftover(QFileInfo(SafeWrite::besideName(made, "aside")).fileName()));
    const QStringList left{"inner/.x.jpg.0badf00d.part", "inner/.x.jpg.replaced3", ".mnemora-0a1b2c3d.part-journal"};
    const QStringList own{".x.jpg", ".x.jpg.part", "x.jpg.0badf00d.part", ".mnemora-0a1b2c3.part", "inner/.x.jpg.replaced"};
    for (const QString &name : left + own)
        QVERIFY(put(dir.filePath(name), "left"));
    QVERIFY(put(made, "being written"));
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
    for (const QString &name : left + own) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    QStringList listed = SafeWrite::leftoversIn(dir.path());
    listed.sort();
    QStringList expected{dir.filePath(QStringLiteral(".mnemora-0a1b2c3d.part-journal")), made};
    expected.sort();
    QCOMPARE(listed, expected);
    SafeWrite::removeLeftovers(dir.path(), true, QDateTime::currentSecsSinceEpoch() - 30);
    for (const QString &name : left)
        QVERIFY2(!QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    for (const QString &name : own)
        QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo::exists(made));
}

QTEST_GUILESS_MAIN(TestSafeWrite)
#include "tst_safewrite.moc"
