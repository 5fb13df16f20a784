// The configuration of one API object: the record of every behaviour switch,
// and the operations that load it from a file or from the application's
// ConfigParam record, validate it, print it and decode front URLs.
//
// A login builds a candidate record, validates it with CheckParam and only
// then commits it; a failed load or check leaves the active values in force.
#ifndef ORVO_API_CONFIG_H
#define ORVO_API_CONFIG_H

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class ConfigFile;
class OrvoSecuritiesTraderSpi;
struct ConfigParam;

struct ApiConfigParam {
    int isJustConnectManager = 0;
    uint64_t heartBeatInterval = 6;
    uint64_t heartBeatTimeCnt = 3;
    int orderWarm = 0;
    int coreNum[2] = {-1, -1};  // order-send thread, order-receive thread; -1 no binding
    int softRspRcv = 0;
    char fpgaRspRcv = '1';
    int socketFlag = 0;
    int apiMode = 1;
    std::vector<std::string> ManagerURL;
    std::vector<std::string> QueryURL;
    std::string TradeURL;
    std::string UdpTradeURL;
    int TradeProtocol = 1;
    int EnableUdpEfviTrade = 0;
    int EstablishTradeLink = 1;
    char Market = '1';
    char OperWay = '1';
    std::string AppID;
    int SubClientIndex = 0;
    unsigned char FlowRebuildFlag = 0;
    int DependentCounterVersion = 2;
    int IsOnlyQuery = 0;  // never set; printed only
    int SuperLog = 0;
    std::string BusinessCode;
    int CreateRtnOrderByRtnTrade = 0;
    std::string PcPrefix;
    int AutoReLogin = 0;
    int AutoReLoginRspSwitch = 0;
    int LoopRepeatConnect = 0;
    int RecvSendDetach = 0;
    std::string SolarfareTradeEthName;
    int openEncryption = 0;
    std::string SuperviseExtraInfo;
    std::string ApiIncludePath;
    std::string AllSuperviseInfo;
    int CaptureSignal = 1;
    int ThreadSafe = 0;
    // Configuration file only: how long the unbound sending and callback
    // threads keep polling after their last pass that did work before they
    // park, in microseconds; 0 parks at once. Negative values count as 0.
    int IdleSpinMicros = 50;

    // Receive time-out of the manager and query channels, in seconds.
    uint64_t heartBeatTimeout() const { return heartBeatInterval * heartBeatTimeCnt; }
};

// Limits of the texts that go into the login records.
constexpr std::size_t kPcPrefixMaxLength = 32;
constexpr std::size_t kBusinessCodeMaxLength = 4;
constexpr std::size_t kSuperviseExtraInfoMaxLength = 128;
constexpr std::size_t kAllSuperviseInfoMaxLength = 384;
// A CpuCore text that names no core.
constexpr int kInvalidCore = -2;

// The active configuration (its fields are read directly) and the reader that
// loads candidates from files. Failures are logged at error level and reported
// through the Spi's onApiMsg as well as returned.
class ApiConfiguration : public ApiConfigParam {
public:
    ApiConfiguration();
    ~ApiConfiguration();
    ApiConfiguration(const ApiConfiguration&) = delete;
    ApiConfiguration& operator=(const ApiConfiguration&) = delete;

    // Fills tmpParam with the defaults and the keys of the file (those before
    // any section header), then prints it. market NUL: Market and
    // SubClientIndex come from the file; otherwise market and node are used.
    // Returns 0, or -1 when the file cannot be opened ("config param file not
    // exist,path [%s]"). Nothing of the active configuration changes.
    int LoadApiConfigParam(const std::string& configPath, int node, char market, ApiConfigParam& tmpParam,
                           OrvoSecuritiesTraderSpi* spi);

    // Candidate built from the application's record: every field copied,
    // businessCode cut to 4 characters, PcPrefix to 32, URL lists split at ';'.
    static ApiConfigParam fromConfigParam(const ConfigParam& record);

    // 0, or the code of the first failed check. An out-of-range CpuCore entry
    // is set to -1.
    static int CheckParam(ApiConfigParam& param, OrvoSecuritiesTraderSpi* spi);

    // Makes a checked candidate the active configuration.
    void commit(const ApiConfigParam& candidate) { static_cast<ApiConfigParam&>(*this) = candidate; }

    // True when apiIncludePath is empty or the application's copy of the public
    // header, apiIncludePath + "OrvoSecuritiesTraderApi.h", carries the
    // library's version.
    static bool CompareVersion(const std::string& apiIncludePath);

    // Logs the configuration at info level, one setting per line;
    // managerUrl and queryUrl are the unsplit list texts.
    static void PrintApiConfig(const ApiConfigParam& param, const char* managerUrl, const char* queryUrl);
    // The lines that PrintApiConfig logs.
    static std::vector<std::string> formatApiConfig(const ApiConfigParam& param, const char* managerUrl,
                                                    const char* queryUrl);

    // (protocol, IP, port) of "protocol://IP:port"; ("err", "err", -1) when the
    // text has no "://", no ':' after it, or no port of 0..65535 after the last ':'.
    static std::tuple<std::string, std::string, int> DecodeURL(std::string uri);
    // A front the library can connect to: passes the counter URL check and
    // decodes to a port of 1..65535.
    static bool isValidFrontUrl(const std::string& url);

    // ';'-separated list without its empty entries.
    static std::vector<std::string> splitUrlList(const std::string& text);
    // CpuCore text "a,b" (or "a" for both); an empty part is -1 (no binding),
    // a part without a number is kInvalidCore.
    static void parseCpuCore(const std::string& text, int (&cores)[2]);

private:
    std::unique_ptr<ConfigFile> m_configFile;
};

#endif  // ORVO_API_CONFIG_H
