#pragma once

// The scanners a test sees. Every test program starts with none (its SANE configuration is a
// private folder naming no backend); a ScannerSetup names SANE's own test backend there with
// the given devices and picture, and starts SANE afresh with it.

#include <QString>

struct TestScannerOptions
{
    int devices = 1;
    QString picture = QStringLiteral("Solid black"); // "Solid black", "Solid white", "Color pattern", "Grid"
    QString mode = QStringLiteral("Gray");           // "Gray" or "Color"
    int depth = 8;                                   // 1, 8 or 16
    bool threePass = false;
    QString readStatus = QStringLiteral("Default");  // e.g. "SANE_STATUS_IO_ERROR"
    bool readDelay = false;                          // each read waits
    int readDelayMicroseconds = 20000;
    int readLimit = 0;                               // bytes per read, 0 = no limit
    double resolution = 25;                          // dpi; the picture is 80 x 100 mm
};

class ScannerSetup
{
public:
    // devices 0 means SANE runs, but no scanner is installed.
    explicit ScannerSetup(const TestScannerOptions &options);
    ~ScannerSetup(); // back to no scanner
};

// Back to no scanner at all.
void UseNoScanner();
