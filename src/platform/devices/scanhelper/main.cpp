// The scanner helper: the one program that calls SANE. ScannerSource starts it for each request
// and reads its answer (ScannerWire.h) from the standard output:
//
//   mnemora-scan list                               the installed devices
//   mnemora-scan options <device>                   what the device's options dialog offers
//   mnemora-scan scan <device> <mode> <resolution>  one acquisition (mode "" and 0: as set)
//
// An answer is written whole before the device is closed and SANE ended, so that the album
// program has it even when the backend then stalls; the album program ends a helper that is
// late. The exit status is 0 when the answer was written.

#include "platform/devices/ScannerWire.h"

#include <QByteArray>
#include <QString>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <unistd.h>

namespace {

using namespace ScannerWire;

// Writes straight to the descriptor, so no buffer waits for a flush if the process is ended
// afterwards. A pipe may take only part of the bytes; the loop goes on from where the last write
// stopped. False means that the output can take no more, and part of a record may already be out.
bool put(const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(left));
        // A signal that arrives before any byte is written is no failure, so this test must come
        // before the general one below.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// A failed start or search gives an empty list, not an error: the exit status tells only whether
// the record was written.
int listDevices()
{
    SANE_Int version = 0;
    QList<QStringList> found;
    if (sane_init(&version, nullptr) == SANE_STATUS_GOOD) {
        const SANE_Device **list = nullptr;
        if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list) {
            // The array ends with a null pointer. It and its strings belong to SANE, so the texts
            // are copied before sane_exit() is called.
            for (int i = 0; list[i]; ++i)
                found << QStringList{QString::fromUtf8(list[i]->name),
                                     list[i]->vendor ? QString::fromUtf8(list[i]->vendor).trimmed() : QString(),
                                     list[i]->model ? QString::fromUtf8(list[i]->model).trimmed() : QString()};
        }
    }
    // The answer first: the backends' own ends come after it.
    const bool written = put(record(DevicesRecord, found));
    sane_exit();
    return written ? 0 : 1;
}

// Returns the index of the active option with this name, or -1. Option 0 holds the number of
// options, itself included, so the search starts at 1 and a found index is above 0, which is what
// the callers test.
int findOption(SANE_Handle handle, const char *name)
{
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return i;
    }
    return -1;
}

// SANE's fixed-point words carry 16 fraction bits: the word 19660800 is 19660800 / 65536 = 300.0.
// An integer option's word 300 is taken as it is.
double numberValue(const SANE_Option_Descriptor *d, SANE_Word word)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The reverse of numberValue(). An integer option gets the nearest whole number: 299.6 becomes
// 300.
SANE_Word numberWord(const SANE_Option_Descriptor *d, double value)
{
    return d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(qRound(value));
}

// Whatever the device lacks or refuses to tell keeps its default, an empty text or list or 0; the
// caller fills in the status.
Options readOptions(SANE_Handle handle)
{
    Options options;
    const int modeIndex = findOption(handle, SANE_NAME_SCAN_MODE);
    if (modeIndex > 0) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, modeIndex);
        if (d->type == SANE_TYPE_STRING && d->size > 0) {
            // The option's size counts the terminating null. Reading the text back up to its first
            // null leaves out the padding.
            QByteArray value(d->size, '\0');
            if (sane_control_option(handle, modeIndex, SANE_ACTION_GET_VALUE, value.data(), nullptr)
                == SANE_STATUS_GOOD)
                options.mode = QString::fromUtf8(value.constData());
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
                for (int i = 0; d->constraint.string_list[i]; ++i)
                    options.modes << QString::fromUtf8(d->constraint.string_list[i]);
            }
        }
    }
    const int resIndex = findOption(handle, SANE_NAME_SCAN_RESOLUTION);
    if (resIndex > 0) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, resIndex);
        if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
            SANE_Word word = 0;
            if (sane_control_option(handle, resIndex, SANE_ACTION_GET_VALUE, &word, nullptr) == SANE_STATUS_GOOD)
                options.resolution = numberValue(d, word);
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                // The first word is the count of those that follow: {3, 75, 150, 300} gives 75,
                // 150 and 300.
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
            // The device's present value must be among the choices. With 240 set and the range
            // above, 240 is appended and the sort puts it between 200 and 300.
            if (options.resolution > 0 && !options.resolutions.contains(options.resolution))
                options.resolutions << options.resolution;
            std::sort(options.resolutions.begin(), options.resolutions.end());
        }
    }
    return options;
}

// Uses text for a string option and number for a numeric one. An option that is absent, inactive
// or not settable is passed over, and a refusal by the backend is not reported: the scan then runs
// with what the device has set.
void setOption(SANE_Handle handle, const char *name, const QString &text, double number)
{
    const int index = findOption(handle, name);
    if (index <= 0)
        return;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, index);
    if (!SANE_OPTION_IS_SETTABLE(d->cap))
        return;
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_STRING) {
        QByteArray value = text.toUtf8();
        // One byte is needed for the terminating null: an option of size 10 takes at most 9 bytes.
        // A longer text is dropped, since a shortened one would name another value.
        if (value.size() >= d->size)
            return;
        // The backend may write the value it really chose back into this buffer, so it has the
        // option's full size.
        value.resize(d->size, '\0');
        sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(), &info);
    } else if ((d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
        SANE_Word word = numberWord(d, number);
        sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &word, &info);
    }
}

