/*
 * Builds a SimConfig from command-line options and INI scenario files through one table. Each
 * entry pairs an option name with a section and key and a setter that parses and checks the text.
 * parseCommandLine walks argv in order, so a later option overrides an earlier one, and a
 * --scenario applies its file where it appears. loadScenarioFile runs each keyed setter on the
 * file's values and then appends the [accounts] list. usageText renders the same table as help.
 */
#include "sim_config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "config_file_process.h"

namespace counter_sim {

namespace {

// Indexed by Channel's numeric value, so the order must follow the enum. parseChannel returns the
// index of the matching name.
const char* const kChannelNames[kChannelCount] = {"manager", "query", "trade", "udp"};

// Indexed by OrderMode's numeric value. parseOrderMode takes its loop bound from this array's
// size.
const char* const kOrderModeNames[] = {"fill", "partial", "rest", "reject", "echo"};

// Accepts decimal text only. It refuses empty text, trailing characters, overflow reported through
// errno and values above max. The explicit '-' test is needed because strtoull accepts a leading
// minus and negates the result.
bool parseUnsigned(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > max || text[0] == '-') return false;
    value = parsed;
    return true;
}

template <class T>
bool parseNumber(const std::string& text, T& out) {
    uint64_t value = 0;
    // For an unsigned T, ~T{0} is its largest value. A uint16_t port therefore accepts up to
    // 65535, and "70000" is refused.
    if (!parseUnsigned(text, static_cast<uint64_t>(static_cast<T>(~T{0})), value)) return false;
    out = static_cast<T>(value);
    return true;
}

bool parseBool(const std::string& text, bool& out) {
    // The comma expression stores the value and reports success. Other spellings, including "TRUE"
    // or empty text, are refused and leave out unchanged.
    if (text == "1" || text == "true" || text == "yes" || text == "on") return out = true, true;
    if (text == "0" || text == "false" || text == "no" || text == "off") return out = false, true;
    return false;
}

bool parseMoney(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0' && out >= 0;
}

// Splits on the delimiter, trims spaces and tabs, and drops empty pieces. For example, "a, ,b"
// gives {"a", "b"}. The <= bound lets the piece after the last delimiter be read, and empty text
// yields no pieces.
std::vector<std::string> split(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.erase(0, 1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.pop_back();
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Applies `apply` to the faults of the channel named before the first ':'
// ("all" names every channel); `rest` receives the text after it.
bool forChannels(const std::string& argument, FaultConfig& faults, std::string& rest,
                 const std::function<bool(ChannelFaults&, const std::string&)>& apply) {
    // Without a colon the whole argument is the channel name and rest is empty. With "all", the
    // loop stops at the first refusal, and channels visited before it keep their change.
    size_t colon = argument.find(':');
    std::string name = argument.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
    if (name == "all") {
        for (auto& channel : faults.channel)
            if (!apply(channel, rest)) return false;
        return true;
    }
    Channel channel;
    // An unknown channel name fails before apply runs.
    return parseChannel(name, channel) && apply(faults.of(channel), rest);
}

// Each item is SEC:VOL, with a security code of 1 to 8 characters and a volume of at most
// UINT64_MAX/2. A repeated code keeps its last volume. Existing map entries stay, so callers clear
// the map first. Empty text adds nothing and succeeds.
bool parsePositions(const std::string& text, std::map<std::string, uint64_t>& positions) {
    for (const std::string& item : split(text, ',')) {
        size_t colon = item.find(':');
        uint64_t volume = 0;
        if (colon == std::string::npos || colon == 0 || colon > 8 ||
            !parseUnsigned(item.substr(colon + 1), UINT64_MAX / 2, volume))
            return false;
        positions[item.substr(0, colon)] = volume;
    }
    return true;
}

// ID[:PASSWORD[:CASH]]
bool parseAccount(const std::string& text, const AccountSeed& base, AccountSeed& account) {
    // Splits on every colon and keeps empty parts, so "A::5" gives an empty password and a cash of
    // 5.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // The account is refused when it has more than three parts, an empty id or an id over 15
    // characters.
    if (parts.size() > 3 || parts[0].empty() || parts[0].size() > 15) return false;
    // Starts from a copy of base, so the account gets the default cash and positions unless its
    // text names cash.
    account = base;
    account.accountId = parts[0];
    if (parts.size() > 1) {
        if (parts[1].size() > 10) return false;
        account.password = parts[1];
    }
    // Cash is optional; when present, it must parse as a non-negative number.
    return parts.size() < 3 || parseMoney(parts[2], account.cash);
}

using Setter = std::function<bool(SimConfig&, const std::string&)>;

// An empty section keeps an entry out of the scenario file. When takesValue is false, the option
// may appear bare, and its setter then receives empty text.
struct OptionEntry {
    const char* option;   // command-line name without the leading "--"
    const char* section;  // INI section
    const char* key;      // INI key
    bool takesValue;
    Setter set;
    const char* help;
};

// The text after the colon is ignored, so "trade:x" still sets the flag.
bool setChannelFlag(SimConfig& c, const std::string& v, bool ChannelFaults::*flag) {
    std::string rest;
    return forChannels(v, c.faults, rest, [flag](ChannelFaults& f, const std::string&) {
        f.*flag = true;
        return true;
    });
}

// The text after the colon is the count. Without it the count is 0, unless countRequired refuses
// it. For example, "query" for mute sets muteAfterFrames to 0 and muteAnswers to true, while
// "trade" for delay is refused. A null enable sets only the count field.
bool setChannelCount(SimConfig& c, const std::string& v, uint32_t ChannelFaults::*field, bool ChannelFaults::*enable,
                     bool countRequired) {
    std::string rest;
    return forChannels(v, c.faults, rest, [=](ChannelFaults& f, const std::string& text) {
        uint32_t count = 0;
        if (text.empty() ? countRequired : !parseNumber(text, count)) return false;
        f.*field = count;
        if (enable) f.*enable = true;
        return true;
    });
}

// A function-local static builds the table once. Its order sets the order of the help lines and of
// the keys read from a scenario file.
const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> table = {
        {"address", "server", "address", true,
         [](SimConfig& c, const std::string& v) { return !v.empty() && (c.address = v, true); },
         "IPv4 address to listen on (default 127.0.0.1)"},
        {"manager-port", "server", "manager_port", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.managerPort); },
         "manager channel TCP port (0: ephemeral, the default)"},
        {"query-port", "server", "query_port", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.queryPort); }, "query channel TCP port"},
        {"trade-port", "server", "trade_port", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.tradePort); }, "trade channel TCP port"},
        {"udp-port", "server", "udp_port", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.udpPort); }, "UDP trade port"},
        {"trading-day", "login", "trading_day", true,
         [](SimConfig& c, const std::string& v) { return v.size() == 8 && (c.tradingDay = v, true); },
         "trading day granted at login, YYYYMMDD (default: today)"},
        {"heartbeat-interval", "login", "heartbeat_interval", true,
         [](SimConfig& c, const std::string& v) {
             // A zero interval is refused.
             return parseNumber(v, c.heartbeatInterval) && c.heartbeatInterval > 0;
         },
         "heartbeat interval in seconds granted at login and used by the simulator (default 3)"},
        {"heartbeat-timeout", "login", "heartbeat_timeout", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.heartbeatTimeout); },
         "heartbeat time-out in seconds granted at login (default 9)"},
        {"trade-type", "login", "trade_type", true,
         [](SimConfig& c, const std::string& v) { return (v == "0" || v == "1") && (c.tradeType = v[0], true); },
         "TradeType of the query login answer: 1 software channel (default), 0 hardware"},
        {"trade-flag", "login", "trade_flag", true,
         [](SimConfig& c, const std::string& v) { return parseBool(v, c.tradeFlag); },
         "grant a trade link in the query login answer (default 1)"},
        {"udp-supported", "login", "udp_supported", true,
         [](SimConfig& c, const std::string& v) { return parseBool(v, c.udpSupported); },
         "set the UdpTradeSupported bit of the query login answer (default 1)"},
        {"internet-connect", "login", "internet_connect", true,
         [](SimConfig& c, const std::string& v) { return v.size() == 1 && (c.internetConnect = v[0], true); },
         "IsInternetConnect of the login answers (default 0)"},
        {"market", "login", "market", true,
         [](SimConfig& c, const std::string& v) { return v.size() == 1 && (c.market = v[0], true); },
         "market character of the answer headers (default 1)"},
        {"counter-url", "login", "counter_url", true,
         [](SimConfig& c, const std::string& v) { return parseBool(v, c.sendCounterUrl); },
         "name the query port as CounterUrl in the manager login answer (default 1)"},
        {"mode", "orders", "mode", true,
         [](SimConfig& c, const std::string& v) { return parseOrderMode(v, c.orderMode); },
         "order handling: fill (default), partial, rest, reject or echo"},
        {"fill-parts", "orders", "fill_parts", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.fillParts) && c.fillParts > 0; },
         "fill mode: number of trade returns per order (default 1)"},
        {"reject-code", "orders", "reject_code", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.rejectCode) && c.rejectCode > 0; },
         "error code of rejected orders in reject mode (default 60001)"},
        {"default-cash", "orders", "default_cash", true,
         [](SimConfig& c, const std::string& v) { return parseMoney(v, c.defaultAccount.cash); },
         "cash of accounts that are not listed (default 10000000)"},
        {"default-positions", "orders", "default_positions", true,
         [](SimConfig& c, const std::string& v) {
             // Clearing first makes the new list replace the defaults rather than merge with them,
             // and "none" leaves no positions at all.
             c.defaultAccount.positions.clear();
             return v == "none" || parsePositions(v, c.defaultAccount.positions);
         },
         "SEC:VOL[,SEC:VOL...] held by accounts that are not listed, or none"},
        {"account", "", "", true,
         [](SimConfig& c, const std::string& v) {
             AccountSeed account;
             // Each --account appends a copy of defaultAccount taken at that moment. A
             // --default-cash or --default-positions given after it does not reach that account.
             return parseAccount(v, c.defaultAccount, account) && (c.accounts.push_back(account), true);
         },
         "ID[:PASSWORD[:CASH]]: only listed accounts may log in (repeatable)"},
        {"strict", "checks", "strict", false,
         [](SimConfig& c, const std::string& v) { return v.empty() ? (c.strict = true) : parseBool(v, c.strict); },
         "close the connection on any protocol violation"},
        {"idle-timeout", "checks", "idle_timeout", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.idleTimeoutSec); },
         "close a connection that sent nothing for this many seconds (default 0: never)"},
        {"close-after", "faults", "close_after", true,
         [](SimConfig& c, const std::string& v) {
             // The count is required here, while mute below accepts a bare channel name.
             return setChannelCount(c, v, &ChannelFaults::closeAfterFrames, nullptr, true);
         },
         "CHANNEL:N close each connection of CHANNEL after answering its Nth frame"},
        {"mute", "faults", "mute", true,
         [](SimConfig& c, const std::string& v) {
             return setChannelCount(c, v, &ChannelFaults::muteAfterFrames, &ChannelFaults::muteAnswers, false);
         },
         "CHANNEL[:N] send no answers after the first N frames (default 0)"},
        {"no-heartbeat", "faults", "no_heartbeat", true,
         [](SimConfig& c, const std::string& v) { return setChannelFlag(c, v, &ChannelFaults::noHeartbeat); },
         "CHANNEL send no heartbeats on CHANNEL"},
        {"delay", "faults", "delay", true,
         [](SimConfig& c, const std::string& v) {
             return setChannelCount(c, v, &ChannelFaults::delayMs, nullptr, true);
         },
         "CHANNEL:MS hold every answer on CHANNEL back for MS milliseconds"},
        {"answer-rate", "faults", "answer_rate", true,
         [](SimConfig& c, const std::string& v) {
             return setChannelCount(c, v, &ChannelFaults::answersPerSecond, nullptr, true);
         },
         "CHANNEL:N answer at most N requests a second on CHANNEL, still reading every frame as it arrives"},
        {"garbage", "faults", "garbage", true,
         [](SimConfig& c, const std::string& v) {
             return setChannelCount(c, v, &ChannelFaults::garbageBytes, nullptr, true);
         },
         "CHANNEL:BYTES write BYTES of noise before each answer on CHANNEL"},
        {"oversized", "faults", "oversized", true,
         [](SimConfig& c, const std::string& v) { return setChannelFlag(c, v, &ChannelFaults::oversizedFrame); },
         "CHANNEL write a frame announcing more than 1024 bytes before each answer"},
        {"refuse-login", "faults", "refuse_login", true,
         [](SimConfig& c, const std::string& v) {
             // The text before the colon is the code, and the text after it names the target, with
             // "both" when no colon is given. For example, "55088:query" refuses only query
             // logins. An unknown target clears both flags and so is refused.
             size_t colon = v.find(':');
             std::string which = colon == std::string::npos ? "both" : v.substr(colon + 1);
             if (!parseNumber(v.substr(0, colon), c.faults.refuseLoginCode) || c.faults.refuseLoginCode == 0)
                 return false;
             c.faults.refuseManagerLogin = which == "both" || which == "manager";
             c.faults.refuseQueryLogin = which == "both" || which == "query";
             return c.faults.refuseManagerLogin || c.faults.refuseQueryLogin;
         },
         "CODE[:manager|query|both] refuse logins with CODE (for instance 55088)"},
        {"long-error-text", "faults", "long_error_text", true,
         [](SimConfig& c, const std::string& v) { return parseBool(v, c.faults.longErrorText); },
         "refused query logins and transfers carry the 256-byte error text (default 1)"},
        {"rebuild-error", "faults", "rebuild_error", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.faults.rebuildErrorCode); },
         "error code carried by the flow-rebuild-finished push (default 0)"},
        {"rebuild-hold", "faults", "rebuild_hold_ms", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.faults.rebuildHoldMs); },
         "MS hold a requested flow rebuild open this long before its finished push (default 0)"},
        {"busy-poll", "server", "busy_poll", false,
         [](SimConfig& c, const std::string& v) { return v.empty() ? (c.busyPoll = true) : parseBool(v, c.busyPoll); },
         "poll the sockets without sleeping (lower latency, one core busy)"},
        {"session-seed", "server", "session_seed", true,
         [](SimConfig& c, const std::string& v) { return parseNumber(v, c.sessionSeed); },
         "seed for session ids and tokens, for reproducible runs (default 0: random)"},
        {"quiet", "log", "quiet", false,
         [](SimConfig& c, const std::string& v) { return v.empty() ? (c.quiet = true) : parseBool(v, c.quiet); },
         "log nothing but the ready line, violations, errors and the final summary"},
        {"log-violations", "log", "violations", true,
         [](SimConfig& c, const std::string& v) { return parseBool(v, c.logViolations); },
         "log each protocol violation on standard error, also with --quiet (default 1)"},
        {"verbose", "log", "verbose", false,
         [](SimConfig& c, const std::string& v) { return v.empty() ? (c.verbose = true) : parseBool(v, c.verbose); },
         "log every frame received"},
    };
    return table;
}

