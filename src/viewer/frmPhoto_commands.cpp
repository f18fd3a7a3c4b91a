// The album page's command timer Timer4: every command posted to the window after the current
// event has ended.

#include "viewer/frmPhoto.h"

void frmPhoto::RunViewerCommand()
{
}
