/*
 * Builds frmHelp either modal, deleted once ShowModal returns, or modeless, remembered in one
 * static pointer that later requests reuse. InstallHelpViewer puts itself in front of the hook it
 * finds.
 */
#include "print_help/HelpViewer.h"

#include "runtime/FormRuntime.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "print_help/frmHelp.h"

#include <QPointer>

namespace {

QPointer<frmHelp> &modelessGuide()
{
    static QPointer<frmHelp> guide;
    return guide;
}

} // namespace

void InstallHelpViewer()
{
    // The old hook is copied before the assignment, or other names would call this lambda forever.
    WindowHooks::showForm = [previous = WindowHooks::showForm](const QString &name, QWidget *owner) {
        if (name == QLatin1String("frmHelp"))
            return ShowHelpModal(owner);
        return previous(name, owner);
    };
}

void RegisterHelpForms(const HelpFormRegistrar &registerMaker)
{
    registerMaker(QStringLiteral("frmHelp"), [](QWidget *owner) -> QWidget * { return new frmHelp(owner); });
}

int ShowHelpModal(QWidget *owner)
{
    // Turns null if the form is destroyed while shown, which makes the later delete harmless.
    QPointer<frmHelp> form = new frmHelp(owner);
    const int result = ShowModal(form, owner);
    delete form.data();
    return result;
}

QWidget *ShowHelpModeless(QWidget *owner)
{
    QPointer<frmHelp> &guide = modelessGuide();
    if (guide) {
        guide->showNormal();
        guide->raise();
        guide->activateWindow();
        return guide;
    }
    guide = new frmHelp(owner);
    // Closing destroys the form and clears the pointer, so the next call builds a new one.
    guide->setAttribute(Qt::WA_DeleteOnClose);
    guide->setModal(false);
    CentreOnOwner(guide, owner);
    guide->show();
    return guide;
}
