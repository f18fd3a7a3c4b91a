#pragma once

// The test program's own sound server: a private PulseAudio daemon with a null output, whose
// monitor is offered as an input (the device list leaves monitors out) so recordings work.
// With MNEMORA_TEST_AUDIO=none the sound clients point nowhere instead: no output, no input.
// The daemon ends with stop(), or with the test program: the media layer ends its pipelines
// when the application ends, after the test object has gone, and a pipeline opening its output
// while the server goes away waits for it without end.

#include <QProcess>
#include <QString>

#include <memory>

class SoundServer
{
public:
    ~SoundServer();

    // Starts in folder (the test's temporary folder); false with error when it cannot.
    bool start(const QString &folder, QString &error);
    void stop();
    // The server stops answering, as a hung one does: a client opening an output waits for it
    // without end. stop(), or this object's end, still ends it.
    void freeze();
    // The server's process (0 when it does not run).
    qint64 processId() const { return m_server->processId(); }

    static bool none() { return qEnvironmentVariable("MNEMORA_TEST_AUDIO") == QLatin1String("none"); }

    // Sound without a server: the clients point nowhere and never start a server of the user's
    // own (its settings go into folder). The players then play silently.
    static bool pointNowhere(const QString &folder, QString &error);

private:
    // Keeps the clients from starting a server of the user's own.
    static bool noAutospawn(const QString &folder, QString &error);

    std::unique_ptr<QProcess> m_server = std::make_unique<QProcess>();
    bool m_frozen = false;
};
