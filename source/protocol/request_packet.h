// Cutting a packet of request frames (one frame, or a batch packet of
// several) as the library writes it to the counter into its frames.
#ifndef ORVO_REQUEST_PACKET_H
#define ORVO_REQUEST_PACKET_H

#include <cstddef>
#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "protocol/frame_reader.h"

// Calls `visit(frame, head)` for each frame of the packet, in order, with the
// frame's start and its request header. The walk stops at a frame that does
// not start with the synchronisation byte, whose length is shorter than its
// header, or whose length does not fit the rest of the packet.
template <typename Visit>
void forEachFrame(const char* packet, std::size_t length, Visit&& visit) {
    std::size_t at = 0;
    while (length - at >= sizeof(COrvoFairReqHeadField)) {
        COrvoFairReqHeadField head;
        std::memcpy(&head, packet + at, sizeof(head));
        if (head.ProtocolId != kFrameSyncByte || head.MessageLength < sizeof(head) ||
            head.MessageLength > length - at) {
            return;
        }
        visit(packet + at, head);
        at += head.MessageLength;
    }
}

#endif  // ORVO_REQUEST_PACKET_H
