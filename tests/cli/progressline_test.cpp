// The exporter's progress line: drawn on a terminal once a run has gone on long enough, erased
// at its end, and never written where the output is a pipe.
#include "progressline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;

// What is waiting to be read from fd, without blocking.
std::string Drain(int fd) {
  std::string text;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// One run of the given length with a line that waits first before it is drawn, into the
// terminal's or the pipe's writing end; what the reading end got.
std::string RunFor(FILE* out, int read_fd, milliseconds length, milliseconds first) {
  int calls = 0;
  {
    const ProgressLine line([&calls] { return "step " + std::to_string(++calls); }, out, first,
                            milliseconds(5));
    std::this_thread::sleep_for(length);
  }
  return Drain(read_fd);
}

TEST(ProgressLine, DrawnOnATerminalOnlyOnceTheRunIsLong) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);

  // Long: drawn from the start of the line, redrawn, and erased at the end.
  const std::string drawn = RunFor(terminal, master, milliseconds(200), milliseconds(20));
  EXPECT_EQ(drawn.rfind("\rstep 1\033[K", 0), 0u) << drawn;
  EXPECT_NE(drawn.find("\rstep 2\033[K"), std::string::npos) << drawn;
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");

  // Short: over before the line was due, nothing at all.
  EXPECT_EQ(RunFor(terminal, master, milliseconds(5), milliseconds(500)), "");
  std::fclose(terminal);
  close(master);

  // A pipe, however long the run: nothing.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
  FILE* piped = fdopen(pipe_fds[1], "w");
  ASSERT_NE(piped, nullptr);
  EXPECT_EQ(RunFor(piped, pipe_fds[0], milliseconds(100), milliseconds(5)), "");
  std::fclose(piped);
  close(pipe_fds[0]);
}

TEST(ProgressLine, SaysCharactersAndFiles) {
  Progress p;
  p.done = 12;
  p.total = 4096;
  EXPECT_EQ(DescribeProgress(p), "12 of 4096 characters drawn");
  p.files = 3;
  p.written = 1;
  EXPECT_EQ(DescribeProgress(p), "12 of 4096 characters drawn, 1 of 3 files written");
}

}  // namespace
