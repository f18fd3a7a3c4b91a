#include "runtime/WindowHooks.h"

#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "runtime/PhotoSlot.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QVBoxLayout>

namespace {

int showStandInForm(const QString &name, QWidget *owner)
{
    // The owner may be destroyed while the dialog waits and take the dialog with it; the guarded
    // pointer is then null and the delete below does nothing, where a plain pointer would be
    // deleted twice.
    QPointer<QDialog> form = new QDialog(owner);
    form->setObjectName(name);
    form->setWindowTitle(name);
    auto *layout = new QVBoxLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, form);
    QObject::connect(buttons, &QDialogButtonBox::accepted, form, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, form, &QDialog::reject);
    layout->addWidget(buttons);
    const int result = ShowModal(form, owner);
    delete form.data();
    return result;
}

void showMailByName(QWidget *owner)
{
    // Called through the hook, not showStandInForm, so a replaced showForm also supplies the mail
    // window here. The result is dropped: a retry is told by FormMode alone.
    WindowHooks::showForm(QStringLiteral("frmSendMail"), owner);
    if (FormMode == DmMailRetry)
        WindowHooks::showForm(QStringLiteral("frmSendMail"), owner);
    // Also clears a retry asked for by the second showing, so there is no third and the next
    // dialog does not inherit the mode.
    FormMode = DmNormal;
}

} // namespace

namespace WindowHooks {

std::function<void(qint16)> setFitMenu = [](qint16) {};
std::function<void(qint16)> setAutoPlay = [](qint16) {};
std::function<int(PhotoSlot &)> showCellFile = [](PhotoSlot &) { return 0; };
std::function<void(QWidget *)> showAddPhoto = [](QWidget *) {};
std::function<void(int, QWidget *)> colorNotesText = [](int, QWidget *) {};
std::function<void()> showMusicWindow = [] {};
std::function<void()> unloadMusicWindow = [] {};
std::function<void()> closeVoicePlayer = [] {};
std::function<void()> openAlbum = [] {};
std::function<int(const QString &, QWidget *)> showForm = showStandInForm;
std::function<void(bool)> openRecorder = [](bool modal) {
    if (modal)
        showStandInForm(QStringLiteral("FrmRecord"), nullptr);
};
std::function<QWidget *()> loadMusicWindow = [] { return nullptr; };
std::function<void()> restoreMusicWindow = [] {};
std::function<void()> backupAddressBook = [] {};
std::function<void()> restoreAddressBook = [] {};
std::function<QString(QWidget *)> pickFolder = [](QWidget *) { return QString(); };
std::function<void()> startPhotoMusic = [] {};
std::function<void(QWidget *)> showMailDialog = showMailByName;
std::function<void(int)> setWallpaper = [](int) {};

void restoreDefaults()
{
    // This name and the next two are DataHooks' own objects, brought in by using declarations, so
    // the reset reaches the data routines as well.
    showPasswordDialog = [] { return 1; };
    applyDisplaySize = [] {};
    releaseVoicePlayer = [](const QString &) {};
    setFitMenu = [](qint16) {};
    setAutoPlay = [](qint16) {};
    showCellFile = [](PhotoSlot &) { return 0; };
    showAddPhoto = [](QWidget *) {};
    colorNotesText = [](int, QWidget *) {};
    showMusicWindow = [] {};
    unloadMusicWindow = [] {};
    closeVoicePlayer = [] {};
    openAlbum = [] {};
    showForm = showStandInForm;
    openRecorder = [](bool modal) {
        if (modal)
            showStandInForm(QStringLiteral("FrmRecord"), nullptr);
    };
    loadMusicWindow = [] { return nullptr; };
    restoreMusicWindow = [] {};
    backupAddressBook = [] {};
    restoreAddressBook = [] {};
    pickFolder = [](QWidget *) { return QString(); };
    startPhotoMusic = [] {};
    showMailDialog = showMailByName;
    setWallpaper = [](int) {};
}

} // namespace WindowHooks
