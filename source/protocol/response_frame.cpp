/*
 * Fills the COrvoRspInfo handed to callbacks from a response header: the error code, then "OK", a
 * looked-up text, or the long error text some answers carry behind their body. Every text is cut
 * to kRspErrorTextMax characters and followed by a zero.
 */
#include "protocol/response_frame.h"

#include <cstring>

#include "errors/errorCode.h"

namespace {

// Copies at most kRspErrorTextMax characters of text, followed by a zero.
void putErrorText(COrvoRspInfo* info, const char* text, std::size_t available) {
    // strnlen stops at `available`, so a text with no zero inside that many bytes is never read
    // further; ErrorMsg holds kRspErrorTextMax + 1 bytes, so index n always fits.
    std::size_t n = strnlen(text, available);
    if (n > kRspErrorTextMax) n = kRspErrorTextMax;
    std::memcpy(info->ErrorMsg, text, n);
    info->ErrorMsg[n] = '\0';
}

}  // namespace

void GetRspErrInfo(const COrvoFairRspHeadField* head, COrvoRspInfo* info) {
    GetRspErrInfo(head, info, &ApiErrorMsg::ParseMsg);
}

void GetRspErrInfo(const COrvoFairRspHeadField* head, COrvoRspInfo* info, ErrorTextLookup lookup) {
    info->ErrorID = head->ErrorId;
    const char* text = info->ErrorID == 0 ? "OK" : lookup(info->ErrorID, head->Market);
    putErrorText(info, text ? text : "", kRspErrorTextMax);
}

bool ExtendFieldAdapter(int frameLength, const char* frame, TradeMsgId id, COrvoRspInfo* info,
                        COrvoFairRspHeadField* head) {
    info->ErrorID = head->ErrorId;
    const TradeMessageInfo* message = findMessage(id);
    if (message == nullptr || message->extendedBodySize == 0) return false;
    const int plainLength = static_cast<int>(sizeof(COrvoFairRspHeadField) + message->bodySize);
    const int longTextSize = message->extendedBodySize - message->bodySize;
    // Only a frame exactly as long as header, plain body and long text qualifies; any other length
    // returns false and GetRspErrInfo supplies the text instead.
    if (frameLength != plainLength + longTextSize) return false;
    const char* longText = frame + plainLength;
    if (longText[0] == '\0') return false;
    putErrorText(info, longText, static_cast<std::size_t>(longTextSize));
    // The header now gives the plain length, so later readers of the frame stop before the long
    // text.
    head->MessageLength = static_cast<uint16_t>(plainLength);
    return true;
}
