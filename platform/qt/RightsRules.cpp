/*
 * Works out from a Landlock version number and two environment strings what the process may refuse
 * itself and which TCP ports must stay open, then words the outcome as one report line.
 * GiveUpUnusedRights gathers the ports first, since they become the network rules and decide how
 * strict the system-call filter is. The refusals then set the ruleset's rights and size, the
 * writable exceptions and the report's wording. No state is kept between calls; version 0 stands
 * for no Landlock lock throughout.
 */
#include "platform/qt/RightsRules.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

constexpr std::uint16_t FirstXPort = 6000;
constexpr std::uint16_t PulseAudioPort = 4713;

// The whole text must be decimal digits: "10" gives 10, while an empty text, "10a", "-1" or a
// value too large for unsigned gives nothing.
std::optional<unsigned> Number(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Port 0 doubles as "no usable port", so callers can pass it for text they could not read. A port
// already listed is not added twice, as when display and sound entries repeat a server.
void AddPort(std::vector<std::uint16_t>& ports, unsigned port)
{
    if (port == 0 || port > 65535)
        return;
    if (std::find(ports.begin(), ports.end(), port) == ports.end())
        ports.push_back(static_cast<std::uint16_t>(port));
}

} // namespace

// Rights add up by version: version 3 gives the base file rights with Refer and Truncate, no
// network rights or scopes, and an attribute size of 8 bytes; version 4 gives 16 and version 6
// gives 24.
TLandlockRefusals LandlockRefusalsFor(int version)
{
    TLandlockRefusals refusals;
    if (version <= 0)
        return refusals;
    using namespace Landlock;
    refusals.version = version;
    // A right handled here is refused everywhere unless a rule allows it. Reading is among them,
    // so LockFiles must allow it again from the root down.
    refusals.fileRights = Execute | WriteFile | ReadFile | ReadDir | RemoveDir | RemoveFile | MakeChar | MakeDir |
                          MakeReg | MakeSock | MakeFifo | MakeBlock | MakeSym;
    if (version >= 2)
        refusals.fileRights |= Refer;
    if (version >= 3)
        refusals.fileRights |= Truncate;
    if (version >= 4)
        refusals.networkRights = BindTcp | ConnectTcp;
    if (version >= 6)
        refusals.scopes = ScopeSignal;
    refusals.attributeSize = version >= 6 ? 3 * sizeof(std::uint64_t)
                             : version >= 4 ? 2 * sizeof(std::uint64_t)
                                            : sizeof(std::uint64_t);
    return refusals;
}

std::vector<TWritablePlace> WritablePlaces(const TLandlockRefusals& refusals)
{
    // The kernel rejects a rule that allows a right its ruleset does not handle, so before version
    // 3 this is 0 and the /dev/null rule asks for writing alone.
    const std::uint64_t truncate = refusals.fileRights & Landlock::Truncate;
    return {
        // The graphics card's render and display nodes, opened for reading and writing by the
        // video output (and by Mesa for a GPU that draws the picture).
        {"/dev/dri", Landlock::WriteFile},
        // ALSA's sound card devices, for a machine without a sound server.
        {"/dev/snd", Landlock::WriteFile},
        // Where libraries send what they do not keep; some open it for writing with O_TRUNC.
        {"/dev/null", Landlock::WriteFile | truncate},
    };
}

