#include "platform/devices/ScannerSource.h"

#include "platform/devices/ScannerWire.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QList>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <sane/sane.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

using ScannerWire::Frame;

// A helper that says nothing this long has stalled: the request ends as failed and the
// helper is ended. A scan says every second that it is reading, but a scanner may take long
// to warm up before its first data.
constexpr int kListLimitMs = 60000;
constexpr int kOptionsLimitMs = 30000;
constexpr int kScanSilenceMs = 120000;
// After its answer a helper closes the device and ends SANE; past this it is ended.
constexpr int kCloseGraceMs = 5000;

QString &helperOverride()
{
    static QString path;
    return path;
}

QString helperProgram()
{
    return helperOverride().isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/mnemora-scan")
                                      : helperOverride();
}

} // namespace

// One run of the helper program, on the window's thread: the records it writes go to take,
// which says when the answer is whole; done comes exactly once, with true once the answer is
// whole, or with false when the helper could not start, ended without its answer, stayed
// silent past its limit or was ended (end()). The run goes once its helper has ended.
class ScannerHelperRun : public QObject
{
public:
    using Take = std::function<bool(const ScannerWire::Record &)>;
    using Done = std::function<void(bool answered)>;

    ScannerHelperRun(const QStringList &arguments, int silenceMs, Take take, Done done)
        : m_take(std::move(take)), m_done(std::move(done))
    {
        runs().append(this);
        m_process.setProgram(helperProgram());
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_silence.setSingleShot(true);
        m_silence.setInterval(silenceMs);
        connect(&m_silence, &QTimer::timeout, this, [this] { end(); });
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] { read(); });
        connect(&m_process, &QProcess::finished, this, [this] {
            read();
            conclude(false);
            deleteLater();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            conclude(false);
            deleteLater();
        });
        m_silence.start();
        m_process.start();
    }

    ~ScannerHelperRun() override
    {
        runs().removeAll(this);
        stop();
    }

    // Ends the helper now; a request not yet answered ends as failed.
    void end()
    {
        conclude(false);
        if (stop())
            deleteLater();
    }

    // Every run still under way, so that a restart and the program's end can end them.
    static QList<ScannerHelperRun *> &runs()
    {
        static QList<ScannerHelperRun *> list;
        return list;
    }

private:
    void read()
    {
        m_buffer += m_process.readAllStandardOutput();
        if (m_answered)
            return;
        m_silence.start();
        while (std::optional<ScannerWire::Record> record = ScannerWire::takeRecord(m_buffer)) {
            if (m_take(*record)) {
                conclude(true);
                // It closes the device and ends SANE, then ends itself; a helper that stalls
                // there is ended.
                m_silence.setInterval(kCloseGraceMs);
                m_silence.start();
                return;
            }
        }
    }

    void conclude(bool answered)
    {
        if (m_concluded)
            return;
        m_concluded = true;
        m_answered = answered;
        if (!answered)
            m_silence.stop();
        const Done done = std::exchange(m_done, {});
        if (done)
            done(answered);
    }

    // Kills a helper still running; false when it had ended.
    bool stop()
    {
        m_silence.stop();
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.disconnect(this);
        m_process.kill();
        m_process.waitForFinished(1000);
        return true;
    }

    QProcess m_process;
    QTimer m_silence;
    QByteArray m_buffer;
    Take m_take;
    Done m_done;
    bool m_concluded = false;
    bool m_answered = false;
};

