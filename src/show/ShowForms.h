#pragma once

// The show's windows as the album program opens them by their form name.

#include <QString>

#include <functional>

class QWidget;

// Registers each of the show's windows with the program's form makers:
//   RegisterShowForms(&RegisterFormMaker);
using ShowFormRegistrar =
    std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterShowForms(const ShowFormRegistrar &registerMaker);

// A new full-screen show window over owner (its load runs now).
QWidget *NewShowWindow(QWidget *owner);
