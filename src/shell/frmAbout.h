#pragma once

// The about box "About This Product": the program's name and version and a few sentences on
// what it does. Shown modal from the Help menu only.

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

class frmAbout : public QDialog
{
    Q_OBJECT

public:
    // The constructor is the form's Load: DialogOpen set, centred on the screen, title filled.
    explicit frmAbout(QWidget *parent = nullptr);
    ~frmAbout() override;

    void cmdOK_Click();

    // The program's own picture, drawn at size pixels square.
    static QPixmap ProgramIcon(int size);

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Unload();

    QLabel *m_Image1 = nullptr;
    QLabel *m_lblTitle = nullptr;
    QLabel *m_Label7 = nullptr;
    QPushButton *m_cmdOK = nullptr;
    bool m_unloaded = false;
};
