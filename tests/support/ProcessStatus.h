#pragma once

#include <QByteArray>
#include <QtGlobal>

// The number after `key` (such as "VmRSS:" or "VmHWM:", in kB) in this process's
// /proc/self/status, or -1 when it cannot be read.
qint64 ProcessStatusValue(const QByteArray &key);

// The number after `key` (such as "wchar:", the bytes handed to write calls so far) in this
// process's /proc/self/io, or -1 when it cannot be read.
qint64 ProcessIoValue(const QByteArray &key);
