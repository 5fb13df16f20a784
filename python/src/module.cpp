// The orvo Python module: TraderApi (every operation, the static functions),
// ConfigParam, and the callback path. The library's threads call QueueSpi,
// which copies each callback into the CallbackQueue without touching the
// interpreter; TraderApi.deliver(), run by the module's delivery thread
// (orvo/__init__.py), turns the events into calls of the Python Spi, in order.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "OrvoSecuritiesTraderApi.h"
#include "binding_lists.h"
#include "callback_queue.h"
#include "record_convert.h"

namespace py = pybind11;
using namespace orvo_py;

namespace {

// Callbacks without a record come first; record callbacks follow in the
// order of the generated list.
enum : uint16_t {
    // The order matters. dispatch() chooses the arguments by range: the three connects take none,
    // the three disconnects take the reason, and ApiMsg takes code and text. kCallbacks lists the
    // names in the same order.
    ManagerConnect,
    QueryConnect,
    TradeConnect,
    ManagerDisconnected,
    QueryDisconnected,
    TradeDisconnected,
    ApiMsg,
    PlainCallbackCount
};

// Starting one below PlainCallbackCount makes the first generated enumerator equal
// PlainCallbackCount (7). The record callbacks therefore follow the plain ones without a gap, and
// CallbackCount is the total.
enum RecordCallback : uint16_t {
    BeforeRecordCallbacks = PlainCallbackCount - 1,
#define ORVO_PY_ENUMERATOR(member, pyName, Record) kCallback_##member,
    ORVO_PY_RECORD_CALLBACKS(ORVO_PY_ENUMERATOR)
#undef ORVO_PY_ENUMERATOR
        CallbackCount
};

// One entry per callback number. It gives the Python method looked up on the Spi object and, for
// record callbacks, the record's layout.
struct CallbackInfo {
    const char* pyName;
    const char* recordName;  // nullptr for the callbacks without a record
    std::size_t recordSize;
    const RecordTable* table;  // resolved at import
};

// Indexed by callback number, so the seven plain entries and the generated list must keep the
// enum's order.
CallbackInfo kCallbacks[CallbackCount] = {{"on_front_manager_query_connect", nullptr, 0, nullptr},
                                          {"on_front_query_connect", nullptr, 0, nullptr},
                                          {"on_front_trade_connect", nullptr, 0, nullptr},
                                          {"on_front_manager_query_disconnected", nullptr, 0, nullptr},
                                          {"on_front_query_disconnected", nullptr, 0, nullptr},
                                          {"on_front_trade_disconnected", nullptr, 0, nullptr},
                                          {"on_api_msg", nullptr, 0, nullptr},
#define ORVO_PY_INFO(member, pyName, Record) {#pyName, #Record, sizeof(Record), nullptr},
                                          ORVO_PY_RECORD_CALLBACKS(ORVO_PY_INFO)
#undef ORVO_PY_INFO
};

// Set when the module is imported, before any TraderApi exists; dispatch() uses it for every info
// record.
const RecordTable* gRspInfoTable = nullptr;

// Runs on the library's threads: claims a slot, copies, publishes, returns.
// No allocation, no lock, no interpreter; it waits only while the queue is
// full (see callback_queue.h).
class QueueSpi : public OrvoSecuritiesTraderSpi {
public:
    explicit QueueSpi(CallbackQueue& queue) : m_queue(queue) {}

