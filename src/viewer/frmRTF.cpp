/*
 * Shows the notes of one album page cell in a modal, read-only dialog. NotesBoxDoubleClick puts
 * the cell index in the global FormMode, builds the dialog and runs it; the first resize event
 * reads the index back to fetch the notes, and the destructor sets it to 0. FormMode must
 * therefore be set before the dialog is shown and stay unchanged until that first resize.
 */
#include "viewer/frmRTF.h"

#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/base/Units.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>

frmRTF::frmRTF(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRTF"));
    setWindowTitle(QStringLiteral("Photo / Movie Notes - MS Word Format"));
    setWindowFlags((windowFlags() | Qt::WindowMaximizeButtonHint) & ~Qt::WindowMinimizeButtonHint);
    MarkAsForm(this);
    m_rtfText = new OwnTextEdit(this);
    m_rtfText->setObjectName(QStringLiteral("rtfText"));
    m_rtfText->setReadOnly(true);
    m_rtfText->move(0, 0);

    DialogOpen = true;
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int width = int(area.width() * 0.7);
    const int height = int(area.height() * 0.7);
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
    FirstResize = true;
    fitText();
}

frmRTF::~frmRTF()
{
    DialogOpen = false;
    // The cell index travelled in FormMode; a window opened later must not read it as its mode.
    FormMode = 0;
}

void frmRTF::fitText()
{
    const qint32 width = pixelsToTwips(this->width()) - 40;
    const qint32 height = pixelsToTwips(this->height()) - 40;
    m_rtfText->resize(twipsToPixels(std::max(width, 0)), twipsToPixels(std::max(height, 0)));
}

void frmRTF::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The constructor has already sized the box with fitText, so the first resize just loads the
    // text and returns; later ones refit the box.
    if (FirstResize) {
        PhotoPage *page = AlbumPage();
        const QTextEdit *notes = page ? page->cellNotes(FormMode) : nullptr;
        const QString text = notes ? notes->property("Tag").toString() : QString();
        OwnRichText::showNote(m_rtfText, text);
        m_rtfText->update();
        FirstResize = false;
        return;
    }
    fitText();
    m_rtfText->update();
}

void NotesBoxDoubleClick(int index, QTextEdit *notesBox, QWidget *owner)
{
    FormMode = qint16(index);
    if (!notesBox || notesBox->toPlainText().trimmed().isEmpty())
        return;
    // The owner is the dialog's parent and may be destroyed while the modal loop runs, taking the
    // dialog along. The QPointer then reads null and the delete below does nothing.
    QPointer<frmRTF> form = new frmRTF(owner);
    ModalRequest request{form->objectName(), form->windowTitle(), QString(), 0, form.data()};
    ModalSeam::run(request, [form] { return form ? ExecModal(form) : 0; });
    delete form.data();
}
