// The page's texts, address and marks: page.js does the DOM work.
#include "platform/page_text.h"

extern "C" {
int velmora_page_query(char* buffer, int size);
void velmora_page_say(const char* text, int isError);
void velmora_page_show_text(const char* text);
void velmora_page_quiet();
void velmora_page_keep_picture(const unsigned char* pixels, int width, int height);
void velmora_page_frame_drawn();
void velmora_page_batch_drawn(int frames);
void velmora_page_test_checksums(const std::uint32_t* sums, int count);
void velmora_page_done();
void velmora_page_replace_query(const char* query);
void velmora_page_player(int shownMs, const char* state, int lastWarmup, int warmupDrawn, int fullscreen);
}

namespace velmora::platform {

// Asks for the query with room for limit bytes and a closing zero. The count the page returns goes
// back beside the text as it came, so it need not equal the text's length.
PageQuery pageQuery(std::size_t limit) {
    std::string buffer(limit + 1, '\0');
    const int bytes = velmora_page_query(buffer.data(), static_cast<int>(buffer.size()));
    // The buffer begins as all zeros, so the first zero marks the end of what was written, and an
    // untouched buffer becomes an empty string.
    buffer.resize(buffer.find('\0'));
    return {buffer, static_cast<std::size_t>(bytes)};
}

void say(const std::string& text, bool error) {
    // c_str ends at the first zero byte, so a text with one inside is cut there; the flag crosses
    // the C interface as 1 or 0.
    velmora_page_say(text.c_str(), error ? 1 : 0);
}

void showText(const std::string& text) {
    velmora_page_show_text(text.c_str());
}

void quiet() {
    velmora_page_quiet();
}

void replaceQuery(const std::string& query) {
    velmora_page_replace_query(query.c_str());
}

// No length goes along: the pixel data must be as large as width and height imply.
void keepPicture(const unsigned char* pixels, int width, int height) {
    velmora_page_keep_picture(pixels, width, height);
}

void markDone() {
    velmora_page_done();
}

void frameDrawn() {
    velmora_page_frame_drawn();
}

void batchDrawn(int frames) {
    velmora_page_batch_drawn(frames);
}

void keepChecksums(const std::uint32_t* sums, int count) {
    velmora_page_test_checksums(sums, count);
}

void markPlayer(const PlayerMarks& marks) {
    velmora_page_player(marks.shownMs, marks.state, marks.lastWarmup, marks.warmupDrawn, marks.fullscreen ? 1 : 0);
}

} // namespace velmora::platform
