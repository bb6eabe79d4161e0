// READ over the GET list.
//
// States of one READ:
//   idle --read_gets--> refreshing (table fields fetched, held)
//        --> editing field n (edit_field) --store--> validating
//        --VALID 0--> editing field n again (entry action 0)
//        --accepted--> writing the table field --> editing the next/previous
//        --end--> releasing (held flags cleared; list reset or cleared) --> idle
// A program procedure (VALID, key procedure, memo editor) that empties the
// list ends READ at once with result 0: nothing of the freed descriptors is
// touched again.
#include "runtime/input/read_gets.hpp"

#include <cstring>

#include "runtime/core/runtime_error.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/input/field_editor.hpp"
#include "runtime/input/get_field.hpp"
#include "runtime/input/get_geometry.hpp"
#include "runtime/input/status_line.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/record_update.hpp"

namespace zam {

namespace {

ReadProcedure read_procedure_ = nullptr;
bool inside_read_procedure_ = false;

void hold(GetField* first, bool on) {
    for (GetField* f = first; f != nullptr; f = f->next) {
        if (f->binding == nullptr) continue;
        if (on) f->binding->flags |= kFieldHeldByGet;
        else f->binding->flags &= static_cast<uint16_t>(~kFieldHeldByGet);
    }
}

// Copies the conversion buffer into the variable: a character value is cut
// to the variable's size, everything else is stored-size bytes.
void copy_into_variable(GetField& f) {
    if (f.type_code == kGetChar) {
        std::size_t n = std::strlen(f.conversion);
        if (f.stored_size == 0) return;
        if (n > f.stored_size - 1u) n = f.stored_size - 1u;
        char* v = static_cast<char*>(f.variable);
        std::memcpy(v, f.conversion, n);
        v[n] = '\0';
    } else {
        std::memcpy(f.variable, f.conversion, f.stored_size);
    }
}

// The REPLACE sequence for an accepted table field.
void write_table_field(GetField& f) {
    FieldBinding& b = *f.binding;
    unsigned char value[256];
    std::size_t size = b.value_size < sizeof value ? b.value_size : sizeof value;
    std::memcpy(value, b.value_buffer, size);
    b.flags &= static_cast<uint16_t>(~kFieldHeldByGet);
    FieldBinding* one = &b;
    fetch_fields(&one, 1);
    check_field_lock(b);
    before_change(*b.table);
    std::memcpy(b.value_buffer, value, size);
    store_field(b);
    b.flags |= kFieldHeldByGet;
}

enum class Stored { accepted, refused, list_gone };

Stored store_get(GetField& f) {
    unsigned char previous[256];
    std::size_t size = f.stored_size < sizeof previous ? f.stored_size : sizeof previous;
    std::memcpy(previous, f.variable, size);
    f.routines->store(f);
    copy_into_variable(f);
    if (f.valid != nullptr) {
        uint32_t generation = get_list_generation;
        uint16_t ok = f.valid(f.frame);
        if (generation != get_list_generation) return Stored::list_gone;
        if (ok != 1) {
            std::memcpy(f.variable, previous, size);
            return Stored::refused;
        }
    }
    // Unchanged table fields are not rewritten: the file's date stays.
    if (f.binding != nullptr && std::memcmp(previous, f.variable, size) != 0) write_table_field(f);
    f.routines->exit_routine(f);
    return Stored::accepted;
}

}  // namespace

MemoGetEditHook memo_get_edit_hook = nullptr;

void set_read_procedure(ReadProcedure procedure) { read_procedure_ = procedure; }
ReadProcedure read_procedure() { return read_procedure_; }

uint16_t current_get_number() { return settings.current_get; }

uint16_t read_gets(uint16_t save) {
    if (settings.device_is_printer != 0) {
        runtime_error(295);
        return 0;
    }
    if (first_get() == nullptr) return 0;
    if (read_procedure_ != nullptr && !inside_read_procedure_) {
        inside_read_procedure_ = true;
        uint16_t r = read_procedure_();
        inside_read_procedure_ = false;
        return r;
    }

    // Table fields start from their records.
    for (GetField* f = first_get(); f != nullptr; f = f->next) {
        if (f->binding == nullptr) continue;
        f->binding->flags &= static_cast<uint16_t>(~kFieldHeldByGet);
        FieldBinding* one = f->binding;
        fetch_fields(&one, 1);
        reload_get_field(*f);
    }
    hold(first_get(), true);

    set_idle_routine(settings.status_on != 0 && read_procedure_ != nullptr ? status_line_idle
                                                                           : scoreboard_idle);

    uint32_t generation = get_list_generation;
    GetField* f = first_get();
    uint16_t entry = 0;
    uint16_t result = 0;
    for (;;) {
        settings.current_get = f->number;
        uint16_t action = (f->flags & kGetVisited) ? entry : 0;
        FieldExit x = edit_field(*f, action);
        if (generation != get_list_generation) {
            field_cursor_release();
            return 0;
        }
        if (x.store) {
            Stored s = store_get(*f);
            if (s == Stored::list_gone) {
                field_cursor_release();
                return 0;
            }
            if (s == Stored::refused) {
                f->flags &= static_cast<uint16_t>(~kGetVisited);  // entry action 0
                continue;
            }
        }
        if (!x.keep_going) {
            result = x.direction == 4 ? 1 : 0;
            break;
        }
        if (x.direction == 2 || x.direction == 3 || x.direction == 5) {
            if (f->prev == nullptr) { result = 1; break; }
            f = f->prev;
        } else {
            if (f->next == nullptr) { result = 0; break; }
            f = f->next;
        }
        entry = x.direction;
    }

    field_cursor_release();
    hold(first_get(), false);
    if (save != 0) {
        for (GetField* g = first_get(); g != nullptr; g = g->next) {
            field_cursor_home(*g);
            g->flags &= static_cast<uint16_t>(~(kGetEdited | kGetChanged | kGetVisited));
        }
    } else {
        clear_gets();
    }
    return result;
}

}  // namespace zam
