#pragma once

// The open part of a common dialog control: its settings are properties the callers set by
// name (DialogTitle, InitDir, Filter in the "Text (*.x)|*.x|…" form, FilterIndex from 1, Flags,
// CancelError, FileName), and showOpen() asks for one existing file.
//
// The dialog is a QFileDialog shown through the modal seam under the kind "QFileDialog"; the
// seam's request carries the dialog, so a test selects a file in it (selectFile) and answers
// QDialog::Accepted, or answers Rejected for Cancel.

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

class FileOpenDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DialogTitle MEMBER m_dialogTitle)
    Q_PROPERTY(QString InitDir MEMBER m_initDir)
    Q_PROPERTY(QString Filter MEMBER m_filter)
    Q_PROPERTY(int FilterIndex MEMBER m_filterIndex)
    Q_PROPERTY(int Flags MEMBER m_flags)
    Q_PROPERTY(bool CancelError MEMBER m_cancelError)
    Q_PROPERTY(QString FileName MEMBER m_fileName)

public:
    explicit FileOpenDialog(QObject *parent = nullptr);

    QString dialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString &title) { m_dialogTitle = title; }
    QString initDir() const { return m_initDir; }
    void setInitDir(const QString &folder) { m_initDir = folder; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int index) { m_filterIndex = index; }
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    bool cancelError() const { return m_cancelError; }
    void setCancelError(bool on) { m_cancelError = on; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &path) { m_fileName = path; }

    // Shows the open dialog over owner. True with FileName set to the chosen file's full path;
    // false when the user cancelled (FileName unchanged).
    bool showOpen(QWidget *owner);

    // The name filters of a "Text (*.x)|*.x|…" filter, as Qt's file dialog takes them.
    static QStringList qtNameFilters(const QString &filter);

    // The flag that the chosen file must exist.
    static constexpr int FileMustExist = 0x1000;

private:
    QString m_dialogTitle;
    QString m_initDir;
    QString m_filter;
    int m_filterIndex = 0;
    int m_flags = 0;
    bool m_cancelError = false;
    QString m_fileName;
};
