/*
 * Lists the SANE scanners, keeps one of them as the current source and turns a scan into a QImage,
 * with the blocking library calls made on short-lived worker threads. The window's thread owns the
 * registry of devices and starts the workers; a worker takes saneLock, talks to the device and
 * hands its result back as a queued call on the application object. An acquisition picks the
 * source, optionally reads its options and shows a dialog, then scans and ends in finish, which
 * emits the signal. The library is initialised on first need and shut down by endSane, at exit or
 * on a restart, after the workers have ended.
 */
#include "platform/devices/ScannerSource.h"

#include "platform/forms/ModalSeam.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QThread>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <type_traits>
#include <utility>

namespace {

// Every SANE call holds this lock: the library is used from workers, one at a time.
QMutex &saneLock()
{
    // Built on first use, which C++ makes thread-safe. The mutex is not recursive, so the helpers
    // marked "caller holds saneLock" must not lock it themselves.
    static QMutex lock;
    return lock;
}
// Set by ensureSane and cleared by endSane, so SANE stays initialised from one request to the
// next.
bool saneUp = false; // guarded by saneLock

// libsane is loaded when the scanners are first asked for, not with the program: it and the
// libraries it brings along would otherwise be loaded at every start.
struct SaneApi
{
    // True only when the library was found and all eleven functions below were resolved; check it
    // before calling through any of the pointers.
    bool loaded = false;
    SANE_Status (*init)(SANE_Int *, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*get_devices)(const SANE_Device ***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle *) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor *(*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void *, SANE_Int *) = nullptr;
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters *) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;

    SaneApi()
    {
        // Never unloaded: the backends it loaded stay with it.
        static QLibrary library(QStringLiteral("sane"), 1);
        // On failure the pointers stay null and loaded stays false.
        if (!library.load())
            return;
        bool all = true;
        const auto take = [&all](auto &function, const char *name) {
            // The resolved address is cast to the type of the member it goes into. Nothing checks
            // that type against the library, so the declarations above must match the SANE
            // signatures exactly.
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            // One missing symbol turns this false for good, and later successes cannot turn it
            // back.
            all = all && function;
        };
        take(init, "sane_init");
        take(exit, "sane_exit");
        take(get_devices, "sane_get_devices");
        take(open, "sane_open");
        take(close, "sane_close");
        take(get_option_descriptor, "sane_get_option_descriptor");
        take(control_option, "sane_control_option");
        take(get_parameters, "sane_get_parameters");
        take(start, "sane_start");
        take(read, "sane_read");
        take(cancel, "sane_cancel");
        loaded = all;
    }
};

// The library, loaded once (caller holds saneLock); loaded is false when it is not installed.
const SaneApi &saneApi()
{
    // A failed load is remembered too: it is not tried again while the program runs.
    static const SaneApi api;
    return api;
}

// The window thread's view of the sources.
struct Registry
{
    // Started without ready means that a gathering is under way; both are true once its result is
    // stored, and both are false before the first use and after a restart.
    bool started = false;
    bool ready = false;
    QStringList devices;
    QStringList labels; // "vendor model" of each device, as the user knows it
    // Loops on the stack of sourceCount calls still waiting; not owned, and each call takes its
    // own loop out again.
    QList<QEventLoop *> waiting;
    // Each pointer turns null by itself once its finished thread object is deleted.
    QList<QPointer<QThread>> workers;
    bool cleanupRegistered = false;
};

Registry &registry()
{
    // No lock guards this, so workers must not touch it; their results get here through calls
    // queued to the application's thread.
    static Registry r;
    return r;
}

// Blocks until the workers started so far have ended. The caller must not hold saneLock, because
// the workers need it to finish.
void waitForWorkers()
{
    // The list is emptied as it is taken, so the registry no longer refers to the threads waited
    // for here.
    const QList<QPointer<QThread>> workers = std::exchange(registry().workers, {});
    for (const QPointer<QThread> &worker : workers) {
        if (worker)
            worker->wait();
    }
}

// Shuts SANE down, as a post routine of the application and on a restart; a later ensureSane may
// start it again.
void endSane()
{
    // This has to come before the lock: waiting while holding it would deadlock with a worker that
    // is about to take it.
    waitForWorkers();
    QMutexLocker lock(&saneLock());
    // The test also keeps the library from being loaded merely to be shut down, since saneApi
    // loads it on first use.
    if (saneUp)
        saneApi().exit();
    saneUp = false;
}

