// The channel status record: resets and the trade channel's error and
// initialisation entries.
#include "pipeline/ApiStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The trade channel's observable state, for whole-record comparisons.
struct TradeView {
    // The first five fields copy the trade channel's StatusBase and reLogin copies the record-wide
    // canReLogin marker, so one comparison checks the channel and the re-login state together;
    // logoutStatusBase is not part of the view.
    LoginStatusBase login;
    bool ready;
    bool apiSocketError;
    bool serverSocketError;
    bool notify;
    ApiReLoginStatus reLogin;

    // Aggregate initialisation fills the fields in declaration order, so the braces must list the
    // StatusBase members in the same order as the fields above.
    static TradeView Of(const ApiStatus& status) {
        const StatusBase& trade = status.tradeStatus;
        return {trade.loginStatusBase,   trade.ready,  trade.apiSocketError,
                trade.serverSocketError, trade.notify, status.canReLogin};
    }
    // All six fields must match; EXPECT_EQ in the transition tests relies on this operator.
    bool operator==(const TradeView& other) const {
        return login == other.login && ready == other.ready && apiSocketError == other.apiSocketError &&
               serverSocketError == other.serverSocketError && notify == other.notify && reLogin == other.reLogin;
    }
};

// Lets gtest print both sides of a failed TradeView comparison; it sits in the same unnamed
// namespace as TradeView, so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const TradeView& view) {
    return out << "{login " << view.login << ", ready " << view.ready << ", apiErr " << view.apiSocketError
               << ", serverErr " << view.serverSocketError << ", notify " << view.notify << ", reLogin " << view.reLogin
               << "}";
}

// Writes each field of the view back into the record, which makes it the inverse of TradeView::Of;
// the logout state and the other two channels keep whatever the record already held.
void SetTrade(ApiStatus& status, const TradeView& view) {
    status.tradeStatus.loginStatusBase = view.login;
    status.tradeStatus.ready = view.ready;
    status.tradeStatus.apiSocketError = view.apiSocketError;
    status.tradeStatus.serverSocketError = view.serverSocketError;
    status.tradeStatus.notify = view.notify;
    status.canReLogin = view.reLogin;
}

// A default-constructed record has every channel at its initial login and logout stage with no
// readiness and no socket error, and no re-login pending.
TEST(ApiStatus, FreshRecordIsAtTheStartOfEverything) {
    ApiStatus status;
    EXPECT_EQ(status.apiStatusBase, Init);
    EXPECT_EQ(status.canReLogin, NO);
    for (const StatusBase* channel : {&status.managerStatus, &status.queryStatus, &status.tradeStatus}) {
        EXPECT_EQ(channel->loginStatusBase, LoginInit);
        EXPECT_EQ(channel->logoutStatusBase, LogoutInit);
        EXPECT_FALSE(channel->ready);
        EXPECT_FALSE(channel->apiSocketError);
        EXPECT_FALSE(channel->serverSocketError);
    }
}

// spiRegistered advances only from CreateApi: from Init it does nothing, calling it again at
// RegisterSpi is harmless, and after released() the stage stays Release.
TEST(ApiStatus, SpiRegistrationMovesOnlyAConstructedObject) {
    ApiStatus status;
    status.spiRegistered();
    EXPECT_EQ(status.apiStatusBase, Init) << "not constructed yet";
    status.apiStatusBase = CreateApi;
    status.spiRegistered();
    EXPECT_EQ(status.apiStatusBase, RegisterSpi);
    status.spiRegistered();
    EXPECT_EQ(status.apiStatusBase, RegisterSpi);
    status.released();
    status.spiRegistered();
    EXPECT_EQ(status.apiStatusBase, Release) << "a released object is not revived";
}

