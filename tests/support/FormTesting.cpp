#include "FormTesting.h"

#include "StandInPhotoForm.h"

#include "data/EndProgram.h"
#include "organise/frmPassword.h"
#include "runtime/WindowHooks.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/base/FreedMemory.h"
#include "platform/forms/ModalSeam.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QList<int> g_endCalls;

void failOnMissingControl(const QString &form, const QString &name, const QString &type)
{
    const QByteArray message = QStringLiteral("Form \"%1\" has no control \"%2\" of type %3")
                                   .arg(form, name, type)
                                   .toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}

// The desktop's data folder of the test program: files sent to the trash land in a trash of
// its own, never in the user's.
QTemporaryDir &privateDataHome()
{
    static QTemporaryDir folder;
    return folder;
}

void usePrivateDataHome()
{
    if (privateDataHome().isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(privateDataHome().path()));
}

// Its cache folder likewise: what the programs keep there (the album's stamp of a file found
// sound, the start's first picture) stays the test program's.
QTemporaryDir &privateCacheHome()
{
    static QTemporaryDir folder;
    return folder;
}

// GStreamer's list of its plugins is the framework's, not the programs': every test program, and
// the movie makers it starts, share the user's rather than each scanning every plugin anew into
// its private cache (seconds of processor time, over half a minute beside a busy loop on every
// core: longer than a movie maker is given). Where the user's cannot be written, each keeps its
// own as before.
void shareFrameworkPluginList()
{
    if (!qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        return;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/gstreamer-1.0");
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        return;
    qputenv("GST_REGISTRY",
            QFile::encodeName(folder + QStringLiteral("/registry.") + QSysInfo::buildCpuArchitecture() + QStringLiteral(".bin")));
}

// Every test program links the whole support library, so this runs before its first test.
const bool g_missingFails = [] {
    usePrivateDataHome();
    shareFrameworkPluginList();
    if (privateCacheHome().isValid())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(privateCacheHome().path()));
    SetMissingControlHandler(failOnMissingControl);
    // The programs' memory policy, as their main() sets it.
    ApplyMemoryPolicy();
    return true;
}();

} // namespace

void ResetForTest()
{
    // A test that set a data folder of its own and took it away again gets the program's back.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        usePrivateDataHome();
    ResetGlobals();
    ModalSeam::reset();
    g_endCalls.clear();
    SetEndProgramRoutine([](int exitCode) { g_endCalls.append(exitCode); });
    SetMissingControlHandler(failOnMissingControl);
    // The main window's album page is the stand-in unless the test puts the real window in place.
    InstallStandInPage();
}

QList<int> EndProgramCalls()
{
    return g_endCalls;
}

QList<ModalRequest> ModalRequestsOf(const QString &kind)
{
    QList<ModalRequest> found;
    for (const ModalRequest &r : ModalSeam::history()) {
        if (r.kind == kind)
            found << r;
    }
    return found;
}

QStringList ModalTextsOf(const QString &kind)
{
    QStringList out;
    for (const ModalRequest &request : ModalRequestsOf(kind))
        out << request.text;
    return out;
}

bool FireTimer(const QObject *form, const QString &timerName)
{
    FormTimer *timer = Control<FormTimer>(form, timerName);
    if (!timer->isEnabled())
        return false;
    emit timer->timeout();
    return true;
}

DialogDriver::DialogDriver(const QString &kind, QList<Step> steps) : m_kind(kind), m_steps(std::move(steps))
{
    ModalSeam::setHandler(kind, [this](const ModalRequest &request, const std::function<int()> &showForReal) {
        m_form = request.form;
        ++m_shown;
        m_idle = 0;
        m_inactive = 0;
        m_timer.start();
        const int result = showForReal();
        m_timer.stop();
        m_form = nullptr;
        return result;
    });
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &DialogDriver::tick);
}

DialogDriver::~DialogDriver()
{
    ModalSeam::setHandler(m_kind, {});
}

void DialogDriver::tick()
{
    // Acts only on the form when it is the one in front, as a person would, and once it has
    // become the active window (its activation routines have run then); a window the platform
    // never activates is acted on after a while all the same.
    if (!m_form || !m_form->isVisible() || QApplication::activeModalWidget() != m_form->window())
        return;
    if (!m_form->window()->isActiveWindow() && ++m_inactive < 100)
        return;
    if (!m_steps.isEmpty()) {
        m_idle = 0;
        const Step step = m_steps.takeFirst();
        step(m_form);
    } else if (++m_idle > 300) {
        if (auto *dialog = qobject_cast<QDialog *>(m_form.data()))
            dialog->done(0);
        else
            m_form->hide();
    }
}

QString ScreenshotFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/')
                                                 + QCoreApplication::applicationName()
                                                 + QStringLiteral("-shots-XXXXXX"));
        if (qEnvironmentVariableIsSet("MNEMORA_KEEP_SCREENSHOTS")) {
            folder->setAutoRemove(false);
            qInfo("Screenshots: %s", qUtf8Printable(folder->path()));
        }
    }
    return folder->path();
}

QString SaveScreenshot(QWidget *widget, const QString &name)
{
    const QString file = ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(file) ? file : QString();
}

void AnswerPasswordDialogs(const QString &password, bool give, int &asked)
{
    asked = 0;
    WindowHooks::showPasswordDialog = [password, give, &asked] {
        ++asked;
        QList<DialogDriver::Step> steps{
            [password, give](QWidget *form) {
                Control<QLineEdit>(form, QStringLiteral("txtPswd_0"))->setText(give ? password : QString());
            },
            [give](QWidget *form) {
                Control<QPushButton>(form, give ? QStringLiteral("cmdOK") : QStringLiteral("cmdCancel"))->click();
            }};
        DialogDriver driver(QStringLiteral("frmPassword"), steps);
        return ShowPasswordDialog(true);
    };
}
