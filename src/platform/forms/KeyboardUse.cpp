/*
 * Runs five installers one after another; it keeps no record of having run, so each call repeats
 * them all.
 */
#include "platform/forms/KeyboardUse.h"

#include "platform/forms/AccessKeys.h"
#include "platform/forms/ButtonEnter.h"
#include "platform/forms/FocusReturn.h"
#include "platform/forms/FocusStyle.h"
#include "platform/forms/SafePaste.h"

void InstallKeyboardUse()
{
    InstallFocusStyle();
    InstallFocusReturn();
    InstallAccessKeys();
    InstallSafePaste();
    InstallButtonEnter();
}
