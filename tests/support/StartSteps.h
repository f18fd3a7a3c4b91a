#pragma once

// The start as the program runs it: Main, then the main window's making once the libraries it
// needs have loaded (RunMain); the main window's first activation, its first step now (the
// databases), then each step it queued, as its tick comes (the timer StartStep), until none is
// left (RunFirstActivation).

#include "platform/forms/FormTimer.h"
#include "shell/MainFlow.h"
#include "shell/frmMain.h"

#include <QCoreApplication>
#include <QThreadPool>

inline void RunMain()
{
    Main();
    // The libraries the window needs load on workers of Qt's pool; then the window's making,
    // posted by the last of them, is delivered alone: the window is made and shown, nothing of
    // it handled yet (its activation comes with the next events, as the first turn brings it).
    // (A load that never ends leaves no main window, which the caller finds.)
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

inline void RunFirstActivation(frmMain *main)
{
    main->FirstActivate();
    auto *steps = main->findChild<FormTimer *>(QStringLiteral("StartStep"));
    while (steps && steps->isEnabled())
        emit steps->timeout();
}
