// The choice of the sort order.
#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/index/index_open.hpp"
#include "runtime/screen/frame.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/values/string_list.hpp"

namespace zam::adr {

void order_dialog() {
    colour("BG+/R");
    StringList* orders = strlist_new();
    strlist_add(orders, "NAME");
    strlist_add(orders, "STADT");
    strlist_add(orders, "LAND");
    strlist_add(orders, "PLZ");
    frame_region(10, 10, 15, 23, 1, 0);  // @ 10,10 CLEAR TO 15,23
    frame_region(10, 10, 15, 23, 0, 0);  // @ 10,10 TO 15,23
    std::int16_t choice = pick_list(orders, 11, 11, 14, 22, 1);
    if (last_key_code() == 27 || choice == 0) {
        strlist_free(orders);
        return;
    }
    set_order(book, choice);
    current_order = choice;
    strlist_free(orders);
}

}  // namespace zam::adr
