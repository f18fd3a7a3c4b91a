#pragma once

// Who is running the program and where its scratch files go.

#include <QString>

// The login name, at most 30 characters; when the system gives a blank name, the current
// time of day in the short time format (the name keys the user's tree clipboard rows).
QString SystemUserName();

// The first 30 characters of `name`, or the time of day when it is blank.
QString UserNameFrom(const QString &name);

// A temporary folder only this user can read, created when missing; always ends with "/".
QString PrivateTempDir();
