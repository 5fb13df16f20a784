// The user-space TCP stack as the TCPDirect transport sees it: the vendor's
// headers when the build found them, our stand-in over kernel TCP otherwise.
#ifndef ORVO_ZF_LAYER_H
#define ORVO_ZF_LAYER_H

#if defined(ORVO_HAVE_TCPDIRECT)
#include <zf/zf.h>
#else
#include "transport/standin/zf_standin.h"
#endif

#endif
