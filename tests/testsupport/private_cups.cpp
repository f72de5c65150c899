/*
 * Runs two helpers for printing tests: a TCP sink that collects what printers would receive, and a
 * cupsd process whose queues send to such sinks. The PrivateCups constructor picks a port, writes
 * the whole configuration below one folder, points the CUPS client at the server and calls Start,
 * which waits until the last queue can be looked up. The sink works on its own thread and shares
 * its finished data and stop flag with callers under one mutex.
 */
#include "testsupport/private_cups.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "support/files.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// The port is given in host byte order; 0 lets the kernel choose one at bind.
sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

int BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

int FreePort() {
    support::Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr = Loopback(0);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return BoundPort(fd.get());
}

// A completed connect is the whole test; no byte is sent.
bool Accepts(int port) {
    support::Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr = Loopback(port);
    return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// The thread starts last, when the socket listens and port_ is set. Starting it in the body also
// means that the mutex, the condition variable and the stop flag, declared after thread_, already
// exist when Serve uses them.
ByteSink::ByteSink() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    const int on = 1;
    ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = Loopback(0);
    ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_.get(), 8);
    port_ = BoundPort(listener_.get());
    thread_ = std::thread([this] { Serve(); });
}

// The lock must be released before the join, because Serve takes the same mutex to read stop_ and
// would otherwise never get to return.
ByteSink::~ByteSink() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    thread_.join();
}

