#include "show/ShowForms.h"

#include "show/frmSSPhoto.h"

QWidget *NewShowWindow(QWidget *owner)
{
    return new frmSSPhoto(owner);
}

void RegisterShowForms(const ShowFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmSSPhoto"), &NewShowWindow);
}
