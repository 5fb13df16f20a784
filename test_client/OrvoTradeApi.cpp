#include "OrvoTradeApi.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <thread>

#include "OrvoTrader.h"
#include "command_table.h"
#include "config_file_process.h"
#include "console_line.h"
#include "crash_report.h"
#include "probe_records.h"
#include "record_table.h"
#include "statistic_delay.h"

namespace {

const char* const kPrompt = "autotest# ";

// Commands handled by the driver itself, before any table lookup.
const char* const kLifecycleCommands[] = {"getversion", "createTraderApi", "registerSpi", "release"};

// Script commands, listed after the library's operations in the help text.
const char* const kScriptHelp[] = {
    "waitFor CALLBACK [COUNT] [TIMEOUT_MS]   wait for COUNT more calls of CALLBACK (default 1, 5000 ms)",
    "sleep MS                                pause the script",
    "startRecorder [FILE]                    record the latency of the next reqInsertOrder loop",
    "stopRecorder                            write the latency files and run their analysis",
};

bool isLifecycle(const std::string& name) {
    return std::find(std::begin(kLifecycleCommands), std::end(kLifecycleCommands), name) !=
           std::end(kLifecycleCommands);
}

bool isScript(const std::string& name) {
    return name == "waitFor" || name == "sleep" || name == "startRecorder" || name == "stopRecorder";
}

}  // namespace

CommandResult CommandResult::of(const std::string& command, int result) {
    CommandResult outcome;
    outcome.code = result;
    if (result != 0) {
        outcome.outcome = CommandOutcome::Failed;
        outcome.reason = command + " returned " + std::to_string(result);
    }
    return outcome;
}

CommandLine parseCommandLine(const std::string& line) {
    CommandLine command;
    std::istringstream in(line);
    in >> command.name;
    std::string argument;
    while (in >> argument) command.arguments.push_back(argument);
    return command;
}

OrvoTradeApi::OrvoTradeApi(std::string requestDir, bool installSignals) : m_requestDir(std::move(requestDir)) {
    if (installSignals) installCrashReport();
    printHelp();
}

OrvoTradeApi::~OrvoTradeApi() {
    if (m_recorder.started) statistic_delay::shutdown();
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

std::vector<std::string> OrvoTradeApi::commandNames() const {
    std::vector<std::string> names = {"getversion", "createTraderApi", "getErrMsg", "registerSpi", "release"};
    std::vector<std::string> table;
    for (const ProbeCommand& command : probeCommands())
        if (std::strcmp(command.name, "getErrMsg") != 0) table.emplace_back(command.name);
    std::sort(table.begin(), table.end());
    names.insert(names.end(), table.begin(), table.end());
    for (const char* script : {"waitFor", "sleep", "startRecorder", "stopRecorder"}) names.emplace_back(script);
    return names;
}

bool OrvoTradeApi::knows(const std::string& name) const {
    return isLifecycle(name) || isScript(name) || findProbeCommand(name) != nullptr || name == "help";
}

void OrvoTradeApi::busyWait(uint64_t ns) {
    if (ns == 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t deadline = static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + now.tv_nsec + ns;
    do {
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + now.tv_nsec < deadline);
}

void OrvoTradeApi::assignOrderId(uint32_t& userLocalId) {
    if (userLocalId == 0) {
        userLocalId = ++g_maxOrderID;
        return;
    }
    if (userLocalId >= g_maxOrderID.load()) g_maxOrderID.store(userLocalId + 1);
}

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

    // Read the request file (the command's own, or the one named on the line).
    const std::string file = command.arguments.empty() ? row->file : command.arguments[0];
    const std::string path = requestPath(file);
    ConfigFile requestFile;
    if (!requestFile.reloadConfigFile(path)) {
        printLine(ConfigFile::missingFileMessage(path));
        return CommandResult::badInput("request file missing: " + path);
    }
    std::vector<unsigned char> record;
    if (row->record != nullptr) {
        const RecordTable* table = findRecordTable(row->record);
        if (table == nullptr || table->size != row->recordSize)
            return CommandResult::failed(std::string("no field table matches ") + row->record);
        record.resize(table->size);
        const std::string missing = fillRecord(*table, record.data(), parseRequestKeys(row->keys), requestFile);
        if (!missing.empty()) return CommandResult::failed(std::string(row->record) + " has no field " + missing);
    }
    CommandInput input{command.name.c_str(), requestFile, record.empty() ? nullptr : record.data()};
    CommandResult result = row->run(*this, input);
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
        if (!pUserSpi) pUserSpi = std::make_unique<OrvoTraderSpi>(requestPath("api_rsp_logs.log"));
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

CommandResult OrvoTradeApi::insertOrders(void* orderRecord, const ConfigFile& file) {
    auto* order = static_cast<COrvoReqOrderInsertField*>(orderRecord);
    const unsigned times =
        static_cast<unsigned>(std::strtoul(file.Value("OrderExecTimes").toString().c_str(), nullptr, 10));
    const uint64_t interval = std::strtoull(file.Value("OrderExecInterval").toString().c_str(), nullptr, 10);
    const bool recording = m_recorder.armed && times > 0;
    int samples = 0;
    if (recording) {
        samples = static_cast<int>(std::min<unsigned>(times, statistic_delay::kSamples));
        statistic_delay::setCount(m_recorder.point, samples);
        if (m_recorder.paired) statistic_delay::setCount(m_recorder.point + 1, samples);
        pUserSpi->armLatency(m_recorder.point, static_cast<int>(m_requserID), samples, m_recorder.paired);
        m_recorder.armed = false;
        m_recorder.samples = samples;
    }
    CommandResult worst = CommandResult::ok();
    unsigned refused = 0;
    for (unsigned i = 0; i < times; ++i) {
        uint32_t id = order->UserLocalID;
        assignOrderId(id);
        order->UserLocalID = id;
        if (recording && static_cast<int>(i) < samples) {
            if (m_recorder.paired)
                statistic_delay::setPoint(m_recorder.point, static_cast<int>(i));
            else
                statistic_delay::start(m_recorder.point, static_cast<int>(i));
        }
        const int result = pUserApi->reqInsertOrder(*order, nextRequestId());
        if (result != 0 && refused++ == 0) worst = CommandResult::of("reqInsertOrder", result);
        order->UserLocalID = 0;
        busyWait(interval);
    }
    if (refused > 1) worst.reason += " (" + std::to_string(refused) + " of " + std::to_string(times) + " refused)";
    return worst;
}

CommandResult OrvoTradeApi::insertBatch(void* batchRecord, const ConfigFile& /*file*/) {
    auto* batch = static_cast<COrvoReqBatchOrderInsertField*>(batchRecord);
    if (batch->BatchType == '3') {
        const std::string path = requestPath("reqInsertOrder.txt");
        ConfigFile orderFile;
        if (!orderFile.reloadConfigFile(path)) {
            printLine(ConfigFile::missingFileMessage(path));
            return CommandResult::badInput("request file missing: " + path);
        }
        const ProbeCommand* orderRow = findProbeCommand("reqInsertOrder");
        COrvoReqOrderInsertField order;
        fillRecord(*findRecordTable(orderRow->record), &order, parseRequestKeys(orderRow->keys), orderFile);
        const uint32_t entries = std::min<uint32_t>(batch->BatchOrderQty, 100);
        const uint32_t first = g_maxOrderID.load();
        for (uint32_t i = 0; i < entries; ++i) {
            order.UserLocalID = first + i + 1;
            std::memcpy(&batch->ReqOrderInsertField[i], &order, sizeof(order));
        }
        if (entries > 0) g_maxOrderID.store(first + entries);
    } else {
        batch->UserLocalID = ++g_maxOrderID;
    }
    const int result = pUserApi->reqInsertBatchOrder(*batch, nextRequestId());
    const uint32_t split = batch->SplitOrderVolume;
    printLine("SplitOrderVolume: " + std::to_string(split));
    return CommandResult::of("reqInsertBatchOrder", result);
}

CommandResult OrvoTradeApi::scriptCommand(const CommandLine& command) {
    printLine(std::string(kPrompt) + "[" + command.name + "]");
    if (command.name == "sleep") {
        const long ms = command.arguments.empty() ? 0 : std::strtol(command.arguments[0].c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0L, ms)));
        return CommandResult::ok();
    }
    if (command.name == "waitFor") return waitFor(command);
    if (command.name == "startRecorder") return startRecorder(command);
    return stopRecorder();
}

