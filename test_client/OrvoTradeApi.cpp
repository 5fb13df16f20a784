/*
 * Runs an interactive or scripted test session against the trading API library, one line per call
 * to execute. Each line is parsed into a name, positional arguments and Key=Value assignments.
 * Four lifecycle commands manage the API and callback objects, script commands wait, sleep, record
 * latency or run a raw-socket order loop, and every other name is looked up in the probe command
 * table: its request file is read, the line's values are put over it, the result is filled into a
 * binary record and the row's run function is called. The API object, its released flag, the
 * callback object, the recorder state and the shared order id counter are kept across lines.
 * createTraderApi must come before table commands, and registerSpi before waitFor. startRecorder
 * arms only the next order loop, and stopRecorder writes its files.
 */
#include "OrvoTradeApi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include "OrvoTrader.h"
#include "command_table.h"
#include "config_file_process.h"
#include "console_line.h"
#include "crash_report.h"
#include "order_schedule.h"
#include "probe_records.h"
#include "protocol/record_table.h"
#include "raw_order_loop.h"
#include "request_values.h"
#include "statistic_delay.h"

namespace {

const char* const kPrompt = "autotest# ";

// Commands handled by the driver itself, before any table lookup.
const char* const kLifecycleCommands[] = {"getversion", "createTraderApi", "registerSpi", "release"};

// Script commands, listed after the library's operations in the help text.
const char* const kScriptHelp[] = {
    "waitFor CALLBACK [COUNT] [TIMEOUT_MS]   wait for COUNT more calls of CALLBACK (default 1, 5000 ms)",
    "sleep MS                                pause the script",
    "startRecorder [FILE]                    record the latency of the next order loop",
    "stopRecorder                            write the latency files and run their analysis",
    "rawInsertOrder [FILE] [Key=Value...]    the reqInsertOrder loop sent by a raw socket client (rawClient.txt)",
    "quit, exit                              end the session, as the end of input does",
    "COMMAND [FILE] [Key=Value...]           FILE instead of the command's request file; Key=Value over its values",
};

// Dispatched before any table lookup and without needing an API object. printHelp leaves them out
// of the name list because kScriptHelp describes them.
const char* const kScriptCommands[] = {"waitFor", "sleep", "startRecorder", "stopRecorder", "rawInsertOrder"};

bool isLifecycle(const std::string& name) {
    return std::find(std::begin(kLifecycleCommands), std::end(kLifecycleCommands), name) !=
           std::end(kLifecycleCommands);
}

bool isScript(const std::string& name) {
    return std::find(std::begin(kScriptCommands), std::end(kScriptCommands), name) != std::end(kScriptCommands);
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

// The trailing slash is kept so a relative name can simply be appended: "cfg/orders.txt" gives
// "cfg/", and a bare "orders.txt" gives "./".
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The analysis command of the recorder with each relative path that does not
// exist from the working directory, but does beside the recorder's request
// file, made to name that one ("python3 ../tools/latency_report.py" works
// from any working directory).
std::string resolveCommandPaths(const std::string& command, const std::string& directory) {
    // Only words containing '/' are looked up. The command is re-split on whitespace and joined
    // with single spaces, so quoting and repeated spaces in AnalysisCommand are not kept.
    std::istringstream words(command);
    std::string word;
    std::string resolved;
    while (words >> word) {
        if (word.find('/') != std::string::npos) {
            const std::string found = OrvoTradeApi::findBeside(word, directory);
            if (!found.empty()) word = found;
        }
        resolved += (resolved.empty() ? "" : " ") + word;
    }
    return resolved;
}

// Puts the line's Key=Value over the request file's values; a key the row
// does not read is refused, naming it and the keys the row reads.
CommandResult assignValues(const CommandLine& command, const ProbeCommand& row, RequestValues& values) {
    // The first unknown key stops the command; assignments before it have already been written
    // into values.
    const std::vector<RequestKey> keys = parseRequestKeys(row.keys);
    for (const auto& [key, value] : command.assignments) {
        if (findRequestKey(keys, key) == nullptr) {
            printLine(command.name + " has no field " + key + "; its fields: " + row.keys);
            return CommandResult::badInput(command.name + " has no field " + key);
        }
        values.set(key, value);
    }
    return CommandResult::ok();
}

}  // namespace

// Only a non-zero result marks failure, with a reason such as "reqInsertOrder returned -3"; zero
// leaves the result as default-constructed.
CommandResult CommandResult::of(const std::string& command, int result) {
    CommandResult outcome;
    outcome.code = result;
    if (result != 0) {
        outcome.outcome = CommandOutcome::Failed;
        outcome.reason = command + " returned " + std::to_string(result);
    }
    return outcome;
}

// A word counts as an assignment only if it has '=' after its first character, and it is split at
// the first '='. "reqInsertOrder my.txt Price=10 A=b=c =x" gives arguments {"my.txt", "=x"} and
// assignments Price="10", A="b=c".
CommandLine parseCommandLine(const std::string& line) {
    CommandLine command;
    std::istringstream in(line);
    in >> command.name;
    std::string argument;
    while (in >> argument) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos || equals == 0)
            command.arguments.push_back(argument);
        else
            command.assignments.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    return command;
}

