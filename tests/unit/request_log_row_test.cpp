// The request log lines as rows over the record field tables: every row of
// the library names fields its record has, with conversions that can print
// them, and the renderer keeps within the record and the output buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OrvoSecuritiesUserApiStruct.h"
#include "api/request_log_row.h"

namespace {

using request::LogRow;

TEST(RequestLogRows, EveryRowNamesFieldsItsRecordHasAndCanPrint) {
    const request::LogRowList list = request::requestLogRows();
    ASSERT_GT(list.count, 40u);
    for (std::size_t i = 0; i < list.count; ++i) {
        const char* problem = "";
        EXPECT_TRUE(request::checkLogRow(*list.rows[i], &problem)) << list.rows[i]->format << ": " << problem;
    }
}

TEST(RequestLogRows, CheckFindsTheFaultsARowCanHave) {
    struct Case {
        LogRow row;
        const char* problem;
    };
    const Case cases[] = {
        {{"NoSuchRecord", "A [%u]", "UserLocalID"}, "no field table for the record"},
        {{"COrvoReqOrderInsertField", "A [%u]", "NoSuchField"}, "a field the record does not have"},
        {{"COrvoReqOrderInsertField", "A [%f]", "UserLocalID"}, "a conversion that cannot print its field"},
        {{"COrvoReqOrderInsertField", "A [%s]", "LimitPrice"}, "a conversion that cannot print its field"},
        {{"COrvoReqOrderInsertField", "A [%u] B [%u]", "UserLocalID"}, "more conversions than fields"},
        {{"COrvoReqOrderInsertField", "A [%u]", "UserLocalID Volume"}, "more fields than conversions"},
        {{"COrvoReqOrderInsertField", "A [%p]", "UserLocalID"}, "a conversion the renderer does not know"},
    };
    for (const Case& c : cases) {
        const char* problem = "";
        EXPECT_FALSE(request::checkLogRow(c.row, &problem)) << c.problem;
        EXPECT_STREQ(problem, c.problem);
    }
}

TEST(RequestLogRows, RendersByFieldKindWithinTheFieldAndTheBuffer) {
    COrvoReqOrderInsertField order;
    std::memset(&order, 0, sizeof order);
    order.UserLocalID = 7;
    std::memset(order.SecuritiesID, 'S', sizeof order.SecuritiesID);  // no terminator anywhere in the field
    order.TimeCondition = static_cast<char>(0xF1);
    order.LimitPrice = 10.5;
    const LogRow row{"COrvoReqOrderInsertField", "X: Id [%u]\t Sec [%s]\t Tc [0x%x]\t Px [%.2f]\t Op [%.1s]",
                     "UserLocalID SecuritiesID TimeCondition LimitPrice Operway"};
    char line[256];
    request::renderLogRow(row, &order, line, sizeof line);
    const std::string securities(sizeof order.SecuritiesID, 'S');
    EXPECT_EQ(std::string(line), "X: Id [7]\t Sec [" + securities + "]\t Tc [0xf1]\t Px [10.50]\t Op []");

    // A character field holding NUL (or any byte that does not print) shows
    // a blank, and the fields after it are still there.
    const LogRow chars{"COrvoReqOrderInsertField", "X: Ot [%c]\t Tc [%c]\t Id [%u]",
                       "OrderType TimeCondition UserLocalID"};
    request::renderLogRow(chars, &order, line, sizeof line);
    EXPECT_EQ(std::string(line), "X: Ot [ ]\t Tc [ ]\t Id [7]");

    char small[12];
    EXPECT_EQ(request::renderLogRow(row, &order, small, sizeof small), sizeof small - 1);
    EXPECT_EQ(std::string(small), "X: Id [7]\t ");
}

}  // namespace
