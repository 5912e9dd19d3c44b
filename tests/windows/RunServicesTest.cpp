/*
 * Checks that a reader made by newDiscReader keeps its own file handle apart from the one
 * WindowsFileServices reads through. The services' own open file keeps returning its bytes while
 * the reader has another file open, after the reader closes, and after the reader is destroyed
 * with its file still open.
 */
#include "platform/windows/DriveSource.h"
#include "platform/windows/WindowsFileServices.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestFolders.h"

namespace velloran {
namespace {

using test::failureOf;

// A run's reader has an open file of its own: the services' own stays open and readable beside it,
// and after it is gone.
TEST(RunServices, AReaderOfItsOwnReadsBesideTheServicesOwnOpenFile)
{
    SystemDriveSource drives;
    WindowsFileServices files(drives);
    test::ScratchFolder dir;
    const std::string own = test::patternBytes(3 * 4096);
    const std::string other(5000, 'r');
    test::writeFile(dir / "OWN.BIN", own);
    test::writeFile(dir / "OTHER.BIN", other);
    files.open(dir / "OWN.BIN");

    const auto readAt = [](DiscReader& reader, std::int64_t offset, std::int32_t count) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        reader.read(offset, bytes.data(), count);
        return bytes;
    };
    std::unique_ptr<DiscReader> reader = files.newDiscReader();
    // A new reader has no file yet, so a read fails with ERROR_INVALID_HANDLE rather than reaching
    // the services' open file.
    EXPECT_EQ(failureOf([&] { readAt(*reader, 0, 1); }), ERROR_INVALID_HANDLE);
    reader->open(dir / "OTHER.BIN");
    // Offset 4090 with 10 bytes crosses the 4096 boundary, so each file is read across two blocks.
    EXPECT_EQ(readAt(*reader, 4090, 10), other.substr(4090, 10));
    EXPECT_EQ(readAt(files, 4090, 10), own.substr(4090, 10));
    reader->close();
    EXPECT_EQ(readAt(files, 8000, 300), own.substr(8000, 300));
    reader->open(dir / "OTHER.BIN");
    reader.reset();
    EXPECT_EQ(readAt(files, 0, 100), own.substr(0, 100));
}

}  // namespace
}  // namespace velloran
