#include "platform/base/Settings.h"

#include "platform/base/SafeWrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kOrganisation = "Vantrel";
const char *const kApplication = "Vantrel Mnemora V7.0";

// Sections and keys are case-insensitive: callers spell some keys in more than one way
// ("NotesFStype"/"NotesFSType"), and every spelling names one value. Fold them.
QString foldedKey(const QString &section, const QString &key)
{
    return section.toLower() + QLatin1Char('/') + key.toLower();
}

// The store holds secrets (the screen saver's password hash), so its file is the user's alone:
// made 0600 before the first write (the store rewrites it as a new file that takes the old
// one's permissions, so no moment leaves it readable by others), and an older file that others
// may read or write is tightened.
void keepStorePrivate(const QString &file, bool writing)
{
    if (file.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(file);
    struct stat info;
    if (::stat(native.constData(), &info) == 0) {
        if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
            (void)::chmod(native.constData(), info.st_mode & 0700);
        return;
    }
    if (!writing || errno != ENOENT || !SafeWrite::makePrivateFolder(QFileInfo(file).path()))
        return;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    (void)::fchmod(fd, 0600); // whatever the umask took away
    ::close(fd);
}

std::unique_ptr<QSettings> plainStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QLatin1String(kOrganisation),
                                       QLatin1String(kApplication));
}

// The store's file, found once for each folder the store is in.
QMutex fileNameLock;
QString knownFileName;

QString storeFileName()
{
    QMutexLocker lock(&fileNameLock);
    if (knownFileName.isEmpty())
        knownFileName = plainStore()->fileName();
    return knownFileName;
}

// The store, its file made private first (writing: made when missing).
std::unique_ptr<QSettings> openStore(bool writing = false)
{
    keepStorePrivate(storeFileName(), writing);
    return plainStore();
}

// Reads go through one store kept open while its file stays as it was (the same file, size and
// times): making a store looks each of its files up again, and the start reads many keys.
struct Reader
{
    QMutex lock;
    std::unique_ptr<QSettings> settings;
    QString file;
    bool present = false;
    struct stat seen = {};
};

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

template <typename Use>
auto readStore(Use &&use)
{
    const QString file = storeFileName();
    keepStorePrivate(file, false);
    struct stat now = {};
    const bool present = !file.isEmpty() && ::stat(QFile::encodeName(file).constData(), &now) == 0;
    static Reader reader;
    QMutexLocker lock(&reader.lock);
    if (!reader.settings || reader.file != file || reader.present != present
        || (present && !sameFile(reader.seen, now))) {
        reader.settings = plainStore();
        reader.file = file;
        reader.present = present;
        reader.seen = now;
    }
    return use(*reader.settings);
}

// Writes the store's changes. The store rewrites its file as a new file synced and renamed over
// the old one; the rename reaches the disk with the folder.
void commitStore(QSettings &settings)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        (void)SafeWrite::syncFolderOf(settings.fileName());
}

// Keys saved in batches and not yet in the file, and the one writer of the store. Whoever
// rewrites the file holds fileLock; the worker takes the pending keys only while it holds it,
// so a later direct save of the same key cannot be overtaken by an older batched value.
struct Store
{
    QMutex fileLock;
    QMutex pendingLock;
    QHash<QString, QString> pending; // folded key -> value
    std::function<void()> observer;
    QThreadPool worker;
    bool flushAtEnd = false;
    Store() { worker.setMaxThreadCount(1); }
    ~Store() { worker.waitForDone(); }
};

thread_local int t_batchDepth = 0; // SettingsBatch objects alive on this thread

Store &store()
{
    static Store s;
    return s;
}

void wrote()
{
    QMutexLocker lock(&store().pendingLock);
    const std::function<void()> observer = store().observer;
    lock.unlock();
    if (observer)
        observer();
}

// The batched keys written now: called on the worker.
void writePending()
{
    Store &st = store();
    QMutexLocker file(&st.fileLock);
    QHash<QString, QString> batch;
    {
        QMutexLocker lock(&st.pendingLock);
        batch = st.pending;
    }
    if (batch.isEmpty())
        return;
    const std::unique_ptr<QSettings> settings = openStore(true);
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        settings->setValue(it.key(), it.value());
    commitStore(*settings); // the screen-saver program reads the same file
    {
        // Keys saved again meanwhile stay for the next write.
        QMutexLocker lock(&st.pendingLock);
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            const auto now = st.pending.constFind(it.key());
            if (now != st.pending.cend() && now.value() == it.value())
                st.pending.erase(now);
        }
    }
    file.unlock();
    wrote();
}

bool pendingValue(const QString &folded, QString *value)
{
    Store &st = store();
    QMutexLocker lock(&st.pendingLock);
    const auto it = st.pending.constFind(folded);
    if (it == st.pending.cend())
        return false;
    if (value)
        *value = it.value();
    return true;
}

// A direct write of one key: an older batched value of it must not land after this one.
void dropPending(const QString &folded)
{
    QMutexLocker lock(&store().pendingLock);
    store().pending.remove(folded);
}

} // namespace

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue)
{
    QString saved;
    if (pendingValue(foldedKey(section, key), &saved))
        return saved;
    const QVariant value = readStore([&](QSettings &store) { return store.value(foldedKey(section, key)); });
    if (!value.isValid())
        return defaultValue;
    // A text holding a comma can come back as a list; every value we write is one text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingExists(const QString &section, const QString &key)
{
    if (pendingValue(foldedKey(section, key), nullptr))
        return true;
    return readStore([&](QSettings &store) { return store.contains(foldedKey(section, key)); });
}

void SaveSetting(const QString &section, const QString &key, const QString &value)
{
    if (t_batchDepth > 0) {
        SaveSettings(section, {{key, value}}); // gathered into the batch's one write
        return;
    }
    QMutexLocker file(&::store().fileLock);
    dropPending(foldedKey(section, key));
    const std::unique_ptr<QSettings> store = openStore(true);
    store->setValue(foldedKey(section, key), value);
    commitStore(*store); // the screen-saver program reads the same file
    file.unlock();
    wrote();
}

void SaveSettings(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    if (values.isEmpty())
        return;
    Store &st = store();
    {
        QMutexLocker lock(&st.pendingLock);
        for (const auto &[key, value] : values)
            st.pending.insert(foldedKey(section, key), value);
        if (!st.flushAtEnd && QCoreApplication::instance()) {
            st.flushAtEnd = true;
            qAddPostRoutine(FlushSettings);
        }
    }
    if (t_batchDepth == 0)
        st.worker.start(writePending);
}

SettingsBatch::SettingsBatch()
{
    ++t_batchDepth;
}

SettingsBatch::~SettingsBatch()
{
    if (--t_batchDepth == 0)
        store().worker.start(writePending);
}

void FlushSettings()
{
    store().worker.waitForDone();
}

void SetSettingsWriteObserver(std::function<void()> observer)
{
    QMutexLocker lock(&store().pendingLock);
    store().observer = std::move(observer);
}

void DeleteSetting(const QString &section, const QString &key)
{
    QMutexLocker file(&::store().fileLock);
    dropPending(foldedKey(section, key));
    const std::unique_ptr<QSettings> store = openStore(true);
    store->remove(foldedKey(section, key));
    commitStore(*store);
    file.unlock();
    wrote();
}

void SetSettingsFolder(const QString &folder)
{
    FlushSettings(); // what was saved goes to the folder it was saved for
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QMutexLocker lock(&fileNameLock);
    knownFileName.clear();
}
