// Record layouts: the compile-time checks of every size and offset live in
// record_layout_checks.h; the tests below cover what a static check cannot
// see: how bit fields and unaligned values land in the bytes of a frame.
#include <gtest/gtest.h>

#include <cstring>

#include "OrvoSecuritiesUserApiStruct.h"
#include "record_layout_checks.h"

namespace {

// Only the lowest bit of the first SystemFeatures byte decides UdpTradeSupported. 0x01 and 0xFF
// give 1, 0xFE gives 0, and a bit set only in a later byte (0x00 then 0x01) also gives 0.
TEST(RecordLayout, UdpTradeSupportedIsBitZeroOfTheFeatureWord) {
    struct Case {
        unsigned char firstByte;
        unsigned char otherBytes;
        unsigned expected;
    };
    const Case cases[] = {
        {0x01, 0x00, 1}, {0x01, 0xFF, 1}, {0xFF, 0xFF, 1}, {0x00, 0x00, 0}, {0xFE, 0xFF, 0}, {0x00, 0x01, 0},
    };
    for (const Case& c : cases) {
        // A zeroed byte buffer plays the received body, and memcpy moves it into the record
        // without depending on the record's alignment.
        unsigned char body[sizeof(COrvoRspUserLoginField)] = {};
        const size_t at = offsetof(COrvoRspUserLoginField, SystemFeatures);
        body[at] = c.firstByte;
        body[at + 1] = body[at + 2] = body[at + 3] = c.otherBytes;
        COrvoRspUserLoginField rsp;
        std::memcpy(&rsp, body, sizeof rsp);
        EXPECT_EQ(rsp.SystemFeatures.UdpTradeSupported, c.expected)
            << "byte " << int(c.firstByte) << " others " << int(c.otherBytes);
    }
}

// Neither value is aligned to its own size, so the double is read back through memcpy and the
// 16-bit value byte by byte: 0x0102 must land as 0x02 followed by 0x01.
TEST(RecordLayout, UnalignedValuesAreStoredAsRawLittleEndianBytes) {
    COrvoReqOrderInsertField order;
    std::memset(&order, 0, sizeof order);
    order.LimitPrice = 10.25;  // offset 14
    order.ErrorId = 0x0102;    // offset 46
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&order);
    double price;
    std::memcpy(&price, raw + 14, sizeof price);
    EXPECT_EQ(price, 10.25);
    EXPECT_EQ(raw[46], 0x02);
    EXPECT_EQ(raw[47], 0x01);

    COrvoRspQryStockPositionField pos;
    std::memset(&pos, 0, sizeof pos);
    // The eight-byte value must lay out lowest byte first, with 0x08 at its offset and 0x01 seven
    // bytes later.
    pos.TdBuyPosition = 0x0102030405060708ULL;
    const unsigned char* praw = reinterpret_cast<const unsigned char*>(&pos);
    const size_t at = offsetof(COrvoRspQryStockPositionField, TdBuyPosition);
    EXPECT_EQ(praw[at], 0x08);
    EXPECT_EQ(praw[at + 7], 0x01);
}

TEST(RecordLayout, BatchRecordEmbedsOrdersFortyEightBytesApart) {
    COrvoReqBatchOrderInsertField batch;
    std::memset(&batch, 0, sizeof batch);
    // Element 1 of the embedded order array starts 48 bytes after element 0, whose UserLocalID is
    // at byte 47 of the batch, so element 1's id starts at byte 95 with 0xD4 and ends at byte 98
    // with 0xA1.
    batch.ReqOrderInsertField[1].UserLocalID = 0xA1B2C3D4u;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&batch);
    EXPECT_EQ(raw[47 + 48], 0xD4);
    EXPECT_EQ(raw[47 + 48 + 3], 0xA1);
}

TEST(RecordLayout, ProgramLimitViewsShareTheSameBytes) {
    COrvoRspQryPrcProgramInfoField info;
    std::memset(&info, 0, sizeof info);
    // DailyLimit and RateLimit are two views of the same storage, so the 500 written here must
    // read back as timeUnit 500 and sit at bytes 18 and 19 as 0xF4 then 0x01.
    info.LimitInfo.DailyLimit.OrderCountLimit = 500;
    const auto time_unit = info.LimitInfo.RateLimit.timeUnit;  // packed field: read by value
    EXPECT_EQ(time_unit, 500u);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&info);
    EXPECT_EQ(raw[18], 500 % 256);
    EXPECT_EQ(raw[19], 500 / 256);
}

}  // namespace
