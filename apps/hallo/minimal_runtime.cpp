// The minimal runtime of `hallo`: start-up with its initialiser chain,
// program end, the stack check and the routing of "?" output.  It replaces
// the full runtime's versions of these operations (same declarations), so
// the program links no memory arena, no DOS gate, no runtime error reporter
// and no close-at-exit registry; its DOS calls (09h for the stack message,
// 4Ch to end) are issued directly on the platform.
#include <unistd.h>

#include <cstring>
#include <string>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/stack_check.hpp"
#include "runtime/core/startup.hpp"
#include "runtime/platform/process_end.hpp"
#include "runtime/platform/stack_bounds.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

// Start-up ----------------------------------------------------------------

void run_initializers(std::span<InitRecord> table) {
    for (;;) {
        InitRecord* kept = nullptr;
        std::uint16_t lowest = init_already_run;
        for (InitRecord& r : table) {
            if (r.signature != init_signature) break;
            if (r.priority < lowest) {
                lowest = r.priority;
                kept = &r;
            }
        }
        if (kept == nullptr) return;
        if (kept->entry != nullptr) kept->entry();
        kept->priority = init_already_run;
    }
}

std::string command_tail_from_arguments(int argc, char** argv) {
    // The tail as DOS keeps it (leading blank, at most 126 characters);
    // characters outside ASCII become "?" - the program ignores its tail.
    std::string tail;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        tail += ' ';
        for (const char* p = argv[i]; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x80) tail += static_cast<char>(c);
            else if ((c & 0xC0) != 0x80) tail += '?';
        }
    }
    if (tail.size() > 126) tail.resize(126);
    return tail;
}

void program_entry(int argc, char** argv, std::span<InitRecord> table, MainProcedure main_procedure,
                   InitRoutine chain_end) {
    const std::string tail = command_tail_from_arguments(argc, argv);
    run_initializers(table);
    if (chain_end != nullptr) chain_end();  // the minimal build passes none
    if (main_procedure != nullptr) main_procedure(tail.c_str());
    program_exit(0);
}

// Program end: exit hook, then DOS 4Ch.  No close step. -------------------

void program_exit(std::uint8_t code) {
    if (settings.exit_hook != nullptr) settings.exit_hook();
    process_end(code);
}

// Stack check -------------------------------------------------------------

namespace {
constexpr std::size_t kMinimumBelowLocals = 256;
// Room for the runtime calls a procedure makes below its locals.
constexpr std::size_t kMargin = 64u << 10;

void write_stdout(const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}
}  // namespace

void stack_check(std::uint32_t frame_bytes) {
    std::uintptr_t here = stack_position();
    std::uintptr_t low = stack_low_end();
    std::uintptr_t need = std::uintptr_t(frame_bytes) + kMinimumBelowLocals + kMargin;
    if (here < low || here - low < need) stack_overflow();
}

void stack_overflow() {
    run_display_shutdown();
    write_stdout("\r\nStack Overflow.");
    process_end(stack_overflow_exit_code);
}

std::size_t stack_margin() { return kMargin; }
void set_stack_margin(std::size_t) {}

// Routing of "?" output ---------------------------------------------------

ConsoleStringHook echo_hook_1 = nullptr;  // the alternate-output hook
ConsoleStringHook echo_hook_2 = nullptr;
ConsoleStringHook printer_out_hook = nullptr;
PrinterGotoHook printer_goto_hook = nullptr;

void console_write(const char* text) {
    if (text == nullptr) return;
    if (echo_hook_1 != nullptr) echo_hook_1(text);
    if (echo_hook_2 != nullptr) echo_hook_2(text);
    if (settings.print_on == 1 && printer_out_hook != nullptr) printer_out_hook(text);
    if (settings.console_on == 1) console_put_string(text);
}

void console_newline() { console_write("\r\n"); }
void console_blank() { console_write(" "); }

void console_write_width(int16_t width, const char* text) {
    if (text == nullptr) text = "";
    if (width == -1) {
        console_write(text);
        return;
    }
    int w = static_cast<uint16_t>(width);
    if (w > 255) w = 255;
    if (w == 0) return;
    char buf[256];
    std::size_t n = strnlen(text, static_cast<std::size_t>(w));
    std::memcpy(buf, text, n);
    std::memset(buf + n, ' ', static_cast<std::size_t>(w) - n);
    buf[w] = '\0';
    console_write(buf);
}

void set_print(int16_t value) { settings.print_on = value; }
void set_device(int16_t value) { settings.device_is_printer = value; }

}  // namespace zam
