// A test binary registered with several environment variables gets every one
// of them, not only the first. The variables come from the registration, so the
// binary run by hand, without any of them, has nothing to check.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(RegisteredEnvironmentTest, EveryVariableArrives) {
    if (std::getenv("CAISSE_ENV_FIRST") == nullptr) {
        GTEST_SKIP() << "run outside ctest: the registered variables are not there";
    }
    for (const auto& [name, value] : {std::pair{"CAISSE_ENV_FIRST", "un"}, std::pair{"CAISSE_ENV_SECOND", "deux"},
                                      std::pair{"CAISSE_ENV_THIRD", "trois=3"}}) {
        const char* got = std::getenv(name);
        EXPECT_EQ(std::string(got != nullptr ? got : "(unset)"), value) << name;
    }
}

}  // namespace
