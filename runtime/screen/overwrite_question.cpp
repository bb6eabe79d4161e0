#include "runtime/screen/overwrite_question.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/screen/console_dos.hpp"
#include "runtime/screen/console_file_exists.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/keyboard.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {

int confirm_overwrite(const char* name) {
  if (settings.safety_on == 0) return 1;
  uint32_t size = 0;
  if (!dos_find_first_plain(name, &size)) return 1;
  for (;;) {
    console_write("\r\n");
    console_write(name);
    console_write(" existiert, überschreiben (J/N) ?    "_cp437);
    flush_keys();
    uint16_t key = wait_key();
    if (key == 'J' || key == 'j') return 1;
    if (key == 'N' || key == 'n') return 0;
  }
}

int confirm_replace(const char* name) {
  if (settings.safety_on == 0 || file_exists(name) == 0) return 1;
  console_write("Überschreiben "_cp437);
  console_write(name);
  console_write("? (J/N) ");
  flush_keys();
  uint16_t key = read_key();
  int answer = (key == 'J' || key == 'j') ? 1 : 0;
  console_write(answer == 1 ? "Ja" : "Nein");
  console_newline();
  return answer;
}

}  // namespace zam
