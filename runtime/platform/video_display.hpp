#pragma once
// The display that shows the video buffer: the terminal (ncursesw) when
// standard output is a terminal, else the headless display (the buffer in
// memory; at the end the last screen is printed as UTF-8 text).
//
// The program writes into the video buffer; the display shows it only when
// flushed.  Flushes happen (1) whenever the keyboard is asked for a key and
// none is pending, (2) at `screen_flush_if_due` once about 50 ms have passed
// since the last flush, (3) at shutdown.  A flush sends only the cells that
// differ from what the display shows.
//
// Lifecycle: closed -> `display_open` -> open -> `display_shutdown` -> shut.
//   display_open: chooses and starts the display (idempotent); the console
//     initialiser calls it, so every program that prints has one.
//   display_shutdown: terminal restored (modes, cursor, colours, keypad,
//     Meta-sends-Esc), alternate screen left, the last screen printed on
//     the normal screen; headless prints the last screen as text.  Called
//     from the exit path before any final message is written to standard
//     output, also registered with atexit; idempotent and safe to call when
//     no display was opened.
// Signals: SIGINT and fatal signals restore the terminal and end at once;
// SIGHUP and SIGTERM only set the quit request (terminal_signals.hpp), which
// the keyboard honours at the next key wait.
#include <cstdint>
#include <mutex>
#include <string>

namespace zam {

class VideoDisplay {
public:
    virtual ~VideoDisplay() = default;
    // Show the visible buffer (4000 bytes), the hardware cursor and its
    // shape.  Only differences need to be sent.
    virtual void show(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col,
                      bool cursor_hidden, bool block_cursor) = 0;
    virtual void bell() = 0;
    // Restore the device and leave the last screen readable.
    virtual void shutdown(const uint8_t* cells, uint8_t cursor_row, uint8_t cursor_col) = 0;
    // 1 when the display can show colours (>= 8 colours, NO_COLOR unset).
    virtual bool colour() const = 0;
};

// Start the display if none is active: terminal when stdout is a terminal,
// headless otherwise.  Sets bios_equipment_word from the display's colour.
void display_open();
// Install a display (tests); nullptr returns to "none".  Takes no ownership.
void display_use(VideoDisplay* display);
VideoDisplay* active_display();
bool display_is_terminal();

// Make the buffer visible now (cheap when nothing changed).  Besides the
// explicit calls, a keeper thread of the terminal display shows the buffer
// about every 50 ms while the program is busy, so a message written before a
// long operation appears even if that operation never calls in here.
void screen_flush();
// Cheap check for long operations (index builds, packs, reports): flushes
// when about 50 ms have passed since the last flush.  Call it freely, also
// in tight loops; it costs a clock read.
void screen_flush_if_due();

// The keyboard tells when it sleeps for a key (the keeper then rests: the
// keyboard flushed before sleeping) and when the program runs again.
void display_waiting_for_key(bool waiting);
// Held around every curses call (the keeper thread draws too).
std::recursive_mutex& display_mutex();

void display_bell();
void display_shutdown();

// The visible screen as UTF-8 text, rows joined with '\n', trailing blanks
// of each row and trailing blank rows dropped (the headless end-of-run dump).
std::string screen_as_text();

}  // namespace zam
