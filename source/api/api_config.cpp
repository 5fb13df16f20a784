#include "api_config.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "OrvoSecuritiesTraderApi.h"
#include "api_common_utils.h"
#include "api_log.h"
#include "config_file_process.h"

namespace {

using Api::utils::CommonUtils;

constexpr const char* kPublicHeaderName = "OrvoSecuritiesTraderApi.h";
constexpr int kMaxPort = 65535;

// A refusal with a fixed text: error log, onApiMsg and the code.
int Refuse(OrvoSecuritiesTraderSpi* spi, int code, const char* message) {
    API_LOG_ERROR("%s", message);
    if (spi != nullptr) spi->onApiMsg(code, message);
    return code;
}

// A refusal whose text has arguments; the format reaches onApiMsg as it is.
#define CONFIG_REFUSE(spi, code, ...)                               \
    do {                                                            \
        API_LOG_ERROR(__VA_ARGS__);                                 \
        if ((spi) != nullptr) (spi)->onApiMsg((code), __VA_ARGS__); \
        return (code);                                              \
    } while (0)

// An integer setting that must lie within [lowest, highest].
struct RangeRule {
    int ApiConfigParam::*field;
    int lowest;
    int highest;
    int code;
    const char* message;
};

// The rules in the order they are checked; CpuCore and FpgaRspRcv are checked
// between the groups.
const RangeRule kCounterRules[] = {
    {&ApiConfigParam::DependentCounterVersion, 1, 2, 26, "DependentCounterVersion param illegal, check fail"},
    {&ApiConfigParam::orderWarm, 0, 1, 3, "OrderWarm param illegal, check fail"},
};
const RangeRule kConnectionRules[] = {
    {&ApiConfigParam::LoopRepeatConnect, 0, 1, 40, "LoopRepeatConnect param illegal, check fail"},
    {&ApiConfigParam::RecvSendDetach, 0, 1, 41, "RecvSendDetach param illegal, check fail"},
    {&ApiConfigParam::AutoReLogin, 0, 1, 39, "AutoReLogin param illegal, check fail"},
    {&ApiConfigParam::socketFlag, 0, 1, 5, "socket is block or not, check error"},
    {&ApiConfigParam::softRspRcv, 0, 1, 6, "SoftRspRcv param illegal, check fail"},
};
const RangeRule kSwitchRules[] = {
    {&ApiConfigParam::CaptureSignal, 0, 1, 50, "CaptureSignal param illegal, check fail"},
    {&ApiConfigParam::ThreadSafe, 0, 1, 10, "ThreadSafe param illegal, check fail"},
    {&ApiConfigParam::openEncryption, 0, 1, 53, "OpenEncryption param illegal, check fail"},
    {&ApiConfigParam::SuperLog, 0, 1, 23, "SuperLog param illegal, check fail"},
    {&ApiConfigParam::CreateRtnOrderByRtnTrade, 0, 1, 38, "CreateRtnOrderByRtnTrade param illegal, check fail"},
    {&ApiConfigParam::apiMode, 0, 1, 21, "ApiMode param illegal, check fail"},
    {&ApiConfigParam::TradeProtocol, 1, 2, 56, "TradeProtocol param illegal, check fail"},
    {&ApiConfigParam::EnableUdpEfviTrade, 0, 1, 57, "EnableUdpEfviTrade param illegal, check fail"},
};
const RangeRule kTradeLinkRules[] = {
    {&ApiConfigParam::EstablishTradeLink, 0, 1, 58, "EstablishTradeLink param illegal, check fail"},
};

template <std::size_t N>
int checkRanges(const ApiConfigParam& param, const RangeRule (&rules)[N], OrvoSecuritiesTraderSpi* spi) {
    for (const RangeRule& rule : rules) {
        int value = param.*rule.field;
        if (value < rule.lowest || value > rule.highest) return Refuse(spi, rule.code, rule.message);
    }
    return 0;
}

// Each core must be -1 (no binding) or a processor that is online; an invalid
// one is set to -1. Both are examined before the verdict.
bool checkCores(int (&cores)[2]) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    bool valid = true;
    for (int& core : cores) {
        if (core == -1) {
            API_LOG_INFO("close core bind");
        } else if (core < 0 || core >= online) {
            core = -1;
            valid = false;
        }
    }
    return valid;
}

bool isUdpFront(const std::string& url) {
    std::string protocol = std::get<0>(ApiConfiguration::DecodeURL(url));
    for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return protocol == "udp" && ApiConfiguration::isValidFrontUrl(url);
}

