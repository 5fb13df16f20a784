#include "callback_queue.h"

#include <algorithm>

namespace orvo_py {

void CallbackQueue::push(CallbackEvent&& event) {
    event.queuedAt = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return;
        m_events.push_back(std::move(event));
        m_peak = std::max(m_peak, m_events.size());
    }
    m_ready.notify_one();
}

bool CallbackQueue::pop(CallbackEvent& event, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [this] { return m_closed || !m_events.empty(); })) return false;
    if (m_closed) return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

void CallbackQueue::noteDelivered(std::chrono::steady_clock::time_point queuedAt) {
    double delayUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - queuedAt).count();
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_delivered;
    m_totalDelayUs += delayUs;
    m_maxDelayUs = std::max(m_maxDelayUs, delayUs);
}

std::size_t CallbackQueue::close() {
    std::size_t pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        pending = m_events.size();
        m_discarded += pending;
        m_events.clear();
    }
    m_ready.notify_all();
    return pending;
}

bool CallbackQueue::closed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

std::size_t CallbackQueue::depth() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
}

CallbackQueueStats CallbackQueue::stats() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    CallbackQueueStats out;
    out.depth = m_events.size();
    out.peak = m_peak;
    out.delivered = m_delivered;
    out.discarded = m_discarded;
    out.meanDelayUs = m_delivered ? m_totalDelayUs / static_cast<double>(m_delivered) : 0;
    out.maxDelayUs = m_maxDelayUs;
    return out;
}

}  // namespace orvo_py
