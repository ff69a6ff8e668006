#pragma once
// A network share on this machine for the soak: sshd serves one folder over
// SFTP on a high port of 127.0.0.1, and each host reaches it through its own
// sshfs mount, as separate machines reach a file server. Keys, host key and
// configuration are made per run inside the run's folder; neither the
// machine's own sshd configuration nor any ~/.ssh is read or written.
// Every child (sshd, each sshfs) dies with the driver (parent-death signal);
// stop() unmounts and ends them.
#include <sys/types.h>

#include <string>
#include <vector>

namespace soak {

// The mount options of the soak's hosts: reconnecting when the server comes
// back, and neither sshfs nor the kernel keeps names or attributes, so that
// readiness sees a file's size and time as they are on the server.
constexpr const char* kFreshMountOptions =
    "reconnect,dir_cache=no,attr_timeout=0,entry_timeout=0,negative_timeout=0";

class NetShare {
public:
    // `folder` holds the keys, the configuration and the logs; `served` is
    // the folder the server shares.
    NetShare(std::string folder, std::string served);
    ~NetShare();
    NetShare(const NetShare&) = delete;
    NetShare& operator=(const NetShare&) = delete;

    // Starts the server; false with error() when it cannot (no sshd, no
    // free port, the server did not listen within a few seconds).
    bool start();
    // Mounts the served folder at `mountPoint` with sshfs's `-o` options
    // (comma-separated, may be empty); false with error() when the mount did
    // not appear within a few seconds.
    bool mount(const std::string& mountPoint, const std::string& options);
    // Unmounts every mount and ends every child.
    void stop();

    // The share goes away, as when the file server or the network fails:
    // the server and every session it serves are killed at once, the mounts
    // stay. resume() serves again on the same port; false with error() when
    // the server does not listen again.
    void interrupt();
    // The share stops answering without closing anything, as behind a cut
    // cable or on a hung server: the server and its sessions are stopped.
    void stall();
    // Serves again: a stalled server goes on, an interrupted one starts anew.
    bool resume();
    bool serving() const { return server_ > 0 && !stalled_; }

    int port() const { return port_; }
    const std::string& error() const { return error_; }

private:
    struct Mount {
        std::string point;
        pid_t pid = -1;
    };
    bool run(const std::vector<std::string>& args);
    bool startServer();
    std::string folder_, served_, error_;
    int port_ = 0;
    pid_t server_ = -1;
    bool stalled_ = false;
    std::vector<Mount> mounts_;
};

// True when `path` is a mount point of this process's mount table.
bool isMountPoint(const std::string& path);

} // namespace soak
