#pragma once
// A test of an emulated ORNIK 2.x register behind its line; the test's
// parameter is the register's model.

#include <gtest/gtest.h>

#include <string>

#include "tests/driver/protocols/ornik2_line.h"

namespace quillon::test {

class Ornik2LineFixture : public ::testing::TestWithParam<int>, protected Ornik2Line {
 protected:
  Ornik2LineFixture(int com, const std::string& name) : Ornik2Line(com, name, GetParam()) {}
  void SetUp() override { Start(); }
};

}  // namespace quillon::test
