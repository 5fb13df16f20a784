/*
 * Keeps the terminal-information source a login uses (collected, application-supplied, or
 * agent-delivered) and builds the login frame from it. The partition string is read once at
 * construction. useCollected, useSupplied and receiveFromAgent set the source and reset or fill
 * the supplied record and extended block. checkDiskSerial is meant to run before composing, so the
 * shared disk serial is ready for collected mode. composeLoginFrame writes the record's IP and
 * MAC, then appends sections 1 to 3, optionally encrypts, and finally appends section 4.
 */
#include "terminal/terminal_info.h"

#include <cstdio>
#include <cstring>

#include "log/api_log.h"

namespace {

std::string formattedSerialFailure(int collectorResult) {
    char text[96];
    // kNoDiskSerialCode is reported as the "last error". The text is cut at 95 characters.
    std::snprintf(text, sizeof(text), "Get hard disk serial fail ret [%d], last error %d", collectorResult,
                  kNoDiskSerialCode);
    return text;
}

}  // namespace

TerminalInfo::TerminalInfo() : TerminalInfo(DiskInfo()) {}

TerminalInfo::TerminalInfo(DiskInfo disks) : m_disks(std::move(disks)) {
    // The partition is computed once here and reused in every composed frame.
    GetHardDiskPartition(m_hard_disk_partiton, m_disks);
}

void TerminalInfo::useCollected() {
    m_source = TerminalSource::Collected;
    std::memset(&m_supplied, 0, sizeof(m_supplied));
    std::memset(&m_extended, 0, sizeof(m_extended));
    m_hasExtended = false;
}

void TerminalInfo::useSupplied(const SysLocalInfoField& info) {
    // Resetting first clears any extended block from an earlier agent, so a later frame cannot
    // send stale extended data.
    useCollected();
    m_source = TerminalSource::Supplied;
    m_supplied = info;
}

TerminalResult TerminalInfo::checkDiskSerial(const std::string& allSuperviseInfo) {
    TerminalResult result;
    // Nothing is checked in supplied mode or when AllSuperviseInfo is configured. The result then
    // stays code 0.
    if (suppliedMode() || !allSuperviseInfo.empty()) return result;
    char serial[kHardDiskSerialSize] = {};
    int collected = GetHardDiskSerial(serial, m_disks);
    if (collected != 0) {
        result = {kNoDiskSerialCode, formattedSerialFailure(collected)};
        API_LOG_ERROR("%s", result.message.c_str());
        return result;
    }
    // Stored process-wide, where GetSystemInfos reads it instead of collecting again.
    setHardDiskSerial(serial);
    API_LOG_INFO("hard_disk_serial is [%s]", serial);
    return result;
}

unsigned int TerminalInfo::openAgentListener(TerminalResult* failure) {
    return m_agent.open(failure);
}

TerminalResult TerminalInfo::receiveFromAgent(uint16_t port, uint16_t superviseToken, char market) {
    AgentMessage message;
    TerminalResult result = m_agent.receive(port, superviseToken, market, message);
    // On failure the previous source and records stay as they were.
    if (result.code != 0) return result;
    useSupplied(message.info);
    // Set after useSupplied, which itself sets Supplied, so the agent source is the one that
    // remains.
    m_source = TerminalSource::Agent;
    if (message.hasExtended) {
        m_extended = extendedFromAgentImage(message.extended, sizeof(message.extended));
        m_hasExtended = true;
    }
    return result;
}

void TerminalInfo::closeAgentListener() {
    m_agent.close();
}

LoginFrame TerminalInfo::composeLoginFrame(const LoginFrameInput& input, const LoginOptions& options,
                                           const OrvoEncrypt& cipher) const {
    LoginFrame frame;
    frame.code = -1;
    char* plain = input.plainFrame;
    // Code -1 is returned for every failure below. A buffer shorter than a header cannot hold a
    // frame.
    if (plain == nullptr || input.capacity < sizeof(COrvoFairReqHeadField)) return frame;
    char* record = plain + sizeof(COrvoFairReqHeadField);
    // The sections go right behind the record, whatever an earlier login
    // left in the template.
    const std::size_t recordSize =
        input.kind == LoginKind::Query ? sizeof(COrvoReqUserLoginField) : sizeof(COrvoReqUserLoginManagerField);
    reinterpret_cast<COrvoFairReqHeadField*>(plain)->MessageLength =
        static_cast<TOrvoMessageLenType>(sizeof(COrvoFairReqHeadField) + recordSize);
    // The MAC is looked up afresh on each compose, from the interface holding the local IP.
    frame.localMac = getMacWithIp(input.localIp);
    if (input.kind == LoginKind::Query)
        SetIpMacInfo(*reinterpret_cast<COrvoReqUserLoginField*>(record), input.localIp, frame.localMac,
                     m_hard_disk_partiton);
    else
        SetManagerIpMacInfo(*reinterpret_cast<COrvoReqUserLoginManagerField*>(record), input.localIp, frame.localMac,
                            m_hard_disk_partiton);

    // Sections are appended in a fixed order: terminal record, version, then the extended block.
    // The extended block is added only for a query login fed by an agent, on market '3' or '4'.
    int appended = suppliedMode() ? SetWinSysInfo(plain, input.capacity, m_supplied)
                                  : SetSysLocalInfo(plain, input.capacity, input.localIp, frame.localMac);
    if (appended == 0) appended = SetExternInfo(plain, input.capacity);
    const bool optionMarket = input.market == '3' || input.market == '4';
    if (appended == 0 && input.kind == LoginKind::Query && m_source == TerminalSource::Agent && m_hasExtended &&
        optionMarket)
        appended = SetWinSysInfoPlus(plain, input.capacity, m_extended);
    if (appended != 0) return frame;

    char* message = plain;
    if (options.encrypt) {
        if (input.encryptedFrame == nullptr) return frame;
        // A zero result from encryptLoginFrame counts as failure here. Section 4 is appended after
        // encryption, so it travels unencrypted.
        if (encryptLoginFrame(input.kind, plain, input.encryptedFrame, input.capacity, cipher) == 0) return frame;
        message = input.encryptedFrame;
    }
    // AllSuperviseInfo takes precedence. When both texts are empty, SetSuperviseExtraInfo appends
    // nothing and returns 0.
    if (!options.allSuperviseInfo.empty())
        appended = SetAllSuperviseInfo(message, input.capacity, options.allSuperviseInfo);
    else
        appended = SetSuperviseExtraInfo(message, input.capacity, options.superviseExtraInfo);
    if (appended != 0) return frame;

    frame.data = message;
    // The length is read from the header of whichever buffer is sent, so section 4 is included.
    frame.length = reinterpret_cast<const COrvoFairReqHeadField*>(message)->MessageLength;
    frame.code = 0;
    return frame;
}
