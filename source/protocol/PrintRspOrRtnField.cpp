/*
 * Turns received frames of two identifier spaces into one log line each: trade and query messages
 * by TID, manager messages by MID. It also masks secrets in a copy of raw frames before a wire
 * dump. Each public method picks a Space, which bundles that space's printer table with its
 * catalogue lookups. printFrame drops the call when no logger is set, bounds the body by the
 * header's MessageLength, and hands it to formatLine. formatLine writes heartbeat text, the
 * matching printer row, or an unknown-identifier notice. dumpFrame instead walks back-to-back
 * frames in a private copy, masks each one whose identifier has a record table, and prints the
 * copy.
 */
#include "protocol/PrintRspOrRtnField.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "OrvoSecuritiesUserApiStruct.h"
#include "log/api_log.h"
#include "protocol/message_catalogue.h"
#include "protocol/record_format.h"

namespace {

// Request and response headers are sized separately because maskFrames picks one by direction,
// while printFrame only ever skips the response header.
constexpr std::size_t kRequestHeaderSize = sizeof(COrvoFairReqHeadField);
constexpr std::size_t kResponseHeaderSize = sizeof(COrvoFairRspHeadField);
// Size of the stack buffer printFrame formats into, passed to LineWriter as its capacity.
constexpr std::size_t kLineCapacity = 4096;  // one log record
// Enforced by the static_assert in row(); PRspOrderActionField uses all ten slots.
constexpr std::size_t kMaxIdsPerRow = 10;

// What a printer row shows of its record.
enum class Shown : uint8_t {
    EveryField,  // every field but the reserved ones, in record order
    Listed,      // the fields of `listed`, in that order
    NoField,     // the heading and one tab only
};

// One printer: the message identifiers it prints, its record and what it
// shows. `printer` is the printer's name in the library's documentation.
struct PrinterRow {
    const char* printer;
    RecordId record;
    // Only the first idCount entries count; the remaining slots are zero-filled by aggregate
    // initialisation, but findRow never reads past idCount, so they never match.
    uint8_t ids[kMaxIdsPerRow];
    std::size_t idCount;
    Shown shown;
    bool namedHeading;  // "[<message name>] " before the record name
    // Read only when shown is Listed; every other row leaves it null with a zero count.
    const char* const* listed;
    std::size_t listedCount;
};

// The order-insert answer shows its fields up to CoveredOrUncovered, not the
// tenderer of a tender offer.
constexpr const char* kOrderInsertFields[] = {
    "OrderSysID",   "UserLocalID",     "SecuritiesID",    "Direction",          "CmbOffsetFlag",
    "LimitPrice",   "Volume",          "OrderType",       "TimeCondition",      "Market",
    "PreOrderFlag", "ErrorId",         "SubClientIndex",  "BusinessUnit",       "StrOrderSysID",
    "AccountID",    "OrderExchangeID", "ExchangeFrontID", "CoveredOrUncovered",
};

// Builds a row with no listed fields; each identifier is narrowed to uint8_t and the count comes
// from the pack size.
template <typename... Ids>
constexpr PrinterRow row(const char* printer, RecordId record, Shown shown, bool namedHeading, Ids... ids) {
    static_assert(sizeof...(Ids) <= kMaxIdsPerRow, "too many identifiers for one printer row");
    return PrinterRow{printer, record, {static_cast<uint8_t>(ids)...}, sizeof...(Ids), shown, namedHeading, nullptr, 0};
}

// A printer of every field, headed by the message name.
template <typename... Ids>
constexpr PrinterRow every(const char* printer, RecordId record, Ids... ids) {
    return row(printer, record, Shown::EveryField, true, ids...);
}

// A printer of the heading only.
template <typename... Ids>
constexpr PrinterRow heading(const char* printer, RecordId record, Ids... ids) {
    return row(printer, record, Shown::NoField, true, ids...);
}

// Keeps the base row's identifiers, record and heading flag, and only switches it to the given
// field list.
constexpr PrinterRow listed(const PrinterRow& base, const char* const* fields, std::size_t count) {
    PrinterRow shown = base;
    shown.shown = Shown::Listed;
    shown.listed = fields;
    shown.listedCount = count;
    return shown;
}

using R = RecordId;

// Query and trade channels, by transaction identifier.
constexpr PrinterRow kTradeRows[] = {
    every("PRspUserPasswordUpdateField", R::COrvoRspUserPasswordUpdateField, 12),
    every("PRspUserLoginField", R::COrvoRspUserLoginField, 14),
    every("PRspUserLogoutField", R::COrvoRspUserLogoutField, 16),
    every("PRspInitTraderField", R::COrvoRspInitTraderField, 18),
    every("PRspQryOrderField", R::COrvoRspQryOrderField, 20),
    every("PRspQryTradeField", R::COrvoRspQryTradeField, 22),
    every("PRspQryStockClientAccountField", R::COrvoRspQryStockClientAccountField, 24),
    every("PRspQryStockPositionField", R::COrvoRspQryStockPositionField, 26),
    every("PRspQryStockSecuritiesField", R::COrvoRspQryStockSecuritiesField, 28),
    every("PRspQryStockFeeField", R::COrvoRspQryStockFeeField, 30),
    every("PRspCapTransferField", R::COrvoRspCapTransferField, 40, 42),
    every("PRspQryCapTransferRecordField", R::COrvoRspQryCapTransferRecordField, 44),
    every("PRspQryOrderFlowField", R::COrvoRspQryOrderFlowField, 52),
    every("PRspPosTransferField", R::COrvoRspPosTransferField, 56, 58),
    every("PRspQryCentralTradingFundField", R::COrvoRspQryCentralTradingFundField, 60),
    every("PRspQryStockQuotaField", R::COrvoRspQryStockQuotaField, 62),
    every("PRspQryInvestorInfoField", R::COrvoRspQryInvestorInfoField, 64),
    every("PRtnExchangeGateWayField", R::COrvoRtnExChangeGateWayField, 76, 77),
    every("PRtnInOutPosition", R::COrvoRtnInOutPositionField, 78),
    every("PRspRebuildFinishField", R::COrvoRspRebuildFinishField, 93),
    row("PRspQryETFCreationRedemptionSecurities", R::COrvoRspQryETFCreationRedemptionSecuritiesField, Shown::EveryField,
        false, 97),
    row("PRspQryETFCreationRedemptionComponentSecurities", R::COrvoRspQryETFCreationRedemptionComponentSecuritiesField,
        Shown::EveryField, false, 99),
    listed(every("PRspOrderInsertField", R::COrvoRspOrderInsertField, 102, 201), kOrderInsertFields,
           std::size(kOrderInsertFields)),
    every("PRspOrderActionField", R::COrvoRspOrderActionField, 104, 114, 123, 125, 135, 136, 141, 142, 203, 213),
    heading("PRspSecuritiesLockField", R::COrvoRspSecuritiesLockField, 110, 209),
    heading("PRspExerciseInsertField", R::COrvoRspExerciseInsertField, 112, 211),
    heading("PRspExerciseCombInsertField", R::COrvoRspExerciseCombInsertField, 121, 124),
    heading("PRtnExerciseCombOrderField", R::COrvoRtnExerciseCombOrderField, 126),
    every("PRtnCapTransferDetailsField", R::COrvoRtnCapTransferDetailsField, 127),
    heading("PRspBilateralOrderInsertField", R::COrvoRspBilateralOrderInsertField, 138, 139),
    every("PRspQryPositionTransferRecordField", R::COrvoRspQryPositionTransferRecordField, 152),
    every("PRspQryAvailableGateWayRecordField", R::COrvoRspQryAvailableGateWayRecordField, 154),
    every("PRspQryQFIIOrderField", R::COrvoRspQryQFIIOrderField, 156),
    every("PRspQryQFIITradeField", R::COrvoRspQryQFIITradeField, 158),
    every("PRspQryQFIIStockPositionField", R::COrvoRspQryQFIIStockPositionField, 160),
    every("PRtnOrderField", R::COrvoRtnOrderField, 214),
    heading("PRtnExerciseOrderField", R::COrvoRtnExerciseOrderField, 215),
    every("PRtnTradeField", R::COrvoRtnTradeField, 217),
    heading("PRtnSecuritiesLockField", R::COrvoRtnSecuritiesLockField, 241),
    heading("PRtnBilateralOrderField", R::COrvoRtnBilateralOrderField, 243),
};

// Manager channel, by message identifier.
constexpr PrinterRow kManagerRows[] = {
    every("PRspUserLoginManagerField", R::COrvoRspUserLoginManagerField, 12),
    every("PRspUserLogoutManagerField", R::COrvoRspUserLogoutManagerField, 14),
    every("PRspBTCapTransferManagerField", R::COrvoRspBTCapTransferManagerField, 16),
    every("PRspQryBTCapTransferManagerField", R::COrvoRspQryBTCapTransferManagerField, 18),
    every("PRspQryClientAccountFundManagerField", R::COrvoRspQryClientAccountFundManagerField, 20),
    every("PRtnBtCapTransferManagerField", R::COrvoRtnBtCapTransferManagerField, 81),
};

// The identifier spaces differ in their words and tables only.
struct Space {
    const char* idWord;  // "TID" or "MID"
    const char* unknownName;
    const PrinterRow* rows;
    std::size_t rowCount;
    // The three lookups take a plain int; the template helpers below keep every value outside
    // 0..255 from reaching the catalogue.
    const char* (*name)(int id);
    bool (*isHeartbeat)(int id);
    const RecordTable* (*tableOf)(int id);
};

// Both an out-of-range id and a null catalogue name give the space's unknown word, so the result
// is never null.
template <typename Id>
const char* nameIn(int id, const char* unknown) {
    if (id < 0 || id > 255) return unknown;
    const char* name = messageName(static_cast<Id>(id));
    return name ? name : unknown;
}

// Heartbeat status comes from the catalogue's direction, not from the printer tables.
template <typename Id>
bool heartbeatIn(int id) {
    if (id < 0 || id > 255) return false;
    const auto* info = findMessage(static_cast<Id>(id));
    return info != nullptr && info->direction == MessageDirection::Heartbeat;
}

template <typename Id>
const RecordTable* tableIn(int id) {
    return (id < 0 || id > 255) ? nullptr : recordTableOf(static_cast<Id>(id));
}

const char* tradeName(int id) {
    return nameIn<TradeMsgId>(id, "UNKNOWN_TID");
}
const char* managerName(int id) {
    return nameIn<ManagerMsgId>(id, "UNKNOWN_MID");
}

const Space kTradeSpace = {
    "TID", "UNKNOWN_TID", kTradeRows, std::size(kTradeRows), tradeName, heartbeatIn<TradeMsgId>, tableIn<TradeMsgId>,
};
const Space kManagerSpace = {
    "MID",
    "UNKNOWN_MID",
    kManagerRows,
    std::size(kManagerRows),
    managerName,
    heartbeatIn<ManagerMsgId>,
    tableIn<ManagerMsgId>,
};

// Linear scan in table order; if an identifier appeared in two rows, the earlier row would win.
const PrinterRow* findRow(const Space& space, int id) {
    for (std::size_t r = 0; r < space.rowCount; ++r) {
        const PrinterRow& row = space.rows[r];
        for (std::size_t i = 0; i < row.idCount; ++i)
            if (row.ids[i] == id) return &row;
    }
    return nullptr;
}

// Writes an optional "[message name] " followed by the record table's name and a colon, then the
// fields. For example, TID 104 gives its catalogue name in brackets, then the order-action table
// name, then every field.
void appendRow(LineWriter& line, const Space& space, const PrinterRow& row, int id, const void* body,
               std::size_t bodyLength) {
    const RecordTable& table = recordTable(row.record);
    if (row.namedHeading) line.appendFormat("[%s] ", space.name(id));
    line.appendFormat("%s:", table.name);
    switch (row.shown) {
        case Shown::EveryField:
            line.appendFields(table, body, bodyLength);
            break;
        case Shown::Listed:
            // A listed name that the record table does not have is skipped without a mark, so the
            // line just has fewer fields.
            for (std::size_t i = 0; i < row.listedCount; ++i)
                if (const RecordField* field = table.field(row.listed[i])) line.appendField(*field, body, bodyLength);
            break;
        case Shown::NoField:
            line.append("\t");
            break;
    }
}

// Returns the length LineWriter reports. A null body is turned into a zero length before any field
// is read.
std::size_t formatLine(const Space& space, int id, const void* body, std::size_t bodyLength, char* out,
                       std::size_t capacity) {
    LineWriter line(out, capacity);
    // The heartbeat check comes first, so a heartbeat identifier is logged as heartbeat even if
    // some row lists it.
    if (space.isHeartbeat(id)) {
        line.appendFormat("%s is [%d], the message is heartbeat", space.idWord, id);
    } else if (const PrinterRow* row = findRow(space, id)) {
        appendRow(line, space, *row, id, body, body ? bodyLength : 0);
    } else {
        line.appendFormat("%s[%d] doesn't know.", space.idWord, id);
    }
    return line.length();
}

// Body bytes of a received frame: what follows the response header, bounded
// by the header's MessageLength and by the caller's length.
std::size_t bodyLengthOf(const char* frame, std::size_t frameLength) {
    // A frame too short to hold a response header has no body.
    if (frameLength < kResponseHeaderSize) return 0;
    uint16_t messageLength;
    // Copied byte-wise because the field may sit at an unaligned address in the received buffer.
    std::memcpy(&messageLength, frame + offsetof(COrvoFairRspHeadField, MessageLength), sizeof messageLength);
    // Example with a 16-byte header: MessageLength 100 and frameLength 60 give a 44-byte body. Any
    // MessageLength of 16 or less gives 0.
    const std::size_t whole = std::min<std::size_t>(messageLength, frameLength);
    return whole > kResponseHeaderSize ? whole - kResponseHeaderSize : 0;
}

void printFrame(const Space& space, int id, const char* frame, std::size_t frameLength) {
    // With no logger, nothing is formatted, which saves the work of building the line.
    if (g_plogger.load(std::memory_order_acquire) == nullptr) return;
    if (frame == nullptr) {
        API_LOG_INFO("buf is nullptr");
        return;
    }
    char text[kLineCapacity];
    // The body pointer is formed even when the body length is 0; formatLine then reads no fields.
    formatLine(space, id, frame + kResponseHeaderSize, bodyLengthOf(frame, frameLength), text, sizeof text);
    API_LOG_INFO("%s", text);
}

// Masks the secrets of every frame in a buffer of back-to-back frames (a
// batch packet holds up to sixteen).
void maskFrames(unsigned char* bytes, std::size_t length, FrameDirection direction, MessageSpace space) {
    // Frames going to the counter carry the request header, and answers carry the response header.
    const std::size_t header = direction == FrameDirection::ToCounter ? kRequestHeaderSize : kResponseHeaderSize;
    const Space& ids = space == MessageSpace::Trade ? kTradeSpace : kManagerSpace;
    std::size_t at = 0;
    // at never passes length, so the subtraction cannot wrap. A trailing piece shorter than a
    // header is left unmasked.
    while (length - at >= header) {
        uint16_t messageLength;
        // Each frame's length is read at byte 2 and its identifier at byte 1, for both header
        // kinds.
        std::memcpy(&messageLength, bytes + at + 2, sizeof messageLength);
        // The length is clamped to at least one header, so a zero length still advances the loop,
        // and to at most the bytes left. Example with a 16-byte header and 300 bytes:
        // MessageLength 0 advances 16 bytes, and MessageLength 500 advances 300.
        const std::size_t frame = std::min<std::size_t>(std::max<std::size_t>(messageLength, header), length - at);
        // An identifier without a record table leaves its frame untouched, but its length still
        // moves the walk on.
        if (const RecordTable* table = ids.tableOf(bytes[at + 1]))
            maskSecrets(*table, bytes + at + header, frame - header);
        at += frame;
    }
}

}  // namespace

