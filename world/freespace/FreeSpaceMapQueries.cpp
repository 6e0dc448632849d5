#include "world/freespace/FreeSpaceMap.h"