// Every channel is driven to a late, failed state first, so that after ResetAllStatus the test can
// tell cleared fields from kept ones: the login and logout stages, ready and both error flags
// return to their start, while notify, the API life stage and the pending re-login marker survive.
TEST(ApiStatus, ResetAllAfterAnErrorKeepsNotifyLifeStageAndPendingReLogin) {
    ApiStatus status;
    status.apiStatusBase = RegisterSpi;
    status.canReLogin = ReConnectTrade;
    for (StatusBase* channel : {&status.managerStatus, &status.queryStatus, &status.tradeStatus}) {
        channel->loginStatusBase = LoginEnd;
        channel->logoutStatusBase = SendLogoutIng;
        channel->ready = true;
        channel->apiSocketError = true;
        channel->serverSocketError = true;
        channel->notify = true;
    }
    status.ResetAllStatus();
    EXPECT_EQ(status.apiStatusBase, RegisterSpi);
    EXPECT_EQ(status.canReLogin, ReConnectTrade);
    for (const StatusBase* channel : {&status.managerStatus, &status.queryStatus, &status.tradeStatus}) {
        EXPECT_EQ(channel->loginStatusBase, LoginInit);
        EXPECT_EQ(channel->logoutStatusBase, LogoutInit);
        EXPECT_FALSE(channel->ready);
        EXPECT_FALSE(channel->apiSocketError);
        EXPECT_FALSE(channel->serverSocketError);
        EXPECT_TRUE(channel->notify);
    }
}

// The resets are checked in sequence against a channel not yet reset: after the trade reset the
// query channel is still ready, and after the query reset the manager channel is still ready.
TEST(ApiStatus, EachChannelResetTouchesOnlyItsChannel) {
    ApiStatus status;
    status.managerStatus.ready = true;
    status.queryStatus.ready = true;
    status.tradeStatus.ready = true;
    status.ResetTradeStatus();
    EXPECT_FALSE(status.tradeStatus.ready);
    EXPECT_TRUE(status.queryStatus.ready);
    status.ResetQueryStatus();
    EXPECT_FALSE(status.queryStatus.ready);
    EXPECT_TRUE(status.managerStatus.ready);
    status.ResetManagerQueryStatus();
    EXPECT_FALSE(status.managerStatus.ready);
}

// One row: the state before, the event, and the state after.
enum class TradeEvent { LocalFailure, LocalFailureNoHeartbeat, ServerFailure, InitOk, InitFailed };

// One row of the trade transition table: the channel state before, the event applied with the
// autoReLogin flag, and the whole view expected after it.
struct TradeCase {
    std::string name;
    TradeView before;
    TradeEvent event;
    bool autoReLogin;
    TradeView after;
};

// Test listings and failures name the case instead of dumping its bytes.
void PrintTo(const TradeCase& c, std::ostream* os) {
    *os << c.name;
}

// Maps each event to one ApiStatus entry. The second tradeLocalFailure argument is true for
// LocalFailure and false for LocalFailureNoHeartbeat; the table expects the false form to set only
// the re-login marker, leaving apiSocketError and notify alone.
void Apply(ApiStatus& status, TradeEvent event, bool autoReLogin) {
    switch (event) {
        case TradeEvent::LocalFailure:
            status.tradeLocalFailure(autoReLogin, true);
            break;
        case TradeEvent::LocalFailureNoHeartbeat:
            status.tradeLocalFailure(autoReLogin, false);
            break;
        case TradeEvent::ServerFailure:
            status.tradeServerFailure(autoReLogin);
            break;
        case TradeEvent::InitOk:
            status.tradeInitAnswered(true, autoReLogin);
            break;
        case TradeEvent::InitFailed:
            status.tradeInitAnswered(false, autoReLogin);
            break;
    }
}

// Plain parameterised suite; each instance receives one TradeCase through GetParam.
class TradeTransitions : public ::testing::TestWithParam<TradeCase> {};

// Each row starts from a fresh record, so only the fields the row sets differ from the defaults
// before the event is applied.
TEST_P(TradeTransitions, MoveTheTradeChannelAsSpecified) {
    const TradeCase& row = GetParam();
    ApiStatus status;
    SetTrade(status, row.before);
    Apply(status, row.event, row.autoReLogin);
    EXPECT_EQ(TradeView::Of(status), row.after);
}

