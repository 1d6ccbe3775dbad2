#include "platform/qt/CoreSetup.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <dlfcn.h>

#include <QByteArray>
#include <QtGlobal>

#include "platform/Diagnostics.h"

namespace {

// The sound servers and the kernel's own sound output, in the core's own order. Left out are the
// outputs that only wrap these same back-ends again (SDL, OpenAL): on a machine without sound,
// SDL's probe alone held the first picture back by about 0.1 s. A core without the PipeWire
// output takes the others.
constexpr const char* SoundOutputs[] = {"pipewire,pulse,alsa,jack", "pulse,alsa,jack"};

// Options that make the core a plain device: no configuration, scripts, on-screen controls, key
// bindings or downloads, the picture stretched to the rectangle, the last picture kept at the end,
// and a machine without sound still showing the film.
constexpr std::pair<const char*, const char*> DeviceOptions[] = {
    {"config", "no"},
    {"terminal", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"cursor-autohide", "no"},
    {"osd-level", "0"},
    {"keep-open", "yes"},
    {"keepaspect", "no"},
    {"audio-fallback-to-null", "yes"},
    {"audio-display", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    // A playlist, an EDL text, an archive or a reference movie would make the core open other
    // files or URLs than the one named: such a file is not a film.
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"ordered-chapters", "no"},
    // Without a GPU every picture is scaled to the screen in software: bilinear with the fast
    // flags costs about half of the default (lanczos) and looks no different from a classroom seat.
    {"sws-scaler", "bilinear"},
    // A damaged film can declare any picture size and let its decoder keep frames that large (a
    // DVD film asking for 16383x8191 took 650 MB): no picture larger than 8K cinema's is decoded,
    // and what the demuxer reads ahead is bounded well below the core's default of 200 MiB. An
    // intact film of 1 s at 200 Mbit/s still fits.
    {"vd-lavc-o", "max_pixels=35389440"},
    {"demuxer-max-bytes", "32MiB"},
    {"demuxer-max-back-bytes", "0"},
    {"sws-fast", "yes"},
    {"pause", "yes"},
    {"idle", "yes"},
};
// Present in some versions of the core only; where missing the default already does no harm.
constexpr std::pair<const char*, const char*> OptionalDeviceOptions[] = {
    {"input-builtin-bindings", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"cover-art-auto", "no"},
    {"sws-allow-zimg", "no"},
};

// libasound's error lines, which it prints itself for every probe that finds no sound card, go
// where a person can ask for them; the core's sound output falls back to none on its own.
void SoundCardLine(const char* file, int line, const char* function, int /*error*/, const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ReportDetail(TDiagnosticArea::Media, AnsiString("ALSA: ") + file + ":" + std::to_string(line) + " " + function + ": " + text);
}

} // namespace

// The GPU output where the GPU really accelerates, otherwise the plain image output; both embed
// into a window of ours. mpv refuses software OpenGL itself, but finding that out loads and starts
// the whole OpenGL stack (about 0.4 s and 50 MB here), so without a GPU device it is not tried.
const char* ScreenVideoOutputs()
{
    std::error_code ignored;
    bool gpu = std::filesystem::exists("/dev/nvidiactl", ignored);
    for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ignored))
        gpu = gpu || node.path().filename().string().starts_with("renderD");
    return gpu ? "gpu,x11" : "x11";
}

// On a machine without sound the sound libraries print their probes' failures on standard error.
// libasound takes a handler (looked up where the core has already loaded the library, so that
// the program needs no sound library of its own); PipeWire's client logs at the level its
// environment names, none here unless someone asks for one.
void QuietSoundLibraries()
{
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (void* set = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        reinterpret_cast<SetErrorHandler>(set)(&SoundCardLine);
    if (qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", "0");
}

void SetUpAsDevice(mpv_handle* core, TMediaOutputs outputs)
{
    for (const auto& [name, value] : DeviceOptions)
        MpvCore::Check(mpv_set_option_string(core, name, value));
    for (const auto& [name, value] : OptionalDeviceOptions)
        mpv_set_option_string(core, name, value);
    if (outputs == TMediaOutputs::Null) {
        MpvCore::Check(mpv_set_option_string(core, "vo", "null"));
        MpvCore::Check(mpv_set_option_string(core, "ao", "null"));
        return;
    }
    for (const char* sound : SoundOutputs) {
        if (mpv_set_option_string(core, "ao", sound) >= 0)
            break;
    }
}
