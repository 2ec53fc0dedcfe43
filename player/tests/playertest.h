/*
 * Helpers shared by the player tests: they build a screen setup, turn raw program files into a
 * show, take the frame at a given millisecond, and read which LEDs are lit. Tests call showOf,
 * then at, then inspect the frame's planes with litColumns, litRows or litCount.
 */
#pragma once

#include "programbytes.h"

#include "player/frame.h"
#include "player/model.h"
#include "player/show.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace lv::player::test {

inline ScreenSetup screen(int width = 64, int height = 32, int colors = 1)
{
    ScreenSetup s;
    s.width = width;
    s.height = height;
    s.colors = colors;
    return s;
}

// Each program is named by its position (P000, P001, ...), whatever name was written into its
// bytes, so expected names in the tests follow the order of the list.
inline Show showOf(const std::vector<Bytes>& programs, const ScreenSetup& setup = screen())
{
    std::vector<NamedFile> files;
    int n = 0;
    for (const Bytes& p : programs) {
        char name[16];
        std::snprintf(name, sizeof name, "P%03d", n++);
        files.push_back({name, p});
    }
    return loadShow(setup, files);
}

// Readings default to empty; only sensor areas draw anything from them.
inline Frame at(const Show& show, std::int64_t ms, const Readings& readings = {})
{
    return frameAt(show, std::chrono::milliseconds(ms), readings);
}

// The columns of a row that are lit.
inline std::set<int> litColumns(const Plane& p, int y)
{
    std::set<int> out;
    for (int x = 0; x < p.width; ++x)
        if (p.at(x, y))
            out.insert(x);
    return out;
}

inline std::set<int> litRows(const Plane& p, int x)
{
    std::set<int> out;
    for (int y = 0; y < p.height; ++y)
        if (p.at(x, y))
            out.insert(y);
    return out;
}

inline int litCount(const Plane& p)
{
    int n = 0;
    for (std::uint8_t v : p.leds)
        n += v != 0;
    return n;
}

// The speed indexes model::kStepMs directly, so it must lie within that table.
inline std::int64_t stepMs(int speed) { return model::kStepMs[static_cast<std::size_t>(speed)]; }

} // namespace lv::player::test