    // Plain callbacks carry their only value, the disconnect reason or 0, in the slot's requestId.
    void onFrontManagerQueryConnect() override { plain(ManagerConnect, 0); }
    void onFrontQueryConnect() override { plain(QueryConnect, 0); }
    void onFrontTradeConnect() override { plain(TradeConnect, 0); }
    void onFrontManagerQueryDisconnected(int reason) override { plain(ManagerDisconnected, reason); }
    void onFrontQueryDisconnected(int reason) override { plain(QueryDisconnected, reason); }
    void onFrontTradeDisconnected(int reason) override { plain(TradeDisconnected, reason); }
    void onApiMsg(int code, const char* format, ...) override {
        CallbackQueue::Claim claim = start(ApiMsg, code);
        if (!claim.slot) return;
        CallbackSlot& slot = *claim.slot;
        va_list args;
        va_start(args, format);
        // vsnprintf writes at most the payload size, terminator included, and returns the length
        // of the full text. A null format is formatted as an empty text.
        int length = vsnprintf(reinterpret_cast<char*>(slot.payload), sizeof slot.payload, format ? format : "", args);
        va_end(args);
        // A 600-character text in a 512-byte payload keeps 511 characters. A negative return, a
        // formatting error, leaves length 0.
        slot.length = length < 0 ? 0 : static_cast<uint32_t>(std::min<std::size_t>(length, sizeof slot.payload - 1));
        m_queue.publish(claim);
    }

// Each generated override copies sizeof(Record); kCallbackPayloadSize is at least the largest
// callback record, so the copy fits the payload.
#define ORVO_PY_OVERRIDE(member, pyName, Record)                                           \
    void member(Record* record, COrvoRspInfo* info, int requestId, bool isLast) override { \
        withRecord(kCallback_##member, record, sizeof(Record), info, requestId, isLast);   \
    }
    ORVO_PY_RECORD_CALLBACKS(ORVO_PY_OVERRIDE)
#undef ORVO_PY_OVERRIDE

private:
    // Every header field is reset, because slots are reused round after round and still hold the
    // last event's flags and length. After close() the claim is empty and the callback is dropped.
    CallbackQueue::Claim start(uint16_t callback, int value) {
        CallbackQueue::Claim claim = m_queue.claim();
        if (claim.slot) {
            CallbackSlot& slot = *claim.slot;
            slot.queuedAt = std::chrono::steady_clock::now();
            slot.callback = callback;
            slot.requestId = value;
            slot.length = 0;
            slot.hasRecord = false;
            slot.hasInfo = false;
            slot.isLast = false;
        }
        return claim;
    }
    void plain(uint16_t callback, int value) {
        CallbackQueue::Claim claim = start(callback, value);
        if (claim.slot) m_queue.publish(claim);
    }
    // A null record or null info is stored as absent, and dispatch() then passes None in its
    // place.
    void withRecord(uint16_t callback, const void* record, std::size_t size, const COrvoRspInfo* info, int requestId,
                    bool isLast) {
        CallbackQueue::Claim claim = start(callback, requestId);
        if (!claim.slot) return;
        CallbackSlot& slot = *claim.slot;
        slot.isLast = isLast;
        slot.hasRecord = record != nullptr;
        if (record) {
            std::memcpy(slot.payload, record, size);
            slot.length = static_cast<uint32_t>(size);
        }
        slot.hasInfo = info != nullptr;
        if (info) std::memcpy(&slot.info, info, sizeof slot.info);
        m_queue.publish(claim);
    }

    CallbackQueue& m_queue;
};

// Text the library itself writes (its messages, error texts, addresses).
const TextCodec& defaultCodec() {
    // A function-local static is built on first use, from whichever thread calls first.
    static const TextCodec codec;
    return codec;
}

// A null text from the library becomes an empty string.
py::str libraryText(const char* text, const TextCodec& codec = defaultCodec()) {
    return decodeText(codec, text ? text : "", text ? std::strlen(text) : 0);
}

// Only the length is checked here; the character is passed to the library as given.
char marketChar(const std::string& market) {
    if (market.size() != 1) throw py::value_error("market: one character ('1' to '4'), got '" + market + "'");
    return market[0];
}

// The code of the on_api_msg warning that the callback queue passed its
// high-water mark (outside the library's own codes).
constexpr int kCallbackQueueHighWaterCode = 90001;

// Owns the library object, the queue and the QueueSpi that fills it, and delivers the queue's
// events to the Python object passed to register_spi().
class PyTraderApi {
public:
    // Members are built in declaration order, so m_queue exists before m_spi keeps a reference to
    // it. If the library returns no object, the constructor throws and no TraderApi is made.
    PyTraderApi(std::size_t queueCapacity, std::size_t highWater, const std::string& encoding, bool textAsBytes)
        : m_codec(makeTextCodec(encoding, textAsBytes)),
          m_api(OrvoSecuritiesTraderApi::createTraderApi()),
          m_queue(queueCapacity, highWater),
          m_spi(m_queue) {
        if (!m_api) throw std::runtime_error("orvo: createTraderApi failed");
    }
    // The queue is closed before the library is released, so a library thread waiting for room
    // returns and can stop. delete runs whether or not release() was called from Python.
    ~PyTraderApi() {
        if (!m_released) {
            m_released = true;
            m_queue.close();   // a library thread waiting for room returns
            m_api->release();  // the library's threads never need the interpreter lock
        }
        delete m_api;
    }

