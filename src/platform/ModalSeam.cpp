/*
 * Answers each modal request from the first source that has something to say: the handler for its
 * kind, the queue, the auto-answer, and only then the real box. The first of these that applies
 * ends the search, so a handled request leaves the queue untouched. Queue, history and handlers
 * are shared by the whole program without a lock, and they keep their contents until reset.
 */
#include "platform/ModalSeam.h"

#include <QHash>
#include <QMessageBox>

namespace {
QList<ModalValue> g_queue;
QList<ModalRequest> g_history;
bool g_auto = false;
int g_autoAnswer = 0;
QHash<QString, ModalHandler> g_handlers;
} // namespace

namespace ModalSeam {

int run(const ModalRequest &request, const std::function<int()> &showForReal)
{
    // Recorded before anything answers, so history already holds the request while its handler or
    // box is still running.
    g_history.append(request);
    const auto handler = g_handlers.constFind(request.kind);
    if (handler != g_handlers.cend()) {
        // A copy: the handler may replace itself while it runs.
        const ModalHandler answer = handler.value();
        // An empty showForReal is replaced by one that returns 0, so a handler can call it without
        // an exception.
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
    // An answer without a value takes the request's starting value, as if the box were accepted
    // unchanged: with a starting value of 5, answer 1 gives {1, 5}, while 0 gives no value.
    const auto withStart = [&request](int answer) {
        return answer == 0 ? ModalValue{0, QVariant()} : ModalValue{answer, request.value};
    };
    g_history.append(request);
    const auto handler = g_handlers.constFind(request.kind);
    if (handler != g_handlers.cend()) {
        const ModalHandler answer = handler.value();
        ModalValue shown;
        // Set once the handler shows the real box; what was entered there then wins over the
        // number the handler returns.
        bool real = false;
        const int given = answer(request, [&]() {
            real = true;
            shown = showForReal ? showForReal() : ModalValue{};
            return shown.answer;
        });
        return real ? shown : withStart(given);
    }
    if (!g_queue.isEmpty()) {
        ModalValue queued = g_queue.takeFirst();
        // A valid queued value is returned as it is; queueAnswer and queueCancel leave the value
        // invalid, so theirs goes through withStart.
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

bool answering() { return g_auto || !g_queue.isEmpty(); }

QList<ModalRequest> history() { return g_history; }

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
    return ModalSeam::run({QStringLiteral("system"), caption, text, buttons}, [&]() {
        // Any result but Yes, such as closing the question, counts as 2.
        if (buttons == 4) {
            auto b = QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No);
            return b == QMessageBox::Yes ? 1 : 2;
        }
        QMessageBox::information(parent, caption, text);
        return 1;
    });
}
