#pragma once

// The tree's windows as the album program opens them by their form name.

#include <QString>

#include <functional>

class QWidget;

// Registers the explorer dialog "frmSelect" with the program's form makers:
//   RegisterTreeForms(&RegisterFormMaker);
using TreeFormRegistrar =
    std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)>;
void RegisterTreeForms(const TreeFormRegistrar &registerMaker);
