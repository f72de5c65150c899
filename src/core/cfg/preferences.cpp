#include "core/cfg/preferences.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/cfg/config.h"
#include "core/cfg/internal.h"
#include "core/paiement/paiement.h"
#include "platform/protect/protect.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace cfg {

namespace {

// The stored password. A value of another kind fails without being quoted in the
// message (digits typed without quotes would otherwise be shown).
void decodePassword(support::json::Decoder& d, std::string& out) {
    if (d.error()) {
        return;
    }
    const support::json::Json* v = support::json::FindKey(d.object(), "proxy_pass");
    if (v != nullptr && !v->is_string() && !v->is_null()) {
        d.Fail(support::Errorf("json: cannot unmarshal %s into field proxy_pass of type string", v->type_name()));
        return;
    }
    d.Field("proxy_pass", out);
}

}  // namespace

void Preferences::DecodeJson(support::json::Decoder& d) {
    d.Field("proxy_addr", ProxyAddr).Field("proxy_port", ProxyPort).Field("proxy_user", ProxyUser);
    decodePassword(d, ProxyPass);
    d.Field("full_screen", FullScreen)
        .Field("font_size", FontSize)
        .Field("font_color", FontColor)
        .Field("theme", Theme)
        .Field("printer", Printer)
        .Field("print_ticket", PrintTicket)
        .Field("send_email", SendEmail)
        .Field("fill_mode_paiement", ForceModePaiement)
        .Field("pre_fill_encaiss", PreFillEncaiss)
        .Field("print_budget_date", PrintBudgetDate)
        .Field("ticket_format", TicketFormat)
        .Field("confirm_print", ConfirmPrint)
        .Field("nb_print", NbPrints)
        .Field("chars_per_line", CharsPerLine)
        .Field("volume", Volume)
        .Field("mode", Mode)
        .Field("default_paiement", DefaultPaiement)
        .Field("req_timeout", ReqTimeout)
        .Field("remise_pourcent", RemisePourcent)
        .Field("printer_profile", PrinterProfile);
}

Preferences GetDefaultPreferences() {
    Preferences p;
    p.FontSize = 14;
    p.FontColor = "Défaut";
    p.Theme = "Clair";
    p.PrintBudgetDate = 2;
    p.TicketFormat = "A4";
    p.ConfirmPrint = true;
    p.NbPrints = 1;
    p.CharsPerLine = 44;
    p.Volume = 0.5;
    p.DefaultPaiement = "Espèces";
    p.ReqTimeout = 5;
    p.PrinterProfile = "Epson TM-T20 compatible";
    return p;
}

support::Error CheckReqTimeout(int seconds) {
    if (seconds >= kMinReqTimeout && seconds <= kMaxReqTimeout) {
        return {};
    }
    return support::Errorf("%s : choisissez une valeur entre %d et %d", kReqTimeoutLabel, kMinReqTimeout,
                           kMaxReqTimeout);
}

