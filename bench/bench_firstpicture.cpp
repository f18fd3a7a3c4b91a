// Start-up to the first picture shown, side by side with other programs: each program is
// started in turn on the same X server and timed from its start until a picture of a marked
// colour (made by --make-picture) covers its cell on the screen (a rectangle of the marked colour
// at least half the screen wide or high, filled all over: the whole picture painted); its
// processor time (all its threads) is read at that moment, then it is ended. The runs alternate
// between the programs, so a machine that grows busier or quieter meets all alike. Prints every
// run, each program's times, and the ratio of each program's time to the last one's (the
// reference), run by run (min / median / max).
//
//   bench_firstpicture --make-picture <file.jpg> [width height]
//   bench_firstpicture [--runs N] --label <name> -- <program> [args...] --label <name> -- ...

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The marked colour: a strong purple no window's own colours come near.
constexpr int MarkR = 200, MarkG = 40, MarkB = 170;

bool marked(const uint8_t *bgrx)
{
    return std::abs(bgrx[2] - MarkR) < 45 && std::abs(bgrx[1] - MarkG) < 45 && std::abs(bgrx[0] - MarkB) < 45;
}

// A photograph's worth of detail on the marked colour: soft light across the frame, shapes of
// several sizes and fine grain, so that it compresses as a camera picture does.
int makePicture(const char *path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double light = 14 * std::sin(x / 530.0 + y / 710.0) + 9 * std::sin(x / 97.0) * std::cos(y / 113.0)
                + 5 * std::sin((x + 2 * y) / 17.0);
            const int grain = int(random.bounded(21)) - 10;
            const auto clamp = [](double v) { return std::clamp(int(v), 0, 255); };
            line[x] = qRgb(clamp(MarkR + light + grain), clamp(MarkG + light / 2 + grain), clamp(MarkB + light + grain));
        }
    }
    QImageWriter writer(QString::fromLocal8Bit(path), "jpeg");
    writer.setQuality(92);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}

struct Program
{
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<double> peakMb;
};

double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// User and system time of the process and all its threads, dead ones included, in seconds.
double cpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    char text[4096] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = 0;
    const char *after = std::strrchr(text, ')'); // the name may hold blanks
    if (!after)
        return -1;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double peakMegabytes(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atof(line + 6);
    }
    std::fclose(file);
    return kb / 1024.0;
}

class Screen
{
public:
    bool open()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        return screen->root_depth == 24;
    }
    // Whether the marked picture covers its cell: a run of the marked colour crosses one of three
    // lines of the screen (a quick look), and then the whole screen shows a marked rectangle at
    // least half the screen's width or height, filled all over (a picture painted whole, not a
    // part of it, a placeholder or a few marked pixels).
    bool showsPicture()
    {
        if (!showsMark())
            return false;
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
            m_connection, xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, m_width, m_height, ~0u),
            nullptr);
        if (!reply)
            return false;
        const uint8_t *data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        const int stride = m_height > 0 ? length / m_height : 0;
        int left = m_width, right = -1, top = m_height, bottom = -1;
        long long count = 0;
        for (int y = 0; y < m_height && stride >= 4 * m_width; ++y) {
            const uint8_t *line = data + qint64(y) * stride;
            for (int x = 0; x < m_width; ++x) {
                if (!marked(line + 4 * x))
                    continue;
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        std::free(reply);
        if (right < 0)
            return false;
        const long long box = (long long)(right - left + 1) * (bottom - top + 1);
        const bool large = right - left + 1 >= m_width / 2 || bottom - top + 1 >= m_height / 2;
        return large && count >= box * 98 / 100;
    }

    // Whether a run of the marked colour crosses one of three lines of the screen.
    bool showsMark()
    {
        for (const double at : {0.35, 0.5, 0.65}) {
            const int y = int(m_height * at);
            xcb_get_image_reply_t *reply = xcb_get_image_reply(
                m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, int16_t(y), m_width, 1, ~0u), nullptr);
            if (!reply)
                continue;
            const uint8_t *data = xcb_get_image_data(reply);
            const int length = xcb_get_image_data_length(reply);
            int run = 0;
            bool seen = false;
            for (int x = 0; x + 4 <= length && !seen; x += 4) {
                run = marked(data + x) ? run + 1 : 0;
                seen = run >= 40;
            }
            std::free(reply);
            if (seen)
                return true;
        }
        return false;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
};

