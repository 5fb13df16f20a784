// Rounds of orders placed from the answer callback, as a strategy reacts to
// an answer: the caller sends a round's first order and sleeps; each answer,
// on the thread that delivers it, ends its order's round trip and sends the
// next order, until the round's orders or time are used up. No application
// thread wakes between orders. Header-only and C++14, shared by both sides
// of the round-trip benchmark.
#ifndef ORVO_BENCH_ORDER_CHAIN_H
#define ORVO_BENCH_ORDER_CHAIN_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "answer_count.h"

class OrderChain {
public:
    // `send` sends one order; true when it went.
    explicit OrderChain(std::function<bool()> send) : m_send(std::move(send)) {}

    // One round of up to `orders` round trips (nanoseconds) into `out`; it
    // ends early once `budgetNanos` passed. A refused order or an answer
    // that never came (within `waitMs` past the budget) counts as failed
    // and ends the round.
    void run(size_t orders, std::vector<uint64_t>& out, size_t& failed, uint64_t budgetNanos, int waitMs) {
        if (orders == 0) return;
        m_out = &out;
        m_left = orders;
        m_end = now() + budgetNanos;
        m_failed = 0;
        const uint32_t ends = ++m_started;
        m_sentAt = now();
        m_active.store(true, std::memory_order_release);
        if (!m_send()) {
            m_active.store(false, std::memory_order_relaxed);
            ++failed;
            return;
        }
        if (!m_ends.waitFor(ends, false, waitMs + static_cast<int>(budgetNanos / 1000000))) {
            m_active.store(false, std::memory_order_relaxed);
            ++failed;
            return;
        }
        failed += m_failed;
    }

    // With each answer, on the thread that delivers it; nothing outside a round.
    void onAnswer() {
        if (!m_active.load(std::memory_order_acquire)) return;
        m_out->push_back(now() - m_sentAt);
        if (--m_left > 0 && (m_left % 16 != 0 || now() < m_end)) {
            m_sentAt = now();
            if (m_send()) return;
            ++m_failed;
        }
        m_active.store(false, std::memory_order_relaxed);
        m_ends.raise();
    }

private:
    static uint64_t now() {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    std::function<bool()> m_send;
    // The round in progress: written by the caller before its first order,
    // then by the answering thread until m_ends rises.
    std::atomic<bool> m_active{false};
    std::vector<uint64_t>* m_out = nullptr;
    size_t m_left = 0;
    uint64_t m_end = 0;
    uint64_t m_sentAt = 0;
    size_t m_failed = 0;
    uint32_t m_started = 0;
    AnswerCount m_ends;
};

#endif  // ORVO_BENCH_ORDER_CHAIN_H