int checkFronts(const ApiConfigParam& param, OrvoSecuritiesTraderSpi* spi) {
    for (const std::string& url : param.ManagerURL) {
        if (!url.empty() && !ApiConfiguration::isValidFrontUrl(url))
            CONFIG_REFUSE(spi, 27, "Manager URL Check Fail,URL %s", url.c_str());
    }
    for (const std::string& url : param.QueryURL) {
        if (!url.empty() && !ApiConfiguration::isValidFrontUrl(url))
            CONFIG_REFUSE(spi, 32, "Counter Query URL Check Fail,URL %s", url.c_str());
    }
    if (!param.TradeURL.empty() && !ApiConfiguration::isValidFrontUrl(param.TradeURL))
        CONFIG_REFUSE(spi, 33, "Counter Trade URL Check Fail,URL %s", param.TradeURL.c_str());
    if (!param.UdpTradeURL.empty() && !isUdpFront(param.UdpTradeURL))
        CONFIG_REFUSE(spi, 55, "Counter UDP Trade URL Check Fail,URL %s", param.UdpTradeURL.c_str());
    return 0;
}

// Reads the keys that stand before any section header; a key the file lacks
// keeps the value already in the record.
class KeyReader {
public:
    explicit KeyReader(const ConfigFile& file) : file_(file) {}

    bool Has(const char* key) const { return file_.CheckConfExists(key); }
    const Chameleon& Value(const char* key) const { return file_.Value(key); }

    void Read(const char* key, int& field) const {
        if (Has(key)) field = Value(key).toInt();
    }
    void Read(const char* key, uint64_t& field) const {
        if (Has(key)) field = static_cast<uint64_t>(static_cast<int64_t>(Value(key).toInt()));
    }
    void Read(const char* key, unsigned char& field) const {
        if (Has(key)) field = static_cast<unsigned char>(Value(key).toInt());
    }
    void Read(const char* key, char& field) const {
        if (Has(key)) field = Value(key).toChar();
    }
    void Read(const char* key, std::string& field, std::size_t maxLength = std::string::npos) const {
        if (Has(key)) field = Value(key).toString().substr(0, maxLength);
    }

private:
    const ConfigFile& file_;
};

// The unsplit URL list texts, for printing.
struct UrlTexts {
    std::string manager;
    std::string query;
};

UrlTexts readKeys(const ConfigFile& file, int node, char market, ApiConfigParam& p) {
    const KeyReader keys(file);
    UrlTexts urls;
    keys.Read("IsJustConnectManager", p.isJustConnectManager);
    keys.Read("HeartBeatInterval", p.heartBeatInterval);
    keys.Read("HeartBeatTimeOutCnt", p.heartBeatTimeCnt);
    keys.Read("OrderWarm", p.orderWarm);
    keys.Read("SoftRspRcv", p.softRspRcv);
    keys.Read("FpgaRspRcv", p.fpgaRspRcv);
    keys.Read("ApiMode", p.apiMode);
    keys.Read("SuperLog", p.SuperLog);
    keys.Read("CaptureSignal", p.CaptureSignal);
    keys.Read("ThreadSafe", p.ThreadSafe);
    keys.Read("IdleSpinMicros", p.IdleSpinMicros);
    keys.Read("CreateRtnOrderByRtnTrade", p.CreateRtnOrderByRtnTrade);
    if (keys.Has("CpuCore")) ApiConfiguration::parseCpuCore(keys.Value("CpuCore").toString(), p.coreNum);
    keys.Read("SocketBlockFlag", p.socketFlag);
    keys.Read("ManagerURL", urls.manager);
    keys.Read("QueryURL", urls.query);
    p.ManagerURL = ApiConfiguration::splitUrlList(urls.manager);
    p.QueryURL = ApiConfiguration::splitUrlList(urls.query);
    keys.Read("TradeURL", p.TradeURL);
    keys.Read("UdpTradeURL", p.UdpTradeURL);
    keys.Read("TradeProtocol", p.TradeProtocol);
    keys.Read("EnableUdpEfviTrade", p.EnableUdpEfviTrade);
    keys.Read("EstablishTradeLink", p.EstablishTradeLink);
    // The market and node of the call win over the file unless market is NUL.
    p.Market = market;
    p.SubClientIndex = node;
    if (market == '\0') keys.Read("Market", p.Market);
    keys.Read("OperWay", p.OperWay);
    keys.Read("AppID", p.AppID);
    if (market == '\0') keys.Read("SubClientIndex", p.SubClientIndex);
    keys.Read("FlowRebuildFlag", p.FlowRebuildFlag);
    keys.Read("DependentCounterVersion", p.DependentCounterVersion);
    keys.Read("BusinessCode", p.BusinessCode, kBusinessCodeMaxLength);
    keys.Read("AutoReLogin", p.AutoReLogin);
    keys.Read("AutoReLoginRspSwitch", p.AutoReLoginRspSwitch);
    keys.Read("LoopRepeatConnect", p.LoopRepeatConnect);
    keys.Read("RecvSendDetach", p.RecvSendDetach);
    keys.Read("PcPrefix", p.PcPrefix, kPcPrefixMaxLength);
    keys.Read("SolarfareTradeEthName", p.SolarfareTradeEthName);
    keys.Read("openEncryption", p.openEncryption);
    keys.Read("SuperviseExtraInfo", p.SuperviseExtraInfo);
    keys.Read("ApiIncludePath", p.ApiIncludePath);
    keys.Read("AllSuperviseInfo", p.AllSuperviseInfo);
    return urls;
}

