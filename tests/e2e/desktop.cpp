#include "desktop.h"

#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kWindowManager = "/usr/bin/openbox";

// Checks the condition every few milliseconds until it holds or the deadline passes.
bool Until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The server's input extension and its one request used here: a key or a
// button pressed or released, or the pointer moved, as if by the devices.
xcb_extension_t xtest{"XTEST", 0};
constexpr uint8_t kFakeInput = 2;
constexpr uint8_t kKeyPress = 2;
constexpr uint8_t kKeyRelease = 3;
constexpr uint8_t kButtonPress = 4;
constexpr uint8_t kButtonRelease = 5;
constexpr uint8_t kMotion = 6;

struct FakeInputRequest {
    uint8_t major = 0;  // the header: filled by xcb
    uint8_t minor = 0;
    uint16_t length = 0;
    uint8_t type = 0;
    uint8_t detail = 0;
    uint8_t pad0[2] = {};
    uint32_t time = 0;  // now
    uint32_t root = 0;
    uint8_t pad1[8] = {};
    int16_t rootX = 0;
    int16_t rootY = 0;
    uint8_t pad2[7] = {};
    uint8_t device = 0;
};
static_assert(sizeof(FakeInputRequest) == 36);

// The key symbols of the keys Key accepts.
uint32_t KeySymbol(const std::string& key) {
    static const std::map<std::string, uint32_t> named = {{"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09}};
    if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9'))) {
        return static_cast<uint8_t>(key[0]);
    }
    if (auto it = named.find(key); it != named.end()) {
        return it->second;
    }
    if (key.size() >= 2 && key[0] == 'F') {
        const int n = std::atoi(key.c_str() + 1);
        if (n >= 1 && n <= 12) {
            return 0xffbe + static_cast<uint32_t>(n - 1);
        }
    }
    return 0;
}

}  // namespace

struct Desktop::Input {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_visualid_t visual = 0;
    std::map<uint32_t, xcb_keycode_t> keycodes;  // key symbol: its key, unshifted
    xcb_window_t probe = 0;                      // never mapped: the window manager answers about it

    // Whether the server carried out a checked request.
    bool Succeeded(xcb_void_cookie_t cookie) const {
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        const bool done = error == nullptr;
        std::free(error);
        return done;
    }

    xcb_atom_t Atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    xcb_window_t NewWindow(int x, int y, int w, int h) const {
        const xcb_window_t window = xcb_generate_id(connection);
        const uint32_t white = 0xffffff;
        const xcb_void_cookie_t made =
            xcb_create_window_checked(connection, XCB_COPY_FROM_PARENT, window, root, static_cast<int16_t>(x),
                                      static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0,
                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, XCB_CW_BACK_PIXEL, &white);
        return Succeeded(made) ? window : 0;
    }

    // A message to the window manager about the window, sent to the root
    // window as window managers expect such requests.
    bool ToWindowManager(xcb_atom_t type, xcb_window_t window, std::array<uint32_t, 3> data) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(data.begin(), data.end(), event.data.data32);
        const xcb_void_cookie_t sent = xcb_send_event_checked(
            connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        return type != XCB_ATOM_NONE && Succeeded(sent);
    }

    ~Input() {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    bool Send(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
        FakeInputRequest request;
        request.type = type;
        request.detail = detail;
        request.root = type == kMotion ? root : 0;
        request.rootX = static_cast<int16_t>(x);
        request.rootY = static_cast<int16_t>(y);
        static const xcb_protocol_request_t kind{1, &xtest, kFakeInput, 1};
        // xcb writes its own words before the parts it is given.
        std::array<iovec, 3> parts{};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        const xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, parts.data() + 2, &kind)};
        return Succeeded(cookie);
    }
};

Desktop::Input* Desktop::Connect() {
    if (input_ != nullptr) {
        return input_->connection != nullptr ? input_.get() : nullptr;
    }
    input_ = std::make_unique<Input>();
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display_.c_str(), &screen);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    input_->connection = c;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xtest);
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (ext == nullptr || ext->present == 0 || it.rem == 0) {
        return nullptr;
    }
    input_->root = it.data->root;
    input_->visual = it.data->root_visual;
    // The keyboard's map: the first key giving each symbol without a modifier.
    const uint8_t first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    if (map == nullptr) {
        return nullptr;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    for (int k = 0; perKey > 0 && k < count; ++k) {
        input_->keycodes.emplace(symbols[k * perKey], static_cast<xcb_keycode_t>(first + k));
    }
    std::free(map);
    return input_.get();
}

bool Desktop::Click(int x, int y) {
    Input* in = Connect();
    return in != nullptr && in->Send(kMotion, 0, x, y) && in->Send(kButtonPress, 1) && in->Send(kButtonRelease, 1);
}

bool Desktop::Key(const std::string& key) {
    Input* in = Connect();
    if (in == nullptr) {
        return false;
    }
    const auto code = in->keycodes.find(KeySymbol(key));
    return code != in->keycodes.end() && in->Send(kKeyPress, code->second) && in->Send(kKeyRelease, code->second);
}

