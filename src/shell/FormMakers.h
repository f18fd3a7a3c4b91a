#pragma once

// Windows of other parts of the program that the main window opens by their form name. Each
// part registers the maker of its window; until it does, a stand-in of that name takes its
// place, so the modal seam always sees the form's name as the request kind and tests answer it
// like the real window.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

using FormMaker = std::function<QWidget *(QWidget *owner)>;

// An empty maker puts the stand-in back.
void RegisterFormMaker(const QString &name, FormMaker maker);

// The names of the forms registered, sorted.
QStringList RegisteredFormNames();

// A new instance of the form (its load runs now), owned by owner.
QWidget *NewForm(const QString &name, QWidget *owner);

// Makes the form, shows it modal over owner and releases it; returns the seam's answer or the
// dialog's result. The form's results come back in the shared globals.
int ShowFormModal(const QString &name, QWidget *owner);

// Shows the form modeless: the loaded instance of that name when there is one, else a new one
// owned by owner (none: a window of its own), released when it closes. Returns the form.
QWidget *ShowFormModeless(const QString &name, QWidget *owner);

// Brings the loaded form back from minimised and shows it (loading it as above when it is not
// loaded). Returns the form.
QWidget *RestoreForm(const QString &name, QWidget *owner);