// Connections are served one at a time: a second client waits in the listen backlog until the
// first one ends. Data reaches done_ only when its connection ends, so the entries stand in the
// order in which the connections were accepted.
void ByteSink::Serve() {
    while (true) {
        {
            std::lock_guard lock(mu_);
            if (stop_) {
                return;
            }
        }
        pollfd pfd{listener_.get(), POLLIN, 0};
        // The 50 ms limit brings the loop back to the stop_ check even when nobody connects.
        if (::poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        support::Fd conn(::accept(listener_.get(), nullptr, nullptr));
        if (!conn.valid()) {
            continue;
        }
        std::string data;
        char buf[4096];
        while (true) {
            pollfd cp{conn.get(), POLLIN, 0};
            // A quiet connection is not taken for a finished one; the time-out only gives a chance
            // to stop. On a stop, the data read so far from this connection is dropped.
            if (::poll(&cp, 1, 50) == 0) {
                std::lock_guard lock(mu_);
                if (stop_) {
                    return;
                }
                continue;
            }
            const ssize_t n = ::read(conn.get(), buf, sizeof buf);
            // 0 means that the peer closed its side. A read error ends the connection too, and the
            // bytes read before it are kept.
            if (n <= 0) {
                break;
            }
            data.append(buf, static_cast<size_t>(n));
        }
        // The entry is added under the mutex, so WaitFor cannot miss it between testing its
        // condition and going to sleep. A connection that sent nothing adds an empty string and
        // counts as well.
        std::lock_guard lock(mu_);
        done_.push_back(std::move(data));
        cv_.notify_all();
    }
}

std::vector<std::string> ByteSink::WaitFor(size_t count, std::chrono::milliseconds deadline) {
    std::unique_lock lock(mu_);
    // The count covers all connections since the sink was made, not those since the last call.
    // With three finished, a call for 2 returns at once with all three; at the deadline the result
    // may hold fewer than count.
    cv_.wait_for(lock, deadline, [&] { return done_.size() >= count; });
    return done_;
}

std::vector<std::string> ByteSink::Received() {
    std::lock_guard lock(mu_);
    return done_;
}

namespace {

// With abort-job, a job that cannot be delivered is dropped and the queue goes on, instead of
// stopping and holding up later jobs.
std::string QueueConf(const std::string& name, const std::string& info, int port, bool accepting) {
    return "<Printer " + name + ">\nInfo " + info + "\nDeviceURI socket://127.0.0.1:" + std::to_string(port) +
           "\nState Idle\nAccepting " + (accepting ? "Yes" : "No") +
           "\nShared No\nJobSheets none none\nErrorPolicy abort-job\nOpPolicy default\n</Printer>\n";
}

// A page printer's driver description: A4 only, 600 dots per inch, 12 points
// of margin on each side, and PDF handed to the device as it is.
constexpr const char* kPage600Ppd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "CAISSEA4.PPD"
*Manufacturer: "Caisse"
*Product: "(Test page printer)"
*ModelName: "Test page printer 600 dpi"
*ShortNickName: "Test page printer 600 dpi"
*NickName: "Test page printer 600 dpi"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 12 583 830"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 600dpi
*Resolution 600dpi/600 DPI: "<</HWResolution[600 600]>>setpagedevice"
*CloseUI: *Resolution
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

}  // namespace

// With ports 9100 and 0 all four queues write to 9100; with 9100 and 9200 both page queues write
// to 9200. The refusing queue comes last, so it is the one Start looks up.
PrivateCups::PrivateCups(int sinkPort, int pageSinkPort)
    : PrivateCups(
          Options{{
                      {kQueue, sinkPort, "Receipt printer of the test", true, {}},
                      {kPageQueue, pageSinkPort != 0 ? pageSinkPort : sinkPort, "Page printer of the test", true, {}},
                      {kPageQueue600, pageSinkPort != 0 ? pageSinkPort : sinkPort, "Page printer of the test, 600 dpi",
                       true, kPage600Ppd},
                      {kRefusingQueue, sinkPort, "Printer of the test that takes no job", false, {}},
                  },
                  {}}) {}

// A server that fails to come up does not throw here: the result of Start is not used, and the
// caller reads startError() instead.
PrivateCups::PrivateCups(const Options& options) : port_(FreePort()) {
    // tmp_ is filled only when no folder was given, so a caller's folder is still there after the
    // server has gone.
    if (options.folder.empty()) {
        tmp_.emplace();
        root_ = tmp_->path();
    } else {
        root_ = options.folder;
    }
    if (!options.queues.empty()) {
        lastQueue_ = options.queues.back().name;
    }
    const fs::path& root = root_;
    for (const char* sub : {"conf", "conf/ppd", "spool", "cache", "state", "log", "tmp"}) {
        fs::create_directories(root / sub);
    }
    // mkdtemp makes a folder that only its owner can enter; this opens it for reading to processes
    // that run under another user.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path conf = root / "conf";
    // What the server writes goes below root; ServerBin and DataDir alone point at the installed
    // CUPS, for its programs and data.
    WriteText(conf / "cups-files.conf",
              "ServerRoot " + conf.string() + "\n" + "RequestRoot " + (root / "spool").string() + "\n" + "CacheDir " +
                  (root / "cache").string() + "\n" + "StateDir " + (root / "state").string() + "\n" + "TempDir " +
                  (root / "tmp").string() + "\n" + "ErrorLog " + (root / "log/error_log").string() + "\n" +
                  "AccessLog " + (root / "log/access_log").string() + "\n" + "PageLog " +
                  (root / "log/page_log").string() + "\n" + "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
    // The policy asks for no login, so cupsreject and cupsaccept can change a queue without a
    // password prompt.
    WriteText(conf / "cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(port_) +
                  "\n"
                  "LogLevel debug\n"
                  "Browsing No\n"
                  "BrowseLocalProtocols none\n"
                  "DefaultShared No\n"
                  "WebInterface No\n"
                  "DefaultAuthType None\n"
                  "PreserveJobFiles No\n"
                  "PreserveJobHistory No\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    std::string printers;
    for (const Queue& q : options.queues) {
        printers += QueueConf(q.name, q.info, q.sinkPort, q.accepting);
        // cupsd looks for a queue's driver under its server root as ppd/<queue name>.ppd; a queue
        // without that file is raw.
        if (!q.ppd.empty()) {
            WriteText(conf / "ppd" / (q.name + ".ppd"), q.ppd);
        }
    }
    WriteText(conf / "printers.conf", printers);

    ::setenv("CUPS_SERVER", server().c_str(), 1);
    ::setenv("CUPS_SERVERROOT", conf.c_str(), 1);
    // The library may have settled on a server before the variable was set, so it is told directly
    // too. This call holds for the calling thread; other threads and child programs go by
    // CUPS_SERVER.
    cupsSetServer(server().c_str());
    Start();
}

// It relies only on port_, root_ and the files the constructor wrote, which is why it can also
// bring the server back after Stop or Kill.
std::string PrivateCups::Start() {
    const fs::path conf = root_ / "conf";
    startError_.clear();
    // An earlier server still running is killed and waited for here, so that it no longer holds
    // the port when the new one binds it.
    cupsd_.reset();
    try {
        // The -f option keeps cupsd in the foreground, so the pid of the Process is the server
        // itself; the signals and Running() depend on that.
        cupsd_ = std::make_unique<testsupport::Process>(
            "/usr/sbin/cupsd", std::vector<std::string>{"-f", "-c", (conf / "cupsd.conf").string(), "-s",
                                                        (conf / "cups-files.conf").string()});
    } catch (const std::exception& e) {
        startError_ = std::string("cupsd did not start: ") + e.what();
        return startError_;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked on each round, so a server that exits, for instance over its configuration, is
        // reported at once with its log and not after 20 seconds.
        if (!cupsd_->Running()) {
            startError_ = "cupsd ended: " + ErrorLog();
            return startError_;
        }
        // An open port alone does not show that the queues are there, so the last one is looked up
        // as well. Trying the port first spares the library a request that nobody would answer.
        if (Accepts(port_)) {
            cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, lastQueue_.c_str(), nullptr);
            if (dest != nullptr) {
                cupsFreeDests(1, dest);
                return {};
            }
        }
        ::poll(nullptr, 0, 20);
    }
    // The server is left running in this case; Stop, Kill or the next Start ends it.
    startError_ = "cupsd did not list its queues in time: " + ErrorLog();
    return startError_;
}

PrivateCups::~PrivateCups() {
    Stop();
}

// Does nothing without a running server, so the destructor can call it after an explicit Stop or
// Kill.
void PrivateCups::Stop() {
    if (cupsd_ && cupsd_->Running()) {
        ::kill(cupsd_->pid(), SIGCONT);  // a paused server cannot end
        ::kill(cupsd_->pid(), SIGTERM);
        cupsd_->Wait(std::chrono::seconds(10));
    }
    cupsd_.reset();  // kills it by its id if it still runs
}

// SIGKILL ends a paused server too, so no SIGCONT is needed first.
void PrivateCups::Kill() {
    if (cupsd_ && cupsd_->Running()) {
        ::kill(cupsd_->pid(), SIGKILL);
        cupsd_->Wait(std::chrono::seconds(10));
    }
    cupsd_.reset();
}

void PrivateCups::Command(const char* program, const std::string& queue) {
    // The server is named with -h, and the call waits up to 20 seconds for the tool to end. One
    // still running after that is killed when p goes out of scope.
    testsupport::Process p(program, {"-h", server(), queue});
    p.Wait(std::chrono::seconds(20));
}

void PrivateCups::Reject(const std::string& queue) {
    Command("/usr/sbin/cupsreject", queue);
}

void PrivateCups::Accept(const std::string& queue) {
    Command("/usr/sbin/cupsaccept", queue);
}

// A stopped process still counts as running, and the kernel goes on completing connections to its
// listening socket; only the answers stay out.
void PrivateCups::Pause() {
    if (cupsd_) {
        ::kill(cupsd_->pid(), SIGSTOP);
    }
}

void PrivateCups::Resume() {
    if (cupsd_) {
        ::kill(cupsd_->pid(), SIGCONT);
    }
}

std::string PrivateCups::ErrorLog() const {
    auto text = support::files::ReadFile(root_ / "log/error_log");
    return text ? *text : std::string("(no error log)");
}

}  // namespace testsupport
