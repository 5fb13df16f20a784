/*
 * Looks up the generated field tables: a field by name with a linear scan of one table, a record's
 * table by type name with a binary search through kRecordsByName, and the table of a catalogued
 * trade or manager message through the record name its catalogue entry gives.
 */
#include "protocol/record_table.h"

#include <cstring>

const RecordField* RecordTable::field(const char* fieldName) const {
    for (const RecordField& f : *this)
        if (std::strcmp(f.name, fieldName) == 0) return &f;
    return nullptr;
}

const RecordTable* findRecordTable(const char* recordName) {
    if (recordName == nullptr) return nullptr;
    std::size_t low = 0;
    std::size_t high = kRecordCount;
    while (low < high) {
        // The search is only right when kRecordsByName lists table indexes in ascending strcmp
        // order of their names; otherwise tables are missed and nullptr comes back.
        const std::size_t middle = low + (high - low) / 2;
        const RecordTable& table = record_table_detail::kRecordTables[record_table_detail::kRecordsByName[middle]];
        const int order = std::strcmp(table.name, recordName);
        if (order == 0) return &table;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

namespace {

template <typename Id>
const RecordTable* tableOfMessage(Id id) {
    const auto* info = findMessage(id);
    return info ? findRecordTable(info->recordName) : nullptr;
}

}  // namespace

const RecordTable* recordTableOf(TradeMsgId id) {
    return tableOfMessage(id);
}

const RecordTable* recordTableOf(ManagerMsgId id) {
    return tableOfMessage(id);
}
