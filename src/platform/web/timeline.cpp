// The timeline's DOM (#timeline in index.html) through page.js; its bar's
// pointer events come back through velmora_page_bar_pointer.
#include "platform/page_timeline.h"

#include <emscripten.h>

extern "C" {
void velmora_page_timeline(int view, const char* text, double played, double warmup);
void velmora_page_listen_to_bar();
}

namespace velmora::platform {
namespace {

void (*barPointer)(BarPointer, double) = nullptr;
TimelineView shown;

} // namespace

void showTimeline(const TimelineView& view) {
    // Called every animation frame: the DOM is touched only on a change.
    if (view == shown)
        return;
    shown = view;
    velmora_page_timeline(static_cast<int>(view.view), view.text.c_str(), view.played, view.warmup);
}

void onBarPointer(void (*pointer)(BarPointer what, double fraction)) {
    barPointer = pointer;
    velmora_page_listen_to_bar();
}

} // namespace velmora::platform

extern "C" EMSCRIPTEN_KEEPALIVE void velmora_page_bar_pointer(int what, double fraction) {
    if (velmora::platform::barPointer)
        velmora::platform::barPointer(static_cast<velmora::platform::BarPointer>(what), fraction);
}