CommandResult OrvoTradeApi::waitFor(const CommandLine& command) {
    if (command.arguments.empty()) return CommandResult::badInput("waitFor needs a callback name");
    if (!pUserSpi) return CommandResult::failed("waitFor: registerSpi first");
    const std::string& callback = command.arguments[0];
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
    if (!pUserSpi) return CommandResult::failed("startRecorder: registerSpi first");
    const std::string path = requestPath(command.arguments.empty() ? "startRecorder.txt" : command.arguments[0]);
    ConfigFile file;
    if (!file.reloadConfigFile(path)) {
        printLine(ConfigFile::missingFileMessage(path));
        return CommandResult::badInput("request file missing: " + path);
    }
    const int mode = file.Value("Mode").toInt();
    const int point = file.Value("Point").toInt();
    if (mode != 0 && mode != 1) return CommandResult::badInput("startRecorder: Mode must be 0 or 1");
    if (point < 0 || point + mode >= statistic_delay::kPoints)
        return CommandResult::badInput("startRecorder: Point out of range");
    statistic_delay::setOutputDir(".");
    statistic_delay::setAnalysisCommand(file.Value("AnalysisCommand").toString());
    statistic_delay::setCalcMethod(std::to_string(point) + "," + std::to_string(point + 1));
    if (!statistic_delay::init(mode)) return CommandResult::failed("startRecorder: no memory for the samples");
    m_recorder = Recorder{};
    m_recorder.started = true;
    m_recorder.armed = true;
    m_recorder.paired = mode == 1;
    m_recorder.point = point;
    m_recorder.quiet = file.Value("Quiet").toInt() != 0;
    pUserSpi->setQuiet(m_recorder.quiet);
    printLine("recorder on: mode " + std::to_string(mode) + ", point " + std::to_string(point) +
              (m_recorder.quiet ? ", callbacks counted but not printed" : ""));
    return CommandResult::ok();
}

CommandResult OrvoTradeApi::stopRecorder() {
    if (!m_recorder.started) return CommandResult::failed("stopRecorder: the recorder is not on");
    pUserSpi->armLatency(0, 0, 0, false);
    pUserSpi->setQuiet(false);
    // Stop the writer thread, then write synchronously what it has not written
    // yet, so the files and the analysis are there when the command returns.
    statistic_delay::shutdown();
    statistic_delay::writeCompleted();
    const int number = m_recorder.paired ? 0 : m_recorder.point;
    CommandResult result = CommandResult::ok();
    if (statistic_delay::writtenTotal() == 0 && m_recorder.samples > 0) {
        statistic_delay::writePointNow(m_recorder.point);
        result = CommandResult::failed("latency point " + std::to_string(m_recorder.point) +
                                       " incomplete: answers missing (their samples are written as 0)");
    }
    printLine("recorder off: " + std::to_string(m_recorder.samples) + " orders timed, files " + std::to_string(number) +
              "_start.txt and " + std::to_string(number) + "_end.txt");
    m_recorder = Recorder{};
    return result;
}