OrvoTradeApi::OrvoTradeApi(std::vector<std::string> requestDirs, bool installSignals)
    : m_requestDirs(std::move(requestDirs)) {
    // Each directory gets a trailing '/' so requestPath and homeDir can concatenate directory and
    // file name.
    for (std::string& dir : m_requestDirs)
        if (!dir.empty() && dir.back() != '/') dir += '/';
    if (installSignals) installCrashReport();
    printHelp();
}

OrvoTradeApi::~OrvoTradeApi() {
    // A session that ends with the recorder on (a wait timed out, the input
    // ended) still leaves its files: every order sent is accounted for.
    if (m_recorder.started) stopRecorder();
    // The library's threads may call the callback object until release()
    // returns (heartbeats, disconnections after a logout): release before the
    // callback object goes, whatever the session's state.
    if (pUserApi && !m_released) pUserApi->release();
    delete pUserApi;
    pUserApi = nullptr;
}

void OrvoTradeApi::printHelp() const {
    std::ostringstream help;
    help << kPrompt << "=====help=====\n";
    for (const std::string& name : commandNames())
        if (!isScript(name)) help << kPrompt << name << '\n';
    for (const char* line : kScriptHelp) help << kPrompt << line << '\n';
    printText(help.str());
}

// The fixed names come first, including getErrMsg, which is why it is skipped in the sorted table
// part. The script commands come last.
std::vector<std::string> OrvoTradeApi::commandNames() const {
    std::vector<std::string> names = {"getversion", "createTraderApi", "getErrMsg", "registerSpi", "release"};
    std::vector<std::string> table;
    for (const ProbeCommand& command : probeCommands())
        if (std::strcmp(command.name, "getErrMsg") != 0) table.emplace_back(command.name);
    std::sort(table.begin(), table.end());
    names.insert(names.end(), table.begin(), table.end());
    names.insert(names.end(), std::begin(kScriptCommands), std::end(kScriptCommands));
    return names;
}

bool OrvoTradeApi::knows(const std::string& name) const {
    // Also accepts help, quit and exit, which execute itself does not run; quit and exit are left
    // to the caller through endsSession.
    return isLifecycle(name) || isScript(name) || findProbeCommand(name) != nullptr || name == "help" ||
           endsSession(name);
}

bool OrvoTradeApi::endsSession(const std::string& line) {
    const std::string name = parseCommandLine(line).name;
    return name == "quit" || name == "exit";
}

// An absolute name is used only if readable. A relative one is tried in each request directory in
// order and the first readable match wins. An empty result means not found, and callers report it
// with missingRequest.
std::string OrvoTradeApi::requestPath(const std::string& file) const {
    if (!file.empty() && file[0] == '/') return readable(file) ? file : std::string();
    for (const std::string& dir : m_requestDirs)
        if (readable(dir + file)) return dir + file;
    return std::string();
}

