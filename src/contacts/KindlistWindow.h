#pragma once

// "Import Address": the address importer's window. The user picks a vCard or CSV file; its
// contacts go into the folder "Outlook Express" of the album database, and the window tells
// how many were imported and how many skipped.

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The album database the importer and the label printer work on: the album folder handed over
// in MNEMORA_ALBUM_DIR, and the database file in it. Empty when no folder was handed over.
QString HandedAlbumDatabase();

class KindlistWindow : public QWidget
{
    Q_OBJECT

public:
    explicit KindlistWindow(const QString &databasePath, QWidget *parent = nullptr);

    // Imports one file; returns whether anything was written.
    bool importFile(const QString &path);
    void cmdChoose_Click();

private:
    QString m_databasePath;
    QLabel *m_lblInfo = nullptr;
    QLabel *m_lblResult = nullptr;
    QPushButton *m_cmdChoose = nullptr;
    QPushButton *m_cmdClose = nullptr;
};
