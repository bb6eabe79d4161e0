#pragma once
// Test fixture tables made through the program's own table definition:
// ADR.DBF with the given addresses (no indexes: the program builds them at
// start).  Header-only; used by the tests and the benchmark tool.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "apps/adressbuch/adr_data.hpp"
#include "apps/adressbuch/adr_procedures.hpp"
#include "runtime/core/close_registry.hpp"
#include "runtime/table/create_table.hpp"
#include "runtime/table/field_transfer.hpp"
#include "runtime/table/memo_buffer.hpp"
#include "runtime/table/memo_lines.hpp"
#include "runtime/table/record_update.hpp"
#include "runtime/table/table_open.hpp"
#include "runtime/values/cp437.hpp"

namespace zam::adr::testing {

struct Address {
    std::string fname, lname, addres, city, state, zip, hphone, wphone;
    DateValue bdate{1, 1, 1970};
    std::string memo;  // "" = none
    bool deleted = false;

    Address(std::string first, std::string last, std::string street = "", std::string town = "",
            std::string country = "", std::string postcode = "", std::string home = "", std::string work = "",
            DateValue born = DateValue{1, 1, 1970}, std::string remark = "", bool is_deleted = false)
        : fname(std::move(first)), lname(std::move(last)), addres(std::move(street)), city(std::move(town)),
          state(std::move(country)), zip(std::move(postcode)), hphone(std::move(home)), wphone(std::move(work)),
          bdate(born), memo(std::move(remark)), deleted(is_deleted) {}
};

inline void put_text(FieldBinding& f, const std::string& utf8) {
    std::string cp;
    utf8_to_cp437(utf8, cp);
    fetch_fields({&f});
    before_change(book);
    char* value = static_cast<char*>(f.value_buffer);
    std::strncpy(value, cp.c_str(), f.width);
    value[f.width] = '\0';
    store_field(f);
}

// Writes ADR.DBF (and its memo file) holding `rows`, closed afterwards.
inline void seed_addresses(const std::vector<Address>& rows) {
    set_table_name(book, table_file_name);
    create_table(book, table_file_name);
    use_table(book);
    for (const Address& a : rows) {
        append_blank(book);
        put_text(fname, a.fname);
        put_text(lname, a.lname);
        put_text(addres, a.addres);
        put_text(city, a.city);
        put_text(state, a.state);
        put_text(zip, a.zip);
        put_text(hphone, a.hphone);
        put_text(wphone, a.wphone);
        fetch_fields({&bdate});
        before_change(book);
        bdate.value = a.bdate;
        store_field(bdate);
        if (!a.memo.empty()) {
            std::string cp;
            utf8_to_cp437(a.memo, cp);
            fetch_fields({&comment});
            memo_allocate(comment, 1);
            MemoBuffer& m = *comment.value.buffer;
            std::memcpy(m.text, cp.data(), cp.size());
            m.text[cp.size()] = 0x1A;
            m.length = static_cast<std::uint32_t>(cp.size() + 1);
            m.line_form = 0;
            m.modified = 1;
            memo_save(comment);
            memo_free(comment);
        }
        if (a.deleted) delete_record(book);
    }
    close_table(book);
}

}  // namespace zam::adr::testing
