#include "print_help/HelpViewer.h"
#include "platform/PcxFormat.h"

#include <QTextStream>

int main(int, char *[])
{
    InstallHelpViewer();
    InstallPcxFormat();
    QTextStream(stdout) << "usage: \"Vantrel Mnemora V8_2\" /S | /C | /A\n";
    return 0;
}
