// The order of the virtual members of the two public classes is the binary
// contract with applications: an application compiled against the header calls
// by slot. These tables list the members in contract order and check the slot
// each one occupies, so an inserted, removed or moved member fails here.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoSecuritiesTraderApi.h"

namespace {

// A member's name, used in failure messages, and the vtable slot it was found in.
struct Slot {
    const char* name;
    std::ptrdiff_t index;
};

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its slot in the virtual table.
template <typename MemberPointer>
std::ptrdiff_t SlotIndex(MemberPointer member) {
    // Mirrors the two-word Itanium layout of a member function pointer: the function word, and the
    // adjustment applied to `this`.
    struct Representation {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    } raw;
    // Fails the build if the member pointer is not two pointer-sized words, which this layout
    // needs.
    static_assert(sizeof(member) == sizeof(raw), "unexpected member pointer size");
    // A member function pointer cannot be cast to integers, so its bytes are copied out instead.
    std::memcpy(&raw, &member, sizeof(raw));
    // For a virtual member the function word is odd. With 8-byte pointers it leaves remainder 1
    // when divided by 8.
    EXPECT_EQ(raw.ptr % static_cast<std::ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
    // Converts the byte offset to a slot index. For example, a function word of 17 gives (17 - 1)
    // / 8 = 2, the third slot.
    return (raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Stringizes the member name and pairs it with its slot. For example,
// SLOT(OrvoSecuritiesTraderApi, join) gives {"join", SlotIndex(&OrvoSecuritiesTraderApi::join)}.
// An overloaded member would make the address ambiguous and stop the build.
#define SLOT(Class, member)                \
    Slot {                                 \
#member, SlotIndex(&Class::member) \
    }

// The virtual destructor takes two slots (complete and deleting destructor).
constexpr std::ptrdiff_t kDestructorSlots = 2;

// Entry i of the table must sit at slot first + i. A failure names the member and the position the
// contract expects. For example, with first set to 2, the Spi's onFrontManagerQueryConnect must be
// at slot 2.
void ExpectConsecutiveSlots(const std::vector<Slot>& slots, std::ptrdiff_t first) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].index, first + static_cast<std::ptrdiff_t>(i))
            << slots[i].name << " is not at position " << i << " of the contract";
    }
}

}  // namespace

// The API's operations must fill slots 0 to 61 in the table's order. ApiDestructorIsLast then
// checks that the destructor follows them.
TEST(PublicInterfaceOrder, ApiOperationsComeFirstInContractOrder) {
    const std::vector<Slot> slots = {SLOT(OrvoSecuritiesTraderApi, join),
                                     SLOT(OrvoSecuritiesTraderApi, release),
                                     SLOT(OrvoSecuritiesTraderApi, checkPassword),
                                     SLOT(OrvoSecuritiesTraderApi, registerSpi),
                                     SLOT(OrvoSecuritiesTraderApi, commonFunc),
                                     SLOT(OrvoSecuritiesTraderApi, reqLogin),
                                     SLOT(OrvoSecuritiesTraderApi, getTradeUrl),
                                     SLOT(OrvoSecuritiesTraderApi, reqInitTrader),
                                     SLOT(OrvoSecuritiesTraderApi, reqLoginEx),
                                     SLOT(OrvoSecuritiesTraderApi, reqUpdatePwd),
                                     SLOT(OrvoSecuritiesTraderApi, reqLogout),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertBatchOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqCancelOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryTrade),
                                     SLOT(OrvoSecuritiesTraderApi, reqBTFundTransfer),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryBTFundTransferRecord),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryRate),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryCentralTradingFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqInFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqOutFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryInOutFundRecord),
                                     SLOT(OrvoSecuritiesTraderApi, reqInPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqOutPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryInOutPositionRecord),
                                     SLOT(OrvoSecuritiesTraderApi, reqInOutPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryInOutPositionDetails),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryGateWaysRecord),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryBtFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqQrySecurities),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryETFCreationRedemptionComponentSecurities),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryETFCreationRedemptionSecurities),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryRightsAndInterests),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryInvestorInfo),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryPrcProgramInfo),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryExChangeGateWay),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryQFIIOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryQFIITrade),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryQFIIPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqTenderOfferOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqWarrantExerciseOrder),
                                     SLOT(OrvoSecuritiesTraderApi, getRebuildFlag),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertCombOrder),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertExercise),
                                     SLOT(OrvoSecuritiesTraderApi, reqCancelExercise),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertExerciseComb),
                                     SLOT(OrvoSecuritiesTraderApi, reqCancelExerciseComb),
                                     SLOT(OrvoSecuritiesTraderApi, reqOTU),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOptionPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOptionFund),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOptionSecurities),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOptionRate),
                                     SLOT(OrvoSecuritiesTraderApi, reqQryOptionCombPosition),
                                     SLOT(OrvoSecuritiesTraderApi, reqOTT),
                                     SLOT(OrvoSecuritiesTraderApi, reqCancelOTT),
                                     SLOT(OrvoSecuritiesTraderApi, reqInsertOQO),
                                     SLOT(OrvoSecuritiesTraderApi, reqCancelOQO),
                                     SLOT(OrvoSecuritiesTraderApi, reqOMR),
                                     SLOT(OrvoSecuritiesTraderApi, getSupervisionServerInfo)};
    // Guards the table itself. An entry added or dropped here without updating the count stops the
    // test before the slot comparison runs.
    ASSERT_EQ(slots.size(), 62u);
    // Slot 0, because nothing may precede the first operation.
    ExpectConsecutiveSlots(slots, 0);
}

