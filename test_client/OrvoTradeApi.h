// The probe's driver: one command per line names an operation of the
// library; the driver reads that request's fields from a small request file,
// fills the request record, calls the library and lets the callback object
// print the answers. Besides the library's operations it knows a few script
// commands (waitFor, sleep, startRecorder, stopRecorder) that make a session
// runnable unattended.
#ifndef ORVO_ORVO_TRADE_API_H
#define ORVO_ORVO_TRADE_API_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvoSecuritiesTraderApi.h"

class OrvoTraderSpi;
class ConfigFile;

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

// A command line split into the command name and its arguments.
struct CommandLine {
    std::string name;
    std::vector<std::string> arguments;
};
CommandLine parseCommandLine(const std::string& line);

class OrvoTradeApi {
public:
    // requestDir holds the request files ("../api_txt_config/" by default).
    explicit OrvoTradeApi(std::string requestDir = "../api_txt_config/", bool installSignals = true);
    ~OrvoTradeApi();
    OrvoTradeApi(const OrvoTradeApi&) = delete;
    OrvoTradeApi& operator=(const OrvoTradeApi&) = delete;

    CommandResult execute(const std::string& line);
    void printHelp() const;
    // Every command the driver knows, in the order of the help text.
    std::vector<std::string> commandNames() const;
    bool knows(const std::string& name) const;

    unsigned int get_api_status() const { return api_status; }
    OrvoSecuritiesTraderApi* api() const { return pUserApi; }
    OrvoTraderSpi* spi() const { return pUserSpi.get(); }
    int nextRequestId() { return static_cast<int>(m_requserID++); }
    // A request file named on the command line is looked up in the request
    // directory unless it is an absolute path.
    std::string requestPath(const std::string& file) const {
        return !file.empty() && file[0] == '/' ? file : m_requestDir + file;
    }

    // Spins on the monotonic clock for ns nanoseconds without sleeping or
    // yielding; returns at once for 0.
    static void busyWait(uint64_t ns);
    // Gives the order an id: a zero id becomes one above the highest in use;
    // a configured id is kept and raises the highest in use past it.
    static void assignOrderId(uint32_t& userLocalId);

    // Used by the command rows.
    void setStatus(unsigned int status) { api_status = status; }
    void setConnected(bool connected) { is_connect = connected; }
    CommandResult insertOrders(void* order, const ConfigFile& file);
    CommandResult insertBatch(void* batch, const ConfigFile& file);

private:
    CommandResult lifecycle(const std::string& name);
    CommandResult scriptCommand(const CommandLine& command);
    CommandResult startRecorder(const CommandLine& command);
    CommandResult stopRecorder();
    CommandResult waitFor(const CommandLine& command);

    std::string m_requestDir;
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
    } m_recorder;
};

#endif
