// Memory next to an inaccessible page, to prove that a routine reads no
// element outside the range it is allowed to read: touching the page faults.
#pragma once

#include <cstddef>

namespace twopole_test {

class GuardedFloats {
public:
    // `count` floats whose last element ends exactly where the inaccessible
    // page begins.
    explicit GuardedFloats(std::size_t count);
    ~GuardedFloats();
    GuardedFloats(const GuardedFloats&) = delete;
    GuardedFloats& operator=(const GuardedFloats&) = delete;

    float* data() const { return data_; }
    // The first address of the inaccessible page.
    float* guard() const { return data_ + count_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    float* data_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace twopole_test
