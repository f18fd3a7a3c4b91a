#pragma once

// Plugs the viewer's routines into the hooks the lower layers and the main window call.
void InstallViewerHooks();