// Built once on first use; a function-local static is initialised thread-safely, and the instance
// is never deleted.
PrintRspOrRtnField* PrintRspOrRtnField::getInstance() {
    static PrintRspOrRtnField* const instance = new PrintRspOrRtnField();
    return instance;
}

void PrintRspOrRtnField::printTIDField(int tid, const char* frame) const {
    // With SIZE_MAX as the length, only the header's MessageLength bounds the body.
    printFrame(kTradeSpace, tid, frame, SIZE_MAX);
}

void PrintRspOrRtnField::printTIDField(int tid, const char* frame, std::size_t frameLength) const {
    printFrame(kTradeSpace, tid, frame, frameLength);
}

void PrintRspOrRtnField::printMIDField(int mid, const char* frame) const {
    printFrame(kManagerSpace, mid, frame, SIZE_MAX);
}

void PrintRspOrRtnField::printMIDField(int mid, const char* frame, std::size_t frameLength) const {
    printFrame(kManagerSpace, mid, frame, frameLength);
}

const char* PrintRspOrRtnField::getStrTidByIntTid(int tid) {
    return tradeName(tid);
}

const char* PrintRspOrRtnField::getStrMidByIntMid(int mid) {
    return managerName(mid);
}

std::size_t PrintRspOrRtnField::formatTIDLine(int tid, const void* body, std::size_t bodyLength, char* out,
                                              std::size_t capacity) {
    return formatLine(kTradeSpace, tid, body, bodyLength, out, capacity);
}

