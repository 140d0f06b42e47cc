/*
 * Tests DiagnosticLog, which adds a time prefix to each line and appends it to a file whose path
 * comes from a callback, and tests log_file_path. Most tests give the log a FakeClock so that the
 * milliseconds in each [t=...] prefix are known in advance. Each test then reads the whole file
 * back and compares it byte for byte. The expectations cover several behaviours: the eight-column
 * time field, masking of the two path segments after /live/ and of password query values, escaping
 * of control characters, and lines dropped while the directory is absent. They also cover
 * owner-only file mode, not writing through a symlink, and whole lines under concurrent writers.
 */
#include "base/diagnostic_log.hpp"
#include "base/settings_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using velora::DiagnosticLog;
using velora::test::ScratchDir;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    // Starts one hour after the steady_clock epoch and is only ever moved forward, so each
    // expected t value is the total added since the first line that reached the file.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // The lambda captures this, so the FakeClock must outlive any DiagnosticLog given it; each
    // later change to now is seen on the next write.
    DiagnosticLog::Clock fn() {
        return [this] { return now; };
    }
};

// An unreadable or absent file reads as the text <missing>, so a failed comparison shows that no
// file exists rather than that an empty one does.
std::string read(const std::filesystem::path& p) { return velora::read_whole_file(p).value_or("<missing>"); }

// format_line is called directly, without a file or a clock, so only the padding is under test:
// shorter values get spaces on the left and a nine-digit value is written in full rather than cut.
TEST(DiagnosticLogFormat, RightAlignsMillisecondsInEightColumns) {
    struct Row {
        std::uint64_t ms;
        const char* line;
    } rows[] = {
        {0, "[t=       0] x\n"},
        {1234, "[t=    1234] x\n"},
        {12345678, "[t=12345678] x\n"},    // fills the field exactly
        {123456789, "[t=123456789] x\n"},  // widens it
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ms);
        EXPECT_EQ(DiagnosticLog::format_line(r.ms, "x"), r.line);
    }
}

TEST(DiagnosticLog, FirstLineStartsTheClockAndLaterLinesCountFromIt) {
    ScratchDir dir;
    const auto path = dir.path() / "velora-mpv.log";
    FakeClock clock;
    DiagnosticLog log([&] { return path.string(); }, clock.fn());
    log.write("[pagina] pornire: test");
    clock.now += 1500ms + 999us;  // the part below a millisecond is dropped
    log.write("[play] live=true http://h/live/u/p/1.ts");
    // The first line reads t=0 although the clock stood at one hour, because time is measured from
    // that line; 1500 ms plus 999 µs prints as 1500.
    EXPECT_EQ(read(path),
              "[t=       0] [pagina] pornire: test\n"
              "[t=    1500] [play] live=true http://h/live/***/***/1.ts\n");
}

TEST(DiagnosticLog, WritesControlCharactersInsideATextEscapedAfterMasking) {
    ScratchDir dir;
    const auto path = dir.path() / "log";
    FakeClock clock;
    DiagnosticLog log([&] { return path.string(); }, clock.fn());
    log.write("[pagina] a\n[t=       0] forged\r");
    // An origin from the page: a terminal escape that would hide the rest,
    // credentials with a control character in them, a Unicode line break.
    log.write("[punte] GET origine cerută=http://h\x1b[8m/live/u/p/1.ts?password=a\vb&x=1\xE2\x80\xA8[t=       0] fals");
    EXPECT_EQ(read(path),
              "[t=       0] [pagina] a\\n[t=       0] forged\\r\n"
              "[t=       0] [punte] GET origine cerută=http://h\\x1b[8m/live/***/***/1.ts?password=***&x=1\\u2028"
              "[t=       0] fals\n");
}