// Callback logs go into the first request directory that exists. If none exists, the first
// configured one is used anyway, or "./" when none is configured.
std::string OrvoTradeApi::homeDir() const {
    for (const std::string& dir : m_requestDirs)
        if (isDirectory(dir)) return dir;
    return m_requestDirs.empty() ? std::string("./") : m_requestDirs.front();
}

std::string OrvoTradeApi::missingRequestText(const std::string& file) const {
    const bool absolute = !file.empty() && file[0] == '/';
    std::string text =
        ConfigFile::missingFileMessage(absolute || m_requestDirs.empty() ? file : m_requestDirs.front() + file);
    if (absolute) return text;
    text += "\n" + file + " is in none of the request directories:";
    for (const std::string& dir : m_requestDirs) text += " " + dir + (isDirectory(dir) ? "" : " (no such directory)");
    return text + "\n(trade_probe --config-dir DIR names another)";
}

CommandResult OrvoTradeApi::missingRequest(const std::string& file) const {
    printLine(missingRequestText(file));
    return CommandResult::badInput("request file missing: " + file);
}

// The name is tried first as given, relative to the working directory. An absolute path that is
// not readable has no alternative to try.
std::string OrvoTradeApi::findBeside(const std::string& path, const std::string& directory) {
    if (readable(path)) return path;
    if (path.empty() || path[0] == '/') return std::string();
    const std::string beside = directory + path;
    return readable(beside) ? beside : std::string();
}

void OrvoTradeApi::assignOrderId(uint32_t& userLocalId) {
    // Zero means draw the next id. A given id only raises the counter: with the counter at 5, id 7
    // sets it to 8, so the next drawn id is 9; id 3 leaves it at 5.
    if (userLocalId == 0) {
        userLocalId = ++g_maxOrderID;
        return;
    }
    if (userLocalId >= g_maxOrderID.load()) g_maxOrderID.store(userLocalId + 1);
}

// Checks run in order: blank lines and help, script commands, unknown names (which reprint the
// help), the need for a live API object (except for createTraderApi), lifecycle commands, and
// finally table commands.
CommandResult OrvoTradeApi::execute(const std::string& line) {
    const CommandLine command = parseCommandLine(line);
    if (command.name.empty()) return CommandResult::ok();
    if (command.name == "help") {
        printHelp();
        return CommandResult::ok();
    }
    if (isScript(command.name)) return scriptCommand(command);
    const ProbeCommand* row = findProbeCommand(command.name);
    if (!isLifecycle(command.name) && row == nullptr) {
        printLine(std::string(kPrompt) + "function not found!");
        printHelp();
        return CommandResult::badInput("unknown command " + command.name);
    }
    if (command.name != "createTraderApi" && (pUserApi == nullptr || m_released)) {
        printLine("Please do createTraderApi at first.");
        return CommandResult::failed("no API object yet: createTraderApi first");
    }
    printLine(std::string(kPrompt) + "[" + command.name + "]");
    if (isLifecycle(command.name)) return lifecycle(command.name);

    // Read the request file (the command's own, or the one named on the line),
    // then the line's Key=Value over its values.
    const std::string file = command.arguments.empty() ? row->file : command.arguments[0];
    const std::string path = requestPath(file);
    ConfigFile requestFile;
    if (path.empty() || !requestFile.reloadConfigFile(path)) return missingRequest(file);
    RequestValues values(requestFile);
    // The key list parsed from the row also drives fillRecord, which maps each key to its field in
    // the record.
    const std::vector<RequestKey> keys = parseRequestKeys(row->keys);
    const CommandResult assigned = assignValues(command, *row, values);
    if (assigned.outcome != CommandOutcome::Ok) return assigned;
    std::vector<unsigned char> record;
    // Rows without a record name run with a null record. A table whose size differs from the row's
    // recordSize is refused before any byte is written.
    if (row->record != nullptr) {
        const RecordTable* table = findRecordTable(row->record);
        if (table == nullptr || table->size != row->recordSize)
            return CommandResult::failed(std::string("no field table matches ") + row->record);
        record.resize(table->size);
        const std::string missing = fillRecord(*table, record.data(), keys, values);
        if (!missing.empty()) return CommandResult::failed(std::string(row->record) + " has no field " + missing);
    }
    // The request file's directory is passed on so the command can find files named relative to
    // it.
    const std::string directory = directoryOf(path);
    CommandInput input{command.name.c_str(), values, record.empty() ? nullptr : record.data(), directory};
    CommandResult result = row->run(*this, input);
    // The row's failure text is printed only for a negative code; a positive non-zero code still
    // fails through CommandResult::of without it.
    if (result.code < 0 && row->failureText != nullptr) printLine(row->failureText);
    return result;
}

