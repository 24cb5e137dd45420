// velmora2020-seam WIDTHxHEIGHT FRAMES: measures one join for
// scripts/render-farm. Reads 2 x FRAMES RGB pictures (3 bytes per pixel) from
// stdin: the overlap frames as the earlier chunk drew them, then the same
// frames as the later chunk drew them. Prints
// "BLOCKS LEVEL FLOOR-BLOCKS FLOOR-LEVEL ALLOWANCE ok|visible" (levels of
// 255; the seam is visible where either difference stands more than
// ALLOWANCE times above its floor; see seam.h).
#include "seam.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    using namespace velmora::capture;
    int width = 0;
    int height = 0;
    int frames = 0;
    char rest = 0;
    if (argc != 3 || std::sscanf(argv[1], "%dx%d%c", &width, &height, &rest) != 2 || width < measureColumns ||
        height < measureRows || width > 16384 || height > 16384 || std::sscanf(argv[2], "%d%c", &frames, &rest) != 1 ||
        frames < 1 || frames > 1000) {
        std::fprintf(stderr, "velmora2020-seam: usage: velmora2020-seam WIDTHxHEIGHT FRAMES < 2 x FRAMES RGB "
                             "pictures (at least %dx%d, 1 to 1000 frames)\n",
                     measureColumns, measureRows);
        return 2;
    }
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<Picture> earlier(static_cast<std::size_t>(frames));
    std::vector<Picture> later(static_cast<std::size_t>(frames));
    for (auto* list : {&earlier, &later})
        for (auto& picture : *list) {
            picture.resize(size);
            if (std::fread(picture.data(), 1, size, stdin) != size) {
                std::fprintf(stderr, "velmora2020-seam: fewer than %d %dx%d frames on stdin\n", 2 * frames, width,
                             height);
                return 1;
            }
        }
    const Seam seam = measureSeam(earlier, later, width, height);
    std::printf("%.3f %.3f %.3f %.3f %g %s\n", seam.difference.blocks, seam.difference.level, seam.floor.blocks,
                seam.floor.level, floorAllowance, seam.visible() ? "visible" : "ok");
    return 0;
}
