#pragma once
// How the whole system reads numbers from text, in one place so that every settings value and key reads alike.
#include <QString>

#include <cstdint>
#include <optional>

namespace vb {
// The leading number of a text: "12abc" → 12, "ab" → 0, " -1.5e2x" → -150, "&H1F" → 31, "&O17" → 15.
// Blanks before the number and between its digits are skipped. &H with at most four hex digits is a
// 16-bit value (&HFFFF → -1), with at most eight a 32-bit value.
double Val(const QString &text);

// True when the whole text (blanks around it allowed) is one number: "01", "3", " -2.5 ", "1e3", "&H1F".
// "", "ab", "12abc" and "." are not numbers.
bool IsNumeric(const QString &text);

// Rounds half to even (12.5 → 12, 13.5 → 14); empty when outside the 32-bit range or not finite.
std::optional<int32_t> CLng(double value);
// The text's number rounded half to even; empty when the text is not a number or does not fit in 32 bits.
// Callers turn the empty answer into their own default.
std::optional<int32_t> CLng(const QString &text);
// A computed size or position rounded half to even; 0 when it is not finite or does not fit in 32 bits.
int32_t roundHalfEven(double value);
} // namespace vb
