#pragma once
// @ ... GET: field descriptors and the GET list.
//
// Each registered field is a GetField in its own fixed arena block, linked
// in registration order into the GET list (doubly linked).  The list is
// owned by this module: clear_gets (and READ without its save flag) frees
// every block and restarts the field numbering at 1.
//
// Registration (get_char, get_date, get_number, get_memo) at the console
// cursor:
//   1. While settings.device_is_printer is 1: runtime error 295.
//   2. A descriptor is allocated and linked at the end; its number is the
//      given one (GetOptions::number) or the next of a counter starting at 1.
//      Attributes: field enhanced_color with intensity_on, else
//      standard_color; delimiters standard_color.  With delimiters_on the
//      delimiter characters are copied (flag kGetDelimiters).
//   3. Character: the variable's text (up to 256 bytes) into the edit
//      buffer; functions ! R A K S; display width and data length as in
//      say_at (GetOptions::length in place of the value's length when
//      given); padded with blanks; literals merged.
//      Date: functions D E; the text by date_to_text in format 1 with E,
//      else in date_format; width 8, 10 with century_on; template "9" except
//      the separator positions 3 and 6.
//      Numeric: template from the picture ("9", "#", "$", "*" positions,
//      "." and "," literals), without one 10 positions (the field width for
//      a table field) plus "." and the decimals (str_decimals with fixed_on,
//      else as many as the value shows); the value laid out as say_number
//      shows it.  Of the functions, B and Z shape the shown value and S the
//      window; C X ( only concern SAY.  Typing clears from the cursor on
//      with the first character; "." moves the integer part against the
//      point and the cursor to the decimals.  An untouched number is stored
//      back unchanged (no rounding through the picture).
//      Memo: the four positions "memo"; nothing can be typed there; Ctrl-Home
//      runs memo_get_edit_hook.
//   4. The field is shown: left delimiter, the field (show_get_field), right
//      delimiter.  The console cursor ends after the field.
//
// Variables: a character memory variable is a buffer of `size` bytes (the
// template overload takes it from the array); the value READ stores is cut
// to size - 1 characters, so a picture longer than the buffer never writes
// past it.  A table field's variable is its binding's value buffer; READ
// writes accepted values through the table engine.
//
// Procedures: the VALID procedure returns 1 to accept; the key procedure
// returns 0 to discard the key.  Both get `frame` (the caller's variables,
// as the program passes them) and may read LASTKEY().
#include <cstddef>
#include <cstdint>

#include "runtime/input/picture.hpp"
#include "runtime/table/field_binding.hpp"

