// The simulator keeps its own table of the requests it accepts, written
// apart from the library's message catalogue so that each checks the other.
// Here the two are compared: every request the library can send is accepted
// by the simulator on its channel with the same frame length, and every
// request the simulator accepts is one the library's catalogue knows.
#include <gtest/gtest.h>

#include "counter_sim/message_table.h"
#include "protocol/message_catalogue.h"

namespace {

using counter_sim::Channel;
using counter_sim::findRequest;

struct ChannelBit {
    uint8_t bit;
    Channel channel;
};
// The common-function channel connects to the manager port.
const ChannelBit kChannels[] = {{ChannelManager, Channel::Manager},
                                {ChannelCommon, Channel::Manager},
                                {ChannelQuery, Channel::Query},
                                {ChannelTrade, Channel::Trade}};

// A message the library sends: a request, or a heartbeat it builds from a template.
template <class Info>
bool sentByLibrary(const Info& info) {
    return info.direction == MessageDirection::Request ||
           (info.direction == MessageDirection::Heartbeat && info.templateName != nullptr);
}

template <class Info, size_t N>
void expectSimulatorAccepts(const Info (&table)[N], bool managerSpace) {
    for (const Info& info : table) {
        if (!sentByLibrary(info)) continue;
        const uint8_t id = static_cast<uint8_t>(info.id);
        int listed = 0, accepted = 0;
        for (const ChannelBit& channel : kChannels) {
            if (!(info.channels & channel.bit)) continue;
            if ((channel.channel == Channel::Manager) != managerSpace) continue;
            ++listed;
            const counter_sim::RequestShape* shape = findRequest(channel.channel, id);
            if (!shape) continue;
            ++accepted;
            EXPECT_EQ(shape->frameBytes, 16 + info.bodySize) << info.handler << " (message " << int(id) << ")";
        }
        // Requests on every channel they travel on; heartbeats on at least one
        // (the catalogue lists both heartbeats for both channels).
        if (info.direction == MessageDirection::Request)
            EXPECT_EQ(accepted, listed) << info.handler << " (message " << int(id) << ") is not served everywhere";
        else
            EXPECT_GE(accepted, 1) << info.handler << " (message " << int(id) << ") is not served";
    }
}

TEST(CounterSimCatalogue, EveryLibraryRequestIsServedWithTheSameLength) {
    expectSimulatorAccepts(kTradeMessages, false);
    expectSimulatorAccepts(kManagerMessages, true);
}

TEST(CounterSimCatalogue, EveryServedRequestIsInTheLibraryCatalogue) {
    for (int id = 0; id < 256; ++id) {
        for (Channel channel : {Channel::Manager, Channel::Query, Channel::Trade, Channel::Udp}) {
            const counter_sim::RequestShape* shape = findRequest(channel, static_cast<uint8_t>(id));
            if (!shape) continue;
            SCOPED_TRACE(std::string(shape->name) + " on the " + counter_sim::channelName(channel) + " port");
            if (channel == Channel::Manager) {
                const ManagerMessageInfo* info = findMessage(static_cast<ManagerMsgId>(id));
                ASSERT_NE(info, nullptr);
                EXPECT_TRUE(sentByLibrary(*info));
                EXPECT_EQ(shape->frameBytes, 16 + info->bodySize);
            } else {
                const TradeMessageInfo* info = findMessage(static_cast<TradeMsgId>(id));
                ASSERT_NE(info, nullptr);
                EXPECT_TRUE(sentByLibrary(*info));
                EXPECT_EQ(shape->frameBytes, 16 + info->bodySize);
                const uint8_t bit = channel == Channel::Query ? ChannelQuery : ChannelTrade;
                EXPECT_TRUE(info->channels & bit);
            }
        }
    }
}

}  // namespace
