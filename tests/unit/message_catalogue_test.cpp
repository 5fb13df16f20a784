// The message catalogue against the records it names and against the rules
// that tie requests to their answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <type_traits>

#include "protocol/message_catalogue.h"

namespace {

// These checks run at compile time: neither identifier type converts implicitly into the other or
// into int, so passing a trade identifier where a manager one is expected, or a bare number for
// either, does not compile.
static_assert(!std::is_convertible<TradeMsgId, ManagerMsgId>::value &&
                  !std::is_convertible<ManagerMsgId, TradeMsgId>::value,
              "the two identifier spaces must not mix");
static_assert(!std::is_convertible<TradeMsgId, int>::value, "identifiers are no plain numbers");

// Walks a whole catalogue table and expects every entry's body to be exactly its record's size,
// skipping only the entry whose 8-bit id equals exceptionId.
template <typename Info, std::size_t N>
void expectBodyMatchesRecord(const Info (&table)[N], uint8_t exceptionId) {
    for (const Info& m : table) {
        // Narrowed to uint8_t and widened to unsigned so the failure message prints the id as a
        // number rather than as a character.
        const unsigned id = static_cast<uint8_t>(m.id);
        if (id == exceptionId) continue;
        // recordName may be null, so an empty string is streamed in its place.
        EXPECT_EQ(m.bodySize, m.recordSize) << "message " << id << " " << (m.recordName ? m.recordName : "");
    }
}

TEST(MessageCatalogue, EveryBodyIsExactlyItsRecord) {
    // Trade id 71 is exempt from the size rule; the in/out position entry is pinned below, where
    // its body of 284 bytes runs 128 bytes past its 156-byte record.
    expectBodyMatchesRecord(kTradeMessages, 71);
    expectBodyMatchesRecord(kManagerMessages, 0xFF);

    const TradeMessageInfo* inOut = findMessage(TradeMsgId::TID_REQ_INOUT_POSITION);
    ASSERT_NE(inOut, nullptr);
    EXPECT_EQ(inOut->recordSize, sizeof(COrvoReqInOutPositionField));
    EXPECT_EQ(inOut->recordSize, 156);
    EXPECT_EQ(inOut->bodySize, 284);
}

TEST(MessageCatalogue, LongErrorTextFollowsOnlyLoginAndFundTransferAnswers) {
    std::map<unsigned, unsigned> extended;
    for (const TradeMessageInfo& m : kTradeMessages)
        if (m.extendedBodySize) extended[static_cast<uint8_t>(m.id)] = m.extendedBodySize - m.bodySize;
    for (const ManagerMessageInfo& m : kManagerMessages) EXPECT_EQ(m.extendedBodySize, 0);
    // Exactly three trade ids may carry extra text, 256 bytes each, so a new extended entry or a
    // changed length fails here.
    const std::map<unsigned, unsigned> expected = {{14, 256}, {40, 256}, {42, 256}};
    EXPECT_EQ(extended, expected);
}

TEST(MessageCatalogue, LookupFindsEveryEntryAndNothingElse) {
    unsigned found = 0;
    // Tries all 256 values of the 8-bit id space on both lookups. Each hit must carry the id asked
    // for, and the hit count must equal the two table sizes added together, so two entries sharing
    // an id in one table would lower the count.
    for (unsigned id = 0; id < 256; ++id) {
        const TradeMessageInfo* t = findMessage(static_cast<TradeMsgId>(id));
        if (t) {
            EXPECT_EQ(static_cast<uint8_t>(t->id), id);
            ++found;
        }
        const ManagerMessageInfo* m = findMessage(static_cast<ManagerMsgId>(id));
        if (m) {
            EXPECT_EQ(static_cast<uint8_t>(m->id), id);
            ++found;
        }
    }
    EXPECT_EQ(found, std::size(kTradeMessages) + std::size(kManagerMessages));
    // Spot checks that unassigned numbers find nothing in their own space.
    EXPECT_EQ(findMessage(static_cast<TradeMsgId>(1)), nullptr);
    EXPECT_EQ(findMessage(static_cast<TradeMsgId>(255)), nullptr);
    EXPECT_EQ(findMessage(static_cast<ManagerMsgId>(101)), nullptr);
}

TEST(MessageCatalogue, SameNumberMeansDifferentMessagesInTheTwoSpaces) {
    EXPECT_STREQ(messageName(TradeMsgId::TID_RSP_USER_UPDATE_PWD), "TID_RSP_USER_UPDATE_PWD");
    EXPECT_STREQ(messageName(ManagerMsgId::MID_RSP_USER_LOGIN), "MID_RSP_USER_LOGIN");
    // The same number names different messages in the two spaces, with different body sizes (99
    // against 155), so a lookup must never cross spaces.
    EXPECT_EQ(static_cast<uint8_t>(TradeMsgId::TID_RSP_USER_UPDATE_PWD),
              static_cast<uint8_t>(ManagerMsgId::MID_RSP_USER_LOGIN));
    EXPECT_EQ(bodySizeOf(TradeMsgId::TID_RSP_USER_UPDATE_PWD), 99);
    EXPECT_EQ(bodySizeOf(ManagerMsgId::MID_RSP_USER_LOGIN), 155);
    // Messages without a printer name stay unnamed.
    EXPECT_EQ(messageName(TradeMsgId::TID_RSP_QRY_OPTION_POSITION), nullptr);
}

// A request is answered by the next identifier, with the exceptions below.
TEST(MessageCatalogue, EveryRequestHasATemplateAndAnAnswer) {
    // The only answers that are not the next id: trade 38 is answered by 37 and 65 by 14; manager
    // 23 by 12. Every other request n expects an Answer entry at n + 1, for example 101 at 102.
    const std::map<unsigned, unsigned> tradeAnswerOf = {{38, 37}, {65, 14}};
    const std::map<unsigned, unsigned> managerAnswerOf = {{23, 12}};

    for (const TradeMessageInfo& m : kTradeMessages) {
        const unsigned id = static_cast<uint8_t>(m.id);
        // Answers, pushes and error returns must carry no template; heartbeats are left free
        // either way.
        if (m.direction != MessageDirection::Request) {
            if (m.direction != MessageDirection::Heartbeat) {
                EXPECT_EQ(m.templateName, nullptr) << id;
            }
            continue;
        }
        if (m.id == TradeMsgId::TID_WARM_UP) continue;  // built on the fly, no template
        EXPECT_NE(m.templateName, nullptr) << id;
        const auto exception = tradeAnswerOf.find(id);
        // The exception maps override the n + 1 rule; the found entry must exist and be marked as
        // an Answer.
        const unsigned answer = exception == tradeAnswerOf.end() ? id + 1 : exception->second;
        const TradeMessageInfo* a = findMessage(static_cast<TradeMsgId>(answer));
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->direction, MessageDirection::Answer) << id;
    }
    for (const ManagerMessageInfo& m : kManagerMessages) {
        const unsigned id = static_cast<uint8_t>(m.id);
        if (m.direction != MessageDirection::Request) continue;
        EXPECT_NE(m.templateName, nullptr) << id;
        const auto exception = managerAnswerOf.find(id);
        const unsigned answer = exception == managerAnswerOf.end() ? id + 1 : exception->second;
        const ManagerMessageInfo* a = findMessage(static_cast<ManagerMsgId>(answer));
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->direction, MessageDirection::Answer) << id;
    }
}