namespace zam {

using ValidProc = uint16_t (*)(void* frame);
using KeyProc = uint16_t (*)(void* frame, uint16_t key);

struct GetOptions {
    int16_t number = -1;            // field number; -1 = next of the counter
    KeyProc key_proc = nullptr;     // called for every key first
    ValidProc valid = nullptr;      // VALID; must return 1
    void* frame = nullptr;          // handed to both procedures
    const char* functions = nullptr;  // function string (FUNCTION clause)
    const char* picture = nullptr;    // PICTURE clause
    int16_t length = -1;            // length of the value when given
};

// Type codes (16 bits in the descriptor).
inline constexpr uint16_t kGetMemo = 2;
inline constexpr uint16_t kGetChar = 4;
inline constexpr uint16_t kGetDate = 5;
inline constexpr uint16_t kGetNumberField = 7;  // N table field (int32)
inline constexpr uint16_t kGetNumberReal = 8;   // memory variable (double)

// Descriptor flags.
inline constexpr uint16_t kGetTableField = 0x0001;  // bit 0
inline constexpr uint16_t kGetEdited = 0x0008;      // bit 3: typed into during this visit
inline constexpr uint16_t kGetDelimiters = 0x0010;  // bit 4
inline constexpr uint16_t kGetChanged = 0x0080;     // bit 7
inline constexpr uint16_t kGetVisited = 0x0100;     // bit 8

struct GetField;

// Type routines, in the order the descriptor keeps them.
struct GetTypeRoutines {
    // Applied to every typed character; returns the character to use or -1
    // to reject.
    int (*key_filter)(GetField& f, uint8_t ch);
    // Per position: returns the character to store or -1 to reject.
    int (*template_check)(GetField& f, uint8_t tmpl, uint8_t ch);
    // Shown form of an edit character.
    uint8_t (*display_filter)(GetField& f, uint8_t ch);
    uint8_t (*display_template)(GetField& f, uint8_t tmpl, uint8_t ch);
    // Builds the value in the conversion buffer (stored-size bytes).
    void (*store)(GetField& f);
    // Called when the field is left (after its store).
    void (*exit_routine)(GetField& f);
    // Registration: functions, template, widths, the edit buffer.
    void (*setup)(GetField& f, const GetOptions& options);
    // Fills the edit buffer from the variable (refresh, after a store).
    void (*load)(GetField& f);
};

struct GetField {
    uint16_t display_width;   // visible positions (scrolling window)
    uint16_t data_length;     // edit positions incl. literals
    uint8_t field_attr;
    uint8_t delimiter_attr;
    uint16_t screen_offset;   // linear cell offset of the field start
    uint16_t screen_segment;
    uint8_t functions[16];
    uint8_t tmpl[kMaxFieldPositions + 1];  // FFh = no template char; NUL-terminated
    uint16_t template_length; // positions that came from the picture's template
    GetField* next;
    GetField* prev;
    void* variable;           // memory variable or the binding's value buffer
    FieldBinding* binding;    // table field, else null
    ValidProc valid;
    KeyProc key_proc;
    void* frame;
    uint16_t start_col, start_row;    // field start (after a left delimiter)
    uint16_t cursor_col, cursor_row;  // cursor on the screen
    uint16_t window_pos;      // cursor inside the visible window, 1-based
    uint16_t scroll;          // window's offset into the edit buffer
    uint16_t edit_pos;        // cursor's position in the edit buffer (0-based)
    uint16_t flags;
    uint16_t type_code;
    uint16_t stored_size;     // bytes of the variable written by a store
    char delimiters[2];
    uint16_t number;          // field number
    uint16_t date_format;     // for date fields
    uint16_t int_width, decimals;  // numeric fields
    uint32_t block;           // arena block holding this descriptor
    const GetTypeRoutines* routines;
    char edit[256];           // edit buffer (data_length characters, NUL)
    char conversion[256];     // the value to be stored

    bool has(PictureFunction fn) const { return functions[fn] == kFunctionPresent; }
};

// Character memory variable of `size` bytes (at most 256 are read).
void get_char(char* variable, uint16_t size, const GetOptions& options = {});
template <std::size_t N>
void get_char(char (&variable)[N], const GetOptions& options = {}) {
    get_char(variable, static_cast<uint16_t>(N > 256 ? 256 : N), options);
}
// Character table field (a CharField).
void get_char(FieldBinding& field, const GetOptions& options = {});

// Date memory variable / D table field.
void get_date(DateValue& variable, const GetOptions& options = {});
void get_date(FieldBinding& field, const GetOptions& options = {});

// Numeric memory variable (a real) / N table field (32-bit integer).
void get_number(double& variable, const GetOptions& options = {});
void get_number(FieldBinding& field, const GetOptions& options = {});

// M table field: shows "memo"; Ctrl-Home on it runs memo_get_edit_hook.
void get_memo(FieldBinding& field, const GetOptions& options = {});

// The generic registration the overloads use: type code, variable, binding
// (null for memory variables) and stored size as in the descriptor.
GetField& register_get(const GetOptions& options, void* variable, FieldBinding* binding,
                       uint16_t type_code, uint16_t stored_size);

// CLEAR GETS: frees every descriptor, restarts the numbering at 1.
void clear_gets();

// SET DELIMITERS TO text: the first two characters; one character serves
// both sides; nullptr or "" restores "::".
void set_delimiters(const char* text);

// The GET list (first field; null when empty) and its length.
GetField* first_get();
uint16_t get_count();

// Redraws the field from its window's scroll offset (algorithm of the field
// display: display filter, display template, field attribute; past column 79
// on the next row at the start column; nothing below row 24).  Delimiters
// are not redrawn.
void show_get_field(GetField& f);

// Fills the edit buffer afresh from the variable (a refreshed table field,
// a numeric field after its store) and shows it.
void reload_get_field(GetField& f);

}  // namespace zam