// Linear search by option name. "scenario" and "help" are not in the table; parseCommandLine
// handles them before calling this.
const OptionEntry* findOption(const std::string& name) {
    for (const OptionEntry& option : optionTable())
        if (name == option.option) return &option;
    return nullptr;
}

// Only checks that the path names a regular file. A directory or a missing path fails here, before
// ConfigFile is constructed.
bool fileReadable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Values are trimmed, and callers treat an empty result as an unset key, so a key cannot be set to
// empty text.
std::string readValue(const ConfigFile& file, const std::string& section, const std::string& key) {
    return trim(file.Value(section, key).toString());
}

}  // namespace

const char* channelName(Channel channel) {
    return kChannelNames[static_cast<int>(channel)];
}

// The comma expression stores the channel and reports success.
bool parseChannel(const std::string& text, Channel& channel) {
    for (int i = 0; i < kChannelCount; ++i)
        if (text == kChannelNames[i]) return channel = static_cast<Channel>(i), true;
    return false;
}

const char* orderModeName(OrderMode mode) {
    return kOrderModeNames[static_cast<int>(mode)];
}

bool parseOrderMode(const std::string& text, OrderMode& mode) {
    for (size_t i = 0; i < sizeof(kOrderModeNames) / sizeof(kOrderModeNames[0]); ++i)
        if (text == kOrderModeNames[i]) return mode = static_cast<OrderMode>(i), true;
    return false;
}

