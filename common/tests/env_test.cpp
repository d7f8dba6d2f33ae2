#include "common/env.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

TEST(Env, ValuesAsUtf8AndEmptyCountsAsUnset) {
  {
    testkit::ScopedEnv set("VEXO_ENV_TEST", std::string("C:\\Users\\张三\\AppData\\Local"));
    EXPECT_EQ(common::env_utf8("VEXO_ENV_TEST"), "C:\\Users\\张三\\AppData\\Local");
  }
  EXPECT_FALSE(common::env_utf8("VEXO_ENV_TEST"));
  testkit::ScopedEnv empty("VEXO_ENV_TEST", std::string());
  EXPECT_FALSE(common::env_utf8("VEXO_ENV_TEST"));
}
