/*
 * Records the fixed frame length of every request the counter accepts, per channel, and looks a
 * request up by channel and message id. frameOf checks each record's size against the protocol at
 * compile time and adds the 16-byte request header. findRequest builds the Index of direct slots
 * once, on first use. lengthAccepted then decides whether a frame's length fits its shape,
 * including the optional trailers of login records. The UDP port shares the trade table.
 */
#include "message_table.h"

#include "OrvoSecuritiesUserApiStruct.h"

namespace counter_sim {

namespace {

// Frame length of a request whose body is `Record`; the body size is the one
// the protocol fixes, checked against the public record so that a layout
// mistake in either fails the build here.
template <class Record, size_t BodyBytes>
constexpr uint16_t frameOf() {
    static_assert(sizeof(Record) == BodyBytes, "record size differs from the protocol");
    // For example, the 240-byte manager login record gives a 256-byte frame.
    return static_cast<uint16_t>(BodyBytes + 16);
}

// Entries with a LoginTrailer accept extra trailing sections in lengthAccepted. All other entries
// must match frameBytes exactly.
const RequestShape kManagerRequests[] = {
    {2, frameOf<COrvoHeartBeatManager, 9>(), "manager heartbeat"},
    {11, frameOf<COrvoReqUserLoginManagerField, 240>(), "manager login", LoginTrailer::Plain},
    {13, frameOf<COrvoReqUserLogoutManagerField, 79>(), "manager logout"},
    {15, frameOf<COrvoReqBTCapTransferManagerField, 92>(), "fund transfer"},
    {17, frameOf<COrvoReqQryBTCapTransferManagerField, 82>(), "fund transfer records"},
    {19, frameOf<COrvoReqQryClientAccountFundManagerField, 64>(), "manager fund query"},
    {21, frameOf<COrvoReqAccountInitField, 128>(), "account initialisation"},
    {23, frameOf<COrvoReqUserEncryptionLoginManagerField, 485>(), "encrypted manager login", LoginTrailer::Encrypted},
};

// The heartbeat entry gives 17 directly, 16 header bytes plus one body byte, with no record to
// check against.
const RequestShape kQueryRequests[] = {
    {5, 17, "query heartbeat"},
    {11, frameOf<COrvoReqUserPasswordUpdateField, 99>(), "password change"},
    {13, frameOf<COrvoReqUserLoginField, 242>(), "login", LoginTrailer::Plain},
    {15, frameOf<COrvoReqUserLogoutField, 79>(), "logout"},
    {17, frameOf<COrvoReqInitTraderField, 143>(), "init trader"},
    {19, frameOf<COrvoReqQryOrderField, 162>(), "order query"},
    {21, frameOf<COrvoReqQryTradeField, 158>(), "trade query"},
    {23, frameOf<COrvoReqQryClientAccountField, 143>(), "fund query"},
    {25, frameOf<COrvoReqQryPositionField, 151>(), "position query"},
    {27, frameOf<COrvoReqQrySecuritiesField, 136>(), "securities query"},
    {29, frameOf<COrvoReqQryStockFeeField, 163>(), "fee query"},
    {31, frameOf<COrvoReqQryPositionField, 151>(), "option position query"},
    {33, frameOf<COrvoReqQryClientAccountField, 143>(), "option fund query"},
    {35, frameOf<COrvoReqQryOptionMarginFeeField, 163>(), "option fee query"},
    {38, frameOf<COrvoReqQrySecuritiesField, 136>(), "option securities query"},
    {39, frameOf<COrvoReqCapTransferField, 134>(), "fund in"},
    {41, frameOf<COrvoReqCapTransferField, 134>(), "fund out"},
    {43, frameOf<COrvoReqQryCapTransferRecordField, 83>(), "fund transfer records"},
    {45, frameOf<COrvoReqQryOptionCombPositionField, 143>(), "option combination position query"},
    {55, frameOf<COrvoReqPosTransferField, 139>(), "position in"},
    {57, frameOf<COrvoReqPosTransferField, 139>(), "position out"},
    {59, frameOf<COrvoReqQryCentralTradingFundField, 195>(), "central trading fund query"},
    {61, frameOf<COrvoReqQryStockQuotaField, 152>(), "quota query"},
    {63, frameOf<COrvoReqQryInvestorInfoField, 143>(), "investor query"},
    {65, frameOf<COrvoReqUserEncryptionLoginField, 487>(), "encrypted login", LoginTrailer::Encrypted},
    {67, frameOf<COrvoReqUserEncryptionPasswordUpdateField, 195>(), "encrypted password change"},
    {69, frameOf<COrvoReqQryPrcProgramInfoField, 36>(), "program-trading query"},
    // The in/out position request carries 128 zero bytes after its record.
    {71, frameOf<COrvoReqInOutPositionField, 156>() + 128, "in/out position"},
    {73, frameOf<COrvoReqQryInOutPositionDetailsField, 151>(), "in/out position details"},
    {75, frameOf<COrvoReqQryExChangeGateWayField, 64>(), "exchange gateway query"},
    {96, frameOf<COrvoReqQryETFCreationRedemptionSecuritiesField, 128>(), "ETF query"},
    {98, frameOf<COrvoReqQryETFCreationRedemptionComponentSecuritiesField, 128>(), "ETF component query"},
    {151, frameOf<COrvoReqQryPositionTransferRecordField, 151>(), "position transfer records"},
    {153, frameOf<COrvoReqQryAvailableGateWayRecordField, 144>(), "gateway records"},
    {155, frameOf<COrvoReqQryQFIIOrderField, 160>(), "QFII order query"},
    {157, frameOf<COrvoReqQryQFIITradeField, 186>(), "QFII trade query"},
    {159, frameOf<COrvoReqQryQFIIPositionField, 128>(), "QFII position query"},
};

// Warm-up and heartbeat are plain 17-byte frames, and checkFrame answers neither.
const RequestShape kTradeRequests[] = {
    {0, 17, "warm-up"},
    {3, 17, "trade heartbeat"},
    {17, frameOf<COrvoReqInitTraderField, 143>(), "init trader"},
    {101, frameOf<COrvoReqOrderInsertField, 48>(), "order insert"},
    {103, frameOf<COrvoReqOrderActionField, 48>(), "order cancel"},
    {109, frameOf<COrvoReqSecuritiesLockField, 48>(), "securities lock"},
    {111, frameOf<COrvoReqExerciseInsertField, 48>(), "exercise"},
    {113, frameOf<COrvoReqOrderActionField, 48>(), "exercise cancel"},
    {118, frameOf<COrvoReqOptionCombInsertField, 112>(), "combination order"},
    {120, frameOf<COrvoReqExerciseCombInsertField, 48>(), "combined exercise"},
    {122, frameOf<COrvoReqOrderActionField, 48>(), "combined exercise cancel"},
    {131, frameOf<COrvoReqOptionDisposalField, 48>(), "option disposal"},
    {134, frameOf<COrvoReqOrderActionField, 48>(), "disposal cancel"},
    {137, frameOf<COrvoReqBilateralOrderInsertField, 114>(), "quote"},
    {140, frameOf<COrvoReqOrderActionField, 48>(), "quote cancel"},
    {143, frameOf<COrvoReqOptionMarginField, 48>(), "margin request"},
    {161, frameOf<COrvoReqTenderOfferOrderField, 48>(), "tender offer"},
    {163, frameOf<COrvoReqWarrantExerciseOrderField, 48>(), "warrant exercise"},
};

// Direct lookup: one slot per possible message id and channel.
struct Index {
    // 256 slots cover every uint8_t id. An unlisted id stays null, so findRequest returns nullptr
    // for it.
    const RequestShape* slot[kChannelCount][256] = {};