    // Every operation wrapper goes through this check, so calls after release() raise RuntimeError
    // instead of reaching the library.
    OrvoSecuritiesTraderApi* api() {
        if (m_released) throw std::runtime_error("orvo: the TraderApi has been released");
        return m_api;
    }

    // The library gets the QueueSpi once; later calls only replace the Python object that
    // dispatch() calls. With None, each event is taken from the queue and not delivered.
    void registerSpi(py::object spi) {
        m_target = std::move(spi);
        if (!m_registered) {
            api()->registerSpi(&m_spi);
            m_registered = true;
        }
    }

    // Closes the queue (no callback starts afterwards, and a library thread
    // waiting for room gives up its event), stops the library, then counts
    // what was never delivered as discarded and returns how many.
    std::size_t release() {
        // A second call does nothing and returns 0.
        if (m_released) return 0;
        m_released = true;
        m_queue.close();
        {
            // The interpreter lock is given up while the library stops, so other Python threads
            // keep running during the call.
            py::gil_scoped_release unlocked;
            m_api->release();
        }
        // Whatever is still queued now counts as discarded. The delivery thread gets nothing more,
        // because front() returns nullptr on a closed queue.
        return m_queue.discardPending();
    }

    // The delivery thread: waits for events up to timeoutMs without the
    // interpreter lock, then delivers up to a batch of them. False once closed.
    bool deliver(int timeoutMs) {
        // The flag is read and set under the interpreter lock, and the Done guard clears it on
        // every exit, including an exception.
        if (m_delivering) throw std::runtime_error("orvo: deliver() runs on one thread at a time");
        m_delivering = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{m_delivering};
        const CallbackSlot* slot;
        {
            // Waiting for the first event happens without the interpreter lock.
            py::gil_scoped_release unlocked;
            slot = m_queue.front(std::chrono::milliseconds(timeoutMs));
        }
        // The first event may wait up to timeoutMs. The rest of the batch takes only events
        // already queued (timeout 0), and the break after the 64th event (n = 63) returns control
        // to the caller.
        for (int n = 0; slot; ++n) {
            warnAboveHighWater();
            m_queue.noteDelivered(slot->queuedAt);
            // Stored before the call, so delivering_since_ns() inside a callback reports the time
            // its library call was made.
            m_deliveringSince = slot->queuedAt;
            {
                // Frees the slot also when the delivery fails (a failed event is never delivered again).
                struct Freeing {
                    CallbackQueue& queue;
                    // Runs also when dispatch() throws, so the slot is freed either way.
                    ~Freeing() { queue.release(); }
                } freeing{m_queue};
                dispatch(*slot);
            }
            if (n == 63) break;
            slot = m_queue.front(std::chrono::milliseconds(0));
        }
        // True while open. After a release() the next call returns False.
        return !m_queue.closed();
    }

