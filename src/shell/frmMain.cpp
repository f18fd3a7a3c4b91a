#include "shell/frmMain.h"

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vantrel Mnemora V8.2"));
    resize(1024, 720);
}
