// Shows what a receipt printer received, as text a person can read:
//   receipt-text [-profile NAME] FILE...
// Each file is one raw job (the demo's receipt queue writes one per job).
// ESC/POS commands appear as tags such as <ESC @> or <GS V 66 0>; the text is
// decoded from the character set of the printer profile that the job's ESC t
// names, or of the profile given.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "printing/printconf/printconf.h"
#include "receipt_text.h"
#include "support/files.h"

int main(int argc, char** argv) {
    std::string encoding;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "-profile" || a == "--profile") && i + 1 < argc) {
            const std::string name = argv[++i];
            bool known = false;
            for (const auto& p : printconf::Profiles()) {
                if (p.Name == name) {
                    encoding = p.Encoding;
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "unknown profile %s; profiles:\n", name.c_str());
                for (const auto& p : printconf::Profiles()) {
                    std::fprintf(stderr, "  %s\n", p.Name.c_str());
                }
                return 2;
            }
        } else if (a.starts_with('-')) {
            std::fprintf(stderr, "usage: receipt-text [-profile NAME] FILE...\n");
            return 2;
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: receipt-text [-profile NAME] FILE...\n");
        return 2;
    }
    int rc = 0;
    for (const auto& f : files) {
        auto job = support::files::ReadFile(f);
        if (!job) {
            std::fprintf(stderr, "%s\n", job.error().message().c_str());
            rc = 1;
            continue;
        }
        if (files.size() > 1) {
            std::printf("=== %s\n", f.c_str());
        }
        const std::string text = receipttext::Render(*job, encoding);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (!text.ends_with('\n')) {
            std::fputc('\n', stdout);
        }
    }
    return rc;
}
