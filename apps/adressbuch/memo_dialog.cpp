// The remark (memo) window of the current address.
#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/memoedit/memo_editor.hpp"
#include "runtime/screen/saved_region.hpp"
#include "runtime/table/field_transfer.hpp"

namespace zam::adr {

void memo_dialog() {
    ScreenHandle saved = save_screen_region(5, 1, 20, 75);
    colour("GR+/BR");
    dialog_box(5, 1, 20, 75, 0x5E);
    say(19, 6, "[ \"Ctrl-W\" - Speichern ]");
    // The editor loads the record's memo (a new text when it has none),
    // and saves it into the memo file and the record on Ctrl-W.
    fetch_fields({&comment});
    memo_edit_window(comment, 6, 2, 18, 73, 0);
    restore_screen_region(saved);
}

}  // namespace zam::adr