    CallbackQueue& queue() { return m_queue; }
    const TextCodec& codec() const { return m_codec; }
    // When the library made the callback now being delivered, on the clock of
    // time.monotonic_ns() (CLOCK_MONOTONIC): the moment a C++ Spi would have run.
    int64_t deliveringSinceNs() const {
        // 0 before the first event, from the default time point.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(m_deliveringSince.time_since_epoch()).count();
    }
    bool released() const { return m_released; }

private:
    // Once per passage above the high-water mark: on_api_msg and the
    // "orvo" logger, before the next event.
    void warnAboveHighWater() {
        std::size_t depth = 0;
        // The warning is made at most once per passage above the mark, with the depth from the
        // time of the crossing check.
        if (!m_queue.takeHighWaterCrossing(depth)) return;
        CallbackQueueStats stats = m_queue.stats();
        std::string text = "callback queue above its high-water mark: " + std::to_string(depth) +
                           " callbacks waiting (high-water mark " + std::to_string(stats.highWater) + ", bound " +
                           std::to_string(stats.capacity) +
                           "); the callbacks are slower than the counter's reports, and at the bound the "
                           "library waits for room";
        // A failing logger is reported as unraisable and not raised, so delivery goes on with the
        // next event.
        try {
            py::module_::import("logging").attr("getLogger")("orvo").attr("warning")(text);
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("orvo callback queue warning");
        }
        // The Spi may lack on_api_msg; then only the logger gets the warning.
        if (m_target.is_none()) return;
        py::object method = py::getattr(m_target, "on_api_msg", py::none());
        if (method.is_none()) return;
        try {
            method(kCallbackQueueHighWaterCode, py::str(text));
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable(method);
        }
    }

    // getattr with a None default lets the Spi define only the methods it wants. Events for
    // missing methods are skipped, and their slots are still freed by deliver().
    void dispatch(const CallbackSlot& event) {
        if (m_target.is_none()) return;
        const CallbackInfo& callback = kCallbacks[event.callback];
        py::object method = py::getattr(m_target, callback.pyName, py::none());
        if (method.is_none()) return;
        try {
            // Numbers 0 to 2 are the connects, 3 to 5 the disconnects and 6 ApiMsg; every higher
            // number is a record callback.
            if (event.callback < ManagerDisconnected) {
                method();
            } else if (event.callback < ApiMsg) {
                method(event.requestId);
            } else if (event.callback == ApiMsg) {
                // Only length bytes of the payload are decoded, using this TraderApi's encoding.
                method(event.requestId,
                       decodeText(m_codec, reinterpret_cast<const char*>(event.payload), event.length));
            } else {
                // The layout found at import is used, so no lookup happens during delivery.
                py::object record = event.hasRecord ? py::object(recordToDict(*callback.table, event.payload, m_codec))
                                                    : py::object(py::none());
                py::object info = event.hasInfo ? py::object(recordToDict(*gRspInfoTable, &event.info, m_codec))
                                                : py::object(py::none());
                method(record, info, event.requestId, event.isLast);
            }
        } catch (py::error_already_set& error) {
            // Catches only Python errors; any other exception leaves deliver(), and the Freeing
            // guard still frees the slot.
            error.discard_as_unraisable(method);  // one failing callback does not stop delivery
        }
    }