// One CpuCore part: empty is "no binding", no number at all names no core;
// text after the number is ignored as for every integer key.
int parseCore(const std::string& part) {
    const std::string text = trim(part);
    if (text.empty()) return -1;
    char* end = nullptr;
    long core = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || core < INT_MIN || core > INT_MAX) return kInvalidCore;
    return static_cast<int>(core);
}

std::string FormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&line[0], line.size() + 1, format, args);
    va_end(args);
    return line;
}

}  // namespace

ApiConfiguration::ApiConfiguration() = default;
ApiConfiguration::~ApiConfiguration() = default;

int ApiConfiguration::LoadApiConfigParam(const std::string& configPath, int node, char market, ApiConfigParam& tmpParam,
                                         OrvoSecuritiesTraderSpi* spi) {
    if (!m_configFile) m_configFile = std::make_unique<ConfigFile>();
    if (!m_configFile->reloadConfigFile(configPath))
        CONFIG_REFUSE(spi, -1, "config param file not exist,path [%s]", configPath.c_str());
    tmpParam = ApiConfigParam();
    const UrlTexts urls = readKeys(*m_configFile, node, market, tmpParam);
    PrintApiConfig(tmpParam, urls.manager.c_str(), urls.query.c_str());
    return 0;
}

ApiConfigParam ApiConfiguration::fromConfigParam(const ConfigParam& record) {
    ApiConfigParam p;
    p.isJustConnectManager = record.IsJustConnectManager ? 1 : 0;
    p.heartBeatInterval = record.HeartBeatInterval;
    p.heartBeatTimeCnt = record.HeartBeatTimeOutCnt;
    p.orderWarm = record.OrderWarm;
    p.coreNum[0] = record.CpuCore[0];
    p.coreNum[1] = record.CpuCore[1];
    p.softRspRcv = record.SoftRspRcv;
    p.fpgaRspRcv = record.FpgaRspRcv;
    p.socketFlag = record.SocketBlockFlag;
    p.apiMode = record.ApiMode;
    p.ManagerURL = splitUrlList(record.ManagerURL);
    p.QueryURL = splitUrlList(record.QueryURL);
    p.TradeURL = record.TradeURL;
    p.UdpTradeURL = record.UdpTradeURL;
    p.TradeProtocol = record.TradeProtocol;
    p.EnableUdpEfviTrade = record.EnableUdpEfviTrade;
    p.EstablishTradeLink = record.EstablishTradeLink;
    p.Market = record.Market;
    p.OperWay = record.OperWay;
    p.AppID = record.AppID;
    p.SubClientIndex = record.SubClientIndex;
    p.FlowRebuildFlag = record.FlowRebuildFlag;
    p.DependentCounterVersion = record.DependentCounterVersion;
    p.SuperLog = record.SuperLog;
    p.BusinessCode = record.businessCode.substr(0, kBusinessCodeMaxLength);
    p.CreateRtnOrderByRtnTrade = record.CreateRtnOrderByRtnTrade;
    p.PcPrefix = record.PcPrefix.substr(0, kPcPrefixMaxLength);
    p.AutoReLogin = record.AutoReLogin;
    p.AutoReLoginRspSwitch = record.AutoReLoginRspSwitch;
    p.LoopRepeatConnect = record.LoopRepeatConnect;
    p.RecvSendDetach = record.RecvSendDetach;
    p.SolarfareTradeEthName = record.SolarfareTradeEthName;
    p.openEncryption = record.openEncryption;
    p.SuperviseExtraInfo = record.SuperviseExtraInfo;
    p.ApiIncludePath = record.ApiIncludePath;
    p.AllSuperviseInfo = record.AllSuperviseInfo;
    p.CaptureSignal = record.CaptureSignal;
    p.ThreadSafe = record.ThreadSafe;
    return p;
}

