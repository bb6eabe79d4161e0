#include "runtime/table/table_def.hpp"

#include <cstring>

namespace zam {

TableDef::TableDef(const char* name, std::initializer_list<FieldBinding*> bindings)
    : field_count(static_cast<std::uint16_t>(bindings.size())), fields(bindings) {
    std::size_t n = std::strlen(name);
    if (n > 80) n = 80;
    std::memcpy(file_name, name, n);
    file_name[n] = 0;
    for (FieldBinding* f : fields) f->table = this;
}

}  // namespace zam
