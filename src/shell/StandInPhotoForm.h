#pragma once

// Stands in for the album page window until that window is built: a form named "frmPhoto"
// carrying, under their names, the controls the main window and the routines reach:
// the timers Timer1 (page), Timer2 (cell loader), Timer4 (commands) and Timer10 (media watch),
// all disabled and without handlers, so a post shows as the stored code and the enabled timer;
// the voice player MMControl1; per cell MP1_i, Image1_i, Image2_i, txtNotes_i and frame_i; the
// labels lblTitle and lblFileName, the order box cobTVFile, the trees tvPhoto_0 and tvPhoto_1,
// the selection frame Locator and the hidden password list lstPswd. Cells are laid out in a
// plain grid.

#include "platform/Forms.h"

#include <QWidget>

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QFrame;
class QTextEdit;

class StandInPhotoForm : public QWidget
{
    Q_OBJECT

public:
    explicit StandInPhotoForm(QWidget *parent = nullptr);
    ~StandInPhotoForm() override;

    // Loads cells 0 to count - 1 (member 0 is always there) and lays them out.
    void loadCells(int count);
    int cellCount() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    ControlArray<QFrame> *m_frame = nullptr;
    ControlArray<ImageView> *m_image1 = nullptr;
    ControlArray<PlainImage> *m_image2 = nullptr;
    ControlArray<QTextEdit> *m_notes = nullptr;
    ControlArray<MediaView> *m_mp1 = nullptr;
    int m_cells = 1;
};
