// The Win32 folder watch on its own, run under Wine by wine_e2e_test: a file
// written in place, one saved by rename, and nothing between changes.
#include "platform/folder_watch.h"
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The changes seen within a few seconds (the system reports them from a
// thread of its own), once each.
std::vector<std::string> awaitChanges(platform::FolderWatch& watch) {
    std::vector<std::string> all;
    for (int tries = 0; tries < 50 && all.empty(); ++tries) {
        platform::sleepMilliseconds(100);
        all = watch.changedFiles();
    }
    platform::sleepMilliseconds(200);
    for (const std::string& name : watch.changedFiles())
        if (std::find(all.begin(), all.end(), name) == all.end())
            all.push_back(name);
    return all;
}

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::ofstream(folder / "post.frag") << "old";
    }
    void TearDown() override { fs::remove_all(folder); }

    const fs::path folder = fs::current_path() / "watched";
};

TEST_F(FolderWatchTest, SeesAWriteInPlaceAndASaveByRename) {
    platform::FolderWatch watch(folder.string());
    ASSERT_TRUE(watch.watching()) << watch.failure();
    EXPECT_TRUE(watch.changedFiles().empty());

    std::ofstream(folder / "post.frag") << "new text";
    EXPECT_EQ(awaitChanges(watch), std::vector<std::string>{"post.frag"});

    std::ofstream(folder / "gather.frag.tmp") << "saved";
    fs::rename(folder / "gather.frag.tmp", folder / "gather.frag");
    const std::vector<std::string> renamed = awaitChanges(watch);
    EXPECT_NE(std::find(renamed.begin(), renamed.end(), "gather.frag"), renamed.end());
    EXPECT_TRUE(watch.changedFiles().empty());
}

TEST_F(FolderWatchTest, AFolderThatIsNotThereSaysWhy) {
    platform::FolderWatch watch((folder / "missing").string());
    EXPECT_FALSE(watch.watching());
    EXPECT_FALSE(watch.failure().empty());
    EXPECT_TRUE(watch.changedFiles().empty());
}

} // namespace
} // namespace velmora
