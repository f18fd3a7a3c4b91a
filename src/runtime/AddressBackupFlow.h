#pragma once

// The Tools menu's "&Backup Address Book" and "&Restore Address Book": the folder or file asked
// of the user, the work (AddressBackup.h), the outcome told through the program's message box.

void BackupAddressBook();
void RestoreAddressBook();
