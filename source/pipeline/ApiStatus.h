// The channel status record shared by every thread of one API object.
//
// For each of the three counter channels (manager, query, trade) it tells how
// far login and logout have progressed, whether the channel may carry
// requests and whether a socket error waits to be handled; it also holds the
// API object's life stage and the automatic re-login marker. Every field is a
// sequentially consistent atomic read and written without locks. A transition
// guarded by a previous value is a load followed by a store, not a
// compare-and-swap: each transition has one writer.
#ifndef ORVO_API_STATUS_H
#define ORVO_API_STATUS_H

#include <atomic>
#include <cstdint>

enum LoginStatusBase : int32_t {
    LoginInit = 0,         // nothing started
    LoginStart = 1,        // login requested; the channel may be connected
    ConnectSocketIng = 2,  // TCP connect under way
    ConnectSocketEnd = 3,  // connected; login request not yet sent (or its sending failed)
    SendLoginIng = 4,      // login (or trade initialisation) request sent, answer awaited
    SendLoginEnd = 5,      // positive answer received
    LoginEnd = 6,          // channel logged in
};

enum LogoutStatusBase : int32_t {
    LogoutInit = 0,     // no logout in progress
    LogoutStart = 1,    // logout requested by the application
    SendLogoutIng = 2,  // logout request being sent by the channel's thread
    SendLogoutEnd = 3,  // logout answer received
    LogoutEnd = 4,      // channel logged out
};

enum ApiStatusBase : int32_t {
    Init = 0,         // object under construction
    CreateApi = 1,    // constructed
    RegisterSpi = 2,  // a callback object is registered; login is allowed only now
    Release = 3,      // released; no further work
};

enum ApiReLoginStatus : int32_t {
    NO = 0,                // no automatic re-login in progress
    ReConnectManager = 1,  // the manager connection is being re-established
    ReConnectTrade = 2,    // the query or trade connection is being re-established
    ReConnectErr = 3,      // re-login failed for good; automatic re-login stops
};

static_assert(sizeof(LoginStatusBase) == 4 && sizeof(LogoutStatusBase) == 4 && sizeof(ApiStatusBase) == 4 &&
                  sizeof(ApiReLoginStatus) == 4,
              "status enumerations are stored as 4-byte integers");

// One channel's status.
struct StatusBase {
    std::atomic<LoginStatusBase> loginStatusBase{LoginInit};
    std::atomic<bool> ready{false};  // logged in and may carry requests
    std::atomic<LogoutStatusBase> logoutStatusBase{LogoutInit};
    std::atomic<bool> apiSocketError{false};     // local failure found, not yet handled
    std::atomic<bool> serverSocketError{false};  // counter closed or refused, not yet handled
    // False from the moment an error flag is raised until the channel's stop
    // routine has stopped the heartbeat and closed the socket, which sets it
    // true so that the disconnection is reported once. Atomic because the
    // thread raising the error and the stop routine are different threads.
    std::atomic<bool> notify{false};

    // ready, both error flags, login and logout progress back to their start;
    // notify is left alone.
    void reset();
};

struct ApiStatus {
    std::atomic<ApiStatusBase> apiStatusBase{Init};
    StatusBase managerStatus;
    StatusBase queryStatus;
    StatusBase tradeStatus;
    std::atomic<ApiReLoginStatus> canReLogin{NO};

    void ResetTradeStatus() { tradeStatus.reset(); }
    void ResetQueryStatus() { queryStatus.reset(); }
    void ResetManagerQueryStatus() { managerStatus.reset(); }
    // All three channels; apiStatusBase and canReLogin are left alone, so a
    // pending re-login survives a reset.
    void ResetAllStatus();

    // Life stage moves. registerSpi: only a constructed object moves to
    // RegisterSpi (a second call changes nothing, a released object stays
    // released). release: the object is Release from now on.
    void spiRegistered();
    void released() { apiStatusBase = Release; }

    // Whether answers to login-type requests reach the application: always
    // outside an automatic re-login, during one only when both automatic
    // re-login and its answer switch are configured.
    bool reLoginAnswersDelivered(bool autoReLogin, bool autoReLoginRspSwitch) const {
        return canReLogin == NO || (autoReLogin && autoReLoginRspSwitch);
    }

    // Marks a lost query or trade connection for automatic re-login, unless
    // re-login has failed for good.
    void markTradeReLogin(bool autoReLogin);

    // The trade channel's two error entries, reached from the pipeline stages
    // through the API object's callbacks.
    //
    // Local failure: the sender stage found the socket closed or a send came
    // back short. The error flag is raised only while the trade socket exists
    // and its heartbeat runs (otherwise nobody is there to handle it).
    void tradeLocalFailure(bool autoReLogin, bool tradeHeartbeatRunning);
    // Counter-side failure: the counter closed the connection, a read failed
    // or the trade initialisation was refused. Ignored until the channel has
    // been ready.
    void tradeServerFailure(bool autoReLogin);
    // Outcome of the trade initialisation answer delivered by the callback
    // stage: success completes the channel's login when it was awaited,
    // failure is a counter-side failure.
    void tradeInitAnswered(bool success, bool autoReLogin);
    // A trade re-login is complete once the channel is ready again: its mark
    // is cleared. Called before the application hears of the answer, so that
    // a loss seen while its callback runs marks a new re-login that stays.
    void tradeReLoginCompleted();
};

#endif  // ORVO_API_STATUS_H
