// What differs between the two builds of the presentation. The build defines
// VELMORA_EDITOR as 1 for velmora2020-editor and 0 for velmora2020-release.
#pragma once

namespace velmora {

#if VELMORA_EDITOR
inline constexpr bool editorBuild = true;
inline constexpr int screenWidth = 1280;
inline constexpr int screenHeight = 720;
#else
inline constexpr bool editorBuild = false;
inline constexpr int screenWidth = 1920;
inline constexpr int screenHeight = 1080;
#endif

// Opened relative to the working directory.
inline constexpr const char* soundtrackFileName = "tarvi-velmora2020.mp3";

} // namespace velmora
