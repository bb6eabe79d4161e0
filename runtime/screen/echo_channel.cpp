// Echo channels: channel 1 = SET ALTERNATE TO, channel 2 = TO FILE.
// Each is closed (hook clear) or open (hook set, its TextFile opened or
// left without magic when the open failed).
#include "runtime/screen/echo_channel.hpp"

#include "runtime/core/settings.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/text_file_output.hpp"

namespace zam {

namespace {

struct EchoChannel {
  TextFile file;
  // Room for any name add_default_extension builds; a fixed 80 bytes would
  // overrun with a long path.
  char name[256];
};

EchoChannel channels[2];

EchoChannel& channel_of(int channel) { return channels[channel == 1 ? 0 : 1]; }

}  // namespace

void echo_write_1(const char* text) {
  if (settings.alternate_on == 1) text_write(channels[0].file, text);
}

void echo_write_2(const char* text) { text_write(channels[1].file, text); }

TextFile& echo_file(int channel) { return channel_of(channel).file; }

void echo_open(int channel, int16_t append, const char* name) {
  EchoChannel& ch = channel_of(channel);
  if (channel == 1) {
    echo_hook_1 = echo_write_1;
  } else {
    echo_hook_2 = echo_write_2;
  }
  add_default_extension(ch.name, "TXT", name);
  text_open(ch.file, ch.name, append == 1 ? text_append : text_write_new);
}

void echo_close(int channel) {
  text_close(channel_of(channel).file);
  if (channel == 1) {
    echo_hook_1 = nullptr;
  } else {
    echo_hook_2 = nullptr;
  }
}

}  // namespace zam
