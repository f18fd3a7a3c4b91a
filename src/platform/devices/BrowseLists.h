#pragma once

// The three browse lists of the dialogs that pick files and folders: the volumes of the
// machine, the folders of one folder with its ancestors, and the files of one folder that
// match a pattern. Each list's Change runs for code and user changes alike.
//
// Volumes stand where drive letters stood: "the first three characters of a path" are the
// volume the path lies on, found by mount point.

#include "platform/forms/PlainText.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <functional>

class DriveList : public QComboBox
{
    Q_OBJECT

public:
    using Source = std::function<QStringList()>;

    // Where the list's volumes come from; tests hand in their own folders. An empty source
    // puts the machine's own back.
    static void setSource(Source source);
    // The machine's volumes: the root file system, the home folder's volume and the ready
    // removable volumes, each once, by mount point.
    static QStringList machineDrives();

    explicit DriveList(QWidget *parent = nullptr);

    void refresh(); // reads the volumes again, keeping the chosen one
    QString drive() const;
    // Chooses the volume path lies on (adding it when the list lacks it); Change runs when the
    // choice changes.
    void setDrive(const QString &path);
    // The volume of the list that path lies on (the longest mount point that holds it), else
    // the mount point the file system gives.
    QString volumeOf(const QString &path) const;

signals:
    void Change();
};

class FolderList : public QListWidget
{
    Q_OBJECT

public:
    explicit FolderList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    // Opens folder: its ancestors from the root, then its sub-folders sorted by name. False,
    // the list as it was, when the folder cannot be read. Change runs when the path changes.
    bool setPath(const QString &folder);
    // The folder an entry stands for.
    QString entryPath(int row) const;

signals:
    void Change();

protected:
    // Enter opens the highlighted folder and stops there: it never reaches the dialog's default
    // button, so only that button itself confirms.
    void keyPressEvent(QKeyEvent *event) override;
    // A click only highlights a folder; a double click opens it, whatever the style's habit.
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString m_path;
};

class FileList : public QListWidget
{
    Q_OBJECT

public:
    explicit FileList(QWidget *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &folder);
    // Masks separated by ";" ("*.jpg;*.jpeg"), matched ignoring letter case.
    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern);
    // Lists the folder's files again: sorted by name, hidden files left out. The folder is
    // read on a worker; the list is emptied now and filled in one step when the listing comes
    // (Listed), a listing overtaken by a newer one dropped.
    void refresh();
    bool listPending() const { return m_pending; }

    // One read of a folder: the names of its files (not hidden) that match the pattern, sorted
    // by name ignoring case, and how many matching files have names that are not valid text in
    // the system's encoding (they can be neither shown nor opened by name). Runs on any thread.
    struct Listing
    {
        QStringList names;
        int unlisted = 0;
    };
    static Listing listFolder(const QString &folder, const QString &pattern);

    int fileCount() const { return count(); }
    QString fileName(int row) const;
    int listIndex() const { return currentRow(); }

    static QStringList masks(const QString &pattern);

    // Files of the folder that match the pattern but cannot be listed: their names are not
    // valid text in the system's encoding, so they can be neither shown nor opened by name.
    int unlistedCount() const { return m_unlisted; }

signals:
    void FileClick(int row);
    // After a listing that left files out (unlistedCount() of them).
    void FilesUnlisted(int count);
    // The list holds the listing of path() and pattern().
    void Listed();

private:
    void take(const Listing &listing);

    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    int m_unlisted = 0;
    quint64 m_generation = 0;
    bool m_pending = false;
};

// The label above a folder list: the whole path as its text, shown cut in the middle with an
// ellipsis when it is wider than the label (the whole path in its tool tip).
class PathLabel : public PlainLabel
{
    Q_OBJECT

public:
    explicit PathLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // The text as the label draws it.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