int ApiConfiguration::CheckParam(ApiConfigParam& param, OrvoSecuritiesTraderSpi* spi) {
    if (!CompareVersion(param.ApiIncludePath)) return Refuse(spi, 43, "api version compare failed");
    if (int code = checkRanges(param, kCounterRules, spi)) return code;
    if (!checkCores(param.coreNum)) return Refuse(spi, 4, "coreNum param check fail");
    if (int code = checkRanges(param, kConnectionRules, spi)) return code;
    if (param.fpgaRspRcv != '0' && param.fpgaRspRcv != '1')
        return Refuse(spi, 48, "FpgaRspRcv param illegal, check fail");
    if (int code = checkRanges(param, kSwitchRules, spi)) return code;
    if (param.ManagerURL.empty() && param.QueryURL.empty())
        return Refuse(spi, 28, "illegal URL. ManagerURL and QueryURL both empty");
    if (param.SuperviseExtraInfo.size() > kSuperviseExtraInfoMaxLength)
        CONFIG_REFUSE(spi, 46, "SuperviseExtraInfo too long, more than 128, size is [%zu], data is [%s]",
                      param.SuperviseExtraInfo.size(), param.SuperviseExtraInfo.c_str());
    if (param.AllSuperviseInfo.size() > kAllSuperviseInfoMaxLength)
        CONFIG_REFUSE(spi, 47, "AllSuperviseInfo too long, more then 384, size is [%zu], data is [%s]",
                      param.AllSuperviseInfo.size(), param.AllSuperviseInfo.c_str());
    if (int code = checkRanges(param, kTradeLinkRules, spi)) return code;
    return checkFronts(param, spi);
}

bool ApiConfiguration::CompareVersion(const std::string& apiIncludePath) {
    if (apiIncludePath.empty()) return true;
    const std::string path = apiIncludePath + kPublicHeaderName;
    std::ifstream header(path);
    if (!header.is_open()) {
        API_LOG_INFO("Failed to open ApiIncludePath file. [%s]", path.c_str());
        return false;
    }
    const std::string libraryVersion = OrvoSecuritiesTraderApi::getVersion();
    std::string headerVersion;
    std::string line;
    while (std::getline(header, line)) {
        if (line.find(libraryVersion) != std::string::npos) return true;
        if (line.find("API_VERSION") == std::string::npos) continue;
        std::string::size_type open = line.find('"');
        std::string::size_type close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) headerVersion = line.substr(open + 1, close - open - 1);
    }
    API_LOG_INFO("compare version failed OrvoSecuritiesTraderApi version is [%s], lib version is [%s]",
                 headerVersion.c_str(), libraryVersion.c_str());
    return false;
}

