#include "render/camera/Picking.h"

uint8_t gSelectionPicking = 0;
