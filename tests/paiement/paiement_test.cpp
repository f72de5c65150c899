/*
 * Checks the payment mode labels: four standard modes with fixed texts and four reserved ones that
 * a Libelles can rename. Label turns a mode into the text shown, Mode turns a shown text back into
 * its mode, and Validate refuses a set of labels that would be too long, ambiguous or hold markup
 * characters. Label and Mode work on trimmed labels without needing Validate first, so the tests
 * also feed them sets that Validate would refuse.
 */
#include "core/paiement/paiement.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace paiement {
namespace {

// The position of the argument decides the mode: r1 renames "Réservé 1" and r4 "Réservé 4", while
// an empty text leaves that mode its own name.
Libelles WithLabels(std::string r1, std::string r2, std::string r3, std::string r4) {
    return Libelles{{std::move(r1), std::move(r2), std::move(r3), std::move(r4)}};
}

TEST(Paiement, ModesInTableOrder) {
    const std::array<std::string, 8> want = {"Espèces",   "Chèque",    "Carte Bancaire", "Autre",
                                             "Réservé 1", "Réservé 2", "Réservé 3",      "Réservé 4"};
    EXPECT_EQ(AllModes(), want);
}

// Trimming happens on reading, so the stored "  Bons\t" is shown as "Bons". The no-break space of
// the fourth label counts as a blank too, although it is not ASCII.
TEST(Paiement, LabelTrimsCustomLabelsAndKeepsStandardModes) {
    const Libelles l = WithLabels("", "  Bons\t", "", "\u00a0");
    EXPECT_EQ(l.Label(kReserve2), "Bons");
    EXPECT_EQ(l.Label(kReserve1), "Réservé 1");
    EXPECT_EQ(l.Label(kReserve4), "Réservé 4");  // a label of blanks only is no label
    EXPECT_EQ(l.Label("Bons"), "Bons");          // not a mode: given back

    // Labels keeps the order of AllModes and replaces a text in place: here just the sixth
    // differs.
    const std::array<std::string, 8> want = {"Espèces",   "Chèque", "Carte Bancaire", "Autre",
                                             "Réservé 1", "Bons",   "Réservé 3",      "Réservé 4"};
    EXPECT_EQ(l.Labels(), want);

    // The standard modes can never be relabelled.
    const Libelles odd = WithLabels("Espèces", "", "", "");
    EXPECT_EQ(odd.Label(kEspeces), "Espèces");
    // Label does not look for duplicates, so two modes can show the same text here; refusing that
    // is left to Validate.
    EXPECT_EQ(odd.Label(kReserve1), "Espèces");
}

// The stored label is trimmed before the comparison but the text looked up is not: " Bons " in the
// set is found as "Bons", and looking up " Bons " fails.
TEST(Paiement, ModeOfLabel) {
    const Libelles l = WithLabels("", " Bons ", "Chèque", "");
    struct Case {
        const char* label;
        const char* want;  // nullptr: refused
    } cases[] = {
        {"Bons", "Réservé 2"},
        {"Réservé 2", "Réservé 2"},  // a mode's own text stays accepted under a custom label
        {"Chèque", "Chèque"},        // the earlier mode wins over a reserved mode labelled alike
        {"Réservé 3", "Réservé 3"},
        {"Espèces", "Espèces"},
        {"bons", nullptr},    // case counts
        {" Bons ", nullptr},  // surrounding blanks count
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto m = l.Mode(c.label);
        if (c.want == nullptr) {
            ASSERT_FALSE(m) << c.label;
            EXPECT_TRUE(m.error().Is(ErrInvalidPaiement)) << c.label;
            // The refused text is put in front unchanged, so the empty label gives a message that
            // starts with " : ".
            EXPECT_EQ(m.error().message(), std::string(c.label) + " : mode de paiement invalide");
        } else {
            ASSERT_TRUE(m) << c.label;
            EXPECT_EQ(*m, c.want) << c.label;
        }
    }
}

// Neither accents, case nor blanks are forgiven, so "Especes", "espèces" and "Autre " are refused.
// Custom labels play no part in this conversion.
TEST(Paiement, StringToModeIsExact) {
    for (const auto& m : AllModes()) {
        const auto got = StringToMode(m);
        ASSERT_TRUE(got) << m;
        EXPECT_EQ(*got, m);
    }
    const auto bad = StringToMode("Especes");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().Is(ErrInvalidPaiement));
    EXPECT_EQ(bad.error().message(), "Especes : mode de paiement invalide");
    EXPECT_FALSE(StringToMode("espèces"));
    EXPECT_FALSE(StringToMode("Autre "));
}

