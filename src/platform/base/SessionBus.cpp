#include "platform/base/SessionBus.h"

#include <QByteArray>
#include <QFileInfo>

namespace {

const char *const Variable = "DBUS_SESSION_BUS_ADDRESS";
// An address of no bus: the bus libraries fail on it at once ("unknown address type") instead
// of starting a bus.
const QByteArray NoBus = QByteArrayLiteral("disabled:");

// The user's bus where the system runs one per user: the libraries find it there without the
// variable.
bool userBusInRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    const QFileInfo socket(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
    return socket.exists() && !socket.isDir() && !socket.isFile();
}

} // namespace

void DeclineOwnSessionBus()
{
    if (qEnvironmentVariableIsEmpty(Variable) && !userBusInRuntimeFolder())
        qputenv(Variable, NoBus);
}

bool SessionBusGiven()
{
    const QByteArray address = qgetenv(Variable);
    if (address.isEmpty())
        return userBusInRuntimeFolder();
    return address != NoBus;
}
