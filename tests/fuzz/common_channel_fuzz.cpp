// Arbitrary byte streams from the counter into the common-function channel's handler: its one answer.
#include "channel_handler_probe.h"

ORVO_CHANNEL_HANDLER_FUZZ(ChannelHandlerProbe::Handler::Common)
