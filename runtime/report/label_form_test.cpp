#include "runtime/report/label_form.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/settings.hpp"
#include "runtime/report/report_test_env.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/echo_channel.hpp"
#include "runtime/screen/key_codes.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/locate.hpp"

namespace zam::testing {
namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }
std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(0, n) : s + sp(n - s.size()); }
const std::string nl = "\r\n";

void put(char* b, const std::string& s) { std::snprintf(b, 256, "%s", s.c_str()); }

// The address labels of the address book.
void address_line(char* b, std::uint16_t n) {
  fetch_fields({&adr->fname, &adr->lname, &adr->addres, &adr->state, &adr->zip, &adr->city});
  switch (n) {
    case 1: put(b, trimmed(adr->fname.value) + " " + adr->lname.value); break;
    case 2: put(b, adr->addres.value); break;
    case 3: put(b, trimmed(adr->state.value) + " " + trimmed(adr->zip.value) + " " + adr->city.value); break;
    case 4: put(b, " "); break;
    default: put(b, ""); break;
  }
}
const LabelForm address_labels{5, 55, 0, 1, 1, 1, address_line};

std::vector<Address> addresses() {
  std::vector<Address> rows(2);
  rows[0].fname = "Anna", rows[0].lname = "M\x81ller", rows[0].addres = "Hauptstr. 1";
  rows[0].state = "D", rows[0].zip = "53111", rows[0].city = "Bonn";
  rows[1].fname = "", rows[1].lname = "Schulze", rows[1].addres = "Am Markt 7";
  rows[1].state = "A", rows[1].zip = "1010", rows[1].city = "Wien";
  return rows;
}

std::string address_label(const Address& a) {
  return pad(a.fname.empty() ? " " + a.lname : a.fname + " " + a.lname, 56) + nl + pad(a.addres, 56) + nl +
         pad(a.state + " " + a.zip + " " + a.city, 56) + nl + sp(56) + nl + sp(56) + nl + nl;
}

class LabelFormTest : public ReportTest {};

TEST_F(LabelFormTest, AddressLabelsReachScreenPrinterAlternateAndFileAlike) {
  std::vector<Address> rows = addresses();
  open_addresses(rows);
  settings.print_on = 1;
  run([] {
    echo_open(1, 0, "ALT");
    settings.alternate_on = 1;
    label_form("ETIKETT", 0, &address_labels, adr->def);
    echo_close(1);
  });
  // Five lines of 56 characters (line 5 all blanks), then one empty line;
  // a record without first name starts with a blank.
  std::string want = address_label(rows[0]) + address_label(rows[1]);
  EXPECT_EQ(printed(), want);
  EXPECT_EQ(screen(), want);
  EXPECT_EQ(file("ALT.TXT"), want);
  EXPECT_EQ(file("ETIKETT.TXT"), want);
  EXPECT_EQ(echo_hook_2, nullptr);
}

void short_line(char* b, std::uint16_t n) {
  fetch_fields({&adr->lname, &adr->city});
  put(b, trimmed(n == 1 ? adr->lname.value : adr->city.value));
}
const LabelForm three_across{2, 10, 3, 2, 1, 3, short_line};

TEST_F(LabelFormTest, ThreeAcrossWithSevenRecordsLeavesTheLastPlacesBlank) {
  std::vector<Address> rows(7);
  for (int i = 0; i < 7; ++i) {
    rows[i].lname = "Name" + std::to_string(i + 1);
    rows[i].city = "Ort" + std::to_string(i + 1);
  }
  rows[1].lname = "Donaudampfschiffahrt";  // cut to the label width
  open_addresses(rows);
  run([] { label_form(nullptr, 0, &three_across, adr->def); });
  auto cell = [](const std::string& s) { return pad(s, 10) + sp(2); };
  std::string want;
  want += sp(3) + cell("Name1") + cell("Donaudampf") + cell("Name3") + nl;
  want += sp(3) + cell("Ort1") + cell("Ort2") + cell("Ort3") + nl + nl;
  want += sp(3) + cell("Name4") + cell("Name5") + cell("Name6") + nl;
  want += sp(3) + cell("Ort4") + cell("Ort5") + cell("Ort6") + nl + nl;
  want += sp(3) + cell("Name7") + sp(24) + nl;
  want += sp(3) + cell("Ort7") + sp(24) + nl + nl;
  EXPECT_EQ(screen(), want);
}

