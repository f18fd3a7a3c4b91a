#include <QTextStream>

int main(int, char *[])
{
    QTextStream(stdout) << "usage: \"Vantrel Mnemora V8_2\" /S | /C | /A\n";
    return 0;
}
