/*
 * Asks the user for one existing file with Qt's own dialog and keeps the choice as an absolute
 * path. The caller sets title, folder, filter and flags first; showOpen() turns the filter into
 * Qt's form and runs the dialog through ModalSeam. A false result leaves the stored file name
 * unchanged.
 */
#include "show/FileOpenDialog.h"

#include "platform/forms/ModalSeam.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

FileOpenDialog::FileOpenDialog(QObject *parent)
    : QObject(parent)
{
}

QStringList FileOpenDialog::qtNameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Text and patterns come in pairs, and a last text without patterns is dropped.
    // "Sound|*.mp3;*.wav" becomes "Sound (*.mp3 *.wav)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts.at(i).trimmed();
        const QString patterns = parts.at(i + 1).trimmed();
        const QString qtPatterns = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The text often shows the patterns already ("MIDI File (*.mid)"); Qt reads the patterns
        // from the last parentheses, so those must be the real ones.
        if (text.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            result.append(text.left(text.size() - patterns.size() - 2) + QLatin1Char('(') + qtPatterns
                          + QLatin1Char(')'));
        else
            result.append(text + QStringLiteral(" (") + qtPatterns + QLatin1Char(')'));
    }
    return result;
}

bool FileOpenDialog::showOpen(QWidget *owner)
{
    QFileDialog dialog(owner, m_dialogTitle.isEmpty() ? QStringLiteral("Open") : m_dialogTitle, m_initDir);
    dialog.setObjectName(QStringLiteral("QFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = qtNameFilters(m_filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The filter index counts from 1 and is held in range: with three filters, 0 selects the
        // first and 9 the third.
        dialog.selectNameFilter(filters.value(qBound(1, m_filterIndex, int(filters.size())) - 1));
    }
    if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);

    // The guarded pointer lets the callback answer 0, which is not Accepted, if the dialog is
    // already gone.
    QPointer<QFileDialog> shown(&dialog);
    const ModalRequest request{QStringLiteral("QFileDialog"), dialog.windowTitle(), m_filter, 0, &dialog};
    const int answer = ModalSeam::run(request, [shown] { return shown ? shown->exec() : 0; });
    if (answer != QDialog::Accepted)
        return false;
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return false;
    const QFileInfo file(chosen);
    // Without the FileMustExist flag, a name that is no file passes this test.
    if ((m_flags & FileMustExist) && !file.isFile())
        return false;
    m_fileName = file.absoluteFilePath();
    return true;
}
