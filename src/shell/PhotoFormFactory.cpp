#include "shell/PhotoFormFactory.h"

#include "viewer/frmPhoto.h"

namespace {

PhotoFormMaker &maker()
{
    static PhotoFormMaker current;
    return current;
}

} // namespace

QWidget *NewPhotoForm()
{
    if (maker())
        return maker()();
    return NewAlbumPageWindow();
}

void SetPhotoFormMaker(PhotoFormMaker newMaker)
{
    maker() = std::move(newMaker);
}
