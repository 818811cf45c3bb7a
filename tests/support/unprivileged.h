// Runs a piece of a test in a child process without root's privileges, so that file permissions
// bind it as they bind any user: a child of root becomes "nobody" (or uid and gid 65534) before
// it runs; a child of anyone else runs as that user.
//
// The piece returns 0 for success or a code of its own that says what went wrong; the child
// runs nothing else and uses no test framework, since only the parent reports.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace narrowby::test {

// The piece's code, or -1 when the child could not be made, could not drop its privileges
// (-2), or did not end by itself (-3).
inline int runUnprivileged(const std::function<int()>& piece) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
            const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
                ::geteuid() == 0) {
                ::_exit(254);
            }
        }
        ::_exit(piece());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -3;
    }
    return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

}  // namespace narrowby::test
