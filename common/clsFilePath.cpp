#include "common/clsFilePath.h"

clsFilePath::clsFilePath() = default;
clsFilePath::~clsFilePath() = default;
