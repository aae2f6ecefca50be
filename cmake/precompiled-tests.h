// Precompiled once per build for the test programs, which compile without optimisation and so cannot share the
// libraries' header: the window set and GoogleTest. Not QtTest: its headers change with the Qt modules a program
// links (QT_NETWORK_LIB and the like), which differ between test programs.
#pragma once
#include "precompiled-gui.h"
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
