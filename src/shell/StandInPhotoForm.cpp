#include "shell/StandInPhotoForm.h"

#include "platform/ControlColors.h"
#include "platform/FormTimer.h"
#include "platform/Forms.h"
#include "platform/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/OwnRichText.h"
#include "platform/PlainImage.h"
#include "platform/media/VoicePlayer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

    new FormTimer(this, QStringLiteral("Timer1"), 9, false);
    new FormTimer(this, QStringLiteral("Timer2"), 100, false);
    new FormTimer(this, QStringLiteral("Timer4"), 50, false);
    new FormTimer(this, QStringLiteral("Timer10"), 2000, false);
    Named(new VoicePlayer(this), "MMControl1");

    Named(new QLabel(this), "lblTitle");
    auto *fileName = Named(new QLineEdit(this), "lblFileName");
    fileName->setFrame(false);
    fileName->setReadOnly(true);
    Named(new QComboBox(this), "cobTVFile");
    Named(new QTreeWidget(this), "tvPhoto_0")->setHeaderHidden(true);
    Named(new QTreeWidget(this), "tvPhoto_1")->setHeaderHidden(true);
    auto *locator = Named(new QFrame(this), "Locator");
    locator->setFrameStyle(QFrame::Box | QFrame::Plain);
    locator->setAttribute(Qt::WA_TransparentForMouseEvents);
    locator->hide();
    Named(new QListWidget(this), "lstPswd")->hide();

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_frame = new ControlArray<QFrame>(QStringLiteral("frame"), frame);
    m_image1 = new ControlArray<ImageView>(QStringLiteral("Image1"), new ImageView(this));
    m_image2 = new ControlArray<PlainImage>(QStringLiteral("Image2"), new PlainImage(this));
    m_notes = new ControlArray<QTextEdit>(QStringLiteral("txtNotes"), new OwnTextEdit(this));
    m_mp1 = new ControlArray<MediaView>(QStringLiteral("MP1"), new MediaView(this));
    m_image2->at(0)->hide();
    m_mp1->at(0)->hide();
    arrange();
}

StandInPhotoForm::~StandInPhotoForm()
{
    delete m_frame;
    delete m_image1;
    delete m_image2;
    delete m_notes;
    delete m_mp1;
}

void StandInPhotoForm::loadCells(int count)
{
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

void StandInPhotoForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void StandInPhotoForm::arrange()
{
    const int margin = 6;
    const int trees = width() / 4;
    findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"))->setGeometry(margin, margin, trees, height() / 2 - margin);
    findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"))
        ->setGeometry(margin, height() / 2 + margin, trees, height() / 2 - 2 * margin - 26);
    findChild<QComboBox *>(QStringLiteral("cobTVFile"))->setGeometry(margin, height() - 26, trees, 22);

    const int left = trees + 2 * margin;
    const int pageWidth = width() - left - margin;
    findChild<QLabel *>(QStringLiteral("lblTitle"))->setGeometry(left, margin, pageWidth, 22);
    findChild<QLineEdit *>(QStringLiteral("lblFileName"))->setGeometry(left, height() - 26, pageWidth, 22);

    const int columns = int(std::ceil(std::sqrt(double(m_cells))));
    const int rows = (m_cells + columns - 1) / columns;
    const int top = 34;
    const int cellWidth = qMax(1, pageWidth / columns);
    const int cellHeight = qMax(1, (height() - top - 34) / rows);
    for (int i = 0; i < m_cells; ++i) {
        const QRect cell(left + (i % columns) * cellWidth, top + (i / columns) * cellHeight, cellWidth - margin,
                         cellHeight - margin);
        m_frame->at(i)->setGeometry(cell);
        const QRect inner = cell.adjusted(8, 8, -8, -8);
        const QRect picture(inner.left(), inner.top(), inner.width() * 3 / 4, inner.height());
        const QRect notes(picture.right() + 4, inner.top(), inner.right() - picture.right() - 4, inner.height());
        m_image1->at(i)->setGeometry(picture);
        m_image2->at(i)->setGeometry(picture);
        m_mp1->at(i)->setGeometry(picture);
        m_notes->at(i)->setGeometry(notes);
    }
}
