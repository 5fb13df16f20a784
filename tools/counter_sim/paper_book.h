// The paper-trading book: per account its cash, positions, orders, fills and
// transfers, kept consistent so that queries after trading add up (a buy
// that fills lowers available cash and raises the position).
//
// The book knows nothing of frames: the desks translate records into these
// calls and the results back into records.
#ifndef ORVO_COUNTER_SIM_PAPER_BOOK_H
#define ORVO_COUNTER_SIM_PAPER_BOOK_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim_config.h"

namespace counter_sim {

// Order status codes the simulator reports.
namespace status {
constexpr char kAllTraded = '0';
constexpr char kPartTraded = '1';
constexpr char kQueueing = '3';  // accepted, nothing traded yet
constexpr char kCancelled = '5';
constexpr char kRejected = '6';
}  // namespace status

// Direction codes: '1' buy, '2' sell.
constexpr char kBuy = '1';
constexpr char kSell = '2';

// Error codes the book answers with.
namespace error {
constexpr uint16_t kWrongPassword = 55005;
constexpr uint16_t kWrongMarket = 55011;
constexpr uint16_t kAccountUnknown = 55037;
constexpr uint16_t kWrongToken = 55038;
constexpr uint16_t kNoRecords = 55047;
constexpr uint16_t kAmountNotPositive = 55061;
constexpr uint16_t kPositionCheck = 55064;
constexpr uint16_t kTradingDayMismatch = 55088;
constexpr uint16_t kInsufficientFunds = 55115;
constexpr uint16_t kBadOrderField = 64001;
}  // namespace error

struct Position {
    uint64_t total = 0;
    uint64_t frozen = 0;  // reserved by resting sell orders
    uint64_t locked = 0;  // locked for option covering (securities lock)
    uint64_t initial = 0;
    uint64_t todayBuy = 0;
    uint64_t todaySell = 0;
    double cost = 0;
    uint64_t available() const { return total - frozen - locked; }
};

struct BookOrder {
    uint32_t sysId = 0;
    uint32_t userLocalId = 0;
    std::string securities;
    char direction = kBuy;
    double limitPrice = 0;
    double execPrice = 0;  // price fills happen at
    uint32_t volume = 0;
    uint32_t traded = 0;
    char status = status::kQueueing;
    char orderType = 0;
    char timeCondition = 0;
    char operway = 0;
    uint8_t exchangeFrontId = 0;
    std::string businessUnit;
    std::string time;  // HH:MM:SS.mmm of acceptance
    uint32_t leaves() const { return volume - traded; }
    bool open() const { return status == status::kQueueing || status == status::kPartTraded; }
};

struct BookTrade {
    uint32_t tradeId = 0;
    uint32_t sysId = 0;
    uint32_t userLocalId = 0;
    std::string securities;
    char direction = kBuy;
    double price = 0;
    uint32_t volume = 0;
    uint32_t leaves = 0;
    uint32_t cumulative = 0;
    char status = 0;
    std::string time;
};

struct FundTransfer {
    uint32_t serial = 0;
    bool in = true;
    bool manager = false;  // made on the manager channel
    double amount = 0;
    double availableAfter = 0;
    std::string time;
};

struct PositionTransfer {
    uint32_t serial = 0;
    bool in = true;
    std::string securities;
    uint64_t volume = 0;
    std::string time;
};

struct Account {
    std::string accountId;
    std::string password;
    double initialCash = 0;
    double cash = 0;
    double frozenCash = 0;
    double buyFund = 0;
    double sellFund = 0;
    double fees = 0;  // commission charged so far
    std::map<std::string, Position> positions;
    std::deque<BookOrder> orders;  // stable addresses
    std::vector<BookTrade> trades;
    std::vector<FundTransfer> fundTransfers;
    std::vector<PositionTransfer> positionTransfers;
    std::unordered_map<uint32_t, BookOrder*> byUserLocalId;
    uint32_t maxUserLocalId = 0;
    double available() const { return cash - frozenCash; }
};

struct OrderTicket {
    uint32_t userLocalId = 0;
    std::string securities;
    char direction = kBuy;
    double limitPrice = 0;
    uint32_t volume = 0;
    char orderType = 0;
    char timeCondition = 0;
    char operway = 0;
    uint8_t exchangeFrontId = 0;
    std::string businessUnit;
};

class PaperBook {
public:
    explicit PaperBook(const SimConfig& config);

    // The account after checking the password; 0 or an error code.
    uint16_t authenticate(const std::string& accountId, const std::string& password, Account*& account);
    Account* find(const std::string& accountId);
    uint16_t changePassword(Account& account, const std::string& oldPassword, const std::string& newPassword);

    // Accepts an order and reserves its cash or shares; 0 or an error code.
    uint16_t accept(Account& account, const OrderTicket& ticket, BookOrder*& order);
    // Records a fill of `volume` (at most the order's leaves volume).
    const BookTrade& fill(Account& account, BookOrder& order, uint32_t volume);
    // Cancels the open remainder of an order and releases its reservation.
    void cancel(Account& account, BookOrder& order);
    // The order named by system id or, when that is 0, by local id.
    BookOrder* findOrder(Account& account, uint32_t sysId, uint32_t userLocalId);

    uint16_t transferFunds(Account& account, bool in, double amount, bool manager);
    // Locks (side '1') or unlocks (side '2') shares of an underlying for
    // option covering; 0 or kPositionCheck when not enough is free or locked.
    uint16_t lockSecurities(Account& account, const std::string& securities, char side, uint64_t volume);
    // The commission of a fill of `amount` (0 when fees are off).
    double commission(double amount) const;
    uint16_t transferPosition(Account& account, const std::string& securities, bool in, uint64_t volume);

    static std::string clockTime();  // HH:MM:SS.mmm, local time

private:
    Account& create(const AccountSeed& seed);

    const SimConfig& m_config;
    std::map<std::string, std::unique_ptr<Account>> m_accounts;
    uint32_t m_nextSysId = 1;
    uint32_t m_nextTradeId = 1;
    uint32_t m_nextTransferSerial = 1;
};

// Price at which the simulator executes an order: its limit price, or a
// reference price of 10.00 for orders without one (market orders).
constexpr double kReferencePrice = 10.0;

}  // namespace counter_sim

#endif  // ORVO_COUNTER_SIM_PAPER_BOOK_H
