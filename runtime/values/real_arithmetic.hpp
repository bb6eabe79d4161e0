#pragma once
// Real arithmetic of compiled programs, done in software.
//
// A real is an IEEE 754 double (8 bytes, least significant byte first; all
// zero is 0) and always lives in a `double` variable of the program; every
// operation on it is a call here, never the host's + or *, so results are
// the same bits on every machine:
//
//   Unpacked form: sign, power-of-two exponent, 64-bit mantissa with the
//   leading 1 in bit 63 and the 52 fraction bits below it.
//   Addition: the operand with the smaller exponent is shifted right
//   (truncating) to the larger one's; 64 or more apart, the smaller is
//   dropped and the larger returned.  Equal signs add the mantissas (a carry
//   shifts right and raises the exponent); different signs subtract the
//   smaller magnitude from the larger and take its sign.
//   Multiplication: the high 64 bits of the 128-bit mantissa product,
//   exponents added, signs exclusive-or'ed.
//   Rounding (all three): 800h is added to the mantissa (a carry out of the
//   top shifts right and raises the exponent), the lowest 12 bits are
//   cleared, then the mantissa is normalised and packed.  A normalised result
//   thus has 52 significant bits and its last IEEE fraction bit is 0.
//
// The results may be any of the operand variables (real_add(x, x, one)).
//
// Beyond the range the arithmetic is made for (binary exponents -64..+64):
// results are packed with the full IEEE exponent range; beyond it they
// become +-infinity (too large) or 0 (too small).  A zero result is always
// +0 (all bytes zero).  Non-finite operands (infinity, NaN) give the host's
// IEEE result.
#include <cstdint>

namespace zam {

// result = a + b.  A zero operand returns the other one unchanged.
void real_add(double& result, const double& a, const double& b);
// result = a - b: addition with the sign of b inverted.
void real_sub(double& result, const double& a, const double& b);
// result = a * b.  A zero operand gives 0.
void real_mul(double& result, const double& a, const double& b);

// The relational operators on reals: <0, 0, >0.  A non-negative value is
// greater than a negative one; otherwise the magnitudes are compared on the
// exponent and the top 38 fraction bits, so values that differ only in the
// lowest 14 fraction bits are equal.  Of two negative values the larger
// magnitude is less.  -0 counts as 0.
int real_compare(const double& a, const double& b);

// The low 32 bits of a x b.
std::int32_t long_mul(std::int32_t a, std::int32_t b);

// The long as a real (exact).
void long_to_real(double& result, std::int32_t value);

// Pack/unpack helpers shared with the text conversions: the real of sign,
// exponent and 64-bit mantissa after the rounding rule above (mantissa 0
// gives 0).  The value is mantissa / 2^63 * 2^exponent.
double real_pack_rounded(bool negative, int exponent, std::uint64_t mantissa);

}  // namespace zam
