// Arbitrary byte streams from the counter into the manager channel's handler: login and logout answers (which re-target
// the query channel), fund transfer answers and pushes.
#include "channel_handler_probe.h"

ORVO_CHANNEL_HANDLER_FUZZ(ChannelHandlerProbe::Handler::Manager)
