// Arbitrary byte streams from the counter into the trade channel's handler (receiving apart from sending): the trader
// initialisation answer and every order answer and return, with and without order returns made from fills.
#include "channel_handler_probe.h"

ORVO_CHANNEL_HANDLER_FUZZ(ChannelHandlerProbe::Handler::Trade)
