#pragma once

// The address book saved into a file of its own ("SaveAddr.mdb" in a folder the user picks) and
// brought back from such a file; the dialogs around it are in AddressBackupFlow.h.

#include "platform/base/StepResult.h"

#include <QString>

// Each returns its result: a failure's message is the text to show.
// Backup: tables Address and FolderName with their rows and numbers into a new file at target,
// which replaces an earlier one only once it is complete.
StepResult WriteAddressBackup(const QString &target);
// Restore: the file is checked first (both tables and their key columns), then both tables are
// made anew and filled from it in one transaction; any failure changes nothing.
StepResult ReadAddressBackup(const QString &file);

// Text of the restore while the address window holds the table open.
inline constexpr const char *AddressInUseText = "You need to close the Address window first ...";
