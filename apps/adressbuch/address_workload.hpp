#pragma once
// The fixed address workload's data generator (the minimal standard
// generator, seed 12345), so that benchmarks of the address book run on
// exactly the data other xBase systems are measured with.  Header-only:
// used by tools/adrgen and bench/adressbuch_bench.
//
// Record n is made by make_record(n) with the draws in the prescribed
// order; records must be made in order 1, 2, 3 ... from one generator.
#include <cstdint>
#include <string>

#include "runtime/values/date_value.hpp"

namespace zam::adr::workload {

class Generator {
public:
    // The workload's data start from seed 12345; side draws use another.
    explicit Generator(std::uint64_t seed = 12345) : seed_(seed) {}
    std::uint32_t rand(std::uint32_t n) {
        seed_ = seed_ * 16807 % 2147483647;
        return static_cast<std::uint32_t>(seed_ % n);
    }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N]) {
        return list[rand(static_cast<std::uint32_t>(N))];
    }

private:
    std::uint64_t seed_;
};

inline constexpr const char* kFirst[] = {
    "Anna", "Hans", "Peter", "Klaus", "Ursula", "Monika", "Juergen", "Wolfgang", "Sabine", "Petra",
    "Thomas", "Michael", "Andreas", "Stefan", "Birgit", "Karin", "Gabriele", "Renate", "Helmut",
    "Dieter", "Uwe", "Frank", "Claudia", "Susanne", "Heike", "Martina", "Matthias", "Markus",
    "Christian", "Katrin", "Sebastian", "Lena", "Jonas", "Leonie", "Lukas", "Felix", "Hannah", "Paul",
    "Marie", "Friedrich", "Gerhard", "Ingrid", "Elke", "Bernd", "Rolf", "Horst", "Gisela", "Erika",
    "Manfred", "Werner", "Heinz", "Brigitte", "Christa", "Ralf", "Jens", "Silke", "Anja", "Tobias",
    "Florian", "Johanna"};
inline constexpr const char* kLast1[] = {
    "Muell", "Schmid", "Schneid", "Fisch", "Web", "Mey", "Wagn", "Beck", "Schulz", "Hoffm",
    "Koch", "Richt", "Klein", "Wolf", "Schroed", "Neum", "Schwarz", "Zimmerm", "Braun", "Krueg",
    "Hofm", "Hartm", "Lang", "Werner", "Kraus", "Lehm", "Kessl", "Stein", "Brand", "Bauer",
    "Vogel", "Frank", "Sauer", "Jung", "Hahn", "Roth", "Ott", "Kuhn", "Pohl", "Graf"};
inline constexpr const char* kLast2[] = {"er", "ann", "mann", "t", "ke", "berg", "hardt", "el", "inger",
                                          "ler", "bach", "feld", "hofer", "meier", "stein", "ow", "itz",
                                          "s", "dorf", "e", "en", "ig", "ert", "rich", "wald"};
inline constexpr const char* kCity1[] = {
    "Berl", "Hamb", "Muench", "Koel", "Frankf", "Stuttg", "Duesseld", "Dortm", "Ess", "Leipz",
    "Brem", "Dresd", "Hannov", "Nuernb", "Duisb", "Boch", "Wupp", "Bielef", "Bonn", "Muenst",
    "Karlsr", "Mannh", "Augsb", "Wiesb", "Gelsenk", "Moench", "Braunschw", "Kiel", "Chemn", "Aach"};
inline constexpr const char* kCity2[] = {"en", "burg", "dorf", "heim", "hausen", "stadt",
                                          "ingen", "feld", "au", "bach", "hagen", "rode"};
inline constexpr const char* kState[] = {"BW", "BY", "BE", "BB", "HB", "HH", "HE", "MV",
                                          "NI", "NW", "RP", "SL", "SN", "ST", "SH", "TH"};
inline constexpr const char* kStreet1[] = {"Haupt", "Bahnhof", "Garten", "Schul", "Dorf", "Berg", "Kirch",
                                            "Wald", "Ring", "Linden", "Birken", "Eichen", "Mozart", "Goethe",
                                            "Schiller", "Bach", "Feld", "Wiesen", "Sonnen", "Post"};
inline constexpr const char* kStreet2[] = {"strasse", "weg", "allee", "gasse", "platz"};
inline constexpr const char* kSent[] = {"Ruft bevorzugt abends an.",       "Geburtstagskarte schicken.",
                                         "Hat die Adresse im Mai geaendert.", "Kennt uns aus dem Verein.",
                                         "Bitte nur per Post kontaktieren.", "Interessiert an Neuigkeiten.",
                                         "Zweitwohnsitz an der Ostsee.",     "Kontakt ueber die Firma."};

struct Record {
    std::string fname, lname, addres, city, state, zip, hphone, wphone, memo;
    DateValue bdate;
};

// The date `days` after 1 January 1930.
inline DateValue date_after_1930(std::uint32_t days) {
    // Days since 1 March of year 0 (proleptic Gregorian), back to a date.
    auto days_from_civil = [](int y, unsigned m, unsigned d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int>(doe);
    };
    int z = days_from_civil(1930, 1, 1) + static_cast<int>(days);
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int y = static_cast<int>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    return DateValue{static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m), static_cast<std::uint16_t>(y)};
}

inline std::string digits(std::uint32_t value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

inline Record make_record(Generator& g, std::uint32_t n) {
    Record r;
    r.fname = g.pick(kFirst);
    // One draw per statement: the operands of + are not evaluated in order.
    r.lname = g.pick(kLast1);
    r.lname += g.pick(kLast2);
    if (g.rand(20) == 0) {
        r.lname += "-";
        r.lname += g.pick(kLast1);
        r.lname += g.pick(kLast2);
    }
    r.addres = g.pick(kStreet1);
    r.addres += g.pick(kStreet2);
    r.addres += " " + std::to_string(g.rand(200) + 1);
    r.city = g.rand(10) == 0 ? "Bad " : "";
    r.city += g.pick(kCity1);
    r.city += g.pick(kCity2);
    r.state = g.pick(kState);
    r.zip = digits(g.rand(99000) + 1000, 5);
    r.hphone = "0" + digits(g.rand(9000) + 1000, 4);
    r.hphone += "-" + digits(g.rand(9000000) + 1000000, 7);
    r.wphone = "0" + digits(g.rand(9000) + 1000, 4);
    r.wphone += "-" + digits(g.rand(9000000) + 1000000, 7);
    r.bdate = date_after_1930(g.rand(27000));
    if (n % 10 == 0) {
        r.memo = "Notiz " + std::to_string(n) + ": ";
        r.memo += g.pick(kSent);
        r.memo += " ";
        r.memo += g.pick(kSent);
    }
    return r;
}

}  // namespace zam::adr::workload
