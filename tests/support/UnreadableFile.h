#pragma once

// A file made unreadable by its mode (000) while the object lives, also when the tests run as
// root: root's power to read any file is set aside on every thread of the program meanwhile
// (a worker that reads the file's header included).

#include <QString>

class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    // The file really cannot be opened for reading.
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_chmod = false;
    bool m_capsDropped = false;
    bool m_ok = false;
};
