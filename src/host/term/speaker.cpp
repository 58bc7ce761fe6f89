// The PC speaker: tones, silences and delays are recorded as events (for
// tests and --sound-trace), and sounded as the terminal bell or written as a
// WAV file of square waves.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/bios.h"
#include "host/host.h"
#include "host/output_file.h"
#include "host/term/term_state.h"

namespace {
struct Segment {
    unsigned hz;   // 0 = silence
    unsigned ms;
};

std::vector<std::string> events;
SoundMode sound_mode = SoundMode::none;
std::string wav_path;
std::FILE* trace = nullptr;
std::string trace_path;
unsigned current_hz = 0;
std::vector<Segment> segments;      // the sound as it would be heard
unsigned long long wav_total_ms = 0;

// A WAV of more than ten minutes would only come from a runaway loop.
constexpr unsigned long long wav_limit_ms = 10ULL * 60 * 1000;
constexpr unsigned wav_rate = 22050;

constexpr const char* trace_output = "the sound trace";
constexpr const char* wav_output = "the WAV file";

void record(const std::string& event) {
    events.push_back(event);
    if (trace) {
        std::fprintf(trace, "%s\n", event.c_str());
        if (std::fflush(trace) != 0 || std::ferror(trace)) {
            note_output_failure(trace_output, trace_path + ": " + std::strerror(errno));
            std::fclose(trace);
            trace = nullptr;
        }
    }
}

void put_le(std::string& out, unsigned long value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Written at the end, in blocks, into a temporary file that replaces the
// old WAV file only when complete.
void write_wav() {
    unsigned long samples = 0;
    for (const auto& s : segments) samples += static_cast<unsigned long>(s.ms) * wav_rate / 1000;
    std::string block = "RIFF";
    put_le(block, 36 + samples, 4);
    block += "WAVEfmt ";
    put_le(block, 16, 4);          // format chunk size
    put_le(block, 1, 2);           // PCM
    put_le(block, 1, 2);           // mono
    put_le(block, wav_rate, 4);
    put_le(block, wav_rate, 4);    // bytes per second
    put_le(block, 1, 2);           // block align
    put_le(block, 8, 2);           // bits per sample
    block += "data";
    put_le(block, samples, 4);
    OutputFile out;
    bool ok = output_open(out, wav_path);
    constexpr std::size_t block_size = 64 * 1024;
    for (const auto& s : segments) {
        unsigned long n = static_cast<unsigned long>(s.ms) * wav_rate / 1000;
        for (unsigned long i = 0; i < n && ok; ++i) {
            char value = static_cast<char>(0x80);
            // Square wave: high for the first half of every period.
            if (s.hz > 0) value = static_cast<char>((i * 2 * s.hz / wav_rate) % 2 == 0 ? 0xC0 : 0x40);
            block += value;
            if (block.size() >= block_size) {
                ok = output_write(out, block.data(), block.size());
                block.clear();
            }
        }
    }
    ok = ok && output_write(out, block.data(), block.size()) && output_commit(out);
    if (!ok) {
        output_discard(out);
        note_output_failure(wav_output, out.error);
    }
}
}  // namespace

bool speaker_configure(SoundMode mode, const std::string& wav_file,
                       const std::string& trace_file, std::string& error) {
    speaker_reset();
    if (mode == SoundMode::wav) {
        // Written only at the end: whether it can be is found out now.
        OutputFile probe;
        bool writable = output_open(probe, wav_file);
        output_discard(probe);
        if (!writable) {
            error = "cannot write the WAV file " + probe.error;
            return false;
        }
    }
    if (!trace_file.empty()) {
        trace = std::fopen(trace_file.c_str(), "w");
        if (!trace) {
            error = "cannot write the sound trace " + trace_file + ": " + std::strerror(errno);
            return false;
        }
        trace_path = trace_file;
    }
    sound_mode = mode;
    wav_path = wav_file;
    return true;
}

void speaker_reset() {
    events.clear();
    if (trace) std::fclose(trace);
    trace = nullptr;
    trace_path.clear();
    sound_mode = SoundMode::none;
    wav_path.clear();
    current_hz = 0;
    segments.clear();
    wav_total_ms = 0;
}

void speaker_finish() {
    if (sound_mode == SoundMode::wav && !wav_path.empty()) write_wav();
    if (trace && (std::fflush(trace) != 0 || std::ferror(trace)))
        note_output_failure(trace_output, trace_path + ": " + std::strerror(errno));
}

const std::vector<std::string>& host_sound_events() { return events; }
void host_clear_sound_events() { events.clear(); }

void speaker_sound(unsigned hz) {
    record("tone " + std::to_string(hz));
    current_hz = hz;
    if (sound_mode == SoundMode::bell) display_bell();
}

void speaker_nosound() {
    record("off");
    current_hz = 0;
}

void speaker_delay(unsigned ms) {
    record("delay " + std::to_string(ms));
    if (sound_mode == SoundMode::wav && wav_total_ms < wav_limit_ms) {
        unsigned long long take = ms;
        if (wav_total_ms + take > wav_limit_ms) take = wav_limit_ms - wav_total_ms;
        segments.push_back({current_hz, static_cast<unsigned>(take)});
        wav_total_ms += take;
    }
    // Only a person at a real terminal has to wait; scripted runs move the
    // virtual clock instead.
    if (term_screen_mode == ScreenMode::terminal && !keyboard_from_script()) {
        timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
    } else {
        clock_advance_ms(ms);
    }
}