namespace {

// The window thread's view of the sources.
struct Registry
{
    bool started = false;
    bool ready = false;
    quint64 generation = 0; // of the gathering whose answer counts
    QStringList devices;
    QStringList labels; // "vendor model" of each device, as the user knows it
    QList<QEventLoop *> waiting;
    bool cleanupRegistered = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void endHelpers()
{
    const QList<ScannerHelperRun *> runs = ScannerHelperRun::runs();
    for (ScannerHelperRun *run : runs)
        run->end();
}

void registerCleanup()
{
    Registry &r = registry();
    if (r.cleanupRegistered)
        return;
    // No helper outlives the program, nor holds up its end.
    qAddPostRoutine(endHelpers);
    r.cleanupRegistered = true;
}

// The labels the user knows the devices by: vendor and model (the name when the device gives
// neither); devices of one make and model are told apart by their names.
QStringList labelsOf(const QList<QStringList> &devices)
{
    QStringList labels;
    for (const QStringList &device : devices) {
        const QString label = QStringList{device.value(1), device.value(2)}.join(QLatin1Char(' ')).trimmed();
        labels << (label.isEmpty() ? device.value(0) : label);
    }
    const QStringList plain = labels;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (plain.count(plain.at(i)) > 1)
            labels[i] += QStringLiteral(" (") + devices.at(i).value(0) + QLatin1Char(')');
    }
    return labels;
}

template <typename T>
T payloadValue(const QByteArray &payload)
{
    T value{};
    QDataStream in(payload);
    in.setVersion(ScannerWire::StreamVersion);
    in >> value;
    return value;
}

// One sample of a frame's pixel as 0-255: channel 0-2 of a colour frame, 0 of the others.
// In a one-bit frame a set bit is black.
int sample(const Frame &frame, int x, int y, int channel)
{
    const int channels = frame.kind == ScannerWire::Rgb ? 3 : 1;
    const uchar *line = reinterpret_cast<const uchar *>(frame.data.constData()) + qsizetype(y) * frame.bytesPerLine;
    const int index = x * channels + channel;
    switch (frame.depth) {
    case 1: {
        const bool set = (line[index / 8] >> (7 - index % 8)) & 1;
        if (frame.kind == ScannerWire::Gray)
            return set ? 0 : 255;
        return set ? 255 : 0;
    }
    case 16: {
        quint16 value = 0;
        std::memcpy(&value, line + 2 * index, 2);
        return value >> 8;
    }
    default:
        return line[index];
    }
}

// The picture of a scan's frames: one grey or colour frame, or a red, green and blue frame.
QImage framesToImage(const QList<Frame> &frames)
{
    if (frames.isEmpty())
        return {};
    const int width = frames.first().pixelsPerLine;
    int lines = -1;
    for (const Frame &frame : frames) {
        if (frame.pixelsPerLine != width || frame.bytesPerLine <= 0
            || (frame.depth != 1 && frame.depth != 8 && frame.depth != 16))
            return {};
        const int channels = frame.kind == ScannerWire::Rgb ? 3 : 1;
        if (qint64(frame.bytesPerLine) * 8 < qint64(width) * channels * frame.depth)
            return {};
        const int have = int(frame.data.size() / frame.bytesPerLine);
        const int expected = frame.lines > 0 ? qMin(frame.lines, have) : have;
        lines = lines < 0 ? expected : qMin(lines, expected);
    }
    if (width <= 0 || lines <= 0)
        return {};
    QImage image(width, lines, QImage::Format_RGB32);
    if (image.isNull())
        return {};

    const qint32 first = frames.first().kind;
    if (frames.size() == 1 && (first == ScannerWire::Gray || first == ScannerWire::Rgb)) {
        const Frame &frame = frames.first();
        for (int y = 0; y < lines; ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (first == ScannerWire::Gray) {
                    const int v = sample(frame, x, y, 0);
                    out[x] = qRgb(v, v, v);
                } else {
                    out[x] = qRgb(sample(frame, x, y, 0), sample(frame, x, y, 1), sample(frame, x, y, 2));
                }
            }
        }
        return image;
    }

