// Precompiled once per build for the test programs, which compile without optimisation and so cannot share the
// libraries' header: the window set and GoogleTest. Not QtTest: its headers change with the Qt modules a program
// links (QT_NETWORK_LIB and the like), which differ between test programs.
#pragma once
#include "precompiled-gui.h"
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// Before any test code: GoogleTest fixes how it prints a type where a comparison first needs it, and in a unity
// build that may be in another test file of the same compilation, which would print QStrings as byte lists.
#include "tests/support/qtprint.h"
