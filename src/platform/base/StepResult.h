#pragma once

// The one result of a step (a data routine, a file operation of the platform): success, or a
// failure told in words a user understands, naming the file or photo, with the engine's or the
// system's own words only as a detail after it. Steps return it; they take no out-parameters
// for their outcome.

#include <QString>

#include <cerrno>
#include <utility>

class [[nodiscard]] StepResult
{
public:
    // Success.
    StepResult() = default;
    static StepResult success() { return StepResult(); }
    // A failure: what happened in the user's words; the engine's or system's words as detail;
    // the engine number that callers test (DbErr), -1 when there is none.
    static StepResult failure(QString message, QString detail = QString(), int number = -1)
    {
        StepResult r;
        r.m_failed = true;
        r.m_message = std::move(message);
        r.m_detail = std::move(detail);
        r.m_number = number;
        return r;
    }

    bool ok() const { return !m_failed; }
    bool failed() const { return m_failed; }
    explicit operator bool() const { return !m_failed; }
    const QString &message() const { return m_message; }
    const QString &detail() const { return m_detail; }
    // The engine number of the failure (0 on success, -1 when the failure has none).
    int number() const { return m_failed ? m_number : 0; }
    // What a message box shows: the message, then the detail on a line of its own.
    QString text() const
    {
        if (m_detail.isEmpty() || m_detail == m_message)
            return m_message;
        return m_message + QStringLiteral("\n\n(") + m_detail + QLatin1Char(')');
    }

private:
    bool m_failed = false;
    QString m_message;
    QString m_detail;
    int m_number = 0;
};

// A step's value together with its result.
template <class T>
struct [[nodiscard]] StepValue
{
    T value{};
    StepResult result;
    bool ok() const { return result.ok(); }
};

// The words for a failed file write or copy that a user understands: a full disk, a disk
// that cannot be written, a disk that went away, named as such, with the file. `error` is the
// errno value the system gave (0 when unknown).
inline QString FileWriteProblem(int error, const QString &file)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("The disk is full: \"%1\" could not be written.").arg(file);
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("\"%1\" could not be written: the disk or folder may not be "
                              "written to.").arg(file);
    case EIO:
    case ENODEV:
    case ENXIO:
    case ENOENT:
        return QStringLiteral("\"%1\" could not be read or written: the disk may have been "
                              "removed or be damaged.").arg(file);
    default:
        return QStringLiteral("\"%1\" could not be written.").arg(file);
    }
}