// These positions belong to every account that names none of its own; default-positions replaces
// them.
SimConfig::SimConfig() {
    defaultAccount.positions = {{"600000", 100000}, {"000001", 100000}};
}

// --help stops parsing at once and returns success, ignoring the arguments after it.
bool parseCommandLine(int argc, const char* const* argv, SimConfig& config, bool& helpRequested, std::string& error) {
    helpRequested = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            helpRequested = true;
            return true;
        }
        // rfind at position 0 is a starts-with test, so bare words and single-dash options other
        // than -h are refused.
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "'";
            return false;
        }
        std::string name = arg.substr(2), value;
        size_t equals = name.find('=');
        bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "scenario") {
            if (!inlineValue) {
                // Both "--scenario FILE" and "--scenario=FILE" are accepted.
                if (i + 1 >= argc) return error = "--scenario needs a file", false;
                value = argv[++i];
            }
            if (!loadScenarioFile(value, config, error)) return false;
            continue;
        }
        const OptionEntry* option = findOption(name);
        if (!option) return error = "unknown option --" + name, false;
        // Options without a value never consume the next argument, so "--strict" gives its setter
        // empty text. A valued option takes the next argument even if it begins with "--"; for
        // example, "--address --quiet" sets address to "--quiet".
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) return error = "--" + name + " needs a value", false;
            value = argv[++i];
        }
        if (!option->set(config, value)) return error = "bad value '" + value + "' for --" + name, false;
    }
    return true;
}