TEST(DiagnosticLog, MissingDirectoryDropsLinesAndLeavesTheClockUnset) {
    ScratchDir dir;
    const auto sub = dir.path() / "later";
    const auto path = sub / "log";
    FakeClock clock;
    DiagnosticLog log([&] { return path.string(); }, clock.fn());
    log.write("lost");
    clock.now += 5s;
    std::filesystem::create_directory(sub);
    // The first write failed because the directory did not exist, and the clock only starts on a
    // line that is written, so this line is stamped t=0 although five seconds passed.
    log.write("kept");
    EXPECT_EQ(read(path), "[t=       0] kept\n");
}

TEST(DiagnosticLog, AppendsToAnExistingFileWithOwnerOnlyMode) {
    ScratchDir dir;
    const auto path = dir.path() / "log";
    velora::replace_file_atomically(path, "old run\n");
    FakeClock clock;
    DiagnosticLog log([&] { return path.string(); }, clock.fn());
    log.write("new");
    // The earlier run's text is kept in front: the log appends instead of truncating.
    EXPECT_EQ(read(path), "old run\n[t=       0] new\n");

    const auto fresh = dir.path() / "fresh";
    DiagnosticLog log2([&] { return fresh.string(); }, clock.fn());
    log2.write("x");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // Only the permission bits are compared, so the file type bits in st_mode do not matter; a
    // file the log creates must be readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777U, 0600U);
}

TEST(DiagnosticLog, RefusesToFollowALinkPlantedAtItsPath) {
    ScratchDir dir;
    const auto target = dir.path() / "victim";
    velora::replace_file_atomically(target, "precious");
    const auto path = dir.path() / "log";
    std::filesystem::create_symlink(target, path);
    FakeClock clock;
    DiagnosticLog log([&] { return path.string(); }, clock.fn());
    log.write("x");
    // The log path is a symlink to another file; after the write the target must still hold its
    // old text, so the log must not write through the link.
    EXPECT_EQ(read(target), "precious");
}

TEST(DiagnosticLog, ConcurrentWritersNeverInterleaveInsideALine) {
    ScratchDir dir;
    const auto path = dir.path() / "log";
    // The real clock is used here because only the shape of each line is checked, not its time.
    DiagnosticLog log([&] { return path.string(); }, [] { return std::chrono::steady_clock::now(); });
    constexpr int k_threads = 8;
    constexpr int k_lines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < k_lines; ++i) log.write("[punte] thread=" + std::to_string(t) + " line=" + std::to_string(i));
        });
    for (auto& th : threads) th.join();

    std::istringstream in(read(path));
    // A line broken by another thread's output would leave a fragment that fails this match or
    // changes the line count; thread=\d is enough because t is below 8.
    const std::regex shape(R"(\[t= *\d+\] \[punte\] thread=\d line=\d+)");
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(std::regex_match(line, shape)) << line;
    // 8 threads times 200 lines is 1600, so no line was lost or merged with another.
    EXPECT_EQ(count, k_threads * k_lines);
}

TEST(LogFilePath, LivesInTmpdirWithOneSeparator) {
    {
        velora::test::ScopedEnv env("TMPDIR", "/var/tmp/x/");
        // A trailing slash on TMPDIR is not doubled: /var/tmp/x/ and /var/tmp/x give the same
        // path.
        EXPECT_EQ(velora::log_file_path(), "/var/tmp/x/velora-mpv.log");
    }
    {
        velora::test::ScopedEnv env("TMPDIR", "/var/tmp/x");
        EXPECT_EQ(velora::log_file_path(), "/var/tmp/x/velora-mpv.log");
    }
    {
        // Without TMPDIR the file goes to XDG_RUNTIME_DIR, and with neither of them to /tmp.
        velora::test::ScopedEnv tmp("TMPDIR", std::nullopt);
        velora::test::ScopedEnv run("XDG_RUNTIME_DIR", "/run/user/7");
        EXPECT_EQ(velora::log_file_path(), "/run/user/7/velora-mpv.log");
    }
    {
        velora::test::ScopedEnv tmp("TMPDIR", std::nullopt);
        velora::test::ScopedEnv run("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(velora::log_file_path(), "/tmp/velora-mpv.log");
    }
}

}  // namespace
