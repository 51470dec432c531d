#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An INI document held as its lines, so that a rewrite keeps every line it does not own.
//
// Reading and writing behave like the Windows private profile functions (GetPrivateProfileString /
// WritePrivateProfileString), so that a file reads the same on every platform the program runs on:
// - a section header is a line whose trimmed text starts with '['; its name runs up to the first ']' (or the end of
//   the line), trimmed; a key line is a line inside a section with a non-empty name before its first '=';
//   a line whose trimmed text starts with ';' is a comment; lines before the first header belong to no section;
// - names match without regard to ASCII case and are trimmed of blanks and tabs, in lookups as in writes;
// - of duplicated sections only the first counts, and of duplicated keys in it only the first;
// - values are trimmed, lose one pair of enclosing "" or '' quotes, and are cut to maxValueSize bytes.
// The content is raw single-byte text (Windows-1252): bytes are kept as they are, never transcoded.
// Names come from the program and must not contain '=' (keys) or ']' (sections), or they would not read back.
class IniFile {
public:
    // The Windows tools read values through a 2048-byte buffer, so nothing longer can be relied on.
    static constexpr std::size_t maxValueSize = 2047;

    IniFile() = default;

    // Parses any bytes; lines may end in LF, CR LF or CR, and the last one may lack an ending. A leading UTF-8
    // byte-order mark, as editors write it, is no part of the first line and is written back by toBytes.
    static IniFile fromBytes(std::string_view bytes);
    // nullopt when the file is missing or cannot be read.
    static std::optional<IniFile> load(const std::filesystem::path &path) noexcept;
    // For a read-modify-save: an empty document when the file does not exist, nullopt when it exists but cannot
    // be read, so that a file nobody could read is never replaced by one that lacks its lines.
    static std::optional<IniFile> loadForUpdate(const std::filesystem::path &path) noexcept;

    // nullopt when the section or the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
    // Keys of a section in file order, with the spelling of their first occurrence and no duplicates.
    std::vector<std::string> keys(std::string_view section) const;

    // Replaces the key's line where it stands, adds the key after the last key line of its section, or appends the
    // section at the end. Does nothing for an empty key name, which could never be read back.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // The whole document; every line ends with CR LF.
    std::string toBytes() const;
    // Replaces the file atomically through a temporary file in the same folder. On failure returns false and leaves
    // the target as it was. A target the user may not write is not replaced; a symbolic link stays a link and the
    // file it leads to is replaced; the file's mode is kept. A temporary file left by a save that was killed is
    // removed by the next save of the same target.
    bool save(const std::filesystem::path &path) const noexcept;

private:
    enum class LineKind : unsigned char { Other, Comment, Section, Key };

    struct Line {
        std::string text;  // without its line ending
        LineKind kind = LineKind::Other;
        // Section or key name inside text, kept as offsets so that moving a line cannot invalidate it.
        std::size_t nameBegin = 0;
        std::size_t nameSize = 0;

        std::string_view name() const { return std::string_view(text).substr(nameBegin, nameSize); }
    };

    static Line makeLine(std::string text);
    // Both take names already normalised (see normalisedName in the .cpp).
    std::optional<std::size_t> findSection(std::string_view name) const;
    std::optional<std::size_t> findKey(std::size_t header, std::string_view name) const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
};
