/*
 * Reads a mountinfo table with libmount and turns each mount it parses into a MountEntry, in the
 * table's order. The table and its iterator are held by unique_ptrs with libmount's release
 * functions, so every return frees them. A table or iterator that cannot be made, or a file that
 * fails to parse, gives an empty list.
 */
#include "platform/linux/MountInfo.h"

#include <memory>

#include <libmount/libmount.h>
#include <sys/sysmacros.h>

namespace velloran {

namespace {

struct TableRelease {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterRelease {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

// A null field becomes an empty string.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

// A malformed line costs that line only, not the whole table.
int skipBadLine(libmnt_table* /*table*/, const char* /*file*/, int /*line*/) { return 1; }

}  // namespace

std::vector<MountEntry> readMountInfo(const std::string& path)
{
    std::vector<MountEntry> mounts;
    const std::unique_ptr<libmnt_table, TableRelease> table(mnt_new_table());
    const std::unique_ptr<libmnt_iter, IterRelease> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !iter)
        return mounts;
    // Set before the parse, which is where the callback is consulted.
    mnt_table_set_parser_errcb(table.get(), skipBadLine);
    if (mnt_table_parse_file(table.get(), path.c_str()) != 0)
        return mounts;
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        const dev_t devno = mnt_fs_get_devno(fs);
        // The device number is written as decimal major and minor joined by a colon, so device
        // 11:0 gives "11:0".
        mounts.push_back(MountEntry{
            mnt_fs_get_id(fs),
            std::to_string(major(devno)) + ":" + std::to_string(minor(devno)),
            text(mnt_fs_get_root(fs)),
            text(mnt_fs_get_target(fs)),
            text(mnt_fs_get_fstype(fs)),
            text(mnt_fs_get_source(fs)),
        });
    }
    return mounts;
}

}  // namespace velloran
