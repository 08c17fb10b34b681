// A small synthesizer: turns a sound recipe into a 16-bit mono 44.1 kHz WAV file (the build encodes it to
// MP3).
//
//   art_sound RECIPE.sound OUT.wav
//
// A recipe is plain text, one statement a line; a line starting with "#" is a comment:
//   length SECONDS                      length of a one-shot effect (sounds past it are cut)
//   level DB                            peak level after normalising, in dB below full scale (default -1)
//   bpm N / loop BEATS                  a loop of BEATS beats: sounds running past the end wrap round to the
//   start,
//                                       so the file repeats without a seam
//   tone WAVE f=HZ[:HZ] start=S dur=D amp=A [attack=S] [decay=PER_S] [vib=HZ:DEPTH] [trem=HZ:DEPTH]
//   noise start=S dur=D amp=A [decay=PER_S] [attack=S] [lp=HZ] [hp=HZ]
//   seq WAVE step=BEATS amp=A notes="C4 E4+G4 = - ..." [repeat=N] [gate=FRACTION] [decay=PER_S] [attack=S]
//                                       notes in beats of `step`: "=" holds the previous note, "-" rests
//   drum KIND step=BEATS amp=A hits="x..x.x.." [repeat=N]      KIND: kick snare hat
// WAVE: sine square triangle saw. Times of tone/noise are in seconds, of seq/drum in beats.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole recipe before making any sound, keeping settings in a Recipe and sound
// statements as text, so tempo and loop length hold for every sound wherever they stand in the
// recipe. Each statement then becomes Voice values, which render turns into samples and adds to
// one shared Mixer, with a single Rng feeding the noise voices in recipe order. Last, main scales
// the mix to the asked level, fades the ends of a loop and writes the file. An unknown statement
// or bad note stops the run before the output is opened.
constexpr int kRate = 44100;

// A loopBeats above zero makes the recipe a loop, and its duration then comes from beats and tempo
// instead of length.
struct Recipe {
    double length = 1.0;
    double bpm = 120;
    double loopBeats = 0;
    double levelDb = -1;
};

// Sums voices into a float buffer of fixed size. Nothing is clipped here, so sums may pass 1 until
// main scales them. The wrap flag must be set before the first voice is rendered.
class Mixer {
public:
    explicit Mixer(size_t samples) : buf_(samples, 0.0f) {}

    // Adds a sample at `i`; past the end it wraps (loops) or is dropped (one-shots).
    void add(long i, double v) {
        if (i < 0) {
            return;
        }
        if (static_cast<size_t>(i) >= buf_.size()) {
            if (!wrap_) {
                return;
            }
            // In a loop of 176400 samples, index 176500 lands on 100. The remainder also serves a
            // voice longer than several loops.
            i %= static_cast<long>(buf_.size());
        }
        buf_[i] += static_cast<float>(v);
    }
    void setWrap(bool wrap) { wrap_ = wrap; }
    std::vector<float>& samples() { return buf_; }

private:
    std::vector<float> buf_;
    bool wrap_ = false;
};

// Xorshift generator with a fixed seed, so a recipe gives the same noise on every run. The state
// must not start at zero, because the shifts would keep it there. Results lie between -1 and 1.
struct Rng {
    uint32_t s = 0x12345678;
    double next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s / 4294967295.0) * 2.0 - 1.0;
    }
};

// The phase counts cycles and only its fraction matters: 2.25 reads as 0.25, where a triangle
// gives 0 and a saw -0.3. Square and saw peak at 0.6, triangle and sine at 1. An unknown name
// falls through to the sine.
double wave(const std::string& kind, double phase) {
    const double p = phase - std::floor(phase);
    if (kind == "square") {
        return p < 0.5 ? 0.6 : -0.6;
    }
    if (kind == "triangle") {
        return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    }
    if (kind == "saw") {
        return (2 * p - 1) * 0.6;
    }
    return std::sin(2 * M_PI * p);
}

// Times are in seconds and frequencies in hertz. Zero in attack, decay, vibHz, tremHz, lp or hp
// switches that stage off, and equal f0 and f1 hold the pitch steady. With noise set, render
// ignores waveform, pitch and vibrato.
struct Voice {
    std::string wave = "sine";
    double f0 = 440, f1 = 440, start = 0, dur = 0.1, amp = 0.5, attack = 0.004, decay = 0, vibHz = 0,
           vibDepth = 0, tremHz = 0, tremDepth = 0, lp = 0, hp = 0;
    bool noise = false;
};

