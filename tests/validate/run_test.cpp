#include <gtest/gtest.h>

#include <thread>

#include "core/validate/messages/messages.h"
#include "core/validate/validate.h"

namespace {

using validate::Field;

// The one record the till validates: an e-mail address.
struct EmailRecord {
    std::string Email;
    std::vector<Field> ValidateFields() const { return {{"Email", "Email", Email}}; }
};

struct Address {
    std::string Street;
    std::string Zip;
    std::vector<Field> ValidateFields() const { return {{"Street", "NotEmpty", Street}, {"Zip", "Length:5", Zip}}; }
};

struct Person {
    std::string Name;
    std::string Nick;
    Address Home;
    int32_t Age = 0;
    std::string Untagged;
    std::vector<Field> ValidateFields() const {
        return {{"Name", "NotEmpty,Alpha", Name},
                {"Nick", "", Nick},
                validate::EmbeddedField("Home", Home),
                {"Age", "GreaterThan:18", Age},
                {"Untagged", "", Untagged}};
    }
};

// A record of one field with a tag given by the test.
struct One {
    std::string tag;
    validate::Value value;
    std::vector<Field> ValidateFields() const { return {{"F", tag, value}}; }
};

TEST(RunTest, PassingRecordGivesNoError) {
    EXPECT_FALSE(validate::Run(EmailRecord{"ana@example.org"}));
    EXPECT_FALSE(validate::Run(Person{"Ana", "", {"Main St", "75001"}, 30, "x"}));
}

TEST(RunTest, OneFailingFieldGivesAValidationError) {
    const auto err = validate::Run(EmailRecord{"not an address"});
    ASSERT_TRUE(err);
    ASSERT_NE(err.validation(), nullptr);
    EXPECT_EQ(err.message(), "'Email' is not a valid email address. ");
    EXPECT_EQ(err.validation()->Stringify(), err.message());
    EXPECT_EQ(err.validation()->Fields, (std::set<std::string>{"Email"}));
    EXPECT_TRUE(err.error().Is(validate::ErrValidation));
}

TEST(RunTest, FailuresOfEveryFieldAndEmbeddedRecordAreGathered) {
    const auto err = validate::Run(Person{"Ana1", "", {"", "750"}, 12, ""});
    ASSERT_TRUE(err);
    ASSERT_NE(err.validation(), nullptr);
    EXPECT_EQ(err.validation()->Failures,
              (std::vector<std::string>{"'Name' contains non-alphabetic characters", "'Street' is empty",
                                        "'Zip' must be 5 characters long", "'Age' must be greater than 18.000000"}));
    EXPECT_EQ(err.validation()->Fields, (std::set<std::string>{"Name", "Street", "Zip", "Age"}));
    EXPECT_EQ(err.message(),
              "'Name' contains non-alphabetic characters. 'Street' is empty. 'Zip' must be 5 characters long. "
              "'Age' must be greater than 18.000000. ");
    // A field reports its first failure only.
    const auto first = validate::Run(Person{"", "", {"s", "75001"}, 20, ""});
    ASSERT_TRUE(first);
    EXPECT_EQ(first.message(), "'Name' is empty. ");
}

TEST(RunTest, FieldNamesLimitTheCheck) {
    const Person p{"Ana1", "", {"", "750"}, 12, ""};
    auto err = validate::Run(p, {"Age", "Zip"});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.validation()->Fields, (std::set<std::string>{"Zip", "Age"}));
    EXPECT_FALSE(validate::Run(p, {"Nick", "Untagged"}));
    // A reference to a record is followed once.
    EXPECT_EQ(validate::Run(&p, {"Age"}).message(), "'Age' must be greater than 18.000000. ");
    EXPECT_TRUE(validate::Run(static_cast<const Person*>(nullptr)));
}

