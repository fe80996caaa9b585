/*
 * Maps whole pages, takes all access away from the last one and lays the floats directly below it.
 * The destructor gives the whole mapping back, guard page included.
 */
#include "guarded_memory.hpp"

#include <cstdint>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace twopole_test {

namespace {

std::size_t pageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace

GuardedFloats::GuardedFloats(std::size_t count) : count_(count) {
    const std::size_t page = pageSize();
    // Rounds up to whole pages and adds one, so a count of 0 still has a data page; with 4096-byte
    // pages, 10 floats give 2.
    const std::size_t dataPages = (count * sizeof(float) + page - 1) / page + 1;
    mappingSize_ = (dataPages + 1) * page;
#if defined(_WIN32)
    mapping_ = VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapping_ == nullptr) throw std::runtime_error("VirtualAlloc failed");
    DWORD previous;
    if (!VirtualProtect(static_cast<char*>(mapping_) + dataPages * page, page, PAGE_NOACCESS, &previous))
        throw std::runtime_error("VirtualProtect failed");
#else
    mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    if (mprotect(static_cast<char*>(mapping_) + dataPages * page, page, PROT_NONE) != 0)
        throw std::runtime_error("mprotect failed");
#endif
    char* guardPage = static_cast<char*>(mapping_) + dataPages * page;
    // The slack lies in front: 10 floats start 40 bytes below the guard, so data_ need not be
    // page-aligned.
    data_ = reinterpret_cast<float*>(guardPage) - count;
}

GuardedFloats::~GuardedFloats() {
#if defined(_WIN32)
    // MEM_RELEASE frees the whole reservation and requires a size of 0.
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingSize_);
#endif
}

}  // namespace twopole_test