// Length is counted in characters after trimming. Duplicates are compared without regard to case,
// accented letters included, and against standard modes and the reserved modes' own texts:
// "réservé 2" as first label clashes with the unnamed second mode, "CHÈQUE" with "Chèque".
TEST(Paiement, Validate) {
    struct Case {
        Libelles labels;
        const support::Error* want;  // nullptr: valid
        const char* message;         // expected text when refused
    } cases[] = {
        {WithLabels("", "", "", ""), nullptr, ""},
        {WithLabels("Bons d'épicerie", "", "", ""), nullptr, ""},  // 15 characters, 16 bytes
        {WithLabels("  Bons d'épicerie  ", "", "", ""), nullptr, ""},
        {WithLabels("Réservé 1", "", "", ""), nullptr, ""},  // its own text
        {WithLabels("", "", "", "Bons"), nullptr, ""},
        {WithLabels("Bons d'épiceries", "", "", ""), &ErrLibelleTropLong,
         "\"Bons d'épiceries\" : un libellé de mode de paiement ne doit pas dépasser 15 caractères"},
        {WithLabels("réservé 2", "", "", ""), &ErrLibelleDoublon,
         "\"réservé 2\" : deux modes de paiement ne peuvent pas avoir le même libellé"},
        {WithLabels("Bons", "BONS", "", ""), &ErrLibelleDoublon,
         "\"Bons\" : deux modes de paiement ne peuvent pas avoir le même libellé"},
        {WithLabels("", "", "CHÈQUE", ""), &ErrLibelleDoublon,
         "\"CHÈQUE\" : deux modes de paiement ne peuvent pas avoir le même libellé"},
        {WithLabels("", "a<b", "", ""), &ErrLibelleCaractere,
         "\"a<b\" : un libellé de mode de paiement ne peut pas contenir les caractères < > & \""},
        {WithLabels("", "", "x&y", ""), &ErrLibelleCaractere, nullptr},
        {WithLabels("", "", "", "x>y"), &ErrLibelleCaractere, nullptr},
        {WithLabels("dit \"oui\"", "", "", ""), &ErrLibelleCaractere,
         "\"dit \\\"oui\\\"\" : un libellé de mode de paiement ne peut pas contenir les caractères < > & \""},
        // Length is checked before characters, labels in order 1 to 4.
        {WithLabels("<<<<<<<<<<<<<<<<", "", "", ""), &ErrLibelleTropLong, nullptr},
        {WithLabels("Bons", "x&y", "Bons d'épiceries", ""), &ErrLibelleCaractere, nullptr},
    };
    for (const auto& c : cases) {
        const support::Error err = c.labels.Validate();
        // The cases carry no name, so the four labels joined by bars tell which one failed.
        const std::string name =
            c.labels.values[0] + "|" + c.labels.values[1] + "|" + c.labels.values[2] + "|" + c.labels.values[3];
        if (c.want == nullptr) {
            EXPECT_FALSE(err) << name << ": " << err.message();
            continue;
        }
        ASSERT_TRUE(err) << name;
        EXPECT_TRUE(err.Is(*c.want)) << name << ": " << err.message();
        // A null message means that the kind of error is the point of the case, such as which of
        // two faults is found first.
        if (c.message != nullptr) {
            EXPECT_EQ(err.message(), c.message) << name;
        }
    }
}

}  // namespace
}  // namespace paiement