int showOptions(const QByteArray &device)
{
    Options options;
    SANE_Int version = 0;
    SANE_Handle handle = nullptr;
    options.status = sane_init(&version, nullptr);
    if (options.status == SANE_STATUS_GOOD)
        options.status = sane_open(device.constData(), &handle);
    if (options.status == SANE_STATUS_GOOD) {
        // readOptions() returns a whole new Options, which would overwrite the status, so that is
        // kept aside.
        const qint32 status = options.status;
        options = readOptions(handle);
        options.status = status;
    }
    const bool written = put(record(OptionsRecord, options));
    // The handle is still null when the start or the opening failed; there is then nothing to
    // close.
    if (handle)
        sane_close(handle);
    sane_exit();
    return written ? 0 : 1;
}

// Translates SANE's frame formats into the wire's own numbers; a format outside these five goes
// out as -1.
qint32 frameKind(SANE_Frame format)
{
    switch (format) {
    case SANE_FRAME_GRAY: return Gray;
    case SANE_FRAME_RGB: return Rgb;
    case SANE_FRAME_RED: return Red;
    case SANE_FRAME_GREEN: return Green;
    case SANE_FRAME_BLUE: return Blue;
    }
    return -1;
}

// Each frame goes out as soon as it is read whole; the end goes out before the device is told
// anything more, so that a backend stalling in its cancel or close holds up nobody.
int scan(const QByteArray &device, const QString &mode, double resolution)
{
    SANE_Int version = 0;
    SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        return put(record(EndRecord, qint32(status))) ? 0 : 1;
    SANE_Handle handle = nullptr;
    status = sane_open(device.constData(), &handle);
    // A device that cannot be opened still gets an end record, so the reader learns the status.
    if (status != SANE_STATUS_GOOD) {
        const bool written = put(record(EndRecord, qint32(status)));
        sane_exit();
        return written ? 0 : 1;
    }
    // The mode goes first: setting one SANE option can change others, and the resolution option is
    // looked up only after that.
    if (!mode.isEmpty())
        setOption(handle, SANE_NAME_SCAN_MODE, mode, 0);
    if (resolution > 0)
        setOption(handle, SANE_NAME_SCAN_RESOLUTION, QString(), resolution);

    QByteArray buffer(64 * 1024, '\0');
    int frames = 0;
    // While a frame is read (a slow scanner takes minutes for one), it says it is reading.
    using Clock = std::chrono::steady_clock;
    // Kept across frames, so the one-second spacing holds for the whole scan and not for each
    // frame.
    Clock::time_point told = Clock::now();
    status = SANE_STATUS_GOOD;
    // Each pass reads one frame. A device may send a colour picture as separate red, green and
    // blue frames, each begun by its own sane_start(); the cancel comes only after the last.
    while (status == SANE_STATUS_GOOD) {
        status = sane_start(handle);
        if (status != SANE_STATUS_GOOD)
            break;
        SANE_Parameters params{};
        // SANE promises exact parameters only once the scan has started; before that they are
        // estimates.
        status = sane_get_parameters(handle, &params);
        if (status != SANE_STATUS_GOOD)
            break;
        Frame frame;
        frame.kind = frameKind(params.format);
        frame.last = params.last_frame;
        frame.bytesPerLine = params.bytes_per_line;
        frame.pixelsPerLine = params.pixels_per_line;
        frame.lines = params.lines;
        frame.depth = params.depth;
        for (;;) {
            SANE_Int length = 0;
            status = sane_read(handle, reinterpret_cast<SANE_Byte *>(buffer.data()), SANE_Int(buffer.size()), &length);
            if (length > 0)
                frame.data.append(buffer.constData(), length);
            if (status != SANE_STATUS_GOOD)
                break;
            // Checked only when sane_read() returns with more to come, so a single read that
            // blocks for long sends nothing meanwhile.
            if (Clock::now() - told >= std::chrono::seconds(1)) {
                told = Clock::now();
                if (!put(record(ReadingRecord, qint64(frame.data.size()))))
                    return 1;
            }
        }
        // End of file is how a frame ends normally. Any other status ends the scan, and the part
        // of the frame read so far is not sent.
        if (status != SANE_STATUS_EOF)
            break;
        // The frame is complete, so its end of file must not reach the end record as the scan's
        // result.
        status = SANE_STATUS_GOOD;
        if (!put(record(FrameRecord, frame)))
            return 1;
        // Three frames are the most a picture needs (red, green, blue), so a backend that marks
        // none as last is stopped after the third.
        if (frame.last || ++frames >= 3)
            break;
    }
    const bool written = put(record(EndRecord, qint32(status)));
    sane_cancel(handle);
    sane_close(handle);
    sane_exit();
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that has gone shows as a failed write, not as the end of this program.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (command == ListCommand && argc == 2)
        return listDevices();
    if (command == OptionsCommand && argc == 3)
        return showOptions(QByteArray(argv[2]));
    if (command == ScanCommand && argc == 5)
        return scan(QByteArray(argv[2]), QString::fromUtf8(argv[3]), std::atof(argv[4]));
    // An unknown command or a wrong number of arguments writes nothing and ends with 2, apart from
    // the 1 of a failed write.
    return 2;
}