// Renders one voice: attack ramp, exponential decay, a 6 ms release at its end, optional one-pole filters.
void render(Mixer& m, const Voice& v, Rng& rng) {
    const long first = std::lround(v.start * kRate);
    const long count = std::lround(v.dur * kRate);
    const long release = std::min<long>(count, kRate * 6 / 1000);
    double phase = 0, lpState = 0, hpState = 0, hpPrev = 0;
    // At 6000 Hz the exponential is about 0.425, so the low-pass moves 0.575 of the way to each
    // new sample. Without a cutoff lpA is 1 and the state just follows the input, so that step
    // needs no test.
    const double lpA = v.lp > 0 ? 1 - std::exp(-2 * M_PI * v.lp / kRate) : 1;
    const double hpA = v.hp > 0 ? std::exp(-2 * M_PI * v.hp / kRate) : 0;
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double k = count > 1 ? static_cast<double>(i) / (count - 1) : 0;
        double env = v.attack > 0 ? std::min(1.0, t / v.attack) : 1.0;
        env *= std::exp(-v.decay * t);
        // Falls in a straight line over the last 264 samples, so a voice that stops in mid-wave
        // does not click.
        if (i > count - release) {
            env *= static_cast<double>(count - i) / release;
        }
        if (v.tremHz > 0) {
            // Tremolo only lowers the level: a depth of 0.5 swings the factor between 1 and 0.5.
            env *= 1 - v.tremDepth * 0.5 * (1 + std::sin(2 * M_PI * v.tremHz * t));
        }
        double s;
        if (v.noise) {
            s = rng.next();
        } else {
            // Exponential glide between the two frequencies.
            double f = v.f0 * std::pow(v.f1 / v.f0, k);
            if (v.vibHz > 0) {
                f *= 1 + v.vibDepth * std::sin(2 * M_PI * v.vibHz * t);
            }
            // The phase is summed sample by sample, not computed as frequency times time, so
            // glides and vibrato bend the pitch without a jump in the wave.
            phase += f / kRate;
            s = wave(v.wave, phase);
        }
        lpState += lpA * (s - lpState);
        s = lpState;
        if (v.hp > 0) {
            // Passes on the change since the previous sample while the state leaks away by hpA, so
            // a constant input fades to zero.
            hpState = hpA * (hpState + s - hpPrev);
            hpPrev = s;
            s = hpState;
        }
        m.add(first + i, s * env * v.amp);
    }
}

// Reads a capital letter, an optional # or b, and one octave digit. A4 counts 12 * 5 + 9 = 69
// semitones and gives 440 Hz; C4 counts 60 and gives about 261.6 Hz. Callers must test ok, since a
// name with extra characters, such as C10, still returns a frequency.
double noteFrequency(const std::string& name, bool& ok) {
    static const std::map<char, int> semis{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                           {'G', 7}, {'A', 9}, {'B', 11}};
    ok = false;
    if (name.size() < 2 || !semis.count(name[0])) {
        return 0;
    }
    int semi = semis.at(name[0]);
    size_t i = 1;
    if (name[i] == '#') {
        ++semi;
        ++i;
    } else if (name[i] == 'b') {
        --semi;
        ++i;
    }
    if (i >= name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) {
        return 0;
    }
    const int octave = name[i] - '0';
    ok = i + 1 == name.size();
    const int midi = 12 * (octave + 1) + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Takes all text up to the next equals sign as the key, so a stray word joins the key after it.
// Text with no further equals sign is dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> parseOptions(const std::string& rest) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i]))) {
            ++i;
        }
        const size_t eq = rest.find('=', i);
        if (eq == std::string::npos) {
            break;
        }
        const std::string key = rest.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        // Quotes let a value hold spaces and equals signs, which notes need. Without a closing
        // quote the value runs to the end of the line.
        if (i < rest.size() && rest[i] == '"') {
            const size_t close = rest.find('"', i + 1);
            value = rest.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? rest.size() : close + 1;
        } else {
            const size_t end = rest.find_first_of(" \t", i);
            value = rest.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? rest.size() : end;
        }
        out[key] = value;
    }
    return out;
}

