// What mksfx.exe under Wine sees of the test's files, and what it prints back.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/builder/foreign_readers.h"
#include "tests/builder/mksfx_runner.h"

namespace winepaths {

// A Unix path as Wine's Z: drive shows it.
inline std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + std::filesystem::absolute(path).lexically_normal().string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

// A Windows console's output with its line ends made Unix ones.
inline std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Why the Windows builder cannot be tried here, or "".
inline std::string WhyNoWindowsBuilder() {
  if (!std::filesystem::exists(MKSFX_EXE_PATH)) return std::string("no Windows builder at ") + MKSFX_EXE_PATH;
  if (mksfxtest::RealStub().empty()) return std::string("no stub at ") + STUB_PATH;
  if (foreign::Run("command -v wine").status != 0) return "no wine";
  return "";
}

// mksfx.exe and the stub in one folder, as a packager has them.
inline void InstallWindowsBuilder(const std::string& program) {
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(MKSFX_EXE_PATH, program + "/mksfx.exe");
  std::filesystem::copy_file(STUB_PATH, program + "/sfxstub.exe");
}

}  // namespace winepaths
