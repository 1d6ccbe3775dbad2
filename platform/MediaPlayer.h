#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <set>

#include "platform/Component.h"
#include "platform/Exception.h"
#include "platform/Types.h"

class TForm;
class TPanel;

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPDeviceTypes { dtAutoSelect, dtAVIVideo, dtCDAudio, dtDAT, dtDigitalVideo, dtMMMovie, dtOther, dtOverlay,
                      dtScanner, dtSequencer, dtVCR, dtVideodisc, dtWaveAudio };
enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };

// A media device could not do what was asked; the message is the device's own text.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

// Where picture and sound go: the screen and the sound device, or nowhere (for machines and tests
// without a window system; the film is still opened, decoded and timed).
enum class TMediaOutputs { Screen, Null };

struct TMediaPlayerLayout {
    AnsiString Name{};
    // The player never shows buttons of its own here; a visible one would not either.
    bool Visible = true;
    // The name of the panel the video is drawn in.
    AnsiString Display{};
    TMPDeviceTypes DeviceType = dtAutoSelect;
    bool AutoOpen = false;
    bool Shareable = false;
    bool AutoRewind = true;
    std::set<TMPBtnType> VisibleButtons{};
    std::set<TAnchorKind> Anchors{};
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int TabOrder = 0;
};

// Plays one film file at a time, drawing its video into the display panel.
class TMediaPlayer : public TComponent {
public:
    TMediaPlayer(TForm* owner, const TMediaPlayerLayout& layout);
    // Closes the device if one is open, and waits until it is closed.
    ~TMediaPlayer() override;

    // The file that the next Open opens; always taken as the name of a local file.
    AnsiString FileName;
    // Whether the next command asks for a completion notice; no notice is ever sent here.
    bool Notify = true;
    TMediaOutputs Outputs = TMediaOutputs::Screen;
    // How long Open waits for a film that does not load (a pipe, a stalled mount).
    std::chrono::milliseconds OpenTimeout = std::chrono::seconds(15);

    // Opens a device for FileName and returns once the film is loaded and, when it has video,
    // its picture can be shown; paused at the start. On failure raises EMCIDeviceError and leaves
    // the player closed. Gives up after OpenTimeout.
    void Open();
    // Starts playback from the start and returns at once. At the end the film stops by itself
    // and its last picture stays.
    void Play();
    // Stops playback; returns when it has stopped.
    void Stop();
    void Close();
    TMPModes Mode() const;

    // Where in the display the video is drawn, scaled to fill it: left and top hold the position,
    // right and bottom the width and the height. Ignored without an open device that shows video.
    void SetDisplayRect(const TRect& rect);
    // The same rectangle; nothing without an open device that shows video.
    std::optional<TRect> DisplayRect() const;

private:
    TPanel* DisplayPanel() const;
    // Each platform side, raising EMCIDeviceError on failure: opens the device for FileName;
    // plays and stops the open device.
    void OpenDevice();
    void PlayDevice();
    void StopDevice();

    AnsiString displayName;
    bool autoRewind;
    struct Device;
    std::unique_ptr<Device> device;
};
