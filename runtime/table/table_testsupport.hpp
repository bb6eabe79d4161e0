#pragma once
// Test support for the table engine's tests: a scratch directory that is
// the current directory while a test runs, table files made byte by byte,
// and field bindings whose width is chosen at run time.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/table/field_binding.hpp"
#include "runtime/table/table_def.hpp"

namespace zam::testing {

// A fresh directory under /tmp, made current for the object's lifetime and
// removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string previous_;
};

std::string read_file(const std::string& name);
void write_file(const std::string& name, const std::string& bytes);
std::uint64_t file_size(const std::string& name);

struct FieldLayout {
    std::string name;  // as stored (upper case)
    char type;
    std::uint8_t width;
};

// The bytes of a dBASE III table: header (record count = records.size()
// unless `count` is given), descriptors, 0Dh, and the records, each given as
// its full bytes (deletion flag and fields).
std::string table_bytes(const std::vector<FieldLayout>& fields, const std::vector<std::string>& records,
                        std::int64_t count = -1);
// A record from field texts, each padded with blanks (left-aligned) to its
// width; `deleted` gives "*".
std::string record_bytes(const std::vector<FieldLayout>& fields, const std::vector<std::string>& values,
                         bool deleted = false);

// A binding with a run-time width (up to 254) and type.
struct TestField : FieldBinding {
    alignas(8) unsigned char value[256];
    char* text() { return reinterpret_cast<char*>(value); }
    DateValue& date() { return *reinterpret_cast<DateValue*>(value); }
    MemoValue& memo() { return *reinterpret_cast<MemoValue*>(value); }
    std::int32_t& number() { return *reinterpret_cast<std::int32_t*>(value); }
    std::string owned_name;
    TestField(const std::string& field_name, char field_type, std::uint8_t field_width);
};

// Path of the running test program (for helper processes).
std::string self_program();

}  // namespace zam::testing
