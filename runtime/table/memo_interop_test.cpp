// Interoperability: a table and memo file made by CREATE and filled through
// the engine open in another dBASE III reader, the Python `dbf` module of
// Debian (python3-dbf, installed by scripts/deps.sh), which compares names,
// types, widths, records, deletion flags, dates and memo texts.  Skipped
// when the module is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/memo_testsupport.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/pack_table.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

// Debian's interpreter: its module directory holds python3-dbf.
constexpr const char* kPython = "/usr/bin/python3";

bool python_dbf_available() {
    const std::string cmd = std::string(kPython) + " -c 'import dbf' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// JSON string of code page 437 bytes.
std::string json_text(const std::string& cp437) {
    const std::string utf8 = cp437_to_utf8(cp437);
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string cp(const char* utf8) {
    std::string out;
    EXPECT_TRUE(utf8_to_cp437(utf8, out));
    return out;
}

const char* kReader = R"PY(
import dbf, json, sys, warnings
warnings.simplefilter('ignore')
want = json.load(open('expect.json', encoding='utf-8'))
t = dbf.Table('ADR.dbf', codepage='cp437')
t.open(dbf.READ_ONLY)
bad = []
got_fields = []
for n in t.field_names:
    code, width, dec, _ = t.field_info(n)
    got_fields.append([n.upper(), chr(code), width, dec])
if got_fields != want['fields']:
    bad.append('fields %r != %r' % (got_fields, want['fields']))
recs = list(t)
if len(recs) != len(want['records']):
    bad.append('%d records, expected %d' % (len(recs), len(want['records'])))
for i, (r, w) in enumerate(zip(recs, want['records'])):
    if dbf.is_deleted(r) != w['deleted']:
        bad.append('record %d deleted %r' % (i + 1, dbf.is_deleted(r)))
    for name, value in w['values'].items():
        v = r[name]
        if name == 'bdate':
            v = v.strftime('%Y%m%d') if v else ''
        elif name != 'comment':
            v = v.rstrip()
        if v != value:
            bad.append('record %d %s %r != %r' % (i + 1, name, v, value))
print('\n'.join(bad))
sys.exit(1 if bad else 0)
)PY";

struct Row {
    const char* fname;
    const char* city;
    DateValue bdate;
    std::vector<const char*> memo_lines;  // empty: no memo
    bool deleted;
    bool ours = true;  // written through this engine (else by the Python module)
};

TEST(MemoInterop, PythonDbfReadsWhatCreateAndTheEngineWrote) {
    if (!python_dbf_available()) GTEST_SKIP() << "python3-dbf is not installed (scripts/deps.sh)";
    ScratchDir dir;
    MemoTestSettings fresh;
    settings.safety_on = 0;
    AddressTable adr;
    const std::string long_line(200, 'L');
    std::vector<Row> rows = {
        {"Jürgen", "Düsseldorf", {12, 3, 1965}, {"Kunde seit 1990.", "Ruft gern abends an."}, false},
        {"Ärne", "Köln", {0, 0, 0}, {}, false},
        {"Erika", "Berlin", {1, 1, 1970}, {"Verzogen, Adresse ungültig."}, true},
        {"Anna", "München", {29, 2, 2000},
         {long_line.c_str(), long_line.c_str(), long_line.c_str(), long_line.c_str()}, false},
        {"Max", "Straße 5", {31, 12, 1999}, {"", "nach einer Leerzeile"}, false},
    };
    create_table(adr.def, "ADR");
    use_table(adr.def);
    for (const Row& r : rows) {
        append_blank(adr.def);
        fetch_fields({&adr.fname, &adr.city, &adr.bdate, &adr.comment});
        std::strcpy(adr.fname.value, cp(r.fname).c_str());
        std::strcpy(adr.city.value, cp(r.city).c_str());
        adr.bdate.value = r.bdate;
        store_field(adr.fname);
        store_field(adr.city);
        store_field(adr.bdate);
        if (!r.memo_lines.empty()) {
            memo_open(adr.comment, kMemoWrite);
            for (std::size_t i = 0; i < r.memo_lines.size(); ++i) {
                const std::string line = cp(r.memo_lines[i]);
                if (i == 0) memo_write(adr.comment, line.c_str());
                else memo_write_line(adr.comment, line.c_str());
            }
            memo_close(adr.comment);
        }
        if (r.deleted) delete_record(adr.def);
    }
    close_table(adr.def);

    auto expect_json = [&](bool packed) {
        std::string j = "{\"fields\": [";
        const char* names[] = {"FNAME", "LNAME", "ADDRES", "CITY", "STATE",
                               "ZIP",   "HPHONE", "WPHONE", "BDATE", "COMMENT"};
        const char* types = "CCCCCCCCDM";
        const int widths[] = {25, 25, 50, 35, 2, 10, 13, 13, 8, 10};
        for (int i = 0; i < 10; ++i) {
            j += std::string(i ? ", " : "") + "[\"" + names[i] + "\", \"" + types[i] + "\", " +
                 std::to_string(widths[i]) + ", 0]";
        }
        j += "], \"records\": [";
        bool first = true;
        for (const Row& r : rows) {
            if (packed && r.deleted) continue;
            std::string memo;
            for (std::size_t i = 0; i < r.memo_lines.size(); ++i) {
                if (i) memo += '\r';
                memo += cp(r.memo_lines[i]);
            }
            if (r.ours && !r.memo_lines.empty()) memo += ' ';  // the final-line rule
            char date[16] = "";
            if (r.bdate.year != 0) std::snprintf(date, sizeof date, "%04u%02u%02u", r.bdate.year, r.bdate.month, r.bdate.day);
            j += std::string(first ? "" : ", ") + "{\"deleted\": " + (r.deleted && !packed ? "true" : "false") +
                 ", \"values\": {\"fname\": " + json_text(cp(r.fname)) + ", \"city\": " +
                 json_text(cp(r.city)) + ", \"bdate\": \"" + date + "\", \"comment\": " + json_text(memo) + "}}";
            first = false;
        }
        write_file("expect.json", j + "]}");
    };
    auto run_reader = [&]() {
        write_file("reader.py", kReader);
        const std::string cmd = std::string(kPython) + " reader.py > reader.out 2>&1";
        const int rc = std::system(cmd.c_str());
        EXPECT_EQ(rc, 0) << read_file("reader.out");
    };
    expect_json(false);
    run_reader();

    // The Python module appends a record with a memo: it places its memo at
    // the next free block that block 0 names, after ours, not over them.
    write_file("writer.py", R"PY(
import dbf, warnings
warnings.simplefilter('ignore')
t = dbf.Table('ADR.dbf', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append({'fname': 'Py', 'city': 'Kiel', 'comment': 'Von Python'})
t.close()
)PY");
    ASSERT_EQ(std::system((std::string(kPython) + " writer.py > writer.out 2>&1").c_str()), 0)
        << read_file("writer.out");
    rows.push_back({"Py", "Kiel", {0, 0, 0}, {"Von Python"}, false, false});
    use_table(adr.def);
    ASSERT_EQ(record_count_of(&adr.def), rows.size());
    for (std::uint32_t n = 1; n <= rows.size(); ++n) {
        go_record(adr.def, n);
        fetch_fields({&adr.comment});
        std::string text;
        if (memo_exists(adr.comment)) {
            memo_open(adr.comment, kMemoRead);
            char line[256];
            while (!memo_at_end(adr.comment)) {
                memo_read_line(adr.comment, line);
                text += std::string(text.empty() ? "" : "|") + line;
            }
            memo_close(adr.comment);
        }
        std::string want;
        for (const char* l : rows[n - 1].memo_lines) want += std::string(want.empty() ? "" : "|") + cp(l);
        if (rows[n - 1].ours && !want.empty()) want += ' ';
        EXPECT_EQ(text, want) << "record " << n;
    }
    close_table(adr.def);
    expect_json(false);
    run_reader();

    // And after PACK (memo file compacted, block 0 rewritten).
    use_table(adr.def);
    pack_table(adr.def);
    close_table(adr.def);
    expect_json(true);
    run_reader();
}

}  // namespace
}  // namespace zam::testing
