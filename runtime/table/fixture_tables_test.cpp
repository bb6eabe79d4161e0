// Tables written by other programs (copies in testdata/, one folder per
// writer): each opens and reads as its .json says, and an append overwrites
// their 1Ah end mark.
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"
#include "runtime/values/cp437.hpp"


namespace zam {
namespace {

namespace fs = std::filesystem;
using testing::TableTest;
using testing::TestField;

// Just enough JSON for the fixture descriptions.
struct Json {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool flag = false;
    double num = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
    const Json& operator[](const std::string& key) const {
        static const Json none;
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return none;
    }
};

class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}
    Json value() {
        skip();
        Json j;
        char c = s_[p_];
        if (c == '{') {
            j.kind = Json::object;
            ++p_;
            for (skip(); s_[p_] != '}'; skip()) {
                std::string key = value().text;
                skip();
                ++p_;  // ':'
                j.members.emplace_back(key, value());
                skip();
                if (s_[p_] == ',') ++p_;
            }
            ++p_;
        } else if (c == '[') {
            j.kind = Json::array;
            ++p_;
            for (skip(); s_[p_] != ']'; skip()) {
                j.items.push_back(value());
                skip();
                if (s_[p_] == ',') ++p_;
            }
            ++p_;
        } else if (c == '"') {
            j.kind = Json::string;
            j.text = string_body();
        } else if (s_.compare(p_, 4, "true") == 0 || s_.compare(p_, 5, "false") == 0) {
            j.kind = Json::boolean;
            j.flag = s_[p_] == 't';
            p_ += j.flag ? 4 : 5;
        } else if (s_.compare(p_, 4, "null") == 0) {
            p_ += 4;
        } else {
            j.kind = Json::number;
            std::size_t used = 0;
            j.num = std::stod(s_.substr(p_), &used);
            p_ += used;
        }
        return j;
    }

private:
    void skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    std::string string_body() {
        std::string out;
        ++p_;
        while (s_[p_] != '"') {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_[p_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = std::stoul(s_.substr(p_, 4), nullptr, 16);
                    p_ += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                default: out += e;
            }
        }
        ++p_;
        return out;
    }
    const std::string& s_;
    std::size_t p_ = 0;
};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Loaded {
    Json desc;
    std::vector<std::unique_ptr<TestField>> fields;
    std::unique_ptr<TableDef> table;
};

// Copies one fixture (table, memo file) into the scratch directory and makes
// a definition with a binding per field of its description.
Loaded load(const std::string& folder, const std::string& base) {
    Loaded l;
    const fs::path dir = fs::path(__FILE__).parent_path() / "testdata" / folder;
    l.desc = JsonReader(testing::read_file((dir / (base + ".json")).string())).value();
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".json") continue;
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
        fs::permissions(entry.path().filename(), fs::perms::owner_write, fs::perm_options::add);
    }
    l.table = std::make_unique<TableDef>(l.desc["table"].text.c_str(), std::initializer_list<FieldBinding*>{});
    for (const Json& f : l.desc["fields"].items) {
        std::string lower = f["name"].text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        l.fields.push_back(std::make_unique<TestField>(lower, f["type"].text[0],
                                                       static_cast<std::uint8_t>(f["width"].num)));
        l.fields.back()->table = l.table.get();
        l.table->fields.push_back(l.fields.back().get());
    }
    l.table->field_count = static_cast<std::uint16_t>(l.table->fields.size());
    return l;
}

std::string date_text(const DateValue& d) {
    if (d == DateValue{}) return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u%02u%02u", d.year, d.month, d.day);
    return buf;
}

void expect_record(Loaded& l, const Json& rec, const std::string& where) {
    TableDef& t = *l.table;
    EXPECT_EQ(deleted(&t) == 1, rec["deleted"].flag) << where;
    fetch_fields(t.fields.data(), t.fields.size());
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        TestField& f = *l.fields[i];
        const std::string key = l.desc["fields"].items[i]["name"].text;
        const std::string expected = rec[key].text;
        const std::string at = where + " " + key;
        switch (f.type) {
            case 'C': {
                std::string want;
                ASSERT_TRUE(utf8_to_cp437(expected, want)) << at;
                EXPECT_EQ(rtrim(f.text()), want) << at;
                break;
            }
            case 'N': EXPECT_EQ(f.number(), std::stol(expected.empty() ? "0" : expected)) << at; break;
            case 'D': EXPECT_EQ(date_text(f.date()), expected) << at; break;
            case 'M':
                if (!expected.empty()) EXPECT_NE(f.memo().block, 0u) << at;
                break;
        }
    }
}

class FixtureTest : public TableTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(FixtureTest, ReadsAsDescribedAndAppendsOverTheEndMark) {
    auto [folder, base] = GetParam();
    Loaded l = load(folder, base);
    TableDef& t = *l.table;
    use_table(t);
    ASSERT_NE(t.work_area, nullptr);
    const auto& records = l.desc["records"].items;
    EXPECT_EQ(record_count_of(&t), records.size());
    std::size_t n = 0;
    for (go_top(t); eof(&t) == 0; skip_records(t, 1), ++n) {
        ASSERT_LT(n, records.size());
        expect_record(l, records[n], std::string(folder) + "/" + base + " #" + std::to_string(n + 1));
    }
    EXPECT_EQ(n, records.size());
    const std::uint32_t record_length = t.work_area->header.record_length;
    const std::uint64_t data_end = t.work_area->header.header_length + std::uint64_t{record_length} * records.size();
    append_blank(t);
    TestField& first = *l.fields[0];
    std::strcpy(first.text(), "Neu");
    store_field(first);
    close_table(t);
    EXPECT_EQ(testing::file_size(t.file_name), data_end + record_length)
        << "the new record took the 1Ah's place";
    use_table(t);
    EXPECT_EQ(record_count_of(&t), records.size() + 1);
    go_bottom(t);
    fetch_fields({&first});
    EXPECT_EQ(rtrim(first.text()), "Neu");
    close_table(t);
}

INSTANTIATE_TEST_SUITE_P(
    OtherWriters, FixtureTest,
    ::testing::Values(std::pair{"python-dbf", "ADR"}, std::pair{"python-dbf", "NUMS"},
                      std::pair{"python-dbf", "EMPTY"}, std::pair{"perl-xbase", "ADR"},
                      std::pair{"perl-xbase", "NUMS"}, std::pair{"perl-xbase", "EMPTY"},
                      std::pair{"libreoffice", "ADR"}, std::pair{"libreoffice", "NUMS"},
                      std::pair{"libreoffice", "EMPTY"}),
    [](const auto& info) {
        std::string name = std::string(info.param.first) + "_" + info.param.second;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });
}  // namespace
}  // namespace zam
