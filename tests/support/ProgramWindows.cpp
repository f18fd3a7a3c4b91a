/*
 * Lets a test go through the program's windows by name. The names come from three sources: the
 * main and page windows that already stand, the registered forms, and a table of windows made by
 * class. MakeProgramWindow looks a name up in the same sources and tells through own whether it
 * made the window.
 */
#include "ProgramWindows.h"

#include "contacts/KindlistWindow.h"
#include "runtime/Global.h"
#include "runtime/frmMsg.h"
#include "shell/FormMakers.h"
#include "shell/frmAbout.h"
#include "show/FrmRecord.h"
#include "show/frmSSMsg.h"
#include "show/frmSSPassword.h"
#include "show/frmWave.h"
#include "tree/frmDropMenu.h"
#include "viewer/frmRTF.h"

#include <QMap>
#include <QWidget>

#include <functional>

namespace {

// The windows the program makes by their class rather than by a registered name.
const QMap<QString, std::function<QWidget *(QWidget *)>> &otherWindows()
{
    // Built on the first call and kept; a window is made only when its entry is called.
    // frmDropMenu ignores the owner, so no parent will delete it.
    static const QMap<QString, std::function<QWidget *(QWidget *)>> windows{
        {QStringLiteral("frmAbout"), [](QWidget *owner) { return new frmAbout(owner); }},
        {QStringLiteral("frmMsg"), [](QWidget *owner) { return new frmMsg(owner); }},
        {QStringLiteral("frmRTF"), [](QWidget *owner) { return new frmRTF(owner); }},
        {QStringLiteral("frmWave"), [](QWidget *owner) { return new frmWave(owner); }},
        {QStringLiteral("frmSSMsg"), [](QWidget *owner) { return new frmSSMsg(owner); }},
        {QStringLiteral("frmSSPassword"), [](QWidget *owner) { return new frmSSPassword(owner); }},
        {QStringLiteral("frmSSChkPswd"), [](QWidget *owner) { return new frmSSChkPswd(nullptr, owner); }},
        {QStringLiteral("FrmRecord"), [](QWidget *owner) { return new FrmRecord(owner); }},
        {QStringLiteral("KindlistWindow"), [](QWidget *owner) { return new KindlistWindow(QString(), owner); }},
        {QStringLiteral("frmDropMenu"), [](QWidget *) { return new frmDropMenu; }},
    };
    return windows;
}

} // namespace

QStringList ProgramWindowNames()
{
    return QStringList{QStringLiteral("frmMain"), QStringLiteral("frmPhoto")} + RegisteredFormNames()
           + otherWindows().keys();
}

// With own false the result is the live window, which the caller must not delete, or null when
// none is open.
QWidget *MakeProgramWindow(const QString &name, bool &own)
{
    own = false;
    if (name == QLatin1String("frmMain"))
        return MainForm.data();
    if (name == QLatin1String("frmPhoto"))
        return PhotoForm.data();
    own = true;
    // The table goes first; any name not in it is left to NewForm.
    if (otherWindows().contains(name))
        return otherWindows().value(name)(MainForm);
    return NewForm(name, MainForm);
}
