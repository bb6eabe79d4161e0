#pragma once
// The address book's procedures.  Each works on the globals of adr_data.hpp
// and the open table `book`; none has error paths of its own: failures of
// the runtime end the program with the runtime error report.
#include <cstdint>

#include "runtime/values/string_list.hpp"

namespace zam::adr {

// Start-up and main menu ------------------------------------------------
// The main procedure (command tail with its leading blank).  Ends with
// program_exit(0) (QUIT) or returns after an empty first entry.
void adressbuch_main(const char* command_tail);
// Creates ADR.DBF and the missing indexes, with "Erzeuge --<...>--" on row
// 22, which is restored afterwards.  The table is closed again.
void prepare_files();
// Opens ADR.DBF with its four indexes in order 1 at the top.
void open_files();
// The menu loop; never returns (choice 11 / Esc quits).
[[noreturn]] void main_menu();
// One action of the main menu (1 .. 11).
void menu_action(int choice);

// Record screen and editing ----------------------------------------------
void show_record();
// Boxes, title and labels of the record screen.
void draw_record_screen();
void clear_edit_copies();
void load_edit_copies();
void store_edit_copies();
void show_edit_gets();
void save_question();
// VALID routine of the birthday GET: 1 valid, 0 invalid.
std::uint16_t check_birthday(void* frame);
void memo_dialog();
void order_dialog();
void search_dialog();
// The list module's pick list: entries one per row of the window, starting
// on `choice` (1-based).  Returns the chosen entry, 0 after Esc.
std::int16_t pick_list(StringList* list, std::uint16_t top, std::uint16_t left, std::uint16_t bottom,
                       std::uint16_t right, std::int16_t choice);

// Printing and utilities -------------------------------------------------
void print_dialog();
void print_labels();
void print_phone_list();
void utilities_dialog();
void pack_dialog();
void reindex_all();
void printer_port_dialog();

// Screen helpers of the program ------------------------------------------
// SPACE(80): clears a message row.
inline constexpr const char* blank_row =
    "                                                                                ";
// @ row,col PROMPT text (no message).
void prompt_at(std::uint16_t row, std::uint16_t col, const char* text);
// @ row,col SAY text.
void say(std::uint16_t row, std::uint16_t col, const char* text);
// SET COLOR TO standard[, enhanced] - only in colour mode.
void colour(const char* standard, const char* enhanced = nullptr);
// Frame "┌─┐│┘─└│", blank fill, right and bottom shadow; `attr` in colour
// mode, 0Fh in monochrome mode.
void dialog_box(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                std::uint8_t attr);

}  // namespace zam::adr
