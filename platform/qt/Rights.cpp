#include "platform/Rights.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/qt/RightsRules.h"

// A test build's program may cap the Landlock version it uses, to stand in for an older kernel;
// the program that ships defines no cap.
extern "C" int KinoloLandlockVersionCap() __attribute__((weak));

namespace {

#ifndef SYS_landlock_create_ruleset
constexpr long SYS_landlock_create_ruleset = 444;
constexpr long SYS_landlock_add_rule = 445;
constexpr long SYS_landlock_restrict_self = 446;
#endif
constexpr unsigned LandlockVersionQuery = 1U << 0;
constexpr int LandlockRulePathBeneath = 1;
constexpr int LandlockRuleNetPort = 2;

// The kernel's ruleset, path and port attributes (linux/landlock.h).
struct RulesetAttribute {
    std::uint64_t handledFileRights;
    std::uint64_t handledNetworkRights;
    std::uint64_t scoped;
};
struct __attribute__((packed)) PathBeneathAttribute {
    std::uint64_t allowedRights;
    std::int32_t parentDescriptor;
};
struct NetPortAttribute {
    std::uint64_t allowedRights;
    std::uint64_t port;
};

// Leak checking stops every thread with ptrace as the process ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool KeepTracing = true;
#else
constexpr bool KeepTracing = false;
#endif

int LandlockVersion()
{
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LandlockVersionQuery);
    const int offered = version < 0 ? 0 : static_cast<int>(version);
    if (KinoloLandlockVersionCap != nullptr && KinoloLandlockVersionCap() >= 0)
        return std::min(offered, KinoloLandlockVersionCap());
    return offered;
}

// False when the path is there and the kernel took no rule for it.
bool AllowBeneath(int ruleset, const char* path, std::uint64_t rights)
{
    const int descriptor = open(path, O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return true; // no such device on this machine
    PathBeneathAttribute rule{rights, descriptor};
    const bool added = syscall(SYS_landlock_add_rule, ruleset, LandlockRulePathBeneath, &rule, 0) == 0;
    close(descriptor);
    return added;
}

// Reading stays as it is everywhere; what the film needs to write is allowed where it lies.
bool LockFiles(const TLandlockRefusals& refusals, const std::vector<std::uint16_t>& ports)
{
    RulesetAttribute attribute{refusals.fileRights, refusals.networkRights, refusals.scopes};
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attribute, refusals.attributeSize, 0);
    if (ruleset < 0) {
        ReportDetail(TDiagnosticArea::Desktop, std::string("Landlock refused the rules: ") + std::strerror(errno));
        return false;
    }
    const int rules = static_cast<int>(ruleset);
    // Without it nothing could be read, the film least of all: then no lock at all.
    if (!AllowBeneath(rules, "/", Landlock::ReadFile | Landlock::ReadDir)) {
        ReportDetail(TDiagnosticArea::Desktop, std::string("Landlock took no rule for reading: ") + std::strerror(errno));
        close(rules);
        return false;
    }
    for (const TWritablePlace& place : WritablePlaces(refusals))
        AllowBeneath(rules, place.path, place.rights);
    // The sound library makes its folder in the session's runtime folder when no sound server has
    // (and says so on standard error if it cannot): folders only, no files.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        AllowBeneath(rules, runtime, Landlock::MakeDir);
    if (refusals.networkRights != 0) {
        for (const std::uint16_t port : ports) {
            NetPortAttribute rule{Landlock::ConnectTcp, port};
            syscall(SYS_landlock_add_rule, rules, LandlockRuleNetPort, &rule, 0);
        }
    }
    const bool locked = syscall(SYS_landlock_restrict_self, rules, 0) == 0;
    if (!locked)
        ReportDetail(TDiagnosticArea::Desktop, std::string("Landlock could not be set: ") + std::strerror(errno));
    close(rules);
    return locked;
}