TEST_F(LabelFormTest, NoLabelsAcrossCountsAsOne) {
  open_addresses(addresses());
  const LabelForm zero_across{2, 4, 0, 1, 0, 0, short_line};
  run([&] { label_form(nullptr, 0, &zero_across, adr->def); });
  EXPECT_EQ(screen(), "M\x81ll " + nl + "Bonn " + nl + "Schu " + nl + "Wien " + nl);
}

const LabelForm sample_labels{2, 4, 1, 1, 1, 2, short_line};
const std::string sample_row = " XXXX XXXX " + nl + " XXXX XXXX " + nl + nl;
const std::string question = nl + "Noch mehr Muster ausgeben (J/N)? ";

TEST_F(LabelFormTest, SampleAnsweredJxN) {
  open_addresses(addresses());
  settings.print_on = 1;
  keys({'J', 'x', key::down, 'N'});
  run([] { label_form("MUSTER", 1, &sample_labels, adr->def); });
  std::string labels = " M\x81ll Schu " + nl + " Bonn Wien " + nl + nl;
  // The question and the answers are on the screen only; x and the arrow
  // write nothing.
  EXPECT_EQ(screen(), sample_row + question + "Ja" + nl + sample_row + question + "Nein" + nl + labels);
  EXPECT_EQ(printed(), sample_row + sample_row + labels);
  EXPECT_EQ(file("MUSTER.TXT"), sample_row + sample_row + labels);
}

TEST_F(LabelFormTest, QuestionIsShownWithConsoleOff) {
  open_addresses(addresses());
  settings.console_on = 0;
  keys({'n'});
  run([] { label_form(nullptr, 1, &sample_labels, adr->def); });
  EXPECT_EQ(screen(), question + "Nein" + nl);
}

TEST_F(LabelFormTest, EmptyScopeStillPrintsTheCurrentLabel) {
  open_addresses(addresses());
  run([] {
    LocateSearch none(adr->def, [] { return false; });
    label_form(nullptr, 0, &address_labels, adr->def);
  });
  // The empty record at the end of file: line 1 is a blank and the blank lname.
  EXPECT_EQ(screen(), sp(56) + nl + sp(56) + nl + sp(56) + nl + sp(56) + nl + sp(56) + nl + nl);
}

TEST_F(LabelFormTest, DefaultFormAndError270) {
  open_addresses(addresses());
  EXPECT_EQ(error_of([] { label_form("ETIKETT", 0, nullptr, adr->def); }), 270);
  EXPECT_EQ(error_of([] { label_sample(nullptr); }), 270);
  EXPECT_EQ(screen(), "");
  EXPECT_FALSE(std::filesystem::exists("ETIKETT.TXT"));
  open_addresses(addresses());  // the error ended the program, closing the table
  set_label_form(sample_labels);
  run([] { label_sample(nullptr); });
  EXPECT_EQ(screen(), sample_row);
  screen().clear();
  run([] { label_form(nullptr, 0, nullptr, adr->def); });
  EXPECT_EQ(screen(), " M\x81ll Schu " + nl + " Bonn Wien " + nl + nl);
}

void numbered_line(char* b, std::uint16_t n) {
  fetch_fields({&adr->lname});
  put(b, trimmed(adr->lname.value) + "/" + std::to_string(n));
}

TEST_F(LabelFormTest, DefinitionsLargerThanTheWorkBufferAreNotCut) {
  std::vector<Address> rows = addresses();
  open_addresses(rows);
  // 100 lines of 201 characters and a 300-blank margin: more than 16 KB.
  const LabelForm big{100, 200, 300, 1, 0, 1, numbered_line};
  run([&] {
    label_sample(&big);
    label_form(nullptr, 0, &big, adr->def);
  });
  std::string want;
  for (int i = 0; i < 100; ++i) want += sp(300) + std::string(200, 'X') + " " + nl;
  for (const char* name : {"M\x81ller", "Schulze"}) {
    for (int n = 1; n <= 100; ++n) want += sp(300) + pad(std::string(name) + "/" + std::to_string(n), 201) + nl;
  }
  EXPECT_EQ(screen(), want);
}

}  // namespace
}  // namespace zam::testing
