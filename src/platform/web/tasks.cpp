// Tasks through page.js's MessageChannel; each message calls back the task
// posted.
#include "platform/page_tasks.h"

#include <emscripten.h>

#include <deque>

extern "C" void velmora_page_post_task();

namespace velmora::platform {
namespace {

std::deque<void (*)()> due;

} // namespace

void runSoon(void (*task)()) {
    due.push_back(task);
    velmora_page_post_task();
}

} // namespace velmora::platform

extern "C" EMSCRIPTEN_KEEPALIVE void velmora_page_run_task() {
    auto& due = velmora::platform::due;
    if (due.empty())
        return;
    const auto task = due.front();
    due.pop_front();
    task();
}
