#pragma once
// Hands what libxml2's parser meets (element starts and ends, text) from the thread
// that parses to the thread that builds values from it, in chunks of bytes, so that the two run
// side by side. One thread writes, one reads; the writer waits when the reader falls far behind.
// Text is copied: it no longer depends on the parser's buffers.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>


class XMLTokenPipe {
public:
    enum class Kind : char { Start = 1, End, Text, Finished, Failed };
    struct Token {
        Kind kind = Kind::Failed;
        quint8 tag = 0;     // Start: the caller's code of the element
        const char* text = nullptr; // Text: valid until the next call of next()
        size_t length = 0;
    };

    // Bytes in one chunk, and the most chunks written and not yet read.
    static constexpr size_t kChunkBytes = size_t(64) << 10;
    static constexpr size_t kChunksAhead = 32;
    // A text token: its kind, then its length in bytes (a quint32 as the machine writes it).
    static constexpr size_t kTextHeader = 1 + sizeof(quint32);

    XMLTokenPipe();
    ~XMLTokenPipe();
    XMLTokenPipe(const XMLTokenPipe&) = delete;
    XMLTokenPipe& operator=(const XMLTokenPipe&) = delete;

    // The writer. A long text may arrive as several Text tokens; finish() ends the stream and
    // is the writer's last call.
    // An empty element ("<true/>") is written as a start and an end, as the parser tells it.
    void start(quint8 tag);
    void end();
    void text(const char* bytes, size_t length);
    void finish(bool succeeded);
    // Whether the reader closed the pipe: the writer then stops and finishes.
    bool cancelled() const;

    // The reader: the next token, waiting for it; Finished or Failed is the last one. Inline:
    // it is called for every element start, end and text of a large document.
    Token next()
    {
        if ((!m_reading || m_readAt >= m_reading->size) && !refill())
            return Token{}; // the writer finished without saying how: a failure
        const char* at = m_reading->bytes.get() + m_readAt;
        Token token;
        token.kind = Kind(at[0]);
        switch (token.kind) {
        case Kind::Start:
            token.tag = quint8(at[1]);
            m_readAt += 2;
            break;
        case Kind::Text: {
            quint32 size = 0;
            std::memcpy(&size, at + 1, sizeof size);
            token.text = at + kTextHeader;
            token.length = size;
            m_readAt += kTextHeader + size;
            break;
        }
        default:
            m_readAt += 1;
            break;
        }
        return token;
    }
    // Whether the next token is an End that is already at hand: reading it then leaves the text of
    // the token just read in place.
    bool nextIsEnd() const
    {
        return m_reading && m_readAt < m_reading->size && m_reading->bytes[m_readAt] == char(Kind::End);
    }
    // The reader is done, whether or not it read to the end: a writer still writing stops (it
    // sees cancelled()). Returns once the writer has finished.
    void close();
    // Work for the reader while nothing is ready to read: called instead of waiting, one step at a
    // time, until it answers that it did nothing; then the reader waits. Set by the reader before
    // its first next(); work must outlive the reading.
    void setWorkWhileWaiting(const std::function<bool()>* work) { m_workWhileWaiting = work; }

private:
    static constexpr size_t kCacheLine = 64;

    // A line of its own too: the writer moves its chunk's size at every token while the reader
    // reads its own chunk's, and two small blocks made one after the other share a line.
    struct alignas(kCacheLine) Chunk {
        std::unique_ptr<char[]> bytes{new char[kChunkBytes]};
        size_t size = 0;
    };
    void put(const char* bytes, size_t length);
    void ensureRoom(size_t length);
    void publish();
    bool refill();

    // Each side's own fields lie in a cache line of their own, apart from the shared ones: the
    // reader moves m_readAt at every token, and the writer reads m_writing and m_cancelled at every
    // token, so sharing a line would hand it between the two processors all the time.
    alignas(kCacheLine) mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Chunk>> m_ready;
    std::vector<std::unique_ptr<Chunk>> m_spare;
    bool m_finished = false;
    bool m_readerWaits = false;
    bool m_writerWaits = false;

    alignas(kCacheLine) std::unique_ptr<Chunk> m_writing; // the writer's own
    std::atomic<bool> m_cancelled{false}; // written under the lock, read by the writer without it

    alignas(kCacheLine) std::unique_ptr<Chunk> m_reading; // the reader's own
    size_t m_readAt = 0;
    const std::function<bool()>* m_workWhileWaiting = nullptr;
};
