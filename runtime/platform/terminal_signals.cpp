#include "runtime/platform/terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

#include "runtime/platform/keyboard_bios.hpp"

namespace zam {

namespace {
int g_pipe[2] = {-1, -1};
void (*g_emergency)() = nullptr;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_quit_signals = 0;

void wake() {
    if (g_pipe[1] >= 0) {
        char c = 1;
        ssize_t r = write(g_pipe[1], &c, 1);
        (void)r;
    }
}

void die_now(int sig) {
    if (g_emergency != nullptr) g_emergency();
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_fatal(int sig) { die_now(sig); }

void on_quit_request(int sig) {
    g_quit_signals = g_quit_signals + 1;
    if (g_quit_signals > 1) die_now(sig);
    keyboard_request_quit();
    wake();
}

void on_winch(int) {
    g_resize = 1;
    wake();
}

void handle(int sig, void (*fn)(int), bool only_if_default) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (only_if_default && old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}
}  // namespace

void install_terminal_signals(void (*emergency)()) {
    g_emergency = emergency;
    if (g_pipe[0] >= 0) return;
    if (pipe(g_pipe) == 0) {
        for (int fd : g_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    handle(SIGINT, on_fatal, false);
    handle(SIGQUIT, on_fatal, false);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) handle(sig, on_fatal, true);
    handle(SIGHUP, on_quit_request, false);
    handle(SIGTERM, on_quit_request, false);
    handle(SIGWINCH, on_winch, false);
    signal(SIGPIPE, SIG_IGN);
}

int wake_fd() { return g_pipe[0]; }

void wake_drain() {
    if (g_pipe[0] < 0) return;
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool take_resize_flag() {
    if (!g_resize) return false;
    g_resize = 0;
    return true;
}

}  // namespace zam
