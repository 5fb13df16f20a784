// Answers to the queries of the query channel, built from the paper book.
// Queries about things the simulator does not model (options, ETFs, QFII)
// get the empty answer: one zeroed record with "no relevant records".
#include <algorithm>
#include <cstdio>

#include "book_records.h"
#include "counter.h"
#include "message_table.h"

namespace counter_sim {

namespace {

// Keeps the page the request asked for (StartNum counts from 1; 0 is the
// first record too; Num 0 means all) and stamps the paging fields.
template <class Record>
void page(std::vector<Record>& records, uint32_t startNum, uint32_t num) {
    // Example: 5 records, StartNum 3, Num 2 give first 2 and count 2. Records 3 and 4 are kept,
    // EndNum is 4, QryAgain is true because 4 < 5, and TotalNum is 5.
    uint32_t total = static_cast<uint32_t>(records.size());
    uint32_t first = startNum > 0 ? startNum - 1 : 0;
    // A start past the end leaves count 0 and an empty list. sendAll then answers with the zeroed
    // "no records" frame.
    if (first > total) first = total;
    uint32_t count = num == 0 ? total - first : std::min(num, total - first);
    records.erase(records.begin(), records.begin() + first);
    records.resize(count);
    for (Record& record : records) {
        // Every record of the page carries the same paging fields. EndNum is the 1-based number of
        // the page's last record.
        record.EndNum = first + count;
        record.QryAgain = first + count < total;
        record.TotalNum = total;
    }
}

bool matches(const std::string& wanted, const std::string& value) {
    // An empty filter, the usual case when the request leaves the field blank, matches every
    // value.
    return wanted.empty() || wanted == value;
}

COrvoRspQryOrderField orderRecord(const Account& account, const BookOrder& order, char market) {
    COrvoRspQryOrderField record{};
    describeOrder(record, account, order, market);
    record.Operway = order.operway;
    setField(record.TransactTime, order.time);
    // The message id is always the order-insert id, since the book keeps no other kind of order.
    record.OrderMessageId = msg::kOrderInsert;
    // Shows the traded value at the execution price. For a market order this is the 10.00
    // reference price, not the limit field.
    record.TradeAmount = order.execPrice * order.traded;
    return record;
}

COrvoRspQryTradeField tradeRecord(const Account& account, const BookTrade& trade, const BookOrder* order,
                                  const std::string& tradingDay, char market) {
    COrvoRspQryTradeField record{};
    describeTrade(record, account, trade);
    setField(record.TradingDay, tradingDay);
    // substr(0, 8) keeps HH:MM:SS and drops the milliseconds that clockTime adds.
    setField(record.TradeTime, trade.time.substr(0, 8));
    record.TradeAmount = trade.price * trade.volume;
    record.Market = market;
    // Without the originating order, OrderTime and OrderType stay zero from the
    // value-initialisation.
    if (order) {
        setField(record.OrderTime, order->time.substr(0, 8));
        record.OrderType = order->orderType;
    }
    return record;
}

COrvoRspQryStockPositionField positionRecord(const Account& account, const std::string& securities,
                                             const Position& position, char market) {
    COrvoRspQryStockPositionField record{};
    setField(record.AccountID, account.accountId);
    setField(record.SecuritiesID, securities);
    record.TdBuyPosition = position.todayBuy;
    record.TdSellPosition = position.todaySell;
    record.YdPosition = position.initial;
    record.YdTotalCost = position.initial * kReferencePrice;
    // Both operands are cast to signed before subtracting, so selling more than yesterday's
    // holding reports a negative number instead of wrapping around.
    record.YdPositionLeft = static_cast<int64_t>(position.initial) - static_cast<int64_t>(position.todaySell);
    record.TotalPosition = position.total;
    record.TotalCost = position.cost;
    // Guards against dividing by zero for a position that has been sold out.
    record.AvgPrice = position.total ? position.cost / position.total : 0;
    record.Market = market;
    record.RemainingPosition = position.total;
    record.AvailablePosition = position.available();
    // The reported frozen volume counts shares reserved by sell orders together with shares locked
    // for option covering.
    record.FrozenPosition = static_cast<uint32_t>(position.frozen + position.locked);
    return record;
}

// Answer ids and record sizes of the queries that always come back empty.
struct EmptyAnswer {
    // Request id matched against the incoming MessageID.
    uint8_t request;
    // Message id of the answer frame.
    uint8_t answer;
    // Size of the zeroed record sent back, which is the answer body length.
    uint16_t bytes;
};
const EmptyAnswer kEmptyAnswers[] = {
    {31, 32, sizeof(COrvoRspQryOptionPositionField)},
    {35, 36, sizeof(COrvoRspQryOptionMarginFeeField)},
    {38, 37, sizeof(COrvoRspQryOptionSecuritiesField)},
    {45, 46, sizeof(COrvoRspQryOptionCombPositionField)},
    {96, 97, sizeof(COrvoRspQryETFCreationRedemptionSecuritiesField)},
    {98, 99, sizeof(COrvoRspQryETFCreationRedemptionComponentSecuritiesField)},
    {153, 154, sizeof(COrvoRspQryAvailableGateWayRecordField)},
    {155, 156, sizeof(COrvoRspQryQFIIOrderField)},
    {157, 158, sizeof(COrvoRspQryQFIITradeField)},
    {159, 160, sizeof(COrvoRspQryQFIIStockPositionField)},
};

}  // namespace

bool Counter::answerQuery(Request& request) {
    // Every query is answered for the account and market of the requesting session.
    Account& account = *request.session->account;
    const char market = request.session->market;
    Reply reply = replyTo(request);
    const uint8_t* body = request.body;
    switch (request.head.MessageID) {
        case 19: {
            COrvoReqQryOrderField query;
            // Copying into a local struct means no alignment or lifetime assumptions are made
            // about the frame buffer.
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryOrderField> records;
            // Each filter field is optional: a zero id or an empty security passes every order.
            for (const BookOrder& order : account.orders)
                if ((query.OrderSysID == 0 || query.OrderSysID == order.sysId) &&
                    (query.UserLocalID == 0 || query.UserLocalID == order.userLocalId) &&
                    matches(securities, order.securities))
                    records.push_back(orderRecord(account, order, market));
            // Paging is applied after filtering, so TotalNum counts only the matching orders.
            page(records, query.StartNum, query.Num);
            reply.sendAll<COrvoRspQryOrderField>(20, records, error::kNoRecords);
            return true;
        }
        case 21: {
            COrvoReqQryTradeField query;
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryTradeField> records;
            for (const BookTrade& trade : account.trades)
                if ((query.OrderSysID == 0 || query.OrderSysID == trade.sysId) &&
                    (query.UserLocalID == 0 || query.UserLocalID == trade.userLocalId) &&
                    matches(securities, trade.securities))
                    records.push_back(
                        tradeRecord(account, trade, m_book.findOrder(account, trade.sysId, 0), m_tradingDay, market));
            page(records, query.StartNum, query.Num);
            reply.sendAll<COrvoRspQryTradeField>(22, records, error::kNoRecords);
            return true;
        }
        case 23: {
            COrvoRspQryStockClientAccountField record{};
            setField(record.AccountID, account.accountId);
            record.AcctStatus = '0';
            // Frozen cash fills both frozen fields. Available cash, i.e. cash minus frozen, fills
            // every available and withdrawable field.
            record.FrozeCapital = account.frozenCash;
            record.InitTotalFund = account.initialCash;
            record.TotalFund = account.cash;
            record.SellFund = account.sellFund;
            record.BuyFund = account.buyFund;
            record.AvailableFund = account.available();
            record.Market = market;
            record.FrozenFund = account.frozenCash;
            record.WithdrawableFund = account.available();
            record.OrigWithdrawableFund = account.available();
            reply.send(24, record);
            return true;
        }
        case 25: {
            COrvoReqQryPositionField query;
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryStockPositionField> records;
            // Positions are not paged. They come out in the map's order, sorted by security id,
            // including positions already sold down to zero.
            for (const auto& [id, position] : account.positions)
                if (matches(securities, id)) records.push_back(positionRecord(account, id, position, market));
            reply.sendAll<COrvoRspQryStockPositionField>(26, records, error::kNoRecords);
            return true;
        }
        case 27: {
            COrvoReqQrySecuritiesField query;
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryStockSecuritiesField> records;
            // The securities list is made up from the account's positions, so a security the
            // account has never held is never returned.
            for (const auto& [id, position] : account.positions) {
                if (!matches(securities, id)) continue;
                COrvoRspQryStockSecuritiesField& record = records.emplace_back();
                record = {};
                setField(record.SecuritiesID, id);
                setField(record.SecuritiesName, "SIM " + id);
                record.TickPrice = 0.01;
                record.Currency = '0';
                record.ParValue = 1.0;
                record.PreSettlePrice = kReferencePrice;
                record.PreClosePrice = kReferencePrice;
                // Price limits are ±10% of the reference price: 9.0 and 11.0.
                record.LowerPrice = kReferencePrice * 0.9;
                record.UpperPrice = kReferencePrice * 1.1;
                record.MaxLimitBuyVolume = record.MaxLimitSellVolume = 1000000;
                record.MinLimitBuyVolume = record.MinLimitSellVolume = 100;
                record.LotSize = 100;
                record.Market = market;
            }
            reply.sendAll<COrvoRspQryStockSecuritiesField>(28, records, error::kNoRecords);
            return true;
        }
        case 29: {
            COrvoReqQryStockFeeField query;
            std::memcpy(&query, body, sizeof(query));
            COrvoRspQryStockFeeField record{};
            setField(record.AccountID, account.accountId);
            // The requested security id is copied back byte for byte, not re-read as text.
            std::memcpy(record.SecuritiesID, query.SecuritiesID, sizeof(record.SecuritiesID));
            record.SecuritiesType = query.SecuritiesType;
            record.Market = market;
            // The fee figures reported come from the same configuration values that commission()
            // uses on fills.
            record.CommRate = m_config.commissionRate;
            record.MinCommission = m_config.minCommission;
            reply.send(30, record);
            return true;
        }
        case 33: {
            COrvoRspQryOptionClientAccountField record{};
            setField(record.AccountID, account.accountId);
            record.AcctStatus = '0';
            record.Available = account.available();
            record.InitTotalFund = account.initialCash;
            record.TotalFund = account.cash;
            record.Market = market;
            reply.send(34, record);
            return true;
        }
        case 43: {
            std::vector<COrvoRspQryCapTransferRecordField> records;
            for (const FundTransfer& transfer : account.fundTransfers) {
                // Transfers made on the manager channel are left out of this list.
                if (transfer.manager) continue;
                COrvoRspQryCapTransferRecordField& record = records.emplace_back();
                record = {};
                setField(record.AccountID, account.accountId);
                record.Fundamt = transfer.amount;
                // '1' marks a transfer in, '2' a transfer out.
                record.Direction = transfer.in ? '1' : '2';
                record.Sno = transfer.serial;
                setField(record.Time, transfer.time.substr(0, 8));
                record.Market = market;
            }
            reply.sendAll<COrvoRspQryCapTransferRecordField>(44, records, error::kNoRecords);
            return true;
        }
        case 59: {
            COrvoRspQryCentralTradingFundField record{};
            setField(record.AccountID, account.accountId);
            record.Currency = '0';
            record.Fundbal = account.cash;
            record.Fundavl = account.available();
            record.Fund = account.cash;
            reply.send(60, record);
            return true;
        }
        case 61: {
            COrvoReqQryStockQuotaField query;
            std::memcpy(&query, body, sizeof(query));
            COrvoRspQryStockQuotaField record{};
            setField(record.AccountID, account.accountId);
            record.SecuritiesType = query.SecuritiesType;
            std::memcpy(record.SecuritiesID, query.SecuritiesID, sizeof(record.SecuritiesID));
            record.Market = market;
            reply.send(62, record);
            return true;
        }
        case 63: {
            COrvoRspQryInvestorInfoField record{};
            setField(record.AccountID, account.accountId);
            record.Market = market;
            // The investor id is "A" followed by at most the first 9 characters of the account id.
            setField(record.InvestorID, "A" + account.accountId.substr(0, 9));
            setField(record.InvestorName, "counter_sim investor");
            setField(record.CustID, account.accountId);
            reply.send(64, record);
            return true;
        }
        case 69: {
            COrvoReqQryPrcProgramInfoField query;
            std::memcpy(&query, body, sizeof(query));
            COrvoRspQryPrcProgramInfoField record{};
            setField(record.AccountID, account.accountId);
            record.Market = market;
            record.PrcProgramType = query.PrcProgramType;
            record.Enable = '0';
            reply.send(70, record);
            return true;
        }
        case 73: {
            COrvoReqQryInOutPositionDetailsField query;
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryInOutPositionDetailsField> records;
            // This answer and the one for 151 read the same position-transfer list and differ only
            // in the record type and the direction field's name.
            for (const PositionTransfer& transfer : account.positionTransfers) {
                if (!matches(securities, transfer.securities)) continue;
                COrvoRspQryInOutPositionDetailsField& record = records.emplace_back();
                record = {};
                setField(record.AccountID, account.accountId);
                setField(record.SecuritiesID, transfer.securities);
                // The volume is cut to 32 bits to fit the record field.
                record.Stkeffect = static_cast<uint32_t>(transfer.volume);
                record.InOutDirection = transfer.in ? '1' : '2';
                setField(record.Time, transfer.time.substr(0, 8));
                record.Sno = transfer.serial;
            }
            reply.sendAll<COrvoRspQryInOutPositionDetailsField>(74, records, error::kNoRecords);
            return true;
        }
        case 75: {
            COrvoRspQryExChangeGateWayField record{};
            setField(record.AccountID, account.accountId);
            record.GateWayID = 1;
            record.GateWayStatus = 1;
            record.Market = market;
            reply.send(76, record);
            return true;
        }
        case 151: {
            COrvoReqQryPositionTransferRecordField query;
            std::memcpy(&query, body, sizeof(query));
            std::string securities = fieldText(query.SecuritiesID);
            std::vector<COrvoRspQryPositionTransferRecordField> records;
            for (const PositionTransfer& transfer : account.positionTransfers) {
                if (!matches(securities, transfer.securities)) continue;
                COrvoRspQryPositionTransferRecordField& record = records.emplace_back();
                record = {};
                setField(record.AccountID, account.accountId);
                setField(record.SecuritiesID, transfer.securities);
                record.Stkeffect = static_cast<uint32_t>(transfer.volume);
                record.Direction = transfer.in ? '1' : '2';
                setField(record.Time, transfer.time.substr(0, 8));
                record.Sno = transfer.serial;
            }
            reply.sendAll<COrvoRspQryPositionTransferRecordField>(152, records, error::kNoRecords);
            return true;
        }
        default:
            for (const EmptyAnswer& empty : kEmptyAnswers) {
                if (empty.request != request.head.MessageID) continue;
                // The buffer has room for any frame. Only the first empty.bytes bytes are sent as
                // the answer body.
                uint8_t zeros[kMaxFrameBytes] = {};
                reply.sendBody(empty.answer, zeros, empty.bytes, error::kNoRecords, true);
                return true;
            }
            // false tells the caller that this message id is not a query handled here.
            return false;
    }
}

}  // namespace counter_sim
