// The network-card access layer as the ef_vi UDP transport sees it: the
// vendor's headers when the build found them, our stand-in over an AF_PACKET
// socket otherwise.
#ifndef ORVO_EFVI_LAYER_H
#define ORVO_EFVI_LAYER_H

#if defined(ORVO_HAVE_EFVI)
#include <etherfabric/ef_vi.h>
#include <etherfabric/memreg.h>
#include <etherfabric/pd.h>
#include <etherfabric/vi.h>
#else
#include "transport/standin/efvi_standin.h"
#endif

#endif
