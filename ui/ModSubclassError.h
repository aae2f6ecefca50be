#pragma once
// The error routine of the subclassing and timer components: a failure is numbered and recorded, never
// thrown, so these components fail as quietly as every other procedure.
#include <QString>

#include <cstdint>

namespace ModSubclassError {
// Codes of the components and their texts.
constexpr int32_t cannotSubclass = 13081;    // "不能 subclass 窗口"
constexpr int32_t alreadyAttached = 13082;   // "信息已被其他类处理"
constexpr int32_t notAWindow = 13083;        // "窗口不合法"
constexpr int32_t foreignWindow = 13084;     // "不能修改外部窗口"
constexpr int32_t tooManyTimers = 13651;     // "每个类不能超过10个时钟"
constexpr int32_t cannotCreateTimer = 13652; // "不能创建系统时钟"
constexpr int32_t objectErrorBase = static_cast<int32_t>(0x80040000u);

// Records the error: a code above 1000 becomes objectErrorBase + code with its text and the source
// "<executable>.WindowProc"; a smaller code keeps its number.
void raise(int32_t code);
// The last error recorded: its number (0 = none yet), source and text.
int32_t lastNumber();
QString lastSource();
QString lastDescription();
// Forgets the last error (tests).
void clear();
} // namespace ModSubclassError
