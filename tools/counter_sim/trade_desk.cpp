// The trade channel (and the UDP trade port): trader initialisation, order
// inserts answered by the configured order mode, cancels, and the option,
// tender-offer and warrant operations.
#include <algorithm>
#include <string>

#include "book_records.h"
#include "counter.h"
#include "message_table.h"

namespace counter_sim {

namespace {

// Builds the insert answer by copying the request's own fields back, so the client can match it by
// UserLocalID. Market comes from the session, not the order. OrderSysID, AccountID and ErrorId
// stay zero for the caller to fill.
COrvoRspOrderInsertField insertAnswer(const COrvoReqOrderInsertField& order, const Session& session) {
    COrvoRspOrderInsertField answer{};
    answer.UserLocalID = order.UserLocalID;
    std::memcpy(answer.SecuritiesID, order.SecuritiesID, sizeof(answer.SecuritiesID));
    answer.Direction = order.Direction;
    answer.CmbOffsetFlag = order.CmbOffsetFlag;
    answer.LimitPrice = order.LimitPrice;
    answer.Volume = order.Volume;
    answer.OrderType = order.OrderType;
    answer.TimeCondition = order.TimeCondition;
    answer.Market = session.market;
    std::memcpy(answer.BusinessUnit, order.BusinessUnit, sizeof(answer.BusinessUnit));
    answer.ExchangeFrontID = order.ExchangeFrontID;
    answer.CoveredOrUncovered = order.CoveredOrUncovered;
    return answer;
}

// Lets describeOrder fill the record from the account and the book order, then overwrites
// TransactTime with the clock at the moment the record is built. A return sent after a cancel
// therefore carries the cancel time.
COrvoRtnOrderField orderReturn(const Account& account, const BookOrder& order, char market) {
    COrvoRtnOrderField record{};
    describeOrder(record, account, order, market);
    setField(record.TransactTime, PaperBook::clockTime());
    return record;
}

// Volume is the order's full volume, while CumQty and TotalValueTraded follow the fill.
// TotalValueTraded is this trade's price times the cumulative quantity: a trade at 10.5 with 300
// shares filled so far reports 3150.
COrvoRtnTradeField tradeReturn(const Account& account, const BookOrder& order, const BookTrade& trade, char market) {
    COrvoRtnTradeField record{};
    describeTrade(record, account, trade);
    record.LimitPrice = order.limitPrice;
    record.Volume = order.volume;
    record.OrderType = order.orderType;
    record.TimeCondition = order.timeCondition;
    record.Market = market;
    setField(record.TransactTime, trade.time);
    setField(record.OrigTime, order.time);
    record.TotalValueTraded = trade.price * trade.cumulative;
    setField(record.BusinessUnit, order.businessUnit);
    record.ExchangeFrontID = order.exchangeFrontId;
    record.CumQty = trade.cumulative;
    return record;
}

// Option, tender-offer and warrant operations are acknowledged by their
// answer (or, in reject mode, their error return). Every answer record starts
// with OrderSysID and UserLocalID. An accepted option operation is then
// reported by its pushed return, as the exchange would; cancels, tender offers
// and warrant exercises have no return of their own.
using OptionSender = void (*)(Reply&, uint8_t id, uint32_t sysId, uint32_t userLocalId, uint16_t error);

template <class Answer>
void sendOptionAnswer(Reply& reply, uint8_t id, uint32_t sysId, uint32_t userLocalId, uint16_t error) {
    Answer answer{};
    answer.OrderSysID = sysId;
    answer.UserLocalID = userLocalId;
    reply.send(id, answer, error);
}

// What a pushed return is built from.
struct Accepted {
    // Points at the received request bytes. The account is held by reference, so an Accepted is
    // built and used within a single call and never stored.
    const uint8_t* body;  // the request record
    uint32_t sysId;
    const Account& account;
    char market;
};

// Copies the record out with memcpy rather than casting the pointer, so no alignment or aliasing
// rule is broken. The body must hold at least sizeof(Request) bytes.
template <class Request>
Request requestOf(const Accepted& accepted) {
    Request request;
    std::memcpy(&request, accepted.body, sizeof(request));
    return request;
}

// The fields every option return shares.
template <class Return>
void stampReturn(Return& record, const Accepted& accepted, uint32_t userLocalId) {
    // Every option return is stamped as all-traded; a caller that needs another status overwrites
    // it afterwards, as pushQuote does.
    record.UserLocalID = userLocalId;
    record.OrderSysID = accepted.sysId;
    record.OrderStatus = status::kAllTraded;
    setField(record.AccountID, accepted.account.accountId);
    record.Market = accepted.market;
}

// Answers an accepted lock or unlock with return 241. StrOrderSysID and OrderExchangeID are both
// derived from the same sysId the answer carried, so the client can join the answer and the return
// on any of the three.
void pushLock(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqSecuritiesLockField>(accepted);
    COrvoRtnSecuritiesLockField record{};
    stampReturn(record, accepted, request.UserLocalID);
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    std::memcpy(record.UnderlyingSecuritiesID, request.UnderlyingSecuritiesID, sizeof(record.UnderlyingSecuritiesID));
    record.OrderQty = request.OrderQty;
    record.Side = request.Side;
    setField(record.TransactTime, PaperBook::clockTime());
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    setField(record.StrOrderSysID, decimalText(accepted.sysId));
    reply.send(241, record);
}

// Return 215 for an accepted exercise. The exercise is reported as all-traded at once, with the
// requested volume echoed.
void pushExercise(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqExerciseInsertField>(accepted);
    COrvoRtnExerciseOrderField record{};
    stampReturn(record, accepted, request.UserLocalID);
    std::memcpy(record.SecuritiesID, request.SecuritiesID, sizeof(record.SecuritiesID));
    record.Volume = request.Volume;
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    record.OwnerType = request.OwnerType;
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    setField(record.TransactTime, PaperBook::clockTime());
    setField(record.StrOrderSysID, decimalText(accepted.sysId));
    reply.send(215, record);
}

// Return 126 for a combined exercise. TradeVolume is set to the offered volume, so the whole offer
// is reported as done. Unlike the other pushes, this one sets neither TransactTime nor
// StrOrderSysID.
void pushExerciseComb(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqExerciseCombInsertField>(accepted);
    COrvoRtnExerciseCombOrderField record{};
    stampReturn(record, accepted, request.UserLocalID);
    std::memcpy(record.LegSecuritiesID1, request.LegSecuritiesID1, sizeof(record.LegSecuritiesID1));
    std::memcpy(record.LegSecuritiesID2, request.LegSecuritiesID2, sizeof(record.LegSecuritiesID2));
    record.LegVolume1 = request.LegVolume1;
    record.LegVolume2 = request.LegVolume2;
    record.OwnerType = request.OwnerType;
    record.OfferVolume = request.OfferVolume;
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    record.TradeVolume = request.OfferVolume;
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    reply.send(126, record);
}

// Return 228 for a combination order. The full CombVolume is reported as traded in this single
// push.
void pushCombOrder(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqOptionCombInsertField>(accepted);
    COrvoRtnOptionCombOrderField record{};
    stampReturn(record, accepted, request.UserLocalID);
    record.OrderMode = request.OrderMode;
    record.OwnerType = request.OwnerType;
    record.CombVolume = request.CombVolume;
    setField(record.TransactTime, PaperBook::clockTime());
    record.TradeVolume = request.CombVolume;
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    setField(record.StrOrderSysID, decimalText(accepted.sysId));
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    reply.send(228, record);
}

// Return 242 for a disposal, echoing its volume and method.
void pushDisposal(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqOptionDisposalField>(accepted);
    COrvoRtnOptionDisposalField record{};
    stampReturn(record, accepted, request.UserLocalID);
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    record.Volume = request.Volume;
    record.Method = request.Method;
    setField(record.TransactTime, PaperBook::clockTime());
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    reply.send(242, record);
}

// Return 243 for a bilateral quote.
void pushQuote(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqBilateralOrderInsertField>(accepted);
    COrvoRtnBilateralOrderField record{};
    stampReturn(record, accepted, request.UserLocalID);
    record.OrderStatus = status::kQueueing;  // a quote rests on the book
    setField(record.OrderExchangeID, exchangeOrderId(accepted.sysId));
    std::memcpy(record.SecuritiesID, request.SecuritiesID, sizeof(record.SecuritiesID));
    record.OwnerType = request.OwnerType;
    record.BidPx = request.BidPx;
    record.OfferPx = request.OfferPx;
    record.BidVolume = request.BidVolume;
    record.OfferVolume = request.OfferVolume;
    record.BidEffectFlag = request.BidEffectFlag;
    record.OfferEffectFlag = request.OfferEffectFlag;
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    reply.send(243, record);
}

// Return 244 for a margin request. It reports the account's cash as the total and the book's
// available() figure as the available margin, so both reflect any earlier fills and locks.
void pushMargin(Reply& reply, const Accepted& accepted) {
    const auto request = requestOf<COrvoReqOptionMarginField>(accepted);
    COrvoRtnOptionMarginField record{};
    stampReturn(record, accepted, request.UserLocalID);
    std::memcpy(record.MarginAcct, request.MarginAcct, sizeof(record.MarginAcct));
    record.TotalMarginAmt = accepted.account.cash;
    record.AvailabeMarginAmt = accepted.account.available();
    std::memcpy(record.BusinessUnit, request.BusinessUnit, sizeof(record.BusinessUnit));
    reply.send(244, record);
}

using OptionPush = void (*)(Reply&, const Accepted&);

// Maps one request message id to its answer id, its error-return id, the answer sender and the
// optional push.
struct OptionRoute {
    uint8_t request;
    uint8_t answer;
    uint8_t errorReturn;  // same as answer when the protocol has no error return
    OptionSender send;
    OptionPush push;  // null: no pushed return
};

// Scanned in order by optionOperation and the first matching request id wins, so request ids must
// stay unique. Rows whose answer and error return share an id (143, 161, 163) send refusals on the
// answer message. Rows with a null push (the cancels, tender offers and warrant exercises) stop
// after the answer.
const OptionRoute kOptionRoutes[] = {
    {109, 110, 209, &sendOptionAnswer<COrvoRspSecuritiesLockField>, &pushLock},
    {111, 112, 211, &sendOptionAnswer<COrvoRspExerciseInsertField>, &pushExercise},
    {113, 114, 213, &sendOptionAnswer<COrvoRspOrderActionField>, nullptr},
    {118, 119, 230, &sendOptionAnswer<COrvoRspOptionCombInsertField>, &pushCombOrder},
    {120, 121, 124, &sendOptionAnswer<COrvoRspExerciseCombInsertField>, &pushExerciseComb},
    {122, 123, 125, &sendOptionAnswer<COrvoRspOrderActionField>, nullptr},
    {131, 132, 133, &sendOptionAnswer<COrvoRspOptionDisposalField>, &pushDisposal},
    {134, 135, 136, &sendOptionAnswer<COrvoRspOrderActionField>, nullptr},
    {137, 138, 139, &sendOptionAnswer<COrvoRspBilateralOrderInsertField>, &pushQuote},
    {140, 141, 142, &sendOptionAnswer<COrvoRspOrderActionField>, nullptr},
    {143, 144, 144, &sendOptionAnswer<COrvoRspOptionMarginField>, &pushMargin},
    {161, 162, 162, &sendOptionAnswer<COrvoRspTenderOfferOrderField>, nullptr},
    {163, 164, 164, &sendOptionAnswer<COrvoRspWarrantExerciseOrderField>, nullptr},
};

}  // namespace

// Every message id not handled here goes to optionOperation. An id missing from kOptionRoutes gets
// no reply at all.
void Counter::tradeDesk(Request& request) {
    switch (request.head.MessageID) {
        case msg::kInitTrader:
            initTrader(request);
            break;
        // The counter is bumped before the mode is looked at, so echoed and rejected inserts are
        // counted too.
        case msg::kOrderInsert: {
            COrvoReqOrderInsertField order;
            std::memcpy(&order, request.body, sizeof(order));
            ++m_stats.ordersReceived;
            if (m_config.orderMode == OrderMode::Echo)
                echoOrder(request, order);
            else
                insertOrder(request, order);
            break;
        }
        case msg::kOrderAction:
            cancelOrder(request);
            break;
        default:
            optionOperation(request);
            break;
    }
}

// Echo mode bypasses the book and the account: AccountID stays empty and the sysId comes from a
// counter of its own, separate from the book's order ids.
void Counter::echoOrder(Request& request, const COrvoReqOrderInsertField& order) {
    COrvoRspOrderInsertField answer = insertAnswer(order, *request.session);
    answer.OrderSysID = m_echoSysId++;
    replyTo(request).send(msg::kOrderInsertAnswer, answer);
}

// Sends, in this order, the insert answer (or error), the accepted order return, then the trade
// returns. Clients see the acceptance before any fill.
void Counter::insertOrder(Request& request, const COrvoReqOrderInsertField& order) {
    Session& session = *request.session;
    Account& account = *session.account;
    Reply reply = replyTo(request);
    COrvoRspOrderInsertField answer = insertAnswer(order, session);
    setField(answer.AccountID, account.accountId);

    // Text fields are taken through fieldText, turning the fixed-size char arrays into strings for
    // the book.
    OrderTicket ticket;
    ticket.userLocalId = order.UserLocalID;
    ticket.securities = fieldText(order.SecuritiesID);
    ticket.direction = order.Direction;
    ticket.limitPrice = order.LimitPrice;
    ticket.volume = order.Volume;
    ticket.orderType = order.OrderType;
    ticket.timeCondition = order.TimeCondition;
    ticket.operway = order.Operway;
    ticket.exchangeFrontId = order.ExchangeFrontID;
    ticket.businessUnit = fieldText(order.BusinessUnit);

    BookOrder* placed = nullptr;
    // Reject mode never reaches the book, so placed stays null. Any non-zero result returns below
    // before placed is dereferenced; on zero, accept is expected to have set it.
    uint16_t result =
        m_config.orderMode == OrderMode::Reject ? m_config.rejectCode : m_book.accept(account, ticket, placed);
    if (result != 0) {
        answer.ErrorId = result;
        // The code is carried both in the record's ErrorId and as the reply's error.
        reply.send(msg::kOrderInsertError, answer, result);
        return;
    }
    answer.OrderSysID = placed->sysId;
    setField(answer.StrOrderSysID, decimalText(placed->sysId));
    setField(answer.OrderExchangeID, exchangeOrderId(placed->sysId));
    reply.send(msg::kOrderInsertAnswer, answer);
    reply.send(msg::kOrderReturn, orderReturn(account, *placed, session.market));

    // Decides how much to fill and in how many trade returns. Fill splits the whole volume over
    // min(fillParts, volume) parts. Partial fills volume/2 in one part, so an order of 1 share
    // gets no fill. Rest leaves toFill at 0 and sends nothing more.
    uint32_t toFill = 0;
    uint32_t parts = 1;
    if (m_config.orderMode == OrderMode::Fill) {
        toFill = placed->volume;
        parts = std::min(m_config.fillParts, toFill);
    } else if (m_config.orderMode == OrderMode::Partial) {
        toFill = placed->volume / 2;
    }
    for (uint32_t part = 0; part < parts && toFill > 0; ++part) {
        // Each part takes an even share of what is left, and the last part takes the remainder.
        // Volume 1000 in 3 parts: 333 (1000/3), then 333 (667/2), then 334.
        uint32_t volume = part + 1 == parts ? toFill : toFill / (parts - part);
        toFill -= volume;
        // The trade is used right away to build the return, before the next fill.
        const BookTrade& trade = m_book.fill(account, *placed, volume);
        reply.send(msg::kTradeReturn, tradeReturn(account, *placed, trade, session.market));
    }
}

// Looks the order up by the original sysId and user local id the cancel names. A missing order or
// one no longer open is answered with kNoRecords on the action-error message and changes nothing.
void Counter::cancelOrder(Request& request) {
    COrvoReqOrderActionField action;
    std::memcpy(&action, request.body, sizeof(action));
    Session& session = *request.session;
    Account& account = *session.account;
    BookOrder* order = m_book.findOrder(account, action.OrigSysID, action.OrigUserLocalID);

    COrvoRspOrderActionField answer{};
    answer.UserLocalID = action.UserLocalID;
    answer.OrigSysID = action.OrigSysID;
    answer.OrigUserLocalID = action.OrigUserLocalID;
    std::memcpy(answer.BusinessUnit, action.BusinessUnit, sizeof(answer.BusinessUnit));
    answer.OwnerType = action.OwnerType;
    setField(answer.AccountID, account.accountId);
    answer.Market = session.market;
    answer.ExchangeFrontID = action.ExchangeFrontID;
    Reply reply = replyTo(request);
    if (!order || !order->open()) {
        answer.ErrorId = error::kNoRecords;
        reply.send(msg::kOrderActionError, answer, error::kNoRecords);
        return;
    }
    // After the cancel, the answer's ids are rewritten from the book order itself, so a cancel
    // that named the order by only one id still gets both back.
    m_book.cancel(account, *order);
    answer.OrderSysID = order->sysId;
    answer.OrigSysID = order->sysId;
    answer.OrigUserLocalID = order->userLocalId;
    setField(answer.OrigStrOrderSysID, decimalText(order->sysId));
    setField(answer.StrOrderSysID, decimalText(order->sysId));
    setField(answer.OrderExchangeID, exchangeOrderId(order->sysId));
    reply.send(msg::kOrderActionAnswer, answer);
    // Built after m_book.cancel, so it describes the order as the book now holds it. It links back
    // to the cancel request through OrigUserLocalID.
    COrvoRtnOrderField cancelled = orderReturn(account, *order, session.market);
    cancelled.OrigUserLocalID = action.UserLocalID;
    cancelled.OrigOrderSysID = order->sysId;
    reply.send(msg::kOrderReturn, cancelled);
}

// Reads the leading UserLocalID from the raw body before knowing the record type; every option
// request record starts with it. Reject mode refuses every route with rejectCode on its error
// return, sysId 0. Otherwise only the lock request (109) can be refused, by the book.
void Counter::optionOperation(Request& request) {
    uint32_t userLocalId = 0;
    std::memcpy(&userLocalId, request.body, sizeof(userLocalId));  // every request starts with it
    for (const OptionRoute& route : kOptionRoutes) {
        if (route.request != request.head.MessageID) continue;
        Reply reply = replyTo(request);
        uint16_t refusal = m_config.orderMode == OrderMode::Reject ? m_config.rejectCode : 0;
        Account& account = *request.session->account;
        if (refusal == 0 && route.request == 109) {
            // A lock moves shares out of the free position, an unlock back.
            const auto lock = requestOf<COrvoReqSecuritiesLockField>({request.body, 0, account, 0});
            refusal = m_book.lockSecurities(account, fieldText(lock.UnderlyingSecuritiesID), lock.Side, lock.OrderQty);
        }
        if (refusal != 0) {
            route.send(reply, route.errorReturn, 0, userLocalId, refusal);
            return;
        }
        // A sysId is drawn only for accepted operations, so refusals leave no gaps in the
        // sequence. The push goes after the answer and reuses the same sysId.
        const uint32_t sysId = m_optionSysId++;
        route.send(reply, route.answer, sysId, userLocalId, 0);
        if (route.push) route.push(reply, {request.body, sysId, account, request.session->market});
        return;
    }
}

}  // namespace counter_sim
