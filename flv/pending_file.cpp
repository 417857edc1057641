#include "flv/pending_file.h"

#include "flv/error.h"
#include "flv/file_os.h"
#include "flv/part_files.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <system_error>
#include <thread>

namespace tl::flv {

namespace {

// How long a rename waits for others to close the file it replaces, where the system needs that.
constexpr std::chrono::milliseconds kReplaceWait{5000};

} // namespace

// A part file nobody holds the lock of was left by a run that died before it could remove it.
void removeStalePartFiles(const std::filesystem::path& target, const WarningSink& warn) {
    for (const std::filesystem::path& part : detail::partFilesOf(target)) {
        try {
            if (!FileLock::tryLock(part))
                continue;
        } catch (const Error&) {
            continue; // one we may not even open is none of our business
        }
        std::error_code removed;
        if (std::filesystem::remove(part, removed))
            warn({.code = Code::StalePartRemoved, .output = true, .path = part});
    }
}

PendingFile::PendingFile(const std::filesystem::path& target, const WarningSink& warn,
                         const PartFileSink& created)
    : target_(detail::realTarget(target)) {
    refuseSpecialFile(target_);
    removeStalePartFiles(target_, warn);
    // A random suffix keeps two runs writing the same target out of each other's way.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        path_ = detail::partFileName(target_, random());
        try {
            file_ = std::make_unique<OutputFile>(path_, OutputFile::Mode::CreateNew, target_);
        } catch (const Error& failure) {
            std::error_code ec;
            // Only a name already taken is worth another try.
            if (attempt == 8 || !std::filesystem::exists(path_, ec))
                throw Error({.code = Code::CannotCreate,
                             .output = true,
                             .path = target_,
                             .reason = failure.diagnostic().reason});
            continue;
        }
        // Another run may have taken the new file for a stale one before it was locked.
        lock_ = FileLock::tryLock(path_);
        if (lock_)
            break;
        file_.reset();
        if (attempt == 8)
            throw Error({.code = Code::PartFileTaken, .output = true, .path = target_});
    }
    created(path_);
    std::error_code ec;
    const auto original = std::filesystem::status(target_, ec);
    if (std::filesystem::exists(original)) {
        std::filesystem::permissions(path_, original.permissions(), ec);
        os::keepOwner(path_, target_);
    }
}

PendingFile::~PendingFile() {
    if (committed_)
        return;
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void PendingFile::commit(FileLock* targetLock) {
    file_->close();
    std::string reason; // read at the failing call: what runs after it may change it
    const auto replace = [&] {
        errno = 0;
        const os::Replace result = os::replaceFile(path_, target_);
        if (result != os::Replace::Done)
            reason = os::systemReason();
        return result;
    };
    os::Replace result = replace();
    if (result == os::Replace::TargetInUse) {
        // This system cannot replace a file that is open, and our own lock holds the target
        // open. Our part file's lock keeps other runs off the target in its stead (see
        // rewriteUnderWay), so no append can come between. Others who look at the target for a
        // moment (a waiting run, say) are waited out.
        if (targetLock)
            targetLock->release();
        const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            result = replace();
        } while (result == os::Replace::TargetInUse && std::chrono::steady_clock::now() < deadline);
    }
    if (result != os::Replace::Done)
        throw Error(
            {.code = result == os::Replace::TargetInUse ? Code::OutputInUse : Code::CannotWrite,
             .output = true,
             .path = target_,
             .reason = reason});
    committed_ = true;
}

} // namespace tl::flv
