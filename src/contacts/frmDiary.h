#pragma once

// "Calendar and Diary": a month of day cells on the left, and on the right the selected day's
// entry or, after a double click on a day with pictures, the tree of that day's files by album
// and subject with a preview of one. A modeless window owned by the main window, one instance;
// entries live in table Diary, the days' files are found by Photo.PicDate.

#include "contacts/ContactPicture.h"
#include "data/NodeKey.h"
#include "platform/db/Recordset.h"
#include "platform/forms/PlainText.h"

#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <functional>

class FormTimer;
class ImageView;
class MediaView;
class PlainImage;
class QComboBox;
class QFrame;
class QKeyEvent;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// A day cell: a label that reports clicks and double clicks (a double click comes after the
// click of its first press).
class DayCell : public PlainLabel
{
    Q_OBJECT

public:
    using PlainLabel::PlainLabel;

signals:
    void Click();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class frmDiary : public QWidget
{
    Q_OBJECT

public:
    // The window's size, twips.
    static constexpr qint32 WidthTwips = 9690;
    static constexpr qint32 HeightTwips = 5535;

    // Where the diary reads the date and time; the computer's clock unless a test sets another.
    static std::function<QDateTime()> Clock;

    // The form's Load.
    explicit frmDiary(QWidget *owner = nullptr);
    ~frmDiary() override;

    // The one diary: the loaded one, or a new one owned by owner.
    static frmDiary *instance(QWidget *owner);

    // Routines and handlers; the real events call them, tests may too. ShowMonth and SaveDiary
    // return false when a changed entry could not be stored (the day stays as it was).
    bool ShowMonth(const QDate &date);
    void ChangeMonth(int month);
    bool SaveDiary();
    void ShowDayPictures(int cell);
    void ShowDiaryPic(NodeKey &key);
    void OpenDiaryPicture();
    void Cday_Click(int cell);
    void Cday_DblClick(int cell);
    void CommandToday_Click();
    void CommandExit_Click();
    void cmdHelp_Click();
    void cmdEnlarge_Click();
    void picPrevM_Click();
    void picNextM_Click();
    void cobYear_Click();
    void Timer1_Timer();
    void tvTree_NodeClick(QTreeWidgetItem *node);

    QDate shownDate() const { return m_shownDate; }
    QDate todayDate() const { return m_todayDate; }
    bool diaryChanged() const { return m_diaryChanged; }
    QString shownTag() const { return m_shownTag; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void showEntry();           // the right half back to the entry
    // A key on a month arrow or the selected day's cell; true when it was theirs.
    bool dayKey(QObject *watched, const QKeyEvent *key);
    void setWinDiaryEnabled(bool on);
    // Whether the day holds a file of an album or subject open in this run (m_dayPhotoRs moved).
    bool dayHasOpenPhoto(const QDate &day);
    void Form_Unload();
    QDate clockDate() const;

    RecordsetPtr m_diaryRs;
    RecordsetPtr m_dayPhotoRs;
    QDate m_todayDate;
    QDate m_shownDate;
    bool m_diaryFound = false;
    bool m_diaryChanged = false;
    QString m_shownTag;
    NodeKey m_shownKey;
    qint32 m_windowBack = 0;
    bool m_unloaded = false;

    QFrame *m_frame1 = nullptr;
    QLabel *m_lblDate = nullptr;
    QLabel *m_picPrevM = nullptr;
    QLabel *m_picNextM = nullptr;
    DayCell *m_cday[38] = {};
    QComboBox *m_cobYear = nullptr;
    QPushButton *m_commandToday = nullptr;
    QPushButton *m_cmdHelp = nullptr;
    QPushButton *m_commandExit = nullptr;
    QTextEdit *m_rtfDiary = nullptr;
    QTreeWidget *m_tvTree = nullptr;
    PictureBox m_preview;
    QPushButton *m_cmdEnlarge = nullptr;
    QPushButton *m_cmdOpen = nullptr;
    FormTimer *m_timer1 = nullptr;
};

// Registers the diary with the program's form makers, as the shell does at its start:
//   RegisterContactForms(&RegisterFormMaker);
// "frmDiary" gives the one diary (made when none is loaded); "frmAddress" a new address book.
void RegisterContactForms(const std::function<void(const QString &name, std::function<QWidget *(QWidget *owner)> maker)> &registerMaker);

// Tools "Calendar and &Diary", the toolbar's diary button and Window "&Calendar/diary": the one
// diary, restored when minimised, shown modeless over the main window.
void ShowDiary(QWidget *mainForm);
