#include "shell/PhotoFormFactory.h"

#include "shell/StandInPhotoForm.h"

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
    return new StandInPhotoForm;
}

void SetPhotoFormMaker(PhotoFormMaker newMaker)
{
    maker() = std::move(newMaker);
}