std::vector<std::string> ApiConfiguration::formatApiConfig(const ApiConfigParam& p, const char* managerUrl,
                                                           const char* queryUrl) {
    auto text = [](const char* value) { return value != nullptr ? value : ""; };
    return {
        "========Api input param========",
        FormatLine("ApiVersion              :%s", OrvoSecuritiesTraderApi::getVersion()),
        FormatLine("IsJustConnectManager    :%d", p.isJustConnectManager),
        FormatLine("HeartBeatInterval       :%lu", static_cast<unsigned long>(p.heartBeatInterval)),
        FormatLine("HeartBeatTimeOutCnt     :%lu", static_cast<unsigned long>(p.heartBeatTimeCnt)),
        FormatLine("OrderWarm               :%d", p.orderWarm),
        FormatLine("apiMode                 :%d", p.apiMode),
        FormatLine("SuperLog                :%d", p.SuperLog),
        FormatLine("CreateRtnOrderByRtnTrade:%d", p.CreateRtnOrderByRtnTrade),
        FormatLine("SoftRspRcv              :%d", p.softRspRcv),
        FormatLine("FpgaRspRcv              :%c", p.fpgaRspRcv),
        FormatLine("IsOnlyQuery             :%d", p.IsOnlyQuery),
        FormatLine("CpuCore                 :%d,%d", p.coreNum[0], p.coreNum[1]),
        FormatLine("SocketBlockFlag         :%d", p.socketFlag),
        FormatLine("ManagerURL              :%s", text(managerUrl)),
        FormatLine("QueryURL                :%s", text(queryUrl)),
        FormatLine("TradeURL                :%s", p.TradeURL.c_str()),
        FormatLine("UdpTradeURL             :%s", p.UdpTradeURL.c_str()),
        FormatLine("TradeProtocol           :%d", p.TradeProtocol),
        FormatLine("EnableUdpEfviTrade      :%d", p.EnableUdpEfviTrade),
        FormatLine("Market                  :%c", p.Market),
        FormatLine("OperWay                 :%c", p.OperWay),
        FormatLine("AppID                   :%s", p.AppID.c_str()),
        FormatLine("PcPrefix                :%s", p.PcPrefix.c_str()),
        FormatLine("SubClientIndex          :%d", p.SubClientIndex),
        FormatLine("FlowRebuildFlag         :%d", p.FlowRebuildFlag),
        FormatLine("DependentCounterVersion :%d", p.DependentCounterVersion),
        FormatLine("BusinessCode            :%s", p.BusinessCode.c_str()),
        FormatLine("AutoReLogin             :%d", p.AutoReLogin),
        FormatLine("AutoReLoginRspSwitch    :%d", p.AutoReLoginRspSwitch),
        FormatLine("LoopRepeatConnect       :%d", p.LoopRepeatConnect),
        FormatLine("RecvSendDetach          :%d", p.RecvSendDetach),
        FormatLine("SolarfareTradeEthName   :%s", p.SolarfareTradeEthName.c_str()),
        FormatLine("openEncryption          :%d", p.openEncryption),
        FormatLine("SuperviseExtraInfo      :%s", p.SuperviseExtraInfo.c_str()),
        FormatLine("ApiIncludePath          :%s", p.ApiIncludePath.c_str()),
        FormatLine("AllSuperviseInfo        :%s", p.AllSuperviseInfo.c_str()),
        FormatLine("CaptureSignal           :%d", p.CaptureSignal),
        FormatLine("ThreadSafe              :%d", p.ThreadSafe),
        FormatLine("IdleSpinMicros          :%d", p.IdleSpinMicros),
        FormatLine("EstablishTradeLink      :%d", p.EstablishTradeLink),
    };
}

void ApiConfiguration::PrintApiConfig(const ApiConfigParam& param, const char* managerUrl, const char* queryUrl) {
    for (const std::string& line : formatApiConfig(param, managerUrl, queryUrl)) {
        API_LOG_INFO("%s", line.c_str());
    }
}

std::tuple<std::string, std::string, int> ApiConfiguration::DecodeURL(std::string uri) {
    const std::tuple<std::string, std::string, int> failed("err", "err", -1);
    const std::string::size_type scheme = uri.find("://");
    if (scheme == std::string::npos) return failed;
    const std::string::size_type hostStart = scheme + 3;
    const std::string::size_type portColon = uri.rfind(':');
    if (portColon == std::string::npos || portColon < hostStart) return failed;
    const std::string portText = uri.substr(portColon + 1);
    if (portText.empty() || portText.size() > 5 || !CommonUtils::validDigit(portText.c_str())) return failed;
    const int port = std::atoi(portText.c_str());
    if (port > kMaxPort) return failed;
    return std::make_tuple(uri.substr(0, scheme), uri.substr(hostStart, portColon - hostStart), port);
}

bool ApiConfiguration::isValidFrontUrl(const std::string& url) {
    return CommonUtils::urlcheck(url.c_str(), false) && std::get<2>(DecodeURL(url)) > 0;
}

std::vector<std::string> ApiConfiguration::splitUrlList(const std::string& text) {
    std::vector<std::string> pieces;
    CommonUtils::splitString(text, pieces, ";");
    std::vector<std::string> urls;
    for (std::string& piece : pieces) {
        if (!piece.empty()) urls.push_back(std::move(piece));
    }
    return urls;
}

void ApiConfiguration::parseCpuCore(const std::string& text, int (&cores)[2]) {
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) {
        cores[0] = cores[1] = parseCore(text);
        return;
    }
    cores[0] = parseCore(text.substr(0, comma));
    cores[1] = parseCore(text.substr(comma + 1));
}
