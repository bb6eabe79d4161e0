#include "runtime/platform/terminal_input.hpp"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/platform/terminal_signals.hpp"

namespace zam {

namespace {
long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

int esc_delay_from_environment() {
    const char* s = std::getenv("ESCDELAY");
    if (s != nullptr && *s != '\0') {
        char* end = nullptr;
        long v = std::strtol(s, &end, 10);
        if (end != nullptr && *end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
    }
    return 25;
}

FdKeyboard::FdKeyboard(int fd) : fd_(fd) { decoder.esc_delay_ms = esc_delay_from_environment(); }

bool FdKeyboard::pump(int timeout_ms) {
    const long long start = now_ms();
    for (;;) {
        bool got = false;
        while (auto k = decoder.next(static_cast<int>(now_ms() - last_byte_ms_))) {
            keyboard_queue_push(k->bios_word, k->modifiers);
            got = true;
        }
        if (got) return true;
        if (ended_) {
            // Whatever is left can no longer be completed.
            while (auto k = decoder.next(1 << 30)) keyboard_queue_push(k->bios_word, k->modifiers);
            return false;
        }
        if (keyboard_quit_pending()) return true;
        long long now = now_ms();
        int wait;
        if (decoder.needs_time()) {
            wait = static_cast<int>(decoder.esc_delay_ms - (now - last_byte_ms_));
            if (wait < 1) wait = 1;
        } else if (timeout_ms < 0) {
            wait = -1;
        } else {
            wait = static_cast<int>(timeout_ms - (now - start));
            if (wait < 0) wait = 0;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
        int n = poll(fds, wake_fd() >= 0 ? 2 : 1, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        if (n == 0 && !decoder.needs_time()) return true;  // timed out
        if (n > 0 && wake_fd() >= 0 && (fds[1].revents & POLLIN)) {
            wake_drain();
            if (on_wake) on_wake();
            if (keyboard_quit_pending()) return true;
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[256];
            ssize_t r = read(fd_, buf, sizeof buf);
            if (r > 0) {
                decoder.feed(std::string_view(buf, static_cast<size_t>(r)));
                last_byte_ms_ = now_ms();
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                ended_ = true;
            }
        }
    }
}

}  // namespace zam
