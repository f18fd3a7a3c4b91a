#pragma once

// The print dialog "Print Photo": how many photos go on a sheet, how many pages, where the print
// starts, the orientation, header, binding, order, notes and, for one photo per sheet, the
// scale; a preview of the starting picture on a frame shaped like the printer's page. The
// choices come from the settings section "Print" when the dialog opens and go back there
// whenever it closes. OK hands the dialog to the print job (PrintDialogHooks::printPhotos).
//
// Choosing an option or a list entry, or ticking a box, from code runs the same reaction as
// the user's; setting a text runs none.

#include "platform/picture/ImageView.h"
#include "platform/base/Units.h"

#include <QDialog>
#include <QImage>
#include <QRectF>

#include <array>

class PlainImage;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

class frmPrint : public QDialog
{
    Q_OBJECT

public:
    explicit frmPrint(QWidget *parent = nullptr); // the Load runs here
    ~frmPrint() override;

    // Form-level state the print job and its page layout read.
    qint16 StartCell = 0;
    QString NotesFontName;
    qint16 NotesFontSize = 0;
    qint16 CellsOnPage = 0;
    qint16 PhotosPerSheet = 0;
    qint16 PrintThumbStep = 0;
    bool Loading = false;
    TwipRect PreviewBox;
    double PreviewFitWidth = 0;
    double PreviewFitHeight = 0;

    void Form_Load();
    void LoadPreview();
    void RefreshPreview();

    // Reactions; the real events call them, tests may too.
    void cobSize_Click();
    void cobPage_Check();
    void chkLeft2Right_Click();
    void chkTop2Bot_Click();
    void optCurrent_Click();
    void optFirst_Click();
    void optPortrait_Click();
    void optLandscape_Click();
    void optNote_Click(int index);
    void optScale_Click(int index);
    void txtWper_LostFocus();
    void txtScale_LostFocus();
    void cmdFont_Click();
    void cmdRefresh2_Click();
    void cmdHelp_Click();
    void bCancel_Click();
    void bOK_Click();

    // The preview takes the picture being printed: first its size in pixels, which sets the
    // preview's shape and the scale choice's percentage; then, once decoded at its printed size,
    // its pixels, which it shows in place of the last ones.
    void previewPrinted(const QSize &pixels, const QImage &printed = QImage());

    // The chosen scale option (0 to 3) and notes position (-1 none chosen).
    int scaleChoice() const;
    int notesChoice() const;
    // The pixels the preview shows, decoded at its size; null until they have arrived.
    QImage previewPicture() const;

    // The choices the print job reads, as the boxes hold them when it asks.
    bool bindingMarginChosen() const;
    bool headerChosen() const;
    // The header justification as typed, without blanks round it; the box shows it so too.
    QString tidyHeaderJustification();
    int sizeChoice() const;
    QString notesShareText() const;
    bool portraitChosen() const;
    bool firstCellChosen() const;
    bool topToBottomChosen() const;
    QString pagesText() const;
    QString scaleText() const;
    // While the job prints only Cancel is left: every other button and box is disabled.
    void lockChoicesWhilePrinting();

    void done(int result) override;

signals:
    // The dialog has closed: its choices are saved, a print job stops.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The size the choices print the previewed picture at (printer twips), as the print job
    // places the first picture of the first page: margin, header and its notes taken off.
    // Empty when it cannot be told.
    QSizeF printedSize() const;
    // The inch boxes, outside the inches mode, show the printed size again (a choice that
    // changes it without a refresh of the preview).
    void showPrintedInches();
    void buildControls();
    // Chooses an option button; its reaction runs also when it was chosen already.
    void choose(QRadioButton *option);
    void applyEnables();
    void unload();

    QComboBox *m_cobSize = nullptr;
    QComboBox *m_cobPage = nullptr;
    QCheckBox *m_chkHeader = nullptr;
    QComboBox *m_cobHdrJust = nullptr;
    QCheckBox *m_chkBind = nullptr;
    QCheckBox *m_chkLeft2Right = nullptr;
    QCheckBox *m_chkTop2Bot = nullptr;
    QRadioButton *m_optCurrent = nullptr;
    QRadioButton *m_optFirst = nullptr;
    QRadioButton *m_optPortrait = nullptr;
    QRadioButton *m_optLandscape = nullptr;
    std::array<QRadioButton *, 3> m_optNote{};
    QLineEdit *m_txtWper = nullptr;
    QPushButton *m_cmdFont = nullptr;
    QLabel *m_lblFont = nullptr;
    QGroupBox *m_frame2 = nullptr;
    std::array<QRadioButton *, 4> m_optScale{};
    QLineEdit *m_txtScale = nullptr;
    QPushButton *m_cmdRefresh = nullptr;
    std::array<QLineEdit *, 2> m_txtInWH{};
    QPushButton *m_cmdRefresh2 = nullptr;
    QFrame *m_frame1 = nullptr;
    ImageView *m_image1 = nullptr;
    QPushButton *m_bOK = nullptr;
    QPushButton *m_bCancel = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QTextEdit *m_txtNotes = nullptr;
    PlainImage *m_vbImage1 = nullptr;

    QSize m_previewPixels;  // the previewed picture's own size: the arithmetic's wpx x hpx
    TwipRect m_frameTwips;  // Frame1 as shaped now
    QRectF m_imageTwips;    // Image1 within Frame1
    bool m_loadStopped = false; // no printer: the Load ended after the preview
    bool m_checking = false;    // a focus-loss check is running
    bool m_unloaded = false;
};
