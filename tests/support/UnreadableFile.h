#pragma once

// A file made unreadable by its mode (000) while the object lives, also when the tests run as
// root: root's power to read any file is set aside on the calling thread meanwhile (the thread
// that reads the file's header must be this one).

#include <QString>

class UnreadableFile
{
public:
    explicit UnreadableFile(const QString &path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile &) = delete;
    UnreadableFile &operator=(const UnreadableFile &) = delete;

    // The file really cannot be opened for reading on this thread.
    bool ok() const { return m_ok; }

private:
    QString m_path;
    bool m_chmod = false;
    bool m_capsDropped = false;
    bool m_ok = false;
};
