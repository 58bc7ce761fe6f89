// The terminal side of the host layer in-process: screen text and dumps,
// key scripts at key waits, the clock, the speaker and standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "host/bios.h"
#include "host/cp866.h"
#include "host/dos.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "support/installer_run.h"

namespace {

using kit_test::read_file;
using kit_test::TempDir;
using kit_test::write_file;

// Writes the key script into dir, then builds options for a run with no screen, drive A on dir,
// dumps under dir/dumps and a fixed start clock; callers hand the result to host_configure.
HostOptions headless(const TempDir& dir, const std::string& keys) {
    write_file(dir / "keys.txt", keys);
    HostOptions o;
    o.screen = ScreenMode::none;
    o.drives = {{'A', dir.path.string()}};
    o.dump_dir = (dir / "dumps").string();
    o.keys_file = (dir / "keys.txt").string();
    o.clock = "1999-03-05 09:05:03";
    return o;
}

TEST(TermScreen, TextAndAttributesHaveTheDumpFormat) {
    host_reset_for_tests();
    const char* text = "Ввод ╔═╗"_cp;
    for (int i = 0; text[i]; ++i) video_memory[0][i] = {static_cast<std::uint8_t>(text[i]), 0x1F};
    // The last cell of the 80 by 25 screen.
    video_memory[24][79] = {0, 0xBE};   // a NUL cell shows as a blank
    video_memory[1][0] = {0x10, 0x07};  // low bytes are glyphs, not controls
    video_memory[1][1] = {0x1E, 0x07};
    std::string screen = host_screen_text();
    // The attribute dump holds two hex digits per cell and a newline per row, so each row is 80 *
    // 2 + 1 = 161 characters.
    std::string attrs = host_screen_attrs();
    EXPECT_EQ(kit_test::screen_line(screen, 0), "Ввод ╔═╗" + std::string(72, ' '));
    EXPECT_EQ(kit_test::screen_line(screen, 1), "►▲" + std::string(78, ' '));
    EXPECT_EQ(kit_test::screen_line(screen, 24), std::string(80, ' '));
    ASSERT_EQ(attrs.size(), 25u * 161u);
    // Twenty characters cover ten cells: the eight text cells carry 1F, and cells 8 and 9 keep the
    // reset attribute 07.
    EXPECT_EQ(attrs.substr(0, 20), "1F1F1F1F1F1F1F1F0707");
    std::string last_row;
    for (int i = 0; i < 79; ++i) last_row += "07";
    // Row 24 holds 79 cells of 07, then the BE cell, then the row's newline.
    EXPECT_EQ(attrs.substr(24 * 161), last_row + "BE\n");
    int lines = 0;
    for (char c : screen) lines += c == '\n';
    // Every row ends with a newline, the last one too.
    EXPECT_EQ(lines, 25);
}

TEST(TermScreen, StartStateAfterReset) {
    host_reset_for_tests();
    int row = -1, col = -1, start = -1, end = -1;
    bios_get_cursor(&row, &col);
    bios_get_cursor_shape(&start, &end);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(bios_blink());
    EXPECT_EQ(bios_video_mode(), 3);
    EXPECT_EQ(video_memory[12][40].ch, ' ');
    EXPECT_EQ(video_memory[12][40].attr, 0x07);
}

// Reads keys from a two-key script, changing the screen before each wait.
void read_keys_until_the_script_ends(const TempDir& dir) {
    // Runs inside EXPECT_EXIT, so each std::exit code marks the step that went wrong; the third
    // read finds the script used up, and the host must end the process before std::exit(23).
    host_reset_for_tests();
    std::string error;
    if (!host_configure(headless(dir, "Enter\n\"я\""), error)) std::exit(20);
    // Each wait dumps the screen first, so the digit written before it tells which dump is which.
    video_memory[0][0] = {'1', 0x4F};
    if (bios_read_key() != KEY_ENTER) std::exit(21);
    video_memory[0][0] = {'2', 0x4F};
    // The quoted character in the script must read as this key code.
    if (bios_read_key() != 0x2CEF) std::exit(22);
    video_memory[0][0] = {'3', 0x4F};
    bios_read_key();
    std::exit(23);
}

// Every key read dumps the screen first; when the script is used up the
// program ends with status 3 after a last numbered dump and the exit dump.
TEST(TermKeysDeathTest, ScriptRunsOutWithDumps) {
    TempDir dir;
    EXPECT_EXIT(read_keys_until_the_script_ends(dir),
        testing::ExitedWithCode(exit_keys_ran_out), "start: the key script ran out at a key wait");
    auto dumps = dir / "dumps";
    // Each numbered dump is 25 rows of 80 characters plus a newline, 2025 bytes; its attributes
    // start with 4F for the digit cell, then 07.
    for (int i = 1; i <= 3; ++i) {
        std::string name = "screen-000" + std::to_string(i);
        std::string text = read_file(dumps / (name + ".txt"));
        ASSERT_EQ(text.size(), 25u * 81u) << name;
        EXPECT_EQ(text[0], '0' + i) << name;
        EXPECT_EQ(read_file(dumps / (name + ".attr")).substr(0, 4), "4F07") << name;
    }
    // Three key reads made three dumps, and no more.
    EXPECT_FALSE(std::filesystem::exists(dumps / "screen-0004.txt"));
    EXPECT_EQ(read_file(dumps / "exit.txt")[0], '3');
}

TEST(TermKeys, SwapChangesTheMediumBetweenKeys) {
    TempDir dir;
    write_file(dir / "disk1" / "ONE.TXT", "1");
    write_file(dir / "disk2" / "TWO.TXT", "2");
    host_reset_for_tests();
    HostOptions o = headless(dir, "Enter Swap Swap Swap Esc");
    // Two media on the same letter: each Swap moves to the other one, so an odd number of swaps
    // ends on the second.
    o.drives = {{'A', (dir / "disk1").string()}, {'A', (dir / "disk2").string()}};
    std::string error;
    ASSERT_TRUE(host_configure(o, error)) << error;
    // Reports a waiting key without taking it, since the next read still gets Enter.
    EXPECT_TRUE(bios_key_wait(0));
    EXPECT_EQ(bios_read_key(), KEY_ENTER);
    EXPECT_GE(dos_filesize("A:\\ONE.TXT"), 0);
    EXPECT_EQ(bios_read_key(), KEY_ESC);   // three swaps: the second medium
    EXPECT_GE(dos_filesize("A:\\TWO.TXT"), 0);
    EXPECT_LT(dos_filesize("A:\\ONE.TXT"), 0);
    // Swap tokens are no key waits of their own.
    EXPECT_TRUE(std::filesystem::exists(dir / "dumps" / "screen-0002.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "dumps" / "screen-0003.txt"));
    // Resets again so the configured media do not reach later tests.
    host_reset_for_tests();
}

TEST(TermClock, FixedClockMovesOnlyWithSpeakerDelays) {
    host_reset_for_tests();
    DosDateTime t{};
    dos_gettime(&t);
    EXPECT_EQ(t.year, 1999);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.day_of_week, 5);   // a Friday
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 3);
    std::uint32_t ticks = bios_ticks();
    // Ticks are truncated: 32703 * 1193180 / 65536 is about 595406.6.
    EXPECT_EQ(ticks, 595406u);     // 32703 s since midnight at 1193180/65536 Hz
    // One second of delay: 18.2 ticks, counted as 18, and the clock's second goes from 3 to 4.
    speaker_delay(1000);
    EXPECT_EQ(bios_ticks() - ticks, 18u);
    dos_gettime(&t);
    EXPECT_EQ(t.second, 4);
}

TEST(TermClock, MidnightStartsANewDayAndTickCount) {
    TempDir dir;
    host_reset_for_tests();
    HostOptions o = headless(dir, "");
    o.clock = "1999-12-31 23:59:59";
    std::string error;
    ASSERT_TRUE(host_configure(o, error)) << error;
    // 23:59:59 is 86399 s, about 1573021 ticks.
    EXPECT_GT(bios_ticks(), 1573000u);   // a day has 1573040 ticks
    // 1.5 s later the clock stands half a second into the next day: 0.5 * 18.2 gives 9 ticks, and
    // the second is 0.
    speaker_delay(1500);
    DosDateTime t{};
    dos_gettime(&t);
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    // Counted with Friday as 5, as above, so the Saturday is 6.
    EXPECT_EQ(t.day_of_week, 6);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(bios_ticks(), 9u);
    host_reset_for_tests();
}

TEST(TermClock, BadClockTextsAreRefused) {
    for (const char* text : {"1999-02-29 10:00:00", "1999-03-05", "1999-13-01 00:00:00",
                             "1999-03-05 24:00:00", "1999-03-05 09:05:03x", "junk"}) {
        const char* argv[] = {"start", "--clock", text};
        HostOptions o;
        std::string error;
        EXPECT_FALSE(parse_host_options(3, const_cast<char**>(argv), o, error)) << text;
        // The error must name the option that was refused.
        EXPECT_NE(error.find("--clock"), std::string::npos) << error;
    }
}

TEST(TermSpeaker, EventsTraceAndWave) {
    TempDir dir;
    host_reset_for_tests();
    HostOptions o = headless(dir, "");
    o.sound = SoundMode::wav;
    o.wav_file = (dir / "melody.wav").string();
    o.sound_trace = (dir / "trace.txt").string();
    std::string error;
    ASSERT_TRUE(host_configure(o, error)) << error;
    speaker_sound(800);
    speaker_delay(80);
    speaker_nosound();
    speaker_delay(20);
    EXPECT_EQ(host_sound_events(), (std::vector<std::string>{"tone 800", "delay 80", "off", "delay 20"}));
    EXPECT_EQ(read_file(dir / "trace.txt"), "tone 800\ndelay 80\noff\ndelay 20\n");
    // The process exits in a death-test child, which writes the wave file; this process reads it
    // afterwards.
    EXPECT_EXIT(dos_exit(0), testing::ExitedWithCode(0), "");
    std::string wav = read_file(dir / "melody.wav");
    // A 44-byte header, then one byte per sample: 80 ms at 22050 Hz is 1764 samples and 20 ms is
    // 441.
    ASSERT_EQ(wav.size(), 44u + 1764u + 441u);   // 80 ms and 20 ms at 22050 Hz
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // 800 Hz: high for the first 13 samples of a 27.5-sample period, then low.
    EXPECT_EQ(static_cast<unsigned char>(wav[44]), 0xC0);
    EXPECT_EQ(static_cast<unsigned char>(wav[44 + 20]), 0x40);
    EXPECT_EQ(static_cast<unsigned char>(wav[44 + 1764]), 0x80);   // silence
    host_clear_sound_events();
    EXPECT_TRUE(host_sound_events().empty());
    host_reset_for_tests();
}

// Captures what reaches file descriptor 1 while f runs.
template <typename F>
std::string captured_stdout(F f) {
    std::fflush(stdout);
    // mkstemp replaces the X's with a unique name and opens the file.
    char name[] = "/tmp/kit-stdout-XXXXXX";
    int fd = mkstemp(name);
    int saved = dup(1);
    dup2(fd, 1);
    f();
    // Flushes once more so f's buffered output reaches the file before fd 1 is put back.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::string text = read_file(name);
    unlink(name);
    return text;
}

TEST(TermStdout, ConsoleIsUtf8AndTheReopenedFileCp866) {
    TempDir dir;
    host_reset_for_tests();
    std::string error;
    ASSERT_TRUE(host_add_medium('C', dir.path.string(), error)) << error;
    // The argument is in the code page, but the console converts it, so the capture equals the
    // UTF-8 text.
    std::string shown = captured_stdout([] { dos_printf("%s %d\n", "Установка"_cp, 5); });
    EXPECT_EQ(shown, "Установка 5\n");

    std::FILE* console = dos_stdout();
    // Drive Q is not mapped, so the reopen fails and standard output stays the console.
    EXPECT_EQ(dos_reopen_stdout("Q:\\LOG.TXT", "wt+"), -1);   // no such drive: unchanged
    EXPECT_EQ(dos_stdout(), console);
    ASSERT_EQ(dos_reopen_stdout("C:\\ins_info.$$$", "wt+"), 0);
    dos_printf("%s\n", "Ошибка"_cp);
    dos_close_stdout();
    // After the close, output goes nowhere until host_stdout_reset.
    shown = captured_stdout([] { dos_printf("after close\n"); std::fflush(dos_stdout()); });
    EXPECT_EQ(shown, "");
    // The lower-case name is stored in upper case, and text mode ends the line with a carriage
    // return and line feed.
    EXPECT_EQ(read_file(dir / "INS_INFO.$$$"), std::string("Ошибка"_cp) + "\r\n");
    host_stdout_reset();
    EXPECT_EQ(captured_stdout([] { dos_printf("back\n"); }), "back\n");
    host_reset_for_tests();
}

}  // namespace
