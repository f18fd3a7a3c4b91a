#pragma once

// The search filter dialog: up to five criteria of the album view's filter (album or subject
// name, file name, notes text, a sequence-number range, a date range), each switched on by its
// own tick. It edits AlbumView.Filter and AlbumView.SearchOn, keeps the criteria under the
// StartUp settings "F_..." (dates as "YYYY-MM-DD"), and tries the filter once against the album
// before it closes, so that a filter finding nothing is refused.
//
// RetCode is 0 after a successful Find or Turn Search OFF, 1 when cancelled.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSearch : public QDialog
{
    Q_OBJECT

public:
    explicit frmSearch(QWidget *parent = nullptr);
    ~frmSearch() override;

    void ApplySearchFilter(); // cmdOK
    void cmdSearchOff_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    void chkDate_Click();
    void chkSeqNo_Click();
    void textCriterion_Click(QCheckBox *tick, QLineEdit *text);
    // The date of a row of boxes; false when a box holds no whole number.
    bool readDate(int row, QDate &date) const;

    bool m_unloaded = false;
    QCheckBox *m_chkAlbName = nullptr;
    QCheckBox *m_chkPicName = nullptr;
    QCheckBox *m_chkNotes = nullptr;
    QCheckBox *m_chkSeqNo = nullptr;
    QCheckBox *m_chkDate = nullptr;
    QLineEdit *m_txtAlbNameStr = nullptr;
    QLineEdit *m_txtPicNameStr = nullptr;
    QLineEdit *m_txtNoteStr = nullptr;
    QLineEdit *m_txtSeqNo[2] = {};
    QLineEdit *m_txtY[2] = {};
    QLineEdit *m_txtM[2] = {};
    QLineEdit *m_txtD[2] = {};
    QLabel *m_dateLabels[5] = {}; // Label1 .. Label5
    QLabel *m_label9 = nullptr;
    QLabel *m_label10 = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdSearchOff = nullptr;
    QPushButton *m_cmdHelp = nullptr;
};

// Switches the search off: SearchOn and the five criterion flags False, the criteria kept.
void ClearSearch();
