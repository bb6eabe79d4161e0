// @ ... GET: registering fields, the GET list, showing fields.
//
// The list: first_ .. last_, doubly linked through next/prev, each node a
// fixed arena block (GetField::block).  `generation_` counts clear_gets so
// that READ notices when a VALID or key procedure emptied the list under it.
#include "runtime/input/get_field.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/core/arena.hpp"
#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/input/get_geometry.hpp"
#include "runtime/input/get_types.hpp"
#include "runtime/platform/video_buffer.hpp"
#include "runtime/screen/teletype.hpp"

namespace zam {

namespace {

GetField* first_ = nullptr;
GetField* last_ = nullptr;
uint16_t count_ = 0;
uint16_t next_number_ = 1;

}  // namespace

GetField* first_get() { return first_; }
uint16_t get_count() { return count_; }

void clear_gets() {
    GetField* f = first_;
    first_ = last_ = nullptr;
    count_ = 0;
    next_number_ = 1;
    ++get_list_generation;
    while (f != nullptr) {
        GetField* next = f->next;
        if (f->binding != nullptr) f->binding->flags &= static_cast<uint16_t>(~kFieldHeldByGet);
        mem_free(f->block);
        f = next;
    }
}

void set_delimiters(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        settings.delimiter_chars[0] = settings.delimiter_chars[1] = ':';
    } else if (text[1] == '\0') {
        settings.delimiter_chars[0] = settings.delimiter_chars[1] = text[0];
    } else {
        settings.delimiter_chars[0] = text[0];
        settings.delimiter_chars[1] = text[1];
    }
}

void show_get_field(GetField& f) {
    bool numeric = f.type_code >= kGetNumberField;
    if (numeric) settings.numeric_display_on = 1;
    for (uint16_t k = 0; k < f.display_width; ++k) {
        ScreenPlace p = field_place(f, k);
        if (p.row > 24) break;
        uint16_t i = static_cast<uint16_t>(f.scroll + k);
        uint8_t ch = i < f.data_length ? static_cast<uint8_t>(f.edit[i]) : ' ';
        uint8_t t = i < f.data_length ? f.tmpl[i] : kNoTemplate;
        ch = f.routines->display_filter(f, ch);
        ch = f.routines->display_template(f, t, ch);
        set_cell(p.row, p.col, ch, f.field_attr);
    }
    if (numeric) settings.numeric_display_on = 0;
}

void reload_get_field(GetField& f) {
    f.routines->load(f);
    show_get_field(f);
}

GetField& register_get(const GetOptions& options, void* variable, FieldBinding* binding,
                       uint16_t type_code, uint16_t stored_size) {
    if (settings.device_is_printer != 0) runtime_error(295);

    ArenaGrant g = alloc_fixed(paragraphs_for(sizeof(GetField)));
    GetField* f = static_cast<GetField*>(g.data);
    std::memset(static_cast<void*>(f), 0, sizeof(GetField));
    f->block = g.segment;

    f->number = options.number >= 0 ? static_cast<uint16_t>(options.number) : next_number_++;
    f->variable = variable;
    f->binding = binding;
    f->valid = options.valid;
    f->key_proc = options.key_proc;
    f->frame = options.frame;
    f->type_code = type_code;
    f->stored_size = stored_size;
    if (binding != nullptr) f->flags |= kGetTableField;
    f->field_attr = settings.intensity_on ? settings.enhanced_color : settings.standard_color;
    f->delimiter_attr = settings.standard_color;
    f->screen_segment = screen_segment;

    uint16_t offset = console_cursor;
    bool delimited = settings.delimiters_on != 0;
    if (delimited) {
        f->flags |= kGetDelimiters;
        f->delimiters[0] = settings.delimiter_chars[0];
        f->delimiters[1] = settings.delimiter_chars[1];
        uint16_t row = offset / 160, col = (offset % 160) / 2;
        set_cell(row, col, static_cast<uint8_t>(f->delimiters[0]), f->delimiter_attr);
        offset = static_cast<uint16_t>(offset + 2);
    }
    f->screen_offset = offset;
    f->start_row = offset / 160;
    f->start_col = (offset % 160) / 2;

    f->routines = routines_for(type_code);
    f->routines->setup(*f, options);
    int first = first_edit_position(*f);
    f->edit_pos = static_cast<uint16_t>(first < 0 ? 0 : first);
    f->scroll = 0;
    update_cursor_place(*f);

    // Link at the end.
    f->prev = last_;
    f->next = nullptr;
    if (last_ != nullptr) last_->next = f; else first_ = f;
    last_ = f;
    ++count_;

    show_get_field(*f);
    ScreenPlace end = field_place(*f, f->display_width);
    if (delimited && end.row <= 24)
        set_cell(end.row, end.col, static_cast<uint8_t>(f->delimiters[1]), f->delimiter_attr);
    uint16_t after = static_cast<uint16_t>(end.row * 160 + end.col * 2 + (delimited ? 2 : 0));
    console_cursor = after;
    return *f;
}

void get_char(char* variable, uint16_t size, const GetOptions& options) {
    register_get(options, variable, nullptr, kGetChar, size);
}

void get_char(FieldBinding& field, const GetOptions& options) {
    register_get(options, field.value_buffer, &field, kGetChar, field.value_size);
}

void get_date(DateValue& variable, const GetOptions& options) {
    register_get(options, &variable, nullptr, kGetDate, 4);
}

void get_date(FieldBinding& field, const GetOptions& options) {
    register_get(options, field.value_buffer, &field, kGetDate, 4);
}

void get_number(double& variable, const GetOptions& options) {
    register_get(options, &variable, nullptr, kGetNumberReal, sizeof(double));
}

void get_number(FieldBinding& field, const GetOptions& options) {
    register_get(options, field.value_buffer, &field, kGetNumberField, sizeof(int32_t));
}

void get_memo(FieldBinding& field, const GetOptions& options) {
    register_get(options, field.value_buffer, &field, kGetMemo, field.value_size);
}

}  // namespace zam
