/*
 * Checks errors as values: an empty Error means success, identity rather than text decides
 * equality, and wrapping keeps the causes findable. Errorf builds wrapped errors with %w, Join
 * combines several, and Is searches through both. Result carries either a value or such an error.
 */
#include "support/error.h"

#include <gtest/gtest.h>

#include "support/gofmt.h"

namespace support {
namespace {

const Error kNotFound = Error::New("produit introuvable");
const Error kOther = Error::New("produit introuvable");  // same text, other identity

TEST(Error, SuccessIsEmptyAndFalse) {
    Error ok;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.message(), "");
    EXPECT_TRUE(ok.Is(Error{}));
    EXPECT_FALSE(ok.Is(kNotFound));
}

TEST(Error, IdentityNotText) {
    EXPECT_TRUE(kNotFound.Is(kNotFound));
    // A copy keeps the identity of its source, so errors can be passed by value and still be
    // recognised.
    Error copy = kNotFound;
    EXPECT_TRUE(copy.Is(kNotFound));
    EXPECT_FALSE(kOther.Is(kNotFound));
}

TEST(Error, WrappingKeepsEveryCauseTestable) {
    const Error inner = Error::New("disk full");
    Error e = Errorf("%s : %w", "123", kNotFound);
    EXPECT_EQ(e.message(), "123 : produit introuvable");
    EXPECT_TRUE(Is(e, kNotFound));

    // Two %w in one format give the error two causes, and the search must also go down into e to
    // find kNotFound.
    Error two = Errorf("%w: %w", inner, e);
    EXPECT_EQ(two.message(), "disk full: 123 : produit introuvable");
    EXPECT_TRUE(Is(two, inner));
    EXPECT_TRUE(Is(two, kNotFound));
    EXPECT_FALSE(Is(two, kOther));

    Error trailing = Errorf("%v : %w 100", 150, kNotFound);
    EXPECT_EQ(trailing.message(), "150 : produit introuvable 100");
}

TEST(Error, FormatsFromTheSaleCore) {
    const Error mode = Error::New("mode de paiement invalide");
    EXPECT_EQ(Errorf("%q : %w", "Bo\"ns", mode).message(), "\"Bo\\\"ns\" : mode de paiement invalide");
    EXPECT_EQ(Errorf("%d : %w", int64_t{42}, kNotFound).message(), "42 : produit introuvable");
    EXPECT_EQ(Errorf("%v : %w", kNotFound, mode).message(), "produit introuvable : mode de paiement invalide");
    // %v of an error does not wrap it; only %w does.
    EXPECT_FALSE(Is(Errorf("%v : %w", kNotFound, mode), kNotFound));
    EXPECT_TRUE(Is(Errorf("%v : %w", kNotFound, mode), mode));
}

TEST(Error, JoinOneLineEachAndSkipsSuccess) {
    const Error a = Error::New("a");
    const Error b = Errorf("b: %w", kNotFound);
    // The empty error in the middle must leave no blank line. If all parts are successes, the join
    // is itself a success.
    Error j = Join({a, Error{}, b});
    EXPECT_EQ(j.message(), "a\nb: produit introuvable");
    EXPECT_TRUE(Is(j, a));
    EXPECT_TRUE(Is(j, kNotFound));
    EXPECT_FALSE(Join({Error{}, Error{}}));
    // Through a wrap of a join.
    EXPECT_TRUE(Is(Errorf("x: %w", j), kNotFound));
}

TEST(Error, ResultCarriesValueOrError) {
    auto half = [](int v) -> Result<int> {
        if (v % 2 != 0) {
            // Fail marks the error branch of a Result; an odd value such as 3 takes it, while 4
            // returns 2.
            return Fail(Errorf("%d : %w", v, kNotFound));
        }
        return v / 2;
    };
    ASSERT_TRUE(half(4).has_value());
    EXPECT_EQ(*half(4), 2);
    ASSERT_FALSE(half(3).has_value());
    EXPECT_TRUE(Is(half(3).error(), kNotFound));
}

}  // namespace
}  // namespace support
