// SPDX-License-Identifier: MIT
// The environment's change notice as the top-level windows get it: every
// window that answers hears it, and one that does not holds nothing up.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <InstallSupport/environment.h>

#include "environment_keys.h"
#include "handles.h"
#include "notice_window.h"

namespace {

TEST_F(EnvironmentTest, TheNoticeGoesToEveryTopLevelWindow)
{
    BroadcastEnvironmentChange();
    const std::vector<Notice> notices = Notices();
    EXPECT_EQ(1u, notices.size());
    EXPECT_TRUE(AreEnvironmentNotices(notices));
}

TEST_F(EnvironmentTest, AWindowThatDoesNotAnswerHoldsNothingUp)
{
    NoticeWindow hung;
    ASSERT_TRUE(hung.created());
    hung.Hold();
    ASSERT_TRUE(Plant(UserKey(), name(), REG_SZ, Bytes(L"user")));
    ASSERT_TRUE(Plant(MachineKey(), name(), REG_SZ, Bytes(L"machine")));

    // On a thread of its own, so that a wait without end fails the test
    // instead of hanging it.
    int set = -1;
    int removed = -1;
    const KernelHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread caller([&] {
        set = SetPersistentEnvironmentVariable(name(), L"v", REG_SZ, kUserEnvironment);
        removed = DeletePersistentEnvironmentVariable(name(), kMachineEnvironment);
        SetEvent(done.get());
    });
    const DWORD waited = WaitForSingleObject(done.get(), 10000);
    hung.Release();
    caller.join();

    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), waited)
        << "the operations waited for the hung window";
    EXPECT_EQ(0, set);
    EXPECT_EQ(0, removed);
    EXPECT_EQ(3u, Notices().size()) << "the windows that answer hear every notice";
}

}  // namespace
