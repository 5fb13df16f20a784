// The error record built from a response header, and the long error text of
// login and fund-transfer answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "errors/errorCode.h"
#include "protocol/response_frame.h"

namespace {

// Every byte is zeroed first, then protocol id '_', the error code and the market are set.
COrvoFairRspHeadField header(uint16_t errorId, char market) {
    COrvoFairRspHeadField head;
    std::memset(&head, 0, sizeof head);
    head.ProtocolId = '_';
    head.ErrorId = errorId;
    head.Market = market;
    return head;
}

// stubLookup ignores its arguments and returns whatever text the loop stored last, so each case
// controls the catalogue text.
const char* g_stubText = nullptr;
const char* stubLookup(unsigned, char) {
    return g_stubText;
}

TEST(GetRspErrInfo, TextIsOkForZeroAndCutToEightyCharacters) {
    struct Case {
        uint16_t code;
        std::string catalogueText;
        std::string expected;
    };
    // Expected behaviour: code 0 gives "OK" whatever the catalogue says. Text up to 80 characters
    // is kept whole. Anything longer is cut to its first 80 characters, so eighty plus "z" gives
    // eighty, and 100 x's give 80 x's.
    const std::string hundred(100, 'x');
    const std::string eighty(80, 'y');
    const std::vector<Case> cases = {
        {0, "never asked", "OK"},   {12, "short text", "short text"},    {13, eighty, eighty},
        {14, eighty + "z", eighty}, {15, hundred, std::string(80, 'x')},
    };
    for (const Case& c : cases) {
        g_stubText = c.catalogueText.c_str();
        COrvoRspInfo info;
        std::memset(&info, 0x55, sizeof info);  // no reliance on a zeroed record
        const COrvoFairRspHeadField head = header(c.code, '1');
        // ErrorID must echo the header's code in every case, 0 included, and the 0x55 fill shows
        // whether the terminator is written.
        GetRspErrInfo(&head, &info, &stubLookup);
        EXPECT_EQ(info.ErrorID, c.code);
        EXPECT_EQ(std::string(info.ErrorMsg), c.expected) << c.code;
    }
}

TEST(GetRspErrInfo, UsesTheErrorCatalogueOfTheHeadersMarket) {
    // Without a lookup, the text must equal the catalogue entry for the header's market, cut to 80
    // characters; market '0' is covered too.
    for (char market : {'1', '2', '3', '4', '0'}) {
        const COrvoFairRspHeadField head = header(55088, market);
        COrvoRspInfo info = {};
        GetRspErrInfo(&head, &info);
        const std::string expected = std::string(ApiErrorMsg::ParseMsg(55088, market)).substr(0, 80);
        EXPECT_EQ(std::string(info.ErrorMsg), expected) << market;
        EXPECT_EQ(info.ErrorID, 55088u);
    }
}

TEST(GetRspData, BodyStartsBehindTheTwentyByteHeader) {
    char frame[64] = {};
    // The body pointer is the argument plus 20, the size of the response header.
    EXPECT_EQ(GetRspData(frame), frame + 20);
}

// frameLength is both the header's MessageLength and the length passed to the adapter; lengthAfter
// is the header's MessageLength after the call.
struct ExtendCase {
    const char* what;
    TradeMsgId id;
    int frameLength;
    std::string longText;  // written at 20 + body size
    bool filled;
    uint16_t lengthAfter;
    std::string message;
};

TEST(ExtendFieldAdapter, LongErrorTextOfLoginAndFundAnswers) {
    const std::string hundred(100, 'L');
    const std::string full256(256, 'F');  // fills the field, no terminator
    // Login answers of length 453 and freeze or unfreeze answers of length 412 carry a 256-byte
    // text. When that text is non-empty, the result is true and the length drops by 256: 453
    // becomes 197, and 412 becomes 156. Empty text, the other kind's length, or another message
    // leaves the length unchanged and returns false. Text is cut to 80 characters even when it is
    // unterminated.
    const std::vector<ExtendCase> cases = {
        {"login, empty text", TradeMsgId::TID_RSP_USER_LOGIN, 453, "", false, 453, ""},
        {"login, text", TradeMsgId::TID_RSP_USER_LOGIN, 453, "account locked", true, 197, "account locked"},
        {"login, long text", TradeMsgId::TID_RSP_USER_LOGIN, 453, hundred, true, 197, std::string(80, 'L')},
        {"login, unterminated", TradeMsgId::TID_RSP_USER_LOGIN, 453, full256, true, 197, std::string(80, 'F')},
        {"login, plain length", TradeMsgId::TID_RSP_USER_LOGIN, 197, "", false, 197, ""},
        {"freeze, text", TradeMsgId::TID_RSP_FREEZE_CAP, 412, "no funds", true, 156, "no funds"},
        {"unfreeze, text", TradeMsgId::TID_RSP_UNFREEZE_CAP, 412, "busy", true, 156, "busy"},
        {"freeze, empty text", TradeMsgId::TID_RSP_FREEZE_CAP, 412, "", false, 412, ""},
        {"freeze, login length", TradeMsgId::TID_RSP_FREEZE_CAP, 453, "text", false, 453, ""},
        {"login, fund length", TradeMsgId::TID_RSP_USER_LOGIN, 412, "text", false, 412, ""},
        {"other message", TradeMsgId::TID_RSP_QRY_ORDER, 20 + 272 + 256, "text", false, 548, ""},
    };
    for (const ExtendCase& c : cases) {
        std::vector<char> frame(1024, 0);
        COrvoFairRspHeadField* head = reinterpret_cast<COrvoFairRspHeadField*>(frame.data());
        head->ProtocolId = '_';
        head->MessageID = static_cast<uint8_t>(c.id);
        head->MessageLength = static_cast<uint16_t>(c.frameLength);
        head->ErrorId = 55088;
        // The long text sits right behind the body: 20 header bytes plus the body size of that
        // message id.
        const std::size_t textAt = 20 + findMessage(c.id)->bodySize;
        std::memcpy(frame.data() + textAt, c.longText.data(), c.longText.size());

        COrvoRspInfo info = {};
        const bool filled = ExtendFieldAdapter(c.frameLength, frame.data(), c.id, &info, head);
        EXPECT_EQ(filled, c.filled) << c.what;
        EXPECT_EQ(info.ErrorID, 55088u) << c.what;
        EXPECT_EQ(head->MessageLength, c.lengthAfter) << c.what;
        EXPECT_EQ(std::string(info.ErrorMsg), c.message) << c.what;
    }
}

// A receive buffer reused for a frame shorter than its record is cleared from
// the frame's end up to the longest body its message may carry (the long
// error text included), within the buffer; bytes of the frame and bytes no
// handler reads are left alone.
TEST(ClearFrameTail, ZeroesBehindAShortFrameUpToWhatItsHandlersRead) {
    constexpr std::size_t kHead = sizeof(COrvoFairRspHeadField);
    struct Case {
        const char* what;
        uint8_t id;
        bool managerSpace;
        std::size_t length;
        std::size_t capacity;
        std::size_t zeroedTo;  // the tail [length, zeroedTo) is zero afterwards
    };
    // readableFrameSize is the end of the longest region handlers read for an id. For a
    // query-order answer that is the header plus its record; for login it reaches past the record
    // over the long text.
    const std::size_t queryOrderEnd = readableFrameSize(TradeMsgId::TID_RSP_QRY_ORDER);
    const std::size_t loginEnd = readableFrameSize(TradeMsgId::TID_RSP_USER_LOGIN);
    const std::size_t commonEnd = readableFrameSize(ManagerMsgId::MID_RSP_COMMON_FUNC);
    const Case cases[] = {
        {"query answer cut after 8 body bytes", 20, false, kHead + 8, 1024, queryOrderEnd},
        {"login answer: up to its long error text", 14, false, kHead, 1024, loginEnd},
        {"manager space: the common-function answer", 22, true, kHead + 1, 1024, commonEnd},
        {"a whole frame clears nothing", 20, false, queryOrderEnd, 1024, queryOrderEnd},
        {"never beyond the buffer", 20, false, kHead, kHead + 16, kHead + 16},
        {"unknown message: nothing behind the header", 255, false, kHead, 1024, kHead},
    };
    EXPECT_EQ(queryOrderEnd, kHead + sizeof(COrvoRspQryOrderField));
    EXPECT_GT(loginEnd, kHead + sizeof(COrvoRspUserLoginField)) << "the long error text is read too";
    for (const Case& c : cases) {
        // The 0x5a fill makes every zeroed byte visible. Only bytes from kHead on are checked,
        // since the header was overwritten.
        std::vector<char> buffer(1024, '\x5a');
        COrvoFairRspHeadField head = header(0, '1');
        head.MessageID = c.id;
        std::memcpy(buffer.data(), &head, sizeof head);
        if (c.managerSpace) {
            clearFrameTail<ManagerMsgId>(buffer.data(), c.length, c.capacity);
        } else {
            clearFrameTail<TradeMsgId>(buffer.data(), c.length, c.capacity);
        }
        // A byte must be zero exactly in [length, zeroedTo). With capacity kHead + 16, zeroing
        // stops at the buffer end. For the unknown id 255 the readable end is kHead, so nothing is
        // cleared.
        for (std::size_t i = kHead; i < buffer.size(); ++i) {
            const bool zeroed = i >= c.length && i < c.zeroedTo;
            ASSERT_EQ(buffer[i], zeroed ? 0 : '\x5a') << c.what << ", byte " << i;
        }
    }
}

}  // namespace
