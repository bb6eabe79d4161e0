// The address book's key routines and the layout of its table file.
#include <cstring>

#include "apps/adressbuch/adr_seed.hpp"
#include "apps/adressbuch/adr_test_env.hpp"
#include "runtime/index/index_build.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/index/index_seek.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/table_open.hpp"

namespace zam::adr::testing {
namespace {

class AdrData : public AdrTest {};

std::string cp(const char* utf8) {
    std::string out;
    utf8_to_cp437(utf8, out);
    return out;
}

TEST_F(AdrData, KeysAreTheGermanUpperCaseOfTheFullWidthFieldsWithAZeroByte) {
    seed_addresses({{"anna", "müller", "", "köln", "d", "1234"}, {"", "straße", "", "KÖLN", "", ""}});
    struct Case {
        void (*key)(std::uint8_t*);
        std::uint16_t length;
        std::string want1, want2;
    };
    const Case cases[] = {
        {name_compute_key, 51, cp("MÜLLER") + std::string(19, ' ') + "ANNA" + std::string(21, ' '),
         cp("STRAßE") + std::string(44, ' ')},  // ß stays
        {ort_compute_key, 36, cp("KÖLN") + std::string(31, ' '), cp("KÖLN") + std::string(31, ' ')},
        {land_compute_key, 3, "D ", "  "},
        {plz_compute_key, 11, "1234      ", std::string(10, ' ')},
    };
    ASSERT_FALSE(end_.run([&] {
        set_table_name(book, table_file_name);
        use_table(book);
        for (const Case& c : cases) {
            std::uint8_t key[64];
            std::memset(key, 0xEE, sizeof key);
            go_record(book, 1);
            c.key(key);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), c.want1);
            EXPECT_EQ(key[c.length - 1], 0) << "key_length - 1 characters and a zero byte";
            go_record(book, 2);
            c.key(key);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), c.want2);
        }
        // next_key hands out every record once, then the end.
        go_record(book, 1);
        settings.current_table = &book;
        NextKey k1 = adr_next_key(land_index);
        NextKey k2 = adr_next_key(land_index);
        NextKey k3 = adr_next_key(land_index);
        EXPECT_EQ(k1.recno, 1u);
        EXPECT_EQ(k2.recno, 2u);
        EXPECT_TRUE(k3.end);
        EXPECT_EQ(k1.length, 3);
        // A state "d" is found under D in index 3.
        set_index_name("LAND.ZIX", land_index);
        index_on(0, land_index, book);
        set_index(land_index, book);
        seek(seek_compare, 4, "D", book);
        EXPECT_EQ(settings.found_flag, 1);
        EXPECT_EQ(recno_of(&book), 1u);
        close_table(book);
    }));
}

TEST_F(AdrData, TheTableHasTenFieldsA192ByteRecordAndAMemoFile) {
    seed_addresses({});
    const std::string dbf = read_host_file("ADR.DBF");
    ASSERT_EQ(dbf.size(), 353u);
    EXPECT_EQ(static_cast<unsigned char>(dbf[0]), 0x83);
    const char* names[] = {"FNAME", "LNAME", "ADDRES", "CITY", "STATE", "ZIP", "HPHONE", "WPHONE", "BDATE", "COMMENT"};
    const char types[] = "CCCCCCCCDM";
    const int widths[] = {25, 25, 50, 35, 2, 10, 13, 13, 8, 10};
    for (int i = 0; i < 10; ++i) {
        const std::string d = dbf.substr(32 + 32 * static_cast<std::size_t>(i), 32);
        EXPECT_EQ(std::string(d.c_str()), names[i]);
        EXPECT_EQ(d[11], types[i]);
        EXPECT_EQ(static_cast<unsigned char>(d[16]), widths[i]);
        EXPECT_EQ(d[17], 0);
    }
    EXPECT_EQ(dbf[352], '\x0D');
    EXPECT_EQ(read_host_file("ADR.DBT").size(), 512u);
}

}  // namespace
}  // namespace zam::adr::testing
