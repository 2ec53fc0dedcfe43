#include "sim/screenrender.h"

#include "player/ledimage.h"

namespace lv::sim {

// The player's own picture of its LEDs, so that kvsim, the demo and the
// command line draw LEDs one way.
bool writeScreenPng(const ScreenPicture& picture, const std::string& path, int scale)
{
    std::string error;
    return player::writeLedPng(picture.planes, picture.screen, path, error, scale);
}

} // namespace lv::sim
