#pragma once
// Fields of RuntimeSettings owned by report and label output, with their
// start values.  RuntimeSettings (runtime/core/settings.hpp) inherits this
// struct, so a program writes `settings.report_plain_on = 1;`.
//
// Each switch is ORed into the matching switch of REPORT FORM
// (report_form.hpp); the result counts as on only when it equals 1.
#include <cstdint>

namespace zam {

struct ReportSettings {
  // Every report without detail entries (captions and totals only).
  std::uint16_t report_summary_on = 0;
  // Every report prints its page heading on the first page only.
  std::uint16_t report_plain_on = 0;
  // No form feed before the first page of a report.
  std::uint16_t report_noeject_on = 0;
};

}  // namespace zam
