// The log pool's idle and used lists: first-in first-out queues of record
// pointers in a fixed array, used only under the pool's mutex.
//
// An array rather than linked carriers: taking the head reads the next slot
// of one array, which the processor has usually fetched already, where
// following a carrier's link waited for the line the writer thread last
// wrote (nearly all of a logging thread's time in the pool went there).
#ifndef ORVO_RECORD_QUEUE_H
#define ORVO_RECORD_QUEUE_H

#include <cstdint>
#include <memory>

struct LOGZoneQueue;

class RecordQueue {
public:
    explicit RecordQueue(uint64_t capacity) : m_slots(new LOGZoneQueue*[capacity]), m_capacity(capacity) {}

    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_head = m_size = 0; }

    // The caller keeps the count within the capacity.
    void push(LOGZoneQueue* record) {
        m_slots[wrap(m_head + m_size)] = record;
        ++m_size;
    }
    LOGZoneQueue* pop() {
        LOGZoneQueue* const record = m_slots[m_head];
        m_head = wrap(m_head + 1);
        --m_size;
        return record;
    }

private:
    uint64_t wrap(uint64_t index) const { return index >= m_capacity ? index - m_capacity : index; }

    std::unique_ptr<LOGZoneQueue*[]> m_slots;
    uint64_t m_capacity;
    uint64_t m_head = 0;
    uint64_t m_size = 0;
};

#endif  // ORVO_RECORD_QUEUE_H
