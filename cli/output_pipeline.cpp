/*
 * Passes batches round a ring of slots: the main thread fills one, a formatting thread turns it
 * into text, and a single writer thread outputs and frees it. Stage marks whose turn a slot is;
 * mutex_ guards stages, positions and counters, while batches are worked on unlocked. Callers
 * alternate nextBatch() and submit(), then call finish(), since stop() abandons queued work.
 */
#include "output_pipeline.hpp"

#include <algorithm>

namespace twopole_cli {

namespace {

unsigned formatThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Leaves two cores for the main and writer threads: 8 cores give 4 formatters, 4 give 2, and
    // an unknown count (0) gives 1.
    return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 4u);
}

}  // namespace

OutputPipeline::OutputPipeline(OutputTarget& target, const RowFormat& format) : target_(target), format_(format) {
    const unsigned formatters = formatThreadCount();
    slots_ = std::vector<Slot>(2 * formatters + 2);
    try {
        for (unsigned i = 0; i < formatters; ++i) threads_.emplace_back([this] { formatLoop(); });
        threads_.emplace_back([this] { writeLoop(); });
    } catch (...) {
        // No destructor runs after a constructor throws, and destroying a joinable std::thread
        // ends the program, so threads already started are joined here.
        stop();
        throw;
    }
}

OutputPipeline::~OutputPipeline() { stop(); }

void OutputPipeline::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void OutputPipeline::rethrowWriteError() {
    if (writeError_) std::rethrow_exception(writeError_);
}

RowBatch& OutputPipeline::nextBatch() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[fill_].stage == Stage::Free || writeError_; });
    rethrowWriteError();
    Slot& slot = slots_[fill_];
    slot.stage = Stage::Filling;
    slot.batch.clear();
    return slot.batch;
}

void OutputPipeline::submit() {
    {
        const std::lock_guard lock(mutex_);
        slots_[fill_].stage = Stage::Filled;
        fill_ = (fill_ + 1) % slots_.size();
        ++submitted_;
    }
    changed_.notify_all();
}

void OutputPipeline::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_ == submitted_ || writeError_; });
    rethrowWriteError();
}

void OutputPipeline::formatLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || slots_[formatNext_].stage == Stage::Filled; });
        if (stopping_) return;
        Slot& slot = slots_[formatNext_];
        slot.stage = Stage::Formatting;
        // Advanced before unlocking, so another worker takes the next slot. Batches may finish out
        // of order, but the writer waits for slots_[write_] in turn.
        formatNext_ = (formatNext_ + 1) % slots_.size();
        lock.unlock();
        formatRows(slot.batch, format_);
        lock.lock();
        slot.stage = Stage::Formatted;
        changed_.notify_all();
    }
}

void OutputPipeline::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || slots_[write_].stage == Stage::Formatted; });
        if (stopping_) return;
        Slot& slot = slots_[write_];
        // The slot stays Formatted during the write, which keeps nextBatch() from reusing it.
        lock.unlock();
        try {
            target_.write(slot.batch.formatted);
        } catch (...) {
            lock.lock();
            writeError_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        lock.lock();
        slot.stage = Stage::Free;
        write_ = (write_ + 1) % slots_.size();
        ++written_;
        changed_.notify_all();
    }
}

}  // namespace twopole_cli
