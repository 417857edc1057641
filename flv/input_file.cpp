#include "flv/input_file.h"

#include "flv/error.h"
#include "flv/file_failures.h"
#include "flv/file_os.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tl::flv {

namespace {

constexpr std::size_t kLongestRead = std::size_t{1} << 20;

// Files such as those under /proc say they are empty and yet have content, made up as they are
// read: there is no size to plan a join by.
bool sizeIsMadeUp(std::intptr_t handle, std::uint64_t size) {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    return size == 0 && os::readAt(handle, 0, &byte, 1, got) && got == 1;
}

} // namespace

InputFile::InputFile(std::filesystem::path path, std::size_t window,
                     std::optional<std::size_t> input)
    : path_(std::move(path)), input_(input), window_(window), reach_(window) {
    const auto notRegular = [this](FileKind kind) {
        Diagnostic refusal = about(Code::NotRegularFile);
        refusal.kind = kind;
        throw Error(std::move(refusal));
    };
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (ec || !std::filesystem::exists(status))
        throw Error(about(Code::NotFound));
    // Checked before opening as well as after: opening a device can have effects of its own.
    if (!std::filesystem::is_regular_file(status))
        notRegular(kindOf(status.type()));
    errno = 0;
    file_ = std::make_shared<const detail::NativeFile>(os::openFile(path_, false, false));
    if (!*file_) {
        std::string reason = os::systemReason(); // before anything else can change it
        Diagnostic refusal = about(Code::CannotOpen);
        refusal.reason = std::move(reason);
        throw Error(std::move(refusal));
    }
    // What is open may not be what was checked, should the name have been replaced between.
    if (const auto type = os::typeOf(file_->get()); type != std::filesystem::file_type::regular)
        notRegular(kindOf(type));
    if (!os::currentSize(file_->get(), size_))
        fail(std::nullopt, os::systemReason());
    if (sizeIsMadeUp(file_->get(), size_))
        notRegular(FileKind::SizeUnknown);
}

Diagnostic InputFile::about(Code code, std::optional<std::uint64_t> offset) const {
    return {.code = code, .input = input_, .offset = offset, .path = path_};
}

void InputFile::endAt(std::uint64_t end) {
    size_ = std::min(size_, end);
    current_.len = ahead_.len = 0; // they may hold bytes past the new end
}

void InputFile::replace(std::uint64_t pos, Bytes bytes) {
    // A new overlay: copies made before go on reading what they were made with.
    auto overlay = overlay_ ? std::make_shared<Overlay>(*overlay_) : std::make_shared<Overlay>();
    overlay->add(pos, std::move(bytes));
    overlay_ = std::move(overlay);
    current_.len = ahead_.len = 0; // they may hold the bytes replaced
}

void InputFile::fail(std::optional<std::uint64_t> pos, const std::string& reason) const {
    detail::failReading(path_, input_, pos, reason);
}

bool InputFile::nearRead(std::uint64_t pos) const {
    for (const Block* block : {&current_, &ahead_})
        if (block->len > 0 && pos >= block->pos &&
            pos - block->pos <= block->len + os::kBytesWorthACall)
            return true;
    return false;
}

void InputFile::fill(Block& block, std::uint64_t pos, std::size_t len) {
    // A jump over a long body, or back, starts small again.
    reach_ = nearRead(pos) ? std::min(reach_ * 2, std::max(window_, kLongestRead)) : window_;
    block.len = 0;
    if (pos > size_ || len > size_ - pos)
        detail::failChanged(path_, input_, pos);
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(len, reach_), size_ - pos));
    if (block.bytes.size() < want)
        block.bytes.resize(want);
    std::size_t got = 0;
    errno = 0;
    if (!os::readAt(file_->get(), pos, block.bytes.data(), want, got))
        fail(pos, os::systemReason());
    if (got < len)
        detail::failChanged(path_, input_, pos);
    if (overlay_)
        overlay_->apply(pos, block.bytes.data(), got);
    block.pos = pos;
    block.len = got;
}

const std::uint8_t* InputFile::view(std::uint64_t pos, std::size_t len) {
    if (!current_.holds(pos, len)) {
        // The reader moves on to the tag after the trailer it glanced at.
        if (ahead_.holds(pos, len))
            std::swap(current_, ahead_);
        else
            fill(current_, pos, len);
    }
    return current_.at(pos);
}

const std::uint8_t* InputFile::held(std::uint64_t pos, std::size_t len) const {
    for (const Block* block : {&current_, &ahead_})
        if (block->holds(pos, len))
            return block->at(pos);
    return nullptr;
}

void InputFile::peek(std::uint64_t pos, std::uint8_t* out, std::size_t len) {
    if (const std::uint8_t* bytes = held(pos, len)) {
        std::copy_n(bytes, len, out);
        return;
    }
    if (len <= window_) {
        fill(ahead_, pos, len);
        std::copy_n(ahead_.at(pos), len, out);
        return;
    }
    // Too long to be worth keeping: straight into the caller's memory.
    detail::readExactly(*file_, path_, input_, pos, out, len);
    if (overlay_)
        overlay_->apply(pos, out, len);
}

} // namespace tl::flv
