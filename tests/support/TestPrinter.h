#pragma once

// A printer in place of the system's while it lives: an A4 page with a quarter inch it cannot
// print on, and every job written as a PDF file of its own ("job-1.pdf", "job-2.pdf", ...) into
// a folder of the test. The PDF switch MNEMORA_PRINT_PDF is cleared meanwhile.

#include <QString>
#include <QStringList>

class TestPrinter
{
public:
    explicit TestPrinter(const QString &folder, bool jobsFail = false);
    ~TestPrinter();
    TestPrinter(const TestPrinter &) = delete;
    TestPrinter &operator=(const TestPrinter &) = delete;

    QStringList jobs() const; // the jobs' files in the order they were sent

private:
    QString m_folder;
    QByteArray m_pdfSwitch;
};

// Points the system's printing at no print server, so no printer is found.
void UseNoPrintServer(const QString &folder);
