// What nearly every test file reads, compiled once per test program: GoogleTest on top of the
// engine's precompiled set (cmake/pch/engine.h).
#pragma once

#include <gtest/gtest.h>

#include "../../cmake/pch/engine.h"