// Refuses what no part of the program needs, in every thread at once (TSYNC).
bool FilterSystemCalls(bool networkKept)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (filter == nullptr)
        return false;
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
    int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    const auto add = [&](int call, unsigned count, const scmp_arg_cmp* conditions) {
        failed |= seccomp_rule_add_array(filter, refuse, call, count, conditions);
    };
    const auto always = [&](int call) { add(call, 0, nullptr); };
    const auto when = [&](int call, scmp_arg_cmp condition) { add(call, 1, &condition); };

    always(SCMP_SYS(execve));
    always(SCMP_SYS(execveat));
    // Sockets of the local kind only, and TCP's where a server is reached by host.
    when(SCMP_SYS(socket), SCMP_A0(SCMP_CMP_LT, AF_UNIX));
    if (networkKept) {
        for (int family = AF_INET + 1; family < AF_INET6; ++family)
            when(SCMP_SYS(socket), SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family)));
        when(SCMP_SYS(socket), SCMP_A0(SCMP_CMP_GT, AF_INET6));
        // TCP only: Landlock holds it to the server's port, and nothing holds UDP or raw sockets.
        for (const int family : {AF_INET, AF_INET6}) {
            for (const int type : {SOCK_DGRAM, SOCK_RAW, SOCK_RDM, SOCK_SEQPACKET, SOCK_DCCP, SOCK_PACKET}) {
                const scmp_arg_cmp conditions[] = {SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family)),
                                                   SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFU, static_cast<scmp_datum_t>(type))};
                add(SCMP_SYS(socket), 2, conditions);
            }
        }
    } else {
        when(SCMP_SYS(socket), SCMP_A0(SCMP_CMP_GT, AF_UNIX));
    }
    if (!KeepTracing)
        always(SCMP_SYS(ptrace));
    always(SCMP_SYS(process_vm_readv));
    always(SCMP_SYS(process_vm_writev));
    always(SCMP_SYS(pidfd_getfd));
    // Signals to this process only.
    when(SCMP_SYS(kill), SCMP_A0(SCMP_CMP_NE, self));
    when(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_NE, self));
    when(SCMP_SYS(rt_sigqueueinfo), SCMP_A0(SCMP_CMP_NE, self));
    when(SCMP_SYS(rt_tgsigqueueinfo), SCMP_A0(SCMP_CMP_NE, self));
    always(SCMP_SYS(tkill));
    always(SCMP_SYS(pidfd_send_signal));
    // A file cut short by its name, which Landlock before its third version lets through.
    always(SCMP_SYS(truncate));
    // Its operations would pass by this filter.
    always(SCMP_SYS(io_uring_setup));
    always(SCMP_SYS(io_uring_enter));
    always(SCMP_SYS(io_uring_register));
    // Typing into the terminal the program was started from.
    when(SCMP_SYS(ioctl), SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFFFFFFFFU, TIOCSTI));
    when(SCMP_SYS(ioctl), SCMP_A1(SCMP_CMP_MASKED_EQ, 0xFFFFFFFFU, TIOCLINUX));

    const bool set = failed == 0 && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return set;
}

} // namespace

void GiveUpUnusedRights()
{
    // Neither rule may be set without it; nothing the program starts gains rights either.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        ReportDetail(TDiagnosticArea::Desktop, std::string("no rights were given up: ") + std::strerror(errno));
        return;
    }
    std::vector<std::uint16_t> ports = RemoteDisplayPorts(std::getenv("DISPLAY"));
    for (const std::uint16_t port : RemoteSoundPorts(std::getenv("PULSE_SERVER")))
        ports.push_back(port);
    TLandlockRefusals refusals = LandlockRefusalsFor(LandlockVersion());
    if (refusals.version > 0 && !LockFiles(refusals, ports))
        refusals = LandlockRefusalsFor(0);
    const bool filtered = FilterSystemCalls(!ports.empty());
    ReportDetail(TDiagnosticArea::Desktop, RefusalsReport(refusals, filtered, ports, KeepTracing));
}