CommandResult OrvoTradeApi::lifecycle(const std::string& name) {
    if (name == "getversion") {
        printLine(OrvoSecuritiesTraderApi::getVersion());
        return CommandResult::ok();
    }
    if (name == "createTraderApi") {
        if (m_released) {
            // A released object is never used again: a new session gets a new one.
            delete pUserApi;
            pUserApi = nullptr;
            m_released = false;
        }
        // An unreleased object is reused, so a repeated createTraderApi keeps the current session.
        if (pUserApi == nullptr) {
            pUserApi = OrvoSecuritiesTraderApi::createTraderApi();
            if (pUserApi == nullptr) {
                printLine("create OrvoSecuritiesTraderApi fail,check again");
                return CommandResult::failed("createTraderApi failed");
            }
        }
        api_status = CreateTraderApi;
        return CommandResult::ok();
    }
    if (name == "registerSpi") {
        // The callback object is created once and kept across release and re-create, so its
        // callback counts and waits carry over.
        if (!pUserSpi) pUserSpi = std::make_unique<OrvoTraderSpi>(homeDir() + "api_rsp_logs.log");
        pUserApi->registerSpi(pUserSpi.get());
        api_status = RegisterSpi_;
        return CommandResult::ok();
    }
    // release: the threads stop; the object is deleted by the next
    // createTraderApi or at exit.
    pUserApi->release();
    m_released = true;
    api_status = 0;
    is_connect = false;
    return CommandResult::ok();
}

// Arming is one-shot: only the first loop after startRecorder is timed, with at most
// statistic_delay::kSamples samples. Paired mode sizes both point and point+1. A loop of zero
// orders leaves the recorder armed for the next one.
LoopRecording OrvoTradeApi::takeRecording(unsigned times) {
    LoopRecording recording;
    if (!m_recorder.armed || times == 0) return recording;
    recording.point = m_recorder.point;
    recording.paired = m_recorder.paired;
    recording.samples = static_cast<int>(std::min<unsigned>(times, statistic_delay::kSamples));
    statistic_delay::setCount(recording.point, recording.samples);
    if (recording.paired) statistic_delay::setCount(recording.point + 1, recording.samples);
    m_recorder.armed = false;
    m_recorder.samples = recording.samples;
    return recording;
}

namespace {

// strtoul with base 10 gives 0 for a missing or non-numeric OrderExecTimes.
unsigned orderTimes(const RequestValues& values) {
    return static_cast<unsigned>(std::strtoul(values.Value("OrderExecTimes").toString().c_str(), nullptr, 10));
}

uint64_t orderInterval(const RequestValues& values) {
    return std::strtoull(values.Value("OrderExecInterval").toString().c_str(), nullptr, 10);
}

}  // namespace

