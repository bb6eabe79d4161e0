#include "runtime/index/hardening_book.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/core/close_registry.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/core/testing/process_end_capture.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_check.hpp"
#include "runtime/index/index_module.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/memo_file.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_hooks.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::testing {

Book* book = nullptr;

namespace {

void finish_key(std::uint8_t* key, const char* text, int key_length) {
    char upper_text[kCharBufferSize];
    upper(upper_text, text);
    std::size_t n = std::strlen(upper_text);
    if (n > static_cast<std::size_t>(key_length)) n = static_cast<std::size_t>(key_length);
    std::memcpy(key, upper_text, n);
    key[n] = 0;
    pad_right(reinterpret_cast<char*>(key), key_length);
}
void name_key(std::uint8_t* key) {
    fetch_fields({&book->lname, &book->fname});
    char text[kCharBufferSize];
    concat(text, book->lname.value, book->fname.value);
    finish_key(key, text, 51);
}
void ort_key(std::uint8_t* key) {
    fetch_fields({&book->city});
    finish_key(key, book->city.value, 36);
}
void land_key(std::uint8_t* key) {
    fetch_fields({&book->state});
    finish_key(key, book->state.value, 3);
}
void plz_key(std::uint8_t* key) {
    fetch_fields({&book->zip});
    finish_key(key, book->zip.value, 11);
}
const ComputeKeyFn kKeyFns[4] = {name_key, ort_key, land_key, plz_key};
const std::uint16_t kKeyLengths[4] = {51, 36, 3, 11};

std::string memo_text(int id) { return "Bemerkung zu Nr. " + std::to_string(id) + std::string(static_cast<std::size_t>((static_cast<long long>(id) * 53) % 700), '+'); }

}  // namespace

Book::Book() {
    book = this;
    for (int i = 0; i < 4; ++i) {
        index[i].key_type = kKeyCharacter;
        index[i].key_length = kKeyLengths[i];
        index[i].key_buffer = keys[i];
        index[i].compute_key = kKeyFns[i];
        index[i].entry_compare = character_entry_compare;
        set_index_name(kBookIndexFiles[i], index[i]);
    }
}
Book::~Book() {
    if (book == this) book = nullptr;
}

void fresh_runtime() {
    settings = RuntimeSettings{};
    settings.safety_on = 0;
    reset_close_registry();
    close_at_exit_init();
    reset_index_hooks();
    install_memo_hooks();
    index_init();
}

void create_book() {
    create_table(book->def, "ADR");
    use_table(book->def);
    for (auto& ix : book->index) index_on(0, ix, book->def);
    close_table(book->def);
}

void open_book() {
    use_table(book->def);
    for (auto& ix : book->index) set_index(ix, book->def);
    set_order(book->def, 1);
}

void append_address(int id) {
    append_blank(book->def);
    fill_address(id);
}

void fill_address(int id) {
    Book& b = *book;
    fetch_fields({&b.fname, &b.lname, &b.city, &b.state, &b.zip, &b.comment});
    before_change(b.def);
    std::snprintf(b.lname.value, sizeof b.lname.value, "Name%05d", id);
    std::snprintf(b.fname.value, sizeof b.fname.value, "Vorname %d", id % 17);
    std::snprintf(b.city.value, sizeof b.city.value, "%s", id % 2 ? "K\x94ln" : "M\x81nchen");
    std::snprintf(b.state.value, sizeof b.state.value, "%c", 'A' + id % 5);
    std::snprintf(b.zip.value, sizeof b.zip.value, "%05u", static_cast<unsigned>((static_cast<long long>(id) * 7919) % 100000));
    for (FieldBinding* f : {static_cast<FieldBinding*>(&b.lname), static_cast<FieldBinding*>(&b.fname),
                            static_cast<FieldBinding*>(&b.city), static_cast<FieldBinding*>(&b.state),
                            static_cast<FieldBinding*>(&b.zip)})
        store_field(*f);
    if (id % 3 != 0) {
        memo_open(b.comment, kMemoWrite);
        memo_write(b.comment, memo_text(id).c_str());
        memo_close(b.comment);
    }
}

void change_address(int v) {
    Book& b = *book;
    fetch_fields({&b.city, &b.zip});
    before_change(b.def);
    std::snprintf(b.city.value, sizeof b.city.value, "Ort %d", v % 23);
    std::snprintf(b.zip.value, sizeof b.zip.value, "%05d", v % 100000);
    store_field(b.city);
    store_field(b.zip);
}

int id_of_current() {
    fetch_fields({&book->lname});
    int id = -1;
    if (std::sscanf(book->lname.value, "Name%d", &id) != 1) return -1;
    return id;
}

std::string file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void put_text(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

BookCheck check_book() {
    BookCheck c;
    Book& b = *book;
    ProcessEndCapture end;
    std::vector<std::vector<std::vector<std::uint8_t>>> keys(4);
    std::vector<std::uint32_t> recnos;
    const bool ended = end.run([&] {
        use_table(b.def);
        c.table_opens = b.def.work_area != nullptr;
        c.records = record_count_of(&b.def);
        for (std::uint32_t r = 1; r <= c.records; ++r) {
            go_record(b.def, r);
            fetch_fields({&b.fname, &b.lname, &b.addres, &b.city, &b.state, &b.zip, &b.hphone, &b.wphone,
                          &b.bdate, &b.comment});
            c.ids.push_back(id_of_current());
            recnos.push_back(r);
            for (int i = 0; i < 4; ++i) {
                b.index[i].compute_key(b.keys[i]);
                keys[i].emplace_back(b.keys[i], b.keys[i] + b.index[i].key_length);
            }
            if (b.comment.value.block != 0) {
                memo_open(b.comment, kMemoRead);
                char line[256];
                while (!memo_at_end(b.comment)) memo_read_line(b.comment, line);
                memo_close(b.comment);
            }
        }
        close_table(b.def);
    });
    if (ended) {
        c.table_opens = false;
        c.problem = "reading the table: runtime error " + std::to_string(end.error());
        end.run([] { close_databases(); });
    }
    for (int i = 0; i < 4; ++i) {
        std::string f;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            std::string n = e.path().filename().string();
            std::string u = n;
            for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (u == kBookIndexFiles[i]) f = n;
        }
        if (f.empty()) continue;
        const IndexCheckResult r = check_index_file(f, kKeyCharacter);
        c.index_ok[f] = r.ok;
        if (!r.ok && c.problem.empty()) c.problem = f + ": " + (r.problems.empty() ? "" : r.problems.front());
        if (!r.ok) continue;
        const std::string bytes = file_text(f);
        std::vector<IndexEntryImage> entries =
            index_entries(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> want, have;
        for (std::size_t k = 0; k < recnos.size() && k < keys[i].size(); ++k) want.emplace_back(keys[i][k], recnos[k]);
        for (const auto& e : entries) {
            std::vector<std::uint8_t> key = e.key;
            key.resize(b.index[i].key_length);
            have.emplace_back(key, e.recno);
        }
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        c.keys_match[f] = want == have;
        if (want != have && c.problem.empty())
            c.problem = f + ": " + std::to_string(have.size()) + " entries for " + std::to_string(want.size()) + " records";
    }
    return c;
}

}  // namespace zam::testing