// The fallback serves only a missing key; a value that is not a number reads as 0.
double num(const std::map<std::string, std::string>& o, const char* key, double fallback) {
    auto it = o.find(key);
    return it == o.end() ? fallback : std::atof(it->second.c_str());
}

// A missing key leaves a and b untouched, so the defaults in Voice stand. One number fills both:
// f=440 is steady, while f=880:440 glides, atof stopping at the colon.
void pair(const std::map<std::string, std::string>& o, const char* key, double& a, double& b) {
    auto it = o.find(key);
    if (it == o.end()) {
        return;
    }
    const size_t colon = it->second.find(':');
    a = std::atof(it->second.c_str());
    b = colon == std::string::npos ? a : std::atof(it->second.c_str() + colon + 1);
}

// Only start and level come from the recipe; the rest of each hit is fixed here. Any kind other
// than kick and snare sounds as a hat.
void drum(Mixer& m, const std::string& kind, double start, double amp, Rng& rng) {
    Voice v;
    v.start = start;
    v.amp = amp;
    if (kind == "kick") {
        // The glide is exponential, so the pitch passes about 82 Hz half way. A decay of 14 per
        // second leaves about 5% of the level after 0.22 s.
        v.f0 = 150;
        v.f1 = 45;
        v.dur = 0.22;
        v.decay = 14;
        render(m, v, rng);
    } else if (kind == "snare") {
        v.noise = true;
        v.dur = 0.16;
        v.decay = 24;
        v.lp = 6000;
        v.hp = 900;
        render(m, v, rng);
        Voice body;
        body.start = start;
        body.f0 = 220;
        body.f1 = 160;
        body.dur = 0.08;
        body.decay = 30;
        body.amp = amp * 0.5;
        render(m, body, rng);
    } else {
        v.noise = true;
        v.dur = 0.05;
        v.decay = 70;
        v.hp = 7000;
        v.amp = amp * 0.6;
        render(m, v, rng);
    }
}

int fail(const std::string& message) {
    std::fprintf(stderr, "art_sound: %s\n", message.c_str());
    return 1;
}

