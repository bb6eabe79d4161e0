#pragma once
// @ row,col PROMPT: the prompt list of the light-bar menu.
//
// One list per program, a fixed arena block of settings.prompt_store_size
// bytes, allocated by the first PROMPT after a release (handle 0 = no
// list).  Items lie one after another from the block's start, each
//   size (16) = 8 + prompt length + 1 + message length + 1, row (16),
//   column (16), value (16), prompt text NUL, message text NUL,
// little-endian, and a 16-bit 0 stands after the last.  An item is found by
// its value (the first with that value wins).
//
// prompt_add(prompt, message, value): appends an item at the console cursor
//   and draws it plain (console_put_string in standard_color).  value
//   0xFFFF = automatic: the item's 1-based position.  message nullptr = none
//   (stored as an empty text).  When the end's offset plus 520 is not below
//   the capacity: runtime error 271 (so with 30-byte items the 34th fails).
//   Prompt and message texts longer than 255 characters are cut (they come
//   from 256-byte buffers).
// prompt_release(): prompt_count := 0, the block freed, handle 0.
// prompt_show(value, highlight): redraws that item, between two swap_colors
//   when highlighted (so in enhanced_color); nothing when no item has it.
// first_prompt_value(): runtime error 310 without a list; -1 (FFFFh) for an
//   empty list.  last_prompt_value(): -1 when there is none.
// prompt_by_letter(key, highlighted): first item whose prompt, leading
//   blanks skipped, begins with the key (folded: ä->Ä, ö->Ö, ü->Ü, else bit
//   20h cleared in the low byte); the highlighted item is redrawn plain and
//   the match's value returned; no match: FFFFh.
// set_message_row(*row): settings.message_row := *row.
#include <cstdint>

namespace zam {

void prompt_add(const char* prompt, const char* message = nullptr, uint16_t value = 0xFFFF);
void prompt_release();
void prompt_show(uint16_t value, uint16_t highlight);
uint16_t first_prompt_value();
uint16_t last_prompt_value();
uint16_t prompt_by_letter(uint16_t key, uint16_t highlighted);
void set_message_row(const int16_t* row);
void set_message_row(int16_t row);

// Inspection (menus and tests).
uint16_t prompt_count();
bool prompt_list_exists();
struct PromptItem {
    uint16_t row = 0, col = 0, value = 0;
    const char* prompt = nullptr;   // inside the list block
    const char* message = nullptr;
};
// The item with `value`; false when none.
bool find_prompt(uint16_t value, PromptItem& out);
// The n-th item (1-based); false when out of range.
bool prompt_at(uint16_t n, PromptItem& out);
// 1-based position of the first item with `value`; 0 when none.
uint16_t prompt_position(uint16_t value);

}  // namespace zam
