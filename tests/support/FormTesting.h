#pragma once

// Test support for windows: start every case from the program's start state, drive a real
// dialog and answer it, fire a form's timer directly, see the program end, and save
// screenshots into the test's own folder.

#include "platform/forms/ModalSeam.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Puts every shared global back to its start value, empties the modal seam, and replaces the
// "end the program" routine by one that only records the call (EndProgramCalls). A control name
// a form does not have fails the running test, naming form and control; this holds in every
// test program from its start.
void ResetForTest();

// Exit codes EndProgram was called with since the last ResetForTest.
QList<int> EndProgramCalls();

// The modal seam's requests of one kind ("msg", "input", a dialog's class...), oldest first.
QList<ModalRequest> ModalRequestsOf(const QString &kind);
// The texts of those requests, oldest first.
QStringList ModalTextsOf(const QString &kind);

// Fires timerName of form once, as its tick would, when the timer is enabled; returns whether
// it fired. A missing timer fails the test.
bool FireTimer(const QObject *form, const QString &timerName);

// Drives a real form shown through the modal seam under the request kind (the form's name):
// while the form is up, the steps run one per event-loop turn on it, as a person would act;
// the last step usually presses the button that closes it. A form still open well after the
// last step is closed, so no test can hang. The seam answers other kinds as before.
class DialogDriver : public QObject
{
public:
    using Step = std::function<void(QWidget *form)>;

    DialogDriver(const QString &kind, QList<Step> steps);
    ~DialogDriver() override;

    bool done() const { return m_steps.isEmpty(); } // every step ran
    int shown() const { return m_shown; }           // times the form was shown

private:
    void tick();

    QString m_kind;
    QList<Step> m_steps;
    QPointer<QWidget> m_form;
    QTimer m_timer;
    int m_idle = 0;
    int m_inactive = 0; // ticks the form has waited in front without being the active window
    int m_shown = 0;
};

// The folder screenshots of this test program go to: a temporary folder of its own, removed at
// the end unless MNEMORA_KEEP_SCREENSHOTS is set (then its path is printed to look at them).
QString ScreenshotFolder();
// Saves widget's picture as <name>.png in ScreenshotFolder(); returns the file's path, or an
// empty text when it could not be written.
QString SaveScreenshot(QWidget *widget, const QString &name);

// The album password dialog, each time the program opens it, answered as a user would: the
// password typed and OK when give is set, else Cancel. asked counts the times it opened (and
// must outlive the answers).
void AnswerPasswordDialogs(const QString &password, bool give, int &asked);
