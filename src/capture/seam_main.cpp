// velmora2020-seam WIDTHxHEIGHT: measures one join for scripts/render-farm.
// Reads four RGB pictures (3 bytes per pixel) from stdin: the last two frames
// of one chunk and the first two of the next. Prints "JUMP NATURAL ok" or
// "JUMP NATURAL visible" (levels of 255).
#include "seam.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    char rest = 0;
    if (argc != 2 || std::sscanf(argv[1], "%dx%d%c", &width, &height, &rest) != 2 || width < 1 || height < 1) {
        std::fprintf(stderr, "velmora2020-seam: usage: velmora2020-seam WIDTHxHEIGHT < four RGB frames\n");
        return 2;
    }
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<std::uint8_t> frames[4];
    for (auto& frame : frames) {
        frame.resize(size);
        if (std::fread(frame.data(), 1, size, stdin) != size) {
            std::fprintf(stderr, "velmora2020-seam: fewer than four %dx%d frames on stdin\n", width, height);
            return 1;
        }
    }
    const auto seam = velmora::capture::measureSeam(frames[0], frames[1], frames[2], frames[3]);
    std::printf("%.2f %.2f %s\n", seam.jump, seam.natural, seam.visible() ? "visible" : "ok");
    return 0;
}
