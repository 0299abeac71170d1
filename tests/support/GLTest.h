// The fixture of the tests that drive GL code in this process: the process's OpenGL 4.1 context
// current and no GL error pending when a test starts, and none left behind when it ends.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/GLTestContext.h"

namespace testsupport {

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(EnsureGLContext(&error)) << "no OpenGL 4.1 context: " << error;
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

}  // namespace testsupport
