// A test binary registered with several environment variables gets every one
// of them, not only the first.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RegisteredEnvironmentTest, EveryVariableArrives) {
    for (const auto& [name, value] : {std::pair{"CAISSE_ENV_FIRST", "un"}, std::pair{"CAISSE_ENV_SECOND", "deux"},
                                      std::pair{"CAISSE_ENV_THIRD", "trois=3"}}) {
        const char* got = std::getenv(name);
        EXPECT_EQ(std::string(got != nullptr ? got : "(unset)"), value) << name;
    }
}

}  // namespace
