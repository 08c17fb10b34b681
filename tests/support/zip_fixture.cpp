/*
 * Writes test zips with libzip, adding entries in order and storing a Unix mode with each. A
 * failure while adding drops the whole archive.
 */
#include "zip_fixture.h"

#include <zip.h>

namespace vexbolt::test {

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        return false;
    }
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        // A folder left at the file default gets the usual folder mode.
        const unsigned mode = folder && entry.mode == ZipEntry{}.mode ? 040755 : entry.mode;
        if (folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // libzip reads the buffer at zip_close; `entries` outlives it.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            // On success the archive owns the source; after a failed add it is still ours and must
            // be freed.
            index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
            if (index < 0 && source != nullptr) {
                zip_source_free(source);
            }
        }
        // The Unix mode lives in the upper 16 bits of the external attributes: 0100644 is 0x81A4
        // and is stored as 0x81A40000.
        if (index < 0 || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                          ZIP_OPSYS_UNIX, mode << 16) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace vexbolt::test
