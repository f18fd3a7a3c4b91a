#include "data/PhotoPage.h"

#include "data/AlbumPageModel.h"
#include "data/DataHooks.h"

#include <QObject>

PhotoPage *PageOf(const QObject *window)
{
    // A window in its destructor has lost its page part already and gives nullptr.
    return dynamic_cast<PhotoPage *>(const_cast<QObject *>(window));
}

PhotoPage *AlbumPage()
{
    return PageOf(DataHooks::PageWindow());
}