// Starts SANE when it is not up; false when it cannot start. Caller holds saneLock.
bool ensureSane()
{
    if (saneUp)
        return true;
    if (!saneApi().loaded)
        return false;
    SANE_Int version = 0;
    // A failed start leaves saneUp false, so the next request tries again. The null argument means
    // that no callback answers a backend's request for a login.
    saneUp = saneApi().init(&version, nullptr) == SANE_STATUS_GOOD;
    return saneUp;
}

// Runs work on a thread of its own. Called on the window's thread, since it changes the registry
// without a lock.
void startWorker(std::function<void()> work)
{
    Registry &r = registry();
    if (!r.cleanupRegistered) {
        // Registered once, with the first worker, so that endSane runs while the application
        // object is being destroyed.
        qAddPostRoutine(endSane);
        r.cleanupRegistered = true;
    }
    QThread *worker = QThread::create(std::move(work));
    // The thread object lives in the thread that created it, so its deletion is carried out by
    // that thread's event loop after the work has ended.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Drops the entries of threads already deleted; otherwise the list would grow with each
    // request.
    r.workers.removeAll(QPointer<QThread>());
    r.workers << QPointer<QThread>(worker);
    worker->start();
}

// The devices' names, and beside each the label the user knows it by: vendor and model (the
// name when the device gives neither).
QStringList gatherDevices(QStringList &labels)
{
    QMutexLocker lock(&saneLock());
    if (!ensureSane())
        return {};
    const SANE_Device **list = nullptr;
    // SANE_FALSE asks for remote devices as well as local ones. The list belongs to SANE and lasts
    // only until the next such call or sane_exit, so its strings are copied below while the lock
    // is held.
    if (saneApi().get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return {};
    QStringList names;
    // The list ends with a null pointer.
    for (int i = 0; list[i]; ++i) {
        const QString name = QString::fromUtf8(list[i]->name);
        const QString vendor = list[i]->vendor ? QString::fromUtf8(list[i]->vendor).trimmed() : QString();
        const QString model = list[i]->model ? QString::fromUtf8(list[i]->model).trimmed() : QString();
        // The outer trim removes the space left by an absent part: no vendor and the model "X1"
        // join to " X1", which becomes "X1".
        const QString label = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
        names << name;
        labels << (label.isEmpty() ? name : label);
    }
    // Devices of one make and model are told apart by their names.
    const QStringList plain = labels;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (plain.count(plain.at(i)) > 1)
            labels[i] += QStringLiteral(" (") + names.at(i) + QLatin1Char(')');
    }
    return names;
}

// ---- options of an open device -------------------------------------------------------------

int findOption(SANE_Handle handle, const char *name)
{
    // Option 0 of a SANE device holds the number of its options, itself included, so the search
    // starts at 1 and a found index is always above 0. Callers can therefore test for "> 0".
    SANE_Int count = 0;
    if (saneApi().control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = saneApi().get_option_descriptor(handle, i);
        // An option may have no name, hence the null test. An inactive option counts as missing,
        // because its value can be neither read nor set at that moment.
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return i;
    }
    return -1;
}

// The descriptor must be of type INT or FIXED. A fixed value carries 16 fraction bits: the word
// 19660800 is 19660800 / 65536 = 300.
double numberValue(const SANE_Option_Descriptor *d, SANE_Word word)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The reverse of numberValue. Whole-number options get the nearest integer, so 299.6 is sent as
// 300.
SANE_Word numberWord(const SANE_Option_Descriptor *d, double value)
{
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(qRound(value));
}

} // namespace

// What the options dialog offers for one device.
struct ScannerSource::Options
{
    // A SANE status; the other fields are of use only when it is SANE_STATUS_GOOD.
    int status = SANE_STATUS_GOOD;
    QStringList modes;
    QString mode;
    QList<double> resolutions;
    // Stays 0 when the device's current resolution could not be read.
    double resolution = 0;
};

