#pragma once
// Saved screen regions (handles) and the screen stack (SAVE/RESTORE SCREEN).
//
// save_screen_region(top, left, bottom, right): copies the cells into a
//   fixed arena block (16-byte header: top, left, bottom, right as 16-bit
//   words, then the cells row by row; (rows*cols*2)/16 + 2 paragraphs) and
//   returns its handle.  restore_screen_region(handle) writes them back to
//   the place in the header and frees the block; the handle must come from
//   save_screen_region and be restored once (not validated).
// push_screen(top, left, bottom, right) / push_screen(): a new entry on top
//   of the stack (no arguments = the whole screen, rows 0-24, cols 0-79).
// pop_screen: writes the top entry back, removes it, frees its block.
// peek_screen: writes the top entry back and keeps it.
// Errors: pop/peek on an empty stack raise runtime error 278; allocation
//   failures are the arena's (runtime error 273).
// Owns: the blocks of the handles until restored, the stack entries.
#include <cstdint>

namespace zam {

// The arena position of the block (a DOS segment number would be 16 bits;
// the arena can be larger than 1 MiB, so the handle is 32 bits wide).
using ScreenHandle = uint32_t;

ScreenHandle save_screen_region(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right);
void restore_screen_region(ScreenHandle handle);

void push_screen(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right);
void push_screen();
void pop_screen();
void peek_screen();
// Number of entries on the screen stack (tests).
int screen_stack_depth();

}  // namespace zam