// Columns: login, ready, apiSocketError, serverSocketError, notify, canReLogin.
const TradeCase kTradeCases[] = {
    {"LocalFailureRaisesErrorAndMarksReLogin",
     {LoginEnd, true, false, false, true, NO},
     TradeEvent::LocalFailure,
     true,
     {LoginEnd, true, true, false, false, ReConnectTrade}},
    {"LocalFailureWithoutAutoReLoginOnlyRaisesError",
     {LoginEnd, true, false, false, true, NO},
     TradeEvent::LocalFailure,
     false,
     {LoginEnd, true, true, false, false, NO}},
    {"LocalFailureWithoutHeartbeatChangesOnlyTheMarker",
     {LoginEnd, true, false, false, true, NO},
     TradeEvent::LocalFailureNoHeartbeat,
     true,
     {LoginEnd, true, false, false, true, ReConnectTrade}},
    {"LocalFailureKeepsAFinalReLoginError",
     {LoginEnd, true, false, false, true, ReConnectErr},
     TradeEvent::LocalFailure,
     true,
     {LoginEnd, true, true, false, false, ReConnectErr}},
    {"ServerFailureWhileReadyRaisesServerError",
     {LoginEnd, true, false, false, true, NO},
     TradeEvent::ServerFailure,
     true,
     {LoginEnd, true, false, true, false, ReConnectTrade}},
    {"ServerFailureBeforeReadyChangesNothing",
     {SendLoginIng, false, false, false, true, NO},
     TradeEvent::ServerFailure,
     true,
     {SendLoginIng, false, false, false, true, NO}},
    {"ServerFailureKeepsAFinalReLoginError",
     {LoginEnd, true, false, false, true, ReConnectErr},
     TradeEvent::ServerFailure,
     true,
     {LoginEnd, true, false, true, false, ReConnectErr}},
    {"InitAnswerCompletesAnAwaitedLogin",
     {SendLoginIng, false, false, false, true, NO},
     TradeEvent::InitOk,
     true,
     {SendLoginEnd, true, false, false, false, NO}},
    {"InitAnswerWhenNotAwaitedChangesNothing",
     {ConnectSocketEnd, false, false, false, true, NO},
     TradeEvent::InitOk,
     true,
     {ConnectSocketEnd, false, false, false, true, NO}},
    {"InitRefusedBeforeReadyChangesNothing",
     {SendLoginIng, false, false, false, true, NO},
     TradeEvent::InitFailed,
     true,
     {SendLoginIng, false, false, false, true, NO}},
    {"InitRefusedWhileReadyIsAServerFailure",
     {LoginEnd, true, false, false, true, NO},
     TradeEvent::InitFailed,
     true,
     {LoginEnd, true, false, true, false, ReConnectTrade}},
};

// The name generator uses each row's name as the test name, so every name must be unique and
// consist only of letters, digits and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(ApiStatus, TradeTransitions, ::testing::ValuesIn(kTradeCases),
                         [](const auto& info) { return info.param.name; });

// reLoginAnswersDelivered decides whether a login answer reaches the application: with no re-login
// pending (NO) it is always delivered; during ReConnectTrade or ReConnectManager it is delivered
// only when autoReLogin and the switch are both set. For example, ReConnectTrade with auto false
// and switch true gives false, and ReConnectErr with both set gives true.
TEST(ApiStatus, ReLoginAnswersReachTheApplicationOnlyOutsideReLoginOrWithTheSwitch) {
    struct Row {
        ApiReLoginStatus marker;
        bool autoReLogin;
        bool rspSwitch;
        bool delivered;
    };
    const Row rows[] = {
        {NO, false, false, true},
        {NO, true, false, true},
        {ReConnectTrade, true, false, false},
        {ReConnectTrade, false, true, false},
        {ReConnectTrade, true, true, true},
        {ReConnectManager, true, false, false},
        {ReConnectErr, true, true, true},
    };
    // Each row gets a fresh record, so one row's marker cannot carry over into the next.
    for (const Row& row : rows) {
        ApiStatus status;
        status.canReLogin = row.marker;
        // The message identifies which row failed, since the rows have no names.
        EXPECT_EQ(status.reLoginAnswersDelivered(row.autoReLogin, row.rspSwitch), row.delivered)
            << "marker " << row.marker << " auto " << row.autoReLogin << " switch " << row.rspSwitch;
    }
}

}  // namespace