bool runOnce(Screen &screen, Program &program, bool counted)
{
    if (screen.showsMark()) {
        std::fprintf(stderr, "the screen shows the mark before %s starts\n", program.label.c_str());
        return false;
    }
    const double start = nowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        std::vector<char *> argv;
        for (std::string &arg : program.argv)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    bool shown = false;
    double seconds = 0;
    double cpu = -1;
    double peak = -1;
    while (nowSeconds() - start < 120) {
        const double looked = nowSeconds();
        if (screen.showsPicture()) {
            // Shown when the look that found it began (the whole screen takes a while to read).
            seconds = looked - start;
            cpu = cpuSeconds(pid);
            peak = peakMegabytes(pid);
            shown = true;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before it showed the picture\n", program.label.c_str());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Until the screen no longer shows it.
    for (int i = 0; i < 500 && screen.showsMark(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!shown) {
        std::fprintf(stderr, "%s showed no picture within 120 s\n", program.label.c_str());
        return false;
    }
    std::printf("  %-8s %s %.3f s, processor %.2f s, peak memory %.0f MB\n", program.label.c_str(),
                counted ? "     " : "(warm)", seconds, cpu, peak);
    std::fflush(stdout);
    if (counted) {
        program.seconds.push_back(seconds);
        program.cpu.push_back(cpu);
        program.peakMb.push_back(peak);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printRange(const char *what, const std::vector<double> &values, const char *unit)
{
    std::printf("    %-10s min %.3f%s  median %.3f%s  max %.3f%s\n", what,
                *std::min_element(values.begin(), values.end()), unit, median(values), unit,
                *std::max_element(values.begin(), values.end()), unit);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make-picture") == 0)
        return makePicture(argv[2], argc >= 5 ? std::atoi(argv[3]) : 6000, argc >= 5 ? std::atoi(argv[4]) : 4000);
    int runs = 11;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--label" && i + 2 < argc && std::strcmp(argv[i + 2], "--") == 0) {
            Program program;
            program.label = argv[i + 1];
            for (i += 3; i < argc && std::strcmp(argv[i], "--label") != 0; ++i)
                program.argv.push_back(argv[i]);
            --i;
            if (program.argv.empty()) {
                std::fprintf(stderr, "no program for %s\n", program.label.c_str());
                return 2;
            }
            programs.push_back(program);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] --label <name> -- <program> [args...] ...\n", argv[0]);
            return 2;
        }
    }
    if (programs.size() < 2) {
        std::fprintf(stderr, "two programs or more are compared\n");
        return 2;
    }
    Screen screen;
    if (!screen.open()) {
        std::fprintf(stderr, "no X screen of 24 bits (DISPLAY)\n");
        return 2;
    }
    // One run each not counted: the files come into the page cache for all alike.
    for (Program &program : programs) {
        if (!runOnce(screen, program, false))
            return 1;
    }
    for (int r = 0; r < runs; ++r) {
        std::printf("run %d\n", r + 1);
        // Every other round the other way round.
        for (size_t k = 0; k < programs.size(); ++k) {
            Program &program = programs[r % 2 ? programs.size() - 1 - k : k];
            if (!runOnce(screen, program, true))
                return 1;
        }
    }
    std::printf("\n");
    for (const Program &program : programs) {
        std::printf("%s (%zu runs)\n", program.label.c_str(), program.seconds.size());
        printRange("time", program.seconds, " s");
        printRange("processor", program.cpu, " s");
        printRange("memory", program.peakMb, " MB");
    }
    // Each program beside the last one named (the reference).
    const Program &reference = programs.back();
    for (size_t k = 0; k + 1 < programs.size(); ++k) {
        std::vector<double> ratios;
        for (size_t r = 0; r < reference.seconds.size(); ++r)
            ratios.push_back(programs[k].seconds[r] / reference.seconds[r]);
        std::printf("%s / %s, run by run:\n", programs[k].label.c_str(), reference.label.c_str());
        printRange("time ratio", ratios, "");
        std::printf("    median time ratio %.3f, median processor ratio %.3f\n",
                    median(programs[k].seconds) / median(reference.seconds),
                    median(programs[k].cpu) / median(reference.cpu));
    }
    return 0;
}