namespace {

// Runs on a worker. It opens the device only to read from it and closes it again, so the choices
// made in the dialog are sent later by runScan on a fresh handle.
ScannerSource::Options readOptions(const QString &device)
{
    ScannerSource::Options options;
    QMutexLocker lock(&saneLock());
    if (!ensureSane()) {
        options.status = SANE_STATUS_INVAL;
        return options;
    }
    SANE_Handle handle = nullptr;
    options.status = saneApi().open(device.toUtf8().constData(), &handle);
    if (options.status != SANE_STATUS_GOOD)
        return options;

    const int modeIndex = findOption(handle, SANE_NAME_SCAN_MODE);
    if (modeIndex > 0) {
        const SANE_Option_Descriptor *d = saneApi().get_option_descriptor(handle, modeIndex);
        if (d->type == SANE_TYPE_STRING && d->size > 0) {
            // SANE writes the string into the caller's buffer, and d->size is the room it may
            // need, terminator included.
            QByteArray value(d->size, '\0');
            if (saneApi().control_option(handle, modeIndex, SANE_ACTION_GET_VALUE, value.data(), nullptr)
                == SANE_STATUS_GOOD)
                options.mode = QString::fromUtf8(value.constData());
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
                // The list of strings ends with a null pointer.
                for (int i = 0; d->constraint.string_list[i]; ++i)
                    options.modes << QString::fromUtf8(d->constraint.string_list[i]);
            }
        }
    }
    const int resIndex = findOption(handle, SANE_NAME_SCAN_RESOLUTION);
    if (resIndex > 0) {
        const SANE_Option_Descriptor *d = saneApi().get_option_descriptor(handle, resIndex);
        if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
            SANE_Word word = 0;
            if (saneApi().control_option(handle, resIndex, SANE_ACTION_GET_VALUE, &word, nullptr) == SANE_STATUS_GOOD)
                options.resolution = numberValue(d, word);
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                // Element 0 is the number of values that follow, so the values run from 1 up to
                // and including that number.
                for (int i = 1; i <= d->constraint.word_list[0]; ++i)
                    options.resolutions << numberValue(d, d->constraint.word_list[i]);
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                const double low = numberValue(d, d->constraint.range->min);
                const double high = numberValue(d, d->constraint.range->max);
                // A range is offered as the usual steps that lie within it: 50 to 600 gives 75,
                // 100, 150, 200, 300 and 600.
                for (double dpi : {75.0, 100.0, 150.0, 200.0, 300.0, 600.0, 1200.0}) {
                    if (dpi >= low && dpi <= high)
                        options.resolutions << dpi;
                }
            }
            // The value in force must be in the list, because the dialog looks it up there to
            // preselect it. With the range above and a current value of 240, 240 is added, and the
            // sort then puts it between 200 and 300.
            if (options.resolution > 0 && !options.resolutions.contains(options.resolution))
                options.resolutions << options.resolution;
            std::sort(options.resolutions.begin(), options.resolutions.end());
        }
    }
    saneApi().close(handle);
    return options;
}

// Sends text to a string option or number to a numeric one; the option's type decides which is
// used. An option that is missing, inactive or not settable is passed over, and the device's own
// value stays.
void setOption(SANE_Handle handle, const char *name, const QString &text, double number)
{
    const int index = findOption(handle, name);
    if (index <= 0)
        return;
    const SANE_Option_Descriptor *d = saneApi().get_option_descriptor(handle, index);
    if (!SANE_OPTION_IS_SETTABLE(d->cap))
        return;
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_STRING) {
        QByteArray value = text.toUtf8();
        // The text needs room for its terminator: an option of size 8 takes at most 7 bytes. A
        // longer text is not sent, rather than cut to a different value.
        if (value.size() >= d->size)
            return;
        // Filled up with zeros to the declared size, so the backend gets a terminated buffer as
        // long as the descriptor says.
        value.resize(d->size, '\0');
        saneApi().control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(), &info);
    } else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
        SANE_Word word = numberWord(d, number);
        saneApi().control_option(handle, index, SANE_ACTION_SET_VALUE, &word, &info);
    }
}

// One pass of the scanner: its layout, and its raw rows of bytes_per_line bytes each, one after
// another.
struct Frame
{
    SANE_Parameters params{};
    QByteArray data;
};

