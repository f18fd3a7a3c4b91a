#pragma once

// How the program reaches the print dialog: by its form name "frmPrint" through the program's
// form makers, modal, or modeless for a movie's cover picture (one instance at a time).

#include <QString>

#include <functional>

class QWidget;
class frmPrint;

using PrintFormRegistrar = std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterPrintForms(const PrintFormRegistrar &registerMaker);

namespace PrintDialogHooks {
// The print job, run by the dialog's OK with the dialog holding every choice. Until a job is
// plugged in it prints nothing and leaves the dialog open.
extern std::function<void(frmPrint &dialog)> printPhotos;
} // namespace PrintDialogHooks