bool loadScenarioFile(const std::string& path, SimConfig& config, std::string& error) {
    // Only checks that the file exists as a regular file, before ConfigFile parses it.
    if (!fileReadable(path)) return error = "cannot read scenario file " + path, false;
    ConfigFile file(path);
    if (!file.isLoaded()) return error = ConfigFile::missingFileMessage(path), false;
    // Keys are applied in table order, not file order. Their values overwrite anything set by
    // options given before the --scenario.
    for (const OptionEntry& option : optionTable()) {
        // Entries without a section, such as --account, are command-line only.
        if (option.section[0] == '\0') continue;
        std::string value = readValue(file, option.section, option.key);
        if (value.empty()) continue;
        // Fault keys may name several channels: "delay = trade:50, query:5".
        std::vector<std::string> items =
            std::string(option.section) == "faults" && option.key != std::string("refuse_login")
                ? split(value, ',')
                : std::vector<std::string>{value};
        for (const std::string& item : items)
            if (!option.set(config, item))
                return error = path + ": bad value '" + item + "' for " + option.section + "/" + option.key, false;
    }
    // [accounts] list = A,B with one [account.A] section per account.
    for (const std::string& id : split(readValue(file, "accounts", "list"), ',')) {
        // Runs after the table loop, so default_cash and default_positions from this same file
        // already shape each listed account.
        AccountSeed account = config.defaultAccount;
        std::string section = "account." + id;
        account.accountId = id;
        // A missing password key leaves the password empty.
        account.password = readValue(file, section, "password");
        std::string cash = readValue(file, section, "cash");
        std::string positions = readValue(file, section, "positions");
        // The same limits as parseAccount apply: ids of up to 15 characters and passwords of up to
        // 10. split has already dropped empty ids.
        if (id.size() > 15 || account.password.size() > 10 || (!cash.empty() && !parseMoney(cash, account.cash)))
            return error = path + ": bad account " + id, false;
        if (!positions.empty()) {
            account.positions.clear();
            // "none" empties the account's positions, and an absent key keeps the default
            // positions.
            if (positions != "none" && !parsePositions(positions, account.positions))
                return error = path + ": bad positions of account " + id, false;
        }
        config.accounts.push_back(account);
    }
    return true;
}

