/*
 * Registers a maker that builds a new frmPrint on each call.
 */
#include "print_help/PrintDialog.h"

#include "print_help/frmPrint.h"

void RegisterPrintForms(const PrintFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmPrint"), [](QWidget *owner) -> QWidget * { return new frmPrint(owner); });
}
