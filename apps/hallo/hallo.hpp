#pragma once
// The hello program: CLEAR, then ? "Hallo Welt...".
namespace zam {

// The main procedure (the command tail is ignored).
void hallo_main(const char* command_tail);

}  // namespace zam
