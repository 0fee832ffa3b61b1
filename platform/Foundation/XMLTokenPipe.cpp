/*
 * Passes tokens from a parsing thread to a reading thread as packed bytes. The writer fills its
 * own chunk without the lock and takes the lock only to queue a full one; the reader drains queued
 * chunks in order and hands the empty ones back for reuse. Room is reserved before a token's bytes
 * are put down, so no token straddles two chunks.
 */
#include "Foundation/XMLTokenPipe.h"

#include <algorithm>
#include <cstring>

XMLTokenPipe::XMLTokenPipe() = default;
XMLTokenPipe::~XMLTokenPipe() = default;

void XMLTokenPipe::ensureRoom(size_t length)
{
    if (m_writing && m_writing->size + length > kChunkBytes)
        publish();
    if (!m_writing) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (!m_spare.empty()) {
                m_writing = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        if (!m_writing)
            m_writing = std::make_unique<Chunk>();
        // A spare chunk still carries the size of its last use.
        m_writing->size = 0;
    }
}

void XMLTokenPipe::put(const char* bytes, size_t length)
{
    if (length == 0)
        return;
    std::memcpy(m_writing->bytes.get() + m_writing->size, bytes, length);
    m_writing->size += length;
}

void XMLTokenPipe::publish()
{
    if (!m_writing)
        return;
    bool wake = false;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_writerWaits = true;
        // At 64 KiB a chunk, the writer pauses with 2 MiB unread; cancelling also ends the wait,
        // since the reader then takes nothing more.
        m_changed.wait(guard, [this] { return m_cancelled || m_ready.size() < kChunksAhead; });
        m_writerWaits = false;
        if (!m_cancelled)
            m_ready.push_back(std::move(m_writing));
        wake = m_readerWaits;
    }
    // After a cancel the chunk was not queued; dropping it here makes the next ensureRoom() start
    // afresh.
    m_writing.reset();
    if (wake)
        m_changed.notify_all();
}

void XMLTokenPipe::start(quint8 tag)
{
    ensureRoom(2);
    const char bytes[2] = {char(Kind::Start), char(tag)};
    put(bytes, 2);
}

void XMLTokenPipe::end()
{
    ensureRoom(1);
    const char kind = char(Kind::End);
    put(&kind, 1);
}

void XMLTokenPipe::text(const char* bytes, size_t length)
{
    do {
        // One byte beyond the header guarantees progress on each pass. From an empty chunk, 100000
        // bytes go out as 65531 and then 34469; an empty text still yields one token of length 0.
        ensureRoom(kTextHeader + 1);
        const size_t piece = std::min(length, kChunkBytes - m_writing->size - kTextHeader);
        const char kind = char(Kind::Text);
        const quint32 size = quint32(piece);
        put(&kind, 1);
        put(reinterpret_cast<const char*>(&size), sizeof size);
        put(bytes, piece);
        bytes += piece;
        length -= piece;
    } while (length > 0);
}

void XMLTokenPipe::finish(bool succeeded)
{
    ensureRoom(1);
    const char kind = char(succeeded ? Kind::Finished : Kind::Failed);
    put(&kind, 1);
    publish();
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool XMLTokenPipe::cancelled() const
{
    return m_cancelled.load(std::memory_order_relaxed);
}

bool XMLTokenPipe::refill()
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Recycling the drained chunk is what ends the life of text pointers handed out by next().
    if (m_reading)
        m_spare.push_back(std::move(m_reading));
    while (m_ready.empty() && !m_finished && m_workWhileWaiting && *m_workWhileWaiting) {
        // Unlocked while working, so the writer can go on publishing.
        guard.unlock();
        const bool worked = (*m_workWhileWaiting)();
        guard.lock();
        if (!worked)
            break;
    }
    m_readerWaits = true;
    m_changed.wait(guard, [this] { return !m_ready.empty() || m_finished; });
    m_readerWaits = false;
    // Tested after the wait so that chunks queued before the finish are still delivered.
    if (m_ready.empty())
        return false;
    m_reading = std::move(m_ready.front());
    m_ready.pop_front();
    m_readAt = 0;
    const bool wake = m_writerWaits;
    guard.unlock();
    if (wake)
        m_changed.notify_all();
    return true;
}

void XMLTokenPipe::close()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_cancelled = true;
    m_ready.clear();
    m_changed.notify_all();
    m_readerWaits = true;
    // Only finish() ends this wait, so the writer must call it even when cancelled.
    m_changed.wait(guard, [this] { return m_finished; });
    m_readerWaits = false;
}
