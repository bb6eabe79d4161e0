#pragma once
// A fixed-size unsigned big integer for the exact decimal <-> binary
// conversions of val_real and real_to_digits when the 128-bit fast paths do
// not reach (very large or very small magnitudes).  Internal to the values
// layer.  Limbs are 32 bits, least significant first; 2560 bits hold every
// value the conversions build (about 2200 bits at most); operations that
// would overflow keep the low bits (callers bound their inputs).
#include <bit>
#include <cstdint>

namespace zam::detail {

class BigUnsigned {
public:
    static constexpr int kLimbs = 80;

    explicit BigUnsigned(std::uint64_t v) {
        limb_[0] = static_cast<std::uint32_t>(v);
        limb_[1] = static_cast<std::uint32_t>(v >> 32);
        used_ = limb_[1] ? 2 : (limb_[0] ? 1 : 0);
    }

    bool is_zero() const { return used_ == 0; }

    void mul_small(std::uint32_t f) {
        std::uint64_t carry = 0;
        for (int i = 0; i < used_; ++i) {
            std::uint64_t t = static_cast<std::uint64_t>(limb_[i]) * f + carry;
            limb_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry && used_ < kLimbs) limb_[used_++] = static_cast<std::uint32_t>(carry);
    }

    // Multiply by 10^n.
    void mul_pow10(int n) {
        for (; n >= 9; n -= 9) mul_small(1000000000u);
        static constexpr std::uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000,
                                                    1000000, 10000000, 100000000};
        if (n > 0) mul_small(kSmall[n]);
    }

    // Floor division by f.
    void div_small(std::uint32_t f) {
        std::uint64_t rem = 0;
        for (int i = used_ - 1; i >= 0; --i) {
            std::uint64_t t = (rem << 32) | limb_[i];
            limb_[i] = static_cast<std::uint32_t>(t / f);
            rem = t % f;
        }
        trim();
    }

    // Floor division by 10^n (floor(floor(x/a)/b) = floor(x/(ab))).
    void div_pow10(int n) {
        for (; n >= 9; n -= 9) div_small(1000000000u);
        static constexpr std::uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000,
                                                    1000000, 10000000, 100000000};
        if (n > 0) div_small(kSmall[n]);
    }

    void shift_left(int n) {
        if (n <= 0 || used_ == 0) return;
        int words = n / 32, bits = n % 32;
        int top = used_ + words + 1;
        if (top > kLimbs) top = kLimbs;
        for (int i = top - 1; i >= 0; --i) {
            std::uint64_t v = 0;
            int src = i - words;
            if (src >= 0 && src < used_) v = static_cast<std::uint64_t>(limb_[src]) << bits;
            if (bits && src - 1 >= 0 && src - 1 < used_) v |= limb_[src - 1] >> (32 - bits);
            limb_[i] = static_cast<std::uint32_t>(v);
        }
        used_ = top;
        trim();
    }

    void shift_right(int n) {
        if (n <= 0 || used_ == 0) return;
        int words = n / 32, bits = n % 32;
        for (int i = 0; i < used_; ++i) {
            int src = i + words;
            std::uint64_t v = 0;
            if (src < used_) v = limb_[src] >> bits;
            if (bits && src + 1 < used_) v |= static_cast<std::uint64_t>(limb_[src + 1]) << (32 - bits);
            limb_[i] = static_cast<std::uint32_t>(v);
        }
        for (int i = used_ - words; i < used_; ++i)
            if (i >= 0) limb_[i] = 0;
        trim();
    }

    int bit_length() const {
        if (used_ == 0) return 0;
        return 32 * (used_ - 1) + 32 - std::countl_zero(limb_[used_ - 1]);
    }

    // The top 64 bits (bit 63 set) of a non-zero value, truncated.
    std::uint64_t top64() const {
        BigUnsigned t = *this;
        int len = bit_length();
        if (len > 64) t.shift_right(len - 64);
        else t.shift_left(64 - len);
        return t.low64();
    }

    std::uint64_t low64() const {
        return (static_cast<std::uint64_t>(used_ > 1 ? limb_[1] : 0) << 32) | (used_ > 0 ? limb_[0] : 0);
    }

private:
    void trim() {
        while (used_ > 0 && limb_[used_ - 1] == 0) --used_;
    }

    std::uint32_t limb_[kLimbs] = {};
    int used_ = 0;
};

}  // namespace zam::detail
