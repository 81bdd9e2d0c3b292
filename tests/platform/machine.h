// A fresh stand-in machine per test: drives C: and D: in a temporary folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/host.h"
#include "platform/winapi.h"

// SetUp clears the host before mapping the drives and entering C:\Temp, and TearDown clears it
// again before deleting the folder. Put and Get take paths relative to root, so C:\Temp\a.txt is
// reached as c/Temp/a.txt.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/korvalin-platform-XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/c/Temp");
    std::filesystem::create_directories(root + "/d");
    host::Reset();
    host::MapDrive('C', root + "/c");
    host::MapDrive('d', root + "/d");
    host::SetCurrentDirectory("C:\\Temp");
  }
  void TearDown() override {
    host::Reset();
    std::filesystem::remove_all(root);
  }
  void Put(const std::string& hostRelative, const std::string& content) {
    std::ofstream(root + "/" + hostRelative, std::ios::binary) << content;
  }
  std::string Get(const std::string& hostRelative) {
    std::ifstream in(root + "/" + hostRelative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root;
};
