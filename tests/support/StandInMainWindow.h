#pragma once

// Stands in for the main window in tests of the windows that reach it: a QMainWindow named
// "frmMain" with the main window's part (MainWindow): one checkable item per item and array
// member, made on first use and kept; a toolbar, a common dialog and a disabled command timer
// without a handler, so a post shows as the enabled timer.

#include "runtime/MainWindow.h"

#include <QMainWindow>

#include <map>
#include <utility>

class StandInMainWindow : public QMainWindow, public MainWindow
{
    Q_OBJECT

public:
    explicit StandInMainWindow(QWidget *parent = nullptr);

    QAction *menuItem(Item which) const override;
    QAction *menuItem(ItemArray which, int index) const override;
    QToolBar *toolbar() const override { return m_toolbar; }
    CommonDialog *commonDialog() const override { return m_commonDialog; }
    bool firstTimeMDI() const override { return false; }
    QSize clientSize() const override { return size(); }
    FormTimer *commandTimer() const override { return m_timer; }

private:
    QAction *made(int key) const;

    QToolBar *m_toolbar = nullptr;
    CommonDialog *m_commonDialog = nullptr;
    FormTimer *m_timer = nullptr;
    mutable std::map<int, QAction *> m_items;
};
