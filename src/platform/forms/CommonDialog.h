#pragma once

// The platform's input box and the common dialog control a window carries for colour and font
// choices. Both are modal boxes of the one seam: an input box is kind "input" (its prompt as the
// text, its default as the starting value), the colour dialog kind "color" (a QColor), the
// font dialog kind "font" (a QFont), so tests answer them with a text, a colour, a font or
// Cancel.

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

// Asks for a line of text; returns what was typed, or "" when cancelled.
QString InputBox(const QString &prompt, const QString &title, const QString &defaultText,
                 QWidget *owner = nullptr);
// The same box with its top-left corner at `at` (screen pixels).
QString InputBox(const QString &prompt, const QString &title, const QString &defaultText, QWidget *owner,
                 const QPoint &at);

// A common dialog control: the values are set, a Show runs the dialog, the chosen values are
// read back. A cancelled dialog leaves the values as they were. Colours are the system's BGR
// numbers.
class CommonDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Color READ color WRITE setColor)
    Q_PROPERTY(int Flags READ flags WRITE setFlags)
    Q_PROPERTY(QString FontName READ fontName WRITE setFontName)
    Q_PROPERTY(double FontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(bool FontBold READ fontBold WRITE setFontBold)
    Q_PROPERTY(bool FontItalic READ fontItalic WRITE setFontItalic)

public:
    // Flags of the colour dialog: start on Color.
    static constexpr int ColorStartOnValue = 1;

    explicit CommonDialog(QWidget *owner = nullptr, const QString &name = QString());

    qint32 color() const { return m_color; }
    void setColor(qint32 bgr) { m_color = bgr; }
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &name) { m_fontName = name; }
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }
    bool fontBold() const { return m_fontBold; }
    void setFontBold(bool on) { m_fontBold = on; }
    bool fontItalic() const { return m_fontItalic; }
    void setFontItalic(bool on) { m_fontItalic = on; }

    // Each returns true when the user chose (OK), false when cancelled.
    bool ShowColor();
    bool ShowFont();

private:
    QWidget *owner() const;

    qint32 m_color = 0;
    int m_flags = 0;
    QString m_fontName;
    double m_fontSize = 0;
    bool m_fontBold = false;
    bool m_fontItalic = false;
};