// One sample of a frame's pixel as 0-255: channel 0-2 of a colour frame, 0 of the others.
// In a one-bit frame a set bit is black.
int sample(const Frame &frame, int x, int y, int channel)
{
    // Nothing is checked against the data here; framesToImage has made sure of the depth, the row
    // length and the number of whole rows before it calls this.
    const SANE_Parameters &p = frame.params;
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // Widened before multiplying, so that the offset into a large scan does not overflow an int.
    const uchar *line = reinterpret_cast<const uchar *>(frame.data.constData()) + qsizetype(y) * p.bytes_per_line;
    // Counted in samples, not bytes: pixel 5, channel 1 of a colour frame is 5 * 3 + 1 = 16.
    const int index = x * channels + channel;
    switch (p.depth) {
    case 1: {
        // The leftmost sample is in the highest bit: index 10 is in byte 1, at bit 7 - 2 = 5.
        const bool set = (line[index / 8] >> (7 - index % 8)) & 1;
        // Only a grey frame is inverted; in a colour or single-colour frame a set bit means full
        // intensity.
        if (p.format == SANE_FRAME_GRAY)
            return set ? 0 : 255;
        return set ? 255 : 0;
    }
    case 16: {
        // Samples of 16 bits come in the machine's byte order, so they are copied into a native
        // integer, which also avoids a misaligned read. The high byte is kept: 0x80FF gives 128.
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
    // The first frame sets the width, and a frame of another width makes the whole picture null.
    const int width = frames.first().params.pixels_per_line;
    int lines = -1;
    for (const Frame &frame : frames) {
        const SANE_Parameters &p = frame.params;
        if (p.pixels_per_line != width || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16))
            return {};
        const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
        // A row must hold all its samples: 10 colour pixels of 8 bits are 240 bits, so
        // bytes_per_line must be at least 30. Padding beyond that is allowed. Without this check,
        // sample could read past the data.
        if (qint64(p.bytes_per_line) * 8 < qint64(width) * channels * p.depth)
            return {};
        // Only whole rows count: 2550 bytes in rows of 100 give 25 lines, and the rest is left
        // out.
        const int have = int(frame.data.size() / p.bytes_per_line);
        // SANE gives -1 lines when the height is not known beforehand; the data alone then
        // decides. Otherwise the smaller number holds, so a scan that declares 30 lines but sends
        // 25 gives 25.
        const int expected = p.lines > 0 ? qMin(p.lines, have) : have;
        // The shortest frame sets the height, so each row of the picture exists in all passes.
        lines = lines < 0 ? expected : qMin(lines, expected);
    }
    if (width <= 0 || lines <= 0)
        return {};
    QImage image(width, lines, QImage::Format_RGB32);
    if (image.isNull())
        return {};

    const SANE_Frame first = frames.first().params.format;
    // A single red, green or blue frame does not qualify; it goes on to the code below and is
    // refused there for its missing colours.
    if (frames.size() == 1 && (first == SANE_FRAME_GRAY || first == SANE_FRAME_RGB)) {
        const Frame &frame = frames.first();
        for (int y = 0; y < lines; ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (first == SANE_FRAME_GRAY) {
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
        switch (frame.params.format) {
        case SANE_FRAME_RED: channel = 0; break;
        case SANE_FRAME_GREEN: channel = 1; break;
        case SANE_FRAME_BLUE: channel = 2; break;
        // A grey or full-colour frame cannot be combined with others.
        default: return {};
        }
        seen[channel] = true;
        for (int y = 0; y < lines; ++y) {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int v = sample(frame, x, y, 0);
                const QRgb c = out[x];
                // Replaces one colour and keeps the other two from the earlier passes, so the
                // frames may come in any order.
                out[x] = channel == 0   ? qRgb(v, qGreen(c), qBlue(c))
                         : channel == 1 ? qRgb(qRed(c), v, qBlue(c))
                                        : qRgb(qRed(c), qGreen(c), v);
            }
        }
    }
    // Counting frames would not be enough: red, red and green are three frames but leave blue
    // missing.
    if (!(seen[0] && seen[1] && seen[2]))
        return {};
    return image;
}

// The image is null unless status is SANE_STATUS_GOOD.
struct ScanResult
{
    int status = SANE_STATUS_GOOD;
    QImage image;
};

// Runs a whole acquisition on a worker: open, set the options, read the frames, close, build the
// picture. An empty mode or a resolution of 0 leaves that setting as the device has it.
ScanResult runScan(const QString &device, const QString &mode, double resolution)
{
    // Held until the function returns, so a gathering or another source's request waits for the
    // whole scan.
    QMutexLocker lock(&saneLock());
    if (!ensureSane())
        return {SANE_STATUS_INVAL, {}};
    SANE_Handle handle = nullptr;
    const SANE_Status opened = saneApi().open(device.toUtf8().constData(), &handle);
    if (opened != SANE_STATUS_GOOD)
        return {opened, {}};
    if (!mode.isEmpty())
        setOption(handle, SANE_NAME_SCAN_MODE, mode, 0);
    // Set after the mode, since a change of mode may change which options are active; setOption
    // looks the option up anew.
    if (resolution > 0)
        setOption(handle, SANE_NAME_SCAN_RESOLUTION, QString(), resolution);

    // The way out for every failure once the device is open: the scan is cancelled before the
    // handle is closed, and the frames read so far are dropped.
    auto fail = [&](SANE_Status status) {
        saneApi().cancel(handle);
        saneApi().close(handle);
        return ScanResult{status, {}};
    };
    QList<Frame> frames;
    QByteArray buffer(64 * 1024, '\0');
    for (;;) {
        // SANE wants a start for each frame, so a three-pass scan comes through here three times
        // on the same handle.
        SANE_Status status = saneApi().start(handle);
        if (status != SANE_STATUS_GOOD)
            return fail(status);
        Frame frame;
        // Asked after the start, when SANE guarantees that the parameters are those of the frame
        // about to be read.
        status = saneApi().get_parameters(handle, &frame.params);
        if (status != SANE_STATUS_GOOD)
            return fail(status);
        for (;;) {
            SANE_Int length = 0;
            status = saneApi().read(handle, reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()), &length);
            // Data is taken before the status is looked at, so bytes that come with a final status
            // are kept.
            if (length > 0)
                frame.data.append(buffer.constData(), length);
            // The normal end of one frame, not an error.
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD)
                return fail(status);
        }
        const bool last = frame.params.last_frame;
        frames << std::move(frame);
        // No picture needs more than three frames, so the limit also ends the loop for a device
        // that never marks its last one.
        if (last || frames.size() >= 3)
            break;
    }
    // Needed after a complete scan too: in SANE the cancel is what ends the acquisition.
    saneApi().cancel(handle);
    saneApi().close(handle);
    const QImage image = framesToImage(frames);
    // This status stands for frames that do not fit together as well as for an image that could
    // not be allocated.
    if (image.isNull())
        return {SANE_STATUS_NO_MEM, {}};
    return {SANE_STATUS_GOOD, image};
}

} // namespace

