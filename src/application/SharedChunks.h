#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A vector kept in chunks that copies share until one side changes them: a copy costs a pointer per chunk, and a
// change then copies only the chunk it touches. For state that a worker encodes from a copy while the UI thread
// goes on changing it. Only one thread may copy or change a given instance.
template <typename T, size_t ChunkSize>
class SharedChunks {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T& operator[](size_t i) const { return (*m_chunks[i / ChunkSize])[i % ChunkSize]; }
    const T& at(size_t i) const { return (*this)[i]; }
    const T& back() const { return (*this)[m_size - 1]; }

    T& change(size_t i) { return own(i / ChunkSize)[i % ChunkSize]; }
    void push_back(T value) {
        if (m_size % ChunkSize == 0) {
            m_chunks.push_back(std::make_shared<std::vector<T>>());
            m_chunks.back()->reserve(ChunkSize);
        }
        own(m_chunks.size() - 1).push_back(std::move(value));
        ++m_size;
    }
    void pop_back() {
        own(m_chunks.size() - 1).pop_back();
        if (--m_size % ChunkSize == 0) m_chunks.pop_back();
    }
    void clear() {
        m_chunks.clear();
        m_size = 0;
    }
    // Bytes of the chunks' elements.
    size_t capacityBytes() const { return m_chunks.size() * ChunkSize * sizeof(T); }

private:
    std::vector<T>& own(size_t chunk) {
        std::shared_ptr<std::vector<T>>& c = m_chunks[chunk];
        // Shared with a copy: this side takes a copy of its own before changing it.
        if (c.use_count() > 1) {
            auto mine = std::make_shared<std::vector<T>>();
            mine->reserve(ChunkSize);
            mine->assign(c->begin(), c->end());
            c = std::move(mine);
        }
        return *c;
    }

    std::vector<std::shared_ptr<std::vector<T>>> m_chunks;
    size_t m_size = 0;
};
