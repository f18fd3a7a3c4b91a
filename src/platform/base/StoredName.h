#pragma once

// A name as the album stores it: an album's, a subject's, a file's or a folder's name, or a path
// made of them. Such a name comes from whoever made the album or the folder, and may hold a
// character that turns the text round (a right-to-left override makes "gpj.exe" read "exe.jpg"),
// a line break, a tab or markup.
//
// A StoredName does not turn into a QString by itself: a label's, a title's or a printed line's
// text cannot be set from it. It is shown only through the display rule, ShownName() in
// platform/forms/PlainText.h, which gives DisplayText. raw() gives the stored characters for what
// must have them as they are: a parameter of SQL, a path on disk, a comparison, a setting. A
// window that calls raw() is listed, with why, in the layering test.

#include <QString>
#include <QVariant>

class StoredName
{
public:
    StoredName() = default;
    explicit StoredName(QString raw) : m_raw(std::move(raw)) {}
    // The text of a row's field (a null field is an empty name).
    static StoredName fromField(const QVariant &value) { return StoredName(value.toString()); }

    // The stored characters, unchanged.
    const QString &raw() const { return m_raw; }

    bool isEmpty() const { return m_raw.isEmpty(); }
    qsizetype size() const { return m_raw.size(); }
    void clear() { m_raw.clear(); }

    // A path of stored names (a folder and its file) is itself a stored name.
    StoredName &operator+=(const StoredName &more)
    {
        m_raw += more.m_raw;
        return *this;
    }
    friend StoredName operator+(StoredName name, const StoredName &more) { return name += more; }

    friend bool operator==(const StoredName &, const StoredName &) = default;

private:
    QString m_raw;
};