ScannerSource::ScannerSource(QObject *parent)
    : QObject(parent)
{
}

ScannerSource::~ScannerSource() = default;

// Returns at once; the list arrives later through the event loop, and sourceCount is the call that
// waits for it.
void ScannerSource::prepare()
{
    Registry &r = registry();
    if (r.started)
        return;
    r.started = true;
    r.ready = false;
    QObject *app = QCoreApplication::instance();
    startWorker([app] {
        QStringList labels;
        const QStringList names = gatherDevices(labels);
        // Queued to the application object, so the registry is changed in that object's thread,
        // not in the worker.
        QMetaObject::invokeMethod(
            app,
            [names, labels] {
                Registry &reg = registry();
                // A restart clears started, so a result delivered while nothing is being gathered
                // is dropped, as is a second one after the list is filled.
                if (!reg.started || reg.ready)
                    return;
                reg.devices = names;
                reg.labels = labels;
                reg.ready = true;
                // There can be several, because an event handled during one wait may itself call
                // sourceCount.
                for (QEventLoop *loop : reg.waiting)
                    loop->quit();
            },
            Qt::QueuedConnection);
    });
}

void ScannerSource::restart()
{
    // Blocks until the running workers are done, a scan included, before the lists are cleared.
    endSane();
    Registry &r = registry();
    r.started = false;
    r.ready = false;
    r.devices.clear();
    r.labels.clear();
    // Waiting sourceCount calls wake, find started false and stop waiting.
    for (QEventLoop *loop : r.waiting)
        loop->quit();
}

int ScannerSource::sourceCount()
{
    prepare();
    Registry &r = registry();
    // The state is tested again after each wake-up, because a loop is also ended by a restart.
    // Events other than user input are still handled meanwhile, so a caller must expect other code
    // to run during this call.
    while (!r.ready && r.started) {
        QEventLoop loop;
        r.waiting << &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The loop is a local object, so its pointer must leave the list before it goes out of
        // scope.
        r.waiting.removeAll(&loop);
    }
    return int(r.devices.size());
}

