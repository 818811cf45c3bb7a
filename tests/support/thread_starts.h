// Thread starts that fail on demand, for the tests of what the program does when the system
// cannot start another thread (a limit of processes or of memory reached).
//
// A test program linked with this library starts its threads through the pthread_create defined
// here, which passes each start on to the system's, except while a FailingThreadStarts lives: the
// starts it allows succeed, and every one after them fails with EAGAIN, as the system's does at
// its limit. std::thread then throws std::system_error.
#pragma once

namespace narrowby::test {

class FailingThreadStarts {
  public:
    // `allowed` more thread starts succeed (0: none), then every one fails.
    explicit FailingThreadStarts(int allowed);
    ~FailingThreadStarts();
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

    // How many starts failed since this was made.
    int failed() const;
};

}  // namespace narrowby::test
