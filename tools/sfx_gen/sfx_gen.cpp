// Writes Quib's sound effects as small WAV files (22050 Hz, mono, 16-bit): synthesised from
// tones, glides and bells so they are our own and reproducible byte for byte.
//   sfx_gen <folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shared by the synthesis and the WAV header, so pitch and duration stay right if it changes.
// Frequencies must stay under half of it, 11025 Hz, or they fold back as false tones.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeak = 0.8;   // about -2 dBFS, leaving room below the volume the app asks for

using Samples = std::vector<double>;

int frames(double seconds)
{
    return int(std::lround(seconds * kRate));
}

// A tone gliding from f0 to f1 (exponentially), with harmonics of the given weights, shaped
// by an attack and an exponential decay.
Samples tone(double seconds, double f0, double f1, std::vector<double> harmonics, double attack, double decay,
             double vibratoHz = 0, double vibratoDepth = 0)
{
    Samples out(size_t(frames(seconds)));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // Equal time steps give equal pitch ratios: 392 to 880 Hz passes about 587 Hz halfway, not
        // 636. Both ends must be positive.
        const double glide = f0 * std::pow(f1 / f0, t / seconds);
        const double f = glide * (1 + vibratoDepth * std::sin(2 * kPi * vibratoHz * t));
        // Phase is accumulated because the frequency moves; computing it as f times t would bend
        // the pitch wrongly during glides and vibrato.
        phase += 2 * kPi * f / kRate;
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(phase * double(h + 1));
        const double env = std::min(1.0, t / attack) * std::exp(-t / decay);
        // The decay alone leaves a residue, about 10% for "ok" (0.09 s long, decay 0.04), so the
        // last 10 ms ramp down to avoid a click.
        const double fadeOut = std::min(1.0, (seconds - t) / 0.01);
        out[i] = v * env * fadeOut;
    }
    return out;
}

// An inharmonic bell: partials that die away at their own pace.
Samples bell(double seconds, double f0)
{
    // The top partial sets the pitch limit: 880 Hz puts it near 7858 Hz, and a base above about
    // 1234 Hz would alias.
    const double ratios[] = {1.0, 2.76, 5.40, 8.93};
    const double weights[] = {1.0, 0.5, 0.25, 0.12};
    const double decays[] = {0.45, 0.25, 0.12, 0.07};
    Samples out(size_t(frames(seconds)), 0.0);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (int p = 0; p < 4; ++p)
            v += weights[p] * std::sin(2 * kPi * f0 * ratios[p] * t) * std::exp(-t / decays[p]);
        out[i] = v * std::min(1.0, t / 0.002) * std::min(1.0, (seconds - t) / 0.02);
    }
    return out;
}

// Adds part to what is already there, lengthening the target with silence when needed but never
// shortening it. The start time must not be negative, since it becomes an unsigned index. Sums may
// exceed 1 because writeWav rescales later.
void mixAt(Samples& into, const Samples& part, double atSeconds, double gain = 1.0)
{
    const size_t at = size_t(frames(atSeconds));
    if (into.size() < at + part.size())
        into.resize(at + part.size(), 0.0);
    for (size_t i = 0; i < part.size(); ++i)
        into[at + i] += gain * part[i];
}

// A laugh: short voiced "hi" syllables on a falling pitch.
Samples giggle(const std::vector<double>& pitches, double syllable, double gap)
{
    Samples out;
    double at = 0;
    for (double f : pitches) {
        mixAt(out, tone(syllable, f * 1.06, f * 0.94, {1.0, 0.6, 0.45, 0.2, 0.1}, 0.008, syllable * 0.6, 9, 0.015), at);
        // Gaps fall only between syllables: giggle1 steps by 0.105 s, so its fifth starts at 0.42
        // s and the sound ends at 0.49 s.
        at += syllable + gap;
    }
    return out;
}

// Scales the loudest sample to kPeak, so gains matter only between parts of one effect, not
// between effects. Silent or empty input is left alone, avoiding a division by zero.
void normalise(Samples& s)
{
    double peak = 0;
    for (double v : s)
        peak = std::max(peak, std::abs(v));
    if (peak > 0)
        for (double& v : s)
            v *= kPeak / peak;
}

void put16(std::ofstream& f, uint16_t v)
{
    // WAV wants the low byte first; splitting by hand keeps the output the same on any host.
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    f.write(b, 2);
}

void put32(std::ofstream& f, uint32_t v)
{
    put16(f, uint16_t(v & 0xffff));
    put16(f, uint16_t(v >> 16));
}

// Takes its own copy of the samples, so normalising leaves the caller's data unchanged.
bool writeWav(const std::string& path, Samples s)
{
    normalise(s);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    const uint32_t dataBytes = uint32_t(s.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size excludes its own first 8 bytes, leaving 36 of the 44-byte header plus the
    // samples.
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);   // PCM
    put16(f, 1);   // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (double v : s)
        put16(f, uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return bool(f);
}

struct Effect {
    const char* name;
    std::function<Samples()> make;
};

// The list is built once, on the first call, but each sound is synthesised only when its make is
// called. The name becomes the file name.
const std::vector<Effect>& effects()
{
    static const std::vector<Effect> list{
        {"hello",
         [] {
             Samples s;
             mixAt(s, tone(0.16, 523.25, 523.25, {1, 0.35, 0.12}, 0.005, 0.09), 0.0);
             // Starts 40 ms before the first note ends, so the two overlap.
             mixAt(s, tone(0.26, 783.99, 783.99, {1, 0.35, 0.12}, 0.005, 0.12), 0.12);
             return s;
         }},
        {"wake",
         [] {
             Samples s = tone(0.26, 392, 880, {1, 0.3, 0.1}, 0.02, 0.3);
             mixAt(s, tone(0.16, 1567.98, 1567.98, {1, 0.2}, 0.003, 0.05), 0.22, 0.5);
             return s;
         }},
        {"shock", [] { return tone(0.45, 720, 170, {1, 0, 0.33, 0, 0.2, 0, 0.14}, 0.004, 0.35, 17, 0.06); }},
        {"ding", [] { return bell(1.0, 880); }},
        {"ok", [] { return tone(0.09, 1046.5, 1174.66, {1, 0.2}, 0.003, 0.04); }},
        {"listen",
         [] {
             Samples s;
             mixAt(s, tone(0.08, 659.25, 698.46, {1, 0.2}, 0.003, 0.04), 0.0);
             mixAt(s, tone(0.1, 987.77, 1046.5, {1, 0.2}, 0.003, 0.05), 0.1);
             return s;
         }},
        {"sleep",
         [] {
             Samples s;
             mixAt(s, tone(0.35, 523.25, 493.88, {1, 0.15}, 0.04, 0.25), 0.0);
             mixAt(s, tone(0.5, 392, 349.23, {1, 0.15}, 0.04, 0.3), 0.3);
             return s;
         }},
        {"giggle1", [] { return giggle({620, 590, 560, 530, 500}, 0.07, 0.035); }},
        {"giggle2", [] { return giggle({700, 720, 640, 600}, 0.08, 0.045); }},
        {"giggle3", [] { return giggle({540, 580, 620, 560, 520, 480}, 0.06, 0.03); }},
    };
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sfx_gen <folder>\n");
        return 2;
    }
    // Stops at the first failure, leaving earlier files in place. The folder must already exist,
    // as opening a file does not create it.
    for (const Effect& e : effects()) {
        const std::string path = std::string(argv[1]) + "/" + e.name + ".wav";
        if (!writeWav(path, e.make())) {
            std::fprintf(stderr, "sfx_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
