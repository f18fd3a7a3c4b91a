#pragma once

// A small form with display cells laid out in a grid, each with the controls a window gives a
// cell: frame_i (the frame shape), MP1_i (player), Image2_i (plain image), Image1_i (picture
// view) and txtNotes_i (notes box), stacked in that order.

#include "runtime/PhotoSlot.h"
#include "platform/base/Units.h"

#include <QFrame>
#include <QTextEdit>
#include <QWidget>

class CellHarness : public QWidget
{
public:
    // Cells of cellTwips × cellTwips in columns × rows; the item area is the frame less rim.
    CellHarness(int columns, int rows, qint32 cellTwips, qint32 rim);

    int count() const { return m_columns * m_rows; }
    QFrame *frame(int i) const;
    ImageView *view(int i) const;
    PlainImage *plain(int i) const;
    MediaView *player(int i) const;
    QTextEdit *notes(int i) const;
    TwipRect frameTwips(int i) const;
    void setFrameColour(int i, qint32 bgr);

    // A record for cell i as a window fills it: its controls and its rectangle less the rim.
    PhotoSlot slot(int i) const;

private:
    int m_columns;
    int m_rows;
    qint32 m_cell;
    qint32 m_rim;
};
