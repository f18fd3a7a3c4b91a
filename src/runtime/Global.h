#pragma once

// The globals of the windows: the message box's protocol, the trees' states, the windows
// themselves; and with AlbumState.h every shared variable. They belong to the window's thread.

#include "data/AlbumState.h"
#include "runtime/AlbumTreeState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QTreeWidgetItem;

// The message box's protocol (ShowMsg)
extern QString MsgText;
extern qint16 MsgStyle;
extern qint16 MsgAnswer;
extern QPointer<QWidget> MsgOwner;

// Album tree states
extern AlbumTreeState ExplorerTrees; // the explorer dialog's trees
extern AlbumTreeState OutlineTrees;  // the album page window's outline

// Form references
extern QPointer<QWidget> MainForm;
extern QPointer<QWidget> PhotoForm;
extern QPointer<QWidget> SelectForm;
extern QPointer<QWidget> SSSettingsForm;
extern QPointer<QWidget> CopyImagesForm;
extern QPointer<QWidget> CreateCDForm;

// Address-tree node last clicked in the address book
extern QTreeWidgetItem *AdrNode;

// Puts every variable of both headers back to its start value (zero, empty, no object),
// TwipsPerPixel included; tests run each case from the program's start state.
void ResetGlobals();
