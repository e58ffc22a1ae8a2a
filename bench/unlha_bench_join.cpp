// unlha_bench_join OUT VOLUME...: joins the volumes into OUT with the installer's
// own copy loop (engine::AppendVolume: one 4096-byte block, each volume's size
// measured by seeking to its end, then that many blocks read and written). Only
// the prompts and the status line of the joining stage are left out.
// Prints "seconds=S".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_prefix.h"
#include "engine/join_volumes.h"
#include "win32/codepage.h"
#include "win32/stream.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: unlha_bench_join OUT VOLUME...\n");
    return 2;
  }
  const auto windows = [](const char* host) {
    return bench::WindowsPathOrDie(std::filesystem::absolute(host));
  };
  const std::string outPath = windows(argv[1]);
  std::vector<std::string> volumes;
  for (int i = 2; i < argc; ++i) volumes.push_back(windows(argv[i]));

  const auto start = std::chrono::steady_clock::now();
  auto out = win32::Stream::Open(outPath, "wb");
  if (!out.ok()) {
    std::fprintf(stderr, "%s\n", out.error().reason.c_str());
    return 1;
  }
  for (const auto& volume : volumes) {
    if (const auto failure = engine::AppendVolume(**out, outPath, volume)) {
      std::fprintf(stderr, "%s\n", win32::Cp932ForDisplay(*failure).c_str());
      return 1;
    }
  }
  const bool closed = (*out)->Close();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("seconds=%.3f\n", took.count());
  return closed ? 0 : 1;
}
