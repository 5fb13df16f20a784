// Request templates: which session values each header carries through the
// login sequence, and the stamping of a request into its template.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "protocol/OrvoSecuritiesCommStruct.h"

namespace {

// Expected SessionId and Token of one header. Token is 16-bit, so a wider session token is
// compared only on its low 16 bits, as the query-login step shows (0x0005ABCD is expected as
// 0xABCD).
struct HeaderValues {
    int16_t session;
    uint16_t token;
};

// Each test gets a fresh ApiDataStructure on the heap. buf and var are references into it, and
// they work only because data is declared, and so initialised, before them.
class FrameTemplatesTest : public ::testing::Test {
protected:
    std::unique_ptr<ApiDataStructure> data = std::make_unique<ApiDataStructure>();
    ApiBuf& buf = data->apiBuf;
    ApiVariable& var = data->apiVar;

    // Templates are located by byte offset from the start of ApiBuf, so slot.offset is measured
    // from &buf.
    char* area(const TemplateSlot& slot) { return reinterpret_cast<char*>(&buf) + slot.offset; }
    // Header view of a template reached through its catalogue slot. The name overload below
    // reaches a header through templateByName instead.
    const COrvoFairReqHeadField& head(const TemplateSlot& slot) { return *requestHead(area(slot)); }
    const COrvoFairReqHeadField& head(const char* name) { return *requestHead(buf.templateByName(name)); }

    // Login start as the login sequence runs it with a manager address.
    void loginStart() {
        // Runs InitBuf for the manager side, then the query side, then restarts sequence numbering
        // at 1, so the first frame stamped afterwards carries 1.
        buf.InitBuf(false, var);
        buf.InitBuf(true, var);
        var.seqNo = 1;
    }

