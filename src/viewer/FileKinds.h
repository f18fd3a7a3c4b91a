#pragma once

// The file kinds live with the data routines, so the tree's lists can judge files too.
#include "data/FileKinds.h"
