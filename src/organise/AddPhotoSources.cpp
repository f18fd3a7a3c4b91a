#include "organise/AddPhotoSources.h"

namespace AddPhotoSources {

std::function<int()> scannerSourceCount = [] { return 0; };
std::function<bool(QWidget *)> cameraSearch = [](QWidget *) { return false; };

void restoreDefaults()
{
    scannerSourceCount = [] { return 0; };
    cameraSearch = [](QWidget *) { return false; };
}

} // namespace AddPhotoSources
