#pragma once

// How the other windows reach the help window: by its form name "frmHelp", modal, through
// WindowHooks::showForm and the program's form makers, or modeless as the user guide from the
// main window's Help menu. The caller sets HelpTopicNo first.

#include <QString>

#include <functional>

class QWidget;

// WindowHooks::showForm shows the real help window for "frmHelp" and hands every other name to
// the hook it replaces.
void InstallHelpViewer();

// Registers the help window with a program's form makers:
//   RegisterHelpForms(&RegisterFormMaker);
using HelpFormRegistrar = std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterHelpForms(const HelpFormRegistrar &registerMaker);

// A new help window shown modal over owner, released when it closes; the modal seam's answer
// or the dialog's result.
int ShowHelpModal(QWidget *owner);

// The user guide, modeless: a guide already open comes to the front instead of a second one.
QWidget *ShowHelpModeless(QWidget *owner);
