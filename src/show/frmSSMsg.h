#pragma once

// The hot-key menu: a small tool window listing the show's keys as buttons. Choosing a button,
// or pressing one of the keys, closes it and leaves the choice in PendingMainAction.
//
// Full-screen mode (SlideFromAlbum True, over the show): the answers are show commands
// (1 and 7 end the show, 2 resume, 3 pause, 4 next, 5 previous). Album-window mode (over the
// album page): the answers are the key codes the page's cell input then handles.

#include "platform/forms/Forms.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

class frmSSMsg : public QWidget
{
    Q_OBJECT

public:
    // The load: DialogOpen set, PendingMainAction -99, the buttons set for the mode.
    explicit frmSSMsg(QWidget *owner = nullptr);
    ~frmSSMsg() override;

    // Sits the menu's frame at the bottom-right corner of the show, 300 twips above its bottom
    // edge, inside the show's screen.
    void placeOverShow(const QWidget *show);
    // Centres the menu on the album page (PhotoForm's size, MainForm's corner), or on the
    // screen without them, inside the screen.
    // Either placement is made again from the menu's real frame once it is on the screen.
    void placeOverAlbum();

    bool fullScreenMode() const { return m_fullScreen; }

    QLabel *Label1 = nullptr;
    QList<QPushButton *> cmdC; // by index 0-8

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdC_Click(int index);
    void cmdC_KeyDown(int keyCode);
    void finish();

    QSize realFrameSize() const;

    bool m_fullScreen = false;
    bool m_unloaded = false;
    std::function<void()> m_placement;
    bool m_placing = false;
    QSize m_placedFrame;
};

// Shows the hot-key menu modal over owner through the modal seam (kind "frmSSMsg"); a test's
// answer is left in PendingMainAction as a choice would be. Full-screen mode places it over
// the show, album-window mode over the album page. Returns PendingMainAction.
qint16 ShowHotKeyMenu(QWidget *owner);

// Makes the window hook's form name "frmSSMsg" (the album page's key M) show the hot-key menu;
// other names go on to the hook that was there.
void InstallHotKeyMenu();
