#pragma once

// The main window's first activation as the start runs it: its first step now (the databases),
// then each step it queued, as its tick comes (the timer StartStep), until none is left.

#include "platform/forms/FormTimer.h"
#include "shell/frmMain.h"

inline void RunFirstActivation(frmMain *main)
{
    main->FirstActivate();
    auto *steps = main->findChild<FormTimer *>(QStringLiteral("StartStep"));
    while (steps && steps->isEnabled())
        emit steps->timeout();
}
