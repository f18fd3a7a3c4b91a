/*
 * Changes of folder and of pattern both end in refill(), which reads the folder afresh; files
 * added to it later appear only after another refill.
 */
#include "show/FileListBox.h"

#include "platform/base/PathRules.h"

#include <QDir>
#include <QFileInfo>

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileListBox::setPattern(const QString &pattern)
{
    m_pattern = pattern;
    if (!m_path.isEmpty())
        refill();
}

bool FileListBox::setPath(const QString &folder)
{
    // Checked before anything is stored, so a refused folder leaves both m_path and the entries
    // alone.
    const QString path = PathRules::withoutTrailingSep(folder);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    m_path = path;
    refill();
    return true;
}

bool FileListBox::setListIndex(int index)
{
    if (index < 0 || index >= count())
        return false;
    setCurrentRow(index);
    return true;
}

QString FileListBox::entry(int index) const
{
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

void FileListBox::refill()
{
    clear();
    // Empty parts are skipped: "*.mp3;;*.wav" gives two filters, and an empty pattern falls back
    // to "*".
    const QStringList patterns = m_pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QDir dir(m_path);
    dir.setNameFilters(patterns.isEmpty() ? QStringList{QStringLiteral("*")} : patterns);
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    addItems(dir.entryList());
}
