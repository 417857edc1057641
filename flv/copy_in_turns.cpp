#include "flv/copy_in_turns.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tl::flv {

namespace {

// Whose turn it is to write, and whether the copy has failed.
class Turns {
public:
    // Waits until block `block` may be written; false when the copy has failed meanwhile.
    bool waitFor(std::uint64_t block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return next_ == block || failure_; });
        return !failure_;
    }
    void written() {
        {
            const std::lock_guard lock(mutex_);
            ++next_;
        }
        changed_.notify_all();
    }
    void fail(std::exception_ptr failure) {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::move(failure);
        }
        changed_.notify_all();
    }
    void rethrowFailure() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t next_ = 0; // the block to be written next
    std::exception_ptr failure_;
};

} // namespace

void copyInTurns(const CopyRange& range, std::uint64_t at, std::span<std::uint8_t> firstBuffer,
                 std::span<std::uint8_t> secondBuffer, const BlockWrite& write) {
    const std::size_t blockSize = firstBuffer.size();
    if (blockSize == 0 || secondBuffer.size() != blockSize)
        throw std::logic_error("copyInTurns needs two buffers of one size");
    const std::uint64_t blocks = (range.size() + blockSize - 1) / blockSize;
    Turns turns;
    // Every `step`th block from `first` on.
    const auto work = [&](std::uint64_t first, std::uint64_t step, std::span<std::uint8_t> buffer) {
        try {
            for (std::uint64_t block = first; block < blocks; block += step) {
                const std::uint64_t offset = block * blockSize;
                const auto len = static_cast<std::size_t>(
                    std::min<std::uint64_t>(blockSize, range.size() - offset));
                range.read(offset, buffer.data(), len);
                if (!turns.waitFor(block))
                    return;
                write(at + offset, buffer.first(len));
                turns.written();
            }
        } catch (...) {
            turns.fail(std::current_exception());
        }
    };
    std::thread other;
    try {
        other = std::thread(work, 1, 2, secondBuffer);
    } catch (const std::system_error&) {
        // No thread to be had (a limit on the user's processes, say): this one copies alone.
        work(0, 1, firstBuffer);
        turns.rethrowFailure();
        return;
    }
    work(0, 2, firstBuffer);
    other.join();
    turns.rethrowFailure();
}

} // namespace tl::flv
