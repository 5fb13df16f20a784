#include "ApiStatus.h"

void StatusBase::Reset() {
    ready = false;
    apiSocketError = false;
    serverSocketError = false;
    loginStatusBase = LoginInit;
    logoutStatusBase = LogoutInit;
}

void ApiStatus::ResetAllStatus() {
    ResetTradeStatus();
    ResetQueryStatus();
    ResetManagerQueryStatus();
}

void ApiStatus::SpiRegistered() {
    ApiStatusBase constructed = CreateApi;
    apiStatusBase.compare_exchange_strong(constructed, RegisterSpi);
}

void ApiStatus::MarkTradeReLogin(bool autoReLogin) {
    if (autoReLogin && canReLogin != ReConnectErr) canReLogin = ReConnectTrade;
}

void ApiStatus::TradeLocalFailure(bool autoReLogin, bool tradeHeartbeatRunning) {
    MarkTradeReLogin(autoReLogin);
    if (!tradeHeartbeatRunning) return;
    tradeStatus.apiSocketError = true;
    tradeStatus.notify = false;
}

void ApiStatus::TradeServerFailure(bool autoReLogin) {
    if (!tradeStatus.ready) return;
    MarkTradeReLogin(autoReLogin);
    tradeStatus.serverSocketError = true;
    tradeStatus.notify = false;
}

void ApiStatus::TradeInitAnswered(bool success, bool autoReLogin) {
    if (!success) {
        TradeServerFailure(autoReLogin);
        return;
    }
    if (tradeStatus.loginStatusBase != SendLoginIng) return;
    tradeStatus.loginStatusBase = SendLoginEnd;
    tradeStatus.ready = true;
    tradeStatus.notify = false;
}
