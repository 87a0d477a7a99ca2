#pragma once

// Small measuring helpers shared by the benchmarks.
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quib::bench {

// CPU time of this process (every thread) or of its finished children, in milliseconds: a
// figure that a busy machine disturbs much less than the wall clock.
inline double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How busy the machine was, so figures from different runs can be compared fairly.
inline double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// How many words of `a` appear in `b` in the same order (longest common subsequence).
inline int commonWords(const QStringList& a, const QStringList& b)
{
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (int i = 1; i <= a.size(); ++i)
        for (int j = 1; j <= b.size(); ++j)
            lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
    return lcs[a.size()][b.size()];
}

} // namespace quib::bench
