#pragma once
// Test support for console routing, the printer and text files.
//
//   ConsoleTestDir dir;          // fresh current directory (ScratchDir), no ZAM_LPTn,
//                                // sinks and printer state reset
//   WriteLog log;                // records every DOS write (handle, bytes)
//   ScriptedKeys keys({'x', 'J'});  // keys arrive one per wait, after any
//                                   // flush_keys (testing/scripted_keys.hpp)
//   ConsoleCapture screen;       // what console_write sent to the screen
//                                // (testing/console_capture.hpp)
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/dos_services.hpp"
#include "runtime/platform/testing/scratch_dir.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/screen/teletype.hpp"
#include "runtime/screen/testing/console_capture.hpp"
#include "runtime/screen/testing/scripted_keys.hpp"

namespace zam {

class ConsoleTestDir {
 public:
  ConsoleTestDir();
  ~ConsoleTestDir();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_{"zam-console"};
};

class WriteRecorder : public DosServicesWrapper {
 public:
  explicit WriteRecorder(DosServices& target) : DosServicesWrapper(target) {}
  DosResult<std::uint32_t> write(DosHandle handle, const void* data, std::uint32_t count) override {
    writes.emplace_back(handle, std::string(static_cast<const char*>(data), count));
    return DosServicesWrapper::write(handle, data, count);
  }
  // The writes to one handle, as separate pieces.
  std::vector<std::string> pieces(DosHandle handle) const;
  std::vector<std::pair<DosHandle, std::string>> writes;
};


}  // namespace zam
