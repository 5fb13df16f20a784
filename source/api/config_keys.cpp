#include "api/config_keys.h"

#include <cstdio>
#include <type_traits>

#include "api/api_config.h"

namespace {

using P = ApiConfigParam;

// The field descriptor of a member: the pointer goes to the slot of its type.
template <class T>
KeyField fieldOf(T P::*member) {
    KeyField f;
    if constexpr (std::is_same_v<T, int>) f.asInt = member;
    if constexpr (std::is_same_v<T, uint64_t>) f.asUInt64 = member;
    if constexpr (std::is_same_v<T, unsigned char>) f.asByte = member;
    if constexpr (std::is_same_v<T, char>) f.asChar = member;
    if constexpr (std::is_same_v<T, std::string>) f.asText = member;
    if constexpr (std::is_same_v<T, std::vector<std::string>>) f.asList = member;
    if constexpr (std::is_same_v<T, int[2]>) f.asCores = member;
    return f;
}

// A key without a check.
template <class Member>
ConfigKey plain(const char* name, KeyType type, Member member, const char* defaultValue, const char* effect) {
    return {name, type, fieldOf(member), defaultValue, KeyCheck::None, 0, 0, 0, 0, "", false, effect};
}
// An integer key that must lie within [lowest, highest].
ConfigKey ranged(const char* name, int P::*member, const char* defaultValue, int lowest, int highest, int code,
                 const char* message, const char* effect) {
    return {name, KeyType::Int, fieldOf(member), defaultValue, KeyCheck::Range, lowest, highest,
            0,    code,         message,         false,        effect};
}
// A key with one of the other checks.
template <class Member>
ConfigKey checked(const char* name, KeyType type, Member member, const char* defaultValue, KeyCheck check, int code,
                  const char* message, const char* effect, std::size_t maxLength = 0) {
    return {name, type, fieldOf(member), defaultValue, check, 0, 0, maxLength, code, message, false, effect};
}
// A text key cut to maxLength characters.
ConfigKey cut(const char* name, std::string P::*member, std::size_t maxLength, const char* effect) {
    ConfigKey key = plain(name, KeyType::Text, member, "(empty)", effect);
    key.maxLength = maxLength;
    return key;
}
// A key a file sets only when reqLogin is called with market NUL.
template <class Member>
ConfigKey withoutMarket(const char* name, KeyType type, Member member, const char* defaultValue, const char* effect) {
    ConfigKey key = plain(name, type, member, defaultValue, effect);
    key.onlyWithoutMarket = true;
    return key;
}

const char* typeName(KeyType type) {
    switch (type) {
        case KeyType::Int:
            return "int";
        case KeyType::UInt64:
            return "uint64";
        case KeyType::Byte:
            return "int (one byte)";
        case KeyType::Char:
            return "char";
        case KeyType::Text:
            return "text";
        case KeyType::UrlList:
            return "URL list";
        case KeyType::CorePair:
            return "two ints";
    }
    return "";
}

std::string validValues(const ConfigKey& key) {
    switch (key.check) {
        case KeyCheck::None:
            return key.maxLength > 0 ? "cut to " + std::to_string(key.maxLength) + " characters" : "any";
        case KeyCheck::Range:
            return key.highest == key.lowest + 1 ? std::to_string(key.lowest) + " or " + std::to_string(key.highest)
                                                 : std::to_string(key.lowest) + " to " + std::to_string(key.highest);
        case KeyCheck::OnlineCores:
            return "each -1 (no binding) or an online core";
        case KeyCheck::ZeroOrOneChar:
            return "'0' or '1'";
        case KeyCheck::HeaderVersion:
            return "empty, or a directory (with its trailing '/') holding the header of the library's version";
        case KeyCheck::MaxLength:
            return "at most " + std::to_string(key.maxLength) + " characters";
        case KeyCheck::FrontList:
            return "each entry tcp://IPv4:port";
        case KeyCheck::Front:
            return "empty or tcp://IPv4:port";
        case KeyCheck::UdpFront:
            return "empty or udp://IPv4:port";
    }
    return "";
}

// The place of a check in configCheckOrder(), from 1; 0 for a key not checked.
int checkStep(const char* name) {
    const std::vector<const char*>& order = configCheckOrder();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (std::string(order[i]) == name) return static_cast<int>(i + 1);
    }
    return 0;
}

// A table cell: '|' would end the cell.
std::string cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\";
        out += c;
    }
    return out;
}

}  // namespace

