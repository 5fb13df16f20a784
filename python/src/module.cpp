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
    kManagerConnect,
    kQueryConnect,
    kTradeConnect,
    kManagerDisconnected,
    kQueryDisconnected,
    kTradeDisconnected,
    kApiMsg,
    kPlainCallbackCount
};

enum RecordCallback : uint16_t {
    kBeforeRecordCallbacks = kPlainCallbackCount - 1,
#define ORVO_PY_ENUMERATOR(member, pyName, Record) kCallback_##member,
    ORVO_PY_RECORD_CALLBACKS(ORVO_PY_ENUMERATOR)
#undef ORVO_PY_ENUMERATOR
        kCallbackCount
};

struct CallbackInfo {
    const char* pyName;
    const char* recordName;  // nullptr for the callbacks without a record
    std::size_t recordSize;
    const RecordTable* table;  // resolved at import
};

CallbackInfo kCallbacks[kCallbackCount] = {{"on_front_manager_query_connect", nullptr, 0, nullptr},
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

const RecordTable* gRspInfoTable = nullptr;

// Runs on the library's threads: copies, appends, returns. No interpreter.
class QueueSpi : public OrvoSecuritiesTraderSpi {
public:
    explicit QueueSpi(CallbackQueue& queue) : m_queue(queue) {}

    void onFrontManagerQueryConnect() override { plain(kManagerConnect, 0); }
    void onFrontQueryConnect() override { plain(kQueryConnect, 0); }
    void onFrontTradeConnect() override { plain(kTradeConnect, 0); }
    void onFrontManagerQueryDisconnected(int reason) override { plain(kManagerDisconnected, reason); }
    void onFrontQueryDisconnected(int reason) override { plain(kQueryDisconnected, reason); }
    void onFrontTradeDisconnected(int reason) override { plain(kTradeDisconnected, reason); }
    void onApiMsg(int code, const char* format, ...) override {
        char text[1024];
        va_list args;
        va_start(args, format);
        int length = vsnprintf(text, sizeof text, format ? format : "", args);
        va_end(args);
        CallbackEvent event;
        event.callback = kApiMsg;
        event.requestId = code;
        event.bytes.assign(text, length < 0 ? 0 : std::min<std::size_t>(length, sizeof text - 1));
        m_queue.push(std::move(event));
    }

#define ORVO_PY_OVERRIDE(member, pyName, Record)                                           \
    void member(Record* record, COrvoRspInfo* info, int requestId, bool isLast) override { \
        withRecord(kCallback_##member, record, sizeof(Record), info, requestId, isLast);   \
    }
    ORVO_PY_RECORD_CALLBACKS(ORVO_PY_OVERRIDE)
#undef ORVO_PY_OVERRIDE

private:
    void plain(uint16_t callback, int value) {
        CallbackEvent event;
        event.callback = callback;
        event.requestId = value;
        m_queue.push(std::move(event));
    }
    void withRecord(uint16_t callback, const void* record, std::size_t size, const COrvoRspInfo* info, int requestId,
                    bool isLast) {
        CallbackEvent event;
        event.callback = callback;
        event.requestId = requestId;
        event.isLast = isLast;
        event.hasRecord = record != nullptr;
        if (record) event.bytes.assign(static_cast<const char*>(record), size);
        event.hasInfo = info != nullptr;
        if (info) std::memcpy(&event.info, info, sizeof event.info);
        m_queue.push(std::move(event));
    }

    CallbackQueue& m_queue;
};

py::str decodeText(const std::string& bytes) {
    PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
    if (!text) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

char marketChar(const std::string& market) {
    if (market.size() != 1) throw py::value_error("market: one character ('1' to '4'), got '" + market + "'");
    return market[0];
}

class PyTraderApi {
public:
    PyTraderApi() : m_api(OrvoSecuritiesTraderApi::createTraderApi()), m_spi(m_queue) {
        if (!m_api) throw std::runtime_error("orvo: createTraderApi failed");
    }
    ~PyTraderApi() {
        if (!m_released) {
            m_released = true;
            m_api->release();  // the library's threads never need the interpreter lock
            m_queue.close();
        }
        delete m_api;
    }

    OrvoSecuritiesTraderApi* api() {
        if (m_released) throw std::runtime_error("orvo: the TraderApi has been released");
        return m_api;
    }

    void registerSpi(py::object spi) {
        m_target = std::move(spi);
        if (!m_registered) {
            api()->registerSpi(&m_spi);
            m_registered = true;
        }
    }

    // Stops the library (no callback is made afterwards), then discards what
    // the delivery thread has not yet delivered; returns how many.
    std::size_t release() {
        if (m_released) return 0;
        m_released = true;
        {
            py::gil_scoped_release unlocked;
            m_api->release();
        }
        return m_queue.close();
    }

    // The delivery thread: waits for events up to timeoutMs without the
    // interpreter lock, then delivers up to a batch of them. False once closed.
    bool deliver(int timeoutMs) {
        CallbackEvent event;
        bool got;
        {
            py::gil_scoped_release unlocked;
            got = m_queue.pop(event, std::chrono::milliseconds(timeoutMs));
        }
        for (int n = 0; got; ++n) {
            m_queue.noteDelivered(event.queuedAt);
            m_deliveringSince = event.queuedAt;
            dispatch(event);
            if (n == 63) break;
            got = m_queue.pop(event, std::chrono::milliseconds(0));
        }
        return !m_queue.closed();
    }

    CallbackQueue& queue() { return m_queue; }
    // When the library made the callback now being delivered, on the clock of
    // time.monotonic_ns() (CLOCK_MONOTONIC): the moment a C++ Spi would have run.
    int64_t deliveringSinceNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(m_deliveringSince.time_since_epoch()).count();
    }
    bool released() const { return m_released; }

private:
    void dispatch(const CallbackEvent& event) {
        if (m_target.is_none()) return;
        const CallbackInfo& callback = kCallbacks[event.callback];
        py::object method = py::getattr(m_target, callback.pyName, py::none());
        if (method.is_none()) return;
        try {
            if (event.callback < kManagerDisconnected) {
                method();
            } else if (event.callback < kApiMsg) {
                method(event.requestId);
            } else if (event.callback == kApiMsg) {
                method(event.requestId, decodeText(event.bytes));
            } else {
                py::object record = event.hasRecord ? py::object(recordToDict(*callback.table, event.bytes.data()))
                                                    : py::object(py::none());
                py::object info =
                    event.hasInfo ? py::object(recordToDict(*gRspInfoTable, &event.info)) : py::object(py::none());
                method(record, info, event.requestId, event.isLast);
            }
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable(method);  // one failing callback does not stop delivery
        }
    }

    OrvoSecuritiesTraderApi* m_api;
    CallbackQueue m_queue;
    QueueSpi m_spi;
    py::object m_target = py::none();
    std::chrono::steady_clock::time_point m_deliveringSince{};
    bool m_registered = false;
    bool m_released = false;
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

void bindConfig(py::module_& module) {
    static const RecordTable& sysInfoTable = tableOf("SysLocalInfoField", sizeof(SysLocalInfoField));
    py::class_<ConfigParam> config(module, "ConfigParam");
    config.def(py::init([](py::kwargs members) {
        auto param = std::make_unique<ConfigParam>();
        py::object view = py::cast(param.get(), py::return_value_policy::reference);
        for (auto item : members) {
            std::string name = py::str(item.first);
            if (!py::hasattr(py::type::of(view), name.c_str())) {
                throw py::value_error("ConfigParam has no member '" + name + "'");
            }
            view.attr(item.first) = item.second;
        }
        return param;
    }));
#define ORVO_PY_MEMBER(name) config.def_readwrite(#name, &ConfigParam::name);
    ORVO_PY_CONFIG_MEMBERS(ORVO_PY_MEMBER)
#undef ORVO_PY_MEMBER
    config.def_property(
        "CpuCore", [](const ConfigParam& p) { return py::make_tuple(p.CpuCore[0], p.CpuCore[1]); },
        [](ConfigParam& p, std::pair<int, int> cores) {
            p.CpuCore[0] = cores.first;
            p.CpuCore[1] = cores.second;
        });
    config.def_property(
        "sysInfo", [](const ConfigParam& p) { return recordToDict(sysInfoTable, &p.sysInfo); },
        [](ConfigParam& p, py::dict info) { recordFromPython(sysInfoTable, info, py::none(), &p.sysInfo); });
}

void bindStatics(py::class_<PyTraderApi>& api) {
    api.def_static("get_version", [] { return std::string(OrvoSecuritiesTraderApi::getVersion()); });
    api.def_static(
        "get_err_msg",
        [](unsigned int code, const std::string& market) {
            const char* text = OrvoSecuritiesTraderApi::getErrMsg(code, marketChar(market));
            return decodeText(text ? text : "");
        },
        py::arg("error_code"), py::arg("market"));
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
    api.def("get_trade_url", [](PyTraderApi& self) {
        std::pair<char*, unsigned short> url = self.api()->getTradeUrl();
        return py::make_tuple(url.first ? decodeText(url.first) : py::str(""), url.second);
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

void bindRecordOperations(py::class_<PyTraderApi>& api) {
#define ORVO_PY_OPERATION(member, pyName, Record)                                    \
    api.def(                                                                         \
        #pyName,                                                                     \
        [](PyTraderApi& self, py::object record, int requestId, py::kwargs fields) { \
            static const RecordTable& table = tableOf(#Record, sizeof(Record));      \
            Record input;                                                            \
            recordFromPython(table, record, fields, &input);                         \
            return self.api()->member(input, requestId);                             \
        },                                                                           \
        py::arg("record") = py::none(), py::arg("request_id") = 0);
    ORVO_PY_RECORD_OPERATIONS(ORVO_PY_OPERATION)
#undef ORVO_PY_OPERATION
}

void bindQueue(py::class_<PyTraderApi>& api) {
    api.def("deliver", &PyTraderApi::deliver, py::arg("timeout_ms") = 100);
    api.def("callback_queue_depth", [](PyTraderApi& self) { return self.queue().depth(); });
    api.def("callback_queue_stats", [](PyTraderApi& self) {
        CallbackQueueStats stats = self.queue().stats();
        py::dict out;
        out["depth"] = stats.depth;
        out["peak"] = stats.peak;
        out["delivered"] = stats.delivered;
        out["discarded"] = stats.discarded;
        out["mean_delay_us"] = stats.meanDelayUs;
        out["max_delay_us"] = stats.maxDelayUs;
        return out;
    });
    api.def_property_readonly("released", &PyTraderApi::released);
    api.def("delivering_since_ns", &PyTraderApi::deliveringSinceNs);
}

py::tuple callbackNames() {
    py::list names;
    for (const CallbackInfo& callback : kCallbacks) names.append(callback.pyName);
    return py::tuple(names);
}

}  // namespace

PYBIND11_MODULE(_orvo, module) {
    module.doc() = "libOrvoSecuritiesAPI for Python (use the orvo package, not this module)";
    gRspInfoTable = &tableOf("COrvoRspInfo", sizeof(COrvoRspInfo));
    for (CallbackInfo& callback : kCallbacks) {
        if (callback.recordName) callback.table = &tableOf(callback.recordName, callback.recordSize);
    }
    bindConfig(module);
    py::class_<PyTraderApi> api(module, "TraderApi", py::dynamic_attr());
    api.def(py::init<>());
    bindStatics(api);
    bindSession(api);
    bindRecordOperations(api);
    bindQueue(api);
    module.attr("CALLBACK_NAMES") = callbackNames();
    py::list operations;
#define ORVO_PY_NAME(member, pyName, Record) operations.append(#pyName);
    ORVO_PY_RECORD_OPERATIONS(ORVO_PY_NAME)
#undef ORVO_PY_NAME
    module.attr("OPERATION_NAMES") = py::tuple(operations);
}
