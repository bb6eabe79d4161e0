// PACK's memo copy (see pack_table_memos.hpp).
#include "runtime/table/pack_table_memos.hpp"

#include <cstring>

#include "runtime/table/memo_dos.hpp"
#include "runtime/table/memo_file.hpp"

namespace zam {

namespace {

constexpr int kErrorMemoTooLong = 266;
constexpr int kErrorShortWrite = 294;
constexpr std::uint32_t kMinWindow = 64 * 1024;
constexpr std::uint32_t kMinOut = 256 * 1024;

}  // namespace

std::uint32_t PackMemoCopy::window_bytes(std::uint32_t capacity) {
    // Room for a whole memo of `capacity` bytes from any window start, so
    // one refill always settles whether the 1Ah is there.
    const auto need = static_cast<std::uint32_t>(memo_round_up(std::uint64_t{capacity} + 1));
    return need > kMinWindow ? need : kMinWindow;
}

std::uint32_t PackMemoCopy::out_bytes(std::uint32_t capacity) {
    const auto need = static_cast<std::uint32_t>(memo_round_up(std::uint64_t{capacity} + 1));
    return need > kMinOut ? need : kMinOut;
}

void PackMemoCopy::start() {
    waiting = 0;
    out_position = kMemoBlockSize;
    window_start = 0;
    window_length = 0;
    failure = 0;
    // The copy reads the old memo file directly: new memos still waiting
    // for it go out first.  A failure stops the copy like a failed write of
    // the new file (short: 294, as when the memo was saved).
    const int rc = memo_write_out_plain(source);
    if (rc != 0) failure = rc < 0 ? kErrorShortWrite : rc;
}

std::uint32_t PackMemoCopy::copy(std::uint32_t block) {
    if (failure != 0) return 0;
    const std::uint64_t offset = std::uint64_t{block} * kMemoBlockSize;
    const std::uint8_t* text = nullptr;
    std::uint32_t length = 0;
    for (int attempt = 0; attempt < 2 && text == nullptr; ++attempt) {
        if (offset >= window_start && offset < window_start + window_length) {
            const auto at = static_cast<std::uint32_t>(offset - window_start);
            const std::uint32_t avail = window_length - at;
            const std::uint32_t limit = avail < capacity ? avail : capacity;
            const void* end = std::memchr(window + at, kMemoEnd, limit);
            if (end != nullptr) {
                text = window + at;
                length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - text) + 1;
                break;
            }
            if (avail >= capacity) break;  // too long: no 1Ah within the capacity
        }
        if (attempt == 1) break;
        memo_dos::seek(source, offset, 0);
        window_start = offset;
        window_length = memo_dos::read(source, window, window_size);
    }
    if (text == nullptr) {
        memo_dos::fail(kErrorMemoTooLong);
        return 0;
    }
    // Room for a second 1Ah (see memo_save): readers that stop only at 1Ah
    // 1Ah never run into the next memo.
    const auto rounded = static_cast<std::uint32_t>(memo_round_up(std::uint64_t{length} + 1));
    if (waiting + rounded > out_size) flush();
    if (failure != 0) return 0;
    std::memcpy(out + waiting, text, length);
    std::memset(out + waiting + length, kMemoEnd, rounded - length);
    waiting += rounded;
    const auto new_block = static_cast<std::uint32_t>(out_position / kMemoBlockSize);
    out_position += rounded;
    return new_block;
}

void PackMemoCopy::flush() {
    if (failure != 0 || waiting == 0) return;
    failure = write(context, out, waiting);
    waiting = 0;
}

}  // namespace zam