    // Walks every catalogue slot. A slot whose session is Query must hold the query pair; any
    // other slot must hold the manager pair. MessageLength must be the slot's body size plus the
    // 16 bytes that precede the body. `when` labels each failure with the step of the sequence.
    void expectHeaders(HeaderValues query, HeaderValues manager, const char* when) {
        for (const TemplateSlot& slot : ApiBuf::slots()) {
            const HeaderValues want = slot.session == TemplateSession::Query ? query : manager;
            const COrvoFairReqHeadField& h = head(slot);
            EXPECT_EQ(h.ProtocolId, '_') << when << " " << slot.name;
            EXPECT_EQ(h.MessageID, slot.messageId) << when << " " << slot.name;
            EXPECT_EQ(h.MessageLength, 16 + slot.bodySize) << when << " " << slot.name;
            EXPECT_EQ(h.SessionId, want.session) << when << " " << slot.name;
            EXPECT_EQ(h.Token, want.token) << when << " " << slot.name;
        }
    }
};

// Catalogue checks: each slot fits header plus body in its capacity and has a non-empty body, and
// each trade or manager message that names a template points at a slot with its id and session.
TEST_F(FrameTemplatesTest, EveryCatalogueTemplateExistsWithItsMessage) {
    std::set<std::string> names;
    for (const TemplateSlot& slot : ApiBuf::slots()) {
        names.insert(slot.name);
        EXPECT_LE(16u + slot.bodySize, slot.capacity) << slot.name;
        EXPECT_GT(slot.bodySize, 0u) << slot.name;
    }
    // Messages without a template are skipped. A name is checked against every slot carrying it,
    // so duplicated names must all agree on id and session.
    auto check = [&](const auto& message, uint8_t slotSpaceMatches) {
        if (message.templateName == nullptr) return;
        EXPECT_TRUE(names.count(message.templateName)) << message.templateName;
        bool found = false;
        for (const TemplateSlot& slot : ApiBuf::slots()) {
            if (std::strcmp(slot.name, message.templateName) != 0) continue;
            found = true;
            // message.id is narrowed to uint8_t, so only its low byte is compared with the slot's
            // messageId.
            EXPECT_EQ(slot.messageId, static_cast<uint8_t>(message.id)) << slot.name;
            EXPECT_EQ(static_cast<uint8_t>(slot.session), slotSpaceMatches) << slot.name;
        }
        EXPECT_TRUE(found) << message.templateName;
    };
    for (const auto& m : kTradeMessages) check(m, static_cast<uint8_t>(TemplateSession::Query));
    for (const auto& m : kManagerMessages) check(m, static_cast<uint8_t>(TemplateSession::Manager));

    const std::set<std::string> logins = {"login_buf", "encryption_login_buf", "login_manager_buf",
                                          "encryption_login_manager_buf"};
    // Only the four login templates get 1024 bytes; every other slot in the catalogue must have
    // exactly 512.
    for (const TemplateSlot& slot : ApiBuf::slots())
        EXPECT_EQ(slot.capacity, logins.count(slot.name) ? 1024u : 512u) << slot.name;
}

TEST_F(FrameTemplatesTest, SessionValuesThroughTheLoginSequence) {
    // Before any login: the initial values.
    loginStart();
    // Before any login, query headers carry 256 / 0xFFFF and manager headers 255 / 0xFFFF.
    expectHeaders({256, 0xFFFF}, {255, 0xFFFF}, "before login");

    // Manager login answer: only the manager templates change.
    var.m_manager_session_id = 41;
    var.m_manager_token = 0x1234;
    // SetAllPackage(false) followed by ReSetManagerPackage is the manager-login refill; together
    // they cover every manager template, as the partial-refill test shows.
    buf.SetAllPackage(false, var);
    buf.ReSetManagerPackage(var);
    expectHeaders({256, 0xFFFF}, {41, 0x1234}, "after manager login");

    // Query login answer: the query side takes the new values; only the low
    // 16 bits of the token reach the wire.
    var.m_session_id = 7;
    // The token is wider than the header field: 0x0005ABCD must appear in the header as 0xABCD.
    var.m_token = 0x0005ABCD;
    buf.SetAllPackage(true, var);
    expectHeaders({7, 0xABCD}, {41, 0x1234}, "after query login");

    // Logout confirmed, next login: initial values again.
    var.m_session_id = ApiVariable::kQuerySessionIdLoggedOut;
    var.m_token = ApiVariable::kTokenLoggedOut;
    var.m_manager_session_id = ApiVariable::kManagerSessionIdLoggedOut;
    var.m_manager_token = ApiVariable::kTokenLoggedOut;
    // The logged-out constants are put into var, and then loginStart runs InitBuf again. The
    // headers must return to exactly the pairs seen before the first login.
    loginStart();
    expectHeaders({256, 0xFFFF}, {255, 0xFFFF}, "after logout");
}

// SetAllPackage(false) sets session 9 only in the login, logout and account-init templates,
// leaving heartbeat and query templates at 255. ReSetManagerPackage then covers those and the
// login and logout ones, but not account_init_buff.
TEST_F(FrameTemplatesTest, PartialManagerRefillsTouchTheirOwnTemplatesOnly) {
    loginStart();
    var.m_manager_session_id = 9;
    var.m_manager_token = 99;

    buf.SetAllPackage(false, var);
    for (const char* name :
         {"login_manager_buf", "encryption_login_manager_buf", "logout_manager_buf", "account_init_buff"})
        EXPECT_EQ(head(name).SessionId, 9) << name;
    for (const char* name : {"query_heart_manager_buff", "query_bt_manager_buff", "query_bt_record_manager_buff",
                             "query_client_account_fund_manager"})
        EXPECT_EQ(head(name).SessionId, 255) << name;

    var.m_manager_session_id = 10;
    buf.ReSetManagerPackage(var);
    for (const char* name : {"query_heart_manager_buff", "query_bt_manager_buff", "query_bt_record_manager_buff",
                             "query_client_account_fund_manager", "login_manager_buf", "encryption_login_manager_buf",
                             "logout_manager_buf"})
        EXPECT_EQ(head(name).SessionId, 10) << name;
    // account_init_buff is refilled by SetAllPackage only, so it keeps the earlier 9.
    EXPECT_EQ(head("account_init_buff").SessionId, 9);
    // A query-side template keeps its pre-login 256 through both manager refills.
    EXPECT_EQ(head("odr_ins_buff").SessionId, 256);
}

TEST_F(FrameTemplatesTest, InitBufClearsOneSideAndForgetsTradingDays) {
    loginStart();
    // Marks each template's last byte with 'x', so a clear of the whole area is visible there.
    for (const TemplateSlot& slot : ApiBuf::slots()) area(slot)[slot.capacity - 1] = 'x';
    std::memcpy(buf.m_LoginTradingDay, "20240105", 9);
    std::memcpy(buf.m_ManagerLoginTradingDay, "20240105", 9);

    // InitBuf(false) clears manager-session slots and slots flagged RoleClearedWithManager, and
    // empties both trading-day strings. Every other slot keeps its mark.
    buf.InitBuf(false, var);
    for (const TemplateSlot& slot : ApiBuf::slots()) {
        const bool cleared = slot.session == TemplateSession::Manager || (slot.roles & RoleClearedWithManager);
        EXPECT_EQ(area(slot)[slot.capacity - 1], cleared ? '\0' : 'x') << slot.name;
    }
    EXPECT_EQ(buf.m_LoginTradingDay[0], '\0');
    EXPECT_EQ(buf.m_ManagerLoginTradingDay[0], '\0');

    // InitBuf(true) leaves no mark in any slot.
    buf.InitBuf(true, var);
    for (const TemplateSlot& slot : ApiBuf::slots()) EXPECT_EQ(area(slot)[slot.capacity - 1], '\0') << slot.name;
}

TEST_F(FrameTemplatesTest, FirstFrameAfterLoginCarriesOneAndNumbersRunOn) {
    loginStart();
    char* frame = buf.trade.odr_ins_buff;
    COrvoReqOrderInsertField order;
    std::memset(&order, 0, sizeof order);
    order.UserLocalID = 77;

    for (uint32_t n = 1; n <= 20; ++n) {
        // Each call copies the order after the header, writes the given request id and var.seqNo,
        // then advances seqNo. Starting from 1, twenty stamps carry 1 to 20 and leave seqNo at 21.
        const uint16_t length = stampRequestFrame(frame, order, static_cast<int>(100 + n), var);
        EXPECT_EQ(length, 64);
        EXPECT_EQ(requestHead(frame)->SeqNo, n);
        EXPECT_EQ(requestHead(frame)->RequestId, static_cast<int>(100 + n));
    }
    EXPECT_EQ(var.seqNo, 21u);
    EXPECT_EQ(std::memcmp(frame + 16, &order, sizeof order), 0);

    // A header refill keeps the stamped numbers.
    var.m_session_id = 3;
    // A header refill touches session values only; the SeqNo 20 and RequestId 120 of the last
    // stamp survive it.
    buf.SetAllPackage(true, var);
    EXPECT_EQ(requestHead(frame)->SeqNo, 20u);
    EXPECT_EQ(requestHead(frame)->RequestId, 120);
}

TEST_F(FrameTemplatesTest, InOutPositionFrameCarriesZeroTail) {
    loginStart();
    COrvoReqInOutPositionField record;
    // The record is filled with 0xAB. Only its first 156 bytes must reach the frame, and bytes 172
    // to 299 must be zero.
    std::memset(&record, 0xAB, sizeof record);
    char* frame = buf.query.query_in_out_position;
    const uint16_t length = stampRequestFrame(frame, record, 5, var);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(std::memcmp(frame + 16, &record, 156), 0);
    for (int i = 16 + 156; i < 300; ++i) ASSERT_EQ(frame[i], 0) << i;
}

}  // namespace
