/*
 * Two menu commands that each run in one pass: ask for a place, hand it to the data routine and
 * report through one message box. The outcome comes back as a StepResult, whose message is shown
 * unchanged on failure. Backup asks for a folder and fixes the file name itself, while restore
 * asks for the file; cancelling either question ends the command silently.
 */
#include "runtime/AddressBackupFlow.h"

#include "data/AddressBackup.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>

namespace {

bool chooseBackupFile(QWidget *owner, QString &chosen)
{
    QFileDialog dialog(owner, QStringLiteral("Open"));
    dialog.setObjectName(QStringLiteral("QFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("*.mdb")});
    dialog.selectFile(QStringLiteral("SaveAddr.mdb"));
    // The lambda holds a guarded pointer, so a dialog already destroyed when the lambda runs gives
    // 0, which is QDialog::Rejected and counts as cancelled.
    QPointer<QFileDialog> shown(&dialog);
    const ModalRequest request{QStringLiteral("QFileDialog"), dialog.windowTitle(), QStringLiteral("*.mdb"), 0,
                               &dialog};
    if (ModalSeam::run(request, [shown] { return shown ? shown->exec() : 0; }) != QDialog::Accepted)
        return false;
    // value(0) gives an empty string when nothing is selected, so an empty selection is reported
    // as no choice.
    chosen = dialog.selectedFiles().value(0);
    return !chosen.isEmpty();
}

} // namespace

void BackupAddressBook()
{
    FormMode = DmPickFolder;
    MsgText = WindowHooks::pickFolder(MainForm);
    // Read at once: every later message box overwrites MsgText.
    const QString folder = MsgText;
    if (folder.isEmpty())
        return;
    const QString file = PathRules::join(folder, QStringLiteral("SaveAddr.mdb"));
    if (const StepResult written = WriteAddressBackup(file); written.failed())
        ShowMsg(written.message(), MsgOkOnly, MainForm);
    else
        ShowMsg(QStringLiteral("The Address book has been exported to '%1' successfully").arg(file), MsgOkOnly,
                MainForm);
}

void RestoreAddressBook()
{
    QString file;
    if (!chooseBackupFile(MainForm, file))
        return;
    // Tested before the import, so a missing file gets its own message and ReadAddressBackup is
    // not called.
    if (!FileExists(file)) {
        ShowMsg(QStringLiteral("The imported Address file does not exist ..."), MsgOkOnly, MainForm);
        return;
    }
    if (const StepResult read = ReadAddressBackup(file); read.failed())
        ShowMsg(read.message(), MsgOkOnly, MainForm);
    else
        ShowMsg(QStringLiteral("The Address book has been imported successfully"), MsgOkOnly, MainForm);
}
