#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <stdio.h>
#include "files.h"
#include "guarded_buffer.h"
#include "layout.h"

static double Now() { LARGE_INTEGER f, c; QueryPerformanceFrequency(&f); QueryPerformanceCounter(&c); return double(c.QuadPart)/double(f.QuadPart); }

static bool Rewrite(const std::wstring& path, const std::string& bytes, DWORD disp)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    if (disp == OPEN_ALWAYS) ok = SetEndOfFile(file) && ok;
    CloseHandle(file);
    return ok;
}

static void Run(const std::wstring& path, int n)
{
    std::string c = "startMenuFolderName=\"Rel\" xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    for (int i = 0; i < n; ++i) {
        Rewrite(path, c, OPEN_ALWAYS);
        ReadReleaseSetting(path.c_str(), "startMenuFolderName", nullptr);
        GuardedBuffer b(4, GuardedBuffer::Shape::LibraryBlock); ReadReleaseSetting(path.c_str(), "startMenuFolderName", b.reference());
    }
}

TEST(Timing, Parts)
{
    TemporaryFolder temp(L"fuzztime");
    CreateDirectoryW(L"C:\\fz", nullptr);
    const int n = 2000;
    for (const std::wstring base : {temp.path(), std::wstring(L"C:\\fz")}) {
        for (int threads : {1, 2, 4, 8}) {
            double t = Now();
            std::vector<std::thread> pool;
            for (int k = 0; k < threads; ++k) pool.emplace_back(Run, base + L"\\r" + std::to_wstring(k) + L".xml", n / threads);
            for (auto& th : pool) th.join();
            printf("%ls threads %d: %.1f us per case\n", base.c_str(), threads, (Now()-t)/n*1e6);
        }
    }
    DeleteTree(L"C:\\fz");
}
