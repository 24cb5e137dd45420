// libFuzzer entry point: the soundtrack loading path on the fuzzer's bytes;
// a fault the sanitizers do not catch themselves ends the run.
#include "fuzz/soundtrack_loading.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmora::fuzz::Loading loading = velmora::fuzz::loadSoundtrack({data, size});
    if (!loading.fault.empty()) {
        std::fprintf(stderr, "soundtrack loading fault: %s\n", loading.fault.c_str());
        std::abort();
    }
    return 0;
}
