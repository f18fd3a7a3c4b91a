/*
 * Connects the organising windows to the rest of the program: one routine hands over a maker for
 * each form name, another fills the hooks, and the add-photo hook leads back to ShowAddPhoto,
 * which runs a new dialog modally.
 */
#include "organise/OrganiseForms.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmAlbum.h"
#include "organise/frmCopyImages.h"
#include "organise/frmPassword.h"
#include "organise/frmSearch.h"
#include "organise/frmPhotoDetails.h"
#include "organise/frmScanGraphics.h"

#include <QPointer>

// Only makers are handed over here; a window is built when its maker is called, with the owner
// given then.
void RegisterOrganiseForms(const OrganiseFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmAddPhoto"), [](QWidget *owner) -> QWidget * { return new frmAddPhoto(owner); });
    registerMaker(QStringLiteral("frmCopyImages"), [](QWidget *owner) -> QWidget * { return new frmCopyImages(owner); });
    registerMaker(QStringLiteral("frmCreateCD"), [](QWidget *owner) -> QWidget * { return new frmCreateCD(owner); });
    registerMaker(QStringLiteral("frmPassword"), [](QWidget *owner) -> QWidget * { return new frmPassword(owner); });
    registerMaker(QStringLiteral("frmSearch"), [](QWidget *owner) -> QWidget * { return new frmSearch(owner); });
    registerMaker(QStringLiteral("frmAlbum"), [](QWidget *owner) -> QWidget * { return new frmAlbum(owner); });
    registerMaker(QStringLiteral("frmPhotoDetails"),
                  [](QWidget *owner) -> QWidget * { return new frmPhotoDetails(owner); });
    registerMaker(QStringLiteral("frmScanGraphics"),
                  [](QWidget *owner) -> QWidget * { return new frmScanGraphics(owner); });
}

void InstallOrganiseHooks()
{
    WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };
    InstallPasswordDialog();
}

void ShowAddPhoto(QWidget *opener)
{
    QWidget *owner = opener ? FormOf(opener) : MainForm.data();
    // The guarded pointer turns null if the form is destroyed during the modal loop, for instance
    // together with its owner; the delete below then does nothing instead of freeing it twice.
    QPointer<frmAddPhoto> form = new frmAddPhoto(owner);
    ShowModal(form, owner);
    delete form.data();
}
