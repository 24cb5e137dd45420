// The soundtrack backend on Windows: a DirectShow filter graph built through
// COM plays the file and is the clock (media time, counts of 100 ns).
#include "platform/soundtrack_backend.h"

#include "platform/media_time.h"
#include "platform/process.h"
#include "platform/win32/windows_api.h"

#include <dshow.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace velmora::platform {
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

// A filter graph that rendered the soundtrack: its control, seeking and
// audio interfaces (the graph lives as long as they do) and the COM
// initialisation of the player's thread.
class FilterGraph final : public SoundtrackBackend {
public:
    ~FilterGraph() override;

    // Builds the graph for `fileName`; an empty result means it is ready.
    std::string open(const char* fileName);
    // Stops the graph and gives it up; nothing else may follow but close().
    void close();

    std::int64_t durationUnits() const override { return duration; }
    std::int64_t positionUnits() override;
    void run() override { control->Run(); }
    void stop() override;
    void moveTo(std::int64_t units) override;

private:
    bool comInitialised = false;
    ComRef<IMediaControl> control;
    ComRef<IMediaSeeking> seeking;
    ComRef<IBasicAudio> audio;
    std::int64_t duration = 0;
};

// The one player's graph while it exists. A process that ends with the graph
// running crashes in the framework's threads, so the process exit stops it
// and gives it up first, whichever way the presentation ends.
FilterGraph* liveGraph = nullptr;
bool closedAtExit = false;

void closeLiveGraph() {
    if (liveGraph)
        liveGraph->close();
}

FilterGraph::~FilterGraph() {
    // The exit must not find it again once it is gone.
    if (liveGraph == this)
        liveGraph = nullptr;
    close();
}

void FilterGraph::close() {
    if (control)
        control->Stop();
    audio.reset();
    control.reset();
    seeking.reset();
    if (comInitialised)
        CoUninitialize();
    comInitialised = false;
}

std::string FilterGraph::open(const char* fileName) {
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
    LONGLONG length = 0;
    if (const HRESULT result = seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME); FAILED(result))
        return "no media time: " + describe(result);
    if (const HRESULT result = seeking->GetDuration(&length); FAILED(result) || length <= 0)
        return "no length: " + describe(result);
    duration = length;
    return "";
}

std::int64_t FilterGraph::positionUnits() {
    LONGLONG units = 0;
    seeking->GetCurrentPosition(&units);
    return units;
}

void FilterGraph::stop() {
    // A stopped graph may report the position it last started from (Wine's
    // does), which would send the show back there on pause.
    const std::int64_t units = positionUnits();
    control->Stop();
    moveTo(units);
}

void FilterGraph::moveTo(std::int64_t units) {
    LONGLONG at = units;
    seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &at, AM_SEEKING_NoPositioning);
}

} // namespace

// The framework's graph keeps its own clock; `now` has nothing to do here.
OpenedSoundtrack openSoundtrack(const char* fileName, std::function<double()>) {
    auto graph = std::make_unique<FilterGraph>();
    if (std::string problem = graph->open(fileName); !problem.empty())
        return {nullptr, std::move(problem)};
    liveGraph = graph.get();
    if (!closedAtExit)
        onExit(closeLiveGraph);
    closedAtExit = true;
    return {std::move(graph), ""};
}

std::optional<double> soundtrackSeconds(const char* fileName) {
    FilterGraph probe;
    if (!probe.open(fileName).empty())
        return std::nullopt;
    return unitsToSeconds(probe.durationUnits());
}

} // namespace velmora::platform