const char* const kBothUrlListsEmpty = "(ManagerURL and QueryURL)";

const std::vector<ConfigKey>& configKeys() {
    // clang-format off
    static const std::vector<ConfigKey> keys = {
        plain("IsJustConnectManager", KeyType::Int, &P::isJustConnectManager, "0",
              "non-zero: after the manager login no query channel is connected; reported through onApiMsg(0, \"just connect manager [%d]\")"),
        plain("HeartBeatInterval", KeyType::UInt64, &P::heartBeatInterval, "6",
              "heartbeat interval in seconds of every channel until a login answer grants the counter's own"),
        plain("HeartBeatTimeOutCnt", KeyType::UInt64, &P::heartBeatTimeCnt, "3",
              "receive time-out in seconds = HeartBeatInterval x this count"),
        ranged("OrderWarm", &P::orderWarm, "0", 0, 1, 3, "OrderWarm param illegal, check fail",
               "1: on a hardware trade channel the trade thread sends a warm-up frame every other tick when no heartbeat is due"),
        ranged("SoftRspRcv", &P::softRspRcv, "0", 0, 1, 6, "SoftRspRcv param illegal, check fail",
               "sent in the query login record"),
        checked("FpgaRspRcv", KeyType::Char, &P::fpgaRspRcv, "1", KeyCheck::ZeroOrOneChar, 48,
                "FpgaRspRcv param illegal, check fail", "sent in the query login record"),
        ranged("ApiMode", &P::apiMode, "1", 0, 1, 21, "ApiMode param illegal, check fail",
               "size of the request ring: 1 large (over 1 GiB per API object, 1.1 GiB measured), 0 small. The default stays 1 for stored configurations; new applications want 0"),
        ranged("SuperLog", &P::SuperLog, "0", 0, 1, 23, "SuperLog param illegal, check fail",
               "1: every request is logged field by field (also switched on for the process by setApiSuperLog)"),
        ranged("CaptureSignal", &P::CaptureSignal, "1", 0, 1, 50, "CaptureSignal param illegal, check fail",
               "1: the login installs process-wide handlers of fatal signals, replacing the application's. The default stays 1 for stored configurations; applications with their own handlers want 0"),
        ranged("ThreadSafe", &P::ThreadSafe, "0", 0, 1, 10, "ThreadSafe param illegal, check fail",
               "0: exactly one thread may call the request operations (with two, SeqNo can go backwards on the wire); 1: every request operation holds the object's mutex, so several threads may call them"),
        plain("IdleSpinMicros", KeyType::Int, &P::IdleSpinMicros, "50",
              "unbound sending and callback threads: microseconds they keep polling after their last busy pass before they park until there is work (0 parks at once, negative counts as 0); threads bound to a core always spin. Configuration file only"),
        ranged("CreateRtnOrderByRtnTrade", &P::CreateRtnOrderByRtnTrade, "0", 0, 1, 38,
               "CreateRtnOrderByRtnTrade param illegal, check fail",
               "1: each fill (onRtnTrade) is preceded by an onRtnOrder derived from it"),
        checked("CpuCore", KeyType::CorePair, &P::coreNum, "-1,-1", KeyCheck::OnlineCores, 4,
                "coreNum param check fail",
                "cores of the order-send and the order-receive thread (\"a,b\"; \"a\" binds both); -1 no binding"),
        ranged("SocketBlockFlag", &P::socketFlag, "0", 0, 1, 5, "socket is block or not, check error",
               "checked and logged only"),
        checked("ManagerURL", KeyType::UrlList, &P::ManagerURL, "(empty)", KeyCheck::FrontList, 27,
                "Manager URL Check Fail,URL %s",
                "manager fronts, ';'-separated: the first is connected, the others are its alternates"),
        checked("QueryURL", KeyType::UrlList, &P::QueryURL, "(empty)", KeyCheck::FrontList, 32,
                "Counter Query URL Check Fail,URL %s",
                "query fronts, ';'-separated; without ManagerURL the first is logged in directly"),
        checked("TradeURL", KeyType::Text, &P::TradeURL, "(empty)", KeyCheck::Front, 33,
                "Counter Trade URL Check Fail,URL %s", "overrides the trade address of the login answer"),
        checked("UdpTradeURL", KeyType::Text, &P::UdpTradeURL, "(empty)", KeyCheck::UdpFront, 55,
                "Counter UDP Trade URL Check Fail,URL %s", "overrides the UDP trade address of the login answer"),
        ranged("TradeProtocol", &P::TradeProtocol, "1", 1, 2, 56, "TradeProtocol param illegal, check fail",
               "1 TCP trading; 2 UDP trading when the counter supports it"),
        ranged("EnableUdpEfviTrade", &P::EnableUdpEfviTrade, "0", 0, 1, 57,
               "EnableUdpEfviTrade param illegal, check fail",
               "UDP trade transport: 1 raw frames over ef_vi (interface SolarfareTradeEthName), 0 kernel UDP"),
        ranged("EstablishTradeLink", &P::EstablishTradeLink, "1", 0, 1, 58,
               "EstablishTradeLink param illegal, check fail",
               "0: no trade channel is connected; order, cancel and option operations return 51"),
        withoutMarket("Market", KeyType::Char, &P::Market, "reqLogin's market argument (ConfigParam: '1')",
                      "market of the account: '1' Shanghai stock, '2' Shenzhen stock, '3' Shanghai option, '4' Shenzhen option. Read from the file only when reqLogin's market is NUL"),
        plain("OperWay", KeyType::Char, &P::OperWay, "1",
              "operating way sent in the login records and in every trade request whose Operway is 0"),
        plain("AppID", KeyType::Text, &P::AppID, "(empty)",
              "application id of the login records (29 characters, the next 11 in AppIDExt)"),
        withoutMarket("SubClientIndex", KeyType::Int, &P::SubClientIndex, "reqLogin's node argument (ConfigParam: 0)",
                      "sub-client index of the login records (one byte). Read from the file only when reqLogin's market is NUL"),
        plain("FlowRebuildFlag", KeyType::Byte, &P::FlowRebuildFlag, "0",
              "sent in the query login record; 1, 2 or 3 ask for a flow rebuild (getRebuildFlag, onRspRebuildFinish)"),
        ranged("DependentCounterVersion", &P::DependentCounterVersion, "2", 1, 2, 26,
               "DependentCounterVersion param illegal, check fail",
               "counter generation; 2 enables the TCP/UDP choice of TradeProtocol"),
        cut("BusinessCode", &P::BusinessCode, kBusinessCodeMaxLength, "organisation code of the login records"),
        ranged("AutoReLogin", &P::AutoReLogin, "0", 0, 1, 39, "AutoReLogin param illegal, check fail",
               "1: a lost channel is connected and logged in again automatically (until reqLogout)"),
        plain("AutoReLoginRspSwitch", KeyType::Int, &P::AutoReLoginRspSwitch, "0",
              "with AutoReLogin 1: 1 delivers the connect, disconnect and login callbacks of an automatic re-login; with 0 it shows only in onApiMsg"),
        ranged("LoopRepeatConnect", &P::LoopRepeatConnect, "0", 0, 1, 40,
               "LoopRepeatConnect param illegal, check fail",
               "1: the manager connection is retried until it succeeds"),
        ranged("RecvSendDetach", &P::RecvSendDetach, "0", 0, 1, 41, "RecvSendDetach param illegal, check fail",
               "1: trade requests are written on the calling thread and answers read by \"OrvoTradeRsp\"; 0: through the request ring and its sending thread"),
        cut("PcPrefix", &P::PcPrefix, kPcPrefixMaxLength, "PC prefix of the login records"),
        plain("SolarfareTradeEthName", KeyType::Text, &P::SolarfareTradeEthName, "(empty)",
              "network interface of the kernel-bypass trade transports"),
        ranged("openEncryption", &P::openEncryption, "0", 0, 1, 53, "OpenEncryption param illegal, check fail",
               "1: encrypted login and password change"),
        checked("SuperviseExtraInfo", KeyType::Text, &P::SuperviseExtraInfo, "(empty)", KeyCheck::MaxLength, 46,
                "SuperviseExtraInfo too long, more than 128, size is [%zu], data is [%s]",
                "extra terminal information", kSuperviseExtraInfoMaxLength),
        checked("ApiIncludePath", KeyType::Text, &P::ApiIncludePath, "(empty)", KeyCheck::HeaderVersion, 43,
                "api version compare failed",
                "directory of the application's copy of OrvoSecuritiesTraderApi.h, whose version must be the library's"),
        checked("AllSuperviseInfo", KeyType::Text, &P::AllSuperviseInfo, "(empty)", KeyCheck::MaxLength, 47,
                "AllSuperviseInfo too long, more then 384, size is [%zu], data is [%s]",
                "complete terminal information, supplied instead of collected (no disk serial needed)",
                kAllSuperviseInfoMaxLength),
    };
    // clang-format on
    return keys;
}

