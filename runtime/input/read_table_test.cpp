// GET on table fields: refreshed from the record, written through the table
// engine; the status line over an open table; Ctrl-Home on a memo field.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/core/close_registry.hpp"
#include "runtime/input/input_test_env.hpp"
#include "runtime/platform/video_bios.hpp"
#include "runtime/screen/display_list.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/date_value.hpp"

namespace zam {
namespace {

class TableReadTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        char tmpl[] = "/tmp/zam-input-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        reset_close_registry();
        close_at_exit_init();
        ASSERT_EQ(error_of([&] {
                      create_table(book, "book");
                      use_table(book);
                      add("Anna", 3, {5, 3, 1987});
                      add("Bernd", 40, {1, 1, 2000});
                      go_record(book, 1);
                  }),
                  0);
    }
    void TearDown() override {
        end_.run([] { close_databases(); });
        reset_close_registry();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
        InputTest::TearDown();
    }
    void add(const char* n, int32_t c, DateValue d) {
        append_blank(book);
        std::strcpy(fname.value, n);
        count.value = c;
        bdate.value = d;
        store_field(fname);
        store_field(count);
        store_field(bdate);
    }
    void replace_name(const char* v) {
        fetch_fields({&fname});
        check_field_lock(fname);
        before_change(book);
        std::strcpy(fname.value, v);
        store_field(fname);
    }
    void fields_form() {
        set_cursor_position(7, 17);
        get_char(fname);
        set_cursor_position(8, 17);
        get_number(count);
        set_cursor_position(9, 17);
        get_date(bdate);
    }

    CharField<10> fname{"fname"};
    NumField<5> count{"count"};
    DateField bdate{"bdate"};
    MemoField comment{"comment"};
    TableDef book{"book.dbf", {&fname, &count, &bdate, &comment}};
    std::filesystem::path dir_, previous_;
};

TEST_F(TableReadTest, EditedFieldsReachTheRecord) {
    settings.date_format = 4;
    fetch_fields({&fname, &count, &bdate});
    fields_form();
    // The record changes under the GETs before READ: READ shows the record.
    replace_name("Anne");
    keys({key::ctrl_y, 'O', 't', 't', 'o', key::down, '7', key::down, key::end});
    step([&] {
        EXPECT_EQ(cells(7, 17, 10), "Otto      ");
        EXPECT_EQ(cells(8, 17, 5), "    7");
        EXPECT_EQ(cells(9, 17, 8), "05.03.87");
        // Held by the GET: fetch_fields leaves the variables alone meanwhile.
        EXPECT_NE(fname.flags & kFieldHeldByGet, 0);
        keys({'8'});  // fills the date field: READ ends after the last field
    });
    EXPECT_EQ(run_read(), 0);
    EXPECT_EQ(fname.flags & kFieldHeldByGet, 0);

    std::strcpy(fname.value, "x");
    count.value = 0;
    bdate.value = {};
    fetch_fields({&fname, &count, &bdate});
    EXPECT_STREQ(fname.value, "Otto      ");
    EXPECT_EQ(count.value, 7);
    EXPECT_EQ(bdate.value, (DateValue{5, 3, 1988}));

    // And the file has it after closing.
    close_table(book);
    use_table(book);
    fetch_fields({&fname, &count});
    EXPECT_STREQ(fname.value, "Otto      ");
    EXPECT_EQ(count.value, 7);
    skip_records(book, 1);
    fetch_fields({&fname});
    EXPECT_STREQ(fname.value, "Bernd     ");
}

uint16_t refuse(void*) { return 0; }
uint16_t accept(void*) { return 1; }

TEST_F(TableReadTest, RefusedValueDoesNotReachTheRecord) {
    set_cursor_position(7, 17);
    get_char(fname, {.valid = refuse});
    keys({'Z', key::enter});
    step([&] {
        EXPECT_STREQ(fname.value, "Anna      ");
        keys({key::esc});
    });
    EXPECT_EQ(run_read(), 0);
    fetch_fields({&fname});
    EXPECT_STREQ(fname.value, "Anna      ");
}

