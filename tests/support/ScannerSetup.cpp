#include "ScannerSetup.h"

#include "platform/devices/ScannerSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QTextStream(&file) << text;
}

// The program's private SANE configuration. SANE reads the folder's name once per process,
// so every set-up rewrites the files of this one folder; at first it names no backend, so no
// test probes the machine's scanners.
QString configFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

const bool g_noScanner = [] {
    writeFile(QDir(configFolder()).filePath(QStringLiteral("dll.conf")), QString());
    qputenv("SANE_CONFIG_DIR", configFolder().toLocal8Bit());
    return true;
}();

// The scanner helper of this build: beside the programs (CTest names their folder), or one
// folder above the test program.
void useBuiltHelper()
{
    const QString programs = qEnvironmentVariable("MNEMORA_PROGRAM_DIR");
    const QString folder = programs.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : programs;
    ScannerSource::setHelperProgram(QDir::cleanPath(folder + QStringLiteral("/mnemora-scan")));
}

} // namespace

void UseNoScanner()
{
    useBuiltHelper();
    writeFile(QDir(configFolder()).filePath(QStringLiteral("dll.conf")), QString());
    ScannerSource::restart();
}

ScannerSetup::ScannerSetup(const TestScannerOptions &o)
{
    useBuiltHelper();
    const QDir dir(configFolder());
    writeFile(dir.filePath(QStringLiteral("dll.conf")), o.devices > 0 ? QStringLiteral("test\n") : QString());
    QString conf;
    QTextStream out(&conf);
    out << "number_of_devices " << qMax(o.devices, 1) << "\n"
        << "mode " << o.mode << "\n"
        << "depth " << o.depth << "\n"
        << "hand-scanner false\n"
        << "three-pass " << (o.threePass ? "true" : "false") << "\n"
        << "three-pass-order RGB\n"
        << "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
        << "resolution " << o.resolution << "\n"
        << "test-picture \"" << o.picture << "\"\n"
        << "invert-endianess false\n"
        << "read-limit " << (o.readLimit > 0 ? "true" : "false") << "\n"
        << "read-limit-size " << qMax(o.readLimit, 1) << "\n"
        << "read-delay " << (o.readDelay ? "true" : "false") << "\n"
        << "read-delay-duration " << o.readDelayMicroseconds << "\n"
        << "read-status-code \"" << o.readStatus << "\"\n"
        << "fuzzy-parameters false\nppl-loss 0\nnon-blocking false\nselect-fd false\n"
        << "enable-test-options false\n"
        << "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
        << "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
    writeFile(dir.filePath(QStringLiteral("test.conf")), conf);
    ScannerSource::restart();
}

ScannerSetup::~ScannerSetup()
{
    UseNoScanner();
}
