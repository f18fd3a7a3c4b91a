#pragma once

// The album page window of a benchmark, as the program shows it: the main window at a size,
// the page window its frameless child fitted to it, and the page step and cell loader driven as
// a key drives them.

#include "BenchAlbum.h"

#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <ctime>

// Fires a form's timer once when it is enabled; whether it was.
inline bool fireTimer(QObject *form, const char *name)
{
    auto *timer = Control<FormTimer>(form, QLatin1String(name));
    if (!timer || !timer->isEnabled())
        return false;
    emit timer->timeout();
    return true;
}

// The main window shown at size with the page window in it; nullptr when it cannot be made.
inline frmPhoto *showBenchPage(frmMain &main, QSize size)
{
    MainForm = &main;
    main.setFirstTimeMDI(false);
    main.resize(size);
    main.show();
    auto *page = qobject_cast<frmPhoto *>(NewAlbumPageWindow());
    if (!page)
        return nullptr;
    QMdiSubWindow *sub = main.mdiArea()->addSubWindow(page, Qt::FramelessWindowHint);
    PhotoForm = page;
    PendingMainAction = -99;
    main.FitPhotoWindow();
    PendingMainAction = 0;
    sub->show();
    QApplication::processEvents();
    return page;
}

// A page step posted as the page keys post it: the page step at once; the loader's ticks then
// come from its timer.
inline void postPageStep(frmPhoto *page, qint16 command)
{
    AlbumView.Pos.PageCmd = command;
    auto *step = Control<FormTimer>(page, QStringLiteral("Timer1"));
    step->setInterval(1);
    step->setEnabled(true);
    fireTimer(page, "Timer1");
}

inline double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
