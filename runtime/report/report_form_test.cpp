#include "runtime/report/report_form.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/arena.hpp"
#include "runtime/core/settings.hpp"
#include "runtime/report/report_test_env.hpp"
#include "runtime/screen/console_write.hpp"
#include "runtime/screen/echo_channel.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/locate.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::testing {
namespace {

std::string sp(std::size_t n) { return std::string(n, ' '); }
std::string dashes(std::size_t n) { return std::string(n, '-'); }
std::string pad(const std::string& s, std::size_t n) { return s + sp(n > s.size() ? n - s.size() : 0); }
const std::string nl = "\r\n";

void put(char* b, const std::string& s) { std::snprintf(b, 256, "%s", s.c_str()); }

// ---- The telephone list of the address book -------------------------------

void phone_title(char* b) { put(b, "Telefonliste"); }
void name_heading(char* b) { put(b, "NAME"); }
void firm_heading(char* b) { put(b, "Tel. Firma"); }
void home_heading(char* b) { put(b, "Tel. privat"); }
void name_value(char* b) {
  fetch_fields({&adr->fname, &adr->lname});
  put(b, trimmed(adr->fname.value) + " " + adr->lname.value);
}
void firm_value(char* b) {
  fetch_fields({&adr->wphone});
  put(b, adr->wphone.value);
}
void home_value(char* b) {
  fetch_fields({&adr->hphone});
  put(b, adr->hphone.value);
}

const ReportForm phone_list{
    .title_fn = phone_title,
    .page_width = 80,
    .plain = 1,
    .left_margin = 0,
    .double_space = 0,
    .page_lines = 60,
    .summary = 0,
    .columns = {{name_heading, name_value, 50, 0, 0, 4},
                {firm_heading, firm_value, 13, 0, 0, 4},
                {home_heading, home_value, 13, 0, 0, 4}},
};

std::vector<Address> numbered_addresses(int n) {
  std::vector<Address> rows;
  for (int i = 1; i <= n; ++i) {
    Address a;
    a.fname = "Vorname" + std::to_string(i);
    a.lname = "Name" + std::to_string(i);
    a.wphone = "0228-" + std::to_string(1000 + i);
    a.hphone = i % 2 ? "" : "0221-" + std::to_string(i);
    rows.push_back(a);
  }
  return rows;
}

std::string phone_line(const Address& a) {
  return pad(a.fname + " " + a.lname, 50) + " " + pad(a.wphone, 13) + " " + pad(a.hphone, 13) + " ";
}

class ReportFormTest : public ReportTest {};

TEST_F(ReportFormTest, TelephoneListReachesScreenPrinterAlternateAndFileAlike) {
  std::vector<Address> rows = numbered_addresses(60);
  open_addresses(rows);
  settings.print_on = 1;
  run([] {
    echo_open(1, 0, "ALT");
    settings.alternate_on = 1;
    report_form(0, nullptr, 0, "LISTE", 0, &phone_list, adr->def);
    echo_close(1);
  });

  // First page: form feed, page number in 5 places, date, centred title,
  // one empty line, headings, separator; 53 entries fill its 60 lines.
  std::string want = "\fSeite Nr.     1" + nl + "05.03.24" + nl + sp(34) + "Telefonliste" + nl + nl + nl +
                     pad("NAME", 50) + " " + pad("Tel. Firma", 13) + " " + pad("Tel. privat", 13) + " " + nl +
                     dashes(79);
  for (int i = 0; i < 53; ++i) want += nl + phone_line(rows[i]);
  // Later pages (plain): a form feed and one line end, no heading.
  want += nl + "\f" + nl + phone_line(rows[53]);
  for (int i = 54; i < 60; ++i) want += nl + phone_line(rows[i]);
  want += nl + dashes(79);  // no line end after the last line

  EXPECT_EQ(printed(), want);
  EXPECT_EQ(screen(), want);
  EXPECT_EQ(file("ALT.TXT"), want);
  EXPECT_EQ(file("LISTE.TXT"), want);
}

TEST_F(ReportFormTest, ConsoleOffStillPrintsAndFillsTheFile) {
  std::vector<Address> rows = numbered_addresses(2);
  open_addresses(rows);
  settings.console_on = 0;
  settings.print_on = 1;
  run([] { report_form(0, nullptr, 0, "liste.txt", 0, &phone_list, adr->def); });
  EXPECT_EQ(screen(), "");
  EXPECT_FALSE(printed().empty());
  EXPECT_EQ(file("liste.txt"), printed());
  EXPECT_EQ(echo_hook_2, nullptr);  // the channel is closed again
}

// ---- Groups, subgroups and totals -------------------------------------------

void sales_title(char* b) { put(b, "Umsatz"); }
void name_head(char* b) { put(b, "Name"); }
void amount_head(char* b) { put(b, "Betrag"); }
void lname_value(char* b) {
  fetch_fields({&adr->lname});
  put(b, adr->lname.value);
}
void amount_value(char* b) {
  fetch_fields({&adr->amount});
  report_store_real(b, adr->amount.value / 100.0);
}
void state_key(char* b) {
  fetch_fields({&adr->state});
  put(b, trimmed(adr->state.value));
}
void city_key(char* b) {
  fetch_fields({&adr->city});
  put(b, trimmed(adr->city.value));
}
void land_caption(char* b) { put(b, "Land: "); }
void city_caption(char* b) { put(b, "Ort: "); }

ReportForm sales_form() {
  return ReportForm{
      .title_fn = sales_title,
      .page_width = 40,
      .plain = 0,
      .left_margin = 2,
      .double_space = 0,
      .page_lines = 200,
      .summary = 0,
      .group = {land_caption, state_key},
      .subgroup = {city_caption, city_key},
      .columns = {{name_head, lname_value, 10, 0, 0, 4}, {amount_head, amount_value, 10, 2, 1, 7}},
  };
}

std::vector<Address> sales_rows() {
  std::vector<Address> rows(4);
  rows[0].state = "NRW", rows[0].city = "Bonn", rows[0].lname = "Meier", rows[0].amount = 123450;
  rows[1].state = "NRW", rows[1].city = "Bonn", rows[1].lname = "Schmidt", rows[1].amount = 1025;
  rows[2].state = "NRW", rows[2].city = "K\x94ln", rows[2].lname = "Hans von L\x81" "denscheid";
  rows[2].amount = 10000;
  rows[3].state = "BY", rows[3].city = "M\x81nchen", rows[3].lname = "Huber", rows[3].amount = 500;
  return rows;
}

const std::string sales_heading = "\f  Seite Nr.     1" + nl + "  05.03.24" + nl + "  " + sp(17) + "Umsatz" + nl + nl +
                                  nl + "  Name       Betrag     " + nl + "  " + dashes(22);

std::string subtotal(const char* caption, const std::string& value) {
  return nl + "  " + dashes(22) + nl + " " + caption + nl + "  " + sp(10) + " " + value + " ";
}

TEST_F(ReportFormTest, GroupsPrintCaptionsAndSubtotalsInOrder) {
  open_addresses(sales_rows());
  ReportForm form = sales_form();
  run([&] { report_form(0, nullptr, 0, nullptr, 0, &form, adr->def); });

  std::string want = sales_heading;
  want += nl + nl + " ** Land: NRW" + nl + nl + " * Ort: Bonn";
  want += nl + "  Meier         1234.50 ";
  want += nl + "  Schmidt         10.25 ";
  want += subtotal("* Untersumme *", "   1244.75");
  want += nl + nl + " * Ort: K\x94ln";
  // A long name wraps inside its column; the total stands on the first line.
  // Broken after the last blank that fits, a longer word cut at the width.
  want += nl + "  Hans von  " + " " + "    100.00" + " ";
  want += nl + "  L\x81" "denschei" + " " + sp(10) + " ";
  want += nl + "  d         " + " " + sp(10) + " ";
  // The group changes: the subgroup's subtotal, the group's, then both captions.
  want += subtotal("* Untersumme *", "    100.00");
  want += subtotal("** Zwischensumme **", "   1344.75");
  want += nl + nl + " ** Land: BY" + nl + nl + " * Ort: M\x81nchen";
  want += nl + "  Huber     " + " " + "      5.00" + " ";
  want += subtotal("* Untersumme *", "      5.00");
  want += subtotal("** Zwischensumme **", "      5.00");
  want += nl + "  " + dashes(22);
  want += nl + " *** Summe ***" + nl + "  " + sp(10) + " " + "   1349.75" + " ";
  EXPECT_EQ(screen(), want);
}

TEST_F(ReportFormTest, SummaryShowsCaptionsAndTotalsOnly) {
  open_addresses(sales_rows());
  ReportForm form = sales_form();
  run([&] { report_form(0, nullptr, 0, nullptr, 1, &form, adr->def); });
  std::string want = sales_heading;
  want += nl + nl + " ** Land: NRW" + nl + nl + " * Ort: Bonn";
  want += subtotal("* Untersumme *", "   1244.75");
  want += nl + nl + " * Ort: K\x94ln";
  want += subtotal("* Untersumme *", "    100.00");
  want += subtotal("** Zwischensumme **", "   1344.75");
  want += nl + nl + " ** Land: BY" + nl + nl + " * Ort: M\x81nchen";
  want += subtotal("* Untersumme *", "      5.00");
  want += subtotal("** Zwischensumme **", "      5.00");
  want += nl + "  " + dashes(22);
  want += nl + " *** Summe ***" + nl + "  " + sp(10) + " " + "   1349.75" + " ";
  EXPECT_EQ(screen(), want);
}

TEST_F(ReportFormTest, WithoutTotalsLevelsStayActiveAcrossBreaks) {
  std::vector<Address> rows(3);
  rows[0].state = "NRW", rows[0].city = "Bonn", rows[0].lname = "A";
  rows[1].state = "BY", rows[1].city = "Bonn", rows[1].lname = "B";  // same city: no subgroup caption
  rows[2].state = "BY", rows[2].city = "Hof", rows[2].lname = "C";
  open_addresses(rows);
  ReportForm form = sales_form();
  form.title_fn = nullptr;
  form.left_margin = 0;
  form.columns.pop_back();
  run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
  std::string want = "Seite Nr.     1" + nl + "05.03.24" + nl + nl + "Name       " + nl + dashes(11);
  want += nl + nl + "** Land: NRW" + nl + nl + "* Ort: Bonn" + nl + "A          ";
  want += nl + nl + "** Land: BY" + nl + "B          ";
  want += nl + nl + "* Ort: Hof" + nl + "C          ";
  want += nl + dashes(11);  // no subtotals, no "*** Summe ***"
  EXPECT_EQ(screen(), want);
}

// ---- Paging ------------------------------------------------------------------

void text_head(char* b) { put(b, "Text;Zahl"); }
void four_words(char* b) { put(b, "aaaa bbbb cccc dddd"); }

ReportForm paging_form() {
  return ReportForm{.page_width = 80,
                    .page_lines = 9,
                    .columns = {{text_head, four_words, 5, 0, 0, 4}}};
}

std::string paging_heading(int page) {
  char number[32];
  std::snprintf(number, sizeof number, "Seite Nr. %5d", page);
  return number + nl + "05.03.24" + nl + nl + "Text  " + nl + "Zahl  " + nl + "------";
}

TEST_F(ReportFormTest, APageBreakInsideADetailEntryRepeatsTheHeading) {
  open_addresses(numbered_addresses(2));
  ReportForm form = paging_form();
  run([&] { report_form(0, nullptr, 0, nullptr, 0, &form, adr->def); });
  // Lines 1-6 the heading, 7-9 the first entry's first lines; its fourth
  // line end starts page 2, whose heading restarts the column headings.
  std::string want = "\f" + paging_heading(1);
  want += nl + "aaaa  " + nl + "bbbb  " + nl + "cccc  ";
  want += nl + "\f" + paging_heading(2) + nl + "dddd  ";
  want += nl + "aaaa  " + nl + "bbbb  ";
  want += nl + "\f" + paging_heading(3) + nl + "cccc  " + nl + "dddd  ";
  want += nl + "------";
  EXPECT_EQ(screen(), want);
}

TEST_F(ReportFormTest, NoejectStartsWithoutFormFeedAndOneLineEndLater) {
  open_addresses(numbered_addresses(2));
  ReportForm form = paging_form();
  run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
  // The counter starts at 0: the first page holds one line more.
  std::string want = paging_heading(1);
  want += nl + "aaaa  " + nl + "bbbb  " + nl + "cccc  " + nl + "dddd  ";
  want += nl + "\f" + paging_heading(2) + nl + "aaaa  " + nl + "bbbb  " + nl + "cccc  ";
  want += nl + "\f" + paging_heading(3) + nl + "dddd  " + nl + "------";
  EXPECT_EQ(screen(), want);
}

TEST_F(ReportFormTest, DoubleSpaceAddsAnEmptyLineAfterEachEntry) {
  open_addresses(numbered_addresses(2));
  ReportForm form = paging_form();
  form.page_lines = 100;
  form.double_space = 1;
  run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
  std::string entry = nl + "aaaa  " + nl + "bbbb  " + nl + "cccc  " + nl + "dddd  " + nl;
  EXPECT_EQ(screen(), paging_heading(1) + entry + entry + nl + "------");
}

TEST_F(ReportFormTest, PageLinesBelowTheHeadingStillEnd) {
  open_addresses(numbered_addresses(2));
  ReportForm form = paging_form();
  form.page_lines = 1;
  form.plain = 1;
  run([&] { report_form(0, nullptr, 0, nullptr, 0, &form, adr->def); });
  // Every line end past the first line starts a page of its own.
  std::string brk = nl + "\f" + nl;
  // The heading itself is never broken.
  std::string want = "\f" + paging_heading(1);
  for (int i = 0; i < 2; ++i) want += brk + "aaaa  " + brk + "bbbb  " + brk + "cccc  " + brk + "dddd  ";
  want += brk + "------";
  EXPECT_EQ(screen(), want);
}

// The switches: form OR argument OR setting, on only when the result is 1.
TEST_F(ReportFormTest, SwitchesComeFromFormArgumentOrSettings) {
  struct Case {
    std::uint16_t form_summary;
    std::int16_t arg_summary;
    std::uint16_t setting;
    bool detail;
  } cases[] = {{0, 0, 0, true}, {1, 0, 0, false}, {0, 1, 0, false}, {0, 0, 1, false},
               {1, 1, 0, false}, {0, -1, 0, true}, {1, -1, 0, true}};
  open_addresses(numbered_addresses(1));
  for (const Case& c : cases) {
    ReportForm form = paging_form();
    form.summary = c.form_summary;
    settings.report_summary_on = c.setting;
    screen().clear();
    run([&] { report_form(0, nullptr, 1, nullptr, c.arg_summary, &form, adr->def); });
    EXPECT_EQ(screen().find("aaaa") != std::string::npos, c.detail)
        << c.form_summary << " " << c.arg_summary << " " << c.setting;
  }
  settings.report_summary_on = 0;
  settings.report_plain_on = 1;
  settings.report_noeject_on = 1;
  ReportForm form = paging_form();
  screen().clear();
  run([&] { report_form(0, nullptr, 0, nullptr, 0, &form, adr->def); });
  std::string want = paging_heading(1) + nl + "aaaa  " + nl + "bbbb  " + nl + "cccc  " + nl + "dddd  " + nl + "\f" + nl + "------";
  EXPECT_EQ(screen(), want);
}

// ---- Titles and numbers --------------------------------------------------------

TEST_F(ReportFormTest, TitleOfSixtyCharactersIsBrokenAndCentred) {
  open_addresses(numbered_addresses(1));
  ReportForm form = paging_form();
  form.page_lines = 100;
  const char* title = "Adressen der Kunden und Lieferanten im Bezirk Nord mit Telef";  // 60
  ASSERT_EQ(std::strlen(title), 60u);
  run([&] { report_form(0, title, 1, nullptr, 0, &form, adr->def); });
  // Parts of at most |80 - 30| = 50 characters, each centred within 80.
  std::string part1 = "Adressen der Kunden und Lieferanten im Bezirk ";  // 46, ends with its blank
  std::string part2 = "Nord mit Telef";
  std::string want = "Seite Nr.     1" + nl + "05.03.24" + nl + sp(17) + part1 + nl + sp(33) + part2 + nl + nl + nl +
                     "Text  " + nl + "Zahl  ";
  EXPECT_EQ(screen().substr(0, want.size()), want);
}

TEST_F(ReportFormTest, HeadingArgumentReplacesTheTitleAndSemicolonsBreakIt) {
  open_addresses(numbered_addresses(1));
  ReportForm form = phone_list;
  form.page_width = 20;  // limit |20 - 30| = 10
  run([&] { report_form(0, "Kurz;Zwei Zeilen", 1, nullptr, 0, &form, adr->def); });
  std::string want = "Seite Nr.     1" + nl + "05.03.24" + nl + sp(8) + "Kurz" + nl + sp(7) + "Zwei " + nl + sp(7) +
                     "Zeilen" + nl + nl + nl + "NAME";
  EXPECT_EQ(screen().substr(0, want.size()), want);
}

TEST_F(ReportFormTest, RunDateWithCenturyKeepsAllTenCharacters) {
  open_addresses(numbered_addresses(1));
  settings.century_on = 1;
  ReportForm form = paging_form();
  run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
  EXPECT_EQ(screen().substr(0, 31), "Seite Nr.     1" + nl + "05.03.2024" + nl + nl);
}

TEST_F(ReportFormTest, HeadingLongerThanTheTitleBufferIsCutAt255) {
  open_addresses(numbered_addresses(1));
  ReportForm form = paging_form();
  form.page_width = 30;  // limit |30 - 30| = 0: the title is one line
  std::string heading(300, 'T');
  run([&] { report_form(0, heading.c_str(), 1, nullptr, 0, &form, adr->def); });
  std::string want = "Seite Nr.     1" + nl + "05.03.24" + nl + std::string(255, 'T') + nl + nl + nl + "Text  ";
  EXPECT_EQ(screen().substr(0, want.size()), want);
}

double total_value = 0;
void total_amount(char* b) { report_store_real(b, total_value); }
void no_heading(char*) {}

TEST_F(ReportFormTest, TotalColumnsFormatTheirValues) {
  struct Case {
    double value;
    std::uint16_t decimals;
    const char* detail;
    const char* total;
  } cases[] = {
      {1234.5, 2, "   1234.50", "   1234.50"},
      {1234.5, 0, "      1235", "      1235"},
      {1234567890, 0, " *********", "1234567890"},  // 9 integer places in the entry, 10 in totals
      {-12.345, 1, "     -12.3", "     -12.3"},
  };
  open_addresses(numbered_addresses(1));
  for (const Case& c : cases) {
    total_value = c.value;
    ReportForm form{.page_lines = 100, .columns = {{no_heading, total_amount, 10, c.decimals, 1, 7}}};
    screen().clear();
    run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
    std::string want = std::string("Seite Nr.     1") + nl + "05.03.24" + nl + nl + sp(11) + nl + dashes(11) + nl +
                       c.detail + " " + nl + dashes(11) + nl + "*** Summe ***" + nl + c.total + " ";
    EXPECT_EQ(screen(), want) << c.value << " " << c.decimals;
  }
}

void wide_text(char* b) { put(b, std::string(250, 'x')); }

TEST_F(ReportFormTest, WideLinesAndMarginsAreWrittenWhole) {
  open_addresses(numbered_addresses(1));
  ReportForm form{.left_margin = 300,
                  .page_lines = 100,
                  .columns = {{nullptr, wide_text, 300, 0, 0, 4}, {nullptr, wide_text, 300, 0, 0, 7}}};
  run([&] { report_form(0, nullptr, 1, nullptr, 0, &form, adr->def); });
  std::string m = sp(300);
  std::string want = m + "Seite Nr.     1" + nl + m + "05.03.24" + nl + nl + m + sp(602) + nl + m + dashes(602);
  // The numeric column is right-aligned in at most 255 places, then padded.
  want += nl + m + std::string(250, 'x') + sp(50) + " " + sp(5) + std::string(250, 'x') + sp(45) + " ";
  want += nl + m + dashes(602);
  EXPECT_EQ(screen(), want);
}

// ---- Scope, errors ---------------------------------------------------------------

TEST_F(ReportFormTest, EmptyScopeStillPrintsTheCurrentRecord) {
  std::vector<Address> rows = numbered_addresses(3);
  open_addresses(rows);
  run([&] {
    // LOCATE FOR a name that no record has: at end of file, FOUND() false.
    LocateSearch none(adr->def, [] { return false; });
    ASSERT_EQ(settings.found_flag, 0);
    report_form(0, nullptr, 1, nullptr, 0, &phone_list, adr->def);
  });
  std::string s = screen();
  std::size_t body = s.find(dashes(79));
  ASSERT_NE(body, std::string::npos);
  // One detail entry (the empty record at the end of file) between the separators.
  EXPECT_EQ(s.substr(body), dashes(79) + nl + pad(" ", 50) + " " + sp(13) + " " + sp(13) + " " + nl + dashes(79));
}

TEST_F(ReportFormTest, DefaultFormAndError299) {
  open_addresses(numbered_addresses(1));
  EXPECT_EQ(error_of([] { report_form(0, nullptr, 0, "LISTE", 0, nullptr, adr->def); }), 299);
  EXPECT_EQ(screen(), "");
  EXPECT_FALSE(std::filesystem::exists("LISTE.TXT"));  // not even created
  open_addresses(numbered_addresses(1));  // the error ended the program, closing the table
  set_report_form(phone_list);
  run([] { report_form(0, nullptr, 0, nullptr, 0, nullptr, adr->def); });
  EXPECT_EQ(screen().substr(0, 16), "\fSeite Nr.     1");
}

TEST_F(ReportFormTest, UnopenableFileRaises304AtTheFirstLineAndClosesTheChannel) {
  open_addresses(numbered_addresses(1));
  EXPECT_EQ(error_of([] { report_form(0, nullptr, 0, "KEIN/VERZ/LISTE", 0, &phone_list, adr->def); }), 304);
  EXPECT_EQ(screen(), "");
  EXPECT_EQ(echo_hook_2, nullptr);
}

TEST_F(ReportFormTest, NoRoomForTheWorkBlockIs273) {
  // No table is open: nothing of the program's arena is touched meanwhile.
  TableDef closed{"NIX.DBF", {}};
  ReportForm form = paging_form();
  form.columns.assign(2000, form.columns[0]);  // about 1 MB of column buffers
  auto previous = install_arena(std::make_unique<Arena>(std::uint32_t(0x8000), 0));  // 512 KB
  std::uint16_t error = error_of([&] { report_form(0, nullptr, 0, nullptr, 0, &form, closed); });
  install_arena(std::move(previous));
  EXPECT_EQ(error, 273);
  EXPECT_EQ(screen(), "");
}

}  // namespace
}  // namespace zam::testing
