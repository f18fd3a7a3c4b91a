#pragma once

// A file list box: the files of one folder whose names match a pattern list ("*.mp3;*.wav"),
// in name order, letter case ignored both in the patterns and in the order. Path selects the
// folder and fills the list again; ListIndex is the current entry (-1 none).

#include <QListWidget>
#include <QString>
#include <QStringList>

class FileListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit FileListBox(QWidget *parent = nullptr);

    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern); // fills the list again when a folder is set

    // The folder, without a trailing separator. Setting a folder that does not exist fails and
    // keeps the list as it was.
    QString path() const { return m_path; }
    bool setPath(const QString &folder);

    int listCount() const { return count(); }
    int listIndex() const { return currentRow(); }
    // An index outside the list fails and changes nothing.
    bool setListIndex(int index);
    // The name (without folder) of entry index; "" outside the list.
    QString entry(int index) const;

private:
    void refill();

    QString m_pattern;
    QString m_path;
};
