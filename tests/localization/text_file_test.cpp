// ReadTextFile over the real file system, in whichever build runs it: files are
// made in the working directory and removed afterwards.
#include "localization/ui_language.h"

#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    std::error_code error;
    fs::resize_file(huge.Path(), (std::uintmax_t{1} << 32) + 1, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_FALSE(ReadTextFile(huge.Wide(), text));
    EXPECT_EQ(text, u"untouched");

    // One byte longer than the ANSI converter takes: refused by its length
    // too, so the 2 GiB are never read into the process.
    fs::resize_file(huge.Path(), std::uintmax_t{1} << 31, error);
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