TEST_F(TableReadTest, UnchangedFieldsAreNotWritten) {
    WorkArea& area = *book.work_area;
    area.modified = 0;
    area.record_dirty = 0;
    set_cursor_position(7, 17);
    get_char(fname, {.valid = accept});
    // The variable still holds the shorter "Bernd": the field is as wide as
    // the table field all the same.
    EXPECT_TRUE(attrs_are(7, 17, 10, 0x70));
    keys({key::enter});
    run_read();
    EXPECT_EQ(area.modified, 0);
    set_cursor_position(7, 17);
    get_char(fname);
    keys({'B', key::enter});
    run_read();
    EXPECT_EQ(area.modified, 1);
}

TEST_F(TableReadTest, StatusLineShowsTheTable) {
    go_record(book, 2);
    uint8_t list[512];
    build_status_line(list, sizeof list);
    draw_display_list(list);
    std::string row = screen_row_text(22);
    EXPECT_EQ(row.substr(0, 3), "ZAM");
    EXPECT_EQ(cells(22, 16, 6), "\xBA<C:>\xBA");
    EXPECT_NE(cells(22, 22, 23).find("book"), std::string::npos) << cells(22, 22, 23);
    EXPECT_EQ(cells(22, 46, 19), "\xBASatz:2/2          ");
    EXPECT_EQ(cells(22, 65, 15), "\xBA      \xBA       ");
    EXPECT_TRUE(attrs_are(22, 0, 80, settings.enhanced_color));

    delete_record(book);
    bios_keyboard_flags = 0x80 | 0x20 | 0x40;
    build_status_line(list, sizeof list);
    draw_display_list(list);
    EXPECT_EQ(cells(22, 65, 15), "\xBAInsDel\xBANumCaps");

    settings.status_on = 0;
    video_reset();
    build_status_line(list, sizeof list);
    draw_display_list(list);
    EXPECT_EQ(cells(0, 0, 10), "Satz Nr. 2");
    EXPECT_EQ(cells(0, 39, 14), "InsDel NumCaps");
    EXPECT_TRUE(attrs_are(0, 39, 14, settings.standard_color));
    EXPECT_EQ(screen_row_text(22), "");

    // status_hold: nothing is drawn.
    settings.status_on = 1;
    settings.status_hold = 1;
    video_reset();
    status_line_idle();
    EXPECT_EQ(screen_row_text(22), "");

    // The idle routine draws through the display-list module's hook only.
    settings.status_hold = 0;
    DisplayListHook saved = display_list_hook;
    display_list_hook = nullptr;
    status_line_idle();
    EXPECT_EQ(screen_row_text(22), "");
    display_list_hook = draw_display_list;
    status_line_idle();
    EXPECT_EQ(screen_row_text(22).substr(0, 3), "ZAM");
    display_list_hook = saved;
}

FieldBinding* memo_edited = nullptr;
void memo_editor_stub(FieldBinding& f) {
    memo_edited = &f;
    set_cell(20, 0, 'M', 0x07);  // the editor draws elsewhere
}

TEST_F(TableReadTest, CtrlHomeOnAMemoFieldRunsTheMemoEditor) {
    memo_get_edit_hook = memo_editor_stub;
    memo_edited = nullptr;
    set_cursor_position(12, 17);
    get_memo(comment);
    EXPECT_EQ(cells(12, 17, 4), "memo");
    keys({'x', key::ctrl_home});
    step([&] {
        EXPECT_EQ(memo_edited, &comment);
        EXPECT_EQ(bios_cursor_position().row, 12);  // the cursor is back in the field
        EXPECT_EQ(bios_cursor_position().col, 17);
        EXPECT_EQ(cells(12, 17, 4), "memo");
        keys({key::enter});
    });
    EXPECT_EQ(run_read(), 0);
    EXPECT_EQ(comment.value.block, 0u);
}

}  // namespace
}  // namespace zam
