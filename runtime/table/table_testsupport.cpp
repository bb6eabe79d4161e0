#include "runtime/table/table_testsupport.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/table/dbf_format.hpp"

namespace zam::testing {

ScratchDir::ScratchDir() {
    char tmpl[] = "/tmp/zam-table-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint64_t file_size(const std::string& name) { return std::filesystem::file_size(name); }

std::string table_bytes(const std::vector<FieldLayout>& fields, const std::vector<std::string>& records,
                        std::int64_t count) {
    DbfHeader h;
    h.version = kDbfVersion;
    for (const auto& f : fields)
        if (f.type == 'M') h.version = kDbfVersionMemo;
    h.last_update[0] = 90;
    h.last_update[1] = 1;
    h.last_update[2] = 2;
    h.record_count = static_cast<std::uint32_t>(count < 0 ? static_cast<std::int64_t>(records.size()) : count);
    h.header_length = static_cast<std::uint16_t>(32 * (fields.size() + 1) + 1);
    std::uint32_t rl = 1;
    for (const auto& f : fields) rl += f.width;
    h.record_length = static_cast<std::uint16_t>(rl);
    std::string out(h.header_length, '\0');
    auto* b = reinterpret_cast<std::uint8_t*>(out.data());
    encode_header(h, b);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        DbfDescriptor d;
        std::strncpy(d.name, fields[i].name.c_str(), kDbfNameSize);
        d.type = fields[i].type;
        d.width = fields[i].width;
        encode_descriptor(d, b + 32 + 32 * i);
    }
    out[h.header_length - 1] = 0x0D;
    for (const auto& r : records) out += r;
    return out;
}

std::string record_bytes(const std::vector<FieldLayout>& fields, const std::vector<std::string>& values,
                         bool deleted) {
    std::string r(1, deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < values.size() ? values[i] : "";
        v.resize(fields[i].width, ' ');
        r += v;
    }
    return r;
}

namespace {
StoreFn store_for(char t) {
    switch (t) {
        case 'D': return store_date;
        case 'M': return store_memo;
        case 'N': return store_number;
        default: return store_char;
    }
}
FetchFn fetch_for(char t) {
    switch (t) {
        case 'D': return fetch_date;
        case 'M': return fetch_memo;
        case 'N': return fetch_number;
        default: return fetch_char;
    }
}
std::uint8_t code_for(char t) {
    switch (t) {
        case 'D': return kTypeCodeDate;
        case 'M': return kTypeCodeMemo;
        case 'N': return kTypeCodeNumber;
        default: return kTypeCodeChar;
    }
}
std::uint16_t size_for(char t, std::uint8_t w) {
    switch (t) {
        case 'D': return sizeof(DateValue);
        case 'M': return sizeof(MemoValue);
        case 'N': return sizeof(std::int32_t);
        default: return static_cast<std::uint16_t>(w + 1);
    }
}
}  // namespace

TestField::TestField(const std::string& field_name, char t, std::uint8_t w)
    : FieldBinding(field_name.c_str(), t, code_for(t), w, 0, store_for(t), fetch_for(t), value,
                   size_for(t, w), sizeof(TestField)),
      owned_name(field_name) {
    std::memset(value, 0, sizeof value);
    name = owned_name.c_str();
}

std::string self_program() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

}  // namespace zam::testing
