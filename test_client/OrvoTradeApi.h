// The probe's driver: one command per line names an operation of the
// library; the driver reads that request's fields from a small request file,
// fills the request record, calls the library and lets the callback object
// print the answers. Besides the library's operations it knows a few script
// commands (waitFor, sleep, startRecorder, stopRecorder) that make a session
// runnable unattended, and rawInsertOrder, the paced loop of orders sent by a
// raw socket client for comparison.
//
// A command line is the command's name, optionally a request file, and
// optionally "Key=Value" arguments that replace the file's values
// (reqInsertOrder LimitPrice=11 Volume=200). Request files are looked up in a
// list of directories, the first that has the file wins.
#ifndef ORVO_ORVO_TRADE_API_H
#define ORVO_ORVO_TRADE_API_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"

class OrvoTraderSpi;
class ConfigFile;
class RequestValues;
struct LoopRecording;

enum OrvoTraderApiStatus : unsigned int {
    CreateTraderApi = 1,
    RegisterSpi_ = 2,
    ReqLogin_ = 3,
    ReqLogout_ = 4,
};

// The outcome of one command line, from best to worst; a run's exit status is
// the worst outcome of its commands.
enum class CommandOutcome : int {
    Ok = 0,
    Failed = 1,    // the library refused (non-zero result) or a wait timed out
    BadInput = 2,  // unknown command, missing request or configuration file
};

struct CommandResult {
    CommandOutcome outcome = CommandOutcome::Ok;
    std::string reason;  // why, when not Ok
    int code = 0;        // the library's result, when the command called it

    static CommandResult ok() { return {}; }
    static CommandResult failed(std::string why) { return {CommandOutcome::Failed, std::move(why), 0}; }
    static CommandResult badInput(std::string why) { return {CommandOutcome::BadInput, std::move(why), 0}; }
    // A library result: 0 is success, anything else a failure naming it.
    static CommandResult of(const std::string& command, int result);
};

// A command line split into the command name, its arguments and its
// "Key=Value" assignments (in the order given).
struct CommandLine {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> assignments;
};
CommandLine parseCommandLine(const std::string& line);

class OrvoTradeApi {
public:
    // Request files are looked up in requestDirs, in order (each ends in '/').
    explicit OrvoTradeApi(std::vector<std::string> requestDirs, bool installSignals = true);
    explicit OrvoTradeApi(const std::string& requestDir = "../api_txt_config/", bool installSignals = true)
        : OrvoTradeApi(std::vector<std::string>{requestDir}, installSignals) {}
    ~OrvoTradeApi();
    OrvoTradeApi(const OrvoTradeApi&) = delete;
    OrvoTradeApi& operator=(const OrvoTradeApi&) = delete;

    CommandResult execute(const std::string& line);
    void printHelp() const;
    // Every command the driver knows, in the order of the help text.
    std::vector<std::string> commandNames() const;
    bool knows(const std::string& name) const;
    // quit and exit end the session, as the end of input does.
    static bool endsSession(const std::string& line);

    unsigned int get_api_status() const { return api_status; }
    OrvoSecuritiesTraderApi* api() const { return pUserApi; }
    OrvoTraderSpi* spi() const { return pUserSpi.get(); }
    int nextRequestId() { return static_cast<int>(m_requserID++); }
    // Where a request file is: an absolute path as it stands, else the first
    // request directory that has it; empty when none has it.
    std::string requestPath(const std::string& file) const;
    // The first request directory that exists (the response log goes there).
    std::string homeDir() const;
    // The text that reports a missing request file, naming where it looked.
    std::string missingRequestText(const std::string& file) const;
    // `path` as given when it exists (relative to the working directory), else
    // relative to `directory` when it exists there; empty when neither.
    static std::string findBeside(const std::string& path, const std::string& directory);

    // Runs before each order of a paced loop, on the calling thread (tests
    // hold the thread here); nothing by default.
    void setOrderHold(std::function<void(unsigned order)> hold) { m_orderHold = std::move(hold); }
    // Gives the order an id: a zero id becomes one above the highest in use;
    // a configured id is kept and raises the highest in use past it.
    static void assignOrderId(uint32_t& userLocalId);

    // Used by the command rows.
    void setStatus(unsigned int status) { api_status = status; }
    void setConnected(bool connected) { is_connect = connected; }
    CommandResult insertOrders(void* order, const RequestValues& values);
    CommandResult insertBatch(void* batch, const RequestValues& values);

private:
    CommandResult lifecycle(const std::string& name);
    CommandResult scriptCommand(const CommandLine& command);
    CommandResult startRecorder(const CommandLine& command);
    CommandResult stopRecorder();
    CommandResult waitFor(const CommandLine& command);
    CommandResult rawInsertOrder(const CommandLine& command);
    // The samples the next order loop of `times` orders records (and disarms
    // the recorder), none when it is not armed.
    LoopRecording takeRecording(unsigned times);
    CommandResult missingRequest(const std::string& file) const;

    std::vector<std::string> m_requestDirs;
    std::function<void(unsigned)> m_orderHold = [](unsigned) {};
    unsigned int api_status = 0;
    unsigned int m_requserID = 0;
    bool is_connect = false;
    bool m_released = false;  // release() was called; the object is kept, never used again
    OrvoSecuritiesTraderApi* pUserApi = nullptr;
    std::unique_ptr<OrvoTraderSpi> pUserSpi;

    // The latency recorder, armed by startRecorder for the next order loop.
    struct Recorder {
        bool started = false;
        bool armed = false;
        bool paired = false;
        bool quiet = false;
        int point = 0;
        int samples = 0;
        long answerWaitMs = 5000;  // how long stopRecorder waits for answers in flight
    } m_recorder;
};

#endif
