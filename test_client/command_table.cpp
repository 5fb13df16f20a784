/*
 * Holds the probe's command table and the send functions its rows point to. The caller fills the
 * row's request record from the request file and hands it over in a CommandInput. The generic
 * templates cast that buffer to the record type deduced from the API method's pointer, then call
 * the method with the driver's next request id. Hand-written functions instead read their keys and
 * pass plain arguments. Paged queries read positions kept by the callback object, and commands
 * that carry an order id take an automatic one when theirs is zero.
 */
#include "command_table.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "OrvoTrader.h"
#include "config_file_process.h"
#include "console_line.h"
#include "protocol/record_table.h"
#include "request_values.h"

namespace {

// RecordOf maps a pointer to an API member taking (record, int) and returning int onto the record
// type; the primary template is left undefined, so a member pointer of any other shape fails to
// compile.
template <typename T>
struct RecordOf;
// Matches API methods that take the record by non-const reference.
template <typename R>
struct RecordOf<int (OrvoSecuritiesTraderApi::*)(R&, int)> {
    using type = R;
};
// Matches methods that take it by const reference; both forms yield the bare record type, so one
// cast of input.record serves either.
template <typename R>
struct RecordOf<int (OrvoSecuritiesTraderApi::*)(const R&, int)> {
    using type = R;
};

// RecordType<&Api::reqQryFund> is the parameter type of reqQryFund; the row's record column must
// name that same type, because the filled buffer is reinterpreted as it.
template <auto Op>
using RecordType = typename RecordOf<decltype(Op)>::type;

// Sends the filled record as it stands.
template <auto Op>
CommandResult sendRecord(OrvoTradeApi& driver, CommandInput& input) {
    // input.record is the buffer filled for the row's record type; every row that uses these
    // templates names a record, so it is not nullptr here.
    auto& record = *static_cast<RecordType<Op>*>(input.record);
    // Each send draws a new request id from the driver, and the library's int return goes into the
    // result under the command's name.
    return CommandResult::of(input.name, (driver.api()->*Op)(record, driver.nextRequestId()));
}

// Order and trade queries resume where the last answer stopped: StartNum is the
// larger of the configured one and the paging position kept by the callbacks.
template <auto Op, std::atomic<int>* Position>
CommandResult sendPaged(OrvoTradeApi& driver, CommandInput& input) {
    // Same cast as in sendRecord; StartNum is changed in this buffer before it is sent.
    auto& record = *static_cast<RecordType<Op>*>(input.record);
    // The position is written by the callback thread, so it is loaded once and the test and the
    // assignment below see the same value.
    const int position = Position->load();
    // Only raises StartNum: configured 0 with position 50 sends 50, configured 100 with position
    // 50 keeps 100, and position 0 keeps the configured value; the position > 0 test comes first
    // so a negative value never reaches the unsigned comparison.
    if (position > 0 && static_cast<uint32_t>(position) > record.StartNum) record.StartNum = position;
    return sendRecord<Op>(driver, input);
}

// Orders that carry an id of their own: a zero id gets the next free one.
template <auto Op>
CommandResult sendWithOrderId(OrvoTradeApi& driver, CommandInput& input) {
    // Same cast; UserLocalID is the order's own id field in these records.
    auto& record = *static_cast<RecordType<Op>*>(input.record);
    // assignOrderId works on a local copy and the result is written back into the record before
    // the send.
    uint32_t id = record.UserLocalID;
    OrvoTradeApi::assignOrderId(id);
    record.UserLocalID = id;
    return sendRecord<Op>(driver, input);
}

// Reads a key of the request file (with command-line values over it) as text.
std::string text(const CommandInput& input, const char* key) {
    return input.file.Value(key).toString();
}

// The configuration file a request file names: as given (relative to the
// working directory), else relative to the request file's directory, so that
// the shipped "../api_txt_config/orvo_api.ini" is found from anywhere. The
// library ends a login whose configuration file is missing; the probe checks
// first and reports it as bad input, saying where it looked.
bool configMissing(const CommandInput& input, std::string& path, CommandResult& result) {
    // The path as the request file gives it, before any search.
    const std::string given = text(input, "configPath");
    // findBeside returns an empty string when the file is in neither place; otherwise the path
    // where it was found.
    path = OrvoTradeApi::findBeside(given, input.directory);
    // Found: path now holds the located file and result is left untouched, so callers must test
    // the return before using result.
    if (!path.empty()) return false;
    // The configuration module's own message goes to standard output before the bad-input result
    // is built.
    printLine(ConfigFile::missingFileMessage(given));
    result = CommandResult::badInput("configuration file missing: " + given + " (looked for it in the working " +
                                     "directory and in " + input.directory + ")");
    return true;
}

// Sends no request and uses no request id; it only looks up a message text.
CommandResult getErrMsg(OrvoTradeApi&, CommandInput& input) {
    // Base-10 parse: "1002" gives 1002, while non-numeric text gives 0 and the lookup runs with
    // that.
    const unsigned code = static_cast<unsigned>(std::strtoul(text(input, "ErrorCode").c_str(), nullptr, 10));
    // The command reports ok whatever text the lookup returns.
    printLine(OrvoSecuritiesTraderApi::getErrMsg(code, input.file.Value("Market").toChar()));
    return CommandResult::ok();
}

// Static call: no login or request id is needed.
CommandResult setApiLogPath(OrvoTradeApi&, CommandInput& input) {
    const std::string path = text(input, "logPath");
    // The library's false becomes a failed result that names the refused path.
    if (OrvoSecuritiesTraderApi::setApiLogPath(path.c_str())) return CommandResult::ok();
    return CommandResult::failed("setApiLogPath refused " + path);
}

// Its row has no failure text, so this function prints its own message on a negative return.
CommandResult reqLogin(OrvoTradeApi& driver, CommandInput& input) {
    std::string configPath;
    CommandResult result;
    // A missing configuration file stops here, before any library call or request id.
    if (configMissing(input, configPath, result)) return result;
    // Node is read as an int and Market as a single character; the configuration path is the
    // located one, not the one given.
    const int ret = driver.api()->reqLogin(configPath.c_str(), text(input, "AccountID").c_str(),
                                           text(input, "Password").c_str(), input.file.Value("Node").toInt(),
                                           input.file.Value("Market").toChar(), driver.nextRequestId());
    if (ret < 0) printLine("login error, check error messageID and error message");
    // Only exactly 0 records the login and marks the driver connected; positive returns change
    // neither.
    if (ret == 0) {
        driver.setStatus(ReqLogin_);
        driver.setConnected(true);
    }
    return CommandResult::of(input.name, ret);
}

// Copies a text cut to a fixed field width (the field stays NUL-terminated).
template <std::size_t N>
void copyCut(char (&field)[N], const std::string& value) {
    // Clears the whole field first, so every byte past the copied text is NUL.
    std::memset(field, 0, N);
    // Copies at most N-1 bytes: with N=16, a 20-character value keeps its first 15 and byte 15
    // stays 0.
    std::memcpy(field, value.data(), std::min(value.size(), N - 1));
}

// The value is five comma-separated items in this order: MAC address, disk serial, IP address, CPU
// serial, host name.
void readSysInfo(SysLocalInfoField& info, const std::string& value) {
    // Cleared up front, so a value with the wrong item count leaves the whole structure zero.
    std::memset(&info, 0, sizeof(info));
    std::vector<std::string> items;
    std::istringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    // Exactly five items are needed; four or six leave every field zero.
    if (items.size() != 5) return;
    copyCut(info.mac_addr, items[0]);
    copyCut(info.hard_disk_serial, items[1]);
    copyCut(info.ip_addr, items[2]);
    copyCut(info.cpu_serial, items[3]);
    copyCut(info.hostname, items[4]);
}

// "3,5" gives {3,5}; a value with no comma fills both cores from it ("7" gives {7,7}); empty or
// non-numeric text gives 0.
void readCpuCore(int (&cores)[2], const std::string& value) {
    const std::size_t comma = value.find(',');
    const std::string first = comma == std::string::npos ? value : value.substr(0, comma);
    const std::string second = comma == std::string::npos ? value : value.substr(comma + 1);
    cores[0] = static_cast<int>(std::strtol(first.c_str(), nullptr, 10));
    cores[1] = static_cast<int>(std::strtol(second.c_str(), nullptr, 10));
}

// Builds the whole login configuration from the request file's keys instead of reading a
// configuration file, so no file check is made.
CommandResult reqLoginEx(OrvoTradeApi& driver, CommandInput& input) {
    const RequestValues& f = input.file;
    ConfigParam param;
    // Numeric flags become bool as nonzero versus zero.
    param.IsJustConnectManager = f.Value("IsJustConnectManager").toInt() != 0;
    param.DependentCounterVersion = f.Value("DependentCounterVersion").toInt();
    param.ManagerURL = text(input, "ManagerURL");
    param.QueryURL = text(input, "QueryURL");
    param.TradeURL = text(input, "TradeURL");
    param.AccountId = text(input, "AccountId");
    param.Password = text(input, "Password");
    param.HeartBeatInterval = static_cast<uint64_t>(f.Value("HeartBeatInterval").toInt());
    param.HeartBeatTimeOutCnt = static_cast<uint64_t>(f.Value("HeartBeatTimeOutCnt").toInt());
    param.OrderWarm = f.Value("OrderWarm").toInt();
    param.SoftRspRcv = f.Value("SoftRspRcv").toInt();
    param.FpgaRspRcv = f.Value("FpgaRspRcv").toChar();
    // CpuCore is split by readCpuCore into the two core numbers.
    readCpuCore(param.CpuCore, text(input, "CpuCore"));
    param.SocketBlockFlag = f.Value("SocketBlockFlag").toInt();
    param.ApiMode = f.Value("ApiMode").toInt();
    param.SuperLog = f.Value("SuperLog").toInt();
    param.CreateRtnOrderByRtnTrade = f.Value("CreateRtnOrderByRtnTrade").toInt();
    param.Market = f.Value("Market").toChar();
    param.OperWay = f.Value("OperWay").toChar();
    param.PcPrefix = text(input, "PcPrefix");
    param.AppID = text(input, "AppID");
    param.SubClientIndex = f.Value("SubClientIndex").toInt();
    param.FlowRebuildFlag = static_cast<unsigned char>(f.Value("FlowRebuildFlag").toInt());
    param.isObot = f.Value("isObot").toInt() != 0;
    param.isAutoGetSysInfo = f.Value("isAutoGetSysInfo").toInt() != 0;
    // sysInfo stays all zero unless it has exactly five comma-separated items.
    readSysInfo(param.sysInfo, text(input, "sysInfo"));
    param.businessCode = text(input, "businessCode");
    param.AutoReLogin = f.Value("AutoReLogin").toInt();
    param.LoopRepeatConnect = f.Value("LoopRepeatConnect").toInt();
    param.RecvSendDetach = f.Value("RecvSendDetach").toInt();
    param.SolarfareTradeEthName = text(input, "SolarfareTradeEthName");
    param.openEncryption = f.Value("openEncryption").toInt();
    param.SuperviseExtraInfo = text(input, "SuperviseExtraInfo");
    param.ApiIncludePath = text(input, "ApiIncludePath");
    param.AllSuperviseInfo = text(input, "AllSuperviseInfo");
    param.CaptureSignal = f.Value("CaptureSignal").toInt();
    param.ThreadSafe = f.Value("ThreadSafe").toInt();
    // The parameter block is passed by address for the duration of the call.
    const int ret = driver.api()->reqLoginEx(&param, driver.nextRequestId());
    if (ret < 0) printLine("reqLoginEx error, check error messageID and error message");
    // As with reqLogin, only a return of exactly 0 records the login and the connection.
    if (ret == 0) {
        driver.setStatus(ReqLogin_);
        driver.setConnected(true);
    }
    return CommandResult::of(input.name, ret);
}

CommandResult reqLogout(OrvoTradeApi& driver, CommandInput& input) {
    const int ret = driver.api()->reqLogout(text(input, "AccountID").c_str(), driver.nextRequestId());
    // Prints either the failure line or the plain return value, so zero and positive returns are
    // shown too.
    if (ret < 0) {
        printLine("logout error, check error messageID and error message");
    } else {
        printLine("logout return [" + std::to_string(ret) + "]");
    }
    // Only 0 records the logout and clears the driver's connected flag.
    if (ret == 0) {
        driver.setStatus(ReqLogout_);
        driver.setConnected(false);
    }
    return CommandResult::of(input.name, ret);
}

// Only the CommandNum "AccountInit" is acted on; any other value returns ok without calling the
// library.
CommandResult commonFunc(OrvoTradeApi& driver, CommandInput& input) {
    const std::string commandNum = text(input, "CommandNum");
    if (commandNum != "AccountInit") return CommandResult::ok();
    std::string configPath;
    CommandResult result;
    // The configuration check comes after the CommandNum test, so a missing file matters only for
    // AccountInit.
    if (configMissing(input, configPath, result)) return result;
    // A zeroed area stands in for the account-init record; its field table supplies the offsets,
    // so the text lands at the record's layout and is NUL-padded.
    char area[512] = {};
    const RecordTable* table = findRecordTable("COrvoReqAccountInitField");
    const std::string account = text(input, "AccountID");
    const std::string password = text(input, "Password");
    const RecordField* accountField = table->field("AccountID");
    const RecordField* passwordField = table->field("Password");
    // The account is cut to 15 bytes and the password to 10: a 20-character account keeps its
    // first 15, and shorter text leaves the rest of the field zero.
    std::memcpy(area + accountField->offset, account.data(), std::min<std::size_t>(account.size(), 15));
    std::memcpy(area + passwordField->offset, password.data(), std::min<std::size_t>(password.size(), 10));
    // Market is passed as one character, and no request id is drawn for this call.
    const int ret = driver.api()->commonFunc(configPath.c_str(), commandNum.c_str(), area,
                                             input.file.Value("Market").toChar(), 0, 0);
    if (ret < 0) printLine("AccountInit error, check error messageID and error message");
    return CommandResult::of(input.name, ret);
}

// The driver fills in order ids and repeats; the request file is passed for its repeat keys.
CommandResult insertOrders(OrvoTradeApi& driver, CommandInput& input) {
    return driver.insertOrders(input.record, input.file);
}

// Batch sending is handled by the driver, which gets the record and the request file.
CommandResult insertBatch(OrvoTradeApi& driver, CommandInput& input) {
    return driver.insertBatch(input.record, input.file);
}

using Api = OrvoSecuritiesTraderApi;

// Expands to the record type's name as text and its size, filling the record and recordSize
// columns of a row.
#define ORVO_RECORD(Record) #Record, sizeof(Record)
// Marks rows whose function reads its keys itself; the caller then hands over no record.
#define ORVO_NO_RECORD nullptr, 0

// The keys reqInsertOrder reads, in parseRequestKeys syntax; the "#" and "!" suffixes are
// interpreted there.
const char* const kOrderKeys =
    "SecuritiesID,Direction,CmbOffsetFlag,LimitPrice,Volume,OrderType,TimeCondition,SecuritiesType,BusinessUnit,"
    "Operway,ExchangeFrontID#,ReservedNum#,UserLocalID,OperWayEx,OrderExecTimes!,OrderExecInterval!";
// Lists every key that reqLoginEx reads by name; an unlisted key would not be accepted from the
// request file.
const char* const kLoginExKeys =
    "IsJustConnectManager,DependentCounterVersion,ManagerURL,QueryURL,TradeURL,AccountId,Password,HeartBeatInterval,"
    "HeartBeatTimeOutCnt,OrderWarm,SoftRspRcv,FpgaRspRcv,CpuCore,SocketBlockFlag,ApiMode,SuperLog,"
    "CreateRtnOrderByRtnTrade,Market,OperWay,PcPrefix,AppID,SubClientIndex,FlowRebuildFlag,isObot,isAutoGetSysInfo,"
    "sysInfo,businessCode,AutoReLogin,LoopRepeatConnect,RecvSendDetach,SolarfareTradeEthName,openEncryption,"
    "SuperviseExtraInfo,ApiIncludePath,AllSuperviseInfo,CaptureSignal,ThreadSafe";
// Shared by reqQryOrder and reqQryQFIIOrder, and both resume from the same order paging position.
const char* const kQryOrderKeys =
    "OrderSysID,SecuritiesID,UserLocalID,TimeStart,TimeEnd,StartNum,Num,SortType,QryOrderStatus";
// Used by reqQryTrade only; reqQryQFIITrade has its own list ending in QryEtfTradeFlag, but it
// shares the trade paging position.
const char* const kQryTradeKeys = "OrderSysID,SecuritiesID,UserLocalID,TimeStart,TimeEnd,StartNum,Num,SortType";

// clang-format off
const std::vector<ProbeCommand> kCommands = {
    {"getErrMsg", "getErrMsg.txt", ORVO_NO_RECORD, "ErrorCode,Market", getErrMsg, nullptr},
    {"setApiLogPath", "setApiLogPath.txt", ORVO_NO_RECORD, "logPath", setApiLogPath, nullptr},
    {"commonFunc", "commonFunc.txt", ORVO_NO_RECORD, "configPath,AccountID,Password,Market,CommandNum", commonFunc,
     nullptr},
    {"reqLogin", "reqLogin.txt", ORVO_NO_RECORD, "configPath,AccountID,Password,Node,Market", reqLogin, nullptr},
    {"reqLoginEx", "reqLoginEx.txt", ORVO_NO_RECORD, kLoginExKeys, reqLoginEx, nullptr},
    {"reqLogout", "reqLogout.txt", ORVO_NO_RECORD, "AccountID", reqLogout, nullptr},
    {"reqUpdatePwd", "reqUpdatePwd.txt", ORVO_RECORD(COrvoReqUserPasswordUpdateField),
     "AccountID,NewPassword,OldPassword", sendRecord<&Api::reqUpdatePwd>,
     "reqUpdatePassword error, check error messageID and error message"},
    {"reqInsertOrder", "reqInsertOrder.txt", ORVO_RECORD(COrvoReqOrderInsertField), kOrderKeys, insertOrders, nullptr},
    {"reqInsertBatchOrder", "reqInsertBatchOrder.txt", ORVO_RECORD(COrvoReqBatchOrderInsertField),
     "BatchType,MaxOrderQty,DecreaseQty,BatchOrderQty,SecuritiesID,Direction,LimitPrice,Volume,OrderType,BusinessUnit",
     insertBatch, nullptr},
    {"reqCancelOrder", "reqCancelOrder.txt", ORVO_RECORD(COrvoReqOrderActionField),
     "OrigSysID,OrigUserLocalID,BusinessUnit,OwnerType,Operway,OperWayEx,UserLocalID", sendRecord<&Api::reqCancelOrder>,
     nullptr},
    {"reqQryOrder", "reqQryOrder.txt", ORVO_RECORD(COrvoReqQryOrderField), kQryOrderKeys,
     sendPaged<&Api::reqQryOrder, &rspQryOrderRecNum>, nullptr},
    {"reqQryTrade", "reqQryTrade.txt", ORVO_RECORD(COrvoReqQryTradeField), kQryTradeKeys,
     sendPaged<&Api::reqQryTrade, &rspQryTradeRecNum>, nullptr},
    {"reqQryQFIIOrder", "reqQryQFIIOrder.txt", ORVO_RECORD(COrvoReqQryQFIIOrderField), kQryOrderKeys,
     sendPaged<&Api::reqQryQFIIOrder, &rspQryOrderRecNum>, nullptr},
    {"reqQryQFIITrade", "reqQryQFIITrade.txt", ORVO_RECORD(COrvoReqQryQFIITradeField),
     "OrderSysID,SecuritiesID,UserLocalID,TimeStart,TimeEnd,StartNum,Num,SortType,QryEtfTradeFlag",
     sendPaged<&Api::reqQryQFIITrade, &rspQryTradeRecNum>, nullptr},
    {"reqQryEtfCreationRedemptionComponentSecurities", "reqQryEtfCreationRedemptionComponentSecurities.txt",
     ORVO_RECORD(COrvoReqQryETFCreationRedemptionComponentSecuritiesField), "SecuritiesID,ComponentSecurityId",
     sendRecord<&Api::reqQryETFCreationRedemptionComponentSecurities>, nullptr},
    {"reqQryETFCreationRedemptionSecurities", "reqQryEtfCreationRedemptionSecurities.txt",
     ORVO_RECORD(COrvoReqQryETFCreationRedemptionSecuritiesField), "SecuritiesID",
     sendRecord<&Api::reqQryETFCreationRedemptionSecurities>, nullptr},
    {"reqQryRate", "reqQryRate.txt", ORVO_RECORD(COrvoReqQryStockFeeField), "SecuritiesID,AccountID,SecuritiesType#",
     sendRecord<&Api::reqQryRate>, nullptr},
    {"reqQryCentralTradingFund", "reqQryCentralTradingFund.txt", ORVO_RECORD(COrvoReqQryCentralTradingFundField),
     "AccountID,Currency,RemarkMsg", sendRecord<&Api::reqQryCentralTradingFund>, nullptr},
    {"reqInFund", "reqInFund.txt", ORVO_RECORD(COrvoReqCapTransferField), "AccountID,Fundamt",
     sendRecord<&Api::reqInFund>, nullptr},
    {"reqOutFund", "reqOutFund.txt", ORVO_RECORD(COrvoReqCapTransferField), "AccountID,Fundamt",
     sendRecord<&Api::reqOutFund>, nullptr},
    {"reqQryInOutFundRecord", "reqQryInOutFundRecord.txt", ORVO_RECORD(COrvoReqQryCapTransferRecordField),
     "OrgID,AccountID", sendRecord<&Api::reqQryInOutFundRecord>, nullptr},
    {"reqInPosition", "reqInPosition.txt", ORVO_RECORD(COrvoReqPosTransferField),
     "AccountID,Volume,SecuritiesId>SecuritiesID", sendRecord<&Api::reqInPosition>, nullptr},
    {"reqOutPosition", "reqOutPosition.txt", ORVO_RECORD(COrvoReqPosTransferField),
     "AccountID,Volume,SecuritiesId>SecuritiesID", sendRecord<&Api::reqOutPosition>, nullptr},
    {"reqInOutPosition", "reqInOutPosition.txt", ORVO_RECORD(COrvoReqInOutPositionField),
     "AccountID,Volume,SecuritiesId>SecuritiesID,InOutDirection", sendRecord<&Api::reqInOutPosition>, nullptr},
    {"reqQryInOutPositionRecord", "reqQryInOutPositionRecord.txt", ORVO_RECORD(COrvoReqQryPositionTransferRecordField),
     "AccountID,SecuritiesId>SecuritiesID", sendRecord<&Api::reqQryInOutPositionRecord>, nullptr},
    {"reqQryInOutPositionDetails", "reqQryInOutPositionDetails.txt",
     ORVO_RECORD(COrvoReqQryInOutPositionDetailsField), "AccountID,SecuritiesId>SecuritiesID",
     sendRecord<&Api::reqQryInOutPositionDetails>, nullptr},
    {"reqQryGateWaysRecord", "reqQryGateWaysRecord.txt", ORVO_RECORD(COrvoReqQryAvailableGateWayRecordField),
     "AccountID", sendRecord<&Api::reqQryGateWaysRecord>, nullptr},
    {"reqQryExchangeGateway", "reqQryExchangeGateway.txt", ORVO_RECORD(COrvoReqQryExChangeGateWayField), "AccountID",
     sendRecord<&Api::reqQryExChangeGateWay>, nullptr},
    {"reqBtFundTransfer", "reqBTFundTransfer.txt", ORVO_RECORD(COrvoReqBTCapTransferManagerField),
     "AccountID,Fundamt,Direction", sendRecord<&Api::reqBTFundTransfer>, nullptr},
    {"reqQryBtFundTransfer", "reqQryBTFundTransferRecord.txt", ORVO_RECORD(COrvoReqQryBTCapTransferManagerField),
     "AccountID", sendRecord<&Api::reqQryBTFundTransferRecord>, nullptr},
    {"reqQryBtFund", "reqQryBtFund.txt", ORVO_RECORD(COrvoReqQryClientAccountFundManagerField), "AccountID,Market",
     sendRecord<&Api::reqQryBtFund>, nullptr},
    {"reqQryFund", "reqQryFund.txt", ORVO_RECORD(COrvoReqQryClientAccountField), "AccountID",
     sendRecord<&Api::reqQryFund>, nullptr},
    {"reqQryPosition", "reqQryPosition.txt", ORVO_RECORD(COrvoReqQryPositionField), "AccountID,SecuritiesID,Market",
     sendRecord<&Api::reqQryPosition>, nullptr},
    {"reqQryQFIIPosition", "reqQryQFIIPosition.txt", ORVO_RECORD(COrvoReqQryQFIIPositionField),
     "AccountID,SecuritiesID,Market", sendRecord<&Api::reqQryQFIIPosition>, nullptr},
    {"reqQrySecurities", "reqQrySecurities.txt", ORVO_RECORD(COrvoReqQrySecuritiesField), "SecuritiesID",
     sendRecord<&Api::reqQrySecurities>, nullptr},
    {"reqQryRightsAndInterests", "reqQryRightsAndInterests.txt", ORVO_RECORD(COrvoReqQryStockQuotaField),
     "AccountID,SecuritiesType#,SecuritiesID", sendRecord<&Api::reqQryRightsAndInterests>, nullptr},
    {"reqQryInvestorInfo", "reqQryInvestorInfo.txt", ORVO_RECORD(COrvoReqQryInvestorInfoField), "AccountID",
     sendRecord<&Api::reqQryInvestorInfo>, nullptr},
    {"reqQryPrcProgramInfo", "reqQryPrcProgram.txt", ORVO_RECORD(COrvoReqQryPrcProgramInfoField),
     "AccountID,PrcProgramType", sendRecord<&Api::reqQryPrcProgramInfo>, nullptr},
    {"reqTenderOfferOrder", "reqTenderOfferOrder.txt", ORVO_RECORD(COrvoReqTenderOfferOrderField),
     "SecuritiesID,Direction,Volume,Operway,ExchangeFrontID#,TendererID,OperWayEx,UserLocalID",
     sendWithOrderId<&Api::reqTenderOfferOrder>, nullptr},
    {"reqWarrantExerciseOrder", "reqWarrantExerciseOrder.txt", ORVO_RECORD(COrvoReqWarrantExerciseOrderField),
     "SecuritiesID,Direction,LimitPrice,Volume,OrderType,Operway,ExchangeFrontID#,OperWayEx,UserLocalID",
     sendWithOrderId<&Api::reqWarrantExerciseOrder>, nullptr},
};
// clang-format on

}  // namespace

// Returns the table in its listed order.
const std::vector<ProbeCommand>& probeCommands() {
    return kCommands;
}

// Linear scan with an exact, case-sensitive name match; the first matching row wins and unknown
// names give nullptr.
const ProbeCommand* findProbeCommand(const std::string& name) {
    for (const ProbeCommand& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}
