// Formats filtered batches on worker threads and writes them, in input
// order, on a writer thread, while the main thread reads and filters the
// next rows.  Turning floats into their shortest text costs more than
// reading and filtering them; several threads share that work.  A fixed
// number of batches is in flight, so memory stays bounded.
#pragma once

#include "output_file.hpp"
#include "row_batch.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace twopole_cli {

class OutputPipeline {
public:
    OutputPipeline(OutputTarget& target, const RowFormat& format);
    // Stops the threads; batches not yet written are dropped.
    ~OutputPipeline();

    // A batch to fill, waiting while all are in flight.  Rethrows a write
    // error from the writer thread.
    RowBatch& nextBatch();
    // Hands the batch from nextBatch(), filled and filtered, on.
    void submit();
    // Writes every submitted batch; rethrows a write error.
    void finish();

private:
    enum class Stage { Free, Filling, Filled, Formatting, Formatted };
    // Each slot on cache lines of its own: the main thread fills one slot
    // (its vectors' ends change with every row) while workers read others.
    struct alignas(64) Slot {
        RowBatch batch;
        Stage stage = Stage::Free;
    };

    void formatLoop();
    void writeLoop();
    void stop();
    void rethrowWriteError();

    OutputTarget& target_;
    RowFormat format_;
    std::vector<Slot> slots_;
    std::size_t fill_ = 0;    // the next slot the main thread fills
    std::size_t formatNext_ = 0;  // the next filled slot a worker formats
    std::size_t write_ = 0;   // the next slot the writer writes
    std::size_t submitted_ = 0, written_ = 0;
    bool stopping_ = false;
    std::exception_ptr writeError_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

}  // namespace twopole_cli
