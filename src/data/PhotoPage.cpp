#include "data/PhotoPage.h"

#include "data/Global.h"

#include <QObject>

PhotoPage *PageOf(const QObject *window)
{
    // A window in its destructor has lost its page part already and gives nullptr.
    return dynamic_cast<PhotoPage *>(const_cast<QObject *>(window));
}

PhotoPage *AlbumPage()
{
    return PageOf(PhotoForm.data());
}

QListWidget *SessionPasswordList()
{
    auto *holder = dynamic_cast<PasswordListHolder *>(PhotoForm.data());
    return holder ? holder->passwordList() : nullptr;
}