bool Desktop::Type(const std::string& text) {
    for (char c : text) {
        if (!Key(std::string(1, c))) {
            return false;
        }
    }
    return true;
}

uint32_t Desktop::InputFocus() {
    Input* in = Connect();
    if (in == nullptr) {
        return 0;
    }
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(in->connection, xcb_get_input_focus(in->connection), nullptr);
    const uint32_t focus = reply != nullptr ? reply->focus : 0;
    std::free(reply);
    return focus;
}

uint32_t Desktop::OpenWindow() {
    Input* in = Connect();
    if (in == nullptr) {
        return 0;
    }
    const xcb_window_t window = in->NewWindow(kWidth - 200, kHeight - 150, 160, 100);
    if (window == 0) {
        return 0;
    }
    static constexpr std::string_view kTitle = "autre programme";
    xcb_change_property(in->connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(kTitle.size()), kTitle.data());
    xcb_map_window(in->connection, window);
    xcb_flush(in->connection);
    const bool shown = Until(
        [&] {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
                in->connection, xcb_get_window_attributes(in->connection, window), nullptr);
            const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            return viewable;
        },
        10s);
    return shown ? window : 0;
}

bool Desktop::Activate(uint32_t window) {
    Input* in = Connect();
    // Source 2: a pager or task bar, on the person's behalf; no time known.
    return in != nullptr && in->ToWindowManager(in->Atom("_NET_ACTIVE_WINDOW"), window, {2, XCB_CURRENT_TIME, 0});
}

bool Desktop::Settle() {
    Input* in = Connect();
    if (in == nullptr) {
        return false;
    }
    if (in->probe == 0) {
        in->probe = in->NewWindow(0, 0, 1, 1);
    }
    // The window manager answers a request for the frame it would give a window
    // by writing the frame's extents on it.
    const xcb_atom_t extents = in->Atom("_NET_FRAME_EXTENTS");
    if (in->probe == 0 || extents == XCB_ATOM_NONE) {
        return false;
    }
    xcb_delete_property(in->connection, in->probe, extents);
    if (!in->ToWindowManager(in->Atom("_NET_REQUEST_FRAME_EXTENTS"), in->probe, {0, 0, 0})) {
        return false;
    }
    return Until(
        [&] {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                in->connection, xcb_get_property(in->connection, 0, in->probe, extents, XCB_ATOM_CARDINAL, 0, 4),
                nullptr);
            const bool written = p != nullptr && p->value_len == 4;
            std::free(p);
            return written;
        },
        5s);
}

bool Desktop::Available() {
    return ::access(kServer, X_OK) == 0 && ::access(kWindowManager, X_OK) == 0;
}

Desktop::Desktop() {
    if (!Available()) {
        error_ = std::string(kServer) + " or " + kWindowManager + " is not installed";
        return;
    }
    if (StartServer()) {
        StartWindowManager();
    }
}

Desktop::~Desktop() {
    // Our connection, the window manager, then the server they draw on.
    input_.reset();
    wm_.reset();
    server_.reset();
}

bool Desktop::StartServer() {
    // The server picks a display number that no other server holds (its lock
    // files are taken atomically, so tests started together never share one)
    // and writes it on its standard output once it accepts clients.
    auto server = std::make_unique<testsupport::Process>(
        kServer, std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                          std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten",
                                          "tcp", "-noreset"});
    const auto number = server->ReadLine(30s);
    if (!number || number->empty() || !server->Running()) {
        error_ = "Xvfb did not give its display";
        return false;
    }
    server_ = std::move(server);
    display_ = ":" + *number;
    return true;
}

bool Desktop::StartWindowManager() {
    // Openbox runs its start-up command once it manages the screen.
    const fs::path ready = tmp_ / "wm-ready";
    testsupport::Process::Options opts;
    opts.env = {{"DISPLAY", display_},
                {"XDG_CONFIG_HOME", (tmp_ / "config").string()},
                {"XDG_CACHE_HOME", (tmp_ / "cache").string()}};
    wm_ = std::make_unique<testsupport::Process>(
        kWindowManager, std::vector<std::string>{"--sm-disable", "--startup", "touch " + ready.string()}, opts);
    if (!Until([&] { return Exists(ready) || !wm_->Running(); }, 20s) || !Exists(ready)) {
        error_ = "openbox did not start on " + display_;
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> Desktop::Env() const {
    // No session bus: without an address libdbus would start one by forking the
    // multi-threaded program, and the child can hang in the allocator.
    return {{"DISPLAY", display_},         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/caisse-test-bus"},
            {"QT_QPA_PLATFORM", "xcb"},    {"XDG_SESSION_TYPE", "x11"},
            {"CAISSE_DRIVER_STRICT", "1"}, {"CAISSE_DRIVER_REPORT", "1"}};
}

}  // namespace e2e
