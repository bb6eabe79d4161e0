#pragma once
// Test support (header-only): run code that may end the program and observe
// how it ended, without the process ending.
//
//   zam::ProcessEndCapture end;
//   bool ended = end.run([] { zam::erase_file("MISSING.TXT"); });
//   EXPECT_TRUE(ended);
//   EXPECT_EQ(end.exit_code(), 1);
//   EXPECT_EQ(end.error(), 2);                     // settings.last_runtime_error
//   EXPECT_EQ(end.output(), "\r\nZAM Laufzeitfehler Nr.: 000002\r\n\r\n");
//
// While the object lives, the process end (DOS 4Ch, process_end) throws
// zam::ProcessEnded instead of ending the process, and text written with
// DOS function 09h (display_string) is collected in output() instead of
// reaching standard output.  run() catches ProcessEnded and answers whether
// the program ended; the runtime error state is reset before each run (and
// at destruction), so every run can report again.  Program end still runs
// the exit hooks and closes registered objects, as it would for real.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/platform/dos_services.hpp"
#include "runtime/platform/process_end.hpp"

namespace zam {

struct ProcessEnded {
    int code;
};

class ProcessEndCapture {
public:
    ProcessEndCapture()
        : services_(dos_services(), output_), previous_services_(install_dos_services(&services_)),
          previous_end_(set_process_end_handler(&ProcessEndCapture::throw_end)) {
        reset_runtime_error_state();
    }
    ~ProcessEndCapture() {
        set_process_end_handler(previous_end_);
        install_dos_services(previous_services_);
        reset_runtime_error_state();
    }
    ProcessEndCapture(const ProcessEndCapture&) = delete;
    ProcessEndCapture& operator=(const ProcessEndCapture&) = delete;

    // Runs `f`; true when it ended the program (then exit_code() tells how).
    template <class F>
    bool run(F&& f) {
        reset_runtime_error_state();
        output_.clear();
        ended_ = false;
        code_ = -1;
        try {
            std::forward<F>(f)();
        } catch (const ProcessEnded& e) {
            ended_ = true;
            code_ = e.code;
        }
        return ended_;
    }

    bool ended() const { return ended_; }
    int exit_code() const { return code_; }
    // The runtime error raised during the last run (0: none).
    std::uint16_t error() const { return settings.last_runtime_error; }
    // Text written with DOS 09h during the last run (code page 437).
    const std::string& output() const { return output_; }

private:
    class Services : public DosServicesWrapper {
    public:
        Services(DosServices& target, std::string& out) : DosServicesWrapper(target), out_(out) {}
        void display_string(std::string_view text) override { out_.append(text); }
        void terminate(std::uint8_t code) override { throw ProcessEnded{code}; }

    private:
        std::string& out_;
    };
    static void throw_end(int code) { throw ProcessEnded{code}; }

    std::string output_;
    Services services_;
    DosServices* previous_services_;
    ProcessEndHandler previous_end_;
    bool ended_ = false;
    int code_ = -1;
};

}  // namespace zam
