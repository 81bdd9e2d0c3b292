// A fresh stand-in with drive C: mapped to an empty temporary folder, removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "decode/crc.h"
#include "extract/scan/names.h"
#include "extract/scan/state.h"
#include "standin/host.h"

class DriveTest : public ::testing::Test {
 protected:
  std::filesystem::path root;
  void SetUp() override {
    host::Reset();
    state = {};
    // The folder a file path reached is the extractor's memory across calls, not the drive's.
    ForgetReachedFolder();
    BuildCrcTable();
    root = std::filesystem::temp_directory_path() /
           ("korvalin-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "c");
    host::MapDrive('C', (root / "c").string());
  }
  void TearDown() override {
    if (state.archiveFile && state.archiveFile != INVALID_HANDLE_VALUE) CloseHandle(state.archiveFile);
    state.archiveFile = nullptr;
    std::filesystem::remove_all(root);
  }
};
