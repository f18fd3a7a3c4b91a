#pragma once

#include <QString>

// Makes a file or folder unwritable, even for root (the immutable flag), or by its mode
// otherwise; undoes it when destroyed. active() is false where neither works.
class WriteProtected
{
public:
    explicit WriteProtected(const QString &path);
    ~WriteProtected();
    WriteProtected(const WriteProtected &) = delete;
    WriteProtected &operator=(const WriteProtected &) = delete;
    bool active() const { return m_chmod || m_immutable; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_chmod = false;
    bool m_immutable = false;
};
