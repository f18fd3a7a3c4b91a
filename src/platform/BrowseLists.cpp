/*
 * Supplies the widgets for browsing the disk: a drop-down of volumes, a list of folders, a list of
 * files and a label that shortens long paths. The lists do not know one another; each reports
 * through its own signal, and the owner passes the new path on to the next. Paths are brought to
 * one absolute, clean form before they are compared or kept. Lists are refilled with their signals
 * blocked, so listeners hear of a finished change and not of the steps in between.
 */
#include "platform/BrowseLists.h"

#include "platform/PathRules.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// One source is shared by all drive lists. It is created on first use and starts empty, which
// means the machine's own drives are listed.
DriveList::Source &driveSource()
{
    static DriveList::Source source;
    return source;
}

// Files (not hidden) whose names the folder listing leaves out because they are not valid text
// in the system's encoding, counted when their names, read as far as they go, match a mask.
int undecodableFiles(const QString &folder, const QStringList &masks)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.'))
            continue;
        const QString decoded = QFile::decodeName(raw);
        // A name is undecodable when decoding and encoding it again does not give the same bytes.
        // In a UTF-8 system a lone byte E9 decodes to the replacement character, which encodes as
        // EF BF BD, so the file is counted.
        if (QFile::encodeName(decoded) == raw)
            continue;
        struct stat info;
        // The path is built from the raw bytes, because the decoded name would not lead back to
        // the file.
        const QByteArray full = QFile::encodeName(folder) + '/' + raw;
        if (::stat(full.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (QDir::match(masks, decoded))
            ++count;
    }
    ::closedir(dir);
    return count;
}

// Turns "/a/b/../c/" into "/a/c" without resolving symbolic links. An empty text would give the
// current directory, so callers that may get one test for it themselves.
QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

// ---- drives ----

void DriveList::setSource(Source source)
{
    // Lists already filled keep their entries until their next refresh().
    driveSource() = std::move(source);
}

// Puts the root first, then the volume holding the home folder, then the other ready volumes, each
// once and without pseudo file systems.
QStringList DriveList::machineDrives()
{
    QStringList drives{QStringLiteral("/")};
    const QString home = QStorageInfo(QDir::homePath()).rootPath();
    if (!home.isEmpty() && !drives.contains(home) && !Volumes::isPseudoFileSystem(home))
        drives << home;
    for (const QString &volume : Volumes::readyVolumes()) {
        const QString clean = cleanFolder(volume);
        if (!drives.contains(clean) && !Volumes::isPseudoFileSystem(clean))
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

// Reads the drives afresh but keeps the user's choice, adding it again if the source no longer
// names it. With no earlier choice, the combo box selects the first entry by itself.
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

QString DriveList::volumeOf(const QString &path) const
{
    const QString clean = cleanFolder(path);
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString d = itemText(i);
        // The longest matching volume wins. With "/", "/media" and "/media/usb" listed,
        // "/media/usb/x" belongs to "/media/usb". The added separator keeps "/media/usb2" from
        // matching "/media/usb", so it falls to "/media".
        if ((d == QLatin1String("/") || clean == d || clean.startsWith(PathRules::withTrailingSep(d)))
            && d.size() > best.size())
            best = d;
    }
    if (!best.isEmpty())
        return best;
    const QString root = QStorageInfo(clean).rootPath();
    return root.isEmpty() ? QStringLiteral("/") : root;
}

void DriveList::setDrive(const QString &path)
{
    const QString volume = volumeOf(path);
    int row = findText(volume);
    if (row < 0) {
        // The new row is added quietly; Change comes from setCurrentIndex below, and only if the
        // current row really moves.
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
}

void FolderList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidgetItem *entry = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    if (!entry) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // The folder is opened once the double click has been handled: the list it stood in goes.
    const QString folder = entry->data(Qt::UserRole).toString();
    // Selected first, so that the entry stays marked if setPath refuses the folder. The path was
    // copied out beforehand because a successful setPath deletes the entry.
    setCurrentItem(entry);
    setPath(folder);
}

// Lists the folder's ancestors, the folder itself and its subfolders, indented by depth. On a
// folder that is missing or unreadable it returns false and leaves the list and the path as they
// were.
bool FolderList::setPath(const QString &folder)
{
    const QString clean = cleanFolder(folder);
    const QFileInfo info(clean);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !QDir(clean).isReadable())
        return false;
    QStringList ancestors;
    // Climbs to the root, putting each parent in front. "/data/pics/old" gives "/", "/data",
    // "/data/pics" and "/data/pics/old" at levels 0 to 3; the subfolders follow at level 4,
    // indented by 8 blanks.
    for (QDir up(clean);; ) {
        ancestors.prepend(up.absolutePath());
        if (up.isRoot() || !up.cdUp())
            break;
    }
    const QStringList subs = QDir(clean).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDir::Name | QDir::IgnoreCase);
    // Compared before m_path is replaced. Opening the same folder again rereads its subfolders but
    // emits no Change.
    const bool changed = clean != m_path;
    {
        QSignalBlocker quiet(this);
        clear();
        int level = 0;
        for (const QString &a : ancestors) {
            // The root has no file name, so its path is shown instead of an empty line.
            const QString name = a == QLatin1String("/") ? a : QFileInfo(a).fileName();
            auto *item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + name, this);
            item->setData(Qt::UserRole, a);
            ++level;
        }
        for (const QString &s : subs) {
            auto *item = new QListWidgetItem(QString(level * 2, QLatin1Char(' ')) + s, this);
            item->setData(Qt::UserRole, PathRules::join(clean, s));
        }
        // The ancestors end with the opened folder itself, so the last of them is the current row.
        setCurrentRow(int(ancestors.size()) - 1);
    }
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
        // Accepted even without a current entry, so that Enter does not travel on to the dialog
        // and press its default button.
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
    // The files stay in the order the directory listing gives them.
    setSortingEnabled(false);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *entry) {
        emit FileClick(row(entry));
    });
}

// Splits a pattern at its semicolons, dropping blanks, empty parts and repeats that differ only in
// case: "*.jpg; *.JPG;;*.bmp" gives "*.jpg" and "*.bmp".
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

void FileList::refresh()
{
    {
        // Its block ends before FilesUnlisted is emitted; a blocker still alive there would
        // swallow that signal too.
        QSignalBlocker quiet(this);
        clear();
        m_unlisted = 0;
        if (m_path.isEmpty())
            return;
        QDir dir(m_path);
        // Without QDir::Hidden dot-files stay out; name filters match ignoring case by default.
        const QStringList names = dir.entryList(masks(m_pattern), QDir::Files, QDir::Name | QDir::IgnoreCase);
        addItems(names);
        m_unlisted = undecodableFiles(m_path, masks(m_pattern));
    }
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
    : QLabel(text, parent)
{
}

QString PathLabel::shownText() const
{
    // A negative indent, QLabel's default, counts as none. A width of 200 with margin 4 and indent
    // 10 leaves 200 - 8 - 10 = 182 pixels for the text.
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(room, 0));
}

// The full text appears as a tooltip only while the label shows a shortened one.
bool PathLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void PathLabel::paintEvent(QPaintEvent *event)
{
    // QLabel's own painting is passed over, as it would draw the full text beneath the shortened
    // one.
    QFrame::paintEvent(event); // the frame, if the label has one
    QPainter painter(this);
    const QRect inner = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, inner, int(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}