    // Three passes: each frame one colour.
    image.fill(Qt::black);
    bool seen[3] = {false, false, false};
    for (const Frame &frame : frames) {
        int channel = -1;
        switch (frame.kind) {
        case ScannerWire::Red: channel = 0; break;
        case ScannerWire::Green: channel = 1; break;
        case ScannerWire::Blue: channel = 2; break;
        default: return {};
        }
        seen[channel] = true;
        for (int y = 0; y < lines; ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int v = sample(frame, x, y, 0);
                const QRgb c = out[x];
                out[x] = channel == 0   ? qRgb(v, qGreen(c), qBlue(c))
                         : channel == 1 ? qRgb(qRed(c), v, qBlue(c))
                                        : qRgb(qRed(c), qGreen(c), v);
            }
        }
    }
    if (!(seen[0] && seen[1] && seen[2]))
        return {};
    return image;
}

} // namespace

ScannerSource::ScannerSource(QObject *parent)
    : QObject(parent)
{
}

ScannerSource::~ScannerSource()
{
    if (m_run)
        m_run->end();
}

void ScannerSource::setHelperProgram(const QString &path)
{
    helperOverride() = path;
}

void ScannerSource::prepare()
{
    Registry &r = registry();
    if (r.started)
        return;
    registerCleanup();
    r.started = true;
    r.ready = false;
    const quint64 generation = ++r.generation;
    auto devices = std::make_shared<QList<QStringList>>();
    new ScannerHelperRun(
        {QString::fromLatin1(ScannerWire::ListCommand)}, kListLimitMs,
        [devices](const ScannerWire::Record &record) {
            if (record.tag != ScannerWire::DevicesRecord)
                return false;
            *devices = payloadValue<QList<QStringList>>(record.payload);
            return true;
        },
        // Without an answer (no helper, no SANE, a backend that stalls) there are no sources.
        [devices, generation](bool) {
            Registry &reg = registry();
            if (!reg.started || reg.ready || reg.generation != generation)
                return;
            QStringList names;
            for (const QStringList &device : std::as_const(*devices))
                names << device.value(0);
            reg.devices = names;
            reg.labels = labelsOf(*devices);
            reg.ready = true;
            for (QEventLoop *loop : reg.waiting)
                loop->quit();
        });
}

void ScannerSource::restart()
{
    Registry &r = registry();
    r.started = false;
    r.ready = false;
    ++r.generation;
    endHelpers();
    r.devices.clear();
    r.labels.clear();
    for (QEventLoop *loop : r.waiting)
        loop->quit();
}

int ScannerSource::sourceCount()
{
    prepare();
    Registry &r = registry();
    while (!r.ready && r.started) {
        QEventLoop loop;
        r.waiting << &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        r.waiting.removeAll(&loop);
    }
    return int(r.devices.size());
}

QString ScannerSource::sourceName(int index)
{
    if (index < 0 || index >= sourceCount())
        return QString();
    return registry().devices.at(index);
}

QString ScannerSource::sourceLabel(int index)
{
    if (index < 0 || index >= sourceCount())
        return QString();
    const QStringList &labels = registry().labels;
    return index < labels.size() ? labels.at(index) : registry().devices.at(index);
}

QString ScannerSource::currentSource()
{
    if ((m_current.isEmpty() || !registry().devices.contains(m_current)) && sourceCount() > 0)
        m_current = registry().devices.first();
    return m_current;
}

bool ScannerSource::setCurrentSource(const QString &name)
{
    if (sourceCount() == 0 || !registry().devices.contains(name))
        return false;
    m_current = name;
    return true;
}

void ScannerSource::finish(int status, int error, const QImage &image)
{
    m_busy = false;
    emit imageTransferred(status, error, image);
}

// The end is told from the event loop, never from inside the helper's own signal.
void ScannerSource::finishLater(int status, int error, const QImage &image)
{
    QPointer<ScannerSource> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, status, error, image] {
            if (self)
                self->finish(status, error, image);
        },
        Qt::QueuedConnection);
}

