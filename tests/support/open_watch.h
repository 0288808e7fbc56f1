#pragma once
// Whether anyone opened a file, under whatever name: an inotify watch on the
// file's inode, so an open through another spelling or letter case of its
// name, a symbolic link or a hard link counts as well. Every open counts,
// for reading or writing, by this process or another one; the kernel
// queues the event in the open itself, so opened() sees it at once.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class OpenWatch {
  public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The file was there to be watched.
    bool watching() const { return watching_; }

    // Whether the file was opened since the watch began or since the call
    // before (opens one after the other are told as one).
    bool opened() {
        alignas(inotify_event) char buf[4096];
        bool any = false;
        for (ssize_t len; (len = ::read(fd_, buf, sizeof buf)) > 0;)
            for (const char* p = buf; p < buf + len;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                any = any || (e->mask & IN_OPEN);
                p += sizeof(inotify_event) + e->len;
            }
        return any;
    }

  private:
    int fd_;
    bool watching_ = false;
};

}  // namespace testsupport