std::size_t PrintRspOrRtnField::formatMIDLine(int mid, const void* body, std::size_t bodyLength, char* out,
                                              std::size_t capacity) {
    return formatLine(kManagerSpace, mid, body, bodyLength, out, capacity);
}

std::size_t PrintRspOrRtnField::formatRecordLine(const RecordTable& table, const void* record, std::size_t recordLength,
                                                 char* out, std::size_t capacity) {
    // Prints one record with no message heading and no identifier lookup.
    LineWriter line(out, capacity);
    line.appendFormat("%s:", table.name);
    line.appendFields(table, record, record ? recordLength : 0);
    return line.length();
}

void PrintRspOrRtnField::dumpFrame(const void* frame, std::size_t length, FrameDirection direction,
                                   MessageSpace space) {
    if (frame == nullptr || g_plogger.load(std::memory_order_acquire) == nullptr) return;
    // Masking works on this copy, never on the caller's frame. Frames up to 4096 bytes stay on the
    // stack; larger ones go into the vector.
    unsigned char local[4096];
    std::vector<unsigned char> large;
    unsigned char* copy = local;
    if (length > sizeof local) {
        large.resize(length);
        copy = large.data();
    }
    std::memcpy(copy, frame, length);
    maskFrames(copy, length, direction, space);
    // Only the masked copy reaches WiresharkPrint.
    WiresharkPrint(copy, length);
}
