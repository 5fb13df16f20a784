// A QuickFIX initiator and acceptor on loopback, in this process: the
// initiator sends a NewOrderSingle, the acceptor answers each with an
// ExecutionReport. The order round trip of a FIX engine, for comparison with
// ours in the same run.
//
// The interface carries no QuickFIX type: its headers need an older C++
// dialect, so the implementation is compiled apart (quickfix_peer.cpp).
#ifndef ORVO_BENCH_QUICKFIX_PEER_H
#define ORVO_BENCH_QUICKFIX_PEER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QuickFixPeer {
public:
    // Writes the two sessions' settings into a fresh temporary directory,
    // starts acceptor and initiator and waits (at most `waitMs`) for logon.
    explicit QuickFixPeer(int waitMs);
    ~QuickFixPeer();
    QuickFixPeer(const QuickFixPeer&) = delete;
    QuickFixPeer& operator=(const QuickFixPeer&) = delete;

    bool ok() const;
    // Why ok() is false, for the report.
    const std::string& failure() const;
    // One NewOrderSingle -> ExecutionReport in nanoseconds, timed from the
    // send to the initiator's callback; 0 when no report came. `spin`: the
    // waiting caller spins (briefly, then yields), otherwise it blocks.
    uint64_t roundTrip(bool spin);
    // Up to `orders` round trips (nanoseconds) into `out`, each order after
    // the first sent from the initiator's callback as the previous report
    // arrives; ends early once `budgetNanos` passed (order_chain.h).
    void chainedRound(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

#endif  // ORVO_BENCH_QUICKFIX_PEER_H
