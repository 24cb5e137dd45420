// The capture program's still (the first 60 fps frame at or after SECONDS,
// after the warm-up policy's frames from cleared targets) drawn with a scene program
// whose PI is one step of its last bit larger: the noise floor that the
// page's stills are judged against.
//
//   still-noise-floor SECONDS WxH OUT.rgb   (RGB rows from the top)
#include "offscreen_renderer.h"
#include "frame_plan.h"
#include "start_plan.h"
#include "warmup.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
        std::cerr << "usage: still-noise-floor SECONDS WxH OUT.rgb\n";
        return 2;
    }
    using namespace velmora;
    using namespace velmora::capture;
    constexpr int fps = 60;
    const auto kept = firstFrameAtOrAfter(static_cast<Microseconds>(std::atof(argv[1]) * 1e6 + 0.5), fps);
    OffscreenRenderer renderer(width, height);
    const StartPlan plan = planStart(kept, fps, warmupFrames(static_cast<double>(kept) / fps, fps));
    for (auto frame = plan.firstDrawn; frame <= plan.target; ++frame)
        renderer.drawFrame(frameTimeMs(frame, fps));
    std::vector<unsigned char> rgb;
    renderer.readPicture(rgb);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!out) {
        std::cerr << "still-noise-floor: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
