#pragma once

// The windows of adding and organising photos, as the album program opens them by their form
// name, and the routines the lower layers reach through hooks.

#include <QString>

#include <functional>

class QWidget;

// Registers each window with the program's form makers:
//   RegisterOrganiseForms(&RegisterFormMaker);
using OrganiseFormRegistrar =
    std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterOrganiseForms(const OrganiseFormRegistrar &registerMaker);

// Plugs ShowAddPhoto into WindowHooks::showAddPhoto and the password dialog into
// WindowHooks::showPasswordDialog.
void InstallOrganiseHooks();

// Shows the add dialog modal for the targets and the mode the caller left in FormMode, owned by
// the form of opener (the main window when none).
void ShowAddPhoto(QWidget *opener);