void ScannerSource::acquire(bool showDialog, QWidget *owner)
{
    if (m_busy)
        return;
    m_busy = true;
    const QString device = currentSource();
    if (device.isEmpty()) {
        finishLater(0, SANE_STATUS_INVAL, {});
        return;
    }
    if (!showDialog) {
        scanWith(device, QString(), 0);
        return;
    }
    QPointer<QWidget> dialogOwner(owner);
    QPointer<ScannerSource> self(this);
    auto options = std::make_shared<ScannerWire::Options>();
    m_run = new ScannerHelperRun(
        {QString::fromLatin1(ScannerWire::OptionsCommand), device}, kOptionsLimitMs,
        [options](const ScannerWire::Record &record) {
            if (record.tag != ScannerWire::OptionsRecord)
                return false;
            *options = payloadValue<ScannerWire::Options>(record.payload);
            return true;
        },
        [self, device, options, dialogOwner](bool answered) {
            if (!self)
                return;
            if (!answered) {
                self->finishLater(0, SANE_STATUS_IO_ERROR, {});
                return;
            }
            QMetaObject::invokeMethod(
                self,
                [self, device, options, dialogOwner] {
                    if (self)
                        self->askAndScan(device, *options, dialogOwner);
                },
                Qt::QueuedConnection);
        });
}

void ScannerSource::askAndScan(const QString &device, const ScannerWire::Options &options, QWidget *dialogOwner)
{
    if (options.status != SANE_STATUS_GOOD) {
        finish(0, options.status, {});
        return;
    }
    QDialog dialog(dialogOwner);
    dialog.setObjectName(QStringLiteral("frmScanOptions"));
    dialog.setWindowTitle(PlainTitle(QStringLiteral("Scan - ") + device));
    auto *layout = new QFormLayout(&dialog);
    auto *mode = new QComboBox(&dialog);
    mode->setObjectName(QStringLiteral("cobMode"));
    mode->addItems(options.modes);
    mode->setCurrentText(options.mode);
    mode->setEnabled(!options.modes.isEmpty());
    auto *resolution = new QComboBox(&dialog);
    resolution->setObjectName(QStringLiteral("cobResolution"));
    for (double dpi : options.resolutions)
        resolution->addItem(QString::number(dpi), dpi);
    resolution->setCurrentIndex(int(options.resolutions.indexOf(options.resolution)));
    resolution->setEnabled(!options.resolutions.isEmpty());
    layout->addRow(QStringLiteral("Mode"), mode);
    layout->addRow(QStringLiteral("Resolution (dpi)"), resolution);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Scan"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    const int answer = ModalSeam::run(
        {QStringLiteral("frmScanOptions"), dialog.windowTitle(), device, 0, &dialog, {}},
        [&dialog] { return dialog.exec() == QDialog::Accepted ? 1 : 0; });
    if (answer != 1) {
        finish(0, 0, {});
        return;
    }
    scanWith(device, mode->currentText(), resolution->currentData().toDouble());
}

void ScannerSource::scanWith(const QString &device, const QString &mode, double resolution)
{
    QPointer<ScannerSource> self(this);
    auto frames = std::make_shared<QList<Frame>>();
    auto status = std::make_shared<qint32>(SANE_STATUS_IO_ERROR);
    m_run = new ScannerHelperRun(
        {QString::fromLatin1(ScannerWire::ScanCommand), device, mode, QString::number(resolution)}, kScanSilenceMs,
        [frames, status](const ScannerWire::Record &record) {
            if (record.tag == ScannerWire::FrameRecord) {
                frames->append(payloadValue<Frame>(record.payload));
                return false;
            }
            if (record.tag != ScannerWire::EndRecord)
                return false;
            *status = payloadValue<qint32>(record.payload);
            return true;
        },
        // A helper that ended, stalled or was ended without the scan's end: the scan failed.
        [self, frames, status](bool answered) {
            if (!self)
                return;
            if (!answered) {
                self->finishLater(0, SANE_STATUS_IO_ERROR, {});
                return;
            }
            if (*status != SANE_STATUS_GOOD) {
                self->finishLater(0, *status, {});
                return;
            }
            const QImage image = framesToImage(*frames);
            if (image.isNull())
                self->finishLater(0, SANE_STATUS_NO_MEM, {});
            else
                self->finishLater(TransferDone, 0, image);
        });
}
