/*
 * Builds a form of square cells and hands out the controls of one cell by its index. The
 * constructor creates a cell's controls as children of the form and gives them names made of a
 * base and the index; the accessors hold no pointers but look the controls up again by those
 * names, so the names in both places must agree. Cells count row by row from the top left, and one
 * grid rule in twips serves both the frames and the records a test fills.
 */
#include "CellHarness.h"

#include "platform/forms/Forms.h"

CellHarness::CellHarness(int columns, int rows, qint32 cellTwips, qint32 rim)
    : m_columns(columns)
    , m_rows(rows)
    , m_cell(cellTwips)
    , m_rim(rim)
{
    setObjectName(QStringLiteral("frmHarness"));
    MarkAsForm(this);
    resize(twipsToPixels(QSize(columns * cellTwips, rows * cellTwips)));
    for (int i = 0; i < count(); ++i) {
        auto *frame = new QFrame(this);
        frame->setObjectName(ArrayMemberName(QStringLiteral("frame"), i));
        frame->setAutoFillBackground(true);
        SetTwipGeometry(frame, frameTwips(i));
        auto *player = new MediaView(this);
        player->setObjectName(ArrayMemberName(QStringLiteral("MP1"), i));
        player->hide();
        auto *plain = new PlainImage(this);
        plain->setObjectName(ArrayMemberName(QStringLiteral("Image2"), i));
        plain->hide();
        auto *view = new ImageView(this);
        view->setObjectName(ArrayMemberName(QStringLiteral("Image1"), i));
        view->hide();
        auto *notes = new QTextEdit(this);
        notes->setObjectName(ArrayMemberName(QStringLiteral("txtNotes"), i));
        notes->setFrameShape(QFrame::NoFrame);
        notes->hide();
        // Comes last in the round because it looks up both the frame and the notes box of this
        // cell by name.
        setFrameColour(i, 8421504); // grey
    }
}

QFrame *CellHarness::frame(int i) const
{
    return ArrayControl<QFrame>(this, QStringLiteral("frame"), i);
}

ImageView *CellHarness::view(int i) const
{
    return ArrayControl<ImageView>(this, QStringLiteral("Image1"), i);
}

PlainImage *CellHarness::plain(int i) const
{
    return ArrayControl<PlainImage>(this, QStringLiteral("Image2"), i);
}

MediaView *CellHarness::player(int i) const
{
    return ArrayControl<MediaView>(this, QStringLiteral("MP1"), i);
}

QTextEdit *CellHarness::notes(int i) const
{
    return ArrayControl<QTextEdit>(this, QStringLiteral("txtNotes"), i);
}

TwipRect CellHarness::frameTwips(int i) const
{
    // With 2 columns and cells of 4500 twips, cell 3 has column 1 and row 1, so it starts at 4500,
    // 4500.
    return TwipRect{(i % m_columns) * m_cell, (i / m_columns) * m_cell, m_cell, m_cell};
}

void CellHarness::setFrameColour(int i, qint32 bgr)
{
    QFrame *f = frame(i);
    QPalette palette = f->palette();
    palette.setColor(QPalette::Window, bgrToColor(bgr));
    f->setPalette(palette);
    // The notes box lies on the frame, in its colour, as the album page lays it out.
    QTextEdit *box = notes(i);
    QPalette boxPalette = box->palette();
    boxPalette.setColor(QPalette::Base, bgrToColor(bgr));
    box->setPalette(boxPalette);
}

PhotoSlot CellHarness::slot(int i) const
{
    PhotoSlot slot;
    slot.PlainImage = plain(i);
    slot.ImageView = view(i);
    slot.MediaView = player(i);
    const TwipRect f = frameTwips(i);
    slot.CellLeft = f.Left + m_rim;
    slot.CellTop = f.Top + m_rim;
    // The rim goes off both sides: 4500 with a rim of 150 leaves 4200, starting 150 inside the
    // frame.
    slot.CellWidth = f.Width - 2 * m_rim;
    slot.CellHeight = f.Height - 2 * m_rim;
    slot.FitMode = 1;
    return slot;
}
