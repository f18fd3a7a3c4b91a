/*
 * Decides who answers a modal box and tells watchers while one is open. Both run functions count
 * the box as open, record the request, then try the kind's handler, the queue, the auto-answer and
 * at last the real box. The settings are shared by the whole program and stay until changed or
 * reset.
 */
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"

#include <QHash>
#include <QMessageBox>

namespace {
QList<ModalValue> g_queue;
QList<ModalRequest> g_history;
bool g_auto = false;
int g_autoAnswer = 0;
QHash<QString, ModalHandler> g_handlers;
// A count, since boxes can nest: a second one takes it from 1 to 2 and watchers hear nothing.
int g_open = 0;

struct OpenWatch
{
    QPointer<QObject> context;
    std::function<void(bool)> changed;
};
QList<OpenWatch> g_watches;

void tellWatches(bool open)
{
    // A copy: a watcher may add another or end its context while it is told.
    const QList<OpenWatch> watches = g_watches;
    for (const OpenWatch &watch : watches)
        if (watch.context)
            watch.changed(open);
    g_watches.removeIf([](const OpenWatch &watch) { return !watch.context; });
}

// One box open for as long as it lives, answered by a test or shown.
class BoxOpen
{
public:
    BoxOpen()
    {
        // The count changes before the watchers are told, so isOpen() already agrees with what
        // they hear.
        if (g_open++ == 0)
            tellWatches(true);
    }
    ~BoxOpen()
    {
        if (--g_open == 0)
            tellWatches(false);
    }
    BoxOpen(const BoxOpen &) = delete;
    BoxOpen &operator=(const BoxOpen &) = delete;
};
} // namespace

namespace ModalSeam {

bool isOpen() { return g_open > 0; }

void watchOpen(QObject *context, std::function<void(bool open)> changed)
{
    if (context && changed)
        g_watches.append({context, std::move(changed)});
}

int run(const ModalRequest &request, const std::function<int()> &showForReal)
{
    const BoxOpen open;
    g_history.append(request);
    const auto handler = g_handlers.constFind(request.kind);
    // A handler leaves the queue untouched; queued answers wait for a box without one.
    if (handler != g_handlers.cend()) {
        // A copy: the handler may replace itself while it runs.
        const ModalHandler answer = handler.value();
        return answer(request, showForReal ? showForReal : std::function<int()>([] { return 0; }));
    }
    if (!g_queue.isEmpty())
        return g_queue.takeFirst().answer;
    if (g_auto)
        return g_autoAnswer;
    return showForReal ? showForReal() : 0;
}

ModalValue runForValue(const ModalRequest &request, const std::function<ModalValue()> &showForReal)
{
    // Completes a bare button number: 0 carries no value, any other number the request's starting
    // value.
    const auto withStart = [&request](int answer) {
        return answer == 0 ? ModalValue{0, QVariant()} : ModalValue{answer, request.value};
    };
    const BoxOpen open;
    g_history.append(request);
    const auto handler = g_handlers.constFind(request.kind);
    if (handler != g_handlers.cend()) {
        const ModalHandler answer = handler.value();
        ModalValue shown;
        bool real = false;
        const int given = answer(request, [&]() {
            real = true;
            shown = showForReal ? showForReal() : ModalValue{};
            return shown.answer;
        });
        // Once the handler has shown the real box, that box's outcome counts and the handler's own
        // number is dropped.
        return real ? shown : withStart(given);
    }
    if (!g_queue.isEmpty()) {
        ModalValue queued = g_queue.takeFirst();
        // With the starting value "abc", queueAnswer(1) gives 1 with "abc", while queueValue("x")
        // gives 1 with "x".
        return queued.value.isValid() ? queued : withStart(queued.answer);
    }
    if (g_auto)
        return withStart(g_autoAnswer);
    return showForReal ? showForReal() : ModalValue{};
}

void queueAnswer(int answer) { g_queue.append({answer, QVariant()}); }

void queueValue(const QVariant &value) { g_queue.append({1, value}); }

void queueCancel() { g_queue.append({0, QVariant()}); }

void setAutoAnswer(bool on, int answer)
{
    g_auto = on;
    g_autoAnswer = answer;
}

void setHandler(const QString &kind, ModalHandler handler)
{
    if (handler)
        g_handlers.insert(kind, std::move(handler));
    else
        g_handlers.remove(kind);
}

// Handlers are not counted here, though they answer first.
bool answering() { return g_auto || !g_queue.isEmpty(); }

QList<ModalRequest> history() { return g_history; }

// Watchers and the open count stay, as they belong to living contexts and boxes.
void reset()
{
    g_queue.clear();
    g_history.clear();
    g_handlers.clear();
    g_auto = false;
    g_autoAnswer = 0;
}

} // namespace ModalSeam

int SystemMsgBox(const QString &text, const QString &caption, int buttons, QWidget *parent)
{
    // The lambda may capture by reference because run() calls it before returning. Closing the
    // question without Yes gives 2.
    return ModalSeam::run({QStringLiteral("system"), caption, text, buttons}, [&]() {
        if (buttons == 4) {
            const auto b = PlainMessageBox(parent, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
            return b == QMessageBox::Yes ? 1 : 2;
        }
        PlainMessageBox(parent, QMessageBox::Information, caption, text);
        return 1;
    });
}
