#pragma once

#include <cstddef>
#include <vector>

namespace Tamber {

// Records allocated once, up front, and indexed by their user; the pool hands
// nothing out by itself, so taking a record costs no more than an index.
template <typename T>
class LockFreePool
{
public:
    explicit LockFreePool(std::size_t size) : records(size) {}
    virtual ~LockFreePool() = default;

    T& operator[](std::size_t index) noexcept { return records[index]; }
    const T& operator[](std::size_t index) const noexcept { return records[index]; }

    std::size_t size() const noexcept { return records.size(); }

private:
    std::vector<T> records;
};

} // namespace Tamber
