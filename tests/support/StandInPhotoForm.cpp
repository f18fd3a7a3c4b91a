/*
 * Builds an album page out of real controls but without page logic, so that tests can read back
 * what other code does to it. The constructor makes the single controls and member 0 of each
 * control array; loadCells adds the further members, and the cell accessors hand them out by
 * index. arrange places everything from the window's size and m_cells, so it runs after
 * construction, after loading and on each resize. The album passwords live in the shared page
 * model, not in the form.
 */
#include "StandInPhotoForm.h"

#include "data/AlbumPageModel.h"

#include "shell/PhotoFormFactory.h"

#include "platform/forms/ControlColors.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/OwnRichText.h"
#include "platform/picture/PlainImage.h"
#include "platform/media/VoicePlayer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>

StandInPhotoForm::StandInPhotoForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPhoto"));
    setWindowTitle(QStringLiteral("Album"));
    MarkAsForm(this);
    resize(800, 600);

    // The enum value is the slot in m_timers, which pageTimer reads back by the same cast.
    m_timers[int(Timer::PageStep)] = new FormTimer(this, QStringLiteral("Timer1"), 9, false);
    m_timers[int(Timer::CellLoader)] = new FormTimer(this, QStringLiteral("Timer2"), 100, false);
    m_timers[int(Timer::Commands)] = new FormTimer(this, QStringLiteral("Timer4"), 50, false);
    m_timers[int(Timer::Camera)] = new FormTimer(this, QStringLiteral("Timer5"), 3000, false);
    m_timers[int(Timer::MediaWatch)] = new FormTimer(this, QStringLiteral("Timer10"), 2000, false);
    m_voice = Named(new VoicePlayer(this), "MMControl1");

    m_title = Named(new QLabel(this), "lblTitle");
    m_fileLine = Named(new QLineEdit(this), "lblFileName");
    m_fileLine->setFrame(false);
    m_fileLine->setReadOnly(true);
    m_order = Named(new QComboBox(this), "cobTVFile");
    m_trees[0] = Named(new QTreeWidget(this), "tvPhoto_0");
    m_trees[0]->setHeaderHidden(true);
    m_trees[1] = Named(new QTreeWidget(this), "tvPhoto_1");
    m_trees[1]->setHeaderHidden(true);
    m_slider = Named(new QSlider(Qt::Horizontal, this), "HS1");
    m_slider->hide();
    m_locator = Named(new QFrame(this), "Locator");
    m_locator->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Mouse events pass through the frame to the control beneath it.
    m_locator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_locator->hide();
    // A page starts with no album password given; they are the page model's.
    PageModel().passwords().clear();

    // Each array is given a ready-made control as its member 0, so cell 0 exists before loadCells
    // is ever called.
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame = new ControlArray<QFrame>(QStringLiteral("frame"), frame);
    m_image1 = new ControlArray<ImageView>(QStringLiteral("Image1"), new ImageView(this));
    m_image2 = new ControlArray<PlainImage>(QStringLiteral("Image2"), new PlainImage(this));
    m_notes = new ControlArray<QTextEdit>(QStringLiteral("txtNotes"), new OwnTextEdit(this));
    m_mp1 = new ControlArray<MediaView>(QStringLiteral("MP1"), new MediaView(this));
    // The plain picture and the player share the rectangle of Image1, so they start hidden;
    // loadCells likewise leaves theirs unshown.
    m_image2->at(0)->hide();
    m_mp1->at(0)->hide();
    // Needed here because a widget not yet shown gets its resize event only when it is about to be
    // shown.
    arrange();
}

// The arrays are not children of the form, so they are deleted by hand. This runs before the
// QWidget base deletes the child controls.
StandInPhotoForm::~StandInPhotoForm()
{
    PageModel().passwords().clear();
    delete m_frame;
    delete m_image1;
    delete m_image2;
    delete m_notes;
    delete m_mp1;
}

void StandInPhotoForm::loadCells(int count)
{
    // A count of zero or less still leaves one cell, which also keeps arrange from dividing by
    // zero.
    m_cells = qMax(1, count);
    for (int i = 1; i < m_cells; ++i) {
        m_frame->load(i)->show();
        m_image1->load(i)->show();
        m_image2->load(i);
        m_notes->load(i)->show();
        m_mp1->load(i);
    }
    arrange();
}

FormTimer *StandInPhotoForm::pageTimer(Timer which)
{
    return m_timers[int(which)];
}

// This and the other cell accessors pass the index straight on; callers keep it within 0 to
// cellCount() - 1.
QFrame *StandInPhotoForm::cellFrame(int cell)
{
    return m_frame->at(cell);
}

ImageView *StandInPhotoForm::cellPicture(int cell)
{
    return m_image1->at(cell);
}

PlainImage *StandInPhotoForm::cellPlainPicture(int cell)
{
    return m_image2->at(cell);
}

QTextEdit *StandInPhotoForm::cellNotes(int cell)
{
    return m_notes->at(cell);
}

MediaView *StandInPhotoForm::cellPlayer(int cell)
{
    return m_mp1->at(cell);
}

void StandInPhotoForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void StandInPhotoForm::arrange()
{
    const int margin = 6;
    const int trees = width() / 4;
    m_trees[0]->setGeometry(margin, margin, trees, height() / 2 - margin);
    m_trees[1]->setGeometry(margin, height() / 2 + margin, trees, height() / 2 - 2 * margin - 26);
    m_order->setGeometry(margin, height() - 26, trees, 22);

    const int left = trees + 2 * margin;
    const int pageWidth = width() - left - margin;
    m_title->setGeometry(left, margin, pageWidth, 22);
    m_fileLine->setGeometry(left, height() - 26, pageWidth, 22);

    // The smallest square grid that holds the cells, less the rows it does not need: 5 cells give
    // 3 columns and (5 + 2) / 3 = 2 rows.
    const int columns = int(std::ceil(std::sqrt(double(m_cells))));
    const int rows = (m_cells + columns - 1) / columns;
    const int top = 34;
    const int cellWidth = qMax(1, pageWidth / columns);
    const int cellHeight = qMax(1, (height() - top - 34) / rows);
    for (int i = 0; i < m_cells; ++i) {
        // Cells fill row by row. At 800 by 600 with 5 cells, each slot is 194 by 266, so cell 4
        // (column 1, row 1) starts at 406, 300 and measures 188 by 260 after the margin.
        const QRect cell(left + (i % columns) * cellWidth, top + (i / columns) * cellHeight, cellWidth - margin,
                         cellHeight - margin);
        m_frame->at(i)->setGeometry(cell);
        const QRect inner = cell.adjusted(8, 8, -8, -8);
        // The picture takes the left three quarters inside the frame and the notes the rest, after
        // a small gap.
        const QRect picture(inner.left(), inner.top(), inner.width() * 3 / 4, inner.height());
        const QRect notes(picture.right() + 4, inner.top(), inner.right() - picture.right() - 4, inner.height());
        m_image1->at(i)->setGeometry(picture);
        m_image2->at(i)->setGeometry(picture);
        m_mp1->at(i)->setGeometry(picture);
        m_notes->at(i)->setGeometry(notes);
    }
}

void InstallStandInPage()
{
    SetPhotoFormMaker([]() -> QWidget * { return new StandInPhotoForm; });
}
