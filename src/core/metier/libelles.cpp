/*
 * Translates between payment modes and the labels of the current point of sale. The labels are
 * fetched again on each call, so a change of point of sale takes effect at the next one.
 */
#include "core/metier/libelles.h"

#include "core/metier/session.h"

namespace metier {

paiement::Libelles Libelles() {
    if (const Session* s = ExistingSession()) {
        if (const auto pdv = s->GetCurrentPdv()) {
            return pdv->Libelles();
        }
    }
    return {};
}

std::string LibelleDe(const std::string& text) {
    const paiement::Libelles libelles = Libelles();
    const auto mode = libelles.Mode(text);
    if (!mode) {
        return text;
    }
    return libelles.Label(*mode);
}

std::string IdentifiantDe(const std::string& label) {
    const auto mode = Libelles().Mode(label);
    if (!mode) {
        return label;
    }
    return *mode;
}

}  // namespace metier
