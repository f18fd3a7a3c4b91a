#pragma once

// A picture view's load as a test drives it: the header of a file is read on a worker and the
// view tells the end of a load that outlasted the call (loadSettled); these wait for that end.

#include "platform/picture/ImageView.h"

#include <QSignalSpy>

// Loads path into view and returns its error number once the load has settled (0 loaded);
// -2 when it had not settled within the wait (which bounds the test, not the view).
inline int loadSettled(ImageView &view, const QString &path, int waitMs = 60000)
{
    QSignalSpy settled(&view, &ImageView::loadSettled);
    const int error = view.setFileName(path);
    if (error != ImageView::Loading)
        return error;
    if (settled.isEmpty() && !settled.wait(waitMs))
        return -2;
    return settled.takeFirst().at(0).toInt();
}

// Waits until a load under way in view has settled; true when none is left.
inline bool waitLoadSettled(ImageView &view, int waitMs = 60000)
{
    if (!view.loading())
        return true;
    QSignalSpy settled(&view, &ImageView::loadSettled);
    return settled.wait(waitMs) || !view.loading();
}
