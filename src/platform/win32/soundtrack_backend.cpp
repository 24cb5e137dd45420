// SoundtrackPlayer on Windows: a DirectShow filter graph built through COM
// plays the file and is the clock (media time, counts of 100 ns).
#include "soundtrack_player.h"

#include "media_time.h"
#include "platform/process.h"
#include "platform/win32/windows_api.h"

#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace velmora {
namespace {

// One reference to a COM interface, given up on destruction.
template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&pointer);
    }
    void reset() {
        if (pointer)
            pointer->Release();
        pointer = nullptr;
    }

private:
    Interface* pointer = nullptr;
};

// What `result` means, with its code: DirectShow's own outcomes of building
// a graph for a file, else the system's text.
std::string describe(HRESULT result) {
    static constexpr struct {
        HRESULT code;
        const char* text;
    } directShow[] = {
        {VFW_E_CANNOT_RENDER, "no filters can play it (no audio device, or no decoder for its format)"},
        {VFW_E_UNSUPPORTED_STREAM, "its format is not supported"},
        {VFW_E_UNKNOWN_FILE_TYPE, "its file type is unknown"},
        {VFW_E_INVALID_FILE_FORMAT, "its file format is invalid"},
        {VFW_E_CANNOT_LOAD_SOURCE_FILTER, "no source filter can read it"},
        {VFW_E_NO_AUDIO_HARDWARE, "no audio device"},
        {VFW_S_AUDIO_NOT_RENDERED, "its audio cannot be played (no audio device?)"},
        {VFW_S_PARTIAL_RENDER, "some of its streams cannot be played"},
    };
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    for (const auto& known : directShow)
        if (known.code == result)
            return std::string(known.text) + " (" + code + ")";
    const std::string text = platform::systemText(static_cast<DWORD>(result));
    return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

// Why `fileName` cannot be a soundtrack before DirectShow is asked, so that a
// missing or unreadable file gets the system's own reason; empty if it opens.
std::string fileProblem(const char* fileName) {
    const DWORD attributes = GetFileAttributesA(fileName);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return describe(HRESULT_FROM_WIN32(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "is a directory";
    const HANDLE file = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return describe(HRESULT_FROM_WIN32(GetLastError()));
    CloseHandle(file);
    return "";
}

std::wstring widened(const char* text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return wide;
}

} // namespace

// A filter graph that rendered the soundtrack: its control, seeking and
// audio interfaces (the graph lives as long as they do) and the COM
// initialisation of the player's thread.
struct Playback {
    ~Playback() { close(); }

    // Builds the graph for `fileName`; an empty result means it is ready.
    std::string open(const char* fileName);
    std::int64_t currentUnits();
    // Stops the graph and gives it up; nothing else may follow but close().
    void close();

    bool comInitialised = false;
    ComRef<IMediaControl> control;
    ComRef<IMediaSeeking> seeking;
    ComRef<IBasicAudio> audio;
    std::int64_t durationUnits = 0;
};

namespace {

// The one player's graph while it exists. A process that ends with the graph
// running crashes in the framework's threads, so the process exit stops it
// and gives it up first, whichever way the presentation ends.
Playback* livePlayback = nullptr;
bool closedAtExit = false;

void closeLivePlayback() {
    if (livePlayback)
        livePlayback->close();
}

} // namespace

void Playback::close() {
    if (control)
        control->Stop();
    audio.reset();
    control.reset();
    seeking.reset();
    if (comInitialised)
        CoUninitialize();
    comInitialised = false;
}

std::string Playback::open(const char* fileName) {
    if (std::string problem = fileProblem(fileName); !problem.empty())
        return problem;
    comInitialised = SUCCEEDED(CoInitialize(nullptr));
    ComRef<IGraphBuilder> builder;
    if (const HRESULT result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IGraphBuilder, builder.out());
        FAILED(result))
        return "no DirectShow filter graph: " + describe(result);
    if (const HRESULT result = builder->QueryInterface(IID_IMediaControl, control.out()); FAILED(result))
        return "no media control: " + describe(result);
    if (const HRESULT result = builder->QueryInterface(IID_IMediaSeeking, seeking.out()); FAILED(result))
        return "no media seeking: " + describe(result);
    if (const HRESULT result = builder->QueryInterface(IID_IBasicAudio, audio.out()); FAILED(result))
        return "no basic audio: " + describe(result);
    // Success codes other than S_OK mean a part of the file (its audio,
    // say) found no renderer: that is no soundtrack either.
    if (const HRESULT result = builder->RenderFile(widened(fileName).c_str(), nullptr); result != S_OK)
        return "cannot be played: " + describe(result);
    // Full level, as the file was mastered.
    audio->put_Volume(0);
    LONGLONG duration = 0;
    if (const HRESULT result = seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME); FAILED(result))
        return "no media time: " + describe(result);
    if (const HRESULT result = seeking->GetDuration(&duration); FAILED(result) || duration <= 0)
        return "no length: " + describe(result);
    durationUnits = duration;
    return "";
}

