/*
 * Loads, checks, prints and decodes the API configuration. LoadApiConfigParam reloads the
 * ConfigFile and resets the candidate to its defaults. readKeys then walks the configKeys() table
 * through KeyReader and collects unknown keys and unreadable integers as warnings; these go to the
 * log and to the Spi with code 0, and the candidate is printed. fromConfigParam builds a candidate
 * from the application's record instead. CheckParam runs checkKey over configCheckOrder() and
 * stops at the first refusal, which is logged at error level, sent through onApiMsg and returned.
 * The URL and CpuCore helpers serve both reading and checking.
 */
#include "api/api_config.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "OrvoSecuritiesTraderApi.h"
#include "api/config_keys.h"
#include "common_utils/api_common_utils.h"
#include "config_file_process.h"
#include "log/api_log.h"

namespace {

using Api::utils::CommonUtils;

constexpr const char* kPublicHeaderName = "OrvoSecuritiesTraderApi.h";
constexpr int kMaxPort = 65535;

// A refusal with a fixed text: error log, onApiMsg and the code.
int refuse(OrvoSecuritiesTraderSpi* spi, int code, const char* message) {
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

// Each core must be -1 (no binding) or a processor that is online; an invalid
// one is set to -1. Both are examined before the verdict.
bool checkCores(int (&cores)[2]) {
    // A core is valid only in 0..online-1. With 8 online, CpuCore "3,8" keeps 3, resets 8 to -1
    // and returns false.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    bool valid = true;
    // There is no early exit, so both entries are examined and each invalid one is reset, even
    // after the first failure.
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

// Runs the check of one key; 0, or its code after reporting it.
int checkKey(const ConfigKey& key, ApiConfigParam& param, OrvoSecuritiesTraderSpi* spi) {
    const KeyField& field = key.field;
    // Each case reads only the member pointer of field that fits its check, so the key table must
    // pair every check with a field of that type.
    switch (key.check) {
        case KeyCheck::None:
            return 0;
        case KeyCheck::Range: {
            const int value = param.*field.asInt;
            // Both bounds are inclusive: with lowest 1 and highest 10, the values 1 and 10 pass
            // and 0 and 11 are refused.
            return value < key.lowest || value > key.highest ? refuse(spi, key.code, key.message) : 0;
        }
        case KeyCheck::OnlineCores:
            return checkCores(param.*field.asCores) ? 0 : refuse(spi, key.code, key.message);
        case KeyCheck::ZeroOrOneChar: {
            const char value = param.*field.asChar;
            // The characters '0' and '1' are tested, not the numbers 0 and 1.
            return value != '0' && value != '1' ? refuse(spi, key.code, key.message) : 0;
        }
        case KeyCheck::HeaderVersion:
            return ApiConfiguration::CompareVersion(param.*field.asText) ? 0 : refuse(spi, key.code, key.message);
        case KeyCheck::MaxLength: {
            const std::string& text = param.*field.asText;
            // The key's message is formatted with the length first and the text second, so its
            // format must take a size and then a string.
            if (text.size() > key.maxLength) CONFIG_REFUSE(spi, key.code, key.message, text.size(), text.c_str());
            return 0;
        }
        case KeyCheck::FrontList:
            for (const std::string& url : param.*field.asList) {
                // Empty entries are skipped. The first bad URL stops the check, and its text is
                // reported.
                if (!url.empty() && !ApiConfiguration::isValidFrontUrl(url))
                    CONFIG_REFUSE(spi, key.code, key.message, url.c_str());
            }
            return 0;
        case KeyCheck::Front:
        case KeyCheck::UdpFront: {
            const std::string& url = param.*field.asText;
            const bool valid = key.check == KeyCheck::Front ? ApiConfiguration::isValidFrontUrl(url) : isUdpFront(url);
            // An empty URL passes both kinds; UdpFront additionally needs the "udp" protocol.
            if (!url.empty() && !valid) CONFIG_REFUSE(spi, key.code, key.message, url.c_str());
            return 0;
        }
    }
    // Reached only for a check value outside the enumeration, which passes.
    return 0;
}

// Whether text (surrounding blanks aside) is one whole decimal integer.
bool isWholeInteger(const std::string& text) {
    // " 12 " counts as whole. "12abc" and "" do not.
    const std::string trimmed = trim(text);
    if (trimmed.empty()) return false;
    char* end = nullptr;
    errno = 0;
    (void)std::strtoll(trimmed.c_str(), &end, 10);
    // errno catches overflow, so "99999999999999999999" is refused. *end must be the terminator,
    // so "12abc" (end at 'a') is refused.
    return errno == 0 && *end == '\0';
}

// Reads the keys that stand before any section header; a key the file lacks
// keeps the value already in the record. What the reader cannot use (a key it
// does not know, an integer it cannot read whole) is collected as warnings;
// the value taken is the one the conversion gives, as it always was.
class KeyReader {
public:
    explicit KeyReader(const ConfigFile& file) : m_file(file) {}

    bool has(const char* key) const { return m_file.CheckConfExists(key); }
    const Chameleon& Value(const char* key) const { return m_file.Value(key); }

    void read(const ConfigKey& key, ApiConfigParam& p, std::vector<std::string>& warnings) const {
        // A key the file lacks leaves the field as it is: the default, or the market and node set
        // by readKeys.
        if (!has(key.name)) return;
        const Chameleon& value = Value(key.name);
        const KeyField& f = key.field;
        switch (key.type) {
            case KeyType::Int:
            case KeyType::UInt64:
            case KeyType::Byte:
                // The warning only reports; the value from toInt is still stored below, and the
                // warning shows that value.
                if (!isWholeInteger(value.toString()))
                    warnings.push_back("config key [" + std::string(key.name) + "] value [" + value.toString() +
                                       "] is not an integer, read as " + std::to_string(value.toInt()));
                if (key.type == KeyType::Int) p.*f.asInt = value.toInt();
                if (key.type == KeyType::UInt64)
                    p.*f.asUInt64 = static_cast<uint64_t>(static_cast<int64_t>(value.toInt()));
                // The cast keeps the low byte, so 300 is stored as 44.
                if (key.type == KeyType::Byte) p.*f.asByte = static_cast<unsigned char>(value.toInt());
                return;
            case KeyType::Char:
                p.*f.asChar = value.toChar();
                return;
            case KeyType::Text:
                // The cut applies only to keys without a check. A checked key keeps its full text
                // so that its MaxLength check can refuse it. Example: maxLength 4 and "ABCDEF"
                // unchecked gives "ABCD".
                p.*f.asText = key.check == KeyCheck::None && key.maxLength > 0
                                  ? value.toString().substr(0, key.maxLength)
                                  : value.toString();
                return;
            case KeyType::UrlList:
                p.*f.asList = ApiConfiguration::splitUrlList(value.toString());
                return;
            case KeyType::CorePair:
                ApiConfiguration::parseCpuCore(value.toString(), p.*f.asCores);
                return;
        }
    }

private:
    const ConfigFile& m_file;
};

// The unsplit URL list texts, for printing.
struct UrlTexts {
    std::string manager;
    std::string query;
};

UrlTexts readKeys(const ConfigFile& file, int node, char market, ApiConfigParam& p,
                  std::vector<std::string>& warnings) {
    const KeyReader keys(file);
    // The market and node of the call win over the file unless market is NUL.
    p.Market = market;
    p.SubClientIndex = node;
    for (const ConfigKey& key : configKeys()) {
        // With a market given, those keys are skipped and the call's values stay.
        if (key.onlyWithoutMarket && market != '\0') continue;
        keys.read(key, p, warnings);
    }
    for (const std::string& name : file.entriesBeforeSections()) {
        // Unknown keys are only warned about; loading goes on.
        if (findConfigKey(name) == nullptr) warnings.push_back("config key [" + name + "] unknown, ignored");
    }
    UrlTexts urls;
    // The raw texts are kept because the record holds only the split lists, and the print shows
    // them unsplit.
    if (keys.has("ManagerURL")) urls.manager = keys.Value("ManagerURL").toString();
    if (keys.has("QueryURL")) urls.query = keys.Value("QueryURL").toString();
    return urls;
}

// One CpuCore part: empty is "no binding", no number at all names no core;
// text after the number is ignored as for every integer key.
int parseCore(const std::string& part) {
    const std::string text = trim(part);
    // An empty part means no binding.
    if (text.empty()) return -1;
    char* end = nullptr;
    long core = std::strtol(text.c_str(), &end, 10);
    // "abc" leaves end at the start, giving kInvalidCore. "3x" gives 3, since trailing text is
    // ignored. The range test guards against a long wider than int.
    if (end == text.c_str() || core < INT_MIN || core > INT_MAX) return kInvalidCore;
    return static_cast<int>(core);
}

std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // With a null buffer, vsnprintf returns the length it needs. It runs on a copy because a
    // va_list can be consumed only once, and args is needed again.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length (a formatting error) yields an empty string.
    std::string line(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // size()+1 lets vsnprintf write its terminating NUL into the string's own terminator slot, so
    // all length characters fit.
    if (length > 0) std::vsnprintf(&line[0], line.size() + 1, format, args);
    va_end(args);
    return line;
}

}  // namespace

ApiConfiguration::ApiConfiguration() = default;
ApiConfiguration::~ApiConfiguration() = default;

int ApiConfiguration::LoadApiConfigParam(const std::string& configPath, int node, char market, ApiConfigParam& tmpParam,
                                         OrvoSecuritiesTraderSpi* spi) {
    // One ConfigFile is created on first use and reloaded on each later call.
    if (!m_configFile) m_configFile = std::make_unique<ConfigFile>();
    if (!m_configFile->reloadConfigFile(configPath))
        CONFIG_REFUSE(spi, -1, "config param file not exist,path [%s]", configPath.c_str());
    // The reset drops anything from an earlier candidate, so keys missing from the file take their
    // defaults.
    tmpParam = ApiConfigParam();
    std::vector<std::string> warnings;
    const UrlTexts urls = readKeys(*m_configFile, node, market, tmpParam, warnings);
    for (const std::string& warning : warnings) {
        API_LOG_WARN("%s (file %s)", warning.c_str(), configPath.c_str());
        // Warnings reach the Spi with code 0 and never fail the load.
        if (spi != nullptr) spi->onApiMsg(0, "%s (file %s)", warning.c_str(), configPath.c_str());
    }
    PrintApiConfig(tmpParam, urls.manager.c_str(), urls.query.c_str());
    return 0;
}

ApiConfigParam ApiConfiguration::fromConfigParam(const ConfigParam& record) {
    ApiConfigParam p;
    // Any true value becomes 1, false becomes 0.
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
    for (const char* name : configCheckOrder()) {
        // The marker is an entry in the order list, not a key. Both lists empty is refused; one
        // empty list passes.
        if (name == kBothUrlListsEmpty) {
            if (param.ManagerURL.empty() && param.QueryURL.empty())
                return refuse(spi, kBothUrlListsEmptyCode, kBothUrlListsEmptyMessage);
            continue;
        }
        // The result of findConfigKey is used without a null test, so every other name in the
        // check order must be in the key table. Checks after the first failure do not run.
        if (int code = checkKey(*findConfigKey(name), param, spi)) return code;
    }
    return 0;
}

bool ApiConfiguration::CompareVersion(const std::string& apiIncludePath) {
    if (apiIncludePath.empty()) return true;
    // The file name is appended directly, so the path needs a trailing '/'. "/opt/inc/" gives
    // "/opt/inc/OrvoSecuritiesTraderApi.h", while "/opt/inc" gives
    // "/opt/incOrvoSecuritiesTraderApi.h".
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
        // Any line containing the library's version passes, not only the API_VERSION line.
        if (line.find(libraryVersion) != std::string::npos) return true;
        if (line.find("API_VERSION") == std::string::npos) continue;
        std::string::size_type open = line.find('"');
        std::string::size_type close = open == std::string::npos ? open : line.find('"', open + 1);
        // headerVersion keeps the quoted text of the last API_VERSION line and is used only for
        // the log; it stays empty if there is none.
        if (close != std::string::npos) headerVersion = line.substr(open + 1, close - open - 1);
    }
    API_LOG_INFO("compare version failed OrvoSecuritiesTraderApi version is [%s], lib version is [%s]",
                 headerVersion.c_str(), libraryVersion.c_str());
    return false;
}

std::vector<std::string> ApiConfiguration::formatApiConfig(const ApiConfigParam& p, const char* managerUrl,
                                                           const char* queryUrl) {
    // A null URL text prints as empty.
    auto text = [](const char* value) { return value != nullptr ? value : ""; };
    return {
        "========Api input param========",
        formatLine("ApiVersion              :%s", OrvoSecuritiesTraderApi::getVersion()),
        formatLine("IsJustConnectManager    :%d", p.isJustConnectManager),
        formatLine("HeartBeatInterval       :%lu", static_cast<unsigned long>(p.heartBeatInterval)),
        formatLine("HeartBeatTimeOutCnt     :%lu", static_cast<unsigned long>(p.heartBeatTimeCnt)),
        formatLine("OrderWarm               :%d", p.orderWarm),
        formatLine("apiMode                 :%d", p.apiMode),
        formatLine("SuperLog                :%d", p.SuperLog),
        formatLine("CreateRtnOrderByRtnTrade:%d", p.CreateRtnOrderByRtnTrade),
        formatLine("SoftRspRcv              :%d", p.softRspRcv),
        formatLine("FpgaRspRcv              :%c", p.fpgaRspRcv),
        formatLine("IsOnlyQuery             :%d", p.IsOnlyQuery),
        formatLine("CpuCore                 :%d,%d", p.coreNum[0], p.coreNum[1]),
        formatLine("SocketBlockFlag         :%d", p.socketFlag),
        formatLine("ManagerURL              :%s", text(managerUrl)),
        formatLine("QueryURL                :%s", text(queryUrl)),
        formatLine("TradeURL                :%s", p.TradeURL.c_str()),
        formatLine("UdpTradeURL             :%s", p.UdpTradeURL.c_str()),
        formatLine("TradeProtocol           :%d", p.TradeProtocol),
        formatLine("EnableUdpEfviTrade      :%d", p.EnableUdpEfviTrade),
        formatLine("Market                  :%c", p.Market),
        formatLine("OperWay                 :%c", p.OperWay),
        formatLine("AppID                   :%s", p.AppID.c_str()),
        formatLine("PcPrefix                :%s", p.PcPrefix.c_str()),
        formatLine("SubClientIndex          :%d", p.SubClientIndex),
        formatLine("FlowRebuildFlag         :%d", p.FlowRebuildFlag),
        formatLine("DependentCounterVersion :%d", p.DependentCounterVersion),
        formatLine("BusinessCode            :%s", p.BusinessCode.c_str()),
        formatLine("AutoReLogin             :%d", p.AutoReLogin),
        formatLine("AutoReLoginRspSwitch    :%d", p.AutoReLoginRspSwitch),
        formatLine("LoopRepeatConnect       :%d", p.LoopRepeatConnect),
        formatLine("RecvSendDetach          :%d", p.RecvSendDetach),
        formatLine("SolarfareTradeEthName   :%s", p.SolarfareTradeEthName.c_str()),
        formatLine("openEncryption          :%d", p.openEncryption),
        formatLine("SuperviseExtraInfo      :%s", p.SuperviseExtraInfo.c_str()),
        formatLine("ApiIncludePath          :%s", p.ApiIncludePath.c_str()),
        formatLine("AllSuperviseInfo        :%s", p.AllSuperviseInfo.c_str()),
        formatLine("CaptureSignal           :%d", p.CaptureSignal),
        formatLine("ThreadSafe              :%d", p.ThreadSafe),
        formatLine("IdleSpinMicros          :%d", p.IdleSpinMicros),
        formatLine("EstablishTradeLink      :%d", p.EstablishTradeLink),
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
    // At most five digits, all digits. "70000" then fails the port limit. Port 0 decodes here but
    // is refused by isValidFrontUrl.
    if (portText.empty() || portText.size() > 5 || !CommonUtils::validDigit(portText.c_str())) return failed;
    const int port = std::atoi(portText.c_str());
    if (port > kMaxPort) return failed;
    return std::make_tuple(uri.substr(0, scheme), uri.substr(hostStart, portColon - hostStart), port);
}

bool ApiConfiguration::isValidFrontUrl(const std::string& url) {
    // Requiring a port above 0 refuses both the failure value -1 and port 0.
    return CommonUtils::urlcheck(url.c_str(), false) && std::get<2>(DecodeURL(url)) > 0;
}

std::vector<std::string> ApiConfiguration::splitUrlList(const std::string& text) {
    std::vector<std::string> pieces;
    CommonUtils::splitString(text, pieces, ";");
    std::vector<std::string> urls;
    // "a;;b;" gives {"a", "b"}.
    for (std::string& piece : pieces) {
        if (!piece.empty()) urls.push_back(std::move(piece));
    }
    return urls;
}

void ApiConfiguration::parseCpuCore(const std::string& text, int (&cores)[2]) {
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) {
        // "3" binds both threads to 3, and "" sets both to -1.
        cores[0] = cores[1] = parseCore(text);
        return;
    }
    // "2,abc" gives {2, -2} and ",5" gives {-1, 5}. Text after a second comma stays in the second
    // part.
    cores[0] = parseCore(text.substr(0, comma));
    cores[1] = parseCore(text.substr(comma + 1));
}
