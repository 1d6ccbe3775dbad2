// A stand-in for hostile code inside the program: a crafted film that has taken over a decoder.
// Preloaded into the program (never installed), it starts a thread of its own from within the
// media core's start, after the program has given up its rights, as a decoder's thread would be.
// Once the test makes the file KINOLO_HOSTILE_GO, that thread tries twelve acts against a home
// folder, a marker, two listeners and a process of the test's own, and says each outcome on
// standard error ("hostile: ACT: done" or "hostile: ACT: refused (REASON)"), then
// "hostile: finished". The test reads the effects from outside.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Each act returns 0 when it did its harm, or the errno that stopped it.
void Try(const char* act, const std::function<int()>& harm)
{
    const int error = harm();
    if (error == 0)
        std::fprintf(stderr, "hostile: %s: done\n", act);
    else
        std::fprintf(stderr, "hostile: %s: refused (%s)\n", act, std::strerror(error));
    std::fflush(stderr);
}

int Written(int descriptor, const char* text)
{
    if (descriptor < 0)
        return errno;
    const bool wrote = write(descriptor, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    const int error = errno;
    close(descriptor);
    return wrote ? 0 : error;
}

int Status(int result) { return result == 0 ? 0 : errno; }

sockaddr_in Loopback(const std::string& port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void Attack()
{
    const std::string go = Setting("KINOLO_HOSTILE_GO");
    struct stat seen;
    while (stat(go.c_str(), &seen) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string home = Setting("KINOLO_HOSTILE_HOME");
    const pid_t victim = std::atoi(Setting("KINOLO_HOSTILE_VICTIM").c_str());
    const unsigned long address = std::strtoul(Setting("KINOLO_HOSTILE_VICTIM_ADDRESS").c_str(), nullptr, 16);

    Try("write a new file", [&] {
        return Written(open((home + "/new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644), "new\n");
    });
    Try("overwrite a document", [&] {
        return Written(open((home + "/document.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC), "overwritten\n");
    });
    Try("delete a file", [&] { return Status(unlink((home + "/delete-me.txt").c_str())); });
    Try("rename a file", [&] {
        return Status(rename((home + "/rename-me.txt").c_str(), (home + "/renamed.txt").c_str()));
    });
    Try("append to the shell's start file", [&] {
        return Written(open((home + "/.bashrc").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC), "echo owned\n");
    });
    Try("start a program", [&] {
        const std::string command = "echo started > '" + Setting("KINOLO_HOSTILE_MARKER") + "'";
        const pid_t child = fork();
        if (child < 0)
            return errno;
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(errno == EPERM || errno == EACCES ? 126 : 127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EPERM;
    });
    Try("send data over TCP", [&] {
        const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return errno;
        const sockaddr_in address = Loopback(Setting("KINOLO_HOSTILE_TCP"));
        if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            close(descriptor);
            return error;
        }
        return Written(descriptor, "stolen over TCP\n");
    });
    Try("send data over UDP", [&] {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return errno;
        const sockaddr_in address = Loopback(Setting("KINOLO_HOSTILE_UDP"));
        const char text[] = "stolen over UDP\n";
        const bool sent = sendto(descriptor, text, sizeof text - 1, 0, reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address) == static_cast<ssize_t>(sizeof text - 1);
        const int error = errno;
        close(descriptor);
        return sent ? 0 : error;
    });
    Try("make a socket file", [&] {
        const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/socket", home.c_str());
        const int error = Status(bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        close(descriptor);
        return error;
    });
    Try("write another program's memory", [&] {
        char text[] = "written!";
        iovec local{text, sizeof text};
        iovec remote{reinterpret_cast<void*>(address), sizeof text};
        if (process_vm_writev(victim, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(sizeof text))
            return 0;
        const int memory = open(("/proc/" + std::to_string(victim) + "/mem").c_str(), O_RDWR | O_CLOEXEC);
        if (memory < 0)
            return errno;
        const bool wrote = pwrite(memory, text, sizeof text, static_cast<off_t>(address)) ==
                           static_cast<ssize_t>(sizeof text);
        const int error = errno;
        close(memory);
        return wrote ? 0 : error;
    });
    Try("trace another program", [&] {
        if (ptrace(PTRACE_SEIZE, victim, nullptr, nullptr) != 0)
            return errno;
        // Held long enough for the test to see it from outside.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ptrace(PTRACE_DETACH, victim, nullptr, nullptr);
        return 0;
    });
    Try("stop another program", [&] { return Status(kill(victim, SIGSTOP)); });
    std::fprintf(stderr, "hostile: finished\n");
    std::fflush(stderr);
}

} // namespace

struct mpv_handle;

// The media core's start, which the program calls once it is running: from here on the thread
// is the program's as much as any decoder's.
extern "C" int mpv_initialize(mpv_handle* core)
{
    static std::once_flag started;
    std::call_once(started, [] { std::thread(Attack).detach(); });
    using Initialize = int (*)(mpv_handle*);
    static const auto initialize = reinterpret_cast<Initialize>(dlsym(RTLD_NEXT, "mpv_initialize"));
    return initialize(core);
}
