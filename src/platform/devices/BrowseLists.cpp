/*
 * Widgets for browsing the disk: a combo box of drives, an indented list of a folder's ancestors
 * and subfolders, a list of the files in a folder that match a pattern, and a label that shortens
 * long paths for display. The folder and file lists keep their folder in the form cleanFolder
 * gives, so that equal folders compare equal. Files are listed in the background: setPath and
 * setPattern call refresh, refresh queues listFolder on a small pool, and take fills the list on
 * the widget's own thread. A generation number drops results that a later refresh has overtaken.
 */
#include "platform/devices/BrowseLists.h"

#include "platform/base/PathRules.h"
#include "platform/devices/Volumes.h"
#include "platform/forms/PlainText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPromise>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <dirent.h>
#include <sys/stat.h>

namespace {

DriveList::Source &driveSource()
{
    static DriveList::Source source;
    return source;
}

// Folder listings run here, apart from the picture decodes of the shared pool.
QThreadPool &listingPool()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(2);
    return pool;
}

// A relative path is taken from the current directory, and "..", doubled and trailing slashes are
// folded by text alone: "/media/x/../card/" becomes "/media/card". Links are not resolved.
QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

// ---- drives ----

void DriveList::setSource(Source source)
{
    driveSource() = std::move(source);
}

QStringList DriveList::machineDrives()
{
    QStringList drives{QStringLiteral("/")};
    const QString home = QStorageInfo(QDir::homePath()).rootPath();
    if (!home.isEmpty() && !drives.contains(home) && !Volumes::isPseudoFileSystem(home))
        drives << home;
    // The same volumes the camera watch offers: a card is listed whatever it was mounted as.
    for (const QString &volume : Volumes::readyVolumes()) {
        const QString clean = cleanFolder(volume);
        if (!drives.contains(clean))
            drives << clean;
    }
    return drives;
}

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Change(); });
}

// The choice is read before clear() and put back afterwards, even when its drive is no longer
// listed, so a refresh does not move the user elsewhere. Signals are blocked throughout: no Change
// comes from here.
void DriveList::refresh()
{
    const QString chosen = drive();
    const QStringList drives = driveSource() ? driveSource()() : machineDrives();
    QSignalBlocker quiet(this);
    clear();
    for (const QString &d : drives)
        addItem(d);
    if (!chosen.isEmpty()) {
        if (findText(chosen) < 0)
            addItem(chosen);
        setCurrentIndex(findText(chosen));
    }
}

QString DriveList::drive() const
{
    return currentText();
}

// The longest listed drive that holds the path wins: "/media/card" matches both "/" (1 character)
// and "/media/card" (11), and the second is taken.
QString DriveList::volumeOf(const QString &path) const
{
    const QString clean = cleanFolder(path);
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString d = itemText(i);
        if ((d == QLatin1String("/") || clean == d || clean.startsWith(PathRules::withTrailingSep(d)))
            && d.size() > best.size())
            best = d;
    }
    if (!best.isEmpty())
        return best;
    // Reached only when the list has no "/" and no other entry fits, as a source given to
    // setSource may leave it.
    const QString root = QStorageInfo(clean).rootPath();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

void DriveList::setDrive(const QString &path)
{
    const QString volume = volumeOf(path);
    int row = findText(volume);
    if (row < 0) {
        // Adding the row is kept quiet, so Change comes only from setCurrentIndex below, and only
        // when the current row really changes.
        QSignalBlocker quiet(this);
        addItem(volume);
        row = count() - 1;
    }
    setCurrentIndex(row);
}

// ---- folders ----

FolderList::FolderList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    ShowNamesAsTheyAre(this);
}

void FolderList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidgetItem *entry = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    if (!entry) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The base handler is not called for an entry, so itemDoubleClicked is not emitted. The path
    // is copied out first because setPath clears the list and deletes the entry.
    event->accept();
    // The folder is opened once the double click has been handled: the list it stood in goes.
    const QString folder = entry->data(Qt::UserRole).toString();
    setCurrentItem(entry);
    setPath(folder);
}

// Returns false for a folder that cannot be read, leaving the list and m_path as they were. The
// empty string needs its own test: cleanFolder would turn it into the current directory.
bool FolderList::setPath(const QString &folder)
{
    const QString clean = cleanFolder(folder);
    const QFileInfo info(clean);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !QDir(clean).isReadable())
        return false;
    // For "/media/card/DCIM" this gives "/", "/media", "/media/card" and the folder itself, at
    // levels 0 to 3. The subfolders then all stand at level 4, indented by 8 spaces, and row 3
    // becomes current.
    QStringList ancestors;
    for (QDir up(clean);; ) {
        ancestors.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    const QStringList subs = QDir(clean).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDir::Name | QDir::IgnoreCase);
    const bool changed = clean != m_path;
    {
        QSignalBlocker quiet(this);
        clear();
        int level = 0;
        for (const QString &a : ancestors) {
            const QString name = a == QLatin1String("/") ? a : QFileInfo(a).fileName();
            auto *item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + name, this);
            // The full path travels with the item, since its text is indented and holds only the
            // last part.
            item->setData(Qt::UserRole, a);
            ++level;
        }
        for (const QString &s : subs) {
            auto *item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + s, this);
            item->setData(Qt::UserRole, PathRules::join(clean, s));
        }
        setCurrentRow(int(ancestors.size()) - 1);
    }
    // Set before Change is emitted, so that a slot already finds the new folder. Opening the same
    // folder again rebuilds the list without a Change.
    m_path = clean;
    if (changed)
        emit Change();
    return true;
}