const char* usageText() {
    static const std::string text = [] {
        auto line = [](std::string name, const std::string& help) {
            // Names are padded to column 28. For example, "  --scenario FILE" (17 characters) gets
            // 11 spaces. "  --heartbeat-interval VALUE" is exactly 28 characters, so its help
            // starts on the next line, indented to the column.
            constexpr size_t kColumn = 28;
            name = "  " + name;
            name += name.size() < kColumn ? std::string(kColumn - name.size(), ' ') : "\n" + std::string(kColumn, ' ');
            return name + help + "\n";
        };
        std::string t =
            "Usage: counter_sim [OPTION]...\n"
            "A trading counter on loopback for the Orvo securities API: manager, query and\n"
            "trade channels over TCP and a UDP trade port, with a paper-trading book.\n"
            "When ready it prints one line:\n"
            "  counter_sim ready manager=PORT query=PORT trade=PORT udp=PORT address=IP\n"
            "and it stops cleanly on SIGINT or SIGTERM. Options may also be written --name=value.\n\n";
        t += line("--scenario FILE", "read settings from an INI file (options after it override)");
        for (const OptionEntry& option : optionTable())
            t += line(std::string("--") + option.option + (option.takesValue ? " VALUE" : ""), option.help);
        t += line("--help", "show this text");
        t += "\nCHANNEL is manager, query, trade, udp or all.\n";
        return t;
    }();
    // The text lives in a function-local static, so the returned pointer stays valid for the rest
    // of the program.
    return text.c_str();
}

}  // namespace counter_sim