QString ScannerSource::sourceName(int index)
{
    // The negative test comes first, so such an index neither starts nor awaits a gathering.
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
    // Picks the first source when none is chosen or the chosen one is not in the list. The
    // sourceCount call comes last, so a wait can occur only when a choice has to be made.
    if ((m_current.isEmpty() || !registry().devices.contains(m_current)) && sourceCount() > 0)
        m_current = registry().devices.first();
    return m_current;
}

bool ScannerSource::setCurrentSource(const QString &name)
{
    // sourceCount is called first because it waits for the list that contains then searches.
    if (sourceCount() == 0 || !registry().devices.contains(name))
        return false;
    m_current = name;
    return true;
}

void ScannerSource::finish(int status, int error, const QImage &image)
{
    // Cleared before the signal, so a slot connected to it may start the next acquisition straight
    // away.
    m_busy = false;
    emit imageTransferred(status, error, image);
}

void ScannerSource::acquire(bool showDialog, QWidget *owner)
{
    // A request made during an acquisition is ignored and gets no signal of its own.
    if (m_busy)
        return;
    // Set before currentSource, which may run an event loop; an acquire called from there is then
    // turned away.
    m_busy = true;
    const QString device = currentSource();
    if (device.isEmpty()) {
        // Queued so that the signal comes after acquire has returned, as it does for a real scan.
        // With this object as context, the call is dropped if the object is deleted first.
        QMetaObject::invokeMethod(this, [this] { finish(0, SANE_STATUS_INVAL, {}); }, Qt::QueuedConnection);
        return;
    }
    if (!showDialog) {
        scanWith(device, QString(), 0);
        return;
    }
    // Both objects may be deleted while the worker reads the options; the guarded pointers are
    // looked at only after control is back in the application's thread.
    QPointer<QWidget> dialogOwner(owner);
    QPointer<ScannerSource> self(this);
    QObject *app = QCoreApplication::instance();
    startWorker([self, app, device, dialogOwner] {
        const Options options = readOptions(device);
        QMetaObject::invokeMethod(
            app,
            [self, device, options, dialogOwner] {
                if (self)
                    self->askAndScan(device, options, dialogOwner);
            },
            Qt::QueuedConnection);
    });
}

// Back in the application's thread with the options read; m_busy is still set, and each path leads
// to finish, directly or through scanWith.
void ScannerSource::askAndScan(const QString &device, const Options &options, QWidget *dialogOwner)
{
    if (options.status != SANE_STATUS_GOOD) {
        finish(0, options.status, {});
        return;
    }
    QDialog dialog(dialogOwner);
    dialog.setObjectName(QStringLiteral("frmScanOptions"));
    dialog.setWindowTitle(QStringLiteral("Scan - ") + device);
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
    // When the resolution is unknown, indexOf gives -1 and nothing is selected; currentData then
    // converts to 0, which runScan takes as "leave it as it is".
    resolution->setCurrentIndex(int(options.resolutions.indexOf(options.resolution)));
    resolution->setEnabled(!options.resolutions.isEmpty());
    layout->addRow(QStringLiteral("Mode"), mode);
    layout->addRow(QStringLiteral("Resolution (dpi)"), resolution);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Scan"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Only the answer 1 starts the scan; any other counts as cancelled and is reported with error
    // 0.
    const int answer = ModalSeam::run(
        {QStringLiteral("frmScanOptions"), dialog.windowTitle(), device, 0, &dialog, {}},
        [&dialog] { return dialog.exec() == QDialog::Accepted ? 1 : 0; });
    if (answer != 1) {
        finish(0, 0, {});
        return;
    }
    scanWith(device, mode->currentText(), resolution->currentData().toDouble());
}

// Returns once the worker is started; m_busy stays set until the queued result calls finish.
void ScannerSource::scanWith(const QString &device, const QString &mode, double resolution)
{
    QPointer<ScannerSource> self(this);
    QObject *app = QCoreApplication::instance();
    startWorker([self, app, device, mode, resolution] {
        const ScanResult result = runScan(device, mode, resolution);
        QMetaObject::invokeMethod(
            app,
            [self, result] {
                // With the source gone nobody is left to tell, and the picture is dropped.
                if (!self)
                    return;
                if (result.status == SANE_STATUS_GOOD)
                    self->finish(TransferDone, 0, result.image);
                else
                    self->finish(0, result.status, {});
            },
            Qt::QueuedConnection);
    });
}