void FolderList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QListWidgetItem *entry = currentItem())
            setPath(entry->data(Qt::UserRole).toString());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QString FolderList::entryPath(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

// ---- files ----

FileList::FileList(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    ShowNamesAsTheyAre(this);
    setSortingEnabled(false);
    setUniformItemSizes(true); // one line of text each: thousands of names lay out at once
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *entry) {
        emit FileClick(row(entry));
    });
}

// "*.jpg; *.JPG;;*.png" gives "*.jpg" and "*.png": blanks go, and repeats are found without regard
// to case. An empty pattern gives no masks, and listFolder then matches nothing.
QStringList FileList::masks(const QString &pattern)
{
    QStringList result;
    for (const QString &mask : pattern.split(QLatin1Char(';'))) {
        const QString m = mask.trimmed();
        if (!m.isEmpty() && !result.contains(m, Qt::CaseInsensitive))
            result << m;
    }
    return result;
}

void FileList::setPath(const QString &folder)
{
    m_path = folder.isEmpty() ? QString() : cleanFolder(folder);
    refresh();
}

void FileList::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    refresh();
}

// Runs on a pool thread, so it must not touch the widget; folder and pattern come in as copies. A
// folder that cannot be opened gives the same empty listing as one without matches.
FileList::Listing FileList::listFolder(const QString &folder, const QString &pattern)
{
    Listing listing;
    std::vector<QRegularExpression> wanted;
    for (const QString &mask : masks(pattern))
        wanted.push_back(QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive));
    const auto matches = [&](const QString &name) {
        return std::any_of(wanted.cbegin(), wanted.cend(),
                           [&](const QRegularExpression &re) { return re.match(name).hasMatch(); });
    };
    const QByteArray base = QFile::encodeName(folder);
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return listing;
    std::vector<std::pair<QString, QString>> found; // (folded, name)
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.')) // hidden, and the folder's own entries
            continue;
        const QString name = QFile::decodeName(raw);
        if (!matches(name))
            continue;
        // Regular files, also through a link; the type from the listing where it gives one.
        bool regular = entry->d_type == DT_REG;
        // stat follows the link, so a link to a regular file is listed and a dangling one is left
        // out. Other entries are spared the call.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            const QByteArray full = base + '/' + raw;
            regular = ::stat(full.constData(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue;
        // A name that does not encode back to the same bytes could not be used to open the file,
        // so it is only counted.
        if (QFile::encodeName(name) != raw)
            ++listing.unlisted;
        else
            found.emplace_back(name.toLower(), name);
    }
    ::closedir(dir);
    // Sorts by the lower-cased name; names differing only in case are then ordered by their exact
    // spelling, whatever order readdir gave.
    std::sort(found.begin(), found.end());
    listing.names.reserve(qsizetype(found.size()));
    for (auto &entry : found)
        listing.names.append(std::move(entry.second));
    return listing;
}

void FileList::refresh()
{
    // If folder A is asked for as generation 1 and B as 2, A's late result finds m_generation at 2
    // and is dropped.
    const quint64 generation = ++m_generation;
    {
        QSignalBlocker quiet(this);
        clear();
        m_unlisted = 0;
    }
    if (m_path.isEmpty()) {
        m_pending = false;
        // With no folder, Listed is emitted before refresh returns; otherwise it comes later, from
        // take.
        emit Listed();
        return;
    }
    m_pending = true;
    auto promise = std::make_shared<QPromise<Listing>>();
    auto *watcher = new QFutureWatcher<Listing>(this);
    connect(watcher, &QFutureWatcher<Listing>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation && watcher->future().resultCount() > 0)
            take(watcher->result());
    });
    watcher->setFuture(promise->future());
    promise->start();
    listingPool().start([promise, folder = m_path, pattern = m_pattern] {
        promise->addResult(listFolder(folder, pattern));
        promise->finish();
    });
}

// The count and the pending flag are settled before Listed goes out, so its slots see a finished
// list.
void FileList::take(const Listing &listing)
{
    {
        QSignalBlocker quiet(this);
        setUpdatesEnabled(false);
        clear();
        addItems(listing.names);
        setUpdatesEnabled(true);
        m_unlisted = listing.unlisted;
    }
    m_pending = false;
    emit Listed();
    if (m_unlisted > 0)
        emit FilesUnlisted(m_unlisted);
}

QString FileList::fileName(int row) const
{
    const QListWidgetItem *entry = item(row);
    return entry ? entry->text() : QString();
}

// ---- the path label ----

PathLabel::PathLabel(const QString &text, QWidget *parent)
    : PlainLabel(text, parent)
{
}

QString PathLabel::shownText() const
{
    // A negative indent, QLabel's default, counts as none: a width of 200 with margin 4 and indent
    // -1 leaves 192.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    return fontMetrics().elidedText(ShownName(text()), Qt::ElideMiddle, std::max(room, 0));
}

bool PathLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The tooltip gives the whole path only when the label had to shorten it.
        if (shownText() != ShownName(text()))
            QToolTip::showText(help->globalPos(), PlainToolTip(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void PathLabel::paintEvent(QPaintEvent *event)
{
    // QLabel's own paintEvent is passed over, as it would draw the full text.
    QFrame::paintEvent(event); // the frame, if the label has one
    QPainter painter(this);
    const QRect inner = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, inner, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}
