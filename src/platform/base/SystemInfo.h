#pragma once

// Who is running the program and where its scratch files go.

#include <QString>

// The login name, at most 30 characters (the name keys the user's tree clipboard rows, so it
// must be the same at every start): a user without a name in the system's user list (common
// in containers), or with a blank one, is "uid" and the user number.
QString SystemUserName();
QString UserNameForUid(unsigned uid);

// The first 30 characters of `name`, or "uid" and the user number when it is blank.
QString UserNameFrom(const QString &name, unsigned uid);

// A temporary folder only this user can read, created when missing; always ends with "/".
QString PrivateTempDir();