namespace {

// The values the settings offer, by the name they show under. A stored value
// outside its range cannot come from the settings and takes its default.
struct Range {
    const char* label;
    bool (*inRange)(const Preferences&);
    void (*restore)(Preferences&, const Preferences& defaults);
};

const Range kRanges[] = {
    {"Taille de la police", [](const Preferences& p) { return p.FontSize >= 10 && p.FontSize <= 20; },
     [](Preferences& p, const Preferences& d) { p.FontSize = d.FontSize; }},
    {"Volume des notifications", [](const Preferences& p) { return p.Volume >= 0 && p.Volume <= 1; },
     [](Preferences& p, const Preferences& d) { p.Volume = d.Volume; }},
    {"Mode de paiement par défaut",
     [](const Preferences& p) {
         const auto& modes = paiement::AllModes();
         return std::find(modes.begin(), modes.end(), p.DefaultPaiement) != modes.end();
     },
     [](Preferences& p, const Preferences& d) { p.DefaultPaiement = d.DefaultPaiement; }},
    {"Nombre d'impressions", [](const Preferences& p) { return p.NbPrints >= 1 && p.NbPrints <= 9; },
     [](Preferences& p, const Preferences& d) { p.NbPrints = d.NbPrints; }},
    {"Imprimer budget et date", [](const Preferences& p) { return p.PrintBudgetDate >= 0 && p.PrintBudgetDate <= 2; },
     [](Preferences& p, const Preferences& d) { p.PrintBudgetDate = d.PrintBudgetDate; }},
    {"Caractères par ligne", [](const Preferences& p) { return p.CharsPerLine >= 28 && p.CharsPerLine <= 68; },
     [](Preferences& p, const Preferences& d) { p.CharsPerLine = d.CharsPerLine; }},
    {kReqTimeoutLabel, [](const Preferences& p) { return !CheckReqTimeout(p.ReqTimeout); },
     [](Preferences& p, const Preferences& d) { p.ReqTimeout = d.ReqTimeout; }},
    // The printing knows these two formats only: another one would print nothing.
    {"Format Ticket de caisse",
     [](const Preferences& p) { return p.TicketFormat == "A4" || p.TicketFormat == "Ticket"; },
     [](Preferences& p, const Preferences& d) { p.TicketFormat = d.TicketFormat; }},
};

// Gives each value outside its range its default; the names of those values.
std::vector<std::string> bound(Preferences& p) {
    const Preferences defaults = GetDefaultPreferences();
    std::vector<std::string> restored;
    for (const Range& r : kRanges) {
        if (!r.inRange(p)) {
            r.restore(p, defaults);
            restored.emplace_back(r.label);
        }
    }
    return restored;
}

std::string prefsPath() {
    return internal::Join(GetDataPath(), "preferences.json");
}

// The protection keeps its key in the configuration folder.
std::filesystem::path keyFolder() {
    const std::filesystem::path path = GetDefaultConfigPath();
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

support::Error checkFinite(double v) {
    if (!std::isfinite(v)) {
        return support::Errorf("json: unsupported value: %v", v);
    }
    return {};
}

// The parser's message ends with the text it was reading when it stopped,
// which in a damaged file may be a password typed by hand: that part is left
// out, so the error can be logged.
support::Error withoutDocumentText(const support::Error& err) {
    const std::string& msg = err.message();
    const size_t cut = msg.find("; last read: ");
    if (cut == std::string::npos) {
        return err;
    }
    return support::Error::New(msg.substr(0, cut));
}

support::Result<std::string> encode(const Preferences& p, const std::string& storedPass) {
    if (auto err = checkFinite(p.FontSize)) {
        return support::Fail(err);
    }
    if (auto err = checkFinite(p.Volume)) {
        return support::Fail(err);
    }
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["proxy_addr"] = p.ProxyAddr;
    j["proxy_port"] = p.ProxyPort;
    j["proxy_user"] = p.ProxyUser;
    j["proxy_pass"] = storedPass;
    j["full_screen"] = p.FullScreen;
    j["font_size"] = internal::Number(p.FontSize);
    j["font_color"] = p.FontColor;
    j["theme"] = p.Theme;
    j["printer"] = p.Printer;
    j["print_ticket"] = p.PrintTicket;
    j["send_email"] = p.SendEmail;
    j["fill_mode_paiement"] = p.ForceModePaiement;
    j["pre_fill_encaiss"] = p.PreFillEncaiss;
    j["print_budget_date"] = p.PrintBudgetDate;
    j["ticket_format"] = p.TicketFormat;
    j["confirm_print"] = p.ConfirmPrint;
    j["nb_print"] = p.NbPrints;
    j["chars_per_line"] = p.CharsPerLine;
    j["volume"] = internal::Number(p.Volume);
    j["mode"] = p.Mode;
    j["default_paiement"] = p.DefaultPaiement;
    j["req_timeout"] = p.ReqTimeout;
    j["remise_pourcent"] = p.RemisePourcent;
    j["printer_profile"] = p.PrinterProfile;
    return support::json::Dump(j, 4);
}

// Reads the file over the defaults and bounds its values. The stored password
// is turned back into the password only when asked (the single-value getters
// never need it).
support::Result<Preferences> load(bool revealPassword, std::vector<std::string>* restored = nullptr) {
    const std::string path = prefsPath();
    support::Result<std::string> text;
    {
        std::lock_guard lk(internal::PrefsMutex());
        text = support::files::ReadFile(path);
    }
    if (!text) {
        return support::Fail(support::Errorf("erreur lecture fichier préférences: %w", text.error()));
    }
    Preferences p = GetDefaultPreferences();
    if (auto err = support::json::DecodeInto(*text, p)) {
        return support::Fail(support::Errorf("erreur parsing JSON: %w", withoutDocumentText(err)));
    }
    auto outOfRange = bound(p);
    if (restored != nullptr) {
        *restored = std::move(outOfRange);
    }
    if (revealPassword && platform::IsProtected(p.ProxyPass)) {
        auto plain = platform::NewUserProtection(keyFolder())->Unprotect(p.ProxyPass);
        if (plain) {
            p.ProxyPass = std::move(*plain);
        } else {
            // The password was protected by another user or on another
            // computer: it has to be typed again.
            support::log::Printf("mot de passe du proxy illisible, à saisir de nouveau : %v", plain.error());
            p.ProxyPass.clear();
        }
    }
    return p;
}

void logLoadFailure(const support::Error& err) {
    support::log::Printf("erreur de chargement des préférences:  %s", err.message());
}

// What tells one state of a file from another without reading it: a file
// replaced (a new inode), rewritten (size, times) or gone.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The preferences as the single-value getters last read them, with the state
// of the two files they came from (the configuration file names the data
// folder). The screens ask for them at every change of the basket: they are
// decoded again only when either file changed or this process wrote one.
struct KeptPreferences {
    uint64_t generation = 0;
    std::string configPath;
    FileStamp config;
    std::string prefsPath;
    FileStamp prefs;
    Preferences values;
};

std::mutex keptLock;
std::optional<KeptPreferences> kept;

support::Result<Preferences> loadKept() {
    const uint64_t generation = internal::FilesGeneration();
    const std::string configPath = GetDefaultConfigPath();
    const FileStamp config = stampOf(configPath);
    {
        std::lock_guard lk(keptLock);
        if (kept && kept->generation == generation && kept->configPath == configPath && kept->config == config &&
            kept->prefs == stampOf(kept->prefsPath)) {
            return kept->values;
        }
    }
    // The states are taken before the reads: a change during them is seen at
    // the next call.
    const std::string path = prefsPath();
    const FileStamp prefs = stampOf(path);
    auto p = load(false);
    std::lock_guard lk(keptLock);
    if (!p) {
        kept.reset();
        return p;
    }
    kept = KeptPreferences{generation, configPath, config, path, prefs, *p};
    return p;
}

}  // namespace

support::Result<Preferences> LoadPreferences(std::vector<std::string>* restored) {
    return load(/*revealPassword=*/true, restored);
}

support::Error SavePreferences(const Preferences& newPrefs) {
    // Whatever happens below, the getters read the file again.
    struct Changed {
        ~Changed() { internal::FilesChanged(); }
    } changed;
    const std::string path = prefsPath();
    std::string storedPass;
    if (!newPrefs.ProxyPass.empty()) {
        const std::filesystem::path folder = keyFolder();
        if (auto err = internal::MkdirAll(folder)) {
            return support::Errorf("%w : %w", ErrProtectPassword, err);
        }
        auto protectedPass = platform::NewUserProtection(folder)->Protect(newPrefs.ProxyPass);
        if (!protectedPass) {
            return support::Errorf("%w : %w", ErrProtectPassword, protectedPass.error());
        }
        storedPass = std::move(*protectedPass);
    }

    std::lock_guard lk(internal::PrefsMutex());
    if (auto old = support::files::ReadFile(path)) {
        Preferences stored;
        if (support::json::DecodeInto(*old, stored)) {
            support::log::Stdout("Erreur parsing JSON, utilisation de préférences vierges.");
        }
    }
    auto text = encode(newPrefs, storedPass);
    if (!text) {
        return support::Errorf("erreur de conversion JSON: %w", text.error());
    }
    const std::filesystem::path dir =
        std::filesystem::path(path).has_parent_path() ? std::filesystem::path(path).parent_path() : ".";
    if (auto err = internal::MkdirAll(dir)) {
        return support::Errorf("erreur création dossier: %w", err);
    }
    if (auto err = support::files::WriteFileAtomic(path, *text, internal::kPrivateFileMode)) {
        return support::Errorf("erreur enregistrement des préférences: %w", err);
    }
    return {};
}

double GetVolume() {
    auto p = loadKept();
    if (!p) {
        logLoadFailure(p.error());
        return 0;
    }
    return p->Volume;
}

float GetFontSize() {
    auto p = loadKept();
    if (!p) {
        logLoadFailure(p.error());
        return 0;
    }
    return p->FontSize;
}

int GetTimeout() {
    auto p = loadKept();
    if (!p) {
        logLoadFailure(p.error());
        return 0;
    }
    return p->ReqTimeout;
}

bool IsRemisePourcent() {
    auto p = loadKept();
    if (!p) {
        logLoadFailure(p.error());
        return false;
    }
    return p->RemisePourcent;
}

}  // namespace cfg
