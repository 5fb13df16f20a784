// The generated field tables as the readers see them: every catalogued record
// has a table of the catalogue's size, lookups by name and by message find
// it, and embedded records point at their own tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "protocol/message_catalogue.h"
#include "protocol/record_table.h"

namespace {

// Walks one catalogue. A message without a record name must map to no table, and every other
// message must map to a table whose name and size match the catalogue entry. An ASSERT failure
// returns from this helper only, and the calling test still runs the next catalogue.
template <typename Messages>
void expectEveryRecordHasItsTable(const Messages& messages) {
    for (const auto& message : messages) {
        const RecordTable* table = recordTableOf(message.id);
        if (message.recordName == nullptr) {
            EXPECT_EQ(table, nullptr) << int(message.id);
            continue;
        }
        ASSERT_NE(table, nullptr) << message.recordName;
        EXPECT_STREQ(table->name, message.recordName);
        EXPECT_EQ(table->size, message.recordSize) << message.recordName;
    }
}

TEST(RecordTable, EveryCataloguedRecordHasATableOfTheCataloguesSize) {
    // The trade and the manager catalogues are held to the same rule by the same helper.
    expectEveryRecordHasItsTable(kTradeMessages);
    expectEveryRecordHasItsTable(kManagerMessages);
}

TEST(RecordTable, LookupByNameFindsEveryTableAndNothingElse) {
    // Each table must be found by its exact name and be the very object in the table array.
    // Appending one character must miss, so the lookup matches whole names, not prefixes.
    for (std::size_t i = 0; i < kRecordCount; ++i) {
        const RecordTable& table = allRecordTables()[i];
        EXPECT_EQ(findRecordTable(table.name), &table) << table.name;
        const std::string longer = std::string(table.name) + "X";
        EXPECT_EQ(findRecordTable(longer.c_str()), nullptr);
    }
    // An empty name, a null name and the id 250 each give null rather than some table.
    EXPECT_EQ(findRecordTable(""), nullptr);
    EXPECT_EQ(findRecordTable(nullptr), nullptr);
    EXPECT_EQ(recordTableOf(static_cast<TradeMsgId>(250)), nullptr);
}

TEST(RecordTable, FieldsCoverTheRecordInOrderAndEmbeddedRecordsHaveTheirTables) {
    for (std::size_t i = 0; i < kRecordCount; ++i) {
        const RecordTable& table = allRecordTables()[i];
        // end is where the fields seen so far stop. In a struct each field must begin exactly
        // there, which rules out gaps and reordering, and in a union it grows to the largest
        // member.
        std::size_t end = 0;
        for (const RecordField& field : table) {
            if (!table.isUnion) {
                EXPECT_EQ(field.offset, end) << table.name << "::" << field.name;
            }
            // For example, a struct with a 4-byte field at 0 and an 8-byte field at 4 ends at 12,
            // and 12 must then equal the table's size.
            end = table.isUnion ? std::max<std::size_t>(end, field.size) : field.offset + field.size;
            // An embedded record field may be an array, so its size must be the embedded table's
            // size times count. Every other kind must have count 1 and no embedded table.
            if (field.kind == FieldKind::Record) {
                ASSERT_NE(field.embedded, nullptr) << table.name << "::" << field.name;
                EXPECT_EQ(field.embedded->size * field.count, field.size) << table.name << "::" << field.name;
            } else {
                EXPECT_EQ(field.embedded, nullptr);
                EXPECT_EQ(field.count, 1);
            }
        }
        EXPECT_EQ(end, table.size) << table.name;
    }
}

TEST(RecordTable, KindsFollowTheFieldTypes) {
    // One record's table is checked field by field against offsetof and the sizes in the struct
    // itself, so a table that drifts from the header fails here.
    const RecordTable& order = recordTable(RecordId::COrvoRspOrderInsertField);
    struct Case {
        const char* field;
        FieldKind kind;
        std::size_t offset;
        std::size_t size;
    };
    const Case cases[] = {
        {"OrderSysID", FieldKind::U32, offsetof(COrvoRspOrderInsertField, OrderSysID), 4},
        {"SecuritiesID", FieldKind::Text, offsetof(COrvoRspOrderInsertField, SecuritiesID), 8},
        {"Direction", FieldKind::Char, offsetof(COrvoRspOrderInsertField, Direction), 1},
        {"LimitPrice", FieldKind::F64, offsetof(COrvoRspOrderInsertField, LimitPrice), 8},
        {"ErrorId", FieldKind::U16, offsetof(COrvoRspOrderInsertField, ErrorId), 2},
        {"SubClientIndex", FieldKind::U8, offsetof(COrvoRspOrderInsertField, SubClientIndex), 1},
        {"Reserved", FieldKind::Reserved, offsetof(COrvoRspOrderInsertField, Reserved), 6},
    };
    for (const Case& c : cases) {
        const RecordField* field = order.field(c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->kind, c.kind) << c.field;
        EXPECT_EQ(field->offset, c.offset) << c.field;
        EXPECT_EQ(field->size, c.size) << c.field;
    }
    // An unknown field name gives null.
    EXPECT_EQ(order.field("NoSuchField"), nullptr);
}

TEST(RecordTable, PasswordsAreSecretsWhereverTheyAppear) {
    std::size_t secrets = 0;
    for (std::size_t i = 0; i < kRecordCount; ++i) {
        for (const RecordField& field : allRecordTables()[i]) {
            // A field must be of kind Secret exactly when its name contains Password. The final
            // count keeps the test from passing when no table has such a field.
            const bool password = std::strstr(field.name, "Password") != nullptr;
            EXPECT_EQ(password, field.kind == FieldKind::Secret) << allRecordTables()[i].name << "::" << field.name;
            secrets += field.kind == FieldKind::Secret;
        }
    }
    EXPECT_GT(secrets, 0u);
}

}  // namespace
