#pragma once

// The file details dialog: date and time taken, sequence number, slide-show delay, background
// music and notes of the current row of the navigator's Photo cursor, and in sales mode its
// prices and product-style lines. OK writes the row and asks the album page to redisplay.
//
// The write runs off the window's thread (SavePhotoDetailsAside), where it may wait for the
// verdict of the album's check: meanwhile the dialog is disabled and takes no Cancel, Esc or
// close; it closes once the row is written, or says what failed and stays, as typed. A
// read-only album writes (and refuses) on the window's thread as before.

#include <QDialog>

class QAction;
class StepResult;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class OwnTextEdit;
class QToolBar;

class frmPhotoDetails : public QDialog
{
    Q_OBJECT

public:
    explicit frmPhotoDetails(QWidget *parent = nullptr);
    ~frmPhotoDetails() override;

    void LoadPhotoDetails(); // Activate
    void SavePhotoDetails(); // cmdOK
    void tbToolBar_ButtonClick(const QString &key);
    void cmdMusic_Click();
    void cmdRecord_Click();
    void cmdHelp_Click();

    void done(int result) override;
    void reject() override;
    // A save is under way off the window's thread.
    bool saving() const { return m_saving; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fontDialog();
    void followSelection();
    void Form_Unload();
    // The outcome of the save sent aside, on the window's thread.
    void saveTold(const StepResult &saved);
    // What follows a written row: the page redisplays the cell, the dialog closes.
    void saved();
    bool m_saving = false;

    bool m_firstActivation = true;
    bool m_unloaded = false;
    QLineEdit *m_txtYear = nullptr;
    QLineEdit *m_txtMonth = nullptr;
    QLineEdit *m_txtDay = nullptr;
    QLineEdit *m_txtHour = nullptr;
    QLineEdit *m_txtMinute = nullptr;
    QLineEdit *m_txtSecond = nullptr;
    QLineEdit *m_txtSeqNo = nullptr;
    QLineEdit *m_txtSpeed = nullptr;
    QLineEdit *m_txtMusic = nullptr;
    QLineEdit *m_txtUPrice = nullptr;
    QLineEdit *m_txtSPrice = nullptr;
    QPlainTextEdit *m_txtSize = nullptr;
    QPlainTextEdit *m_txtColor = nullptr;
    QPlainTextEdit *m_txtWeight = nullptr;
    OwnTextEdit *m_txtNotes = nullptr;
    bool m_notesWhole = true; // the notes box shows the whole stored note
    QToolBar *m_tbToolBar = nullptr;
    QAction *m_bold = nullptr;
    QAction *m_italic = nullptr;
    QAction *m_underline = nullptr;
    // The photo the dialog was opened for, pinned then: the page may move on while it is up.
    bool pinPhoto();
    bool m_pinned = false;
    qint64 m_photoRow = 0;
    qint32 m_photoID = 0;
};