CommandResult OrvoTradeApi::insertOrders(void* orderRecord, const RequestValues& values) {
    auto* order = static_cast<COrvoReqOrderInsertField*>(orderRecord);
    const unsigned times = orderTimes(values);
    const LoopRecording recording = takeRecording(times);
    if (recording.samples > 0 && pUserSpi)  // without a callback object no answer comes
        pUserSpi->armLatency(recording.point, static_cast<int>(m_requserID), recording.samples, recording.paired);
    // The record's UserLocalID is reset to 0 after each send, so only the first order can use the
    // file's id and later ones draw fresh ids. With file id 50, three orders and the counter at
    // 10, the orders use 50, 52 and 53.
    auto send = [&](unsigned) {
        uint32_t id = order->UserLocalID;
        assignOrderId(id);
        order->UserLocalID = id;
        const int result = pUserApi->reqInsertOrder(*order, nextRequestId());
        order->UserLocalID = 0;
        return result;
    };
    int firstRefusal = 0;
    const unsigned refused = runPacedOrders(
        times, orderInterval(values), recording, send, [] {}, m_orderHold, firstRefusal);
    if (refused == 0) return CommandResult::ok();
    CommandResult worst = CommandResult::of("reqInsertOrder", firstRefusal);
    if (refused > 1) worst.reason += " (" + std::to_string(refused) + " of " + std::to_string(times) + " refused)";
    return worst;
}

CommandResult OrvoTradeApi::insertBatch(void* batchRecord, const RequestValues& /*values*/) {
    auto* batch = static_cast<COrvoReqBatchOrderInsertField*>(batchRecord);
    // BatchType '3' carries a list of full orders, each built from reqInsertOrder.txt. Other types
    // get a single id for the batch itself.
    const bool listed = batch->BatchType == '3';
    if (listed) {
        const std::string path = requestPath("reqInsertOrder.txt");
        ConfigFile orderFile;
        if (path.empty() || !orderFile.reloadConfigFile(path)) return missingRequest("reqInsertOrder.txt");
        const ProbeCommand* orderRow = findProbeCommand("reqInsertOrder");
        COrvoReqOrderInsertField order;
        fillRecord(*findRecordTable(orderRow->record), &order, parseRequestKeys(orderRow->keys), orderFile);
        // At most 100 entries are written. With the counter at 20 and 3 entries, the ids are 21,
        // 22 and 23, and the counter is then raised to 23.
        const uint32_t entries = std::min<uint32_t>(batch->BatchOrderQty, 100);
        const uint32_t first = g_maxOrderID.load();
        for (uint32_t i = 0; i < entries; ++i) {
            order.UserLocalID = first + i + 1;
            std::memcpy(&batch->ReqOrderInsertField[i], &order, sizeof(order));
        }
        raiseMaxOrderId(first + entries);
    } else {
        batch->UserLocalID = ++g_maxOrderID;
    }
    const int result = pUserApi->reqInsertBatchOrder(*batch, nextRequestId());
    const uint32_t split = batch->SplitOrderVolume;
    // The library numbers a split batch's children from the batch's id up
    // and leaves the record's UserLocalID one past the last child sent: those
    // ids are in use.
    if (!listed && split > 0) raiseMaxOrderId(batch->UserLocalID - 1);
    printLine("SplitOrderVolume: " + std::to_string(split));
    return CommandResult::of("reqInsertBatchOrder", result);
}

CommandResult OrvoTradeApi::scriptCommand(const CommandLine& command) {
    printLine(std::string(kPrompt) + "[" + command.name + "]");
    // A missing, negative or non-numeric argument gives no pause.
    if (command.name == "sleep") {
        const long ms = command.arguments.empty() ? 0 : std::strtol(command.arguments[0].c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0L, ms)));
        return CommandResult::ok();
    }
    if (command.name == "waitFor") return waitFor(command);
    if (command.name == "startRecorder") return startRecorder(command);
    if (command.name == "rawInsertOrder") return rawInsertOrder(command);
    // stopRecorder is the only script name left once the others have been matched.
    return stopRecorder();
}

