#pragma once

#include <string>
#include <vector>

#include "support/error.h"
#include "support/json.h"

namespace cfg {

// The user's preferences, kept in "preferences.json" of the data folder. A
// value-initialised record is the all-zero record (texts empty, numbers 0,
// flags false); GetDefaultPreferences gives the defaults.
struct Preferences {
    std::string ProxyAddr;
    std::string ProxyPort;
    std::string ProxyUser;
    std::string ProxyPass;  // the password itself; protected for this user in the file
    bool FullScreen = false;
    float FontSize = 0;
    std::string FontColor;
    std::string Theme;
    std::string Printer;
    bool PrintTicket = false;
    bool SendEmail = false;
    bool ForceModePaiement = false;
    bool PreFillEncaiss = false;
    int PrintBudgetDate = 0;
    std::string TicketFormat;
    bool ConfirmPrint = false;
    int NbPrints = 0;
    int CharsPerLine = 0;
    double Volume = 0;
    std::string Mode;
    std::string DefaultPaiement;
    int ReqTimeout = 0;
    bool RemisePourcent = false;
    std::string PrinterProfile;

    void DecodeJson(support::json::Decoder& d);
    bool operator==(const Preferences&) const = default;
};

// The password could not be protected, so the preferences were not written.
inline const support::Error ErrProtectPassword = support::Error::New("erreur de protection du mot de passe du proxy");

Preferences GetDefaultPreferences();

// The request time-outs a preferences file may hold, in seconds.
inline constexpr int kMinReqTimeout = 1;
inline constexpr int kMaxReqTimeout = 600;
// The name the settings show the request time-out under.
inline constexpr const char* kReqTimeoutLabel = "Délai d’expiration de la requête (sec)";
// Nil when seconds is a time-out the preferences may hold; else the error
// naming the setting and the values it takes. The load bounds the stored value
// by the same rule.
support::Error CheckReqTimeout(int seconds);

// The preferences of the data folder, read over the defaults. A value outside
// what the settings offer for it takes its default; the names of those values,
// as the settings show them, go to restored when given. On failure the caller's
// record is the all-zero one (Preferences{}).
support::Result<Preferences> LoadPreferences(std::vector<std::string>* restored = nullptr);
// Writes every field of newPrefs to the preferences file of the data folder.
support::Error SavePreferences(const Preferences& newPrefs);

// Single values of the file as it is at each call: it is decoded again only
// when it or the configuration file changed since the last call (or this
// process wrote one of them); 0 or false (with a log line) while the file
// cannot be read.
double GetVolume();
float GetFontSize();
int GetTimeout();
bool IsRemisePourcent();

}  // namespace cfg
