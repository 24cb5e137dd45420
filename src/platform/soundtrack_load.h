// The page's side of opening the soundtrack: the browser fetches and decodes
// the file asynchronously, so the page starts that at load and opens the
// player (SoundtrackPlayer, over the web backend) once it has ended. Web
// build only.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::platform {

// Starts fetching and decoding `url`, relative to the page.
void startSoundtrackLoad(const char* url);

// Whether the file has been decoded or has failed; from then on the player
// can be opened and says which.
bool soundtrackLoadEnded();

// Why the file could not be decoded (the server's answer, the browser's
// decoding error); empty when it was.
std::string soundtrackLoadFailure();

// The decoded track's length: samples at the browser's own rate, and that
// rate (0 before the track is decoded).
std::int64_t decodedSamples();
long decodedRate();

// Lets the audio run: browsers allow it only inside a gesture's handler.
void resumeAudio();

} // namespace velmora::platform
