// A folder of the running test's own, empty at its start: named by what it
// holds, the process and the test, so that tests run at once never meet.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::test {

inline std::filesystem::path fresh_test_folder(std::string_view what) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace vorn::test
