// The terminal information of one API object: where it comes from (collected
// on this machine, supplied by the application, or delivered by a local
// agent), the disk check of login validation, and the composition of a
// complete login message (client address fields, terminal sections,
// encryption, supervision text).
//
// The login flow calls, in this order:
//   construction                      gathers the disk partition text
//   reqLogin:    useCollected(); checkDiskSerial(candidate.AllSuperviseInfo)
//   reqLoginEx:  useSupplied(param.sysInfo)          (isAutoGetSysInfo false)
//                or receiveFromAgent(port, token, market)   (isObot)
//                or useCollected();
//                then checkDiskSerial(param.AllSuperviseInfo)
//   getSupervisionServerInfo: openAgentListener()
//   SendLoginManager / SendLogin (control thread), after stamping the
//   header (RequestId, SeqNo, login id, session values):
//                composeLoginFrame(...) and send what it returns
//   release:     closeAgentListener()
// A failing step returns its code with a message already logged; the caller
// reports it through onApiMsg(code, "%s", message) and returns the code.
//
// Tests of the login flow: setTerminalProbeRoot(a fake tree) before the API
// object is created makes the collectors read that tree (a disk serial there
// lets a collecting login pass the disk check); setSupervisionAgentWait
// shortens the agent handshake's 10 s wait.
#ifndef ORVO_TERMINAL_INFO_H
#define ORVO_TERMINAL_INFO_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "orvo_encrypt.h"
#include "terminal/credential_records.h"
#include "terminal/get_hard_disk_serial.h"
#include "terminal/supervision_agent.h"
#include "terminal/supervision_info.h"

// No disk serial on this machine while terminal information is collected.
constexpr int kNoDiskSerialCode = 54;

enum class TerminalSource : uint8_t {
    Collected,  // gathered on this machine at each login message
    Supplied,   // ConfigParam::sysInfo (reqLoginEx, isAutoGetSysInfo false)
    Agent,      // delivered by a local agent (reqLoginEx, isObot)
};

// One login message ready to send.
struct LoginFrame {
    const char* data = nullptr;  // the plain or the encrypted template
    uint16_t length = 0;         // bytes to send (the header's MessageLength)
    std::string localMac;        // MAC of the interface holding the local IP (login_local_mac)
    int code = 0;                // 0, or -1 when a template is too small or the cipher fails
};

struct LoginFrameInput {
    LoginKind kind = LoginKind::Query;
    // The login template: header stamped (id, session values, RequestId,
    // SeqNo); its MessageLength is set here to 16 + record size before the
    // sections are appended.
    char* plainFrame = nullptr;
    // The encrypted login template, used when openEncryption is 1.
    char* encryptedFrame = nullptr;
    std::size_t capacity = 0;  // size of each template buffer
    std::string localIp;       // local address of the channel's socket (login_local_ip)
    char market = 0;           // the session's market ('3', '4': option markets)
};

// What a login message takes from the configuration in force (the api
// fills it at each login).
struct LoginOptions {
    bool encrypt = false;            // openEncryption 1: the encrypted record is sent
    std::string allSuperviseInfo;    // AllSuperviseInfo: appended as is when not empty
    std::string superviseExtraInfo;  // SuperviseExtraInfo: appended otherwise
};

class TerminalInfo {
public:
    // Disks read below terminalProbeRoot().
    TerminalInfo();
    explicit TerminalInfo(DiskInfo disks);

    void useCollected();
    void useSupplied(const SysLocalInfoField& info);
    TerminalSource source() const { return m_source; }
    // is_obot_login_mode: the information is supplied, not collected.
    bool suppliedMode() const { return m_source != TerminalSource::Collected; }
    const SysLocalInfoField& suppliedInfo() const { return m_supplied; }

    // Login validation: when the information is collected and
    // `allSuperviseInfo` is empty, the disk serial must be found (kept
    // process-wide for the login messages): 0 ("hard_disk_serial is [%s]"),
    // or 54 ("Get hard disk serial fail ret [%d], last error 54").
    TerminalResult checkDiskSerial(const std::string& allSuperviseInfo);

    // getSupervisionServerInfo: token | port << 16, or 0 (failure filled).
    unsigned int openAgentListener(TerminalResult* failure = nullptr);
    // The agent handshake; on success the agent's information (and for
    // markets '3' and '4' its extended information) becomes the source.
    TerminalResult receiveFromAgent(uint16_t port, uint16_t superviseToken, char market);
    void closeAgentListener();
    SupervisionAgentListener& agentListener() { return m_agent; }

    // The whole login message: ClientIp, ClientMac, HdPartitionInfo of the
    // record; sections 1 and 2; section 3 for a query login of an agent with
    // extended information on markets '3' and '4'; encryption when
    // options.encrypt; allSuperviseInfo or superviseExtraInfo.
    LoginFrame composeLoginFrame(const LoginFrameInput& input, const LoginOptions& options,
                                 const OrvoEncrypt& cipher) const;

    // The disk partition text gathered at construction (m_hard_disk_partiton).
    const char* partition() const { return m_hard_disk_partiton; }

private:
    DiskInfo m_disks;
    char m_hard_disk_partiton[kHardDiskPartitionSize] = {};
    TerminalSource m_source = TerminalSource::Collected;
    SysLocalInfoField m_supplied = {};
    SysLocalInfoFieldALL m_extended = {};
    bool m_hasExtended = false;
    SupervisionAgentListener m_agent;
};

#endif  // ORVO_TERMINAL_INFO_H
