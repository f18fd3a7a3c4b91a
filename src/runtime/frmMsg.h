#pragma once

// The program's own message box: a text the user can select and copy, and two buttons.
// Shown only through ShowMsg (ShowMsg.h), which sets MsgText, MsgStyle and MsgOwner first;
// the box reads them when it is made, as its load did.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class frmMsg : public QDialog
{
    Q_OBJECT

public:
    explicit frmMsg(QWidget *owner = nullptr);

    // 1 for cmd1 ("&Yes") and for the lone "&OK" of style 1, 2 for cmd2 ("&No"); 0 while open.
    int answer() const { return m_answer; }

    // Top-left corner for a box of size box centred on the owner's frame (screen
    // coordinates), kept on the screen's available area.
    static QPoint placement(const QRect &owner, const QSize &box, const QRect &screen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Minimised by a window manager that offers it regardless, the box comes back at once.
    void changeEvent(QEvent *event) override;

public slots:
    // The box closes only through its two buttons (Escape presses the last one: No or OK); a
    // close request (a window manager's close command) is turned down.
    void reject() override;

private:
    void press(int button);
    void fitText();

    QPlainTextEdit *m_lblMsg = nullptr;
    QPushButton *m_cmd1 = nullptr;
    QPushButton *m_cmd2 = nullptr;
    qint16 m_style = 0;
    int m_answer = 0;
    bool m_dialogOpenBefore = false; // DialogOpen as the box found it
};
