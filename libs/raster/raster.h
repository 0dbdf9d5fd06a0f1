// The raster library: tiles, the sparse surface and its region access and translation, and the stop
// and progress contract of long operations.
#pragma once

#include "raster/interrupt.h"
#include "raster/surface.h"
#include "raster/tile.h"
