#pragma once

// The album program's main window. Menus, toolbar and the album page come with their own work.

#include <QMainWindow>

class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
};
