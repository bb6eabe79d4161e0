#pragma once
// Pictures of SAY and GET: function letters and templates.
//
// A picture is either "@<functions>[ <template>]" or a bare template.  The
// function letters may also come in a separate function string (with or
// without its leading "@").  Letters are case-insensitive; each sets one
// flag (the index is the function number):
//   C 0, X 1, ( 2, B 3, Z 4   numeric SAY: " CR", " DB", parentheses,
//                              left-justified, zero as blanks
//   D 5, E 6                  date GET: current date format / dd/mm/yy
//   A 7                       character GET: letters only
//   ! 8                       upper-case
//   R 9                       template literals shown, not part of the value
//   K 11                      first typed character clears from the cursor
//   S<digits>                 display width (scrolling window), at most 256
// Each caller says which letters it recognises (`allowed`); others are
// ignored.  Flags are 0 when present and FFh when absent, as the field
// descriptor keeps them.
//
// Template: one byte per position.  "!", "a", "x", "l", "y", "9", "#" (either
// case) and "," are edit positions; every other character is a literal
// (numeric SAY also takes "$" and "*" as positions).  A position without a
// template character holds kNoTemplate (FFh).
//
// Pure functions: no screen, no settings, no errors.
#include <cstdint>

namespace zam {

inline constexpr uint8_t kFunctionPresent = 0x00;
inline constexpr uint8_t kFunctionAbsent = 0xFF;
inline constexpr uint8_t kNoTemplate = 0xFF;
inline constexpr uint16_t kMaxFieldPositions = 256;

enum PictureFunction : uint8_t {
    kFnCredit = 0,      // C
    kFnDebit = 1,       // X
    kFnParens = 2,      // (
    kFnLeft = 3,        // B
    kFnZeroBlank = 4,   // Z
    kFnDateFormat = 5,  // D
    kFnDateEuro = 6,    // E
    kFnAlpha = 7,       // A
    kFnUpper = 8,       // !
    kFnRaw = 9,         // R
    kFnClear = 11,      // K
};

// Letters recognised by each user of pictures.
inline constexpr const char* kSayCharFunctions = "!RS";
inline constexpr const char* kSayNumberFunctions = "CX(BZ!R";
inline constexpr const char* kGetCharFunctions = "!RAKS";
inline constexpr const char* kGetDateFunctions = "DE";
inline constexpr const char* kGetNumberFunctions = "CX(BZRKS";

struct Picture {
    uint8_t functions[16];            // kFunctionPresent / kFunctionAbsent
    uint16_t s_width = 0;             // S width; 0 = none given
    uint16_t template_length = 0;     // 0 = no template
    uint8_t tmpl[kMaxFieldPositions + 1] = {};  // NUL-terminated (length template_length)

    bool has(PictureFunction f) const { return functions[f] == kFunctionPresent; }
};

// Parses `function_string` (may be null) and `picture` (may be null) into
// `out`.  `allowed` lists the recognised letters; "S" in it enables the S
// width.  The template is the picture after its first blank when the
// picture starts with "@", else the whole picture; at most 256 positions
// are kept (longer templates are cut).
void parse_picture(Picture& out, const char* function_string, const char* picture,
                   const char* allowed);

// True for the template characters that mark an edit position of a GET.
bool is_edit_position(uint8_t template_char);

// Upper-casing of the field functions: a-z and the three umlauts.
uint8_t upper_german(uint8_t ch);
// Upper-casing that leaves umlauts alone (display filter of function !).
uint8_t upper_ascii(uint8_t ch);
// Letters of function A and template "a": A-Z, a-z, ä ö ü ß Ä Ö Ü.
bool is_field_letter(uint8_t ch);

// Literal merge shared by SAY and GET: `text` (NUL-terminated, already
// padded with blanks to `data_length` characters, buffer of at least
// data_length + 1 bytes) gets every literal of the template `tmpl` (of
// `template_length` positions): with `raw` (function R) the characters from
// there on move one place right and the literal is inserted (the text stays
// cut at data_length); without it the literal replaces the character at
// that position.
void merge_literals(char* text, uint16_t data_length, const uint8_t* tmpl,
                    uint16_t template_length, bool raw);

}  // namespace zam
