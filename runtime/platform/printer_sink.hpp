#pragma once
// Printer sinks: what the DOS devices LPT1 .. LPT4 (and PRN = LPT1) write to.
//
// Port n (0 = LPT1 .. 3 = LPT4) is chosen by the environment variable
// ZAM_LPT<n+1>:
//   unset or empty   the file lpt<n+1>.prn in the current directory, appended
//   "|command"       a pipe into `/bin/sh -c command` (e.g. "|lp -d office")
//   anything else    that file name, appended
// The file of a file sink is opened at the first write (a program that
// never prints leaves no file behind).  A piped job starts at the first
// write and ends (the pipe closes, so the spooler prints at once) at
// printer_sink_end_job: EJECT, SET PRINTER TO, program end and the next key
// wait after printing call it.  A command that cannot start or has died
// makes the next write fail with a DOS error code; SIGPIPE never kills the
// process.  Bytes are passed on raw (suits `lp -o raw`).
//
// Seam with the DOS device layer: opening "LPTn"/"PRN" calls
// printer_sink_open, each write on its handle printer_sink_write, closing
// the handle printer_sink_close.  Writes are raw bytes, never translated.
#include <cstddef>
#include <cstdint>

namespace zam {

inline constexpr int printer_port_count = 4;

// The port of a DOS device name ("LPT1".."LPT4", "PRN", case-insensitive, an
// optional trailing ':' and extension ignored as DOS does), else -1.
int printer_port_of_name(const char* name);

// A handle on port `port` was opened / closed.  Closing the last handle of a
// port ends its job.  Returns 0 (opening a sink never fails: problems show
// at the first write).
uint16_t printer_sink_open(int port);
void printer_sink_close(int port);

// Writes `length` bytes; 0 on success with *written = length, else a DOS
// error code (5 access denied, 3 path not found, 29 write fault for a dead
// command ...) with *written the bytes taken.
uint16_t printer_sink_write(int port, const void* data, size_t length, size_t* written);

// Ends the piped job of one port / of every port that printed since the last
// end.  The spooler command gets end of file and is waited for briefly (a
// command that does not end is left to finish on its own).  File sinks are
// flushed (they are unbuffered; the file stays open).
void printer_sink_end_job(int port);
void printer_sinks_end_jobs();
// The key-wait rule: ends the jobs of ports written to since the last call.
// Cheap when nothing was printed; called by the keyboard before it waits.
void printer_sinks_key_wait();

// BIOS printer status (interrupt 17h, function 02h) of a port: 90h (not
// busy, selected) while its sink can be written, 08h (I/O error) after the
// command of a piped sink died or its file cannot be opened.
uint8_t printer_bios_status(int port);

// Forgets every sink (closes files, ends jobs) and reads the environment
// again at the next use; for tests and program end.
void printer_sinks_reset();

}  // namespace zam
