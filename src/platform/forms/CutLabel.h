#pragma once

// A one-line label (the album page's title) that shows its whole text when it fits and
// otherwise cuts it in the middle, an ellipsis in place of what is left out. A text set as two
// names with words between them cuts the names, each to half the line, and keeps the words;
// any other text is cut as a whole. While cut, its tool tip is the whole text. text() is always
// the whole text.

#include "platform/forms/PlainText.h"

class CutLabel : public PlainLabel
{
    Q_OBJECT

public:
    explicit CutLabel(QWidget *parent = nullptr);

    // Sets the text first + between + second, the two names cut first where it does not fit.
    void setNames(const DisplayText &first, const DisplayText &between, const DisplayText &second);

    // The text as the label draws it.
    QString shownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect() const;

    QString m_first;
    QString m_between;
    QString m_second;
};
