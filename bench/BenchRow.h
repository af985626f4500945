// One row of the bench table that scripts/bench prints: what is measured, our figure, the peer's
// figure (0 when there is no peer), the unit, and which direction of the figures is better. The
// script reads the lines that start with "@row"; the free text around them is for people.
#pragma once

#include <cstdio>

enum class Better
{
    Higher,
    Lower
};

inline void benchRow(const char *what, double ours, double peer, const char *unit, Better better)
{
    std::printf("@row\t%s\t%.6g\t%.6g\t%s\t%s\n", what, ours, peer, unit,
                better == Better::Higher ? "higher" : "lower");
    std::fflush(stdout);
}
