#include "apps/adressbuch/adr_data.hpp"

#include <cstring>

#include "runtime/table/field_transfer.hpp"
#include "runtime/table/navigation.hpp"
#include "runtime/values/string_functions.hpp"

namespace zam::adr {

CharField<25> fname{"fname"};
CharField<25> lname{"lname"};
CharField<50> addres{"addres"};
CharField<35> city{"city"};
CharField<2> state{"state"};
CharField<10> zip{"zip"};
CharField<13> hphone{"hphone"};
CharField<13> wphone{"wphone"};
DateField bdate{"bdate"};
MemoField comment{"comment"};

TableDef book{"book.dbf", {&fname, &lname, &addres, &city, &state, &zip, &hphone, &wphone, &bdate, &comment}};

namespace {

// Key buffers: key_length + 1 bytes each.
std::uint8_t name_key[52];
std::uint8_t ort_key[37];
std::uint8_t land_key[4];
std::uint8_t plz_key[12];

IndexDescriptor make_index(std::uint16_t length, std::uint8_t* buffer, ComputeKeyFn key, const char* file) {
    IndexDescriptor d;
    d.key_type = kKeyCharacter;
    d.key_length = length;
    d.single_field = 0;
    d.next_key = adr_next_key;
    d.key_buffer = buffer;
    d.compute_key = key;
    d.entry_compare = character_entry_compare;
    set_index_name(file, d);
    return d;
}

// UPPER(text) left in the key buffer, then padded to the key length.
void finish_key(std::uint8_t* key, const char* text, int key_length) {
    char upper_text[kCharBufferSize];
    upper(upper_text, text);
    std::size_t n = std::strlen(upper_text);
    if (n > static_cast<std::size_t>(key_length)) n = static_cast<std::size_t>(key_length);
    std::memcpy(key, upper_text, n);
    key[n] = 0;
    pad_right(reinterpret_cast<char*>(key), key_length);
}

}  // namespace

IndexDescriptor name_index = make_index(51, name_key, name_compute_key, "name.zix");
IndexDescriptor ort_index = make_index(36, ort_key, ort_compute_key, "ort.zix");
IndexDescriptor land_index = make_index(3, land_key, land_compute_key, "land.zix");
IndexDescriptor plz_index = make_index(11, plz_key, plz_compute_key, "plz.zix");

IndexDescriptor& index_by_order(int order) {
    switch (order) {
    case 2: return ort_index;
    case 3: return land_index;
    case 4: return plz_index;
    default: return name_index;
    }
}

const char* index_upper_name(int order) {
    static const char* const names[] = {"NAME.ZIX", "ORT.ZIX", "LAND.ZIX", "PLZ.ZIX"};
    return names[(order >= 1 && order <= 4) ? order - 1 : 0];
}

const char* index_declared_name(int order) {
    static const char* const names[] = {"name.zix", "ort.zix", "land.zix", "plz.zix"};
    return names[(order >= 1 && order <= 4) ? order - 1 : 0];
}

void name_compute_key(std::uint8_t* key) {
    fetch_fields({&lname, &fname});
    char text[kCharBufferSize];
    concat(text, lname.value, fname.value);
    finish_key(key, text, 51);
}

void ort_compute_key(std::uint8_t* key) {
    fetch_fields({&city});
    finish_key(key, city.value, 36);
}

void land_compute_key(std::uint8_t* key) {
    fetch_fields({&state});
    finish_key(key, state.value, 3);
}

void plz_compute_key(std::uint8_t* key) {
    fetch_fields({&zip});
    finish_key(key, zip.value, 11);
}

NextKey adr_next_key(IndexDescriptor& index) {
    NextKey next;
    if (eof()) return next;  // end = true
    index.compute_key(index.key_buffer);
    next.end = false;
    next.recno = recno_of();
    skip_records(book, 1);
    next.key = index.key_buffer;
    next.length = index.key_length;
    return next;
}

char whatport[5] = "LPT1";

bool is_printer_port_name(const char* name) {
    return name[0] == 'L' && name[1] == 'P' && name[2] == 'T' && name[3] >= '1' && name[3] <= '4' &&
           name[4] == '\0';
}

char edit_fname[26];
char edit_lname[26];
char edit_addres[51];
char edit_city[36];
char edit_state[3];
char edit_zip[11];
char edit_hphone[14];
char edit_wphone[14];
DateValue edit_bdate;

char search_name[26];
char save_answer[2] = "N";
char new_record[2] = "N";
std::int16_t current_order = 1;
std::uint8_t saved_colour = 0x07;
std::int16_t colour_mode = 0;

void reset_program_variables() {
    std::strcpy(whatport, "LPT1");
    for (char* p : {edit_fname, edit_lname, edit_addres, edit_city, edit_state, edit_zip, edit_hphone, edit_wphone})
        p[0] = '\0';
    edit_bdate = DateValue{};
    search_name[0] = '\0';
    std::strcpy(save_answer, "N");
    std::strcpy(new_record, "N");
    current_order = 1;
    saved_colour = 0x07;
    colour_mode = 0;
}

}  // namespace zam::adr
