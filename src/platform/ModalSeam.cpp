#include "platform/ModalSeam.h"

#include <QMessageBox>

namespace {
QList<int> g_queue;
QList<ModalRequest> g_history;
bool g_auto = false;
int g_autoAnswer = 0;
} // namespace

namespace ModalSeam {

int run(const ModalRequest &request, const std::function<int()> &showForReal)
{
    g_history.append(request);
    if (!g_queue.isEmpty())
        return g_queue.takeFirst();
    if (g_auto)
        return g_autoAnswer;
    return showForReal ? showForReal() : 0;
}

void queueAnswer(int answer) { g_queue.append(answer); }

void setAutoAnswer(bool on, int answer)
{
    g_auto = on;
    g_autoAnswer = answer;
}

bool answering() { return g_auto || !g_queue.isEmpty(); }

QList<ModalRequest> history() { return g_history; }

void reset()
{
    g_queue.clear();
    g_history.clear();
    g_auto = false;
    g_autoAnswer = 0;
}

} // namespace ModalSeam

int SystemMsgBox(const QString &text, const QString &caption, int buttons, QWidget *parent)
{
    return ModalSeam::run({QStringLiteral("system"), caption, text, buttons}, [&]() {
        if (buttons == 4) {
            auto b = QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No);
            return b == QMessageBox::Yes ? 1 : 2;
        }
        QMessageBox::information(parent, caption, text);
        return 1;
    });
}