// Pins direction, body size, record name, handler and channel for five order-flow entries. The
// insert answer and its error return share one 100-byte record.
TEST(MessageCatalogue, OrderPathEntries) {
    struct Case {
        TradeMsgId id;
        MessageDirection direction;
        uint16_t body;
        const char* record;
        const char* handler;
    };
    const Case cases[] = {
        {TradeMsgId::TID_REQ_ORDER_INSERT, MessageDirection::Request, 48, "COrvoReqOrderInsertField", "reqInsertOrder"},
        {TradeMsgId::TID_RSP_ORDER_INSERT, MessageDirection::Answer, 100, "COrvoRspOrderInsertField",
         "onRspInsertOrder"},
        {TradeMsgId::TID_ERR_ORDER_INSERT, MessageDirection::ErrorReturn, 100, "COrvoRspOrderInsertField",
         "onErrRtnInsertOrder"},
        {TradeMsgId::TID_RTN_ORDER, MessageDirection::Push, 240, "COrvoRtnOrderField", "onRtnOrder"},
        {TradeMsgId::TID_RTN_TRADE, MessageDirection::Push, 297, "COrvoRtnTradeField", "onRtnTrade"},
    };
    for (const Case& c : cases) {
        const TradeMessageInfo* m = findMessage(c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->direction, c.direction);
        EXPECT_EQ(m->bodySize, c.body);
        EXPECT_STREQ(m->recordName, c.record);
        EXPECT_STREQ(m->handler, c.handler);
        // The channel mask must equal ChannelTrade exactly.
        EXPECT_EQ(m->channels, ChannelTrade);
    }
}

}  // namespace
