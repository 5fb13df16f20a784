/*
 * Keeps the simulator's paper accounts and applies every money and share movement to them. The
 * constructor seeds accounts from the configuration, and authenticate can add more on demand.
 * accept reserves cash or shares for an order; fill turns part of that reservation into cash,
 * position and fee changes; cancel releases what is left. Transfers and locks change balances
 * outside trading. Order, trade and transfer numbers come from counters that belong to the book,
 * so they rise across all accounts rather than per account.
 */
#include "paper_book.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

namespace counter_sim {

PaperBook::PaperBook(const SimConfig& config) : m_config(config) {
    // Accounts come only from the configured list here; authenticate may add more later.
    for (const AccountSeed& seed : config.accounts) create(seed);
}

Account& PaperBook::create(const AccountSeed& seed) {
    auto account = std::make_unique<Account>();
    account->accountId = seed.accountId;
    account->password = seed.password;
    // initialCash keeps the starting value so queries can show it next to the running cash.
    account->initialCash = account->cash = seed.cash;
    for (const auto& [securities, volume] : seed.positions) {
        Position& position = account->positions[securities];
        // total and initial start equal; initial stays fixed while total follows fills and
        // transfers. Cost assumes the seed shares were bought at the reference price, e.g. 500
        // shares cost 5000.
        position.total = position.initial = volume;
        position.cost = volume * kReferencePrice;
    }
    Account& ref = *account;
    // A second seed with the same id replaces the first in the map; the reference returned is to
    // the new account.
    m_accounts[seed.accountId] = std::move(account);
    return ref;
}

Account* PaperBook::find(const std::string& accountId) {
    auto it = m_accounts.find(accountId);
    return it == m_accounts.end() ? nullptr : it->second.get();
}

uint16_t PaperBook::authenticate(const std::string& accountId, const std::string& password, Account*& account) {
    account = find(accountId);
    if (!account) {
        // Without a list of accounts every account may log in, with any password.
        if (!m_config.accounts.empty() || accountId.empty()) return error::kAccountUnknown;
        AccountSeed seed = m_config.defaultAccount;
        seed.accountId = accountId;
        seed.password.clear();
        account = &create(seed);
    }
    // An empty stored password accepts any password.
    if (!account->password.empty() && account->password != password) return error::kWrongPassword;
    return 0;
}

uint16_t PaperBook::changePassword(Account& account, const std::string& oldPassword, const std::string& newPassword) {
    // As in authenticate, an account without a password accepts any old password.
    if (!account.password.empty() && account.password != oldPassword) return error::kWrongPassword;
    account.password = newPassword;
    return 0;
}

uint16_t PaperBook::accept(Account& account, const OrderTicket& ticket, BookOrder*& order) {
    order = nullptr;
    // A limit price of 0 is allowed and means "use the reference price"; a negative one is
    // refused.
    if (ticket.volume == 0 || ticket.securities.empty() || ticket.limitPrice < 0 ||
        (ticket.direction != kBuy && ticket.direction != kSell))
        return error::kBadOrderField;
    // Example: a buy of 300 with no limit price reserves 10.0 × 300 = 3000 of cash.
    double price = ticket.limitPrice > 0 ? ticket.limitPrice : kReferencePrice;
    double amount = price * ticket.volume;
    if (ticket.direction == kBuy) {
        // The 1e-6 margin lets a buy that costs exactly the available cash pass despite
        // floating-point rounding.
        if (amount > account.available() + 1e-6) return error::kInsufficientFunds;
        account.frozenCash += amount;
    } else {
        auto it = account.positions.find(ticket.securities);
        if (it == account.positions.end() || it->second.available() < ticket.volume) return error::kPositionCheck;
        it->second.frozen += ticket.volume;
    }
    // orders is a deque, so adding to the end keeps earlier orders where they are and the pointers
    // in byUserLocalId stay valid.
    BookOrder& placed = account.orders.emplace_back();
    placed.sysId = m_nextSysId++;
    placed.userLocalId = ticket.userLocalId;
    placed.securities = ticket.securities;
    placed.direction = ticket.direction;
    placed.limitPrice = ticket.limitPrice;
    placed.execPrice = price;
    placed.volume = ticket.volume;
    placed.orderType = ticket.orderType;
    placed.timeCondition = ticket.timeCondition;
    placed.operway = ticket.operway;
    placed.exchangeFrontId = ticket.exchangeFrontId;
    placed.businessUnit = ticket.businessUnit;
    placed.time = clockTime();
    // A repeated local id points the lookup at the newest order; the older order stays in the
    // list.
    account.byUserLocalId[ticket.userLocalId] = &placed;
    if (ticket.userLocalId > account.maxUserLocalId) account.maxUserLocalId = ticket.userLocalId;
    order = &placed;
    return 0;
}

const BookTrade& PaperBook::fill(Account& account, BookOrder& order, uint32_t volume) {
    // A request for more than the remaining volume fills only the remainder.
    if (volume > order.leaves()) volume = order.leaves();
    double amount = order.execPrice * volume;
    Position& position = account.positions[order.securities];
    // For a buy the reserved cash is released and spent in one step; for a sell the frozen shares
    // leave the position and the proceeds are credited.
    if (order.direction == kBuy) {
        account.frozenCash -= amount;
        account.cash -= amount;
        account.buyFund += amount;
        position.total += volume;
        position.todayBuy += volume;
        position.cost += amount;
    } else {
        position.frozen -= volume;
        position.total -= volume;
        position.todaySell += volume;
        position.cost -= amount;
        account.cash += amount;
        account.sellFund += amount;
    }
    // The fee is charged per fill. Example: with rate 0.0003 and minimum 5, a 3000 fill costs 0.9,
    // so 5 is charged.
    const double fee = commission(amount);
    account.cash -= fee;
    account.fees += fee;
    order.traded += volume;
    // A partly filled order stays open, so it can still be filled or cancelled.
    order.status = order.leaves() == 0 ? status::kAllTraded : status::kPartTraded;

    BookTrade& trade = account.trades.emplace_back();
    trade.tradeId = m_nextTradeId++;
    trade.sysId = order.sysId;
    trade.userLocalId = order.userLocalId;
    trade.securities = order.securities;
    trade.direction = order.direction;
    trade.price = order.execPrice;
    trade.volume = volume;
    trade.leaves = order.leaves();
    trade.cumulative = order.traded;
    trade.status = order.status;
    trade.time = clockTime();
    return trade;
}

void PaperBook::cancel(Account& account, BookOrder& order) {
    // Cancelling a filled, cancelled or rejected order changes nothing, so a second cancel is
    // harmless.
    if (!order.open()) return;
    uint32_t leaves = order.leaves();
    if (order.direction == kBuy) {
        account.frozenCash -= order.execPrice * leaves;
        // Releases can leave a tiny floating-point remainder; any value below 1e-6 is set to
        // exactly 0.
        if (account.frozenCash < 1e-6) account.frozenCash = 0;
    } else {
        account.positions[order.securities].frozen -= leaves;
    }
    order.status = status::kCancelled;
}

BookOrder* PaperBook::findOrder(Account& account, uint32_t sysId, uint32_t userLocalId) {
    // A non-zero system id is searched linearly and is the only key used; the local id is looked
    // up only when the system id is 0.
    if (sysId != 0) {
        for (BookOrder& order : account.orders)
            if (order.sysId == sysId) return &order;
        return nullptr;
    }
    auto it = account.byUserLocalId.find(userLocalId);
    return it == account.byUserLocalId.end() ? nullptr : it->second;
}

uint16_t PaperBook::transferFunds(Account& account, bool in, double amount, bool manager) {
    // Written as !(amount > 0) so that NaN is refused as well as zero and negatives.
    if (!(amount > 0)) return error::kAmountNotPositive;
    if (!in && amount > account.available() + 1e-6) return error::kInsufficientFunds;
    account.cash += in ? amount : -amount;
    FundTransfer& transfer = account.fundTransfers.emplace_back();
    // Fund and position transfers draw from one serial counter, so their serial numbers never
    // repeat between the two lists.
    transfer.serial = m_nextTransferSerial++;
    transfer.in = in;
    transfer.manager = manager;
    transfer.amount = amount;
    // Stores the available cash after the move, i.e. cash minus whatever open buy orders still
    // reserve.
    transfer.availableAfter = account.available();
    transfer.time = clockTime();
    return 0;
}

uint16_t PaperBook::transferPosition(Account& account, const std::string& securities, bool in, uint64_t volume) {
    if (volume == 0 || securities.empty()) return error::kPositionCheck;
    Position& position = account.positions[securities];
    // A transfer in may name a security the account does not hold yet; operator[] creates the
    // position.
    if (!in && position.available() < volume) return error::kPositionCheck;
    position.total += in ? volume : -volume;
    PositionTransfer& transfer = account.positionTransfers.emplace_back();
    transfer.serial = m_nextTransferSerial++;
    transfer.in = in;
    transfer.securities = securities;
    transfer.volume = volume;
    transfer.time = clockTime();
    return 0;
}

uint16_t PaperBook::lockSecurities(Account& account, const std::string& securities, char side, uint64_t volume) {
    if (volume == 0 || securities.empty()) return error::kPositionCheck;
    auto it = account.positions.find(securities);
    if (it == account.positions.end()) return error::kPositionCheck;
    Position& position = it->second;
    // Locking needs shares that are neither frozen by sells nor already locked. Unlocking can
    // release only what is locked. Any other side code is refused.
    if (side == '1') {
        if (position.available() < volume) return error::kPositionCheck;
        position.locked += volume;
        return 0;
    }
    if (side == '2') {
        if (position.locked < volume) return error::kPositionCheck;
        position.locked -= volume;
        return 0;
    }
    return error::kPositionCheck;
}

double PaperBook::commission(double amount) const {
    // A rate of zero or less turns fees off completely, including the minimum charge.
    if (m_config.commissionRate <= 0) return 0;
    const double fee = amount * m_config.commissionRate;
    return fee < m_config.minCommission ? m_config.minCommission : fee;
}

std::string PaperBook::clockTime() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[16];
    // Produces 12 characters, e.g. "09:30:05.042", which fits in the 16-byte buffer. The
    // milliseconds come from the microsecond part of gettimeofday.
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_usec / 1000));
    return text;
}

}  // namespace counter_sim
