// The screen-saver password dialogs.

#include "show/frmSSPassword.h"

#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "show/frmSSPhoto.h"
#include "platform/forms/PlainText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// Two settings work together: Key holds the password's hash and AskKey holds "1" or "0" for asking
// or not. cmdOK_Click changes them as a pair.
const QString Section = QStringLiteral("ScreenSaver");
const QString Key = QStringLiteral("SSUserPswd");
const QString AskKey = QStringLiteral("SSPassword");
// The limit applies to the boxes of both dialogs through secretBox. A lower limit in the prompt
// alone would make a longer password impossible to type there.
constexpr int MaxLength = 8;

QLineEdit *secretBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(MaxLength);
    // "X" for every character typed.
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 88"));
    return box;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const TwipRect &place)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    SetTwipGeometry(button, place);
    return button;
}

// Centres on the whole primary screen, so the form must have its final size before the call.
// Without a screen the form is not moved.
void centreOnScreen(QWidget *form)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        form->move(area.left() + (area.width() - form->width()) / 2,
                   area.top() + (area.height() - form->height()) / 2);
    }
}

} // namespace

// ---- setting the password -----------------------------------------------------------------------

frmSSPassword::frmSSPassword(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSSPassword"));
    setWindowTitle(QStringLiteral("Change password"));
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    setFixedSize(twipsToPixels(QSize(5505, 1545)));
    SetBackColor(this, BackColor);
    setAutoFillBackground(true);

    auto *label1 = new PlainLabel(QStringLiteral("Change password for Screen Saver:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(11.25);
    label1->setFont(verdana);
    SetTwipGeometry(label1, {120, 60, 5280, 330});
    auto *label2 = new PlainLabel(QStringLiteral("&New password"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    SetTwipGeometry(label2, {120, 510, 1860, 285});
    m_txtNewPswd = secretBox(this, "txtNewPswd");
    SetTwipGeometry(m_txtNewPswd, {2040, 480, 1800, 315});
    label2->setBuddy(m_txtNewPswd);
    auto *label3 = new PlainLabel(QStringLiteral("&Confirm new password"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    SetTwipGeometry(label3, {120, 930, 1860, 285});
    m_txtNewPswd2 = secretBox(this, "txtNewPswd2");
    SetTwipGeometry(m_txtNewPswd2, {2040, 900, 1800, 315});
    label3->setBuddy(m_txtNewPswd2);
    QPushButton *ok = makeButton(this, "cmdOK", QStringLiteral("OK"), {4080, 450, 1200, 360});
    ok->setDefault(true);
    QPushButton *cancel = makeButton(this, "cmdCancel", QStringLiteral("Cancel"), {4080, 900, 1200, 360});
    connect(ok, &QPushButton::clicked, this, &frmSSPassword::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmSSPassword::cmdCancel_Click);

    centreOnScreen(this);
    // Set for the life of the dialog; done clears it, or the destructor when done never got that
    // far.
    DialogOpen = true;
}

frmSSPassword::~frmSSPassword()
{
    if (!m_unloaded)
        DialogOpen = false;
}

// The cases go in order: both boxes empty removes the password, then the length is checked, then
// that the two agree, and only then is the hash asked for. A message leaves the dialog open with
// the typed text in place.
void frmSSPassword::cmdOK_Click()
{
    const QString first = m_txtNewPswd->text();
    const QString second = m_txtNewPswd2->text();
    // The desktop has no password switch of its own for the saver: an empty password turns
    // the asking off, a new one turns it on.
    if (first.isEmpty() && second.isEmpty()) {
        // Reached only with both boxes empty. With one empty and one filled, the length check
        // below turns the entry down.
        DeleteSetting(Section, Key);
        SaveSetting(Section, AskKey, QStringLiteral("0"));
        done(QDialog::Accepted);
        return;
    }
    // Blanks at the ends do not count towards the four characters but are still part of the
    // password: two letters with two blanks on either side are refused, while a blank followed by
    // "abcd" passes and is hashed with its blank.
    if (first.trimmed().size() < 4 || second.trimmed().size() < 4) {
        SystemMsgBox(QStringLiteral("password(s) must at least 4 characters long"), windowTitle(), 1, this);
        return;
    }
    if (first != second) {
        SystemMsgBox(QStringLiteral("New passwords entered are not the same. Please try again"), windowTitle(), 1, this);
        return;
    }
    // Never the password itself: a salted hash of it as typed, blanks included, made on the
    // password worker while the dialog waits disabled.
    m_hashing = true;
    // Disabling stops typing and clicks. A close from the title bar still arrives through reject
    // and done, and m_hashing makes done turn it away.
    setEnabled(false);
    const bool sent = HashPasswordAside(this, first, [this](const QString &hash) {
        // Cleared before done is called, because done returns at once while the flag is set and
        // the dialog would stay open. The settings are written only here, once the hash exists, so
        // asking is not turned on without a password to check.
        m_hashing = false;
        setEnabled(true);
        SaveSetting(Section, Key, hash);
        SaveSetting(Section, AskKey, QStringLiteral("1"));
        done(QDialog::Accepted);
    });
    if (!sent) {
        // The program is ending: nothing is saved.
        m_hashing = false;
        setEnabled(true);
        done(QDialog::Rejected);
    }
}

void frmSSPassword::cmdCancel_Click()
{
    done(QDialog::Rejected);
}

// OK, Cancel and a close from the window all come through here, which makes it the one place where
// closing can be held back.
void frmSSPassword::done(int result)
{
    if (m_hashing)
        return;
    m_unloaded = true;
    DialogOpen = false;
    QDialog::done(result);
    // QDialog::done has hidden the dialog by now, so this close does not come back here through
    // reject.
    close();
}

// ---- checking it ----------------------------------------------------------------------------------

frmSSChkPswd::frmSSChkPswd(frmSSPhoto *show, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_show(show)
{
    setObjectName(QStringLiteral("frmSSChkPswd"));
    setWindowTitle(QStringLiteral("Window Screen Saver"));
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    setFixedSize(twipsToPixels(QSize(5085, 1185)));
    SetBackColor(this, BackColor);
    setAutoFillBackground(true);

    auto *label1 = new PlainLabel(QStringLiteral("Type your Screen Saver password:"), this);
    label1->setObjectName(QStringLiteral("label1"));
    SetTwipGeometry(label1, {120, 120, 3480, 285});
    m_txtPassword = secretBox(this, "txtPassword");
    SetTwipGeometry(m_txtPassword, {120, 480, 3480, 315});
    QPushButton *ok = makeButton(this, "cmdOK", QStringLiteral("OK"), {3720, 90, 1200, 360});
    ok->setDefault(true);
    QPushButton *cancel = makeButton(this, "cmdCancel", QStringLiteral("Cancel"), {3720, 540, 1200, 360});
    connect(ok, &QPushButton::clicked, this, &frmSSChkPswd::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmSSChkPswd::cmdCancel_Click);
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 400, false);
    connect(m_timer1, &FormTimer::timeout, this, &frmSSChkPswd::Timer1_Timer);
    // Typing counts as being there: the idle count starts again.
    connect(m_txtPassword, &QLineEdit::textEdited, this, [this] { m_idle = 0; });

    // Load.
    DialogOpen = true;
    // From here the timer ticks every 400 ms, both to count idle time and to hold the focus.
    m_timer1->setInterval(400);
    m_timer1->setEnabled(true);
    // The pointer is shown for as long as the prompt is up. m_unloaded sees to it that done and
    // the destructor together hide it just once.
    SetPointerShown(true);
    // Read once: the checks of this prompt compare with this copy, even if the setting changes
    // meanwhile. An empty text stands for no password set.
    m_stored = GetSetting(Section, Key);
    // Cleared for each new prompt, because AskScreenSaverPassword reads it afterwards and must not
    // find the answer of an earlier one.
    PasswordOK = false;
    m_idle = 0;
    centreOnScreen(this);
}

frmSSChkPswd::~frmSSChkPswd()
{
    // True only when the prompt is destroyed without having passed through done, for example
    // together with its parent.
    if (!m_unloaded) {
        m_unloaded = true;
        SetPointerShown(false);
        DialogOpen = false;
    }
}

void frmSSChkPswd::Timer1_Timer()
{
    // 300 ticks of 400 ms make 120 seconds; the test is for more than 300, so the prompt closes on
    // tick 301.
    if (++m_idle > IdleTicks) {
        // Nobody there: the prompt goes and the show runs on.
        cmdCancel_Click();
        return;
    }
    // Brings the prompt to the front and the cursor to the box on every tick, so that keys typed
    // over the show land in the password box.
    if (isVisible()) {
        activateWindow();
        m_txtPassword->setFocus();
    }
}

void frmSSChkPswd::cmdOK_Click()
{
    if (m_checking)
        return;
    // Stopped while the answer is worked out, so that the idle count cannot cancel the prompt in
    // the middle of a check. A wrong password or a check that could not be sent starts it again.
    m_timer1->setEnabled(false);
    m_idle = 0;
    const QString typed = m_txtPassword->text();
    // A missing key is the empty password.
    if (m_stored.isEmpty()) {
        // With no password stored only an empty entry is right; anything typed counts as wrong.
        verdict(typed.isEmpty(), typed);
        return;
    }
    // A stored hash may ask for seconds of work: it is checked on the password worker while the
    // prompt waits disabled.
    m_checking = true;
    setEnabled(false);
    const bool sent = CheckPasswordAside(this, typed, m_stored, [this, typed](bool right) {
        // The flag goes down before the verdict, because a right password closes the prompt
        // through done, which refuses while a check is running.
        m_checking = false;
        setEnabled(true);
        verdict(right, typed);
    });
    if (!sent) {
        // The check could not be handed over, so nothing is judged: the prompt is usable again and
        // its timer runs on.
        m_checking = false;
        setEnabled(true);
        m_timer1->setEnabled(true);
    }
}

void frmSSChkPswd::verdict(bool right, const QString &typed)
{
    // Older settings kept the password as it was typed: it is taken once and kept as a hash
    // from then on (made on the password worker, saved when it comes, the prompt gone or not).
    if (right && !m_stored.isEmpty() && !PasswordHash::isHash(m_stored)) {
        // The application is the receiver instead of this prompt, which is deleted soon after a
        // right answer. For the same reason the function takes nothing from the prompt and uses
        // only the fixed setting names.
        HashPasswordAside(QCoreApplication::instance(), typed,
                          [](const QString &hash) { SaveSetting(Section, Key, hash); });
    }
    if (!right) {
        SystemMsgBox(QStringLiteral("Invalid screen saver password"), windowTitle(), 1, this);
        // cmdOK_Click has set the idle count back to 0, so the user has the full two minutes again
        // after a wrong password.
        m_timer1->setInterval(400);
        m_timer1->setEnabled(true);
        return;
    }
    // Both marks are set before the show's timer is armed, so they are in place when its next tick
    // comes.
    PasswordOK = true;
    ShowStopping = true;
    if (m_show) {
        // Stopped and started again with 200 ms, so that the show ends shortly after the answer
        // and does not wait out the interval it had. The show may be gone by now, hence the test
        // of m_show.
        m_show->Timer1->setEnabled(false);
        m_show->Timer1->setInterval(200);
        m_show->Timer1->setEnabled(true);
    }
    done(QDialog::Accepted);
}

void frmSSChkPswd::cmdCancel_Click()
{
    done(QDialog::Rejected);
}

void frmSSChkPswd::done(int result)
{
    // Turns away Cancel, Escape and a close of the window while the worker still has to report to
    // this prompt.
    if (m_checking)
        return;
    // No tick may come after closing: Timer1_Timer would take the focus or cancel a second time.
    m_timer1->setEnabled(false);
    if (!m_unloaded) {
        m_unloaded = true;
        SetPointerShown(false);
        DialogOpen = false;
    }
    QDialog::done(result);
}

// ---- the show's check -------------------------------------------------------------------------------

bool AskScreenSaverPassword(frmSSPhoto *show)
{
    if (!show->AskPassword)
        return true;
    // The prompt is a child of the show and may already be destroyed when the modal loop returns;
    // the pointer is then null and the delete does nothing.
    QPointer<frmSSChkPswd> prompt = new frmSSChkPswd(show, show);
    ShowModal(prompt, show);
    delete prompt.data();
    // The right password has re-armed the show's tick, which ends it; otherwise it goes on.
    if (!PasswordOK)
        show->Timer1->setEnabled(true);
    // Also false after the right password: the caller does not end the show, its re-armed tick
    // does.
    return false;
}