std::vector<std::uint16_t> RemoteDisplayPorts(const char* display)
{
    std::vector<std::uint16_t> ports;
    if (display == nullptr)
        return ports;
    std::string_view name = display;
    // [protocol/]host:display[.screen], as the X client library reads it.
    std::string_view protocol;
    // A slash in first position belongs to a socket path, not a protocol, and stays in the name
    // for the test below to turn away.
    if (const auto slash = name.find('/'); slash != std::string_view::npos && slash != 0) {
        protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    // The last colon splits off the display number, so an IPv6 host keeps its own: "::1:0" gives
    // host "::1" and number "0".
    const auto colon = name.rfind(':');
    if (protocol == "unix" || name.empty() || name.front() == '/' || colon == std::string_view::npos)
        return ports;
    std::string_view host = name.substr(0, colon);
    if (!host.empty() && host.back() == ':') // DECnet's host::display: not reached over TCP
        return ports;
    // A named TCP protocol makes even an empty host count as remote; otherwise an empty host or
    // "unix" means a local socket.
    const bool tcp = protocol == "tcp" || protocol == "inet" || protocol == "inet6";
    if (!tcp && (host.empty() || host == "unix"))
        return ports;
    std::string_view number = name.substr(colon + 1);
    // The screen number plays no part in the port: "localhost:10.0" leaves "10", which becomes
    // 6010.
    number = number.substr(0, number.find('.'));
    if (const auto displayNumber = Number(number))
        AddPort(ports, FirstXPort + *displayNumber);
    return ports;
}

std::vector<std::uint16_t> RemoteSoundPorts(const char* pulseServer)
{
    std::vector<std::uint16_t> ports;
    if (pulseServer == nullptr)
        return ports;
    // The variable may list several servers separated by white space, and each remote one adds its
    // port.
    std::istringstream servers{std::string(pulseServer)};
    std::string entry;
    while (servers >> entry) {
        std::string_view server = entry;
        // {machine id} before a server limits it to that machine.
        if (!server.empty() && server.front() == '{') {
            const auto close = server.find('}');
            if (close == std::string_view::npos)
                continue;
            server.remove_prefix(close + 1);
        }
        if (server.empty() || server.front() == '/' || server.substr(0, 5) == "unix:")
            continue;
        for (const std::string_view prefix : {"tcp4:", "tcp6:", "tcp:"}) {
            if (server.substr(0, prefix.size()) == prefix) {
                server.remove_prefix(prefix.size());
                break;
            }
        }
        std::string_view port;
        if (!server.empty() && server.front() == '[') {
            const auto close = server.find(']');
            if (close != std::string_view::npos && close + 1 < server.size() && server[close + 1] == ':')
                port = server.substr(close + 2);
        } else if (const auto colon = server.rfind(':');
                   colon != std::string_view::npos && server.find(':') == colon) {
            // Only a single colon marks a port. A bare IPv6 address such as "::1" has more and
            // gets the default port; "[::1]:4800" gives 4800 through the branch above.
            port = server.substr(colon + 1);
        }
        if (server.empty())
            continue;
        // No port means the default, but an unreadable one becomes 0, which AddPort drops.
        AddPort(ports, port.empty() ? PulseAudioPort : Number(port).value_or(0));
    }
    return ports;
}

std::string RefusalsReport(const TLandlockRefusals& refusals, bool filterSet, const std::vector<std::uint16_t>& ports,
                           bool tracingKept)
{
    std::ostringstream report;
    if (refusals.version > 0)
        report << "Landlock " << refusals.version
               << " refuses writing, making, removing, renaming and linking files (but on the graphics and sound"
                  " devices) and starting programs";
    else
        report << "Landlock is not in this kernel: files can still be written, made, removed and renamed, and other "
                  "processes' memory read through /proc";
    if (refusals.version > 0 && refusals.version < 3)
        report << "; truncating a file by its name is refused by the system-call filter alone";
    // These version steps mirror those in LandlockRefusalsFor; change both together or the report
    // will misstate what was refused.
    if (refusals.version >= 4)
        report << "; TCP is refused";
    if (refusals.version >= 6)
        report << "; signals to other processes are refused";
    if (filterSet)
        report << "; the system-call filter refuses starting programs, sockets but Unix ones, "
               << (tracingKept ? "" : "tracing, ")
               << "other processes' memory, signals to other processes, truncation by name and io_uring";
    else
        report << "; the system-call filter could not be set: programs may be started, the network reached, other "
                  "processes traced and signalled";
    for (const std::uint16_t port : ports)
        report << "; TCP port " << port << " stays open for the display or sound server named by host";
    if (tracingKept)
        report << "; tracing stays open for the leak checker of this sanitizer build";
    return report.str();
}
