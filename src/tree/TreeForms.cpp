#include "tree/TreeForms.h"

#include "tree/frmSelect.h"

void RegisterTreeForms(const TreeFormRegistrar &registerMaker)
{
    // The dialog's load reads the mode globals its opener has set.
    registerMaker(QStringLiteral("frmSelect"), [](QWidget *owner) -> QWidget * { return new frmSelect(owner); });
}
