#pragma once
// The seams of the practice windows and below (seamreset.h).
#include "browser/quiz/Form试题库答题.h"
#include "seams_display.h"

namespace testsupport {
inline void resetQuizSeams()
{
    resetDisplaySeams();
    Form试题库答题::resetCounts();
}
} // namespace testsupport
