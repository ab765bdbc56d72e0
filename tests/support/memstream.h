// What a writer puts into a stream, caught in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace testing_files {

using Bytes = std::vector<uint8_t>;

// Everything written to a memory stream by write.
inline Bytes Written(const std::function<void(FILE*)>& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  write(f);
  fclose(f);
  Bytes out(buf, buf + len);
  free(buf);
  return out;
}

}  // namespace testing_files