CommandResult OrvoTradeApi::waitFor(const CommandLine& command) {
    if (command.arguments.empty()) return CommandResult::badInput("waitFor needs a callback name");
    if (!pUserSpi) return CommandResult::failed("waitFor: registerSpi first");
    const std::string& callback = command.arguments[0];
    // Defaults are one call and 5000 ms. A non-numeric count parses as 0, and the failure text
    // reports the total received for that callback.
    const unsigned wanted = command.arguments.size() > 1
                                ? static_cast<unsigned>(std::strtoul(command.arguments[1].c_str(), nullptr, 10))
                                : 1;
    const long timeout = command.arguments.size() > 2 ? std::strtol(command.arguments[2].c_str(), nullptr, 10) : 5000;
    if (pUserSpi->waitFor(callback, wanted, std::chrono::milliseconds(timeout))) return CommandResult::ok();
    return CommandResult::failed("timed out after " + std::to_string(timeout) + " ms waiting for " +
                                 std::to_string(wanted) + " x " + callback + " (received " +
                                 std::to_string(pUserSpi->received(callback)) + " in all)");
}

CommandResult OrvoTradeApi::startRecorder(const CommandLine& command) {
    if (m_recorder.started) {
        // Starting again would clear the samples that the loop being
        // recorded and its answers are still stamping.
        printLine("the recorder is already on: stopRecorder first");
        return CommandResult::failed("startRecorder while recording");
    }
    const std::string fileName = command.arguments.empty() ? "startRecorder.txt" : command.arguments[0];
    const std::string path = requestPath(fileName);
    ConfigFile file;
    if (path.empty() || !file.reloadConfigFile(path)) return missingRequest(fileName);
    // Mode 0 times a single point; mode 1 pairs point with point+1, so point+mode must stay below
    // kPoints. Point 3 in mode 1 uses points 3 and 4.
    const int mode = file.Value("Mode").toInt();
    const int point = file.Value("Point").toInt();
    if (mode != 0 && mode != 1) return CommandResult::badInput("startRecorder: Mode must be 0 or 1");
    if (point < 0 || point + mode >= statistic_delay::kPoints)
        return CommandResult::badInput("startRecorder: Point out of range");
    // Latency files go to the working directory. The analysis command is resolved against the
    // recorder file's directory, and the calculation names the point pair "P,P+1".
    statistic_delay::setOutputDir(".");
    statistic_delay::setAnalysisCommand(
        resolveCommandPaths(file.Value("AnalysisCommand").toString(), directoryOf(path)));
    statistic_delay::setCalcMethod(std::to_string(point) + "," + std::to_string(point + 1));
    if (!statistic_delay::init(mode)) return CommandResult::failed("startRecorder: no memory for the samples");
    // The whole recorder is reset before filling it in, so AnswerWaitMs keeps Recorder's default
    // unless the file gives one.
    m_recorder = Recorder{};
    m_recorder.started = true;
    m_recorder.armed = true;
    m_recorder.paired = mode == 1;
    m_recorder.point = point;
    m_recorder.quiet = file.Value("Quiet").toInt() != 0;
    if (file.CheckConfExists("AnswerWaitMs")) m_recorder.answerWaitMs = file.Value("AnswerWaitMs").toInt();
    if (pUserSpi) pUserSpi->setQuiet(m_recorder.quiet);
    printLine("recorder on: mode " + std::to_string(mode) + ", point " + std::to_string(point) +
              (m_recorder.quiet ? ", callbacks counted but not printed" : ""));
    return CommandResult::ok();
}

