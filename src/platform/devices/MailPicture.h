#pragma once

// The mail's own copy of a picture, scaled to the size chosen, written as a JPEG in the folder
// the mail made for its copies (never where a row's file lies): a copy written before under
// the same name is replaced.

#include <QString>

class QImage;

bool WriteMailPicture(const QImage &picture, const QString &path);