const ConfigKey* findConfigKey(const std::string& name) {
    for (const ConfigKey& key : configKeys()) {
        if (name == key.name) return &key;
    }
    return nullptr;
}

const std::vector<const char*>& configCheckOrder() {
    // clang-format off
    static const std::vector<const char*> order = {
        "ApiIncludePath", "DependentCounterVersion", "OrderWarm", "CpuCore",
        "LoopRepeatConnect", "RecvSendDetach", "AutoReLogin", "SocketBlockFlag", "SoftRspRcv",
        "FpgaRspRcv",
        "CaptureSignal", "ThreadSafe", "openEncryption", "SuperLog", "CreateRtnOrderByRtnTrade", "ApiMode",
        "TradeProtocol", "EnableUdpEfviTrade",
        kBothUrlListsEmpty,
        "SuperviseExtraInfo", "AllSuperviseInfo", "EstablishTradeLink",
        "ManagerURL", "QueryURL", "TradeURL", "UdpTradeURL",
    };
    // clang-format on
    return order;
}

std::string renderConfigReference() {
    std::string doc =
        "# Configuration reference\n"
        "\n"
        "<!-- Rendered by config_reference from the library's key table (source/api/config_keys.cpp);\n"
        "     do not edit: the test config_reference_current fails when this file differs. -->\n"
        "\n"
        "An API object is configured at login, from a file (`reqLogin(configPath, ...)`) or from\n"
        "a `ConfigParam` filled in code (`reqLoginEx`). Every key below is also a member of\n"
        "`ConfigParam` of the same name (`CpuCore` is `int[2]`, `ManagerURL` and `QueryURL` are\n"
        "';'-separated texts, `BusinessCode` is `businessCode`).\n"
        "\n"
        "A file is read line by line: `Key = value`, keys before any `[section]` line, `#` or\n"
        "`;` in the first column starts a comment. A key the file does not hold keeps its\n"
        "default. A key the reader does not know, and an integer value it cannot read whole\n"
        "(`AutoReLogin = yes` reads as 0), are logged as warnings and reported through\n"
        "`onApiMsg` with code 0 and a text naming the key; the value taken is not changed.\n"
        "\n"
        "The checks run at login in the order below (\"Check\" column); the first that fails\n"
        "makes the login return its code, after an error log line and `onApiMsg` with the same\n"
        "code and text. Both URL lists empty fails with " +
        std::to_string(kBothUrlListsEmptyCode) + " \"" + kBothUrlListsEmptyMessage + "\" (check " +
        std::to_string(checkStep(kBothUrlListsEmpty)) +
        ").\n"
        "\n"
        "| Key | Type | Default | Valid values | Code on failure | Check | Effect |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const ConfigKey& key : configKeys()) {
        const int number = checkStep(key.name);
        const std::string step = number > 0 ? std::to_string(number) : "";
        const std::string code = key.code != 0 ? std::to_string(key.code) + " \"" + key.message + "\"" : "";
        doc += "| `" + std::string(key.name) + "` | " + typeName(key.type) + " | " + cell(key.defaultValue) + " | " +
               cell(validValues(key)) + " | " + cell(code) + " | " + step + " | " + cell(key.effect) + " |\n";
    }
    doc +=
        "\n"
        "## Members of ConfigParam without a file key\n"
        "\n"
        "| Member | Default | Effect |\n"
        "|---|---|---|\n"
        "| `AccountId`, `Password` | empty | the account (at most 15 characters, 7 otherwise) and its password (at "
        "most 10, 8 otherwise) |\n"
        "| `isObot` | false | true: the terminal information comes from a local agent (`getSupervisionServerInfo`); "
        "55077 when it sends nothing within 10 s |\n"
        "| `isAutoGetSysInfo` | true | true: the terminal information is collected, which needs a readable disk serial "
        "(54 otherwise); false (with `isObot` false): it is taken from `sysInfo` |\n"
        "| `sysInfo` | zeros | the terminal information supplied by the application: `mac_addr`, `hard_disk_serial`, "
        "`ip_addr`, `cpu_serial`, `hostname` |\n"
        "\n"
        "A configuration for a new application, as in `examples/example_config.h`: `ApiMode` 0,\n"
        "`CaptureSignal` 0, `isAutoGetSysInfo` false with `sysInfo` filled, and `ThreadSafe` 1\n"
        "when more than one thread (a callback included) calls request operations.\n";
    return doc;
}
