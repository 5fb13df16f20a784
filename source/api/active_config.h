// The configuration in force for one API object, readable from every thread
// while a new login replaces it.
//
// A login never writes into the configuration that the session's threads are
// reading: commit() publishes a new copy and leaves the earlier ones intact,
// so a thread that took a reference during its pass keeps reading consistent
// values. Earlier copies are kept until the object is destroyed (one per
// login, a few hundred bytes each).
#ifndef ORVO_ACTIVE_CONFIG_H
#define ORVO_ACTIVE_CONFIG_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "api/api_config.h"

class ActiveConfig {
public:
    ActiveConfig() {
        m_copies.push_back(std::make_unique<ApiConfigParam>());
        m_current.store(m_copies.back().get(), std::memory_order_release);
    }
    ActiveConfig(const ActiveConfig&) = delete;
    ActiveConfig& operator=(const ActiveConfig&) = delete;

    // The configuration in force; the reference stays valid for the
    // object's life.
    const ApiConfigParam& get() const { return *m_current.load(std::memory_order_acquire); }

    // Publishes a copy of `candidate` as the configuration in force;
    // `change`, when given, adjusts the copy before it is published.
    template <class Change>
    void commit(const ApiConfigParam& candidate, Change&& change) {
        auto next = std::make_unique<ApiConfigParam>(candidate);
        change(*next);
        std::lock_guard<std::mutex> lock(m_commitMutex);
        m_current.store(next.get(), std::memory_order_release);
        m_copies.push_back(std::move(next));
    }
    void commit(const ApiConfigParam& candidate) {
        commit(candidate, [](ApiConfigParam&) {});
    }

private:
    // The copy in force, to change in place: only for a caller that is the
    // one thread using the object (the fuzzing probe, which logs in never,
    // and the control passes' probe, which runs them itself).
    friend struct ChannelHandlerProbe;
    friend struct ControlPassProbe;
    ApiConfigParam& aloneWithTheObject() { return *m_copies.back(); }

    std::mutex m_commitMutex;
    std::vector<std::unique_ptr<ApiConfigParam>> m_copies;
    std::atomic<const ApiConfigParam*> m_current{nullptr};
};

#endif  // ORVO_ACTIVE_CONFIG_H
