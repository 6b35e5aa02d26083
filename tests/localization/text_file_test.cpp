// ReadTextFile over the real file system, in whichever build runs it: files are
// made in the working directory and removed afterwards.
#include "localization/ui_language.h"

#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace {

namespace fs = std::filesystem;

class ScratchPath {
public:
    explicit ScratchPath(const char* name) : path_(fs::current_path() / name) { Remove(); }
    ~ScratchPath() { Remove(); }
    const fs::path& Path() const { return path_; }
    WideString Wide() const { return path_.u16string(); }
    void Write(const std::string& bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    void Remove() const {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path path_;
};

// Gives the file a length without writing its bytes. On Windows through the
// calls the reader's CreateFileW handle sees, and marked sparse first so that
// NTFS allocates no clusters for it: mingw's std::filesystem::resize_file
// (ftruncate64) refuses to grow a file by more than the volume's free space
// ("File too large"), sparse or not, so 4 GiB of scratch length would depend
// on how full the shared disk happens to be.
std::error_code SetSparseLength(const fs::path& path, std::uint64_t length) {
#ifdef _WIN32
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
    // A file system without sparse files answers no; the length is still set.
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    std::error_code error;
    if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        error.assign(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(file);
    return error;
#else
    std::error_code error;  // truncate(2): a hole, and no free-space check
    fs::resize_file(path, length, error);
    return error;
#endif
}

TEST(ReadTextFileOnDisk, ReadsUpToTheFirstZeroByte) {
    ScratchPath file("pelmo-text-file.xml");
    file.Write(std::string("<LastLanguage>ru</LastLanguage>\0tail", 36));
    WideString text;
    ASSERT_TRUE(ReadTextFile(file.Wide(), text));
    EXPECT_EQ(text, u"<LastLanguage>ru</LastLanguage>");

    file.Write("");
    EXPECT_TRUE(ReadTextFile(file.Wide(), text));
    EXPECT_EQ(text, u"");

    file.Write("\xFF\xFE<\0L\0");  // UTF-16: cut after the byte-order mark and "<"
    ASSERT_TRUE(ReadTextFile(file.Wide(), text));
    EXPECT_EQ(text.size(), 3u);
    EXPECT_EQ(text[2], u'<');
}

TEST(ReadTextFileOnDisk, UnreadableFilesAreNotRead) {
    WideString text = u"untouched";
    ScratchPath missing("pelmo-missing.xml");
    EXPECT_FALSE(ReadTextFile(missing.Wide(), text));

    ScratchPath directory("pelmo-directory.xml");
    ASSERT_TRUE(fs::create_directory(directory.Path()));
    EXPECT_FALSE(ReadTextFile(directory.Wide(), text));

    // Longer than a 32-bit length can express: refused before anything is
    // allocated or read (the file is sparse, so it costs no disk).
    ScratchPath huge("pelmo-huge.xml");
    huge.Write("<LastLanguage>ru</LastLanguage>");
    std::error_code error = SetSparseLength(huge.Path(), (std::uint64_t{1} << 32) + 1);
    ASSERT_FALSE(error) << error.message();
    EXPECT_FALSE(ReadTextFile(huge.Wide(), text));
    EXPECT_EQ(text, u"untouched");

    // One byte longer than the ANSI converter takes: refused by its length
    // too, so the 2 GiB are never read into the process.
    error = SetSparseLength(huge.Path(), std::uint64_t{1} << 31);
    ASSERT_FALSE(error) << error.message();
    EXPECT_FALSE(ReadTextFile(huge.Wide(), text));
    EXPECT_EQ(text, u"untouched");
}

// The search for the text's end, in blocks: a zero on either side of every
// block edge, at the first and last byte, none at all, and bytes that are
// zero only in their low bits.
TEST(BytesBeforeZero, FindsTheFirstZeroByte) {
    for (std::size_t count : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 300u}) {
        std::string bytes(count, '\x80');
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 2 == 0 ? 0x80 : 0x01);
        EXPECT_EQ(platform::BytesBeforeZero(bytes.data(), count), count) << count;
        for (std::size_t zero = 0; zero < count; ++zero) {
            std::string cut = bytes;
            cut[zero] = '\0';
            if (zero + 1 < count) cut[count - 1] = '\0';
            EXPECT_EQ(platform::BytesBeforeZero(cut.data(), count), zero) << count << " " << zero;
        }
    }
}

}  // namespace
