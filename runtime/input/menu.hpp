#pragma once
// MENU TO: the light-bar menu over the prompt list (prompt_list.hpp).
//
// menu_choose(variable, routine_flag, routine): the highlight loop.
//   No list: runtime error 310; no item: 272.  Starts on the item whose
//   value is *variable, else the first.  Highlighting draws the item in
//   enhanced_color, shows a non-empty message on settings.message_row
//   (row blanked in standard_color, text from column 0; an empty message
//   leaves the row alone) and calls the routine when routine_flag is 1.
//   Keys are polled with inkey (no idle routine; the poll sleeps briefly in
//   the platform, so a menu waits at no CPU cost).  Down/Right ask for the
//   next item in list order (after the last the first), Up/Left for the
//   previous; the move is made only when the candidate lies on another row
//   (Down, Up) or column (Right, Left), otherwise the loop ends.  A single
//   item only redraws itself.  Any other key ends the loop.  On every end
//   *variable := the highlighted value, which stays highlighted.
//
// menu_to(keep, routine, routine_flag, variable): MENU TO.  Loops over
//   menu_choose and the key that ended it (last_key_code):
//   Enter ends; Esc sets *variable := 0 and ends; PgDn, PgUp ignored; an
//   arrow is stuffed back as its partner (Down<->Right, Left<->Up) so every
//   arrow moves in every layout; Home highlights the first item; End stuffs
//   Home and Left (first, then one back to the last); other codes >= FFh
//   ignored; a character chooses by first letter (prompt_by_letter): Esc is
//   stuffed, the match highlighted by one more menu_choose, and the typed
//   key stuffed and read again so LASTKEY() reports it; ends.  Unless keep
//   is 1 the list is released at the end, so a second MENU TO without new
//   PROMPTs raises 310.
//   Two items on the same row and column would hand an arrow back and forth
//   for ever; such a pair ends the exchange after one round (the key is
//   ignored).
#include <cstdint>

namespace zam {

using HighlightRoutine = void (*)(uint16_t value);

void menu_choose(int16_t& variable, uint16_t routine_flag = 0, HighlightRoutine routine = nullptr);
void menu_to(uint16_t keep, HighlightRoutine routine, uint16_t routine_flag, int16_t& variable);
// The compiled MENU TO: keep 0, no routine.
inline void menu_to(int16_t& variable) { menu_to(0, nullptr, 0, variable); }

}  // namespace zam
