/*
 * Implements the status record's channel reset and the trade channel's error, login and re-login
 * transitions.
 */
#include "pipeline/ApiStatus.h"

void StatusBase::reset() {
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

void ApiStatus::spiRegistered() {
    ApiStatusBase constructed = CreateApi;
    apiStatusBase.compare_exchange_strong(constructed, RegisterSpi);
}

void ApiStatus::markTradeReLogin(bool autoReLogin) {
    if (autoReLogin && canReLogin != ReConnectErr) canReLogin = ReConnectTrade;
}

void ApiStatus::tradeLocalFailure(bool autoReLogin, bool tradeHeartbeatRunning) {
    markTradeReLogin(autoReLogin);
    // The re-login mark is set before this check, so a failure without a running heartbeat still
    // marks re-login but raises no error flag.
    if (!tradeHeartbeatRunning) return;
    tradeStatus.apiSocketError = true;
    tradeStatus.notify = false;
}

void ApiStatus::tradeServerFailure(bool autoReLogin) {
    if (!tradeStatus.ready) return;
    markTradeReLogin(autoReLogin);
    tradeStatus.serverSocketError = true;
    tradeStatus.notify = false;
}

void ApiStatus::tradeInitAnswered(bool success, bool autoReLogin) {
    if (!success) {
        tradeServerFailure(autoReLogin);
        return;
    }
    // A success that was not awaited leaves the channel unchanged, so a duplicate answer changes
    // nothing.
    if (tradeStatus.loginStatusBase != SendLoginIng) return;
    tradeStatus.loginStatusBase = SendLoginEnd;
    tradeStatus.ready = true;
    tradeStatus.notify = false;
}

void ApiStatus::tradeReLoginCompleted() {
    ApiReLoginStatus underWay = ReConnectTrade;
    // Only a ReConnectTrade mark is cleared; ReConnectManager and ReConnectErr stay as they are.
    if (tradeStatus.ready) canReLogin.compare_exchange_strong(underWay, NO);
}
