#pragma once

// Stands in for the album page window in tests of the main window and the routines: a form
// named "frmPhoto" with the page's interface and its controls under their names:
// the timers Timer1 (page), Timer2 (cell loader), Timer4 (commands), Timer5 (camera) and
// Timer10 (media watch), all disabled and without handlers, so a post shows as the stored code
// and the enabled timer; the voice player MMControl1; per cell MP1_i, Image1_i, Image2_i,
// txtNotes_i and frame_i; the labels lblTitle and lblFileName, the order box cobTVFile, the trees
// tvPhoto_0 and tvPhoto_1, the slider HS1, and the selection frame Locator (the album
// passwords of the run are the page model's, emptied as a stand-in is made). Cells are laid out in a plain grid. InstallStandInPage() makes the main window
// create it in place of the real page.

#include "data/PhotoPage.h"
#include "platform/forms/Forms.h"

#include <QWidget>

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QTextEdit;
class QTreeWidget;
class VoicePlayer;

class StandInPhotoForm : public QWidget, public PhotoPage
{
    Q_OBJECT

public:
    explicit StandInPhotoForm(QWidget *parent = nullptr);
    ~StandInPhotoForm() override;

    // Loads cells 0 to count - 1 (member 0 is always there) and lays them out.
    void loadCells(int count);
    int cellCount() const { return m_cells; }

    FormTimer *pageTimer(Timer which) override;
    VoicePlayer *voicePlayer() override { return m_voice; }
    QLabel *titleLine() override { return m_title; }
    QLineEdit *fileLine() override { return m_fileLine; }
    QComboBox *fileOrderBox() override { return m_order; }
    QTreeWidget *outlineTree(int index) override { return index == 0 || index == 1 ? m_trees[index] : nullptr; }
    QFrame *locator() override { return m_locator; }
    QSlider *moviePosition() override { return m_slider; }
    QFrame *cellFrame(int cell) override;
    ImageView *cellPicture(int cell) override;
    PlainImage *cellPlainPicture(int cell) override;
    QTextEdit *cellNotes(int cell) override;
    MediaView *cellPlayer(int cell) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    ControlArray<QFrame> *m_frame = nullptr;
    ControlArray<ImageView> *m_image1 = nullptr;
    ControlArray<PlainImage> *m_image2 = nullptr;
    ControlArray<QTextEdit> *m_notes = nullptr;
    ControlArray<MediaView> *m_mp1 = nullptr;
    FormTimer *m_timers[5] = {};
    VoicePlayer *m_voice = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_fileLine = nullptr;
    QComboBox *m_order = nullptr;
    QTreeWidget *m_trees[2] = {};
    QFrame *m_locator = nullptr;
    QSlider *m_slider = nullptr;
    int m_cells = 1;
};

// Makes the main window create a StandInPhotoForm as its album page from now on (until
// SetPhotoFormMaker puts another maker in place).
void InstallStandInPage();