// The lambdas write numbers in the machine's own byte order, which must be little-endian to match
// WAV. A stream that failed to open ignores the writes and stays failed, so the test at the end
// covers that too.
bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (float s : samples) {
        // Clamping comes first because a larger value would not fit 16 bits. The outer cast only
        // keeps the bit pattern for u16.
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
    }
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail("usage: art_sound RECIPE.sound OUT.wav");
    }
    std::ifstream in(argv[1]);
    if (!in) {
        return fail(std::string("cannot read ") + argv[1]);
    }
    std::vector<std::pair<std::string, std::string>> statements;
    Recipe r;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string op;
        // "#" opens a comment only as a line's first word: inside notes it is a sharp.
        if (!(words >> op) || op.front() == '#') {
            continue;
        }
        std::string rest;
        std::getline(words, rest);
        if (op == "length") {
            r.length = std::atof(rest.c_str());
        } else if (op == "level") {
            r.levelDb = std::atof(rest.c_str());
        } else if (op == "bpm") {
            r.bpm = std::atof(rest.c_str());
        } else if (op == "loop") {
            r.loopBeats = std::atof(rest.c_str());
        } else if (op == "tone" || op == "noise" || op == "seq" || op == "drum") {
            statements.push_back({op, rest});
        } else {
            return fail(std::string(argv[1]) + ":" + std::to_string(number) + ": unknown statement " + op);
        }
    }
    const double beat = 60.0 / r.bpm;
    const double length = r.loopBeats > 0 ? r.loopBeats * beat : r.length;
    // This also turns away the infinite length of a loop with bpm 0 before the buffer is sized
    // from it.
    if (length <= 0 || length > 120) {
        return fail("length must be between 0 and 120 seconds");
    }
    Mixer mix(static_cast<size_t>(std::lround(length * kRate)));
    mix.setWrap(r.loopBeats > 0);
    Rng rng;
    for (const auto& [op, rest] : statements) {
        std::istringstream words(rest);
        std::string first;
        words >> first;
        // A noise statement has no waveform word, so its options start at once. Its wave field
        // then receives option text, which render does not read for noise.
        const auto o = parseOptions(op == "noise" ? rest : rest.substr(rest.find(first) + first.size()));
        if (op == "tone" || op == "noise") {
            Voice v;
            v.noise = op == "noise";
            v.wave = first;
            pair(o, "f", v.f0, v.f1);
            v.start = num(o, "start", 0);
            v.dur = num(o, "dur", 0.1);
            v.amp = num(o, "amp", 0.5);
            v.attack = num(o, "attack", 0.004);
            v.decay = num(o, "decay", 0);
            v.lp = num(o, "lp", 0);
            v.hp = num(o, "hp", 0);
            pair(o, "vib", v.vibHz, v.vibDepth);
            pair(o, "trem", v.tremHz, v.tremDepth);
            render(mix, v, rng);
            continue;
        }
        const double step = num(o, "step", 1) * beat;
        const double amp = num(o, "amp", 0.3);
        const int repeat = std::max(1, static_cast<int>(num(o, "repeat", 1)));
        std::vector<std::string> cells;
        {
            auto it = o.find(op == "seq" ? "notes" : "hits");
            if (it == o.end()) {
                return fail(op + " needs " + (op == "seq" ? "notes" : "hits"));
            }
            if (op == "seq") {
                std::istringstream cellWords(it->second);
                for (std::string c; cellWords >> c;) {
                    cells.push_back(c);
                }
            } else {
                for (char c : it->second) {
                    if (c != ' ') {
                        cells.push_back(std::string(1, c));
                    }
                }
            }
        }
        const double patternLength = cells.size() * step;
        for (int rep = 0; rep < repeat; ++rep) {
            for (size_t i = 0; i < cells.size(); ++i) {
                const double at = rep * patternLength + i * step;
                if (op == "drum") {
                    if (cells[i] == "x" || cells[i] == "X") {
                        // A capital X plays at full amp and a small x at 0.7 of it; any other
                        // character is a rest.
                        drum(mix, first, at, cells[i] == "X" ? amp : amp * 0.7, rng);
                    }
                    continue;
                }
                if (cells[i] == "-" || cells[i] == "=") {
                    continue;
                }
                // Counts the note's own cell and the holds after it: in "C4 = = -" the note gets 3
                // cells. The count ends with the pattern, so a hold at its start does not prolong
                // a note from the previous repeat.
                size_t held = 1;
                while (i + held < cells.size() && cells[i + held] == "=") {
                    ++held;
                }
                std::istringstream chord(cells[i]);
                for (std::string note; std::getline(chord, note, '+');) {
                    bool ok = false;
                    const double f = noteFrequency(note, ok);
                    if (!ok) {
                        return fail("bad note " + note);
                    }
                    Voice v;
                    v.wave = first;
                    v.f0 = v.f1 = f;
                    v.start = at;
                    // The gate leaves a gap before the next note: 2 cells of 0.25 s at a gate of
                    // 0.9 sound for 0.45 s.
                    v.dur = held * step * num(o, "gate", 0.9);
                    v.amp = amp;
                    v.attack = num(o, "attack", 0.006);
                    v.decay = num(o, "decay", 2);
                    pair(o, "vib", v.vibHz, v.vibDepth);
                    v.lp = num(o, "lp", 0);
                    render(mix, v, rng);
                }
            }
        }
    }
    std::vector<float>& s = mix.samples();
    // Peak-normalise to the recipe's level, so loudness is set by the recipe and not by how many voices it
    // mixes.
    float peak = 0;
    for (float v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    // A silent mix has no peak to divide by and stays as it is. Levels above 0 dB count as 0. At
    // -1 dB the target is about 0.891, so a peak of 2 gives a gain of about 0.446.
    if (peak > 0) {
        const float gain = static_cast<float>(std::pow(10.0, std::min(0.0, r.levelDb) / 20.0)) / peak;
        for (float& v : s) {
            v *= gain;
        }
    }
    // Loops start and end on silence for 8 ms, so a decoder that adds a few silent samples at the seam cannot
    // make it click.
    if (r.loopBeats > 0) {
        // The ramp takes 352 samples, or half of a very short buffer so that the two ends do not
        // overlap. It starts at factor 0, making the first and last samples exactly silent.
        const size_t ramp = std::min(s.size() / 2, static_cast<size_t>(kRate * 8 / 1000));
        for (size_t i = 0; i < ramp; ++i) {
            const float g = static_cast<float>(i) / ramp;
            s[i] *= g;
            s[s.size() - 1 - i] *= g;
        }
    }
    if (!writeWav(argv[2], s)) {
        return fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}