    // Declaration order decides construction (the codec first, m_spi after m_queue) and the
    // reverse order of destruction.
    TextCodec m_codec;
    OrvoSecuritiesTraderApi* m_api;
    CallbackQueue m_queue;
    QueueSpi m_spi;
    // None until register_spi(); dispatch() and the high-water warning skip the Python call while
    // it is None.
    py::object m_target = py::none();
    std::chrono::steady_clock::time_point m_deliveringSince{};
    bool m_registered = false;
    bool m_released = false;
    bool m_delivering = false;  // guarded by the interpreter lock
};

// ConfigParam's members, bound as attributes of the same names.
// clang-format off
#define ORVO_PY_CONFIG_MEMBERS(X) \
    X(IsJustConnectManager) \
    X(DependentCounterVersion) \
    X(ManagerURL) \
    X(QueryURL) \
    X(TradeURL) \
    X(UdpTradeURL) \
    X(TradeProtocol) \
    X(EnableUdpEfviTrade) \
    X(EstablishTradeLink) \
    X(AccountId) \
    X(Password) \
    X(HeartBeatInterval) \
    X(HeartBeatTimeOutCnt) \
    X(OrderWarm) \
    X(SoftRspRcv) \
    X(FpgaRspRcv) \
    X(SocketBlockFlag) \
    X(ApiMode) \
    X(SuperLog) \
    X(CreateRtnOrderByRtnTrade) \
    X(Market) \
    X(OperWay) \
    X(PcPrefix) \
    X(AppID) \
    X(SubClientIndex) \
    X(FlowRebuildFlag) \
    X(isObot) \
    X(isAutoGetSysInfo) \
    X(businessCode) \
    X(AutoReLogin) \
    X(AutoReLoginRspSwitch) \
    X(LoopRepeatConnect) \
    X(RecvSendDetach) \
    X(SolarfareTradeEthName) \
    X(openEncryption) \
    X(SuperviseExtraInfo) \
    X(ApiIncludePath) \
    X(AllSuperviseInfo) \
    X(CaptureSignal) \
    X(ThreadSafe)
// clang-format on

// ConfigParam's member types, read and written with the checks of record
// fields; messages name "ConfigParam.<member>".
template <typename T>
struct MemberValue {
    // Integer members are converted by integerFrom with the member's type. ValuePlace names the
    // member in error messages.
    static py::object get(T value) { return py::int_(value); }
    static T set(ValuePlace place, py::handle value) { return integerFrom<T>(place, value); }
};
template <>
struct MemberValue<bool> {
    static py::object get(bool value) { return py::bool_(value); }
    static bool set(ValuePlace place, py::handle value) { return yesNoFrom(place, value); }
};
template <>
struct MemberValue<char> {
    // A char member reads as its code text and is set from one.
    static py::object get(char value) { return codeText(static_cast<unsigned char>(value)); }
    static char set(ValuePlace place, py::handle value) { return static_cast<char>(codeFrom(place, value)); }
};
template <>
struct MemberValue<std::string> {
    // ConfigParam text always uses the module's default codec, whatever encoding a TraderApi was
    // created with.
    static py::object get(const std::string& value) { return decodeText(defaultCodec(), value.data(), value.size()); }
    static std::string set(ValuePlace place, py::handle value) { return bytesFrom(place, value, defaultCodec()); }
};

// The name comes from a string literal, so the setter lambda may keep the pointer for the life of
// the module.
template <typename T>
void bindMember(py::class_<ConfigParam>& config, const char* name, T ConfigParam::*member) {
    config.def_property(
        name, [member](const ConfigParam& param) { return MemberValue<T>::get(param.*member); },
        [member, name](ConfigParam& param, py::object value) {
            param.*member = MemberValue<T>::set({"ConfigParam", name}, value);
        });
}

void bindConfig(py::module_& module) {
    // Looked up once, on the first call, and reused by every ConfigParam.
    static const RecordTable& sysInfoTable = tableOf("SysLocalInfoField", sizeof(SysLocalInfoField));
    py::class_<ConfigParam> config(module, "ConfigParam");
    // Each keyword goes through the same property setter as an attribute assignment, so it gets
    // the same checks.
    config.def(py::init([](py::kwargs members) {
        auto param = std::make_unique<ConfigParam>();
        // A non-owning Python view of the new object: the setters write into param, which is then
        // handed to pybind11 as the constructed ConfigParam.
        py::object view = py::cast(param.get(), py::return_value_policy::reference);
        for (auto item : members) {
            std::string name = py::str(item.first);
            // Looked up on the type, so only bound properties are accepted, and a misspelt keyword
            // raises ValueError instead of being ignored.
            if (!py::hasattr(py::type::of(view), name.c_str())) {
                throw py::value_error("ConfigParam has no member '" + name + "'");
            }
            view.attr(item.first) = item.second;
        }
        return param;
    }));
#define ORVO_PY_MEMBER(name) bindMember(config, #name, &ConfigParam::name);
    ORVO_PY_CONFIG_MEMBERS(ORVO_PY_MEMBER)
#undef ORVO_PY_MEMBER
    config.def_property(
        "CpuCore", [](const ConfigParam& p) { return py::make_tuple(p.CpuCore[0], p.CpuCore[1]); },
        [](ConfigParam& p, py::object cores) {
            ValuePlace place{"ConfigParam", "CpuCore"};
            if (!py::isinstance<py::tuple>(cores) && !py::isinstance<py::list>(cores)) {
                throw py::type_error("ConfigParam.CpuCore: expected a pair of ints (sending core, receiving core)");
            }
            py::sequence pair = py::reinterpret_borrow<py::sequence>(cores);
            if (pair.size() != 2) throw py::value_error("ConfigParam.CpuCore: expected two cores, -1 for none");
            // The sending core is parsed first but stored last. When the second value fails,
            // neither core changes: with (2, "x") CpuCore keeps both old values.
            int sending = integerFrom<int>(place, pair[0]);
            p.CpuCore[1] = integerFrom<int>(place, pair[1]);
            p.CpuCore[0] = sending;
        });
    config.def_property(
        "sysInfo", [](const ConfigParam& p) { return recordToDict(sysInfoTable, &p.sysInfo, defaultCodec()); },
        [](ConfigParam& p, py::object info) {
            // Without keyword fields: the sysInfo record is built from the given object alone.
            recordFromPython(sysInfoTable, info, py::none(), &p.sysInfo, defaultCodec());
        });
}

void bindStatics(py::class_<PyTraderApi>& api) {
    // The library's text is copied into a std::string before it is returned.
    api.def_static("get_version", [] { return std::string(OrvoSecuritiesTraderApi::getVersion()); });
    api.def_static(
        "get_err_msg",
        [](unsigned int code, const std::string& market, const std::string& encoding) {
            return libraryText(OrvoSecuritiesTraderApi::getErrMsg(code, marketChar(market)),
                               makeTextCodec(encoding, false));
        },
        py::arg("error_code"), py::arg("market"), py::arg("encoding") = defaultCodec().encoding);
    api.def_static(
        "set_api_log_path",
        [](const std::string& path) { return OrvoSecuritiesTraderApi::setApiLogPath(path.c_str()); },
        py::arg("log_path"));
    api.def_static("set_api_super_log", &OrvoSecuritiesTraderApi::setApiSuperLog, py::arg("super_log"));
}

void bindSession(py::class_<PyTraderApi>& api) {
    using Unlocked = py::call_guard<py::gil_scoped_release>;
    api.def(
        "join", [](PyTraderApi& self) { return self.api()->join(); }, Unlocked());
    api.def("release", &PyTraderApi::release);
    api.def("register_spi", &PyTraderApi::registerSpi, py::arg("spi"));
    api.def(
        "check_password",
        [](PyTraderApi& self, const std::string& account, const std::string& password) {
            // The released check and argument conversion happen while the lock is held; only the
            // library call runs without it.
            OrvoSecuritiesTraderApi* raw = self.api();
            py::gil_scoped_release unlocked;
            return raw->checkPassword(account.c_str(), password.c_str());
        },
        py::arg("account_id"), py::arg("password"));
    api.def(
        "common_func",
        [](PyTraderApi& self, const std::string& configPath, const std::string& command,
           const std::string& commandStruct, const std::string& market, int node, int requestId) {
            OrvoSecuritiesTraderApi* raw = self.api();
            // The market is checked before the lock is given up, so a bad market raises ValueError
            // without calling the library.
            char code = marketChar(market);
            py::gil_scoped_release unlocked;
            return raw->commonFunc(configPath.c_str(), command.c_str(), commandStruct.c_str(), code, node, requestId);
        },
        py::arg("config_path"), py::arg("command"), py::arg("command_struct"), py::arg("market"), py::arg("node"),
        py::arg("request_id") = 0);
    api.def(
        "req_login",
        [](PyTraderApi& self, const std::string& configPath, const std::string& account, const std::string& password,
           int node, const std::string& market, int requestId) {
            OrvoSecuritiesTraderApi* raw = self.api();
            char code = marketChar(market);
            py::gil_scoped_release unlocked;
            return raw->reqLogin(configPath.c_str(), account.c_str(), password.c_str(), node, code, requestId);
        },
        py::arg("config_path"), py::arg("account_id"), py::arg("password"), py::arg("node"), py::arg("market"),
        py::arg("request_id") = 0);
    api.def(
        "req_login_ex",
        [](PyTraderApi& self, const ConfigParam& param, int requestId) {
            OrvoSecuritiesTraderApi* raw = self.api();
            py::gil_scoped_release unlocked;
            return raw->reqLoginEx(&param, requestId);
        },
        py::arg("param"), py::arg("request_id") = 0);
    // The host part of the address is decoded with this TraderApi's codec.
    api.def("get_trade_url", [](PyTraderApi& self) {
        std::pair<char*, unsigned short> url = self.api()->getTradeUrl();
        return py::make_tuple(libraryText(url.first, self.codec()), url.second);
    });
    api.def(
        "req_init_trader",
        [](PyTraderApi& self, const std::string& tcpIp, uint16_t tcpPort, const std::string& udpIp, uint16_t udpPort,
           int requestId) {
            OrvoSecuritiesTraderApi* raw = self.api();
            py::gil_scoped_release unlocked;
            return raw->reqInitTrader(tcpIp.c_str(), tcpPort, udpIp.c_str(), udpPort, requestId);
        },
        py::arg("src_tcp_ip"), py::arg("src_tcp_port"), py::arg("src_udp_ip"), py::arg("src_udp_port"),
        py::arg("request_id") = 0);
    api.def(
        "req_logout",
        [](PyTraderApi& self, const std::string& account, int requestId) {
            OrvoSecuritiesTraderApi* raw = self.api();
            py::gil_scoped_release unlocked;
            return raw->reqLogout(account.c_str(), requestId);
        },
        py::arg("account_id"), py::arg("request_id") = 0);
    api.def("get_rebuild_flag", [](PyTraderApi& self) { return self.api()->getRebuildFlag(); });
    api.def("get_supervision_server_info", [](PyTraderApi& self) {
        OrvoSecuritiesTraderApi* raw = self.api();
        py::gil_scoped_release unlocked;
        return raw->getSupervisionServerInfo();
    });
}

// Each generated operation builds its record from an optional object plus keyword fields, using
// this TraderApi's codec, then calls the library without the lock. The table is looked up once per
// operation, on its first call.
void bindRecordOperations(py::class_<PyTraderApi>& api) {
#define ORVO_PY_OPERATION(member, pyName, Record)                                    \
    api.def(                                                                         \
        #pyName,                                                                     \
        [](PyTraderApi& self, py::object record, int requestId, py::kwargs fields) { \
            static const RecordTable& table = tableOf(#Record, sizeof(Record));      \
            Record input;                                                            \
            recordFromPython(table, record, fields, &input, self.codec());           \
            OrvoSecuritiesTraderApi* raw = self.api();                               \
            py::gil_scoped_release unlocked;                                         \
            return raw->member(input, requestId);                                    \
        },                                                                           \
        py::arg("record") = py::none(), py::arg("request_id") = 0);
    ORVO_PY_RECORD_OPERATIONS(ORVO_PY_OPERATION)
#undef ORVO_PY_OPERATION
}

void bindQueue(py::class_<PyTraderApi>& api) {
    // Waits up to 100 ms for the first event unless told otherwise.
    api.def("deliver", &PyTraderApi::deliver, py::arg("timeout_ms") = 100);
    api.def("callback_queue_depth", [](PyTraderApi& self) { return self.queue().depth(); });
    // The same figures as CallbackQueueStats, under snake_case keys.
    api.def("callback_queue_stats", [](PyTraderApi& self) {
        CallbackQueueStats stats = self.queue().stats();
        py::dict out;
        out["capacity"] = stats.capacity;
        out["high_water"] = stats.highWater;
        out["depth"] = stats.depth;
        out["peak"] = stats.peak;
        out["delivered"] = stats.delivered;
        out["discarded"] = stats.discarded;
        out["waits"] = stats.waits;
        out["waited_us"] = stats.waitedUs;
        out["max_wait_us"] = stats.maxWaitUs;
        out["high_water_crossings"] = stats.highWaterCrossings;
        out["mean_delay_us"] = stats.meanDelayUs;
        out["max_delay_us"] = stats.maxDelayUs;
        return out;
    });
    api.def_property_readonly("released", &PyTraderApi::released);
    api.def("delivering_since_ns", &PyTraderApi::deliveringSinceNs);
}

// In callback number order, the order of kCallbacks.
py::tuple callbackNames() {
    py::list names;
    for (const CallbackInfo& callback : kCallbacks) names.append(callback.pyName);
    return py::tuple(names);
}

}  // namespace

// Every record layout is resolved here, before a TraderApi can be made. Neither QueueSpi nor
// dispatch() looks one up on a library thread or during delivery.
PYBIND11_MODULE(_orvo, module) {
    module.doc() = "libOrvoSecuritiesAPI for Python (use the orvo package, not this module)";
    gRspInfoTable = &tableOf("COrvoRspInfo", sizeof(COrvoRspInfo));
    for (CallbackInfo& callback : kCallbacks) {
        if (callback.recordName) callback.table = &tableOf(callback.recordName, callback.recordSize);
    }
    bindConfig(module);
    // dynamic_attr lets Python code set its own attributes on a TraderApi object.
    py::class_<PyTraderApi> api(module, "TraderApi", py::dynamic_attr());
    // A queue of 4096 slots by default; a high-water mark of 0 becomes three quarters of the
    // rounded capacity.
    api.def(py::init<std::size_t, std::size_t, const std::string&, bool>(), py::arg("callback_queue_capacity") = 4096,
            py::arg("callback_queue_high_water") = 0, py::arg("encoding") = defaultCodec().encoding,
            py::arg("text_as_bytes") = false);
    api.def_property_readonly("encoding", [](const PyTraderApi& self) { return self.codec().encoding; });
    api.def_property_readonly("text_as_bytes", [](const PyTraderApi& self) { return self.codec().textAsBytes; });
    bindStatics(api);
    bindSession(api);
    bindRecordOperations(api);
    bindQueue(api);
    // Python code can match the on_api_msg code against CALLBACK_QUEUE_HIGH_WATER and use
    // CALLBACK_NAMES for the Spi methods.
    module.attr("CALLBACK_NAMES") = callbackNames();
    module.attr("CALLBACK_QUEUE_HIGH_WATER") = kCallbackQueueHighWaterCode;
    py::list operations;
#define ORVO_PY_NAME(member, pyName, Record) operations.append(#pyName);
    ORVO_PY_RECORD_OPERATIONS(ORVO_PY_NAME)
#undef ORVO_PY_NAME
    module.attr("OPERATION_NAMES") = py::tuple(operations);
}