// The Spi's two destructor slots come first, so the callbacks must fill slots 2 to 91.
TEST(PublicInterfaceOrder, SpiDestructorComesFirstThenCallbacksInContractOrder) {
    const std::vector<Slot> slots = {SLOT(OrvoSecuritiesTraderSpi, onFrontManagerQueryConnect),
                                     SLOT(OrvoSecuritiesTraderSpi, onFrontQueryConnect),
                                     SLOT(OrvoSecuritiesTraderSpi, onFrontTradeConnect),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspLoginManager),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspLogin),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInitTrader),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspUpdatePwd),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspLogoutManager),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspLogout),
                                     SLOT(OrvoSecuritiesTraderSpi, onFrontManagerQueryDisconnected),
                                     SLOT(OrvoSecuritiesTraderSpi, onFrontQueryDisconnected),
                                     SLOT(OrvoSecuritiesTraderSpi, onFrontTradeDisconnected),
                                     SLOT(OrvoSecuritiesTraderSpi, onApiMsg),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInsertOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnInsertOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCancelOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnCancelOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnTrade),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryTrade),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspBTFundTransfer),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnBTFundTransfer),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryBTFundTransferRecord),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryRate),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryCentralTradingFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspOutFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryInOutFundRecord),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspOutPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryInOutPositionRecord),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInOutPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryInOutPositionDetails),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryGateWaysRecord),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryBtFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQrySecurities),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryETFCreationRedemptionComponentSecurities),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryETFCreationRedemptionSecurities),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryRightsAndInterests),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryInvestorInfo),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryPrcProgramInfo),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryExChangeGateWay),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnInOutPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnExChangeGateWay),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryQFIIOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryQFIITrade),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryQFIIPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspTenderOfferOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspWarrantExerciseOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspRebuildFinish),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInsertCombOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnInsertCombOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnCombOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnCombTrade),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInsertExercise),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnInsertExercise),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCancelExercise),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnCancelExercise),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnExerciseOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInsertExerciseComb),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnInsertExerciseComb),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCancelExerciseComb),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnCancelExerciseComb),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnExerciseCombOrder),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspOTU),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnOTU),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnOTU),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOptionPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOptionFund),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOptionSecurities),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOptionRate),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOptionCombPosition),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnCapitalTransferDetails),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspQryOrderFlow),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspOTT),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnOTT),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnOTT),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCancelOTT),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnCancelOTT),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspInsertOQO),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnInsertOQO),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnInsertOQO),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCancelOQO),
                                     SLOT(OrvoSecuritiesTraderSpi, onErrRtnCancelOQO),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspOMR),
                                     SLOT(OrvoSecuritiesTraderSpi, onRtnOMR),
                                     SLOT(OrvoSecuritiesTraderSpi, onRspCommonFunc)};
    // Guards the Spi table's length, just as the API's table is guarded.
    ASSERT_EQ(slots.size(), 90u);
    // The callbacks start right after the two destructor slots.
    ExpectConsecutiveSlots(slots, kDestructorSlots);
}

// The API's destructor is its last virtual member: a subclass that adds one
// virtual function gets it right after the two destructor slots.
TEST(PublicInterfaceOrder, ApiDestructorIsLast) {
    // A new virtual in a subclass is placed after all of the base's slots. Probe lands at 64 only
    // if the base has exactly 64 slots. With slots 0 to 61 already shown to be the operations, the
    // remaining two are the destructor's.
    struct Extended : OrvoSecuritiesTraderApi {
        virtual int probe() { return 0; }
    };
    EXPECT_EQ(SlotIndex(&Extended::probe), 62 + kDestructorSlots);
}

TEST(PublicInterfaceOrder, SpiHasNoFurtherVirtualMembers) {
    // Probe must land at slot 92, right after the two destructor slots and the 90 callbacks. Any
    // further virtual member in the Spi would push it later.
    struct Extended : OrvoSecuritiesTraderSpi {
        virtual int probe() { return 0; }
    };
    EXPECT_EQ(SlotIndex(&Extended::probe), kDestructorSlots + 90);
}
