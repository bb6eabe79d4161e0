#pragma once
// Test support (header-only): keys from a script, one per key wait, through
// the keyboard's key source.
//
//   ScriptedKeys keys({'x', 'J'});
//   confirm_overwrite("ADR.DBF");     // sees 'x', then 'J'
//   keys.assign({'N'});               // the next keys
//
// A key arrives only when the program waits for one (the idle routine of
// wait_key, or a read), so flush_keys cannot eat the typeahead a test means
// for a question.  A wait with the script used up throws
// std::runtime_error("key script exhausted"), so a program asking for more
// keys than the test gave fails instead of hanging.  The object replaces
// key_source and the idle routine and puts both back; one at a time.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>

#include "runtime/screen/keyboard.hpp"

namespace zam {

class ScriptedKeys {
public:
    explicit ScriptedKeys(std::initializer_list<std::uint16_t> keys = {}) : saved_(key_source) {
        assign(keys);
        pending() = 0;
        key_source = KeySource{scripted_test, scripted_read};
        saved_idle_ = set_idle_routine(scripted_idle);
    }
    ~ScriptedKeys() {
        key_source = saved_;
        set_idle_routine(saved_idle_);
        script().clear();
        pending() = 0;
    }
    ScriptedKeys(const ScriptedKeys&) = delete;
    ScriptedKeys& operator=(const ScriptedKeys&) = delete;

    // Replaces the keys still to come (a key that has arrived stays).
    void assign(std::initializer_list<std::uint16_t> keys) { script().assign(keys.begin(), keys.end()); }

private:
    static std::deque<std::uint16_t>& script() {
        static std::deque<std::uint16_t> s;
        return s;
    }
    static std::uint16_t& pending() {
        static std::uint16_t p = 0;
        return p;
    }
    static void arrive() {
        if (pending() == 0 && !script().empty()) {
            pending() = script().front();
            script().pop_front();
        }
    }
    static std::uint16_t scripted_test() { return pending(); }
    static std::uint16_t scripted_read() {
        arrive();
        if (pending() == 0) throw std::runtime_error("key script exhausted");
        std::uint16_t k = pending();
        pending() = 0;
        return k;
    }
    static void scripted_idle() {
        arrive();
        if (pending() == 0) throw std::runtime_error("key script exhausted");
    }

    KeySource saved_;
    IdleRoutine saved_idle_ = nullptr;
};

}  // namespace zam
