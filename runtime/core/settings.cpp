#include "runtime/core/settings.hpp"

namespace zam {

RuntimeSettings settings;

}  // namespace zam
