#pragma once

// A line of text (the album page's file line, the show's caption) that shows its whole
// text when it fits and otherwise cuts it in the middle, an ellipsis in place of what is left
// out: first within the name it holds, then the line as a whole. While cut, its tool tip is the
// whole text. text() is always the whole text, and with the keys in it the line scrolls through
// the whole text as any line box does.

#include <QLineEdit>

class QEvent;

// A cut text's tool tip: while the widget shows its text cut (shown differs from whole), the
// pointer resting on it shows the whole text; with the text whole and no tool tip of its own, no
// tip. True when the event is answered so.
bool AnswerCutToolTip(QWidget *widget, QEvent *event, const QString &shown, const QString &whole);

class CutLine : public QLineEdit
{
    Q_OBJECT

public:
    explicit CutLine(QWidget *parent = nullptr);

    // Sets the text, [from, from + length) being the name within it that is cut first. A text
    // set by setText is cut as a whole.
    void setTextWithName(const QString &text, qsizetype from, qsizetype length);

    // The text as the line draws it while it has not the keys.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    QString m_namedText; // the text the name's place belongs to
    qsizetype m_nameFrom = 0;
    qsizetype m_nameLength = -1;
};
