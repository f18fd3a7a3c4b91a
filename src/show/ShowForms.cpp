/*
 * Gives the registrar a maker under each show window's form name; a maker returns a new window
 * built with the owner.
 */
#include "show/ShowForms.h"

#include "show/frmSSPhoto.h"
#include "show/frmSSSettings.h"

QWidget *NewShowWindow(QWidget *owner)
{
    return new frmSSPhoto(owner);
}

void RegisterShowForms(const ShowFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmSSPhoto"), &NewShowWindow);
    registerMaker(QStringLiteral("frmSSSettings"), [](QWidget *owner) -> QWidget * { return new frmSSSettings(owner); });
}
