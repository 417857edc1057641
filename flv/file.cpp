#include "flv/file.h"

#include "flv/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tl::flv {

namespace {

constexpr std::size_t kWriteBuffer = std::size_t{256} << 10;
// Pieces at least this large skip the buffer.
constexpr std::size_t kWriteThrough = std::size_t{16} << 10;

std::string systemReason(int err) {
    return err ? std::strerror(err) : "unknown error";
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wmode(mode, mode + std::strlen(mode));
    return ::_wfopen(path.c_str(), wmode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool seekFile(std::FILE* f, std::uint64_t pos) {
#ifdef _WIN32
    return ::_fseeki64(f, static_cast<__int64>(pos), SEEK_SET) == 0;
#else
    return ::fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

} // namespace

InputFile::InputFile(std::filesystem::path path, std::size_t window)
    : path_(std::move(path)), buffer_(window) {
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec || !std::filesystem::exists(status))
        throw Error("cannot open " + quoted(path_) + ": the file does not exist");
    if (std::filesystem::is_directory(status))
        throw Error("cannot open " + quoted(path_) + ": it is a folder, not a file");
    errno = 0;
    file_.reset(openFile(path_, "rb"));
    if (!file_)
        throw Error("cannot open " + quoted(path_) + ": " + systemReason(errno));
    // The window is our buffer; a second one inside stdio would only copy the bytes twice.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    size_ = std::filesystem::file_size(path_, ec);
    if (ec)
        throw Error("cannot read " + quoted(path_) + ": " + ec.message());
}

std::size_t InputFile::readAt(std::uint64_t pos, std::uint8_t* out, std::size_t len,
                              std::size_t need) {
    errno = 0;
    std::size_t got = 0;
#ifdef _WIN32
    if (need > len || !seekFile(file_.get(), pos))
        throw Error("cannot read " + quoted(path_) + ": " + systemReason(errno));
    got = std::fread(out, 1, len, file_.get());
    const bool failed = std::ferror(file_.get()) != 0;
#else
    // One call instead of a seek and a read: a header-only scan makes thousands of these.
    bool failed = need > len;
    while (!failed && got < len) {
        const ssize_t n =
            ::pread(::fileno(file_.get()), out + got, len - got, static_cast<off_t>(pos + got));
        failed = n < 0 && errno != EINTR;
        if (n == 0)
            break;
        got += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
#endif
    if (failed || got < need)
        throw Error(
            "cannot read " + quoted(path_) + ": " +
            (failed ? systemReason(errno) : std::string("the file got shorter while reading")));
    return got;
}

const std::uint8_t* InputFile::view(std::uint64_t pos, std::size_t len) {
    if (pos >= bufferPos_ && pos + len <= bufferPos_ + bufferLen_)
        return buffer_.data() + (pos - bufferPos_);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size_ - pos));
    bufferLen_ = 0; // in case the read fails
    bufferLen_ = readAt(pos, buffer_.data(), want, len);
    bufferPos_ = pos;
    return buffer_.data();
}

void InputFile::peek(std::uint64_t pos, std::uint8_t* out, std::size_t len) {
    if (pos >= bufferPos_ && pos + len <= bufferPos_ + bufferLen_)
        std::copy_n(buffer_.data() + (pos - bufferPos_), len, out);
    else
        readAt(pos, out, len, len);
}

OutputFile::OutputFile(std::filesystem::path path, Mode mode) : path_(std::move(path)) {
    errno = 0;
    // "x" refuses to reuse an existing file, so two runs never write into each other's output.
    file_.reset(openFile(path_, mode == Mode::CreateNew ? "wbx" : "r+b"));
    if (!file_)
        throw Error("cannot write " + quoted(path_) + ": " + systemReason(errno));
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    buffer_.reserve(kWriteBuffer);
}

void OutputFile::fail(const char* what) const {
    throw Error(std::string("cannot ") + what + " " + quoted(path_) + ": " + systemReason(errno));
}

void OutputFile::writeThrough(const std::uint8_t* data, std::size_t len) {
    errno = 0;
    if (len > 0 && std::fwrite(data, 1, len, file_.get()) != len)
        fail("write");
}

void OutputFile::flushBuffer() {
    writeThrough(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::write(const std::uint8_t* data, std::size_t len) {
    if (buffer_.size() + len > kWriteBuffer || len >= kWriteThrough)
        flushBuffer();
    if (len >= kWriteThrough)
        writeThrough(data, len);
    else
        buffer_.insert(buffer_.end(), data, data + len);
    position_ += len;
}

void OutputFile::seek(std::uint64_t pos) {
    flushBuffer();
    errno = 0;
    if (!seekFile(file_.get(), pos))
        fail("write");
    position_ = pos;
}

void OutputFile::close() {
    flushBuffer();
    errno = 0;
    if (std::fclose(file_.release()) != 0)
        fail("write");
}

PendingFile::PendingFile(const std::filesystem::path& target) : target_(target) {
    // A random suffix keeps two runs writing the same target out of each other's way.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x.part", random());
        path_ = target_;
        path_ += suffix;
        try {
            file_ = std::make_unique<OutputFile>(path_, OutputFile::Mode::CreateNew);
            return;
        } catch (const Error&) {
            const int reason = errno;
            std::error_code ec;
            // Only a name already taken is worth another try.
            if (attempt == 8 || !std::filesystem::exists(path_, ec))
                throw Error("cannot write " + quoted(target_) + ": " +
                            "cannot create a file in its folder (" + systemReason(reason) + ")");
        }
    }
}

PendingFile::~PendingFile() {
    if (committed_)
        return;
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void PendingFile::commit() {
    file_->close();
    std::error_code ec;
    std::filesystem::rename(path_, target_, ec);
    if (ec)
        throw Error("cannot write " + quoted(target_) + ": " + ec.message());
    committed_ = true;
}

void truncateFile(const std::filesystem::path& path, std::uint64_t size) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    if (ec)
        throw Error("cannot restore " + quoted(path) + ": " + ec.message());
}

} // namespace tl::flv
