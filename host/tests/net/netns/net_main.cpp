// The network suite runs in a network and mount namespace of its own: only
// `lo` exists, carrying loopback plus documentation addresses that stand in
// for public servers, and /etc/hosts is this suite's own. Nothing a test does
// can leave the machine, and a forgotten override fails with "Network is
// unreachable" instead.
#include "net_support.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string g_setup_failure;

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Bind-mounts `text` over `target`; the source file is unlinked at once (the
// mount keeps it alive for the life of the namespace).
bool mount_over(const char* target, const std::string& text) {
    char dir[] = "/tmp/velora-net-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    const std::string file = std::string(dir) + "/file";
    { std::ofstream(file) << text; }
    const bool ok = ::mount(file.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(file.c_str());
    ::rmdir(dir);
    return ok;
}

void enter_namespace() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        const int err = errno;
        g_setup_failure = std::string("unshare: ") + std::strerror(err) + (err == EPERM ? " (the network suite needs root)" : "");
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_setup_failure = std::string("mount --make-rprivate /: ") + std::strerror(errno);
        return;
    }
    std::vector<std::vector<std::string>> commands = {{"ip", "link", "set", "lo", "up"}};
    for (const char* a : {"203.0.113.10/32", "203.0.113.20/32", "198.51.100.20/32"})
        commands.push_back({"ip", "addr", "add", a, "dev", "lo"});
    commands.push_back({"ip", "-6", "addr", "add", "2001:db8::10/128", "dev", "lo", "nodad"});
    for (const auto& c : commands) {
        if (!run(c)) {
            g_setup_failure = "failed: ip " + c[1] + " " + c[2] + " " + c[3];
            return;
        }
    }
    if (!mount_over("/etc/hosts", velora::test::k_hosts_file)) {
        g_setup_failure = std::string("bind mount over /etc/hosts: ") + std::strerror(errno);
        return;
    }
    // The log and every scratch file stay inside the namespace.
    if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) {
        g_setup_failure = std::string("tmpfs on /tmp: ") + std::strerror(errno);
        return;
    }
    ::setenv("TMPDIR", "/tmp", 1);
    // Whatever the machine's environment says, no test goes through a proxy
    // it did not set itself.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                          "NO_PROXY", "VELORA_DOH_CA_FILE"})
        ::unsetenv(v);
}

// A suite that cannot make its namespace fails: skipping would report the
// guard, pinning and proxy tests as passed without running them, and
// running them outside the namespace could reach the machine's networks.
class Namespace : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(g_setup_failure.empty()) << "the network suite could not set up its network namespace: "
                                             << g_setup_failure;
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no namespace.
    if (!GTEST_FLAG_GET(list_tests)) {
        enter_namespace();
        testing::AddGlobalTestEnvironment(new Namespace);
    }
    return RUN_ALL_TESTS();
}