    template <size_t N>
    void add(Channel channel, const RequestShape (&shapes)[N]) {
        // A later entry with the same id on the same channel would replace the earlier one.
        for (const RequestShape& shape : shapes) slot[static_cast<int>(channel)][shape.id] = &shape;
    }

    Index() {
        add(Channel::Manager, kManagerRequests);
        add(Channel::Query, kQueryRequests);
        add(Channel::Trade, kTradeRequests);
        // UDP datagrams carry the trade requests, so they get the same shapes.
        add(Channel::Udp, kTradeRequests);
    }
};

}  // namespace

bool lengthAccepted(const RequestShape& shape, size_t length) {
    // Records without a trailer must match exactly. For example, an order insert is 48 + 16 = 64
    // bytes.
    if (shape.trailer == LoginTrailer::None) return length == shape.frameBytes;
    constexpr size_t kTerminalSections = 110 + 31;
    constexpr size_t kExtendedBlock = 197;
    // Supervision text of 0, 128 or 384 bytes may follow either kind of login.
    const size_t supervision[] = {0, 128, 384};
    // A bare record (raw test clients) is accepted too.
    const size_t sections[] = {0, kTerminalSections, kTerminalSections + kExtendedBlock};
    // A plain login adds one of three section sizes to one of three text sizes, nine lengths in
    // all. The manager login's 256-byte frame therefore accepts 256, 397, 594, 384, 525, 722, 640,
    // 781 and 978.
    for (size_t text : supervision) {
        if (shape.trailer == LoginTrailer::Encrypted) {
            // An encrypted login takes only the supervision text, so the 501-byte encrypted
            // manager login accepts 501, 629 and 885.
            if (length == shape.frameBytes + text) return true;
            continue;
        }
        for (size_t part : sections) {
            if (length == shape.frameBytes + part + text) return true;
        }
    }
    return false;
}

const RequestShape* findRequest(Channel channel, uint8_t id) {
    // Built on the first call. A function-local static is initialised only once, even when first
    // calls run concurrently.
    static const Index index;
    // Callers must check for nullptr, which marks an id unknown on that channel.
    return index.slot[static_cast<int>(channel)][id];
}

}  // namespace counter_sim
