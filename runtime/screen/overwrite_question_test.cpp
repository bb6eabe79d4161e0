#include "runtime/screen/overwrite_question.hpp"

#include <gtest/gtest.h>

#include "runtime/core/settings.hpp"
#include "runtime/screen/console_testsupport.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/values/cp437.hpp"

namespace zam {
namespace {

class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override { write_host_file("ADR.DBF", "x"); }
  ConsoleTestDir dir_;
  ConsoleCapture screen_;
};

const std::string question = std::string("\r\nADR.DBF") + " existiert, überschreiben (J/N) ?    "_cp437;

TEST_F(Overwrite, WithoutSafetyNoQuestion) {
  ScriptedKeys keys({});
  EXPECT_EQ(confirm_overwrite("ADR.DBF"), 1);
  EXPECT_EQ(confirm_replace("ADR.DBF"), 1);
  EXPECT_EQ(ConsoleCapture::text, "");
}

TEST_F(Overwrite, MissingFileNoQuestion) {
  settings.safety_on = 1;
  ScriptedKeys keys({});
  EXPECT_EQ(confirm_overwrite("NEU.DBF"), 1);
  EXPECT_EQ(confirm_replace("NEU.DBF"), 1);
  EXPECT_EQ(ConsoleCapture::text, "");
}

TEST_F(Overwrite, OtherKeysAskAgainOnANewLine) {
  settings.safety_on = 1;
  ScriptedKeys keys({'x', 0x8048, 'J'});
  EXPECT_EQ(confirm_overwrite("ADR.DBF"), 1);
  EXPECT_EQ(ConsoleCapture::text, question + question + question);
}

TEST_F(Overwrite, AnswersInEitherCase) {
  settings.safety_on = 1;
  struct Case { uint16_t key; int answer; } cases[] = {{'J', 1}, {'j', 1}, {'N', 0}, {'n', 0}};
  for (const Case& c : cases) {
    ScriptedKeys keys({c.key});
    ConsoleCapture::text.clear();
    EXPECT_EQ(confirm_overwrite("ADR.DBF"), c.answer) << c.key;
    EXPECT_EQ(ConsoleCapture::text, question);
  }
}

TEST_F(Overwrite, ReplaceQuestion) {
  settings.safety_on = 1;
  const std::string ask = "Überschreiben ADR.DBF? (J/N) "_cp437;
  struct Case { uint16_t key; int answer; const char* word; } cases[] = {
      {'j', 1, "Ja"}, {'J', 1, "Ja"}, {'N', 0, "Nein"}, {0x8048, 0, "Nein"}, {'x', 0, "Nein"},
  };
  for (const Case& c : cases) {
    ScriptedKeys keys({c.key});
    ConsoleCapture::text.clear();
    EXPECT_EQ(confirm_replace("ADR.DBF"), c.answer) << c.key;
    EXPECT_EQ(ConsoleCapture::text, ask + c.word + "\r\n") << c.key;
  }
}

}  // namespace
}  // namespace zam
