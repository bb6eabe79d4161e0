// Field bindings and the conversions of the four field types.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_buffer.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

namespace zam {
namespace {

using testing::FieldLayout;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::TestField;
using testing::write_file;

struct StoreCase {
    char type;
    std::uint8_t width;
    const char* text;       // C value
    std::int32_t number;    // N value / M block
    DateValue date;
    const char* expected;   // record bytes
};

TEST(FieldConversions, StoreWritesTheRecordForm) {
    const StoreCase cases[] = {
        {'C', 25, "Anna", 0, {}, "Anna                     "},
        {'C', 3, "Annabella", 0, {}, "Ann"},
        {'C', 4, "", 0, {}, "    "},
        {'N', 6, nullptr, -12, {}, "   -12"},
        {'N', 11, nullptr, -2147483647 - 1, {}, "-2147483648"},
        {'N', 5, nullptr, 99999, {}, "99999"},
        {'N', 3, nullptr, 0, {}, "  0"},
        {'M', 10, nullptr, 7, {}, "         7"},
        {'M', 10, nullptr, static_cast<std::int32_t>(4294967295u), {}, "4294967295"},
        {'D', 8, nullptr, 0, {5, 3, 1966}, "19660305"},
        {'D', 8, nullptr, 0, {1, 1, 987}, "09870101"},
        {'D', 8, nullptr, 0, {}, "        "},
        {'D', 8, nullptr, 0, {31, 2, 1999}, "        "},  // invalid date
        {'D', 8, nullptr, 0, {29, 2, 1900}, "19000229"},  // no century rule
    };
    for (const StoreCase& c : cases) {
        char rec[32];
        std::memset(rec, '#', sizeof rec);
        MemoValue memo{static_cast<std::uint32_t>(c.number), nullptr};
        switch (c.type) {
            case 'C': store_char(c.text, rec, c.width); break;
            case 'N': store_number(&c.number, rec, c.width); break;
            case 'M': store_memo(&memo, rec, c.width); break;
            case 'D': store_date(&c.date, rec, c.width); break;
        }
        EXPECT_EQ(std::string(rec, c.width), c.expected) << c.type << " " << c.expected;
        EXPECT_EQ(rec[c.width], '#') << "wrote past the field";
    }
}

TEST(FieldConversions, FetchReadsTheRecordForm) {
    struct Case {
        const char* field;
        DateValue date;
    } dates[] = {
        {"19660929", {29, 9, 1966}},
        {"        ", {}},
        {"19990231", {}},   // 31 February
        {"1999 2 1", {}},   // a non-digit in the month
        {"00000101", {}},   // year 0
    };
    for (const auto& c : dates) {
        DateValue d{9, 9, 9};
        fetch_date(c.field, &d, 8);
        EXPECT_EQ(d, c.date) << c.field;
    }
    std::int32_t n = 5;
    fetch_number("   -42", &n, 6);
    EXPECT_EQ(n, -42);
    fetch_number("      ", &n, 6);
    EXPECT_EQ(n, 0);
    MemoValue m{99, nullptr};
    fetch_memo("          ", &m, 10);
    EXPECT_EQ(m.block, 0u);
    fetch_memo("0000000012", &m, 10);
    EXPECT_EQ(m.block, 12u);
}

TEST(FieldConversions, NumberTooWideIsError297) {
    ProcessEndCapture end;
    char rec[8] = "#######";
    std::int32_t v = -12345;
    EXPECT_TRUE(end.run([&] { store_number(&v, rec, 5); }));
    EXPECT_EQ(end.error(), 297);
    EXPECT_EQ(std::string(rec, 7), "#######");
    MemoValue m{123456, nullptr};
    EXPECT_TRUE(end.run([&] { store_memo(&m, rec, 5); }));
    EXPECT_EQ(end.error(), 297);
}

class BindTest : public TableTest {
protected:
    void make(const std::vector<FieldLayout>& fields, const std::vector<std::string>& recs) {
        write_file("T.DBF", table_bytes(fields, recs));
    }
};

TEST_F(BindTest, NamesMatchFoldedAndMustEndThere) {
    std::vector<FieldLayout> f = {{"ZIPCODE", 'C', 5}, {"ZIP", 'C', 4}, {"NAME", 'C', 6}};
    std::string bytes = table_bytes(f, {record_bytes(f, {"12345", "9876", "Anna"})});
    // NAME padded with blanks instead of NULs still matches.
    std::memcpy(&bytes[32 + 64], "NAME       ", 11);
    write_file("T.DBF", bytes);
    CharField<4> zip{"zip"};
    CharField<6> name{"Name"};
    TableDef t{"T.DBF", {&zip, &name}};
    use_table(t);
    EXPECT_EQ(zip.record_offset, 6);
    EXPECT_EQ(name.record_offset, 10);
    EXPECT_EQ(zip.flags & kFieldUnbound, 0);
    fetch_fields({&zip, &name});
    EXPECT_STREQ(zip.value, "9876");
    EXPECT_STREQ(name.value, "Anna  ");
    close_table(t);
}

TEST_F(BindTest, MissingOrWrongWidthStopsUnlessIgnored) {
    std::vector<FieldLayout> f = {{"CITY", 'C', 11}};
    make(f, {record_bytes(f, {"Berlin"})});
    ProcessEndCapture end;
    {
        CharField<10> city{"city"};
        TableDef t{"T.DBF", {&city}};
        EXPECT_TRUE(end.run([&] { use_table(t); }));
        EXPECT_EQ(end.error(), 290);
        EXPECT_EQ(t.work_area, nullptr) << "program end closed it";
    }
    {
        CharField<5> street{"street"};
        TableDef t{"T.DBF", {&street}};
        EXPECT_TRUE(end.run([&] { use_table(t); }));
        EXPECT_EQ(end.error(), 291);
    }
    settings.ignore_missing_fields = 1;
    CharField<10> city{"city"};
    CharField<11> city_ok{"city"};
    TableDef t{"T.DBF", {&city, &city_ok}};
    use_table(t);
    EXPECT_NE(city.flags & kFieldUnbound, 0);
    std::strcpy(city.value, "kept");
    store_field(city);  // silently ignored
    fetch_fields({&city_ok});
    EXPECT_STREQ(city_ok.value, "Berlin     ");
    EXPECT_TRUE(end.run([&] { fetch_fields({&city}); }));
    EXPECT_EQ(end.error(), 264);
}

TEST_F(BindTest, StoreAndFetchThroughTheRecord) {
    std::vector<FieldLayout> f = {{"NAME", 'C', 25}, {"BDATE", 'D', 8}, {"QTY", 'N', 6}, {"NOTE", 'M', 10}};
    make(f, {record_bytes(f, {"x", "19310229", "   -7", "         3"})});
    CharField<25> name{"name"};
    DateField bdate{"bdate"};
    NumField<6> qty{"qty"};
    MemoField note{"note"};
    TableDef t{"T.DBF", {&name, &bdate, &qty, &note}};
    use_table(t);
    fetch_fields({&name, &bdate, &qty, &note});
    EXPECT_EQ(bdate.value, DateValue{}) << "29 February 1931 is no date";
    EXPECT_EQ(qty.value, -7);
    EXPECT_EQ(note.value.block, 3u);
    std::strcpy(name.value, "Hans");
    bdate.value = DateValue{5, 3, 2024};
    qty.value = 123;
    store_field(name);
    store_field(bdate);
    store_field(qty);
    fetch_fields({&name, &bdate, &qty});
    EXPECT_STREQ(name.value, "Hans                     ") << "fetch gives all 25 characters";
    EXPECT_EQ(bdate.value, (DateValue{5, 3, 2024}));
    EXPECT_EQ(qty.value, 123);
    close_table(t);
    std::string file = testing::read_file("T.DBF");
    EXPECT_EQ(file.substr(file.size() - 50), " Hans                     20240305   123         3");
}

TEST_F(BindTest, TextOfEveryLengthStoresWithBlanksAndLeavesItsNeighbours) {
    // Widths around the word sizes the store moves bytes in, and past them.
    std::vector<FieldLayout> f = {{"A", 'C', 1}, {"B", 'C', 7}, {"C", 'C', 8}, {"D", 'C', 9}, {"E", 'C', 16},
                                  {"F", 'C', 25}, {"G", 'C', 64}, {"H", 'C', 65}, {"Z", 'C', 3}};
    std::vector<std::string> blank(f.size(), "");
    make(f, {record_bytes(f, blank)});
    CharField<1> a{"a"};
    CharField<7> b{"b"};
    CharField<8> c{"c"};
    CharField<9> d{"d"};
    CharField<16> e{"e"};
    CharField<25> ff{"f"};
    CharField<64> g{"g"};
    CharField<65> h{"h"};
    CharField<3> z{"z"};
    TableDef t{"T.DBF", {&a, &b, &c, &d, &e, &ff, &g, &h, &z}};
    use_table(t);
    std::strcpy(z.value, "zzz");
    store_field(z);
    FieldBinding* fields[] = {&a, &b, &c, &d, &e, &ff, &g, &h};
    for (FieldBinding* field : fields) {
        char* value = static_cast<char*>(field->value_buffer);
        for (std::size_t len = 0; len <= field->width; ++len) {
            // Over a full-width text, which the shorter one must blank; stale
            // bytes after the NUL must not reach the record.
            std::memset(value, 'q', field->width);
            value[field->width] = 0;
            store_field(*field);
            // Letters and code page 437 bytes above 127 (umlauts, box lines).
            for (std::size_t i = 0; i < len; ++i)
                value[i] = static_cast<char>(i % 3 == 2 ? 0x80 + i % 50 : 'A' + i % 26);
            value[len] = 0;
            const std::string text(value, len);
            store_field(*field);
            const char* rec = current_record(*t.work_area).bytes;
            EXPECT_EQ(std::string(rec + field->record_offset, field->width),
                      text + std::string(field->width - len, ' '))
                << "width " << int(field->width) << " length " << len;
        }
        std::strcpy(value, "");
        store_field(*field);
    }
    fetch_fields({&z});
    EXPECT_STREQ(z.value, "zzz") << "no store reached the next field";
    EXPECT_EQ(current_record(*t.work_area).bytes[0], ' ') << "deletion flag untouched";
    close_table(t);
}

TEST_F(BindTest, EndOfFileClearsExactlyTheValues) {
    std::vector<FieldLayout> f = {{"NAME", 'C', 5}, {"BDATE", 'D', 8}, {"QTY", 'N', 6}};
    make(f, {record_bytes(f, {"Anna", "19660929", "5"})});
    CharField<5> name{"name"};
    DateField bdate{"bdate"};
    NumField<6> qty{"qty"};
    TableDef t{"T.DBF", {&name, &bdate, &qty}};
    use_table(t);
    fetch_fields({&name, &bdate, &qty});
    struct {
        DateValue d;
        std::uint32_t guard;
    } probe{{1, 1, 2000}, 0xA5A5A5A5u};
    static_assert(sizeof(probe.d) == 4);
    skip_records(t, 1);
    ASSERT_EQ(eof(&t), 1);
    name.flags |= kFieldHeldByGet;  // a GET holds it: left alone
    fetch_fields({&name, &bdate, &qty});
    EXPECT_STREQ(name.value, "Anna ");
    EXPECT_EQ(bdate.value, DateValue{});
    EXPECT_EQ(qty.value, 0);
    name.flags &= ~kFieldHeldByGet;
    // A store at end of file writes nothing but marks the work area.
    store_field(qty);
    EXPECT_EQ(t.work_area->modified, 1);
    EXPECT_EQ(t.work_area->record_dirty, 1);
    close_table(t);
}

TEST_F(BindTest, FieldHeldByGetIsNotStored) {
    std::vector<FieldLayout> f = {{"NAME", 'C', 5}};
    make(f, {record_bytes(f, {"Anna"})});
    CharField<5> name{"name"};
    TableDef t{"T.DBF", {&name}};
    use_table(t);
    std::strcpy(name.value, "Paul");
    name.flags |= kFieldHeldByGet;
    store_field(name);
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "Paul") << "held: neither written nor overwritten";
    name.flags &= ~kFieldHeldByGet;
    fetch_fields({&name});
    EXPECT_STREQ(name.value, "Anna ");
    close_table(t);
}

}  // namespace
}  // namespace zam
