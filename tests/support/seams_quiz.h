#pragma once
// The seams of the practice windows and below (seamreset.h).
#include "browser/quiz/Form试题库答题.h"
#include "browser/quiz/ModQuestionDoc.h"
#include "seams_display.h"

namespace testsupport {
inline void resetQuizSeams()
{
    resetDisplaySeams();
    Form试题库答题::resetCounts();
    ModQuestionDoc::setQuestionSizeLimit(0);
}
} // namespace testsupport
