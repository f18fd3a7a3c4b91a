/*
 * Routes the scanner count and the camera search through two replaceable function objects that
 * start out, and can be reset, to the machine's own versions.
 */
#include "organise/AddPhotoSources.h"

#include "runtime/Global.h"
#include "organise/frmAddPhoto.h"
#include "platform/devices/ScannerSource.h"

namespace AddPhotoSources {

namespace {

int machineScanners()
{
    return ScannerSource().sourceCount();
}

bool machineCamera(QWidget *form)
{
    auto *dialog = qobject_cast<frmAddPhoto *>(form);
    if (!dialog)
        return false;
    dialog->FindCamera();
    // The outcome is read from the global RetCode, so nothing may run in between.
    return RetCode == 0;
}

} // namespace

std::function<int()> scannerSourceCount = machineScanners;
std::function<bool(QWidget *)> cameraSearch = machineCamera;

void restoreDefaults()
{
    scannerSourceCount = machineScanners;
    cameraSearch = machineCamera;
}

} // namespace AddPhotoSources