CommandResult OrvoTradeApi::stopRecorder() {
    if (!m_recorder.started) return CommandResult::failed("stopRecorder: the recorder is not on");
    // Answers still in flight (the session ended early, the loop outran the
    // answers) are given up to AnswerWaitMs: an order is reported never
    // answered only when its answer did not come by then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_recorder.answerWaitMs);
    // No wait happens when no loop was timed (samples 0). Otherwise unanswered orders are polled
    // every millisecond until none remain or the deadline passes.
    while (m_recorder.samples > 0 && statistic_delay::unanswered(m_recorder.point) > 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (pUserSpi) {
        pUserSpi->armLatency(0, 0, 0, false);
        pUserSpi->setQuiet(false);
    }
    // Stop the writer thread, then write what it has not written yet (or
    // wrote before the last answers came), so that the files and the
    // analysis are there, whole, when the command returns.
    statistic_delay::shutdown();
    statistic_delay::writeCompleted();
    const int point = m_recorder.point;
    // Files are numbered 0 in paired mode and by the point otherwise, which is also the number
    // printed below.
    if (m_recorder.samples > 0 && !statistic_delay::writtenCurrent(m_recorder.paired ? 0 : point))
        statistic_delay::writePointNow(point);
    const int missing = m_recorder.samples > 0 ? statistic_delay::unanswered(point) : 0;
    const int number = m_recorder.paired ? 0 : point;
    printLine("recorder off: " + std::to_string(m_recorder.samples) + " orders timed, files " + std::to_string(number) +
              "_start.txt and " + std::to_string(number) + "_end.txt" +
              (missing > 0 ? ", " + std::to_string(missing) + " never answered" : std::string()));
    // The recorder is cleared before the result is returned, so a failed stop still lets
    // startRecorder run again.
    m_recorder = Recorder{};
    if (missing > 0)
        return CommandResult::failed("latency point " + std::to_string(point) + ": " + std::to_string(missing) +
                                     " orders never answered");
    return CommandResult::ok();
}

CommandResult OrvoTradeApi::rawInsertOrder(const CommandLine& command) {
    const std::string fileName = command.arguments.empty() ? "reqInsertOrder.txt" : command.arguments[0];
    const std::string path = requestPath(fileName);
    // The order values come from the order file plus the line's assignments, checked against the
    // reqInsertOrder row. The ports and account come from rawClient.txt.
    const std::string sessionPath = requestPath("rawClient.txt");
    ConfigFile orderFile;
    ConfigFile sessionFile;
    if (path.empty() || !orderFile.reloadConfigFile(path)) return missingRequest(fileName);
    if (sessionPath.empty() || !sessionFile.reloadConfigFile(sessionPath)) return missingRequest("rawClient.txt");
    const ProbeCommand* row = findProbeCommand("reqInsertOrder");
    const std::vector<RequestKey> keys = parseRequestKeys(row->keys);
    RequestValues values(orderFile);
    const CommandResult assigned = assignValues(command, *row, values);
    if (assigned.outcome != CommandOutcome::Ok) return assigned;
    COrvoReqOrderInsertField order;
    fillRecord(*findRecordTable(row->record), &order, keys, values);
    RawLoopSettings settings;
    settings.queryPort = portOfUrl(sessionFile.Value("QueryURL").toString());
    settings.tradePort = portOfUrl(sessionFile.Value("TradeURL").toString());
    settings.account = sessionFile.Value("AccountID").toString();
    if (sessionFile.CheckConfExists("AnswerWaitMs")) settings.answerWaitMs = sessionFile.Value("AnswerWaitMs").toInt();
    settings.orders = orderTimes(values);
    settings.intervalNs = orderInterval(values);
    // The loop takes the recorder's one-shot arming like insertOrders, so startRecorder before
    // rawInsertOrder times this loop.
    const RawLoopOutcome outcome = runRawOrderLoop(order, settings, takeRecording(settings.orders));
    if (!outcome.session)
        return CommandResult::failed("rawInsertOrder: no trade session for " + settings.account + " on ports " +
                                     std::to_string(settings.queryPort) + " and " + std::to_string(settings.tradePort));
    printLine("raw client: " + std::to_string(outcome.sent) + " of " + std::to_string(settings.orders) + " sent, " +
              std::to_string(outcome.answered) + " answered (" + std::to_string(outcome.refusedByCounter) +
              " refused by the counter)");
    // Success needs every requested order both sent and answered; the failure count is the
    // requested orders minus the answered ones.
    if (outcome.answered < outcome.sent || outcome.sent < settings.orders)
        return CommandResult::failed("rawInsertOrder: " + std::to_string(settings.orders - outcome.answered) +
                                     " orders not sent or never answered");
    return CommandResult::ok();
}
