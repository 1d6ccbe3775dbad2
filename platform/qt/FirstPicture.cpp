#include "platform/qt/FirstPicture.h"

namespace {

bool IsError(std::string_view level) { return level == "error" || level == "fatal"; }

// The video decoder's own lines: the core's wrapper ("vd") and the codec library inside it.
bool FromVideoDecoder(std::string_view prefix) { return prefix == "vd" || prefix == "ffmpeg/video"; }

bool AboutSound(std::string_view prefix)
{
    return prefix == "ad" || prefix == "ao" || prefix == "af" || prefix == "ffmpeg/audio";
}

// The core's wrapper says this once for every packet the decoder refused.
bool IsRefusedPacket(const CoreLogLine& line)
{
    return line.prefix == "vd" && line.text.starts_with("Error while decoding frame");
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

void FirstPictureWatch::Read(const CoreLogLine& line)
{
    if (IsRefusedPacket(line))
        ++refused;
    // The client's own note that lines were lost while the open was busy is no word on the film.
    if (!IsError(line.level) || line.text.starts_with("log message buffer overflow"))
        return;
    lastError = Trimmed(line.text);
    if (firstDecoderError.empty() && FromVideoDecoder(line.prefix))
        firstDecoderError = lastError;
    if (!AboutSound(line.prefix))
        lastPictureError = lastError;
}

std::optional<std::string> FirstPictureWatch::PictureCannotCome(std::chrono::milliseconds sinceOpen,
                                                                const std::function<bool()>& sourceBehind) const
{
    if (started || ended)
        return "no picture in the whole film";
    if (refused >= RefusedPacketsLimit)
        return std::to_string(refused) + " packets refused without a picture";
    if (refused > 0 && sinceOpen >= PictureGrace && !sourceBehind())
        return std::to_string(refused) + " packets refused and no picture in " + std::to_string(sinceOpen.count()) +
               " ms";
    return std::nullopt;
}

std::string FirstPictureWatch::Cause() const
{
    return !firstDecoderError.empty() ? firstDecoderError : lastPictureError;
}