TEST(RunTest, UnknownRuleStopsTheRunAndDropsEarlierFailures) {
    struct Rec {
        std::string A, B;
        std::vector<Field> ValidateFields() const { return {{"A", "NotEmpty", A}, {"B", "NotEmpty,Nope", B}}; }
    };
    // B is empty: "is empty" ends B's check before the unknown name is reached.
    auto err = validate::Run(Rec{"", ""});
    ASSERT_NE(err.validation(), nullptr);
    EXPECT_EQ(err.message(), "'A' is empty. 'B' is empty. ");
    // B passes NotEmpty: the unknown name is reached and returned alone.
    err = validate::Run(Rec{"", "x"});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.validation(), nullptr);
    EXPECT_TRUE(err.error().Is(validate::ErrNoValidationMethod));
    EXPECT_EQ(err.message(), "No validation method for 'Nope' has been registered");

    // The same from inside an embedded record.
    struct Outer {
        Rec inner;
        std::vector<Field> ValidateFields() const { return {validate::EmbeddedField("Inner", inner)}; }
    };
    err = validate::Run(Outer{{"", "x"}});
    EXPECT_TRUE(err.error().Is(validate::ErrNoValidationMethod));
}

TEST(RunTest, TagGrammar) {
    struct Case {
        const char* tag;
        validate::Value value;
        const char* want;  // the run's text; empty when it passes
    };
    const Case cases[] = {
        {" NotEmpty,  Alpha", std::string("abc"), ""},
        {"NotEmpty,,Alpha,", std::string("abc"), ""},
        {",", std::string(""), ""},
        // A blank after a name makes another name.
        {"NotEmpty ,Alpha", std::string("abc"), "No validation method for 'NotEmpty ' has been registered"},
        // A colon first makes the whole rule a name.
        {":5", std::string("abc"), "No validation method for ':5' has been registered"},
        // The argument runs from the first colon to the next comma.
        {"Regexp:/^a:b$/", std::string("a:b"), ""},
        // The Regexp part may hold commas and is checked first.
        {"NotEmpty,Regexp:/^a{1,3}$/", std::string("aaaa"), "'F' doesn't match regular expression. "},
        {"Regexp:/^a{1,3}$/,MaxLength:2", std::string("aaa"),
         "'F' is too long; it must be at most 2 characters long. "},
        {"Regexp:/^[0-9]+$/ , NotEmpty", std::string("12"), ""},
        // An argument that is not a number: the reader's own error, as a failure.
        {"Length:x", std::string("ab"), "strconv.Atoi: parsing \"x\": invalid syntax. "},
        {"GreaterThan:abc", 3.0, "strconv.ParseFloat: parsing \"abc\": invalid syntax. "},
        {"Length", std::string("ab"), "no argument found in the validation struct (eg 'Length:5'). "},
        // The kind is checked before the argument.
        {"Length", int32_t{3}, "'F' is not a string. "},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.tag);
        const auto err = validate::Run(One{tc.tag, tc.value});
        EXPECT_EQ(err.message(), tc.want);
    }
}

TEST(RunTest, MergeAddsFailuresAndFields) {
    validate::ValidationError a{{"'A' is empty"}, {"A"}};
    const validate::ValidationError b{{"'B' is 0", "'A' is empty"}, {"B", "A"}};
    a.Merge(b);
    EXPECT_EQ(a.Failures, (std::vector<std::string>{"'A' is empty", "'B' is 0", "'A' is empty"}));
    EXPECT_EQ(a.Fields, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(a.Error(), "'A' is empty. 'B' is 0. 'A' is empty. ");
}

TEST(RunTest, RunsMayTakePlaceOnSeveralTasksAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const bool good = (i + t) % 2 == 0;
                const auto err = validate::Run(EmailRecord{good ? "a@b.fr" : "a@b"});
                if (static_cast<bool>(err) == good) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MessagesTest, EnglishPassedThrough) {
    EXPECT_EQ(validate::messages::kLanguage, "en");
    EXPECT_EQ(validate::messages::Translate("is not a valid email address"), "is not a valid email address");
}

}  // namespace
