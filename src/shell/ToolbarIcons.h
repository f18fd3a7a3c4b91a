#pragma once

// The main window's toolbar pictures, drawn here by key ("OutlineOn", "Play", "Pic No." ...),
// so the program ships no picture files for them. An unknown key gives an empty icon.

#include <QIcon>
#include <QString>

QIcon ToolbarIcon(const QString &key);
