// Running glyphgrid-export as a user would, through the shell, for the end-to-end suites.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "scratch_dir.h"

namespace testing_exporter {

struct Result {
  int code;  // the exit status, -1 when it did not exit
  std::string err;
};

// text quoted for the shell.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the exporter with args (already quoted) after prefix (variables, then exec or a
// wrapper that execs it). Standard output is discarded unless args redirect it.
inline Result Run(const std::string& args, const std::string& prefix = "") {
  testing_files::ScratchDir dir;
  const std::string err = dir / "stderr";
  const std::string cmd =
      prefix + " " + GLYPHGRID_EXPORT + " >/dev/null 2>" + Quote(err) + " " + args;
  const int status = std::system(cmd.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_files::ReadFile(err)};
}

// The prefix that runs the exporter as a user whom file permissions bind: itself when not
// root, else nobody through setpriv; empty when neither works here.
inline std::string Unprivileged() {
  if (geteuid() != 0) return "exec";
  const std::string as_nobody = "exec setpriv --reuid=65534 --regid=65534 --clear-groups";
  return Run("--version", as_nobody).code == 0 ? as_nobody : "";
}

}  // namespace testing_exporter