std::int64_t Playback::currentUnits() {
    LONGLONG units = 0;
    seeking->GetCurrentPosition(&units);
    // The graph's stream time runs on for a moment after the last sample;
    // the clock stops at the end of the track, as the frame loop expects.
    return std::clamp<std::int64_t>(units, 0, durationUnits);
}

// The framework's graph keeps its own clock; `now` has nothing to do here.
SoundtrackPlayer::SoundtrackPlayer(const char* fileName, std::function<double()>) {
    auto opened = std::make_unique<Playback>();
    const std::string problem = opened->open(fileName);
    if (problem.empty()) {
        std::printf("Song succesfully rendered!\n");
        playback = std::move(opened);
        livePlayback = playback.get();
        if (!closedAtExit)
            platform::onExit(closeLivePlayback);
        closedAtExit = true;
    } else {
        std::printf("mp3 rendering failed :(\n");
        platform::warn(std::string(fileName) + ": " + problem);
    }
    durationSeconds = playback ? unitsToSeconds(playback->durationUnits) : 0.0;
    if (playback) {
        LONGLONG start = 0;
        playback->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &start, AM_SEEKING_NoPositioning);
    }
    pause();
}

SoundtrackPlayer::~SoundtrackPlayer() {
    release();
}

void SoundtrackPlayer::release() {
    // The exit must not find it again once it is gone.
    if (livePlayback == playback.get())
        livePlayback = nullptr;
    playback.reset();
}

double SoundtrackPlayer::duration() {
    return durationSeconds;
}

double SoundtrackPlayer::position() {
    return playback ? unitsToSeconds(playback->currentUnits()) : 0.0;
}

bool SoundtrackPlayer::isPlaying() {
    if (!playback)
        return false;
    OAFilterState state;
    playback->control->GetState(INFINITE, &state);
    LONGLONG duration = 0;
    playback->seeking->GetDuration(&duration);
    return playback->currentUnits() < duration;
}

int SoundtrackPlayer::pause() {
    if (playback) {
        // A stopped graph may report the position it last started from
        // (Wine's does), which would send the show back there on pause.
        LONGLONG units = playback->currentUnits();
        playback->control->Stop();
        playback->seeking->SetPositions(&units, AM_SEEKING_AbsolutePositioning, &units, AM_SEEKING_NoPositioning);
    }
    playing = false;
    return 0;
}

int SoundtrackPlayer::play() {
    if (playback)
        playback->control->Run();
    playing = true;
    return 0;
}

int SoundtrackPlayer::seek(double seconds) {
    const double target = std::max(0.0, std::min(durationSeconds, seconds));
    if (!playback)
        return 0;
    // The end maps to the duration's own count (see the Linux player).
    LONGLONG units = target == durationSeconds ? playback->durationUnits : secondsToUnits(target);
    if (playing)
        playback->control->Stop();
    playback->seeking->SetPositions(&units, AM_SEEKING_AbsolutePositioning, &units, AM_SEEKING_NoPositioning);
    if (playing)
        playback->control->Run();
    return 0;
}

std::optional<double> soundtrackSeconds(const char* fileName) {
    Playback probe;
    if (!probe.open(fileName).empty())
        return std::nullopt;
    return unitsToSeconds(probe.durationUnits);
}

} // namespace velmora
