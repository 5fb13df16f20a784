// Arbitrary byte streams from the counter into the query channel's handler: login, logout, trader initialisation, flow
// rebuild and encrypted password answers, and every query answer and push.
#include "channel_handler_probe.h"

ORVO_CHANNEL_HANDLER_FUZZ(ChannelHandlerProbe::Handler::Query)
