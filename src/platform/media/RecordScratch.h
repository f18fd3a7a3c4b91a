#pragma once

// The recorder's scratch file, a temporary file of its own, laid down afresh from the shipped
// template before each recording. False with error set when either file fails.

#include <QString>

bool LayRecordingScratch(const QString &templatePath, const QString &scratchPath, QString &error);
