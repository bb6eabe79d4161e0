#pragma once
// Fields of RuntimeSettings owned by this subsystem, with their start values.
// RuntimeSettings (runtime/core/settings.hpp) inherits this struct, so a
// program writes `settings.some_on = 1;` for the SET command.
#include <cstdint>

namespace zam {

struct TableSettings {
};

}  // namespace zam
