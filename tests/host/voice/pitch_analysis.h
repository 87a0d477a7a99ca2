#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace quib::test {

// Fundamental frequency per 40 ms frame (10 ms hop) by normalised autocorrelation; frames that
// are quiet or not periodic are left out. Picks the shortest period that correlates nearly as
// well as the best one, so it does not drop an octave.
struct PitchTrack {
    std::vector<double> f0Hz;   // one per voiced frame
    int frames = 0;             // frames with sound in them
};

inline PitchTrack trackPitch(const std::vector<float>& x, int rate, double minHz = 60, double maxHz = 700)
{
    const int size = rate * 40 / 1000;
    const int hop = rate / 100;
    const int minLag = int(rate / maxHz);
    const int maxLag = int(rate / minHz);
    double loudest = 0;
    for (size_t at = 0; at + size_t(size) <= x.size(); at += size_t(hop)) {
        double e = 0;
        for (int i = 0; i < size; ++i)
            e += double(x[at + size_t(i)]) * x[at + size_t(i)];
        loudest = std::max(loudest, std::sqrt(e / size));
    }
    PitchTrack track;
    std::vector<double> r(size_t(maxLag) + 2);
    for (size_t at = 0; at + size_t(size + maxLag) <= x.size(); at += size_t(hop)) {
        const float* f = x.data() + at;
        double e0 = 0;
        for (int i = 0; i < size; ++i)
            e0 += double(f[i]) * f[i];
        if (std::sqrt(e0 / size) < std::max(0.005, loudest * 0.1))
            continue;
        ++track.frames;
        double best = 0;
        for (int lag = minLag; lag <= maxLag + 1; ++lag) {
            double c = 0, e1 = 0;
            for (int i = 0; i < size; ++i) {
                c += double(f[i]) * f[i + lag];
                e1 += double(f[i + lag]) * f[i + lag];
            }
            r[size_t(lag)] = c / std::sqrt(e0 * e1 + 1e-12);
            if (lag <= maxLag)
                best = std::max(best, r[size_t(lag)]);
        }
        if (best < 0.6)
            continue;
        for (int lag = minLag + 1; lag <= maxLag; ++lag) {
            const double a = r[size_t(lag - 1)], b = r[size_t(lag)], c = r[size_t(lag + 1)];
            if (b >= 0.9 * best && b >= a && b >= c) {
                const double denom = a - 2 * b + c;
                const double shift = denom == 0 ? 0 : 0.5 * (a - c) / denom;
                track.f0Hz.push_back(rate / (lag + shift));
                break;
            }
        }
    }
    return track;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline double medianPitchHz(const std::vector<float>& x, int rate)
{
    return median(trackPitch(x, rate).f0Hz);
}

} // namespace quib::test
