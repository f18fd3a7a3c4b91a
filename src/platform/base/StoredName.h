#pragma once

// A name as the album stores it: an album's, a subject's, a file's or a folder's name, or a path
// made of them. Such a name comes from whoever made the album or the folder, and may hold a
// character that turns the text round (a right-to-left override makes "gpj.exe" read "exe.jpg"),
// a line break, a tab or markup.
//
// A StoredName does not turn into a QString by itself: a label's, a title's or a printed line's
// text cannot be set from it. It is shown only through the display rule, ShownName() below, which
// gives DisplayText; the rule lives here, beside the name, so the data layer's messages and every
// window show a name the same way. raw() gives the stored characters for what must have them as
// they are: a parameter of SQL, a path on disk, a comparison, a setting. A window that calls raw()
// is listed, with why, in the layering test.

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

    // A part of a stored name is a stored name: its first n characters, and where c first is in
    // it (-1 when nowhere).
    StoredName left(qsizetype n) const { return StoredName(m_raw.left(n)); }
    qsizetype indexOf(QChar c) const { return m_raw.indexOf(c); }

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

// The mark shown in place of a direction control within a name or text.
inline constexpr QChar DirectionControlMark{0xFFFD};
// The marks that set a name apart from the text round it (ShownName).
inline constexpr QChar FirstStrongIsolate{0x2068};
inline constexpr QChar PopDirectionalIsolate{0x2069};

// The display rule: a name as it is shown, by itself or within other text. A name that holds a
// right-to-left letter or a direction control is set apart as a first-strong isolate (its
// direction decided by its own first letter, the text around it untouched) and each direction
// control inside it (embedding, override, isolate, pop, and the invisible left-to-right,
// right-to-left and Arabic letter marks) is shown as DirectionControlMark, so the name's
// characters read in the order they are stored. A control character (a line break, a tab) is
// shown as its mark (the control pictures: "\n" as U+240A), a line or paragraph separator as
// U+2424, so the name keeps to one line. Any other name reads the same either way and comes back
// as it is. The result is plain text: a widget that could read it as markup is a plain one.
QString ShownName(const QString &name);

// Text fit to show: a stored name through the display rule (ShownName), the program's own words,
// or the two joined. It turns into a QString for any widget, title, message or printed line;
// nothing but the display rule turns a StoredName into it.
class DisplayText
{
public:
    DisplayText() = default;
    // The program's own words, written in the code ("Copy: ", " - ").
    template <qsizetype N>
    explicit DisplayText(const char (&words)[N]) : m_text(QString::fromUtf8(words, N - 1)) {}
    // The program's own words made as it runs (a number, a date, a translated text): never a
    // stored name.
    static DisplayText program(const QString &words) { return DisplayText(words, 0); }

    const QString &text() const { return m_text; }
    operator const QString &() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    DisplayText &operator+=(const DisplayText &more)
    {
        m_text += more.m_text;
        return *this;
    }
    friend DisplayText operator+(DisplayText text, const DisplayText &more) { return text += more; }

private:
    DisplayText(QString text, int) : m_text(std::move(text)) {}
    friend DisplayText ShownName(const StoredName &name);

    QString m_text;
};

// A stored name as it is shown: the display rule applied to its stored characters.
DisplayText ShownName(const StoredName &name);

// A whole text that may hold names (a message, a title, a tool tip): each run of non-blank
// characters that holds an embedding or override control is set apart as an isolate, with the
// control shown as DirectionControlMark; the rest of the text, isolates (those of ShownName)
// included, stays as it is.
QString ShownText(const QString &text);
