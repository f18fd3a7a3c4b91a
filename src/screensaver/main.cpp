#include "print_help/HelpViewer.h"

#include <QTextStream>

int main(int, char *[])
{
    InstallHelpViewer();
    QTextStream(stdout) << "usage: \"Vantrel Mnemora V8_2\" /S | /C | /A\n";
    return 0;
}
