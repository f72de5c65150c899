/*
 * Finishes a data move; the old path is forgotten last, so a removal that fails otherwise than
 * with ErrRemoveFolder can be tried again.
 */
#include "screens/natif/cleandata.h"

namespace natif {

support::Error cleanData(const cfg::Config& config) {
    if (config.OldDataPath.empty() || config.OldDataPath == config.DataPath) {
        return {};
    }
    if (auto err = cfg::RemoveDBAndPrefs(config.OldDataPath); err && !err.Is(cfg::ErrRemoveFolder)) {
        return err;
    }
    return cfg::WriteConfig(cfg::Config{config.CaisseNum, config.DataPath, ""});
}

}  // namespace natif
