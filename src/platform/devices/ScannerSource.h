#pragma once

// Scanners and cameras reached through SANE. SANE runs only in a helper program of its own
// (mnemora-scan, beside the program; ScannerWire.h), started for each request: a backend that
// fails, stalls or wedges its threads takes only the helper with it. The installed sources are
// gathered once in the background and kept; one of them is the current source; an
// acquisition's picture comes back as imageTransferred. The window's thread never waits on
// the helper: its answers arrive as events, a helper silent past its limit is ended, and none
// outlives the program. Without SANE, the helper, a working start-up or devices there are no
// sources; that is never an error.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;
class ScannerHelperRun;
namespace ScannerWire {
struct Options;
}

class ScannerSource : public QObject
{
    Q_OBJECT

public:
    // Status of a delivered picture.
    static constexpr int TransferDone = 1;

    explicit ScannerSource(QObject *parent = nullptr);
    ~ScannerSource() override;

    // The installed sources; waits for the gathering when it has not ended yet (the window
    // keeps painting meanwhile, input is held back).
    int sourceCount();
    // The name of source index (0-based), "" outside the list.
    QString sourceName(int index);
    // What the user knows source index by: its vendor and model.
    QString sourceLabel(int index);
    QString currentSource();
    // Makes the source of that name the current one; false, the current one kept, when no
    // source has that name.
    bool setCurrentSource(const QString &name);

    int imagesToAcquire() const { return m_imagesToAcquire; }
    void setImagesToAcquire(int count) { m_imagesToAcquire = count; }
    // A switch the caller may set; kept, without effect on the acquisition.
    bool option() const { return m_option; }
    void setOption(bool on) { m_option = on; }

    // Starts one acquisition of the current source. With showDialog the options dialog of the
    // source comes first (modal over owner); its Cancel ends the acquisition. Every acquisition
    // ends in exactly one imageTransferred: status TransferDone, error 0 and the picture; or
    // another status with the SANE status as error (0 for a cancelled dialog) and no picture.
    // A failing read ends it at once, whatever the backend does after; a helper that ends, or
    // sends nothing for two minutes, ends it as failed.
    void acquire(bool showDialog, QWidget *owner = nullptr);
    bool busy() const { return m_busy; }

    // Starts gathering the sources in the background; nothing when it has started already.
    static void prepare();
    // Ends every helper (an acquisition under way ends as failed) and forgets the sources, so
    // that the next use starts SANE afresh (with the configuration the environment names then).
    static void restart();
    // The helper program to start, in place of the one beside this program (tests).
    static void setHelperProgram(const QString &path);

signals:
    void imageTransferred(int status, int error, const QImage &image);

private:
    void askAndScan(const QString &device, const ScannerWire::Options &options, QWidget *dialogOwner);
    void scanWith(const QString &device, const QString &mode, double resolution);
    void finish(int status, int error, const QImage &image);
    void finishLater(int status, int error, const QImage &image);

    int m_imagesToAcquire = 1;
    bool m_option = false;
    bool m_busy = false;
    QString m_current;
    QPointer<ScannerHelperRun> m_run; // the helper of the acquisition under way
};
