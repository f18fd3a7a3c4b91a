#include "data/Global.h"
#include "shell/MainFlow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Main();
    const int rc = app.exec();
    delete MainForm.data();
    return rc;
}
