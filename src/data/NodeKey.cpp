#include "data/NodeKey.h"
