#pragma once

// Inside the Linux side only: what the process keeps of its rights, worked out from the kernel's
// Landlock version and the environment. Pure: no system call is made here.
#include <cstdint>
#include <string>
#include <vector>

// The Landlock rights of the kernel's stable interface (linux/landlock.h), numbered here because
// the headers of Debian 12 stop at its second version.
namespace Landlock {
inline constexpr std::uint64_t Execute = 1ULL << 0;
inline constexpr std::uint64_t WriteFile = 1ULL << 1;
inline constexpr std::uint64_t ReadFile = 1ULL << 2;
inline constexpr std::uint64_t ReadDir = 1ULL << 3;
inline constexpr std::uint64_t RemoveDir = 1ULL << 4;
inline constexpr std::uint64_t RemoveFile = 1ULL << 5;
inline constexpr std::uint64_t MakeChar = 1ULL << 6;
inline constexpr std::uint64_t MakeDir = 1ULL << 7;
inline constexpr std::uint64_t MakeReg = 1ULL << 8;
inline constexpr std::uint64_t MakeSock = 1ULL << 9;
inline constexpr std::uint64_t MakeFifo = 1ULL << 10;
inline constexpr std::uint64_t MakeBlock = 1ULL << 11;
inline constexpr std::uint64_t MakeSym = 1ULL << 12;
inline constexpr std::uint64_t Refer = 1ULL << 13;    // version 2
inline constexpr std::uint64_t Truncate = 1ULL << 14; // version 3
inline constexpr std::uint64_t BindTcp = 1ULL << 0;    // version 4, network rights
inline constexpr std::uint64_t ConnectTcp = 1ULL << 1; // version 4
inline constexpr std::uint64_t ScopeSignal = 1ULL << 1; // version 6, scopes
} // namespace Landlock

// What one Landlock version lets the process refuse itself. Device ioctls (version 5) are not
// handled: the devices the film needs are driven by them, and the terminal's dangerous one is
// refused by the system-call filter instead. Nor is the scope of abstract Unix sockets: the X
// connection is one.
struct TLandlockRefusals {
    int version = 0;
    std::uint64_t fileRights = 0;
    std::uint64_t networkRights = 0;
    std::uint64_t scopes = 0;
    // How much of the kernel's ruleset attribute this version reads.
    std::size_t attributeSize = 0;
};
TLandlockRefusals LandlockRefusalsFor(int version);

// A path the film may still need to write below, and which rights there.
struct TWritablePlace {
    const char* path;
    std::uint64_t rights;
};
std::vector<TWritablePlace> WritablePlaces(const TLandlockRefusals& refusals);

// The TCP ports of a display or sound server that the environment names by host (a thin client's
// DISPLAY=server:0, an SSH session's DISPLAY=localhost:10.0, PULSE_SERVER=tcp:server:4713): the
// one connection kept open, since the film cannot be shown or heard without it. None for a local
// server, reached through a Unix socket.
std::vector<std::uint16_t> RemoteDisplayPorts(const char* display);
std::vector<std::uint16_t> RemoteSoundPorts(const char* pulseServer);

// The detail line that says what was given up, and what is not, for a kernel of that version.
std::string RefusalsReport(const TLandlockRefusals& refusals, bool filterSet, const std::vector<std::uint16_t>& ports,
                           bool tracingKept);
