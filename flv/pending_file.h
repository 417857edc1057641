#pragma once

#include "flv/diagnostic.h"
#include "flv/file_lock.h"
#include "flv/output_file.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace tl::flv {

// A new file written beside its final place and renamed into it only when complete, so a
// reader of the final path never sees half a file. Removed again unless committed.
//
// A symbolic link as the target is followed: the file it names is replaced (or created, when it
// does not exist yet) and the link stays.
// The result keeps the permissions (and, where the system lets us, the owner) of the file it
// replaces. Part files that a killed run left beside the target are recognised by their name
// and by the lock their writer no longer holds, and removed with a warning.
class PendingFile {
public:
    // `created` is told the part file's path once it exists and is locked.
    PendingFile(
        const std::filesystem::path& target, const WarningSink& warn,
        const PartFileSink& created = [](const std::filesystem::path&) {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    OutputFile& file() { return *file_; }
    // Closes the file and renames it over the target. `targetLock`, the caller's lock on the
    // target if it holds one, may have to be given up first: some systems cannot replace a
    // file that is open.
    void commit(FileLock* targetLock = nullptr);

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::unique_ptr<OutputFile> file_;
    std::optional<FileLock> lock_; // tells a later run that this part file is still being written
    bool committed_ = false;
};

// Removes the part files of `target` that no run holds the lock of any more: those of runs that
// were killed before they could remove them. Each one removed is reported as a warning.
void removeStalePartFiles(const std::filesystem::path& target, const WarningSink& warn);

} // namespace tl::flv
