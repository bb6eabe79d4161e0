#pragma once
// RuntimeSettings: the one settings record that programs and the runtime
// share.  SET commands of a program are plain stores into `settings`;
// results such as FOUND() and LASTKEY() are read from it.  Each subsystem
// owns the fields of its own part and declares them, with their start
// values, in its *_settings.hpp.
#include "runtime/core/core_settings.hpp"
#include "runtime/index/index_settings.hpp"
#include "runtime/input/input_settings.hpp"
#include "runtime/memoedit/memoedit_settings.hpp"
#include "runtime/memvar/memvar_settings.hpp"
#include "runtime/report/report_settings.hpp"
#include "runtime/screen/console_settings.hpp"
#include "runtime/screen/screen_settings.hpp"
#include "runtime/table/table_settings.hpp"
#include "runtime/values/value_settings.hpp"

namespace zam {

struct RuntimeSettings : CoreSettings,
                         ValueSettings,
                         ScreenSettings,
                         ConsoleSettings,
                         InputSettings,
                         TableSettings,
                         IndexSettings,
                         MemoEditSettings,
                         ReportSettings,
                         MemvarSettings {};

// The settings of this program run (defined in runtime/core/settings.cpp).
extern RuntimeSettings settings;

}  // namespace zam
