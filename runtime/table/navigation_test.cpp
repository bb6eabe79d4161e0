// GO, GO TOP/BOTTOM, SKIP with the deletion rule, LOCATE and CONTINUE.
#include <cstring>
#include <string>

#include "runtime/table/field_transfer.hpp"
#include "runtime/table/index_hooks.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/table/table_test_env.hpp"

namespace zam {
namespace {

using testing::FieldLayout;
using testing::record_bytes;
using testing::table_bytes;
using testing::TableTest;
using testing::write_file;

const std::vector<FieldLayout> kFields = {{"NAME", 'C', 8}};

class NavTest : public TableTest {
protected:
    // Records named R1..Rn; those in `deleted` flagged "*".
    void open(int n, std::vector<int> deleted = {}, std::int64_t count = -1) {
        std::vector<std::string> recs;
        for (int i = 1; i <= n; ++i) {
            bool del = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
            recs.push_back(record_bytes(kFields, {"R" + std::to_string(i)}, del));
        }
        write_file("T.DBF", table_bytes(kFields, recs, count));
        use_table(t);
    }
    std::uint32_t at() { return recno_of(&t); }
    CharField<8> name{"name"};
    TableDef t{"T.DBF", {&name}};
};

TEST_F(NavTest, GoChecksAllThirtyTwoBits) {
    open(0, {}, 65536);  // a header count past 16 bits, records read as blanks
    go_record(t, 65536);
    EXPECT_EQ(at(), 65536u);
    EXPECT_EQ(eof(&t), 0);
    EXPECT_EQ(end_of_scope(t), 0);
    go_record(t, 65537);
    EXPECT_EQ(eof(&t), 1);
    EXPECT_EQ(at(), 65537u);
    ProcessEndCapture end;
    EXPECT_TRUE(end.run([&] { go_record(t, 65538); }));
    EXPECT_EQ(end.error(), 284);
    use_table(t);
    EXPECT_TRUE(end.run([&] { go_record(t, 0); }));
    EXPECT_EQ(end.error(), 284);
}

TEST_F(NavTest, SkipClampsAtBothEnds) {
    open(5);
    skip_records(t, -1);
    EXPECT_EQ(at(), 1u);
    EXPECT_EQ(bof_of(&t), 1);
    skip_records(t, 1);
    EXPECT_EQ(bof_of(&t), 0);
    go_bottom(t);
    EXPECT_EQ(at(), 5u);
    skip_records(t, 1);
    EXPECT_EQ(eof(&t), 1);
    skip_records(t, 1);
    EXPECT_EQ(eof(&t), 1) << "SKIP forward at end of file stays";
    skip_records(t, -3);
    EXPECT_EQ(at(), 3u);
    skip_records(t, -100);
    EXPECT_EQ(at(), 1u);
    EXPECT_EQ(bof_of(&t), 1);
    skip_records(t, 100);
    EXPECT_EQ(eof(&t), 1);
    go_top(t);
    skip_records(t, 0);
    EXPECT_EQ(at(), 1u);
}

TEST_F(NavTest, DeletedRecordsAreSkippedWithDeletedOn) {
    open(6, {1, 2, 5});
    settings.deleted_on = 1;
    go_top(t);
    EXPECT_EQ(at(), 3u);
    skip_records(t, 2);
    EXPECT_EQ(at(), 6u);
    go_bottom(t);
    EXPECT_EQ(at(), 6u);
    skip_records(t, -1);
    EXPECT_EQ(at(), 4u);
    skip_records(t, -1);
    EXPECT_EQ(at(), 3u);
    skip_records(t, -1);
    EXPECT_EQ(at(), 3u) << "ran into the top on deleted records";
    EXPECT_EQ(bof_of(&t), 1);
    go_record(t, 2);  // GO ignores the rule
    EXPECT_EQ(at(), 2u);
    EXPECT_EQ(deleted(&t), 1);
    settings.deleted_on = 0;
    go_top(t);
    EXPECT_EQ(at(), 1u);
}

TEST_F(NavTest, SkipBackFromTwoOntoDeletedOne) {
    open(3, {1});
    settings.deleted_on = 1;
    go_record(t, 2);
    skip_records(t, -1);
    EXPECT_EQ(at(), 2u);
    EXPECT_EQ(bof_of(&t), 1);
}

TEST_F(NavTest, AllDeletedGivesEndOfFile) {
    open(3, {1, 2, 3});
    settings.deleted_on = 1;
    go_top(t);
    EXPECT_EQ(eof(&t), 1);
    go_bottom(t);
    EXPECT_EQ(eof(&t), 1);
}

TEST_F(NavTest, FilterIsAskedFirst) {
    open(6);
    WorkArea& a = *t.work_area;
    a.filter_fn = [](void* frame) -> std::uint16_t {
        auto* nm = static_cast<CharField<8>*>(frame);
        fetch_fields({nm});
        return (nm->value[1] - '0') % 2 == 0 ? 1 : 0;  // even records
    };
    a.filter_frame = &name;
    a.filter_on = 1;
    go_top(t);
    EXPECT_EQ(at(), 2u);
    skip_records(t, 2);
    EXPECT_EQ(at(), 6u);
    go_bottom(t);
    EXPECT_EQ(at(), 6u);
    a.filter_on = 0;
}

// A controlling index reached through the hooks: here one that orders the
// records backwards (record 6 first).
TEST_F(NavTest, IndexOrderComesFromTheHooks) {
    open(6, {5});
    WorkArea& a = *t.work_area;
    index_top_hook = [](WorkArea& w) { return w.header.record_count; };
    index_bottom_hook = [](WorkArea&) { return std::uint32_t{1}; };
    index_skip_hook = [](WorkArea& w, TableDef&, std::int32_t n) {
        IndexSkipResult r;
        const std::int64_t target = std::int64_t{w.recno} - n;
        if (target < 1) {
            r.recno = kNoRecord;  // past the end of the backward order
        } else if (target > w.header.record_count) {
            r.recno = w.header.record_count;  // ran into the top
        } else {
            r.recno = static_cast<std::uint32_t>(target);
            r.reached = 1;
        }
        return r;
    };
    a.order = 1;
    a.index_count = 1;
    go_top(t);
    EXPECT_EQ(at(), 6u);
    skip_records(t, 2);
    EXPECT_EQ(at(), 4u);
    settings.deleted_on = 1;
    go_top(t);
    skip_records(t, 1);
    EXPECT_EQ(at(), 4u) << "record 5 is deleted";
    skip_records(t, -5);
    EXPECT_EQ(at(), 6u);
    EXPECT_EQ(bof_of(&t), 1);
    go_bottom(t);
    EXPECT_EQ(at(), 1u);
    skip_records(t, 1);
    EXPECT_EQ(eof(&t), 1);
    a.order = 0;
    a.index_count = 0;
}

void find_in(TableDef& t, CharField<8>& name, const char* wanted, std::vector<std::uint32_t>& hits) {
    // Translated: LOCATE FOR name = wanted; DO WHILE FOUND(); ...; CONTINUE; ENDDO
    char prefix[9];
    std::strcpy(prefix, wanted);
    LocateSearch search(t, [&] {
        fetch_fields({&name});
        return std::strncmp(name.value, prefix, std::strlen(prefix)) == 0;
    });
    while (settings.found_flag == 1) {
        hits.push_back(recno_of(&t));
        continue_search(t);
    }
}

TEST_F(NavTest, LocateAndContinueSeeTheProcedure) {
    open(12, {11});
    continue_search(t);  // before any LOCATE: nothing
    EXPECT_EQ(at(), 1u);
    std::vector<std::uint32_t> hits;
    find_in(t, name, "R1", hits);
    EXPECT_EQ(hits, (std::vector<std::uint32_t>{1, 10, 11, 12}));
    EXPECT_EQ(eof(&t), 1);
    EXPECT_EQ(settings.found_flag, 0);
    go_top(t);
    continue_search(t);  // the search's procedure has returned: nothing runs
    EXPECT_EQ(at(), 1u);
}

}  // namespace
}  // namespace zam
